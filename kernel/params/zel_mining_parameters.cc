/*
 * Reads the part that mining parameter files have in common into static members, and offers the
 * typed readers, resets and text output that holders of further sections build on. A read opens
 * the stream, checks the version, takes the keywords in a fixed order, sets up the message object
 * on the way, then reads the optional mapping, data-source and output sections and starts the
 * status file. Below the section level a failure travels as ParamError and is turned into -2 with
 * a reset of the statics. The statics own what they point to and keep it until the next read or
 * reset.
 */
#include "kernel/params/zel_mining_parameters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>
#include <istream>
#include <locale>
#include <mutex>
#include <sstream>
#include <string>

#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_name_mapping.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_assert.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_dmpi.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_data_cursor.h"
#include "kernel/params/zel_output_cursor.h"
#include "kernel/params/zel_value_mapping.h"

char* ZELMiningParameters::pcvParameterFileName = nullptr;
char* ZELMiningParameters::pcvQVVersion = nullptr;
char* ZELMiningParameters::pcvSettingsName = nullptr;
char* ZELMiningParameters::pcvMessageFileName = nullptr;
char* ZELMiningParameters::pcvLastMessageFileName = nullptr;
char* ZELMiningParameters::pcvTraceFileName = nullptr;
char* ZELMiningParameters::pcvStatusFileName = nullptr;
long ZELMiningParameters::pcvTraceLevel = 0;
ZEL_MiningClass ZELMiningParameters::cvMclType = ZEL_MiningClass{0};
ZELArray<char*>* ZELMiningParameters::pcvCallStack = nullptr;
char* ZELMiningParameters::pcvTempDirectory = nullptr;
char* ZELMiningParameters::pcvWorkingDirectory = nullptr;
long ZELMiningParameters::cvMemorySize = 0;
// The same default as kDefaultMaxNbOfNumericValues below, which the reader and the reset use; the
// two must be changed together.
long ZELMiningParameters::cvMaxNbOfNumericValues = 50;
char* ZELMiningParameters::pcvOptions = nullptr;
ZEL_ResultType ZELMiningParameters::cvResultType = ZEL_NO_RESULT_TYPE;
char* ZELMiningParameters::pcvMiningSettings = nullptr;
// Atomic so that replacing the pointer is one exchange: whoever swaps the old object out is the
// one that deletes it.
std::atomic<ZELDataSourceInput*> ZELMiningParameters::pcvDataSourceInput{nullptr};
std::atomic<ZELArray<char*>*> ZELMiningParameters::pcvStatisticsFields{nullptr};
ZELOutputCursor* ZELMiningParameters::pcvOutputCursor = nullptr;
long ZELMiningParameters::cvOutputType = 0;
std::ofstream ZELMiningParameters::cvStatusStream;

namespace {

constexpr long kDefaultMaxNbOfNumericValues = 50;

// Stores value in slot, freeing what the slot held.
void replaceText(char*& slot, char* value) {
    // The old text is freed before the new one is stored, so value must be null or a different
    // buffer from the one in the slot.
    delete[] slot;
    slot = value;
}

// A word read as a whole signed 32-bit number.
bool wordToInteger(const char* word, long& value) {
    // The whole word has to be consumed: "12x" fails because end stops at the x. The explicit
    // bounds matter where long has 64 bits, so 2147483647 passes and 2147483648 does not. On
    // failure value keeps what the caller put there.
    if (word == nullptr || *word == '\0') return false;
    char* end = nullptr;
    bool outOfRange = false;
    long number = zelStrtolC(word, &end, 10, &outOfRange);
    bool ok = !outOfRange && end != word && *end == '\0' && number >= INT32_MIN && number <= INT32_MAX;
    if (ok) value = number;
    return ok;
}

bool wordToReal(const char* word, double& value) {
    if (word == nullptr || *word == '\0') return false;
    int ok = 0;
    double number = zelStringToRealC(word, ok);
    if (ok) value = number;
    return ok != 0;
}

// The next word as a number; 0 with the stream failed when it is none.
long nextInteger(std::istream& in, bool* read = nullptr) {
    // There are two ways to learn of a failure, because the returned 0 could also be a real value:
    // the read flag for callers that pass one, and the failbit for the others. The word is freed
    // before the outcome is acted on, as the conversion has already been copied into value.
    char* word = nullptr;
    ZELBuffer::readToken(in, word);
    long value = 0;
    bool ok = wordToInteger(word, value);
    delete[] word;
    if (!ok) in.setstate(std::ios::failbit);
    if (read != nullptr) *read = ok;
    return ok ? value : 0;
}

double nextReal(std::istream& in, bool* read = nullptr) {
    char* word = nullptr;
    ZELBuffer::readToken(in, word);
    double value = 0.0;
    bool ok = wordToReal(word, value);
    delete[] word;
    if (!ok) in.setstate(std::ios::failbit);
    if (read != nullptr) *read = ok;
    return ok ? value : 0.0;
}

// An element of a number list that is not a number (or the end of the
// input) ends the read.
[[noreturn]] void failListNumber() {
    ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2001, ZELBuffer::pcvAuxBuffer, "number");
    // The message call returns, so this throw is what ends the list read and keeps the noreturn
    // promise.
    throw ZELMiningParameters::ParamError();
}

