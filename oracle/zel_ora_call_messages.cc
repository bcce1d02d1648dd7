// oracle/zel_ora_call_messages.cc
// Errors and trace for one call of a procedure that keeps no session state.
#include "oracle/zel_ora_call_messages.h"

#include <cstdio>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "oracle/zel_ora_errors.h"
#include "oracle/zel_ora_nls.h"

// Reports failures for calls that have no session object. Messaging starts lazily: raise and
// raiseKernelError both go through start, build the message in the member object and hand it to
// raiseSQLException. The destructor ends messaging only when started is set, so a call that
// reports nothing never touches it.
ZELOraCallMessages::~ZELOraCallMessages() {
    if (started) ZELMsg::exit();
}

bool ZELOraCallMessages::start() {
    if (started) return !failed;
    int codePage = 437;
    ZELLocale* locale = nullptr;
    if (isError(context, handles, getOracleCodepage(handles, codePage), sqlFunctionName) ||
        isError(context, handles, setOracleLocaleAsDefault(handles, locale), sqlFunctionName)) {
        failed = true;
        return false;
    }
    // Set before initializeErrorAndTrace runs, so the destructor calls ZELMsg::exit even when that
    // step fails halfway.
    started = true;
    if (initializeErrorAndTrace(sqlFunctionName, object, codePage, locale) != 0) {
        raiseSQLException(context, object);
        failed = true;
        return false;
    }
    return true;
}

void ZELOraCallMessages::raise(long number, const char* arg1, const char* arg2,
                               const char* arg3) {
    if (!start()) return;
    char code[16];
    std::snprintf(code, sizeof code, "%05ld", number);
    ZELMsg::getInstance().iexception(ZEL_STATUS_ERROR, ZEL_SQL_FUNCTION, number, arg1, arg2,
                                     arg3);
    // The code goes in as text, padded to five digits: 20001 gives "20001".
    zel2sqlMessage(object, code, ZELMsg::getLastMessage().c_str(), 0, nullptr);
    raiseSQLException(context, object);
}

void ZELOraCallMessages::raiseKernelError() {
    if (!start()) return;
    (void)zelGenerateKernelMessage(object, ZEL_STATUS_ERROR, 0);
    raiseSQLException(context, object);
}
