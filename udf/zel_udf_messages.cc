// udf/zel_udf_messages.cc
// SQLSTATEs, message texts and the start of messaging and trace of the NBX
// functions.
#include "udf/zel_udf_messages.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engines/zel_engine_guard.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_msg_count.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_system_variables.h"
#include "stored/zel_message_text.h"

namespace {

constexpr const char* kErrorLogName = "zelMXError.log";
constexpr const char* kDefaultTraceName = "zelMXTrace.log";
constexpr const char* kTraceVariable = "ZEL_MX_TRACE";
constexpr const char* kTraceLevelVariable = "ZEL_MX_TRACELEVEL";
constexpr long kTraceMessage = 2099;
constexpr int kBudgetedArguments = 5;

std::string tempFile(const char* name) {
    std::string path = ZELUFile::getTempDirectory().c_str();
    if (path.empty() || path.back() != '/') path += '/';
    return path + name;
}

// Trace level from its variable: a decimal integer; missing, unreadable or
// not above 0 gives 1.
long traceLevelFrom(const char* text) {
    long level = 0;
    if (text != nullptr) {
        const char* end = text + std::strlen(text);
        std::from_chars(text, end, level);
    }
    return level > 0 ? level : 1;
}

// "W" or "E", the last message's number, a blank, then its non-empty
// arguments 1 to 5 as "%<i>=<argument> ", sharing 60 characters: with i such
// arguments each gets (15 - i) * 4 / i; what the shorter ones leave is shared
// out among the longer ones.
std::string kernelText(char kind) {
    return zelBudgetedMessageText(
        kind, kBudgetedArguments, [](std::size_t given) { return (15 - given) * 4 / given; },
        [](const std::string& a, std::size_t limit) { return a.substr(0, limit); });
}

// Starts the thread's messaging with the error log and the trace settings:
// the kernel's table of system variables first, then the environment. Makes
// a non-empty function name the header. Returns init's status (a file that
// cannot be opened was reported; messaging works on).
short startMessaging(const char* functionName) {
    std::string errorLog = tempFile(kErrorLogName);
    std::string traceFile;
    long level = 0;
    if (std::string trace; zelSystemVariable(kTraceVariable, trace)) {
        traceFile = trace == "DEFAULT" ? tempFile(kDefaultTraceName) : trace;
        std::string levelText;
        level = traceLevelFrom(zelSystemVariable(kTraceLevelVariable, levelText)
                                   ? levelText.c_str()
                                   : nullptr);
    }
    short status = ZELMsg::init(nullptr, errorLog.c_str(), nullptr, level,
                                traceFile.empty() ? nullptr : traceFile.c_str(), nullptr,
                                nullptr);
    if (functionName != nullptr && *functionName != '\0') {
        ZELMsg::setMessageHeader(ZELString(functionName));
    }
    return status;
}

short severityOf(long number) {
    if (number == 38905) return ZEL_STATUS_SEVERE;
    if (number == 38917) return ZEL_STATUS_WARNING;
    return ZEL_STATUS_ERROR;
}

}  // namespace

void zelWriteSqlState(char* sqlstate, const char* text) {
    if (sqlstate == nullptr) return;
    std::size_t n = text == nullptr ? 0 : strnlen(text, NBX_SQLSTATE_LEN);
    std::memcpy(sqlstate, text, n);
    std::memset(sqlstate + n, '0', NBX_SQLSTATE_LEN - n);
    sqlstate[NBX_SQLSTATE_LEN] = '\0';
}

void zelWriteMessageText(char* message, const char* text) {
    if (message == nullptr) return;
    std::size_t n = text == nullptr ? 0 : strnlen(text, NBX_MESSAGE_TEXT_LEN);
    if (n > 0) std::memcpy(message, text, n);
    message[n] = '\0';
}

void zelFreeLangContext(ZELLangContext* langContext) {
    if (langContext == nullptr) return;
    if (langContext->converter != nullptr) ZELString::deleteConverter(langContext->converter);
    delete langContext;
}

short zelReportOutOfMemory(char* sqlstate, char* message) {
    zelWriteSqlState(sqlstate, "38920");
    zelWriteMessageText(message, "");
    try {
        ZELMsg::exception(ZEL_STATUS_ERROR, ZEL_SQL_FUNCTION, 38920);
        zelWriteMessageText(message, ZELMsg::getLastMessage().c_str());
    } catch (const std::bad_alloc&) {
        // The SQLSTATE alone tells it.
    }
    return ZEL_STATUS_ERROR;
}

namespace {

short initialize(const char* functionName, ZELApply_Scratchpad* scratchpad,
                 const sqludf_dbinfo* dbinfo, char* sqlstate, char* message,
                 ZELLangContext** langContext) {
    auto* context = new ZELLangContext();
    if (langContext != nullptr) *langContext = context;
    if (scratchpad != nullptr) scratchpad->langContext = context;

    sqludf_codepages pages{};
    if (dbinfo != nullptr) pages = dbinfo->codepg;
    int codePage = pages.comp != 0 ? pages.comp : pages.sbcs;

    if (ZELString::setDefaultConverter(codePage) != 0 ||
        (context->converter = ZELString::createConverter(codePage)) == nullptr) {
        zelWriteSqlState(sqlstate, ZEL_SQLSTATE_CODEPAGE);
        zelWriteMessageText(message, ZEL_CODEPAGE_FAILURE_TEXT);
        return ZEL_STATUS_ERROR;
    }

    // Messaging uses the thread's default converter (set above) at each report.
    short status = startMessaging(functionName);
    if (status != 0) {
        zelWriteSqlState(sqlstate, ZEL_SQLSTATE_KERNEL_ERROR);
        zelWriteMessageText(message, kernelText('E').c_str());
        return status;
    }
    const char* names[3] = {"sbcs", "dbcs", "comp"};
    const int32_t values[3] = {pages.sbcs, pages.dbcs, pages.comp};
    for (int i = 0; i < 3; ++i) {
        std::string line = std::string(names[i]) + " in DBINFO: " + std::to_string(values[i]);
        ZELMsg::trace(ZEL_SQL_FUNCTION, 1, kTraceMessage, line.c_str());
    }
    return 0;
}

}  // namespace

