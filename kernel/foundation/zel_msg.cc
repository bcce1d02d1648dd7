// kernel/foundation/zel_msg.cc
// The per-thread message object: lookup, formatting, entry lines, trace and
// the out-of-memory handler. The status file is in zel_msg_status.cc.
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_msg_count.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <ext/stdio_filebuf.h>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/fmtable.h>
#include <unicode/msgfmt.h>

#include "kernel/foundation/zel_mutex.h"
#include "kernel/foundation/zel_thread_slot.h"

namespace {

const char* const kExceptionText = "An exception occurred.";
const char* const kTraceText = "Trace information.";
const char* const kMemoryText = "Memory allocation error occurred.";
const char* const kDefaultBundle = "zelmsg";
constexpr std::size_t kReserveBytes = 10000;

// The map of registered message objects. Never destroyed, so that reports
// from other static destructors still find it. Insertions take ready-made
// nodes, so nothing is allocated while the lock is held exclusively and the
// out-of-memory handler can always take it shared.
struct Instances {
    std::shared_mutex mutex;
    std::map<int, ZELMsg*> map;
};
Instances& instances() {
    static Instances* all = new Instances;
    return *all;
}

// Bumped, with the map's lock held exclusively, by every insertion and
// removal. A thread's cached lookup stays right while the counter is
// unchanged; reading an unchanged counter writes nothing shared, so scoring
// threads no longer take the lock (an atomic write on one cache line) for
// every report. Starts at 1, so an empty cache (generation 0) never matches.
std::atomic<std::uint64_t> mapGeneration{1};

// The calling thread's last lookup: its object (null: none in the map) as of
// the generation. Trivially destructible, so it is usable until the thread's
// very end; the object itself is only ever removed by its own thread.
struct CachedLookup {
    std::uint64_t generation;
    ZELMsg* msg;
};
thread_local CachedLookup cachedLookup{0, nullptr};

// Installing and restoring the out-of-memory handler.
std::mutex& handlerMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::atomic<std::new_handler> previousHandler{nullptr};
std::atomic<int> memoryReported{0};

void restoreNewHandlerIfOurs() {
    if (std::get_new_handler() == &ZELMsg::newHandler) {
        std::set_new_handler(previousHandler.load());
    }
}

// Puts the replaced handler back when the library unloads.
struct HandlerGuard {
    ~HandlerGuard() {
        std::lock_guard<std::mutex> lock(handlerMutex());
        restoreNewHandlerIfOurs();
    }
} handlerGuard;

// Stand-in object of a thread that reports without having called init; freed
// when the thread ends or the library unloads.
struct Fallback {
    ZELMsg* object = nullptr;
    ~Fallback() { delete object; }
};
ZELThreadSlot<Fallback> fallbacks;

// Reports made on this thread; trivially destructible, so it needs no slot.
thread_local unsigned long reportsOnThread = 0;

// The registered object of a thread, removed and freed when the thread ends
// without exit, and when the library unloads (then on another thread, hence
// the thread id kept here).
struct Registration {
    int threadId = 0;
    ~Registration() {
        ZELMsg* msg = nullptr;
        {
            Instances& all = instances();
            std::unique_lock<std::shared_mutex> lock(all.mutex);
            auto it = all.map.find(threadId);
            if (it == all.map.end()) return;
            msg = it->second;
            all.map.erase(it);
            mapGeneration.fetch_add(1, std::memory_order_release);
        }
        delete msg;
        // The last object gone: the host gets its own handler back.
        std::lock_guard<std::mutex> lock(handlerMutex());
        Instances& all = instances();
        std::shared_lock<std::shared_mutex> mapLock(all.mutex);
        if (all.map.empty()) restoreNewHandlerIfOurs();
    }
};
ZELThreadSlot<Registration> registrations;

// The converter of a message object's texts: the one given to init, else
// the thread's current default converter.
UConverter& textConverter(UConverter* given) {
    return given != nullptr ? *given : ZELString::getDefaultConverter();
}

bool isSet(const char* s) { return s != nullptr && *s != '\0'; }

// A message or trace file: a stream over a descriptor that it owns.
class AppendFile : public std::ostream {
public:
    explicit AppendFile(int fd)
        : std::ostream(nullptr), buffer(fd, std::ios::out | std::ios::app) {
        rdbuf(&buffer);
    }

private:
    __gnu_cxx::stdio_filebuf<char> buffer;   // closes the descriptor
};

// The file opened for appending, or null. A missing file is created with mode
// 0600; a symbolic link is not followed, and anything but a regular file (a
// directory, a pipe, a device) is refused. errno tells why it failed.
std::ostream* openForAppending(const char* name) {
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                  0600);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        int why = errno;
        close(fd);
        errno = why;
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    return new AppendFile(fd);
}

