// oracle/zel_ora_errors.h
// Oracle errors, pending messages, and the start of errors and trace.
//
// Every error reaches SQL as error 29400 (ociepmsg) with the text
// "ORA-<code>: <message>", the code five digits of the 20000 range, except an
// OCI failure with status -1, which is raised with Oracle's own text. Layer
// and kernel failures are first stored as the pending error of a
// ContextObject (sqlCode, sqlMessage) and raised when the procedure's worker
// ends; OCI failures are raised where they happen (isError).
//
// Texts are bounded: the OCI error text by 512 bytes, the last message by 511,
// the pending message by 255 (cut on a character boundary of the thread's
// converter), the raised text by 1024.
//
// Files of initializeErrorAndTrace:
//   error log   "zelMXError.log" in the temporary directory;
//   trace file  "ZEL_MX_TRACE": unset or empty, no trace; "DEFAULT" names
//               "zelMXTrace.log" in the temporary directory; anything else is
//               the path. "ZEL_MX_TRACELEVEL": unset or empty gives 1, an
//               integer of 1 or more that level, anything else no trace.
// Both variables are read from the kernel's table of system variables
// (set by passEnvironment) before the environment.
// Both files are opened by the kernel's messaging: appended, created 0600, never
// through a symbolic link, only when they are regular files. The trace level
// is process-wide.
#ifndef ZEL_ORA_ERRORS_H
#define ZEL_ORA_ERRORS_H

#include <cstddef>
#include <string>

#include "kernel/foundation/zel_diagnostics_trace.h"

#include "oracle/zel_ora_context.h"
#include "platform/oci/oci_extproc.h"

class ZELLocale;

// Ends a call early; nothing further is raised.
class ZELException {};
// The reason is pending in the ContextObject.
class ZELSQLException : public ZELException {};
// isError raised the OCI failure already.
class ZELOCIException : public ZELException {};
// An error of the stored-model writer: code text, message number, severity
// and one argument, issued when the writer's call ends.
class ZELZELException : public ZELException {
public:
    ZELZELException(const char* code, long number, short severity, const char* argument);
    std::string code;
    long number;
    short severity;
    std::string argument;
    bool hasArgument;
};

// Message numbers of the layer's own texts.
inline constexpr long ZEL_ORA_KERNEL_ERROR = 20001;
inline constexpr long ZEL_ORA_KERNEL_WARNING = 20002;
inline constexpr long ZEL_ORA_NO_ENGINE = 20007;
inline constexpr long ZEL_ORA_NOT_STORED_MODEL = 20016;
inline constexpr long ZEL_ORA_OTHER_MODEL = 20018;
inline constexpr long ZEL_ORA_NO_MEMORY = 20022;
inline constexpr long ZEL_ORA_TRACE_FAILED = 20498;
inline constexpr long ZEL_ORA_CONVERSION_FAILED = 20499;
inline constexpr long ZEL_ORA_NOTHING_TO_FREE = 20500;
inline constexpr long ZEL_ORA_NO_LOGOFF_TRIGGER = 20501;
inline constexpr long ZEL_ORA_VARIABLE_REFUSED = 20502;
inline constexpr long ZEL_ORA_ELEMENT_UNREADABLE = 20503;
inline constexpr long ZEL_ORA_FOREIGN_CONTEXT = 20504;
inline constexpr long ZEL_ORA_OCI_ERROR = 20600;
inline constexpr long ZEL_ORA_OCI_NEED_DATA = 20601;
inline constexpr long ZEL_ORA_OCI_INVALID_HANDLE = 20602;
inline constexpr long ZEL_ORA_OCI_OTHER = 20603;

inline constexpr const char* ZEL_ORA_TRACE_FAILED_TEXT = "Error and trace cannot be initialized";
inline constexpr const char* ZEL_ORA_CONVERSION_FAILED_TEXT =
    "Character set conversion cannot be initialized";
inline constexpr const char* ZEL_ORA_NOTHING_TO_FREE_TEXT = "There is no memory to be freed";
inline constexpr const char* ZEL_ORA_NO_LOGOFF_TRIGGER_TEXT =
    "zelmx.DM_initialize must be called first";
inline constexpr const char* ZEL_ORA_FOREIGN_CONTEXT_TEXT =
    "The session holds scoring state of another build of the scoring libraries; it is left as it "
    "is. Load one build of the libraries in the agent.";