short ZELInitializeMessagingAndTrace(const char* functionName, ZELApply_Scratchpad* scratchpad,
                                     std::ostream* /*trace*/, const sqludf_dbinfo* dbinfo,
                                     char* sqlstate, char* message,
                                     ZELLangContext** langContext) {
    try {
        return initialize(functionName, scratchpad, dbinfo, sqlstate, message, langContext);
    } catch (const std::bad_alloc&) {
        return zelReportOutOfMemory(sqlstate, message);
    }
}

namespace {

short kernelMessage(short status, char* sqlstate, char* message, int32_t& warningIssued) {
    // Every row passes here: the empty text and "00000" are written in place.
    if (message != nullptr) message[0] = '\0';
    static_assert(std::char_traits<char>::length(ZEL_SQLSTATE_OK) == NBX_SQLSTATE_LEN);
    if (sqlstate != nullptr) std::memcpy(sqlstate, ZEL_SQLSTATE_OK, NBX_SQLSTATE_SIZE);
    short worst = ZELMsg::worstExceptionCode();
    if (worst != 0 && worst < status) status = worst;
    if (status == ZEL_STATUS_OK) return status;
    if (status == ZEL_STATUS_WARNING) {
        if (warningIssued != 0) return ZEL_STATUS_OK;   // one warning per statement
        warningIssued = 1;
        zelWriteSqlState(sqlstate, ZEL_SQLSTATE_WARNING);
        zelWriteMessageText(message, kernelText('W').c_str());
        return status;
    }
    zelWriteSqlState(sqlstate, ZEL_SQLSTATE_KERNEL_ERROR);
    zelWriteMessageText(message, kernelText('E').c_str());
    return status;
}

}  // namespace

short ZELGenerateKernelMessage(short status, char* sqlstate, char* message,
                               int32_t& warningIssued) {
    try {
        return kernelMessage(status, sqlstate, message, warningIssued);
    } catch (const std::bad_alloc&) {
        return zelReportOutOfMemory(sqlstate, message);
    }
}

int ZELGenerateMessage(int /*status*/, char* sqlstate, char* message, const char* sqlstateText,
                       long number, const sqludf_dbinfo* /*dbinfo*/, const char* functionName,
                       std::ostream* /*trace*/, const char* arg1, const char* arg2) {
    try {
        // The statement's messaging, where it runs, takes the report: a
        // restart would forget its trace and its messages so far.
        if (!zelMsgStarted()) (void)startMessaging(functionName);
        ZELMsg::exception(ZEL_STATUS_ERROR, ZEL_SQL_FUNCTION, number, arg1, arg2);
        zelWriteSqlState(sqlstate, sqlstateText);
        zelWriteMessageText(message, ZELMsg::getLastMessage().c_str());
    } catch (const std::bad_alloc&) {
        // Out of memory while reporting: the failure's own SQLSTATE stands.
        zelWriteSqlState(sqlstate, sqlstateText);
        zelWriteMessageText(message, "");
    }
    return ZEL_STATUS_ERROR;
}

short zelReportLayerMessage(long number, char* sqlstate, char* message, const char* arg1,
                            const char* arg2) {
    short severity = severityOf(number);
    char state[NBX_SQLSTATE_SIZE] = {};
    long digits = number < 0 ? 0 : number;
    for (int i = static_cast<int>(NBX_SQLSTATE_LEN) - 1; i >= 0; --i, digits /= 10) {
        state[i] = static_cast<char>('0' + digits % 10);
    }
    zelWriteSqlState(sqlstate, severity == ZEL_STATUS_WARNING ? ZEL_SQLSTATE_WARNING : state);
    zelWriteMessageText(message, "");
    try {
        // A report of the layer never goes to standard error: a thread
        // whose messaging never started (its first call failed) starts it.
        if (!zelMsgStarted()) (void)startMessaging(nullptr);
        ZELMsg::exception(severity, ZEL_SQL_FUNCTION, number, arg1, arg2);
        zelWriteMessageText(message, ZELMsg::getLastMessage().c_str());
    } catch (const std::bad_alloc&) {
        // The SQLSTATE alone tells it.
    }
    return severity;
}

short zelReportCaughtException(const char* functionName, char* sqlstate, char* message) noexcept {
    const bool memory = zelCaughtMemoryExhaustion();
    const char* what = memory ? nullptr : zelCaughtExceptionText();
    try {
        // The report goes to the error log, never to standard error.
        if (!zelMsgStarted()) (void)startMessaging(functionName);
    } catch (...) {
        // Reported below as far as it goes.
    }
    if (memory) return zelReportOutOfMemory(sqlstate, message);
    zelWriteSqlState(sqlstate, ZEL_SQLSTATE_KERNEL_ERROR);
    zelWriteMessageText(message, "");
    zelReportFailedCall(ZEL_STATUS_SEVERE, ZELEngineEntry{functionName, ZEL_SQL_FUNCTION, nullptr}, what);
    try {
        zelWriteMessageText(message, kernelText('E').c_str());
    } catch (...) {
        // The SQLSTATE alone tells it.
    }
    return ZEL_STATUS_SEVERE;
}