void requireKeyword(const char* keyword, std::istream& in) {
    // Turns the buffer's false result into the exception used by the section readers, so that they
    // can read keyword after keyword without testing each one.
    if (!ZELBuffer::checkToken(in, keyword, -2)) throw ZELMiningParameters::ParamError();
}

// A line value (see the header); ParamError when the input ended first.
char* lineValue(std::istream& in, int skip) {
    // A skip other than 1 is treated as 0. The text is released on failure because getLine may
    // have stored a partial line in it, and the exception carries nothing back to the caller.
    char* text = nullptr;
    short status = ZELBuffer::getLine(in, text, skip == 1 ? 1 : 0, 1);
    if (status != 0) {
        delete[] text;
        throw ZELMiningParameters::ParamError();
    }
    return text;
}

char* copyText(const char* text) { return zelNewStr(text != nullptr ? text : ""); }

std::string realText(double value) {
    // The classic locale keeps the decimal point a dot whatever the global locale is. The stream's
    // default precision applies, so 0.1234567 is shown as 0.123457.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// Deletes a data source made by the definition reader, with its fields.
void deleteSource(ZELDataSourceInput* input) {
    if (input == nullptr) return;
    // The fields are reached through the source, so they have to go while it still exists.
    zelDeleteSourceFields(input);
    delete input;
}

// Adds "   name" lines for the fields of a list (a null list adds nothing)
// and deletes the list.
template <class F>
void showFieldNames(std::string& out, const char* heading, ZELArray<F*>* fields) {
    out += heading;
    out += '\n';
    if (fields == nullptr) return;
    for (long i = 0; i < fields->size(); ++i) {
        const F* field = fields->get(i);
        out += "   ";
        if (field != nullptr && field->name != nullptr) out += field->name;
        out += '\n';
    }
    // Only the list is deleted here; the field objects it points to are still used by the lists
    // shown after it.
    delete fields;
}

// Removes the file at path when it is a regular file or a symbolic link
// (the link, not its target); anything else stays.
void removeOldFile(const char* path) {
    struct stat info {};
    if (path == nullptr || *path == '\0' || ::lstat(path, &info) != 0) return;
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) ::unlink(path);
}

}  // namespace

// ---- stream ownership and the reader pattern ---------------------------------

ZELMiningParameters::ParamStream::ParamStream(long argc, char** argv)
    : stream(openParamStream(argc, argv)) {}

// Runs on each way out of a reader, a ParamError included, so the readers do not close the stream
// themselves.
ZELMiningParameters::ParamStream::~ParamStream() { closeParamStream(stream); }

namespace {

// The holders keep what they read in static pointers until the next read.
// When the kernel is unloaded (or the process ends) every holder a reader
// used is reset, so a library loaded for one run and unloaded again leaves
// neither its parameters nor their data source and output cursor behind.
// Constructed at the first read, so it is destroyed before the kernel's
// load-time objects (the message objects a reset may still report through).
class HolderResets {
public:
    void remember(void (*reset)()) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Readers register on each call, so a function already in the table is left where it is.
        // That keeps the table at one entry per distinct reset and preserves the order of first
        // use.
        for (size_t i = 0; i < count_; ++i) {
            if (resets_[i] == reset) return;
        }
        if (count_ < resets_.size()) resets_[count_++] = reset;
    }
    ~HolderResets() {
        // Last registered, first run. runReader registers the common reset before the holder's
        // own, so the holder's statics are released while the common ones still stand.
        for (size_t i = count_; i > 0; --i) resets_[i - 1]();
    }

private:
    std::mutex mutex_;
    std::array<void (*)(), 32> resets_{};
    size_t count_ = 0;
};

HolderResets& holderResets() {
    // A function-local static is built on the first call, which is what places its destruction
    // ahead of that of objects constructed earlier.
    static HolderResets resets;
    return resets;
}

}  // namespace

short ZELMiningParameters::runReader(long argc, char** argv, short (*readSections)(std::istream&),
                                     void (*reset)()) {
    // Registration comes before the stream is opened because opening already stores the file name
    // in a static, which must be released later even if the open fails.
    holderResets().remember(&reinitStaticVars);
    if (reset != nullptr) holderResets().remember(reset);
    ParamStream owner(argc, argv);
    if (owner.get() == nullptr) return -2;
    try {
        // The status is passed on as it is. Only a ParamError leads to the reset below, so a
        // section reader that returns a negative status itself has to have done its own cleanup.
        return readSections(*owner.get());
    } catch (const ParamError&) {
        reset();
        return -2;
    }
}

short ZELMiningParameters::readParameterFile(long argc, char** argv) {
    holderResets().remember(&reinitStaticVars);
    ParamStream owner(argc, argv);
    if (owner.get() == nullptr) return -2;
    // Reads a file that holds nothing beyond the common part: its algorithm word must be
    // "data-definition", and since it is not nested the message and status files are set up too.
    return readParameterFile(*owner.get(), "data-definition", 0);
}

// ---- the common part -----------------------------------------------------------