// The text of 20022 where no message object can be had.
inline constexpr const char* ZEL_ORA_NO_MEMORY_TEXT = "Memory is exhausted";

// Raises "ORA-<code>: <message>" (cut to 1023 bytes) through ociepmsg.
void raiseSQLException(OCIExtProcContext* context, const char* code, const char* message);
void raiseSQLException(OCIExtProcContext* context, long number, const char* message);
// Raises the object's pending error; nothing when none is pending.
void raiseSQLException(OCIExtProcContext* context, const ContextObject& object);

// The layer's code of a failed OCI status (20600 to 20603) and its text:
// the first record of the error handle for OCI_ERROR (empty when there is
// none), the status in decimal for a status without a code of its own, else
// empty. Raises nothing.
long zelOciFailure(const ocictx& handles, OCIStatus status, std::string& text);

// 0 for the statuses 0 and 1; otherwise raises the failure and returns 1.
// The message is issued through the session's object when it started errors
// and trace, else through a temporary one; when no message object can be
// had, the failure is raised with its own text (Oracle's text, or the
// status).
int isError(OCIExtProcContext* context, const ocictx& handles, OCIStatus status,
            const char* sqlFunctionName);

// Stores a pending error: the code cut to 5 characters; the message is the
// text, or "<text> - <number>: <argument>" when number is not 0, cut to 255
// bytes.
void zel2sqlMessage(ContextObject& object, const char* code, const char* text, long number,
                    const char* argument);
// Issues message `number` (component 10, the severity, the one argument) and
// stores the code with the issued text as the pending error.
void zelGenerateSqlZelException(ContextObject& object, const char* code, long number,
                                short severity, const char* argument);
// Issues layer error `number` (severity -2, the one argument) and keeps it
// pending with its five-digit code. Returns -2.
short zelOraReportError(ContextObject& object, long number, const char* argument = nullptr);
// Keeps 20022 pending: issued when the object's messaging runs, else with
// its own text. Never throws.
void zelOraPendingNoMemory(ContextObject& object) noexcept;
// Turns a kernel or engine status into a pending error (20001) or warning
// (20002; on the fetch road once per object) and returns the status it
// settled on (the thread's worst severity when that is worse).
short zelGenerateKernelMessage(ContextObject& object, short status, int fromFetch);

// Reports the exception being handled where it reached a procedure's
// boundary; call it in a catch block. Memory exhaustion (std::bad_alloc,
// ZELMemoryException) raises 20022; any other exception issues message 2530
// (component 10, severity -3, the procedure's SQL name and the exception's
// text) to the error log - starting the thread's messaging with the error
// log and the trace settings when it has none - and raises it as 20001
// with the kernel's text ("E2530 %1=<name> %2=<text> "). Never throws.
void zelOraReportCaughtException(OCIExtProcContext* context, const char* sqlFunctionName) noexcept;

// Runs a procedure's body at its boundary, the one every procedure of every
// Oracle library uses: while it runs, engine and kernel notes go to the
// trace (ZELDiagnosticsToTrace), never to the agent's standard streams;
// nothing leaves it; what escapes the body is raised by
// zelOraReportCaughtException. False when the body did not end normally.
template <class Body>
bool zelOraBoundary(OCIExtProcContext* context, const char* sqlFunctionName, Body&& body) noexcept {
    try {
        ZELDiagnosticsToTrace diagnostics;
        body();
        return true;
    } catch (...) {
        zelOraReportCaughtException(context, sqlFunctionName);
    }
    return false;
}

// The longest prefix of whole characters (thread's converter) of at most
// `maximum` bytes.
std::string cutString(const std::string& text, std::size_t maximum);

// Starts errors and trace for the object on the calling thread: the thread's
// default converter for the code page, the object's converter, messaging
// with the error log and trace, the header. Once started it does nothing
// more, unless the thread's messaging was ended since (by an import), when
// it starts messaging again as before. 0, or a negative status with the
// pending error 20499 or 20498 stored. locale may be null (the thread's).
short initializeErrorAndTrace(const char* sqlFunctionName, ContextObject& object, int codePage,
                              ZELLocale* locale);

// Writes a dump of a UTF-16BE model text (ended by a zero unit) into the
// buffer: a first line, lines of hexadecimal bytes and characters while they
// fit, a last line; "" when the buffer is shorter than 80 bytes. Never
// writes past `length` bytes.
void createUTF16log(const unsigned char* text, char* buffer, std::size_t length);

#endif
