// udf/zel_udf_messages.h
// SQLSTATEs and message texts of the NBX functions, and the start of
// messaging, trace and code-page conversion for a statement or an import.
//
// Every NBX function reports its outcome in two buffers that the database
// passes: the SQLSTATE (NBX_SQLSTATE_SIZE bytes) and the message text
// (NBX_MESSAGE_TEXT_SIZE bytes). The text written there is at most
// NBX_MESSAGE_TEXT_LEN characters and always terminated.
//
// Files and settings of ZELInitializeMessagingAndTrace:
//   error log   "zelMXError.log" in the temporary directory, appended;
//   trace file  "ZEL_MX_TRACE": "DEFAULT" names "zelMXTrace.log" in the
//               temporary directory, any other value is the path; appended;
//   trace level "ZEL_MX_TRACELEVEL", decimal; missing or not above 0 gives 1;
//               without "ZEL_MX_TRACE" the level is 0.
// Both variables are read from the kernel's table of system variables
// (kernel/foundation/zel_system_variables.h) before the environment.
// Both files are opened for appending, created with mode 0600, never through
// a symbolic link, and refused when they are not regular files. Traces hold
// model texts (level 1) and every row (level 4) in clear: give the database
// server a private TMPDIR.
//
// The trace level is process-wide (ZELMsg::cvTraceLevel): starting messaging
// on one thread changes it for all threads. Every start of the layer takes
// the level from the trace settings, so a failure reported on one thread
// never switches the trace of the others off.
//
// Threads: messaging, the default converter and the language context belong
// to the calling thread; all calls of a statement must come on one thread.
#ifndef ZEL_UDF_MESSAGES_H
#define ZEL_UDF_MESSAGES_H

#include <cstdint>
#include <iosfwd>

#include "engines/zel_engine_guard.h"
#include "kernel/foundation/zel_diagnostics_trace.h"
#include "platform/nbx/nbx_udf.h"
#include "udf/zel_apply_scratchpad.h"

struct ZELLangContext;

// SQLSTATEs of the layer that are not message numbers.
inline constexpr const char* ZEL_SQLSTATE_OK = "00000";
inline constexpr const char* ZEL_SQLSTATE_WARNING = "01H00";
inline constexpr const char* ZEL_SQLSTATE_KERNEL_ERROR = "38900";
inline constexpr const char* ZEL_SQLSTATE_CODEPAGE = "38999";
// The text that goes with "38999".
inline constexpr const char* ZEL_CODEPAGE_FAILURE_TEXT = "Codepage conversion cannot be initialized";

// Starts messaging, trace and code-page conversion for the calling thread.
// Makes a new language context (handed out through langContext and, when a
// scratchpad is given, recorded there; the caller releases it, also after a
// failure); makes a converter for the database's code page (comp when not 0,
// else sbcs) the thread's default converter and a second one the context's;
// starts messaging with the error log, the trace file and level; makes a
// non-empty function name the header of every entry; traces the three code
// pages at level 1. Returns 0, or a negative status after writing "38999"
// (no converter) or "38900" with the kernel's message (a file or the bundle
// cannot be opened). The trace stream is not used.
[[nodiscard]] short ZELInitializeMessagingAndTrace(const char* functionName, ZELApply_Scratchpad* scratchpad,
                                     std::ostream* trace, const sqludf_dbinfo* dbinfo,
                                     char* sqlstate, char* message,
                                     ZELLangContext** langContext);

// Releases a language context that ZELInitializeMessagingAndTrace made, with
// its converter; null is ignored.
void zelFreeLangContext(ZELLangContext* langContext);

// Turns a kernel or engine status into the SQLSTATE and the message text:
// "00000" and an empty text for success; "01H00" for the statement's first
// warning (warningIssued then becomes 1; later warnings give "00000" and the
// status 0); "38900"
// for an error. A status of 0 or 1 after an earlier error of the thread counts
// as that error (the thread's worst severity). The text is "W" or "E", the
// number of the thread's last message, a blank, then its non-empty arguments
// 1 to 5 as "%<i>=<argument> ", cut to share 60 characters. Returns the status
// that the caller goes on with.
[[nodiscard]] short ZELGenerateKernelMessage(short status, char* sqlstate, char* message,
                               int32_t& warningIssued);

// Reports one of the layer's own failures where the statement's messaging may
// not run: on a thread without messaging starts it with the error log and
// the trace settings and makes the function name the header (a thread whose
// messaging runs keeps it, its trace and its header); raises message
// `number` (component 10, severity -2, with the arguments) and writes
// `sqlstateText` and the message's text. Returns -2. The status, the
// database information and the trace stream are not used.
int ZELGenerateMessage(int status, char* sqlstate, char* message, const char* sqlstateText,
                       long number, const sqludf_dbinfo* dbinfo, const char* functionName,
                       std::ostream* trace, const char* arg1 = nullptr,
                       const char* arg2 = nullptr);

// Reports one of the layer's own failures inside a statement or an import,
// on the messaging that runs (a thread without it starts it with the error
// log and the trace settings): raises message `number` of component 10 with
// the arguments (severity -2; 38905 severe -3; 38917 a warning 1), writes the
// SQLSTATE (the number, or "01H00" for 38917) and the message's text. Returns
// the severity.
short zelReportLayerMessage(long number, char* sqlstate, char* message,
                            const char* arg1 = nullptr, const char* arg2 = nullptr);

// Reports memory exhaustion: SQLSTATE "38920" and, when it can still be
// raised, message 38920's text. Returns -2.
short zelReportOutOfMemory(char* sqlstate, char* message);

// Reports the exception being handled where it reached a function's
// boundary; call it in a catch block. Memory exhaustion (std::bad_alloc,
// ZELMemoryException) as zelReportOutOfMemory does ("38920"); any other
// exception as message 2530 (component 10, severity -3, the function's SQL
// name and the exception's text) in the error log, with "38900" and the
// kernel's text of it ("E2530 %1=<name> %2=<text> "). A thread without
// messaging starts it (error log, trace settings, the name as header).
// Returns the severity. Never throws.
short zelReportCaughtException(const char* functionName, char* sqlstate, char* message) noexcept;

// Runs a function's body at its boundary, the one every NBX function uses:
// while it runs, engine and kernel notes go to the trace
// (ZELDiagnosticsToTrace), never to the database server's standard streams;
// nothing leaves it; what escapes the body is reported by
// zelReportCaughtException and the result becomes NULL. Tests make the body
// throw at the fault point "boundary" (zelEngineFaultPoint,
// engines/zel_engine_guard.h).
template <class Body>
void zelNbxBoundary(const char* functionName, sqludf_nullind* resultIndicator, char* sqlstate,
                    char* message, Body&& body) noexcept {
    try {
        ZELDiagnosticsToTrace diagnostics;
        zelEngineFaultPoint("boundary");
        body();
    } catch (...) {
        if (resultIndicator != nullptr) *resultIndicator = NBX_NULL;
        (void)zelReportCaughtException(functionName, sqlstate, message);
    }
}

// Writes a five-character SQLSTATE and its terminator.
void zelWriteSqlState(char* sqlstate, const char* text);
// Copies at most NBX_MESSAGE_TEXT_LEN characters of text and a terminator.
void zelWriteMessageText(char* message, const char* text);

#endif