// Directory of the library holding this code (the kernel), where the message
// bundles are installed.
const std::string& libraryDirectory() {
    static const std::string dir = [] {
        static const char anchor = 0;
        Dl_info info;
        if (dladdr(&anchor, &info) != 0 && info.dli_fname != nullptr) {
            std::string path = info.dli_fname;
            std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) return path.substr(0, slash);
        }
        return std::string(".");
    }();
    return dir;
}

// A bundle name with a '/' is the path of the bundle's directory; any other
// name is a directory next to the kernel library.
std::string bundlePath(const char* name) {
    std::string path = std::strchr(name, '/') != nullptr
                           ? std::string(name)
                           : libraryDirectory() + "/" + name;
    if (path.back() != '/') path += '/';
    return path;
}

// The bundle for the locale, or null when it cannot be opened.
UResourceBundle* openBundle(const std::string& path, const char* localeName) {
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* bundle = ures_open(path.c_str(), localeName, &status);
    if (U_SUCCESS(status)) return bundle;
    if (bundle != nullptr) ures_close(bundle);
    return nullptr;
}
UResourceBundle* openBundle(const char* name, const char* localeName) {
    return openBundle(bundlePath(name), localeName);
}

// The bundle of the thread's registered object, and the one that the
// thread's last ended object left behind: a statement usually starts
// messaging with the bundle and locale of the one before, and taking the
// bundle back spares it the open (path and locale fallback). Each bundle has
// one owner at a time, the object or this; the one left behind is closed
// when the thread ends or the library unloads.
struct ThreadBundles {
    std::string path, localeName;   // of the object's bundle
    UResourceBundle* inUse = nullptr;
    std::string keptPath, keptLocaleName;
    UResourceBundle* kept = nullptr;
    ~ThreadBundles() {
        if (kept != nullptr) ures_close(kept);
    }
};
ZELThreadSlot<ThreadBundles> threadBundles;

// The registered object's bundle, the one left behind when it matches.
UResourceBundle* openObjectBundle(const char* name, const char* localeName) {
    ThreadBundles& bundles = threadBundles.get();
    std::string path = bundlePath(name);
    UResourceBundle* bundle = nullptr;
    if (bundles.kept != nullptr && bundles.keptPath == path && bundles.keptLocaleName == localeName) {
        bundle = bundles.kept;
        bundles.kept = nullptr;
    } else {
        bundle = openBundle(path, localeName);
    }
    bundles.inUse = bundle;
    bundles.path = std::move(path);
    bundles.localeName = localeName;
    return bundle;
}

// Takes the registered object's bundle from it to be left behind.
void keepObjectBundle(UResourceBundle*& bundle) {
    ThreadBundles* bundles = threadBundles.peek();
    if (bundle == nullptr || bundles == nullptr || bundles->inUse != bundle) return;
    if (bundles->kept != nullptr) ures_close(bundles->kept);
    bundles->kept = bundle;
    bundles->keptPath.swap(bundles->path);
    bundles->keptLocaleName.swap(bundles->localeName);
    bundles->inUse = nullptr;
    bundle = nullptr;
}

icu::UnicodeString ascii(const char* s) { return icu::UnicodeString(s, -1, US_INV); }
icu::UnicodeString decimal(long n) { return ascii(std::to_string(n).c_str()); }

// The two strerror_r variants: GNU returns the text, XSI fills the buffer.
[[maybe_unused]] const char* pickErrorText(int, const char* buffer) { return buffer; }
[[maybe_unused]] const char* pickErrorText(const char* text, const char*) { return text; }

