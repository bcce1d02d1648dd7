// kernel/foundation/zel_msg.h
// Numbered messages, trace and the status file.
//
// Every report of the system goes through the message object of the calling
// thread: a severity, the reporting component, a message number and up to six
// text arguments. The object looks the number up in the message bundle
// ("zelmsg" by default, an ICU resource bundle installed next to the kernel
// library), formats the text with the arguments, writes a time-stamped entry
// to its message stream (and to its trace stream when one is open), and keeps
// the last message and the worst severity for the database layers.
//
// Entry lines (the time stamp is the medium date and time of the object's
// locale):
//   message stream:  <time> TID: <thread id> <header>
//                    <number> <tag>: <text>
//   trace stream:    <time> TID: <thread id> <header>
//                    E<number> <tag> <component name>: <text>
//   trace entries:   <time> TID: <thread id> <header>
//                    <number> (T) <component name>: <text>
// Tags: 0 "(I)", 1 "(W)", -2 "(E)", -3 "(S)", any other value "(E)".
// When errno is set as a message is reported, the trace stream first gets
// "OS <errno> <system text>", and errno is cleared.
//
// Threads: one message object per thread that called init, kept in a
// process-wide map keyed by ZELMutex::getCurrentThreadID(); lookups are safe
// while other threads call init or exit, and a thread's repeated lookups take
// no lock while no thread calls init or exit. A message object is used only by
// its own thread. A thread that reports without having called init gets a
// private stand-in object that writes its entries to standard error only; it
// is not entered in the map and lives until the thread ends (an init clears
// what it kept).
//
// A repeated init on a thread re-initialises the thread's object in place,
// so a ZELMsg& taken before stays valid; exit destroys the object.
//
// Out of memory: init (through setNewHandler) installs ZELMsg::newHandler
// with std::set_new_handler and remembers the handler it replaced. On a
// thread that has a message object the handler reports message 1003 once per
// process (standard error and the thread's message stream) and then throws
// ZELMemoryException; later exhaustion only throws. On any other thread it
// calls the replaced handler when there was one, and otherwise behaves as
// above, writing to standard error only. The replaced handler is put back
// when the last message object is destroyed and when the library unloads,
// provided ours is still the installed one.
#ifndef ZEL_MSG_H
#define ZEL_MSG_H

#include <atomic>
#include <fstream>
#include <new>
#include <ostream>

#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

#include "kernel/foundation/zel_export.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_export.h"

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

// The component that a message or trace entry names.
enum ZEL_Component : int {
    ZEL_DATA_ACCESS_API = 0,        // "Data Access API"
    ZEL_PROCESSING_LIBRARY = 1,     // "Processing Library"
    ZEL_KERNEL = 2,                 // "Kernel"
    ZEL_STATISTICS = 3,             // "Statistics"
    ZEL_ENVIRONMENT_LAYER_API = 4,  // "Environment Layer API"
    ZEL_CLIENT_SERVER_API = 5,      // "Client/Server API"
    ZEL_TAVREL_CLASS_LIBRARY = 6,   // "Tavrel Class Library"
    ZEL_NBX_CLI = 7,                // "NBX Call Level Interface"
    ZEL_RESULT_API = 8,             // "Result API"
    ZEL_GUI = 9,                    // "Graphical User Interface"
    ZEL_SQL_FUNCTION = 10,          // "SQL Function"
    // any other value prints as "Unknown Component"
};

// Mining class of a run: an integer from the parameter file, written to the
// status file as a number.
enum ZEL_MiningClass : int {};

// Thrown by the out-of-memory handler. what() is "bad allocation".
class ZEL_EXPORT ZELMemoryException : public std::bad_alloc {
public:
    ZELMemoryException() noexcept = default;
    ZELMemoryException(const ZELMemoryException&) noexcept = default;
    ZELMemoryException& operator=(const ZELMemoryException&) noexcept = default;
    ~ZELMemoryException() override;
    const char* what() const noexcept override;
};