short ZELMiningParameters::readParameterFile(std::istream& in, const char* algorithm, int nested) {
    // The two version checks return directly, without a reset, because no static of the holder has
    // been changed by this function before them. From the try block on, values are stored one by
    // one, so a ParamError there has to undo them all.
    ZELBuffer::clearAuxBuffer();
    if (!ZELBuffer::checkToken(in, "Version", -2)) return -2;
    {
        char* version = nullptr;
        ZELBuffer::readToken(in, version);
        // "2.0" is accepted for a nested definition only; a top-level file must say "6.0", the
        // version that the message names in both cases.
        bool ok = std::strcmp(version, "6.0") == 0 || (nested && std::strcmp(version, "2.0") == 0);
        if (!ok) ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2001, version, "6.0");
        delete[] version;
        if (!ok) return -2;
    }
    try {
        // The reader runs before replaceText is entered. If it throws, the slot still holds its
        // earlier text, which the reset in the catch block then frees once.
        replaceText(pcvQVVersion, readOptionalString("QV-Version", in, 1));
        replaceText(pcvSettingsName, readString("settings-name", in, 1));
        requireKeyword("algorithm", in);
        requireKeyword(algorithm != nullptr ? algorithm : "", in);

        replaceText(pcvMessageFileName, readString("message-file", in, 0));
        // The name has to be final before ZELMsg::init receives it below; otherwise parallel tasks
        // would be given the same message file.
        makeNameUniqueForParallel(&pcvMessageFileName);
        replaceText(pcvLastMessageFileName, readString("last-message-file", in, 0));
        makeNameUniqueForParallel(&pcvLastMessageFileName);
        replaceText(pcvTraceFileName, readString("trace-file", in, 0));
        makeNameUniqueForParallel(&pcvTraceFileName);
        pcvTraceLevel = readInteger("trace-level", in);

        // A nested read still stores the names and the trace level it found, but passes none of
        // them to ZELMsg, so the inner definition does not redirect messages to its own files.
        if (!nested) {
            ZELMsg::init(nullptr, pcvMessageFileName, pcvLastMessageFileName, pcvTraceLevel,
                         pcvTraceFileName, nullptr, nullptr);
        } else {
            ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        }

        replaceText(pcvStatusFileName, readString("status-file", in, 0));
        makeNameUniqueForParallel(&pcvStatusFileName);

        // The keyword and its line are read in each task, even where the file is not opened, so
        // that the stream stands at the same place for the keywords that follow.
        char* settingsFile = readOptionalString("settings-file", in, 1);
        // Only task 0 loads the settings text. The other tasks hold an empty string, while a
        // nested read or an absent keyword on task 0 leaves null.
        if (ZELDMPI::myTaskId() != 0) {
            replaceText(pcvMiningSettings, copyText(""));
        } else if (settingsFile != nullptr && !nested) {
            std::ifstream settings(settingsFile);
            if (!settings.is_open()) {
                short status = ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2495, settingsFile);
                delete[] settingsFile;
                return status;
            }
            char* text = nullptr;
            short status = ZELBuffer::getText(settings, text);
            // The text goes into its slot before the status is tested, so after a failure the
            // reset in the catch block frees it. settingsFile is a local that the catch block
            // cannot see, hence the delete before the throw.
            replaceText(pcvMiningSettings, text);
            if (status < 0) {
                delete[] settingsFile;
                throw ParamError();
            }
        } else {
            reinit(pcvMiningSettings);   // no settings file read
        }
        delete[] settingsFile;

        cvMclType = static_cast<ZEL_MiningClass>(readOptionalInteger("mining-class-type", in, 0));
        // Read into a local first: were the old list freed before the read, there would be nothing
        // left in place if the read threw.
        ZELArray<char*>* callStack = readOptionalArrayOfStrings("callstack", in);
        reinit(pcvCallStack);
        pcvCallStack = callStack;
        replaceText(pcvTempDirectory, readOptionalString("temp-directory", in, 0));
        replaceText(pcvWorkingDirectory, readOptionalString("working-directory", in, 0));
        cvMemorySize = readOptionalInteger("memory-size", in, 0);
        cvMaxNbOfNumericValues = readOptionalInteger("max-nb-of-numeric-values", in, kDefaultMaxNbOfNumericValues);
        // The limit is held twice, here and in ZELField, and the reset restores both. A change to
        // one has to be made to the other.
        ZELField::cvMaxNbOfNumericValues = cvMaxNbOfNumericValues;
        replaceText(pcvOptions, readOptionalText("options", in));
        cvResultType = static_cast<ZEL_ResultType>(readOptionalInteger("result-type", in, 0));
    } catch (const ParamError&) {
        reinitStaticVars();
        return -2;
    }

    // Outside the try block, because readSections does its own resets and returns a status instead
    // of throwing.
    short status = readSections(in);
    if (status < 0) return status;
    // A nested definition stops here and leaves the status file to the outer read.
    if (nested) return status;

    // The status file lists the call stack, then the settings name.
    if (pcvCallStack != nullptr) {
        // The list gets its own copy, since it frees its strings on reset and pcvSettingsName is
        // freed separately. With a call stack of A and B and the settings name S, initStatus is
        // given three entries: A, B, S.
        pcvCallStack->addAsLast(copyText(pcvSettingsName));
        return ZELMsg::initStatus(pcvStatusFileName, pcvCallStack->size(),
                                  const_cast<const char* const*>(pcvCallStack->items), cvMclType);
    }
    // Without a call stack the settings name is the single entry. It is borrowed from the static
    // for the length of the call, so no copy is made.
    const char* only[1] = {pcvSettingsName != nullptr ? pcvSettingsName : ""};
    return ZELMsg::initStatus(pcvStatusFileName, 1, only, cvMclType);
}