void writeUtf8(std::ostream& stream, const icu::UnicodeString& text) {
    std::string bytes;
    text.toUTF8String(bytes);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    stream.flush();
}

}  // namespace

std::atomic<long> ZELMsg::cvTraceLevel{0};
ZELMemoryException ZELMsg::cvMemoryException;
ZELMsg::NewHandlerBuffer ZELMsg::cvNewHandlerBuffer;
std::atomic<char*> ZELMsg::NewHandlerBuffer::pcvNewHandlerBuffer{nullptr};

ZELString zelSystemErrorText(int errorNumber) {
    char buffer[256] = "";
    return ZELString(pickErrorText(strerror_r(errorNumber, buffer, sizeof buffer), buffer));
}

// ---- ZELMemoryException ------------------------------------------------------

ZELMemoryException::~ZELMemoryException() = default;

const char* ZELMemoryException::what() const noexcept { return "bad allocation"; }

// ---- memory reserve ------------------------------------------------------------

// The pointer is null from load on (constant initialisation); the constructor
// leaves it alone so that a reserve taken by an earlier static initialiser
// is not lost.
ZELMsg::NewHandlerBuffer::NewHandlerBuffer() = default;

ZELMsg::NewHandlerBuffer::~NewHandlerBuffer() { deallocate(); }

// malloc, not new: a failure here must not enter the out-of-memory handler.
void ZELMsg::NewHandlerBuffer::allocate() {
    if (pcvNewHandlerBuffer.load() != nullptr) return;
    char* block = static_cast<char*>(std::malloc(kReserveBytes));
    char* expected = nullptr;
    if (block != nullptr && !pcvNewHandlerBuffer.compare_exchange_strong(expected, block)) {
        std::free(block);
    }
}

void ZELMsg::NewHandlerBuffer::deallocate() { std::free(pcvNewHandlerBuffer.exchange(nullptr)); }

// ---- the object ------------------------------------------------------------------

ZELMsg::ZELMsg()
    : bundle(nullptr),
      converter(nullptr),
      messageStream(&std::cerr),
      traceStream(&std::cerr),
      worstSeverity(0),
      lastMessageNumber(0),
      lastComponent(ZEL_KERNEL),
      threadId(ZELMutex::getCurrentThreadID()),
      messageFile(nullptr),
      traceFile(nullptr),
      dateFormat(nullptr) {
    locale = icu::Locale::getDefault();
}

ZELMsg::~ZELMsg() { release(); }

void ZELMsg::release() {
    if (bundle != nullptr) ures_close(bundle);
    bundle = nullptr;
    delete messageFile;
    delete traceFile;
    messageFile = traceFile = nullptr;
    messageStream = traceStream = &std::cerr;
    delete dateFormat;
    dateFormat = nullptr;
}

// Back to the state of a new object.
void ZELMsg::reset() {
    keepObjectBundle(bundle);
    release();
    outOfMemoryText = ZELString();
    converter = nullptr;
    locale = icu::Locale::getDefault();
    header = ZELString();
    forgetMessage();
    timeText.remove();
    threadId = ZELMutex::getCurrentThreadID();
}

void ZELMsg::forgetMessage() {
    worstSeverity = 0;
    lastMessageNumber = 0;
    lastComponent = ZEL_KERNEL;
    lastMessageText = ZELString();
    for (ZELString& arg : lastMessageArg) arg = ZELString();
}

ZELMsg* ZELMsg::lookup(int id) {
    Instances& all = instances();
    std::shared_lock<std::shared_mutex> lock(all.mutex);
    auto it = all.map.find(id);
    return it == all.map.end() ? nullptr : it->second;
}

ZELMsg* ZELMsg::lookupCurrent() {
    CachedLookup& cache = cachedLookup;
    if (cache.generation == mapGeneration.load(std::memory_order_acquire)) return cache.msg;
    Instances& all = instances();
    std::shared_lock<std::shared_mutex> lock(all.mutex);
    // Stable while the lock is held: only exclusive holders change it.
    std::uint64_t generation = mapGeneration.load(std::memory_order_relaxed);
    auto it = all.map.find(ZELMutex::getCurrentThreadID());
    cache = {generation, it == all.map.end() ? nullptr : it->second};
    return cache.msg;
}