class ZEL_EXPORT ZELMsg {
public:
    // Owner of the 10000-byte memory reserve that the out-of-memory handler
    // frees before it writes its report.
    class NewHandlerBuffer {
    public:
        NewHandlerBuffer();
        ~NewHandlerBuffer();
        NewHandlerBuffer(const NewHandlerBuffer&) = delete;
        NewHandlerBuffer& operator=(const NewHandlerBuffer&) = delete;
        static void allocate();    // reserves the block when none is held
        static void deallocate();  // frees it; the pointer becomes null
        static std::atomic<char*> pcvNewHandlerBuffer;
    };

    // ---- Messaging of the calling thread -----------------------------------

    // Starts messaging for the calling thread. A null or empty argument
    // selects the default: bundle "zelmsg", messages to standard error, trace
    // to standard error when traceLevel > 0 (else no trace), the thread's
    // default converter as it is at each report (ZELString::getDefaultConverter,
    // which the thread may replace while messaging goes on), ICU's default
    // locale. lastMessageFileName is accepted and not used. The converter is
    // not owned; the locale is copied. traceLevel becomes the process-wide
    // cvTraceLevel (the latest init of any thread wins).
    // Message and trace files are appended to; a missing one is created with
    // mode 0600, a symbolic link is not followed and a file that is not a
    // regular file is refused.
    // Returns 0, or -2 after reporting 2097 (message file), 2098 (trace file)
    // or 2499 (bundle); messaging works on in every case.
    static short init(const char* bundleName, const char* messageFileName,
                      const char* lastMessageFileName, long traceLevel,
                      const char* traceFileName, UConverter* converter,
                      ZELLocale* locale);
    static short initForScoringConverter();  // init with every argument null or 0
    // Destroys the thread's object; nothing happens for a thread without one.
    static void exit();
    // The thread's object (never creates a registered one; see the top).
    static ZELMsg& getInstance();
    // Whether the calling thread has a message object of its own (init and no
    // exit since).
    static bool hasInstance();

    // Report on the thread's object; returns the severity passed in.
    static short exception(short severity, ZEL_Component component, long number,
                           const char* arg1 = nullptr, const char* arg2 = nullptr,
                           const char* arg3 = nullptr, const char* arg4 = nullptr,
                           const char* arg5 = nullptr, const char* arg6 = nullptr);
    static short errorOnlyException(short severity, ZEL_Component component, long number,
                                    const char* arg1 = nullptr, const char* arg2 = nullptr,
                                    const char* arg3 = nullptr, const char* arg4 = nullptr,
                                    const char* arg5 = nullptr, const char* arg6 = nullptr);
    // Trace entry of level 0, and of a given level.
    static void trace(ZEL_Component component, long number,
                      const char* arg1 = nullptr, const char* arg2 = nullptr,
                      const char* arg3 = nullptr, const char* arg4 = nullptr,
                      const char* arg5 = nullptr, const char* arg6 = nullptr);
    static void trace(ZEL_Component component, long traceLevel, long number,
                      const char* arg1 = nullptr, const char* arg2 = nullptr,
                      const char* arg3 = nullptr, const char* arg4 = nullptr,
                      const char* arg5 = nullptr, const char* arg6 = nullptr);
    static void setMessage(const char* defaultText, ZEL_Component component, long number,
                           const char* arg1 = nullptr, const char* arg2 = nullptr,
                           const char* arg3 = nullptr, const char* arg4 = nullptr,
                           const char* arg5 = nullptr, const char* arg6 = nullptr);

    // The last text and component are those of the latest report; the number,
    // the arguments and the worst severity follow the worst report.
    static ZELString getLastMessage();
    static ZELString getLastMessageArg1();
    static ZELString getLastMessageArg2();
    static ZELString getLastMessageArg3();
    static ZELString getLastMessageArg4();
    static ZELString getLastMessageArg5();
    static ZELString getLastMessageArg6();
    static long getLastMessageNumber();
    static ZEL_Component getLastComponent();
    static short worstExceptionCode();
    // Worst severity back to 0; number, text, component and arguments stay.
    static void ignorePreviousError();
    // Text written after the thread id on the first line of every entry.
    static void setMessageHeader(const ZELString& header);
    // Always null: the trace stream is not handed out.
    static std::ostream* getTrace();
    // 0 for the statuses 0 and 1, else 2.
    static int rcToExitCode(short status);