// The optional mapping, data-source and output sections. The last status
// (0, or a warning of a section), or the negative status of the failure
// (the statics are then reset, except for a datatype word outside its list).
short ZELMiningParameters::readSections(std::istream& in) {
    short status = 0;
    struct Section {
        const char* keyword;
        short (*readOne)(std::istream& in);
    };
    // Each constructor registers its object; one that failed is not
    // registered and is deleted here.
    static const Section sections[] = {
        {"value-mappings",
         [](std::istream& s) -> short {
             short st = 0;
             auto* mapping = new ZELDValueMapping(st, s);
             if (st < 0) delete mapping;
             return st;
         }},
        {"discretizations",
         [](std::istream& s) -> short {
             short st = 0;
             auto* discretization = new ZELDDiscretization(st, s);
             if (st < 0) delete discretization;
             return st;
         }},
        {"name-mappings",
         [](std::istream& s) -> short {
             short st = 0;
             auto* mapping = new ZELDNameMapping(st, s);
             if (st < 0) delete mapping;
             return st;
         }},
    };
    // Each keyword is looked for once, in table order. Sections can be left out, but those present
    // have to follow the order value-mappings, discretizations, name-mappings.
    for (const Section& section : sections) {
        if (!ZELBuffer::checkOptionalToken(in, section.keyword)) continue;
        // A count that is not a number comes back as 0, so the loop does not run and the stream is
        // left failed.
        long n = nextInteger(in);
        // The count only bounds the loop; each object reads its own part.
        for (long i = 0; i < n; ++i) {
            short one = section.readOne(in);
            if (one < 0) {
                reinitStaticVars();
                return one;
            }
            // Overwritten by each object, so a warning of 1 from the first mapping gives way to a
            // 0 from the second.
            status = one;
            // The input may end right after the last object. With n = 3, a stream that is no
            // longer good after the second object (i = 1, 2 < 3) is an error, while after the
            // third (3 < 3 is false) it is accepted.
            if (!in.good() && i + 1 < n) {
                // The input ended inside the section.
                ZELMsg::getInstance().iexception(1, ZEL_DATA_ACCESS_API, 2006);
                reinitStaticVars();
                return -2;
            }
        }
    }

    if (ZELBuffer::checkOptionalToken(in, "data-source")) {
        // The previous source is released before the new one is built, so two sources are not held
        // at once; if the new definition fails, the static is already null.
        deleteDataSource();
        ZELDataSourceInput* input = nullptr;
        short one = ZELDataCursorAux::createDataSourceInput(in, input, ZEL_CURSOR_MAIN);
        if (one < 0) {
            // input may have been set before the failure. It has not reached the static yet, so
            // the reset would not find it.
            deleteSource(input);
            reinitStaticVars();
            return -2;
        }
        pcvDataSourceInput.store(input);
        status = one;
    }

    if (ZELBuffer::checkOptionalToken(in, "output")) {
        short one = readOutputSection(in);
        if (one < 0) return one;
        status = one;
    }
    return status;
}

// After "output": the name, "datatype" and its word, "output-parameter-file"
// and its path. Nothing is deleted until the flat-file cursor stands.
short ZELMiningParameters::readOutputSection(std::istream& in) {
    // Both texts stay owned by this function and are freed on each way out, success included. They
    // start as null so that a catch block can delete them even if the read that fills them threw.
    char* name = nullptr;
    char* path = nullptr;
    try {
        name = lineValue(in, 1);
        requireKeyword("datatype", in);
    } catch (const ParamError&) {
        delete[] name;
        reinitStaticVars();
        return -2;
    }
    delete pcvOutputCursor;
    pcvOutputCursor = nullptr;

    static const char* const words[] = {"TZXFILE", "NBX"};
    static const long values[] = {0, 1};
    // Marks the type as unknown while the word is being read. If the word is neither of the two,
    // this -1 is what remains; otherwise it becomes 0 for "TZXFILE" or 1 for "NBX".
    cvOutputType = -1;
    long type = -1;
    if (!ZELBuffer::checkTokens(in, 2, words, values, type, -2)) {
        delete[] name;
        return -2;
    }
    cvOutputType = type;
    try {
        requireKeyword("output-parameter-file", in);
        path = lineValue(in, 1);
    } catch (const ParamError&) {
        delete[] name;
        reinitStaticVars();
        return -2;
    }
    if (type == 1) {
        // There is no output cursor for "NBX".
        delete[] name;
        delete[] path;
        reinitStaticVars();
        return -2;
    }
    short status = 0;
    auto* cursor = new ZELFlatFileOutputCursor(status, path, in, name, nullptr);
    if (status < 0) {
        // The failed cursor was not stored in pcvOutputCursor, so the reset would miss it.
        delete cursor;
        delete[] name;
        delete[] path;
        reinitStaticVars();
        return status;
    }
    pcvOutputCursor = cursor;
    // Only now is an earlier output file removed. A definition that is rejected above therefore
    // leaves the existing file on disk.
    removeOldFile(path);
    delete[] name;
    delete[] path;
    return status;
}

