// oracle/zel_ora_call_messages.h
// Errors and trace for one call of a procedure that keeps no session state
// (the application-data procedures): started on an object of the call's own
// only when the call has something to report, and ended with the call.
#ifndef ZEL_ORA_CALL_MESSAGES_H
#define ZEL_ORA_CALL_MESSAGES_H

#include "oracle/zel_ora_context.h"
#include "platform/oci/oci_extproc.h"

class ZELOraCallMessages {
public:
    ZELOraCallMessages(OCIExtProcContext* context, const ocictx& handles,
                       const char* sqlFunctionName)
        : context(context), handles(handles), sqlFunctionName(sqlFunctionName) {}
    // Ends the thread's messaging when this call started it.
    ~ZELOraCallMessages();
    ZELOraCallMessages(const ZELOraCallMessages&) = delete;
    ZELOraCallMessages& operator=(const ZELOraCallMessages&) = delete;

    // Starts errors and trace with the session's code page and locale (once).
    // False when they cannot start: the failure is raised already.
    bool start();
    // Issues message `number` (component 10, severity -2) with its arguments
    // and raises it as "ORA-<number>: <text>". Starts errors and trace first.
    void raise(long number, const char* arg1 = nullptr, const char* arg2 = nullptr,
               const char* arg3 = nullptr);
    // Raises the kernel's latest error report as ORA-20001.
    void raiseKernelError();

private:
    OCIExtProcContext* context;
    const ocictx& handles;
    const char* sqlFunctionName;
    ContextObject object;
    bool started = false;
    bool failed = false;
};

#endif