short ZELMsg::init(const char* bundleName, const char* messageFileName,
                   const char* lastMessageFileName, long traceLevel,
                   const char* traceFileName, UConverter* cnv, ZELLocale* loc) {
    cvTraceLevel.store(traceLevel);
    int savedErrno = errno;
    // A stand-in's kept message does not outlive real messaging; the object
    // itself stays, since the thread may still hold a reference to it.
    if (Fallback* fallback = fallbacks.peek(); fallback != nullptr && fallback->object != nullptr) {
        fallback->object->forgetMessage();
    }
    int id = ZELMutex::getCurrentThreadID();
    ZELMsg* msg = lookupCurrent();
    if (msg != nullptr) {
        msg->reset();
    } else {
        msg = new ZELMsg();
        std::map<int, ZELMsg*> staging;
        staging.emplace(id, msg);
        auto node = staging.extract(id);
        Instances& all = instances();
        std::unique_lock<std::shared_mutex> lock(all.mutex);
        all.map.insert(std::move(node));
        mapGeneration.fetch_add(1, std::memory_order_release);
        lock.unlock();
        registrations.get().threadId = id;
    }
    short status = msg->iinit(bundleName, messageFileName, lastMessageFileName, traceLevel,
                              traceFileName, cnv, loc);
    // Opening files and the bundle must not leave an errno behind that the
    // next report would show as an "OS" line; a failure report cleared it.
    if (status == 0) errno = savedErrno;
    return status;
}

short ZELMsg::initForScoringConverter() {
    return init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
}

void ZELMsg::exit() {
    if (ZELMsg* msg = lookupCurrent()) keepObjectBundle(msg->bundle);
    registrations.reset();   // removes and frees the thread's object, if any
}

bool ZELMsg::hasInstance() { return lookupCurrent() != nullptr; }

bool zelMsgStarted() noexcept { return ZELMsg::hasInstance(); }

ZELMsg& ZELMsg::getInstance() {
    if (ZELMsg* msg = lookupCurrent()) return *msg;
    Fallback& fallback = fallbacks.get();
    if (!fallback.object) {
        // The caller's errno belongs to the report that follows.
        int savedErrno = errno;
        fallback.object = new ZELMsg();
        ZELMsg& f = *fallback.object;
        f.traceStream = nullptr;
        f.bundle = openBundle(kDefaultBundle, f.getLocaleName().c_str());
        errno = savedErrno;
    }
    return *fallback.object;
}