// ---- typed readers -------------------------------------------------------------

char* ZELMiningParameters::readText(const char* keyword, std::istream& in) {
    requireKeyword(keyword, in);
    char* text = nullptr;
    ZELBuffer::getText(in, text);
    return text;
}

char* ZELMiningParameters::readOptionalText(const char* keyword, std::istream& in) {
    // Null stands for an absent keyword; the caller's replaceText then clears the slot, so no text
    // from an earlier read survives.
    if (!ZELBuffer::checkOptionalToken(in, keyword)) return nullptr;
    char* text = nullptr;
    ZELBuffer::getText(in, text);
    return text;
}

char* ZELMiningParameters::readString(const char* keyword, std::istream& in, int skip) {
    requireKeyword(keyword, in);
    return lineValue(in, skip);
}

char* ZELMiningParameters::readOptionalString(const char* keyword, std::istream& in, int skip) {
    // Optional refers to the keyword alone. Once it is there, its line must be readable, or
    // lineValue throws as it does for a required one.
    if (!ZELBuffer::checkOptionalToken(in, keyword)) return nullptr;
    return lineValue(in, skip);
}

long ZELMiningParameters::readInteger(const char* keyword, std::istream& in) {
    // A missing keyword throws, but a bad number does not: the result is then 0 and the stream is
    // failed, which a caller that must tell the difference has to check.
    requireKeyword(keyword, in);
    return nextInteger(in);
}

long ZELMiningParameters::readOptionalInteger(const char* keyword, std::istream& in, long defaultValue) {
    // The default serves two cases, no keyword and a keyword without a valid number. In the second
    // the stream is left failed, so the two can be told apart afterwards.
    if (!ZELBuffer::checkOptionalToken(in, keyword)) return defaultValue;
    bool ok = false;
    long value = nextInteger(in, &ok);
    return ok ? value : defaultValue;
}

double ZELMiningParameters::readReal(const char* keyword, std::istream& in) {
    requireKeyword(keyword, in);
    return nextReal(in);
}

long ZELMiningParameters::readIntegerValue(std::istream& in) { return nextInteger(in); }

double ZELMiningParameters::readRealValue(std::istream& in) { return nextReal(in); }

double ZELMiningParameters::readOptionalReal(const char* keyword, std::istream& in, double defaultValue) {
    if (!ZELBuffer::checkOptionalToken(in, keyword)) return defaultValue;
    bool ok = false;
    double value = nextReal(in, &ok);
    return ok ? value : defaultValue;
}

int ZELMiningParameters::readBoolean(const char* keyword, std::istream& in) {
    // Folds each nonzero number to 1, so 5 and -1 both read as true; a word that is not a number
    // reads as 0.
    return readInteger(keyword, in) != 0 ? 1 : 0;
}

int ZELMiningParameters::readOptionalBoolean(const char* keyword, std::istream& in, int defaultValue) {
    if (!ZELBuffer::checkOptionalToken(in, keyword)) return defaultValue;
    bool ok = false;
    long value = nextInteger(in, &ok);
    // The default is returned just as given, not folded to 0 or 1, so a caller can pass a value
    // such as -1 to recognise an absent setting.
    if (!ok) return defaultValue;
    return value != 0 ? 1 : 0;
}

long ZELMiningParameters::readCount(std::istream& in) {
    // Meant for counts followed by whole lines. Were the line end left in the stream, the first
    // list entry would come out empty. For "2", CR, LF, "A", the CR is taken, the LF is seen by
    // peek and taken as well, and the next read starts at A.
    long n = nextInteger(in);
    // The line end after the count (CR LF counts as one).
    if (in.good()) {
        int c = in.get();
        if (c == '\r' && in.peek() == '\n') in.get();
    }
    return n;
}

char* ZELMiningParameters::readListLine(std::istream& in, int trimLeading) {
    char* line = nullptr;
    if (in.good()) in.peek();   // marks the end of the input before the read
    // The two modes use different buffer readers: getWholeLine for required lists and getLine for
    // optional ones, as chosen by the callers of readStringList.
    short status = trimLeading ? ZELBuffer::getLine(in, line, 0, 0) : ZELBuffer::getWholeLine(in, line, 1);
    if (status != 0) {
        delete[] line;
        throw ParamError();
    }
    return line;
}


ZELArray<char*>* ZELMiningParameters::readStringList(std::istream& in, int trimLeading) {
    long n = readCount(in);
    // The list starts small and grows with the lines that arrive, so a huge count in a short file
    // costs no memory. A count of 0 or less gives an empty list, not null.
    auto* strings = new ZELArray<char*>(nullptr, 2);
    try {
        for (long i = 0; i < n; ++i) strings->addAsLast(readListLine(in, trimLeading));
    } catch (const ParamError&) {
        // Frees the lines collected so far along with the list; the exception then goes on to the
        // reader that resets the statics.
        reinit(strings);
        throw;
    }
    return strings;
}

