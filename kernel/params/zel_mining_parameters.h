// kernel/params/zel_mining_parameters.h
// Process-wide settings of a mining run, the reader of parameter files that
// fills them, and the hook that routes failed kernel assertions into
// messaging.
//
// A parameter file is a text of words and lines: a common part (version,
// settings name, algorithm, message, trace and status files, directories,
// options, optional value-mapping, discretization, name-mapping, data-source
// and output sections), then one algorithm section read by a holder derived
// from this class. Keywords are compared exactly. One word of look-ahead:
// an optional keyword that is absent leaves the word read for the next test,
// so optional keywords have to come in their order.
//
// Value kinds of the typed readers (each takes its keyword first):
//   integer  the next word, a signed 32-bit number
//   real     the next word, a number with '.' (never the process locale)
//   boolean  an integer; anything but 0 is 1
//   line     the rest of the keyword's line without surrounding blanks; in
//            skip mode empty rests and empty lines are passed over
//   text     a count line n, then n + 1 lines joined by "\n" (n < 0: none)
//   strings  a count n, the line end, n lines (the required form keeps
//            leading blanks, the optional form trims both sides)
//   reals / integers  a count n, then n numbers
// A word that is not a number (or beyond 32 bits for integers) reads as 0 and
// leaves the stream failed, so the next keyword test fails with 2001. Inside a
// number list such a word, or the end of the input, ends the read (2001 with
// the word and "number"); a string list that meets the end of the input ends
// it too (2006). Lists and texts grow as entries arrive: a count sizes
// nothing.
//
// Failures: a required keyword that does not follow raises 2001 and throws
// ParamError; every section reader catches it, resets its holder chain
// (reinitStaticVars of the holder, its bases and this class) and returns -2.
// The parameter stream is closed on every path (ParamStream).
//
// Threads: the statics are process-wide. Parameter reads, resets and show
// are single-threaded by contract: no two of them overlap, and no code uses
// the statics while one runs. The two pointers that scoring threads read
// outside any parameter run (the data source and the statistics fields) are
// atomic; the other statics are plain.
//
// Ownership: strings and arrays in the statics belong to the holder until the
// next reset; the data source (with its fields) and the output cursor too.
// Getters hand out pointers into the statics; callers do not free them.
// Mapping objects read from a file belong to their registries.
#ifndef ZEL_MINING_PARAMETERS_H
#define ZEL_MINING_PARAMETERS_H

#include <atomic>
#include <fstream>
#include <iosfwd>
#include <string>

#include "kernel/foundation/zel_export.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_result_type.h"

class ZELDataSourceInput;
class ZELOutputCursor;
template <class T> class ZELArray;

class ZEL_EXPORT ZELMiningParameters {
public:
    // Thrown by the typed readers when a required keyword does not follow or
    // a value cannot be read; never leaves a section reader.
    class ParamError {};

    // Reads argv[1] as a file of the common part only (algorithm
    // "data-definition"). 0 or a warning (1 when no status file is named);
    // -2 when the file cannot be opened or read; the status of 2495 when the
    // settings file cannot be opened. The stream is always closed.
    static short readParameterFile(long argc, char** argv);

    // Writes the common parameters, one label and value per line.
    static void show();

    static ZELDataSourceInput* getDataCursor() { return pcvDataSourceInput.load(); }
    static ZELDataSourceInput* getDataSourceInput() { return pcvDataSourceInput.load(); }

    // Passes everything to ZELMsg::writeStatus (rewrites the status file).
    static void writeStatus(long phase, long iteration, double progress, long qualityMeasureId,
                            double qualityValue, long infoMessageId, const char* arg1,
                            const char* arg2, const char* arg3, const char* arg4,
                            const char* arg5, const char* arg6, const char* arg7,
                            const char* arg8, const char* arg9);

    static const char* getSettingsName() { return pcvSettingsName; }
    static char* getParameterFileName() { return pcvParameterFileName; }
    static char* getMessageFileName() { return pcvMessageFileName; }
    static char* getLastMessageFileName() { return pcvLastMessageFileName; }
    static char* getTraceFileName() { return pcvTraceFileName; }
    static long getTraceLevel() { return pcvTraceLevel; }
    static char* getStatusFileName() { return pcvStatusFileName; }
    static const char* getMiningSettings() { return pcvMiningSettings; }
    static ZEL_MiningClass getMiningClassType() { return cvMclType; }
    static const ZELArray<char*>* getCallStack() { return pcvCallStack; }
    static const char* getWorkingDirectory() { return pcvWorkingDirectory; }
    static const char* getTempDirectory() { return pcvTempDirectory; }
    static long getMemorySize() { return cvMemorySize; }
    static long getMaxNbOfNumericValues() { return cvMaxNbOfNumericValues; }
    static const char* getOptions() { return pcvOptions; }
    static ZEL_ResultType getResultType() { return cvResultType; }
    static ZELOutputCursor* getOutputCursor() { return pcvOutputCursor; }
    static const ZELArray<char*>* getStatisticsFields() { return pcvStatisticsFields.load(); }
    static const char* getQVVersion() { return pcvQVVersion; }