short ZELMsg::iinit(const char* bundleName, const char* messageFileName,
                    const char* /*lastMessageFileName*/, long traceLevel,
                    const char* traceFileName, UConverter* cnv, ZELLocale* loc) {
    setNewHandler();

    // Until a file opens, both streams are standard error.
    messageStream = traceStream = &std::cerr;
    if (isSet(messageFileName)) {
        messageFile = openForAppending(messageFileName);
        if (messageFile == nullptr) return iexception(-2, ZEL_DATA_ACCESS_API, 2097, messageFileName);
        messageStream = messageFile;
    }
    if (isSet(traceFileName)) {
        traceFile = openForAppending(traceFileName);
        if (traceFile == nullptr) return iexception(-2, ZEL_DATA_ACCESS_API, 2098, traceFileName);
        traceStream = traceFile;
    } else if (traceLevel <= 0) {
        traceStream = nullptr;
    }

    const char* name = isSet(bundleName) ? bundleName : kDefaultBundle;
    // Null: the thread's default converter at each use, since the thread may
    // replace (and so close) it while messaging goes on.
    converter = cnv;
    locale = (loc != nullptr && loc->locale != nullptr) ? *loc->locale : icu::Locale::getDefault();
    delete dateFormat;
    dateFormat = nullptr;

    ZELString localeName = getLocaleName();
    bundle = openObjectBundle(name, localeName.c_str());
    if (bundle == nullptr) {
        return iexception(-2, ZEL_DATA_ACCESS_API, 2499, name, localeName.c_str());
    }
    outOfMemoryText = getMessage(1003, ZELString(kMemoryText), nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    return 0;
}

// ---- formatting ------------------------------------------------------------------

icu::UnicodeString ZELMsg::toUnicode(const char* text) const {
    if (text == nullptr) return icu::UnicodeString();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result(text, -1, &textConverter(converter), status);
    if (U_FAILURE(status)) return icu::UnicodeString::fromUTF8(text);
    return result;
}

ZELString ZELMsg::fromUnicode(const icu::UnicodeString& text) const {
    if (text.isEmpty()) return ZELString();
    return ZELString(ZELUTF16ptr(text.getBuffer()), static_cast<unsigned>(text.length()),
                     textConverter(converter));
}

ZELString ZELMsg::getMessage(long number, const ZELString& defaultText,
                             const char* arg1, const char* arg2, const char* arg3,
                             const char* arg4, const char* arg5, const char* arg6) {
    icu::UnicodeString pattern;
    bool found = false;
    if (bundle != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        const UChar* text = ures_getStringByKey(bundle, ZELString::fromInt(number).c_str(),
                                                &length, &status);
        if (U_SUCCESS(status) && text != nullptr) {
            pattern.setTo(text, length);
            found = true;
        }
    }
    if (!found) pattern = toUnicode(defaultText.c_str());

    // Without braces or apostrophes a pattern is plain text and formats to
    // itself, whatever the arguments; building a MessageFormat for it (with
    // the number formats of the locale) was most of what such a message cost.
    if (pattern.indexOf(UChar(u'{')) < 0 && pattern.indexOf(UChar(u'}')) < 0 &&
        pattern.indexOf(UChar(u'\'')) < 0) {
        return fromUnicode(pattern);
    }

    // The leading non-null arguments; placeholders beyond them stay as "{n}".
    const char* given[6] = {arg1, arg2, arg3, arg4, arg5, arg6};
    icu::Formattable args[6];
    int32_t count = 0;
    while (count < 6 && given[count] != nullptr) {
        args[count] = icu::Formattable(toUnicode(given[count]));
        ++count;
    }

    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat format(pattern, locale, status);
    icu::UnicodeString result;
    if (U_SUCCESS(status)) {
        icu::FieldPosition position;
        format.format(args, count, result, position, status);
    }
    return fromUnicode(U_SUCCESS(status) ? result : pattern);
}

ZELString ZELMsg::getLocaleName() const {
    ZELString name(locale.getLanguage());
    name += '_';
    name += ZELString(locale.getCountry());
    return name;
}

void ZELMsg::setCurrentTime() {
    if (dateFormat == nullptr) {
        dateFormat = icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                             icu::DateFormat::kMedium, locale);
    }
    timeText.remove();
    if (dateFormat != nullptr) dateFormat->format(icu::Calendar::getNow(), timeText);
}

const char* ZELMsg::severity(short value) {
    switch (value) {
        case 0: return "(I)";
        case 1: return "(W)";
        case -3: return "(S)";
        default: return "(E)";
    }
}

const char* ZELMsg::componentName(ZEL_Component component) {
    switch (component) {
        case ZEL_DATA_ACCESS_API: return "Data Access API";
        case ZEL_PROCESSING_LIBRARY: return "Processing Library";
        case ZEL_KERNEL: return "Kernel";
        case ZEL_STATISTICS: return "Statistics";
        case ZEL_ENVIRONMENT_LAYER_API: return "Environment Layer API";
        case ZEL_CLIENT_SERVER_API: return "Client/Server API";
        case ZEL_TAVREL_CLASS_LIBRARY: return "Tavrel Class Library";
        case ZEL_NBX_CLI: return "NBX Call Level Interface";
        case ZEL_RESULT_API: return "Result API";
        case ZEL_GUI: return "Graphical User Interface";
        case ZEL_SQL_FUNCTION: return "SQL Function";
    }
    return "Unknown Component";
}

icu::UnicodeString ZELMsg::firstLine() const {
    icu::UnicodeString line(timeText);
    line += ascii(" TID: ");
    line += decimal(threadId);
    line += ascii(" ");
    line += toUnicode(header.c_str());
    return line;
}