ZELArray<char*>* ZELMiningParameters::readArrayOfStrings(const char* keyword, std::istream& in) {
    requireKeyword(keyword, in);
    return readStringList(in, 0);
}

ZELArray<char*>* ZELMiningParameters::readOptionalArrayOfStrings(const char* keyword, std::istream& in) {
    if (!ZELBuffer::checkOptionalToken(in, keyword)) return nullptr;
    return readStringList(in, 1);
}

namespace {

// n numbers after the count; a word that is not one ends the read.
template <class T, class Next>
ZELArray<T>* readNumbers(std::istream& in, Next next) {
    // The count is read as a plain word, without readCount, because the numbers are words too and
    // the line end between them needs no special handling. A count of 0 or less, or one that
    // cannot be read, yields an empty list.
    long n = nextInteger(in);
    auto* numbers = new ZELArray<T>(T{}, 2);
    for (long i = 0; i < n; ++i) {
        bool ok = false;
        T value = next(in, &ok);
        // The flag is needed because a failed read and a real 0 return the same value. The list is
        // deleted first, since failListNumber does not come back.
        if (!ok) {
            delete numbers;
            failListNumber();
        }
        numbers->addAsLast(value);
    }
    return numbers;
}

}  // namespace

ZELArray<double>* ZELMiningParameters::readArrayOfReals(const char* keyword, std::istream& in) {
    requireKeyword(keyword, in);
    return readNumbers<double>(in, nextReal);
}

ZELArray<double>* ZELMiningParameters::readOptionalArrayOfReals(const char* keyword, std::istream& in) {
    if (!ZELBuffer::checkOptionalToken(in, keyword)) return nullptr;
    return readNumbers<double>(in, nextReal);
}

ZELArray<long>* ZELMiningParameters::readArrayOfIntegers(const char* keyword, std::istream& in) {
    requireKeyword(keyword, in);
    return readNumbers<long>(in, nextInteger);
}

long ZELMiningParameters::readEnumeration(const char* keyword, std::istream& in, long n,
                                          const char* const* words, const long* values) {
    // words and values run in parallel and need n entries each: the value returned stands at the
    // index of the word found. A word outside the list throws, so a caller does not see the
    // initial 0 as a result.
    requireKeyword(keyword, in);
    long value = 0;
    if (!ZELBuffer::checkTokens(in, n, words, values, value, -2)) throw ParamError();
    return value;
}

long ZELMiningParameters::readUseMode(std::istream& in) {
    static const char* const words[] = {"training", "test", "application"};
    static const long values[] = {0, 1, 2};
    // The word "test", for example, gives 1.
    return readEnumeration("use-mode", in, 3, words, values);
}

long ZELMiningParameters::readNetworkModel(std::istream& in, const char* const* words) {
    long values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const char* word = words[i] != nullptr ? words[i] : "";
        // The caller chooses the order of its three words, so the values are worked out from the
        // spelling, not the position. For "back-propagation", "kohonen-map" and a third word the
        // values become 2, 1 and 0.
        values[i] = std::strcmp(word, "kohonen-map") == 0 ? 1 : std::strcmp(word, "back-propagation") == 0 ? 2 : 0;
    }
    return readEnumeration("network-model", in, 3, words, values);
}

long ZELMiningParameters::readOutlierTreatment(std::istream& in) {
    static const char* const words[] = {"as-valid-values", "increasing-bucket-sizes", "as-missing-values",
                                        "as-extreme-values"};
    static const long values[] = {0, 1, 2, 3};
    return readEnumeration("outlier-treatment", in, 4, words, values);
}

// ---- resets --------------------------------------------------------------------

void ZELMiningParameters::reinit(char*& text) {
    // Deleting null does nothing and the slot ends as null, so the same member can be reset
    // repeatedly.
    delete[] text;
    text = nullptr;
}

void ZELMiningParameters::reinit(ZELArray<char*>*& strings) {
    if (strings == nullptr) return;
    // The texts go first, as they can only be reached through the list.
    for (long i = 0; i < strings->size(); ++i) delete[] strings->items[i];
    delete strings;
    strings = nullptr;
}

void ZELMiningParameters::reinit(ZELArray<double>*& reals) {
    delete reals;
    reals = nullptr;
}

void ZELMiningParameters::reinit(ZELArray<long>*& integers) {
    delete integers;
    integers = nullptr;
}

void ZELMiningParameters::store(char*& text, char* value) {
    // Takes ownership of value, which must not be what the member already holds, as that is freed
    // first. The overloads below follow the same rule.
    reinit(text);
    text = value;
}

void ZELMiningParameters::store(ZELArray<char*>*& strings, ZELArray<char*>* value) {
    reinit(strings);
    strings = value;
}

void ZELMiningParameters::store(ZELArray<double>*& reals, ZELArray<double>* value) {
    reinit(reals);
    reals = value;
}

void ZELMiningParameters::store(ZELArray<long>*& integers, ZELArray<long>* value) {
    reinit(integers);
    integers = value;
}

// The static is already null when the deletion starts, so a second call finds nothing and the
// source is deleted once.
void ZELMiningParameters::deleteDataSource() { deleteSource(pcvDataSourceInput.exchange(nullptr)); }