    // ---- statics (0 or null at load, cvMaxNbOfNumericValues 50) -----------

    static char* pcvParameterFileName;     // copy of argv[1]
    static char* pcvQVVersion;
    static char* pcvSettingsName;
    static char* pcvMessageFileName;
    static char* pcvLastMessageFileName;
    static char* pcvTraceFileName;
    static char* pcvStatusFileName;
    // Trace level of a mining run; a value despite its prefix.
    static long pcvTraceLevel;
    static ZEL_MiningClass cvMclType;
    // Names the status file lists ahead of the settings name (which is
    // appended when the status file is started); owned with its strings.
    static ZELArray<char*>* pcvCallStack;
    // Directory of the spill files of sample and sort buffers; null for the
    // system's temporary directory.
    static char* pcvTempDirectory;
    // Directory of the lookaside buffer files; null for the system's
    // temporary directory.
    static char* pcvWorkingDirectory;
    static long cvMemorySize;
    // Distinct values up to which a numeric field not yet classified stays
    // discrete; kept equal to ZELField::cvMaxNbOfNumericValues.
    static long cvMaxNbOfNumericValues;
    static char* pcvOptions;
    static ZEL_ResultType cvResultType;
    static char* pcvMiningSettings;        // text of the settings file
    // The data source of the "data-source" section, owned with its fields;
    // the neural agent base takes it as its base input.
    static std::atomic<ZELDataSourceInput*> pcvDataSourceInput;
    // The fields whose statistics a run computes; the array is owned, its
    // strings belong to the field lists of the algorithm holders.
    static std::atomic<ZELArray<char*>*> pcvStatisticsFields;
    static ZELOutputCursor* pcvOutputCursor;
    // 0 flat file, 1 NBX; -1 while the datatype word is read or after a word
    // outside the list. A reset leaves it alone.
    static long cvOutputType;
    // Constructed unopened at load; nothing uses it.
    static std::ofstream cvStatusStream;

protected:
    // Owner of a parameter stream opened from an argument vector: opens it
    // like openParamStream and closes it (closeParamStream) when it goes.
    class ZEL_EXPORT ParamStream {
    public:
        ParamStream(long argc, char** argv);
        ~ParamStream();
        ParamStream(const ParamStream&) = delete;
        ParamStream& operator=(const ParamStream&) = delete;
        std::istream* get() const { return stream; }

    private:
        std::istream* stream;
    };

    // The public reader of every algorithm holder: opens argv[1], runs
    // readSections on it and returns its status; on ParamError runs reset and
    // returns -2. A null stream gives -2. The stream is closed in every case.
    static short runReader(long argc, char** argv, short (*readSections)(std::istream&),
                           void (*reset)());

    // Reads the common part, requiring algorithm after "algorithm". With a
    // nested flag the version may be "2.0", messaging starts without files,
    // the settings file is not opened and no status file is started. 0 or a
    // warning on success, negative on failure (see the top).
    static short readParameterFile(std::istream& in, const char* algorithm, int nested);

    // ---- typed readers (throw ParamError after 2001 when the keyword does
    // not follow; texts and arrays are new, the caller owns them) ----------
    static char* readText(const char* keyword, std::istream& in);
    static char* readOptionalText(const char* keyword, std::istream& in);
    static char* readString(const char* keyword, std::istream& in, int skip);
    static char* readOptionalString(const char* keyword, std::istream& in, int skip);
    static long readInteger(const char* keyword, std::istream& in);
    static long readOptionalInteger(const char* keyword, std::istream& in, long defaultValue);
    static double readReal(const char* keyword, std::istream& in);
    // A further number after a keyword's first one (no keyword of its own).
    static long readIntegerValue(std::istream& in);
    static double readRealValue(std::istream& in);
    static double readOptionalReal(const char* keyword, std::istream& in, double defaultValue);
    static int readBoolean(const char* keyword, std::istream& in);
    static int readOptionalBoolean(const char* keyword, std::istream& in, int defaultValue);
    static ZELArray<char*>* readArrayOfStrings(const char* keyword, std::istream& in);
    static ZELArray<char*>* readOptionalArrayOfStrings(const char* keyword, std::istream& in);
    static ZELArray<double>* readArrayOfReals(const char* keyword, std::istream& in);
    static ZELArray<double>* readOptionalArrayOfReals(const char* keyword, std::istream& in);
    static ZELArray<long>* readArrayOfIntegers(const char* keyword, std::istream& in);