    // Installs newHandler (see the top) and reserves the memory block.
    static void setNewHandler();
    // The out-of-memory handler; never returns normally on our threads.
    static void newHandler();

    // ---- Members of the thread's object ------------------------------------

    short iinit(const char* bundleName, const char* messageFileName,
                const char* lastMessageFileName, long traceLevel,
                const char* traceFileName, UConverter* converter, ZELLocale* locale);
    // Writes the entry, keeps the message; returns the severity passed in.
    short iexception(short severity, ZEL_Component component, long number,
                     const char* arg1 = nullptr, const char* arg2 = nullptr,
                     const char* arg3 = nullptr, const char* arg4 = nullptr,
                     const char* arg5 = nullptr, const char* arg6 = nullptr);
    // Writes a trace entry when cvTraceLevel > 0 and cvTraceLevel >= traceLevel;
    // touches neither the last message nor the worst severity.
    void itrace(ZEL_Component component, long traceLevel, long number,
                const char* arg1 = nullptr, const char* arg2 = nullptr,
                const char* arg3 = nullptr, const char* arg4 = nullptr,
                const char* arg5 = nullptr, const char* arg6 = nullptr);
    // Sets the last component and text without writing anything; the number,
    // the arguments and the worst severity stay.
    void isetMessage(const char* defaultText, ZEL_Component component, long number,
                     const char* arg1 = nullptr, const char* arg2 = nullptr,
                     const char* arg3 = nullptr, const char* arg4 = nullptr,
                     const char* arg5 = nullptr, const char* arg6 = nullptr);

    // Accessors of the database layers.
    short getWorstSeverity() const { return worstSeverity; }
    long getMessageNumber() const { return lastMessageNumber; }
    ZEL_Component getComponent() const { return lastComponent; }
    const ZELString& getMessageText() const { return lastMessageText; }
    // Argument 1 to 6 of the kept message; the empty string outside 1..6.
    const ZELString& getMessageArg(int i) const;

    ~ZELMsg();
    ZELMsg(const ZELMsg&) = delete;
    ZELMsg& operator=(const ZELMsg&) = delete;

    // Process-wide trace level: 0 at load, set by every init.
    static std::atomic<long> cvTraceLevel;
    // The out-of-memory handler throws copies of it.
    static ZELMemoryException cvMemoryException;
    static NewHandlerBuffer cvNewHandlerBuffer;

    // ---- Status file of long runs (process-wide) ----------------------------
    // The file is rewritten from offset 0 on every update and never truncated:
    //   call-stack count, the names (one per line), mining class, phase,
    //   iteration, progress, quality measure id, quality value, information
    //   message number, then its 9 arguments (an unset one is an empty line).
    // Without an open file the updates change the values and write nothing.
    // Guarded by one mutex; meant for the one thread of a run.