// One write per entry, so that entries of threads sharing standard error do
// not interleave inside a line.
void ZELMsg::writeEntry(std::ostream& stream, const icu::UnicodeString& secondLine) {
    icu::UnicodeString entry = firstLine();
    entry += UChar(u'\n');
    entry += secondLine;
    entry += UChar(u'\n');
    writeUtf8(stream, entry);
}

// ---- reporting -------------------------------------------------------------------

unsigned long zelMsgReportCount() noexcept { return reportsOnThread; }

short ZELMsg::iexception(short value, ZEL_Component component, long number,
                         const char* arg1, const char* arg2, const char* arg3,
                         const char* arg4, const char* arg5, const char* arg6) {
    ++reportsOnThread;
    int errorNumber = errno;
    if (errorNumber != 0) {
        if (traceStream != nullptr) {
            icu::UnicodeString line = ascii("OS ");
            line += decimal(errorNumber);
            line += ascii(" ");
            line += icu::UnicodeString::fromUTF8(zelSystemErrorText(errorNumber).c_str());
            line += UChar(u'\n');
            writeUtf8(*traceStream, line);
        }
        errno = 0;
    }

    isetMessage(kExceptionText, component, number, arg1, arg2, arg3, arg4, arg5, arg6);
    setCurrentTime();
    icu::UnicodeString text = toUnicode(lastMessageText.c_str());
    icu::UnicodeString tag = ascii(severity(value));

    icu::UnicodeString line = decimal(number);
    line += ascii(" ");
    line += tag;
    line += ascii(": ");
    line += text;
    writeEntry(*messageStream, line);

    if (traceStream != nullptr) {
        icu::UnicodeString traceLine = ascii("E");
        traceLine += decimal(number);
        traceLine += ascii(" ");
        traceLine += tag;
        traceLine += ascii(" ");
        traceLine += ascii(componentName(component));
        traceLine += ascii(": ");
        traceLine += text;
        writeEntry(*traceStream, traceLine);
    }

    bool store;
    if (value == 0) {
        store = worstSeverity == 0;
    } else if (value == 1) {
        store = worstSeverity == 0 || worstSeverity == 1;
        if (worstSeverity == 0) worstSeverity = 1;
    } else {
        worstSeverity = value;
        store = true;
    }
    if (store) {
        lastMessageNumber = number;
        const char* given[6] = {arg1, arg2, arg3, arg4, arg5, arg6};
        for (int i = 0; i < 6; ++i) lastMessageArg[i] = ZELString(given[i]);
    }
    // Our own file and bundle work must not show up as the next report's
    // "OS" line.
    errno = 0;
    return value;
}

void ZELMsg::itrace(ZEL_Component component, long traceLevel, long number,
                    const char* arg1, const char* arg2, const char* arg3,
                    const char* arg4, const char* arg5, const char* arg6) {
    long level = cvTraceLevel.load();
    if (level <= 0 || level < traceLevel || traceStream == nullptr) return;
    int savedErrno = errno;
    ZELString text = getMessage(number, ZELString(kTraceText), arg1, arg2, arg3, arg4, arg5, arg6);
    setCurrentTime();
    icu::UnicodeString line = decimal(number);
    line += ascii(" (T) ");
    line += ascii(componentName(component));
    line += ascii(": ");
    line += toUnicode(text.c_str());
    writeEntry(*traceStream, line);
    errno = savedErrno;
}

void ZELMsg::isetMessage(const char* defaultText, ZEL_Component component, long number,
                         const char* arg1, const char* arg2, const char* arg3,
                         const char* arg4, const char* arg5, const char* arg6) {
    lastComponent = component;
    lastMessageText = getMessage(number, ZELString(defaultText), arg1, arg2, arg3, arg4, arg5, arg6);
}

const ZELString& ZELMsg::getMessageArg(int i) const {
    static const ZELString empty;
    return (i >= 1 && i <= 6) ? lastMessageArg[i - 1] : empty;
}

// ---- static forms on the thread's object ---------------------------------------------

short ZELMsg::exception(short value, ZEL_Component component, long number,
                        const char* arg1, const char* arg2, const char* arg3,
                        const char* arg4, const char* arg5, const char* arg6) {
    return getInstance().iexception(value, component, number, arg1, arg2, arg3, arg4, arg5, arg6);
}