    // Requires keyword and one of the n words; the value at the same position.
    // A word outside the list: 2002 (word, words joined by ", ") and ParamError.
    static long readEnumeration(const char* keyword, std::istream& in, long n,
                                const char* const* words, const long* values);
    // "use-mode" and "training", "test" or "application".
    static long readUseMode(std::istream& in);
    // "network-model" and its words in the given order of "default-model",
    // "kohonen-map" and "back-propagation" (the order of the 2002 list).
    static long readNetworkModel(std::istream& in, const char* const* words);
    // "outlier-treatment" and "as-valid-values", "increasing-bucket-sizes",
    // "as-missing-values" or "as-extreme-values".
    static long readOutlierTreatment(std::istream& in);
    // Reads the word after a count and the line end behind it: the count
    // (0 when it is not a number, the stream failed).
    static long readCount(std::istream& in);
    // A list line: 0 and the text, or ParamError after 2006 at the end of
    // the input. trimLeading 0 keeps leading blanks; trailing ones always go.
    static char* readListLine(std::istream& in, int trimLeading);
    // A count, then that many list lines (readListLine).
    static ZELArray<char*>* readStringList(std::istream& in, int trimLeading);

    // ---- resets (free the owned object, set the static to null) ----------
    static void reinit(char*& text);
    static void reinit(ZELArray<char*>*& strings);
    static void reinit(ZELArray<double>*& reals);
    static void reinit(ZELArray<long>*& integers);
    // Frees what the static holds (as reinit) and stores value in it.
    static void store(char*& text, char* value);
    static void store(ZELArray<char*>*& strings, ZELArray<char*>* value);
    static void store(ZELArray<double>*& reals, ZELArray<double>* value);
    static void store(ZELArray<long>*& integers, ZELArray<long>* value);
    // Frees every common static and sets all back to their load values
    // (cvOutputType stays). Messaging stays started.
    static void reinitStaticVars();
    // Replaces the statistics fields by a new array (the old array is freed,
    // not its strings).
    static void setStatisticsFields(ZELArray<char*>* fields);

    // ---- show helpers: one text per holder, handed to zelDiagnostic -------
    // The label on its own line, then "   entry" per entry.
    static void showParam(std::string& out, const char* label, const ZELArray<char*>* strings);
    // The label, a blank, then each value and a blank, on one line.
    static void showParam(std::string& out, const char* label, const ZELArray<double>* reals);
    static void showParam(std::string& out, const char* label, const ZELArray<long>* integers);
    // label, value (empty for null) and "\n".
    static void showLine(std::string& out, const char* label, const char* text);
    static void showLine(std::string& out, const char* label, long value);
    static void showLine(std::string& out, const char* label, double value);
    // The common lines (show writes them).
    static std::string showText();

    // ---- other operations --------------------------------------------------
    // A new copy of argv[1]; with fewer than two arguments
    // "Insufficient number of arguments. " on standard error and null.
    static char* getParamFileName(long argc, char** argv);
    // Installs the assertion handler, keeps the path in pcvParameterFileName
    // and opens it (ZELDMPI::openMasterStream: null after 2217).
    static std::istream* openParamStream(long argc, char** argv);
    static void closeParamStream(std::istream* stream);
    // As openParamStream, into the caller's stream; 0, or the status of 2005
    // (the path, or "") when it cannot be opened.
    static short commandLineParams(long argc, char** argv, std::ifstream& in);
    // Removes every entry whose text occurs at a lower index (first kept,
    // order kept, removed strings not freed).
    static void removeDublicateStrings(ZELArray<char*>* strings);
    static void completeOutputFields(ZELArray<char*>* fields);

private:
    static void makeNameUniqueForParallel(char** name);
    static short readSections(std::istream& in);
    static short readOutputSection(std::istream& in);
    static void deleteDataSource();
};

// Installs ZELMsg_AssertHandler as the kernel's assertion handler.
ZEL_EXPORT void ZELMiningParameters__initDacc();

// Reports a failed assertion as message 2184 (severity -2, component 0,
// arguments: file name, line number, expression) through the calling thread's
// message object.
ZEL_EXPORT void ZELMsg_AssertHandler(const char* expression, const char* fileName, int line);

// Hook for distributing the input among tasks: does nothing, 0.
ZEL_EXPORT short ZELMiningParameters__distributeInput(const char* text);

#endif