    // Copies the call stack and keeps the mining class; closes an earlier
    // status file; opens the file (created 0600 when missing, not truncated)
    // and writes the first status. 0; 1 after warning 2187 (no name); -2
    // after 2186 (cannot open).
    static short initStatus(const char* fileName, long nCallStack,
                            const char* const* callStack, ZEL_MiningClass miningClass);
    // Closes the status file and frees the call stack and the message
    // arguments; the numbers stay. Runs by itself when the kernel is unloaded.
    static void releaseStatus();
    static void writeStatus(long phase, long iteration, double progress,
                            long qualityMeasureId, double qualityValue, long infoMessageId,
                            const char* arg1 = nullptr, const char* arg2 = nullptr,
                            const char* arg3 = nullptr, const char* arg4 = nullptr,
                            const char* arg5 = nullptr, const char* arg6 = nullptr,
                            const char* arg7 = nullptr, const char* arg8 = nullptr,
                            const char* arg9 = nullptr);
    static void updateStatusPhase(long phase, long iteration, double progress);
    static void updateStatusIteration(long iteration, double progress);
    // Iteration plus increment, progress 0.
    static void incrementStatusIteration(long increment);
    // Clamps to 0..1 (NaN gives 0); the other updates store the value as given.
    static void updateStatusProgress(double progress);
    static void incrementStatusProgress(double increment);
    static void updateStatusQuality(long qualityMeasureId, double qualityValue);
    static void updateStatusMessage(long infoMessageId,
                                    const char* arg1 = nullptr, const char* arg2 = nullptr,
                                    const char* arg3 = nullptr, const char* arg4 = nullptr,
                                    const char* arg5 = nullptr, const char* arg6 = nullptr,
                                    const char* arg7 = nullptr, const char* arg8 = nullptr,
                                    const char* arg9 = nullptr);
    static void getStatus(long& phase, long& iteration, double& progress,
                          long& qualityMeasureId, double& qualityValue, long& infoMessageId);

private:
    ZELMsg();
    void release();  // closes files and bundle, drops the date format
    void reset();    // release, then the values of a new object
    void forgetMessage();   // worst severity, last message and arguments as new
    ZELString getMessage(long number, const ZELString& defaultText,
                         const char* arg1, const char* arg2, const char* arg3,
                         const char* arg4, const char* arg5, const char* arg6);
    ZELString getLocaleName() const;
    void setCurrentTime();
    static const char* severity(short severity);
    static const char* componentName(ZEL_Component component);
    void writeEntry(std::ostream& stream, const icu::UnicodeString& secondLine);
    icu::UnicodeString firstLine() const;
    icu::UnicodeString toUnicode(const char* text) const;
    ZELString fromUnicode(const icu::UnicodeString& text) const;
    static ZELMsg* lookup(int threadId);
    static ZELMsg* lookupCurrent();   // lookup of the calling thread, cached per thread
    static void writeCurrentStatus();
    // Closes the status file and frees the call stack; caller holds the mutex.
    static void dropStatusFile();
    static void setStatusArgs(const char* const args[9]);

    ZELString outOfMemoryText;
    UResourceBundle* bundle;
    UConverter* converter;   // init's converter; null: the thread's current default
    icu::Locale locale;
    std::ostream* messageStream;
    std::ostream* traceStream;
    ZELString header;
    short worstSeverity;
    long lastMessageNumber;
    ZEL_Component lastComponent;
    ZELString lastMessageText;
    ZELString lastMessageArg[6];
    icu::UnicodeString timeText;
    long threadId;
    // Owned files behind messageStream / traceStream (null for standard error),
    // opened for appending: created 0600, never through a symbolic link, and
    // only when they are regular files.
    std::ostream* messageFile;
    std::ostream* traceFile;
    // Medium date and time format of `locale`, made on first use.
    icu::DateFormat* dateFormat;

    static std::ofstream* cvStatusStream;
    static char* cvStatusStreamName;
    static long cvNCallStack;
    static char** cvCallStack;  // own copies
    static ZEL_MiningClass cvMiningClass;
    static long cvCurrentKernelPhaseId;
    static long cvCurrentIterationNumber;
    static double cvCurrentProgress;
    static long cvCurrentQualityMeasureId;
    static double cvCurrentQualityValue;
    static long cvCurrentInfoMessageId;
    static char* cvCurrentMsgArg[9];
};

// The system's text for an error number (strerror_r), for message arguments.
ZEL_EXPORT ZELString zelSystemErrorText(int errorNumber);

// Trace text of the database layers: message 2099, level 0, with the one
// argument "<source>: <text>".
class ZEL_EXPORT ZELDTrace {
public:
    static void trace(ZEL_Component component, const char* source, const char* text);
};

#endif
