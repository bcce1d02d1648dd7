// kernel/foundation/zel_msg_count.h
// Facts about the calling thread's messaging.
//
// The number of reports (ZELMsg::iexception, by the thread's message object
// or its stand-in) made on the calling thread so far. A caller compares two
// counts to learn whether a call between them reported anything; the engine
// guard does so to make sure that every failure leaves its own message.
#ifndef ZEL_MSG_COUNT_H
#define ZEL_MSG_COUNT_H

#include "kernel/foundation/zel_export.h"

ZEL_EXPORT unsigned long zelMsgReportCount() noexcept;

// Whether the calling thread has started messaging (ZELMsg::init) and not
// ended it; reports of a thread without it go to standard error.
ZEL_EXPORT bool zelMsgStarted() noexcept;

#endif