void ZELMiningParameters::setStatisticsFields(ZELArray<char*>* fields) {
    // Unlike reinit for string lists, this does not free the texts one by one, so they must have
    // an owner elsewhere. The list passed must not be the one currently held, since that one is
    // deleted.
    delete pcvStatisticsFields.exchange(fields);
}

void ZELMiningParameters::reinitStaticVars() {
    // Pointers are set to null and numbers to their defaults, so running this twice does no harm.
    // That is relied on: it runs after a failed read and again from HolderResets at the end.
    reinit(pcvSettingsName);
    reinit(pcvParameterFileName);
    reinit(pcvMessageFileName);
    reinit(pcvLastMessageFileName);
    reinit(pcvTraceFileName);
    reinit(pcvStatusFileName);
    reinit(pcvOptions);
    reinit(pcvCallStack);
    reinit(pcvTempDirectory);
    reinit(pcvWorkingDirectory);
    reinit(pcvMiningSettings);
    reinit(pcvQVVersion);
    deleteDataSource();
    delete pcvOutputCursor;
    pcvOutputCursor = nullptr;
    setStatisticsFields(nullptr);
    pcvTraceLevel = 0;
    cvMclType = ZEL_MiningClass{0};
    cvResultType = ZEL_NO_RESULT_TYPE;
    cvMemorySize = 0;
    cvMaxNbOfNumericValues = kDefaultMaxNbOfNumericValues;
    ZELField::cvMaxNbOfNumericValues = kDefaultMaxNbOfNumericValues;
}

// ---- show ----------------------------------------------------------------------

void ZELMiningParameters::showLine(std::string& out, const char* label, const char* text) {
    out += label;
    // A null text still produces the label and the line end, so the layout does not depend on
    // which values were read.
    if (text != nullptr) out += text;
    out += '\n';
}

void ZELMiningParameters::showLine(std::string& out, const char* label, long value) {
    out += label;
    out += std::to_string(value);
    out += '\n';
}

void ZELMiningParameters::showLine(std::string& out, const char* label, double value) {
    out += label;
    out += realText(value);
    out += '\n';
}

void ZELMiningParameters::showParam(std::string& out, const char* label, const ZELArray<char*>* strings) {
    out += label;
    out += '\n';
    if (strings == nullptr) return;
    for (long i = 0; i < strings->size(); ++i) {
        // Strings take a line each, since they may contain blanks; the number lists below stay on
        // one line.
        out += "   ";
        if (strings->get(i) != nullptr) out += strings->get(i);
        out += '\n';
    }
}

void ZELMiningParameters::showParam(std::string& out, const char* label, const ZELArray<double>* reals) {
    out += label;
    out += ' ';
    // Each number is followed by a blank, the last one too: 1.5 and 2 give the label, " 1.5 2 "
    // and the line end. A null list gives the label and one blank.
    for (long i = 0; reals != nullptr && i < reals->size(); ++i) out += realText(reals->get(i)) + ' ';
    out += '\n';
}

void ZELMiningParameters::showParam(std::string& out, const char* label, const ZELArray<long>* integers) {
    out += label;
    out += ' ';
    for (long i = 0; integers != nullptr && i < integers->size(); ++i) out += std::to_string(integers->get(i)) + ' ';
    out += '\n';
}

std::string ZELMiningParameters::showText() {
    std::string out;
    showLine(out, "Parameter file:      ", pcvParameterFileName);
    showLine(out, "Error message file:  ", pcvMessageFileName);
    showLine(out, "Trace file:          ", pcvTraceFileName);
    showLine(out, "Trace level:         ", pcvTraceLevel);
    showLine(out, "Status file:         ", pcvStatusFileName);
    showLine(out, "Mining settings:     ", pcvSettingsName);
    showLine(out, "Mining class type:   ", static_cast<long>(cvMclType));
    showParam(out, "Call stack:      ", pcvCallStack);
    showLine(out, "Temporary Directory:   ", pcvTempDirectory);
    showLine(out, "Working Directory:     ", pcvWorkingDirectory);
    showLine(out, "Memory Size:           ", cvMemorySize);
    showLine(out, "Max nb of num values:  ", cvMaxNbOfNumericValues);
    showLine(out, "Options:               ", pcvOptions);
    showLine(out, "Result type:           ", static_cast<long>(cvResultType));
    showLine(out, "MiningSettings:        ", pcvMiningSettings);
    showLine(out, "QV Version:            ", pcvQVVersion);
    // Loaded once, so the pointer that is tested is also the one used for the lines below.
    ZELDataSourceInput* input = pcvDataSourceInput.load();
    if (input != nullptr) {
        showLine(out, "Data source: ", zelDataInputName(input));
        showLine(out, "Input size (number of records): ", input->getInputSize());
        // showFieldNames deletes what it is given, so each of these getters has to hand over a
        // list that the caller may delete.
        showFieldNames(out, "fields: ", input->getFields());
        showFieldNames(out, "continuous fields:", input->getContinuousFields());
        showFieldNames(out, "discrete fields:", input->getDiscreteFields());
        showFieldNames(out, "discrete numeric fields: ", input->getDiscreteNumericFields());
        showFieldNames(out, "discrete nonnumeric fields: ", input->getDiscreteNonNumericFields());
    }
    const ZELArray<char*>* statistics = pcvStatisticsFields.load();
    if (statistics != nullptr) {
        showParam(out, "statistics fields  : ", statistics);
    } else {
        out += "no statistics fields\n";
    }
    if (pcvOutputCursor != nullptr) {
        showLine(out, "Output Cursor: ", pcvOutputCursor->getName());
    } else {
        out += "No output cursor has been requested.\n";
    }
    return out;
}

