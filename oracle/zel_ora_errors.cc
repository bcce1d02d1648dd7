// oracle/zel_ora_errors.cc
// Oracle errors, pending messages, and the start of errors and trace.
#include "oracle/zel_ora_errors.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <unicode/locid.h>

#include "engines/zel_engine_guard.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_msg_count.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_system_variables.h"
#include "oracle/zel_ora_nls.h"
#include "stored/zel_message_text.h"

namespace {

constexpr std::size_t kRaisedSize = 1024;
constexpr std::size_t kOciTextSize = 512;
constexpr std::size_t kLastMessageMax = 511;
constexpr std::size_t kPendingMax = 255;
constexpr std::size_t kCodeMax = 5;
constexpr int kArguments = 5;
constexpr long kTraceMessage = 2099;
constexpr const char* kErrorLogName = "zelMXError.log";
constexpr const char* kDefaultTraceName = "zelMXTrace.log";
constexpr const char* kTraceVariable = "ZEL_MX_TRACE";
constexpr const char* kTraceLevelVariable = "ZEL_MX_TRACELEVEL";

std::string tempFile(const char* name) {
    std::string path = ZELUFile::getTempDirectory().c_str();
    if (path.empty() || path.back() != '/') path += '/';
    return path + name;
}

// The leading integer of a text (blanks and a sign allowed), else 0.
long leadingInteger(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+') ++text;
    long value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

// Trace file and level: the kernel's table of system variables (what
// passEnvironment set), else the environment; an empty file: no trace.
void traceSettings(std::string& file, long& level) {
    file.clear();
    level = 0;
    std::string trace;
    if (!zelSystemVariable(kTraceVariable, trace) || trace.empty()) return;
    std::string levelText;
    (void)zelSystemVariable(kTraceLevelVariable, levelText);
    level = levelText.empty() ? 1 : leadingInteger(levelText.c_str());
    if (level < 1) {
        level = 0;
        return;
    }
    file = trace == "DEFAULT" ? tempFile(kDefaultTraceName) : trace;
}

// Starts the thread's messaging as the object's errors and trace were
// started. Returns init's status.
short startMessaging(const ContextObject& object) {
    std::string traceFile;
    long level = 0;
    traceSettings(traceFile, level);
    std::string errorLog = tempFile(kErrorLogName);
    ZELLocale locale(new icu::Locale(object.localeLanguage.c_str(), object.localeCountry.c_str()));
    // Reports use the thread's default converter, which is set for the
    // object's code page: the object's own converter may go before the
    // thread's messaging does.
    short status = ZELMsg::init(nullptr, errorLog.c_str(), nullptr, level,
                                traceFile.empty() ? nullptr : traceFile.c_str(), nullptr, &locale);
    if (!object.header.empty()) ZELMsg::setMessageHeader(ZELString(object.header.c_str()));
    return status;
}

void copyBounded(char* to, std::size_t room, const std::string& text) {
    std::size_t n = std::min(text.size(), room - 1);
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

// Whether `prefix` is a byte prefix of `text`.
bool isPrefix(const ZELString& prefix, const std::string& text) {
    return prefix.length() <= text.size() &&
           std::memcmp(prefix.c_str(), text.data(), prefix.length()) == 0;
}

// The first `units` UTF-16 units of the text, one fewer when the cut would
// split a character.
ZELString firstUnits(const ZELString& whole, const std::string& text, unsigned units) {
    ZELString part = whole.substr(0, units);
    if (!isPrefix(part, text) && units > 0) part = whole.substr(0, units - 1);
    return part;
}

}  // namespace

ZELZELException::ZELZELException(const char* c, long n, short s, const char* a)
    : code(c == nullptr ? "" : c),
      number(n),
      severity(s),
      argument(a == nullptr ? "" : a),
      hasArgument(a != nullptr) {}

// ---- raising -----------------------------------------------------------------------------

void raiseSQLException(OCIExtProcContext* context, const char* code, const char* message) {
    char text[kRaisedSize];
    int n = std::snprintf(text, sizeof text, "ORA-%s: %s", code == nullptr ? "" : code,
                          message == nullptr ? "" : message);
    std::size_t length = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof text - 1);
    ociepmsg(context, OCI_EXTPROC_ERROR, text, length);
}

void raiseSQLException(OCIExtProcContext* context, long number, const char* message) {
    char code[16];
    std::snprintf(code, sizeof code, "%05ld", number);
    raiseSQLException(context, code, message);
}

void raiseSQLException(OCIExtProcContext* context, const ContextObject& object) {
    if (object.sqlCode[0] == '\0') return;
    raiseSQLException(context, object.sqlCode, object.sqlMessage);
}

namespace {

// Issues the OCI failure's message through the kernel when a message object
// can be reached; true when it was issued.
bool issueOciMessage(const ocictx& handles, long code, const std::string& text,
                     const char* sqlFunctionName, bool& quiet) {
    const char* argument = text.empty() ? nullptr : text.c_str();
    ContextObject* session = nullptr;
    bool foreign = false;   // another build's object: reported without it
    OCIStatus status = getSessionContextPointer(handles, session, foreign);
    if (status != OCI_SUCCESS || session == nullptr) {
        ContextObject temporary;
        int codePage = 437;
        ZELLocale* locale = nullptr;
        if (getOracleCodepage(handles, codePage) != OCI_SUCCESS ||
            setOracleLocaleAsDefault(handles, locale) != OCI_SUCCESS ||
            initializeErrorAndTrace(sqlFunctionName, temporary, codePage, locale) != 0) {
            quiet = true;
            return false;
        }
        ZELMsg::exception(ZEL_STATUS_ERROR, ZEL_SQL_FUNCTION, code, argument);
        return true;
    }
    if (session->initialized == 0 || !ZELMsg::hasInstance()) return false;
    ZELMsg::setMessageHeader(ZELString(sqlFunctionName == nullptr ? "" : sqlFunctionName));
    ZELMsg::exception(ZEL_STATUS_ERROR, ZEL_SQL_FUNCTION, code, argument);
    return true;
}

}  // namespace

long zelOciFailure(const ocictx& handles, OCIStatus status, std::string& text) {
    text.clear();
    if (status == OCI_ERROR) {
        char record[kOciTextSize] = {};
        int32_t errorCode = 0;
        if (OCIErrorGet(handles.err, 1, nullptr, &errorCode, record, sizeof record,
                        OCI_HTYPE_ERROR) == OCI_SUCCESS) {
            record[sizeof record - 1] = '\0';
            text = record;
        }
        return ZEL_ORA_OCI_ERROR;
    }
    if (status == OCI_NEED_DATA) return ZEL_ORA_OCI_NEED_DATA;
    if (status == OCI_INVALID_HANDLE) return ZEL_ORA_OCI_INVALID_HANDLE;
    text = std::to_string(static_cast<int>(status));
    return ZEL_ORA_OCI_OTHER;
}

int isError(OCIExtProcContext* context, const ocictx& handles, OCIStatus status,
            const char* sqlFunctionName) {
    if (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO) return 0;
    std::string failure;
    const long code = zelOciFailure(handles, status, failure);
    char text[kOciTextSize] = {};
    std::snprintf(text, sizeof text, "%s", failure.c_str());

    // An OCI error without a record still names what it is.
    std::string argument = code == ZEL_ORA_OCI_ERROR && text[0] == '\0' ? "no error record" : text;
    bool issued = false;
    bool quiet = false;
    std::string last;
    try {
        issued = issueOciMessage(handles, code, argument, sqlFunctionName, quiet);
        if (issued) last = cutString(ZELMsg::getLastMessage().c_str(), kLastMessageMax);
    } catch (const std::bad_alloc&) {
        issued = false;
    }
    // Also when errors and trace could not start for the report (quiet):
    // the failure still reaches SQL, with its own text, never as a bare NULL.
    (void)quiet;
    if (code == ZEL_ORA_OCI_ERROR && text[0] != '\0') {
        ociepmsg(context, OCI_EXTPROC_ERROR, text, std::strlen(text));
    } else if (issued) {
        raiseSQLException(context, code, last.c_str());
    } else {
        // No message object: the failure's own text.
        char fallback[kOciTextSize];
        if (!argument.empty()) {
            std::snprintf(fallback, sizeof fallback, "%s", argument.c_str());
        } else {
            std::snprintf(fallback, sizeof fallback, "OCI status %d", static_cast<int>(status));
        }
        raiseSQLException(context, code, fallback);
    }
    return 1;
}

// ---- pending errors ------------------------------------------------------------------------

std::string cutString(const std::string& text, std::size_t maximum) {
    if (text.size() <= maximum) return text;
    try {
        ZELString whole(text.c_str(), static_cast<unsigned>(text.size()));
        unsigned m = static_cast<unsigned>(maximum);
        ZELString part = firstUnits(whole, text, m);
        for (unsigned round = 0; part.length() > maximum && round <= m; ++round) {
            std::size_t over = (part.length() - maximum) / 4 + 1;
            unsigned units = over >= m ? 0 : m - static_cast<unsigned>(over);
            part = firstUnits(whole, text, units);
        }
        // Characters wider than the rounds assume: drop one unit at a time.
        for (unsigned units = part.ulength(); part.length() > maximum && units > 0;) {
            part = firstUnits(whole, text, --units);
        }
        if (part.length() <= maximum && isPrefix(part, text)) {
            return std::string(part.c_str(), part.length());
        }
    } catch (const std::bad_alloc&) {
        // Cut the bytes below.
    }
    return text.substr(0, maximum);
}

void zel2sqlMessage(ContextObject& object, const char* code, const char* text, long number,
                    const char* argument) {
    std::size_t n = code == nullptr ? 0 : strnlen(code, kCodeMax);
    std::memcpy(object.sqlCode, code == nullptr ? "" : code, n);
    object.sqlCode[n] = '\0';
    char message[kRaisedSize];
    if (number != 0) {
        std::snprintf(message, sizeof message, "%s - %ld: %s", text == nullptr ? "" : text,
                      number, argument == nullptr ? "" : argument);
    } else {
        std::snprintf(message, sizeof message, "%s", text == nullptr ? "" : text);
    }
    std::string cut = cutString(message, kPendingMax);
    copyBounded(object.sqlMessage, sizeof object.sqlMessage, cut);
}

void zelGenerateSqlZelException(ContextObject& object, const char* code, long number,
                                short severity, const char* argument) {
    ZELMsg::getInstance().iexception(severity, ZEL_SQL_FUNCTION, number, argument);
    zel2sqlMessage(object, code, ZELMsg::getLastMessage().c_str(), 0, nullptr);
}

short zelOraReportError(ContextObject& object, long number, const char* argument) {
    char code[16];
    std::snprintf(code, sizeof code, "%05ld", number);
    zelGenerateSqlZelException(object, code, number, ZEL_STATUS_ERROR, argument);
    return ZEL_STATUS_ERROR;
}

void zelOraPendingNoMemory(ContextObject& object) noexcept {
    try {
        if (object.initialized == 1 && ZELMsg::hasInstance()) {
            zelOraReportError(object, ZEL_ORA_NO_MEMORY);
            return;
        }
    } catch (...) {
        // The text below.
    }
    zel2sqlMessage(object, "20022", ZEL_ORA_NO_MEMORY_TEXT, 0, nullptr);
}

short zelGenerateKernelMessage(ContextObject& object, short status, int fromFetch) {
    short worst = ZELMsg::worstExceptionCode();
    if (worst != 0 && worst < status) status = worst;
    if (status == ZEL_STATUS_OK) return status;

    const char* code = "20001";
    char kind = 'E';
    if (status == ZEL_STATUS_WARNING) {
        if (object.warningIssued == 1) return ZEL_STATUS_OK;
        code = "20002";
        kind = 'W';
        if (fromFetch == 1) object.warningIssued = 1;
    }
    // The arguments share 255 bytes; cut on character boundaries.
    const std::string text = zelBudgetedMessageText(
        kind, kArguments, [](std::size_t given) { return (246 - 4 * given) / given; },
        [](const std::string& a, std::size_t limit) { return cutString(a, limit); });
    zel2sqlMessage(object, code, text.c_str(), 0, nullptr);
    return status;
}

void zelOraReportCaughtException(OCIExtProcContext* context, const char* sqlFunctionName) noexcept {
    const bool memory = zelCaughtMemoryExhaustion();
    if (memory) {
        raiseSQLException(context, ZEL_ORA_NO_MEMORY, ZEL_ORA_NO_MEMORY_TEXT);
        return;
    }
    const char* what = zelCaughtExceptionText();
    const char* name = sqlFunctionName == nullptr ? "" : sqlFunctionName;
    try {
        // The report goes to the error log, never to the agent's streams.
        ContextObject report;
        if (!zelMsgStarted()) {
            report.header = name;
            (void)startMessaging(report);
        }
        zelReportFailedCall(ZEL_STATUS_SEVERE, ZELEngineEntry{name, ZEL_SQL_FUNCTION, nullptr}, what);
        (void)zelGenerateKernelMessage(report, ZEL_STATUS_SEVERE, 0);
        raiseSQLException(context, report);
        return;
    } catch (...) {
        // Out of memory on the way: the bare text below.
    }
    char text[kRaisedSize];
    std::snprintf(text, sizeof text, "The call %s failed: %s.", name, what);
    raiseSQLException(context, ZEL_ORA_KERNEL_ERROR, text);
}

// ---- errors and trace ------------------------------------------------------------------------

short initializeErrorAndTrace(const char* sqlFunctionName, ContextObject& object, int codePage,
                              ZELLocale* locale) {
    if (object.initialized == 1) {
        if (ZELMsg::hasInstance()) return 0;
        // An import ended the thread's messaging: start it again as before.
        if (ZELString::setDefaultConverter(object.codePage) != 0) {
            zel2sqlMessage(object, "20499", ZEL_ORA_CONVERSION_FAILED_TEXT, 0, nullptr);
            return ZEL_STATUS_ERROR;
        }
        short status = startMessaging(object);
        if (status != 0) {
            zel2sqlMessage(object, "20498", ZEL_ORA_TRACE_FAILED_TEXT,
                           ZELMsg::getLastMessageNumber(), ZELMsg::getLastMessage().c_str());
        }
        return status;
    }

    UConverter* converter = nullptr;
    if (ZELString::setDefaultConverter(codePage) != 0 ||
        (converter = ZELString::createConverter(codePage)) == nullptr) {
        zel2sqlMessage(object, "20499", ZEL_ORA_CONVERSION_FAILED_TEXT, 0, nullptr);
        return ZEL_STATUS_ERROR;
    }
    if (object.langContext.converter != nullptr) {
        ZELString::deleteConverter(object.langContext.converter);
    }
    object.langContext.converter = converter;
    object.codePage = codePage;
    const icu::Locale& l =
        *(locale != nullptr ? locale : &ZELString::getDefaultLocale())->locale;
    object.localeLanguage = l.getLanguage();
    object.localeCountry = l.getCountry();
    object.header = sqlFunctionName == nullptr ? "" : sqlFunctionName;

    short status = startMessaging(object);
    if (status != 0) {
        zel2sqlMessage(object, "20498", ZEL_ORA_TRACE_FAILED_TEXT,
                       ZELMsg::getLastMessageNumber(), ZELMsg::getLastMessage().c_str());
        return status;
    }
    object.initialized = 1;
    std::string line = "Codepage number (mbcsCCSID): " + std::to_string(codePage);
    ZELMsg::trace(ZEL_SQL_FUNCTION, 1, kTraceMessage, line.c_str());
    return 0;
}

// ---- model dump ------------------------------------------------------------------------------

namespace {

// Appends to a buffer without passing its end; the text stays terminated.
class Bounded {
public:
    Bounded(char* b, std::size_t n) : buffer(b), room(n) {
        if (room > 0) buffer[0] = '\0';
    }
    void put(const char* text, std::size_t n) {
        if (room == 0) return;
        std::size_t k = std::min(n, room - 1 - used);
        std::memcpy(buffer + used, text, k);
        used += k;
        buffer[used] = '\0';
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put(char c) { put(&c, 1); }

private:
    char* buffer;
    std::size_t room;
    std::size_t used = 0;
};

}  // namespace

void createUTF16log(const unsigned char* text, char* buffer, std::size_t length) {
    if (buffer == nullptr || length == 0) return;
    Bounded out(buffer, length);
    if (length < 80 || text == nullptr) return;
    std::size_t units = 0;
    while (text[2 * units] != 0 || text[2 * units + 1] != 0) ++units;
    char line[64];
    std::snprintf(line, sizeof line, "begin model (length=%ld characters)\n",
                  static_cast<long>(units));
    out.put(line);
    constexpr std::size_t kUnitsPerLine = 20;
    constexpr std::size_t kBytesPerLine = 105;
    std::size_t lines = (units == 0 ? 0 : (units - 1) / kUnitsPerLine) + 1;
    std::size_t fitting = (length - 80) / kBytesPerLine;
    if (fitting < lines) lines = fitting;
    for (std::size_t l = 0; l < lines; ++l) {
        std::size_t first = l * kUnitsPerLine;
        std::size_t n = std::min(kUnitsPerLine, units > first ? units - first : 0);
        char hex[3];
        for (std::size_t i = 0; i < 2 * n; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(text[2 * first + i]));
            out.put(hex, 2);
        }
        out.put('\n');
        for (std::size_t i = 0; i < n; ++i) out.put(static_cast<char>(text[2 * (first + i) + 1]));
        out.put('\n');
    }
    out.put("end model\n");
}