short ZELMsg::errorOnlyException(short value, ZEL_Component component, long number,
                                 const char* arg1, const char* arg2, const char* arg3,
                                 const char* arg4, const char* arg5, const char* arg6) {
    return exception(value, component, number, arg1, arg2, arg3, arg4, arg5, arg6);
}

void ZELMsg::trace(ZEL_Component component, long number,
                   const char* arg1, const char* arg2, const char* arg3,
                   const char* arg4, const char* arg5, const char* arg6) {
    getInstance().itrace(component, 0, number, arg1, arg2, arg3, arg4, arg5, arg6);
}

void ZELMsg::trace(ZEL_Component component, long traceLevel, long number,
                   const char* arg1, const char* arg2, const char* arg3,
                   const char* arg4, const char* arg5, const char* arg6) {
    getInstance().itrace(component, traceLevel, number, arg1, arg2, arg3, arg4, arg5, arg6);
}

void ZELMsg::setMessage(const char* defaultText, ZEL_Component component, long number,
                        const char* arg1, const char* arg2, const char* arg3,
                        const char* arg4, const char* arg5, const char* arg6) {
    getInstance().isetMessage(defaultText, component, number, arg1, arg2, arg3, arg4, arg5, arg6);
}

ZELString ZELMsg::getLastMessage() { return getInstance().lastMessageText; }
ZELString ZELMsg::getLastMessageArg1() { return getInstance().lastMessageArg[0]; }
ZELString ZELMsg::getLastMessageArg2() { return getInstance().lastMessageArg[1]; }
ZELString ZELMsg::getLastMessageArg3() { return getInstance().lastMessageArg[2]; }
ZELString ZELMsg::getLastMessageArg4() { return getInstance().lastMessageArg[3]; }
ZELString ZELMsg::getLastMessageArg5() { return getInstance().lastMessageArg[4]; }
ZELString ZELMsg::getLastMessageArg6() { return getInstance().lastMessageArg[5]; }
long ZELMsg::getLastMessageNumber() { return getInstance().lastMessageNumber; }
ZEL_Component ZELMsg::getLastComponent() { return getInstance().lastComponent; }
short ZELMsg::worstExceptionCode() { return getInstance().worstSeverity; }
void ZELMsg::ignorePreviousError() { getInstance().worstSeverity = 0; }
void ZELMsg::setMessageHeader(const ZELString& text) { getInstance().header = text; }
std::ostream* ZELMsg::getTrace() { return nullptr; }
int ZELMsg::rcToExitCode(short status) { return (status == 0 || status == 1) ? 0 : 2; }

void ZELDTrace::trace(ZEL_Component component, const char* source, const char* text) {
    ZELString line(source);
    line += ZELString(": ");
    line += ZELString(text);
    ZELMsg::getInstance().itrace(component, 0, 2099, line.c_str());
}

// ---- out of memory -------------------------------------------------------------------

void ZELMsg::setNewHandler() {
    {
        std::lock_guard<std::mutex> lock(handlerMutex());
        std::new_handler current = std::get_new_handler();
        if (current != &ZELMsg::newHandler) {
            previousHandler.store(current);
            std::set_new_handler(&ZELMsg::newHandler);
        }
    }
    NewHandlerBuffer::allocate();
}

void ZELMsg::newHandler() {
    ZELMsg* msg = lookup(ZELMutex::getCurrentThreadID());
    if (msg == nullptr) {
        // Not one of our threads: the host's own handler decides.
        if (std::new_handler previous = previousHandler.load()) {
            previous();
            return;
        }
    }
    if (memoryReported.exchange(1) != 0) throw ZELMemoryException(cvMemoryException);
    NewHandlerBuffer::deallocate();
    static const char line[] = "1003 (S) Unknown Component: ";
    std::cerr << line << kMemoryText << '\n' << std::flush;
    if (msg != nullptr) {
        *msg->messageStream << line << msg->outOfMemoryText.c_str() << '\n' << std::flush;
    }
    throw ZELMemoryException(cvMemoryException);
}