void ZELMiningParameters::show() { zelDiagnostic(showText()); }

// ---- other operations ------------------------------------------------------------

void ZELMiningParameters::writeStatus(long phase, long iteration, double progress, long qualityMeasureId,
                                      double qualityValue, long infoMessageId, const char* arg1,
                                      const char* arg2, const char* arg3, const char* arg4,
                                      const char* arg5, const char* arg6, const char* arg7,
                                      const char* arg8, const char* arg9) {
    ZELMsg::writeStatus(phase, iteration, progress, qualityMeasureId, qualityValue, infoMessageId, arg1, arg2,
                        arg3, arg4, arg5, arg6, arg7, arg8, arg9);
}

char* ZELMiningParameters::getParamFileName(long argc, char** argv) {
    // The parameter file is the first argument after the program name, hence at least two entries.
    // On success the caller owns the returned copy; on failure it gets null after the diagnostic.
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        zelDiagnostic("Insufficient number of arguments. \n");
        return nullptr;
    }
    return zelNewStr(argv[1]);
}

std::istream* ZELMiningParameters::openParamStream(long argc, char** argv) {
    // The assertion handler is installed before anything is read, so an assertion that fails
    // during the read is already reported through ZELMsg.
    ZELMiningParameters__initDacc();
    char* path = getParamFileName(argc, argv);
    // The static takes over the copy, and path stays usable because it points to the same buffer.
    // With no argument the slot becomes null, so the name of an earlier file does not linger.
    replaceText(pcvParameterFileName, path);
    if (path == nullptr) return nullptr;
    return ZELDMPI::openMasterStream(path);
}

void ZELMiningParameters::closeParamStream(std::istream* stream) { ZELDMPI::closeMasterStream(stream); }

short ZELMiningParameters::commandLineParams(long argc, char** argv, std::ifstream& in) {
    ZELMiningParameters__initDacc();
    char* path = getParamFileName(argc, argv);
    replaceText(pcvParameterFileName, path);
    // Opens the caller's own stream directly, whereas openParamStream goes through ZELDMPI. The
    // caller keeps the stream and closes it; the result is 0 or the status of message 2005.
    if (path != nullptr) in.open(path);
    if (path == nullptr || !in.is_open()) {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2005, path != nullptr ? path : "");
    }
    return 0;
}

void ZELMiningParameters::makeNameUniqueForParallel(char** name) {
    int task = ZELDMPI::myTaskId();
    // Task 0 keeps the name as written in the file, so a run with a single task uses exactly the
    // names given.
    if (task == 0 || name == nullptr || *name == nullptr) return;
    char* unique = ZELUFile::makeTaskFileName(*name, task, nullptr);
    // makeTaskFileName has finished with the old name by now, so replaceText can free it. If no
    // new name was made, the old one stays.
    if (unique != nullptr) replaceText(*name, unique);
}

void ZELMiningParameters::removeDublicateStrings(ZELArray<char*>* strings) {
    if (strings == nullptr || strings->size() < 2) return;
    // Compacts the list in place, keeping the first of equal strings and their order. For a, b, a,
    // c the third entry is found among the two kept, c moves to index 2, and the count becomes 3.
    // kept never passes i, so no entry is overwritten before it has been looked at. Two null
    // entries count as equal.
    long kept = 0;
    for (long i = 0; i < strings->count; ++i) {
        char* text = strings->items[i];
        bool seen = false;
        for (long j = 0; j < kept && !seen; ++j) {
            const char* earlier = strings->items[j];
            seen = earlier == text || (earlier != nullptr && text != nullptr && std::strcmp(earlier, text) == 0);
        }
        if (!seen) strings->items[kept++] = text;
    }
    // Clears the slots past the new end, which would otherwise still hold pointers that were moved
    // forward, such as c at index 3.
    for (long i = kept; i < strings->count; ++i) strings->items[i] = nullptr;
    strings->count = kept;
}

void ZELMiningParameters::completeOutputFields(ZELArray<char*>*) {}

short ZELMiningParameters__distributeInput(const char*) { return 0; }

void ZELMiningParameters__initDacc() { zelSetAssertHandler(ZELMsg_AssertHandler); }

void ZELMsg_AssertHandler(const char* expression, const char* fileName, int line) {
    // Kept in a local because the message call is given a pointer into it, which must stay valid
    // until that call returns.
    ZELString lineText = ZELString::fromInt(line);
    ZELMsg::getInstance().iexception(-2, static_cast<ZEL_Component>(0), 2184,
                                     fileName != nullptr ? fileName : "", lineText.c_str(),
                                     expression != nullptr ? expression : "", nullptr,
                                     nullptr, nullptr);
}
