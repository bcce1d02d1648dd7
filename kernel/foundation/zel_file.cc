/*
 * Creates temporary files, removes registered files when the process ends, and offers helpers for
 * paths, fixed-length records and line positions. Registered names live in one table guarded by a
 * mutex; each change of it publishes a separate list that a signal handler can read without
 * locking. The first registration installs the exit and signal hooks, which unlink the files
 * belonging to the current process. Failures of temporary name allocation and of several record
 * calls go to ZELUError, which keeps the last message number and its texts per thread.
 */
#include "kernel/foundation/zel_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <istream>
#include <limits>
#include <locale>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_process.h"
#include "kernel/foundation/zel_thread_slot.h"

namespace {

const char kDebugVariable[] = "ZEL_DEBUG";
const char kDebugNotice[] = "ZEL_DEBUG is set, no tmp-file removed\n";

std::string decimal(long value) { return std::to_string(value); }

// Bytes as kilobytes, "%8g" in the C convention.
std::string kilobytes(double bytes) {
    // The stream takes the classic locale so that a host's global locale cannot change the decimal
    // point or add digit grouping: 1536 bytes give "1.5" padded to eight characters.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setw(8) << bytes / 1024.0;
    return out.str();
}

// A new char array, or null when memory is short (whatever the installed
// out-of-memory handler throws).
char* tryNewChars(size_t n) {
    try {
        return new char[n];
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Null stays null, and null also comes back when memory is short, so a caller that must tell the
// two apart checks its argument first. The copy is released with delete[].
char* copyText(const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = tryNewChars(n);
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

// An unset or empty TMPDIR falls back to /tmp. The result ends in a slash, so a file name can be
// appended directly; back() is valid because neither branch yields an empty string.
std::string tempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    std::string result = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
    if (result.back() != '/') result += '/';
    return result;
}

// ----- registry --------------------------------------------------------------

std::mutex& registryMutex() {
    // A function-local static is built on first use, so the mutex also works for callers that run
    // during static initialisation.
    static std::mutex mutex;
    return mutex;
}

bool gHooksInstalled = false;   // guarded by the registry mutex

// The files that a terminating signal removes, prepared in advance: a
// signal handler only reads this list and unlinks. A new list is published
// with every change of the registry; the old one (and names that left the
// registry) are freed once no handler is reading.
struct SignalEntry {
    const char* name;   // owned by the registry entry
    // The process that registered the file. A forked child inherits the list, and this number
    // keeps it from unlinking its parent's files.
    int pid;
};
struct SignalList {
    int keep;           // ZEL_DEBUG was set when the list was made
    size_t count;
    SignalEntry* entries;
};
std::atomic<SignalList*> gSignalList{nullptr};
// Counts handlers between their first and last step. The count is raised before the list pointer
// is loaded, so a publisher that has swapped the pointer and then sees zero knows that the old
// list is no longer in use.
std::atomic<int> gSignalReaders{0};

void freeSignalList(SignalList* list) {
    if (list == nullptr) return;
    delete[] list->entries;
    delete list;
}

// Publishes a list of the given entries' trigger-1 files and frees the old
// one. Called with the registry mutex held. When memory is short, publishes
// no list: a signal then removes nothing rather than touching freed names.
void publishSignalList(const ZELUFile::FileNameReg* entries, int count) {
    SignalList* list = nullptr;
    try {
        size_t n = 0;
        for (int i = 0; i < count; ++i) n += entries[i].trigger == 1;
        // Starts with a null entries pointer, so that freeSignalList can release the list if the
        // allocation on the next line throws. The environment is read here because getenv is not
        // async-signal-safe.
        list = new SignalList{std::getenv(kDebugVariable) != nullptr, 0, nullptr};
        list->entries = new SignalEntry[n > 0 ? n : 1];
        for (int i = 0; i < count; ++i) {
            if (entries[i].trigger == 1) {
                list->entries[list->count++] = {entries[i].fileName, entries[i].pid};
            }
        }
    } catch (const std::bad_alloc&) {
        freeSignalList(list);
        list = nullptr;
    }
    // The swap must precede the wait: a handler that starts later finds the new list, and one that
    // may hold the old list is still counted. A handler that interrupts this loop on the same
    // thread finishes before the loop goes on, so the wait does not block itself.
    SignalList* old = gSignalList.exchange(list);
    while (gSignalReaders.load() != 0) sched_yield();
    freeSignalList(old);
}

}  // namespace

ZELUFile::FileNameReg* ZELUFile::registeredFileNames = nullptr;
int ZELUFile::nbAllocatedNames = 0;
int ZELUFile::nbRegisteredNames = 0;

// ----- temporary files --------------------------------------------------------

ZELString ZELUFile::getTempDirectory() { return ZELString(tempDirectory().c_str()); }

// Builds directory, prefix and six X characters, then lets mkostemp fill in the X's and create the
// file. The file exists on return, so the name is already taken, and the caller owns the array
// (delete[]). A null or empty directory means the temporary directory. On failure the result is
// null.
char* ZELUFile::newTempDirFileName(const char* directory, const char* prefix) {
    errno = 0;
    if (prefix == nullptr) prefix = "";
    // A slash in the prefix would move the file into another directory.
    if (std::strchr(prefix, '/') != nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    char* name = nullptr;
    try {
        std::string path = (directory != nullptr && *directory != '\0')
                               ? std::string(directory)
                               : tempDirectory();
        if (path.back() != '/') path += '/';
        path += prefix;
        path += "XXXXXX";
        name = new char[path.size() + 16];
        std::memcpy(name, path.c_str(), path.size() + 1);
    } catch (const std::bad_alloc&) {
        delete[] name;
        // errno was zeroed on entry, so a non-zero value here was set during the failed attempt
        // and selects message 2202 with the system text; otherwise 2203 is recorded without
        // arguments.
        int error = errno;
        if (error != 0) {
            ZELUError::error(-2, 2202, decimal(error).c_str(), zelSystemErrorText(error).c_str(),
                             nullptr, nullptr);
        } else {
            ZELUError::error(-2, 2203, nullptr, nullptr, nullptr, nullptr);
        }
        return nullptr;
    }
    // Creates the file exclusively and sets close-on-exec in the same step, so a program started
    // by another thread cannot inherit the descriptor.
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) {
        delete[] name;
        return nullptr;
    }
    close(fd);
    errno = 0;
    return name;
}

char* ZELUFile::newTempFileName(const char* prefix) {
    return newTempDirFileName(nullptr, prefix);
}

// ----- registry ----------------------------------------------------------------

int ZELUFile::onTriggerRemove(const char* fileName, int trigger) {
    // Returns 1 for a null name, -2 when memory is short and 0 once the name is registered. The
    // name is copied, so the caller keeps its own. Registering a name twice makes two entries.
    if (fileName == nullptr) return 1;
    bool installHooks = false;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        char* copy = copyText(fileName);
        if (copy == nullptr) return -2;
        if (nbRegisteredNames == nbAllocatedNames) {
            // The table starts with 100 entries and doubles when full: 100, 200, 400. If the
            // larger table cannot be allocated, the old one stays as it was and the new copy is
            // released.
            int capacity = nbAllocatedNames == 0 ? 100 : 2 * nbAllocatedNames;
            FileNameReg* grown = nullptr;
            try {
                grown = new FileNameReg[capacity];
            } catch (const std::bad_alloc&) {
                delete[] copy;
                return -2;
            }
            for (int i = 0; i < nbRegisteredNames; ++i) grown[i] = registeredFileNames[i];
            FileNameReg* old = registeredFileNames;
            registeredFileNames = grown;
            nbAllocatedNames = capacity;
            // The signal list points at the names, not at the old array.
            delete[] old;
        }
        // A trigger other than 1 is stored as 0: such a file is removed at normal exit but not by
        // the signal hook.
        registeredFileNames[nbRegisteredNames++] = {copy, trigger == 1 ? 1 : 0,
                                                    static_cast<int>(getpid())};
        publishSignalList(registeredFileNames, nbRegisteredNames);
        // The flag is read and set under the mutex, so exactly one caller installs the hooks even
        // when threads register their first files together. Installation waits until the lock is
        // released; the exit hooks take the same non-recursive mutex.
        installHooks = !gHooksInstalled;
        gHooksInstalled = true;
    }
    if (installHooks) {
        // At exit the hooks run in reverse order: trigger-1 files first,
        // then the rest.
        ZELUProcess::atNormalExit(removeAllAtExit);
        ZELUProcess::atNormalExit(removeEndFilesAtExit);
        ZELUProcess::atEndSignal(removeEndFilesOnSignal);
    }
    return 0;
}

// Removes matching entries from the table, unlinking their files when removeFiles is set, and
// returns how many went. With a name, every entry of that name matches, whatever its process or
// trigger. Without one, this process's entries match: all of them for flag 0, else those with
// trigger 1.
int ZELUFile::dropEntries(int flag, const char* fileName, int removeFiles) {
    std::lock_guard<std::mutex> lock(registryMutex());
    int pid = static_cast<int>(getpid());
    std::vector<char*> dropped;
    try {
        // Space for the worst case is reserved before anything changes, so push_back cannot throw
        // halfway and leave the table with entries already nulled. Without that space nothing is
        // dropped.
        dropped.reserve(static_cast<size_t>(nbRegisteredNames));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Goes from the newest entry to the oldest, so files disappear in the reverse order of their
    // registration.
    for (int i = nbRegisteredNames - 1; i >= 0; --i) {
        FileNameReg& entry = registeredFileNames[i];
        bool match = fileName != nullptr
                         ? std::strcmp(entry.fileName, fileName) == 0
                         : entry.pid == pid && (flag == 0 || entry.trigger == 1);
        if (!match) continue;
        if (removeFiles) {
            unlink(entry.fileName);
            errno = 0;
        }
        dropped.push_back(entry.fileName);
        entry.fileName = nullptr;
    }
    if (dropped.empty()) return 0;
    // Closes the gaps in place and keeps the order: entries A, null, C become A, C, with a count
    // of 2.
    int to = 0;
    for (int i = 0; i < nbRegisteredNames; ++i) {
        if (registeredFileNames[i].fileName != nullptr) {
            registeredFileNames[to++] = registeredFileNames[i];
        }
    }
    nbRegisteredNames = to;
    // The names may be freed only after this call, because the previous signal list still points
    // at them.
    publishSignalList(registeredFileNames, nbRegisteredNames);
    for (char* name : dropped) delete[] name;
    return static_cast<int>(dropped.size());
}

int ZELUFile::unregister(const char* fileName) {
    if (fileName == nullptr) return 1;
    // Any number of dropped entries counts as success; 1 means that the name was null or nothing
    // was dropped.
    return dropEntries(0, fileName, 0) > 0 ? 0 : 1;
}

int ZELUFile::removeTempFile(const char* fileName) {
    if (fileName == nullptr) {
        errno = EINVAL;
        return -2;
    }
    int rc = unlink(fileName) == 0 ? 0 : -2;
    // Saved because dropEntries may change errno; the caller gets the reason of the failed unlink,
    // or 0. The entry is dropped even when unlink fails, so the hooks will not try that name
    // again.
    int error = errno;
    dropEntries(0, fileName, 0);
    errno = rc == 0 ? 0 : error;
    return rc;
}

void ZELUFile::removeRegisteredFiles(int flag) {
    // The variable is looked up at each call, whereas the signal hook uses the value found when
    // its list was made.
    if (std::getenv(kDebugVariable) != nullptr) {
        std::fputs(kDebugNotice, stderr);
        return;
    }
    dropEntries(flag == 0 ? 0 : 1, nullptr, 1);
}

int ZELUFile::registeredCount() {
    std::lock_guard<std::mutex> lock(registryMutex());
    return nbRegisteredNames;
}

// The last hook to run when the process ends or the kernel is unloaded:
// with every file gone, the registry's table and the signal list go too.
void ZELUFile::removeAllAtExit() {
    removeRegisteredFiles(0);
    std::lock_guard<std::mutex> lock(registryMutex());
    // Entries also remain in a forked child, where those inherited from the parent carry another
    // process number and are not dropped.
    if (nbRegisteredNames != 0) return;   // kept for debugging
    delete[] registeredFileNames;
    registeredFileNames = nullptr;
    nbAllocatedNames = 0;
    SignalList* old = gSignalList.exchange(nullptr);
    while (gSignalReaders.load() != 0) sched_yield();
    freeSignalList(old);
}

void ZELUFile::removeEndFilesAtExit() { removeRegisteredFiles(1); }

// Runs inside a signal handler: reads the prepared list and unlinks, nothing
// else.
void ZELUFile::removeEndFilesOnSignal() {
    // Has to come before the load: otherwise a publisher could see no reader and free the list
    // just after its pointer was taken.
    gSignalReaders.fetch_add(1);
    const SignalList* list = gSignalList.load();
    if (list != nullptr) {
        // The notice goes out through write, which a signal handler may call, unlike the stdio
        // functions.
        if (list->keep) {
            ssize_t ignored = write(STDERR_FILENO, kDebugNotice, sizeof kDebugNotice - 1);
            (void)ignored;
        } else {
            int pid = static_cast<int>(getpid());
            for (size_t i = list->count; i > 0; --i) {
                if (list->entries[i - 1].pid == pid) unlink(list->entries[i - 1].name);
            }
        }
    }
    gSignalReaders.fetch_sub(1);
}

// ----- paths --------------------------------------------------------------------

char* ZELUFile::concatPathFileName(const char* directory, const char* fileName,
                                   char* buffer) {
    // A null part counts as empty, and a slash is added only after a non-empty directory that
    // lacks one. "/tmp" and "a" need 4 + 1 + 1 + 1 = 7 bytes. A caller's buffer must have that
    // much room; with a null buffer the caller owns the new array.
    if (directory == nullptr) directory = "";
    if (fileName == nullptr) fileName = "";
    size_t dirLength = std::strlen(directory);
    size_t nameLength = std::strlen(fileName);
    bool separator = dirLength > 0 && directory[dirLength - 1] != '/';
    size_t size = dirLength + (separator ? 1 : 0) + nameLength + 1;
    if (buffer == nullptr) {
        buffer = tryNewChars(size);
        if (buffer == nullptr) return nullptr;
    }
    // The regions may overlap, so directory can be the buffer itself, which then has the file name
    // appended in place.
    std::memmove(buffer, directory, dirLength);
    size_t at = dirLength;
    if (separator) buffer[at++] = '/';
    std::memmove(buffer + at, fileName, nameLength);
    buffer[at + nameLength] = '\0';
    return buffer;
}

char* ZELUFile::makeTaskFileName(const char* name, int taskNumber, char* buffer) {
    if (name == nullptr) return nullptr;
    size_t length = std::strlen(name);
    // A name in the form //'...' must keep its closing quote last, so the suffix goes in before
    // it: "//'A.B'" with task 3 gives "//'A.B.I3'", while "A.B" gives "A.B.I3".
    bool quoted = length >= 4 && std::strncmp(name, "//'", 3) == 0 && name[length - 1] == '\'';
    int inner = static_cast<int>(quoted ? length - 1 : length);
    const char* format = quoted ? "%.*s.I%d'" : "%.*s.I%d";
    // The first call only measures, since the number's width varies; the second writes the text. A
    // caller's buffer must hold size + 1 bytes and must not overlap name.
    int size = std::snprintf(nullptr, 0, format, inner, name, taskNumber);
    if (size < 0) return nullptr;
    if (buffer == nullptr) {
        buffer = tryNewChars(static_cast<size_t>(size) + 1);
        if (buffer == nullptr) return nullptr;
    }
    std::snprintf(buffer, static_cast<size_t>(size) + 1, format, inner, name, taskNumber);
    return buffer;
}

int ZELUFile::basenameIndex(const char* path) {
    if (path == nullptr) return 0;
    long last = static_cast<long>(std::strlen(path)) - 1;
    // One trailing slash is skipped, so "/a/b/" gives 3, the index of "b/". For "/" the search
    // then has nothing left and the result is 0.
    if (last >= 0 && path[last] == '/') --last;
    for (long i = last; i >= 0; --i) {
        if (path[i] == '/') return static_cast<int>(i + 1);
    }
    return 0;
}

// Cuts the caller's string at its last slash: "/a/b" becomes "/a", and "/a" becomes "/", which
// keeps the root's slash. Without a slash the result is a string literal, so the caller must
// neither modify nor free it. A trailing slash counts as the last one: "a/b/" gives "a/b".
const char* ZELUFile::dirname(char* path) {
    if (path == nullptr) return nullptr;
    char* last = std::strrchr(path, '/');
    if (last == nullptr) return ".";
    if (last == path) {
        path[1] = '\0';
    } else {
        *last = '\0';
    }
    return path;
}

// ----- file attributes ----------------------------------------------------------

int ZELUFile::exists(const char* path) {
    struct stat info;
    // stat follows symbolic links, so a link whose target is missing counts as absent.
    return path != nullptr && stat(path, &info) == 0 ? 1 : 0;
}

int ZELUFile::isDirectory(const char* path) {
    struct stat info;
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

int ZELUFile::isWritableFile(const char* path) {
    if (path == nullptr) return 0;
    // Tests by opening for append, which leaves existing content alone but creates the file when
    // it is missing; that empty file stays behind.
    FILE* file = std::fopen(path, "a+e");
    if (file == nullptr) return 0;
    std::fclose(file);
    return 1;
}

int ZELUFile::isWritableDir(const char* path) {
    // Creating or removing entries in a directory needs search permission as well as write
    // permission.
    return isDirectory(path) && access(path, W_OK | X_OK) == 0 ? 1 : 0;
}

void ZELUFile::showPermissions(const char*, std::ostream&) {}

void ZELUFile::showAllPermissions(const char* path, std::ostream& out) {
    if (path == nullptr) return;
    std::string current(path);
    showPermissions(current.c_str(), out);
    for (;;) {
        // Cuts off one component per turn, so "/a/b" is followed by "/a". An index of 0 or 1 means
        // that no parent other than the root is left; the root is handled after the loop.
        int index = basenameIndex(current.c_str());
        if (index <= 1) break;
        current.resize(static_cast<size_t>(index - 1));
        showPermissions(current.c_str(), out);
    }
    if (path[0] == '/') showPermissions("/", out);
}

// ----- C files of fixed-length records ------------------------------------------

FILE* ZELUFile::fopenFixRec(const char* path, const char* mode, unsigned, unsigned) {
    errno = 0;
    FILE* file = nullptr;
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
    } else {
        // 'e': close-on-exec, placed before any ",ccs=" part of the mode.
        std::string closeOnExec(mode);
        // find gives npos when there is no comma, and min turns that into the end of the string:
        // "rb" becomes "rbe", and "r,ccs=UTF-8" becomes "re,ccs=UTF-8".
        closeOnExec.insert(std::min(closeOnExec.find(','), closeOnExec.size()), "e");
        file = std::fopen(path, closeOnExec.c_str());
    }
    if (file != nullptr) return file;
    int error = errno;
    if (error != 0) {
        ZELUError::error(-2, 2191, path != nullptr ? path : "", decimal(error).c_str(),
                         zelSystemErrorText(error).c_str(), nullptr);
    } else {
        ZELUError::error(-2, 2192, nullptr, nullptr, nullptr, nullptr);
    }
    return nullptr;
}

namespace {
// Serves closing and flushing alike. Its callers zero errno first, so a zero here means that the
// system gave no reason, as with a null file, and message 2194 is recorded instead of 2193.
short recordCloseError() {
    int error = errno;
    if (error != 0) {
        return ZELUError::error(-2, 2193, decimal(error).c_str(), zelSystemErrorText(error).c_str(),
                                nullptr, nullptr);
    }
    return ZELUError::error(-2, 2194, nullptr, nullptr, nullptr, nullptr);
}
}  // namespace

short ZELUFile::fcloseFixRec(FILE* file) {
    errno = 0;
    if (file == nullptr) return recordCloseError();
    return std::fclose(file) == 0 ? 0 : recordCloseError();
}

short ZELUFile::closeFileFixRec(FILE* file) { return fcloseFixRec(file); }

short ZELUFile::fflushFixRec(FILE* file) {
    errno = 0;
    // fflush(nullptr) would flush every stream of the host.
    if (file == nullptr) return recordCloseError();
    return std::fflush(file) == 0 ? 0 : recordCloseError();
}

short ZELUFile::rewindFixRec(FILE* file) {
    errno = 0;
    if (file == nullptr) {
        errno = EINVAL;
    } else {
        // rewind returns nothing, so errno, zeroed above, is the one sign of failure.
        std::rewind(file);
    }
    int error = errno;
    if (error == 0) return 0;
    return ZELUError::error(-2, 2195, decimal(error).c_str(), zelSystemErrorText(error).c_str(),
                            nullptr, nullptr);
}

long ZELUFile::fseekFixRec(FILE* file, unsigned recordLength, long recordNumber, int origin) {
    long offset = 0;
    // The offset is checked before seeking: record 3 of 80 bytes lies at 240, while a product
    // beyond long gives EOVERFLOW and leaves the position alone. The record number is relative to
    // origin and may be negative.
    if (file == nullptr || __builtin_mul_overflow(static_cast<long>(recordLength),
                                                  recordNumber, &offset)) {
        errno = file == nullptr ? EINVAL : EOVERFLOW;
        return -1;
    }
    return std::fseek(file, offset, origin);
}

long ZELUFile::tfseekfixrec(FILE* file, long offset, int origin, unsigned) {
    if (file == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return std::fseek(file, offset, origin);
}

long ZELUFile::ftellFixRec(FILE* file) {
    if (file == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return std::ftell(file);
}

// Seeks to the end to learn the size and leaves the file at its start, not at the caller's
// position. An incomplete last record is not counted: 250 bytes in records of 80 give 3. Failures
// and a length of zero or less give the largest unsigned value.
unsigned ZELUFile::countRecordsFixRec(FILE* file, int recordLength) {
    const unsigned allBits = std::numeric_limits<unsigned>::max();
    if (file == nullptr) return allBits;
    if (std::fseek(file, 0, SEEK_END) != 0) return allBits;
    long size = std::ftell(file);
    std::rewind(file);
    if (size < 0 || recordLength <= 0) return allBits;
    return static_cast<unsigned>(size / recordLength);
}

namespace {
// Moves count records with `transfer` (fread or fwrite semantics) and records
// a short count: `withErrno` (done, wanted, system text) when errno is set,
// else `withoutErrno` (done, wanted); sizes in kilobytes.
template <class Transfer>
unsigned transferRecords(Transfer transfer, bool usable, unsigned recordSize, unsigned count,
                         long withErrno, long withoutErrno) {
    // An empty request succeeds before the file or buffer is looked at, so null pointers cause no
    // message here.
    if (recordSize == 0 || count == 0) return count;
    errno = 0;
    // An unusable file or buffer counts as zero records moved with errno still 0, so it is
    // reported like an end of file, through withoutErrno. With 3 of 4 records of 512 bytes moved,
    // the texts are 1.5 and 2.
    size_t done = usable ? transfer() : 0;
    if (done == count) return count;
    int error = errno;
    std::string doneText = kilobytes(static_cast<double>(done) * recordSize);
    std::string wantedText = kilobytes(static_cast<double>(count) * recordSize);
    if (error != 0) {
        ZELUError::error(-2, withErrno, doneText.c_str(), wantedText.c_str(),
                         zelSystemErrorText(error).c_str(), nullptr);
    } else {
        ZELUError::error(-2, withoutErrno, doneText.c_str(), wantedText.c_str(), nullptr,
                         nullptr);
    }
    return static_cast<unsigned>(done);
}
}  // namespace

unsigned ZELUFile::fwriteFixRecN(const void* data, unsigned recordSize, unsigned count,
                                 FILE* file) {
    return transferRecords([&] { return std::fwrite(data, recordSize, count, file); },
                           file != nullptr && data != nullptr, recordSize, count, 2197, 2198);
}

unsigned ZELUFile::freadFixRecN(void* buffer, unsigned recordSize, unsigned count,
                                FILE* file) {
    return transferRecords([&] { return std::fread(buffer, recordSize, count, file); },
                           file != nullptr && buffer != nullptr, recordSize, count, 2199,
                           2200);
}

// ----- lines ----------------------------------------------------------------------

long ZELUFile::fscanLine(FILE* file, char* buffer, long limit) {
    if (buffer == nullptr) return -1;
    long stored = 0;
    if (file != nullptr) {
        while (stored < limit) {
            int c = std::getc(file);
            if (c == EOF || c == '\n') {
                buffer[stored] = '\0';
                return stored;
            }
            buffer[stored++] = static_cast<char>(c);
        }
    }
    buffer[stored] = '\0';
    return -1;
}

short ZELUFile::fseekLine(FILE* file, long lineNumber) {
    if (file == nullptr) return -2;
    std::rewind(file);
    if (lineNumber < 0) return 1;
    for (long passed = 0; passed < lineNumber;) {
        int c = std::getc(file);
        if (c == EOF) return -2;
        if (c == '\n') ++passed;
    }
    return 0;
}

long ZELUFile::ftellLine(FILE* file) {
    if (file == nullptr) return -1;
    long position = std::ftell(file);
    if (position < 0) return -1;
    // Counts by reading again from the start, so the cost grows with the position. The seek at the
    // end restores the position and clears an end-of-file mark.
    std::rewind(file);
    long lines = 0;
    for (long at = 0; at < position; ++at) {
        int c = std::getc(file);
        if (c == EOF) break;
        if (c == '\n') ++lines;
    }
    std::fseek(file, position, SEEK_SET);
    return lines;
}

namespace {
// Reads from the current read position past n newlines; false when the
// stream ends first.
bool skipLines(std::istream& in, long n) {
    for (long i = 0; i < n; ++i) {
        // ignore sets eof when it runs out before finding a newline. A newline as the very last
        // character is still found, so the position just behind it counts as a line start.
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        if (in.eof() || in.fail()) return false;
    }
    return true;
}

// Newlines among the first `upTo` characters from the start of the stream.
long countNewlines(std::istream& in, std::streamoff upTo) {
    in.seekg(0);
    long lines = 0;
    char chunk[4096];
    while (upTo > 0 && in) {
        // The last chunk is cut to what remains, so newlines behind upTo are not counted: for 5000
        // characters the reads are 4096 and 904.
        std::streamsize want = std::min<std::streamoff>(upTo, sizeof chunk);
        in.read(chunk, want);
        std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) lines += chunk[i] == '\n';
        upTo -= got;
        if (got < want) break;
    }
    return lines;
}

void rewindStream(std::istream& in) {
    // A stream in a failed state would refuse the seek, so the state is cleared first; the second
    // clear drops a failure of the seek itself.
    in.clear();
    in.seekg(0);
    in.clear();
}
}  // namespace

short ZELUFile::seekgLine(std::istream& in, long lineNumber) {
    rewindStream(in);
    if (lineNumber < 0) return 1;
    return skipLines(in, lineNumber) ? 0 : -2;
}

short ZELUFile::seekpLine(std::iostream& io, long lineNumber) {
    rewindStream(io);
    if (lineNumber < 0) {
        io.seekp(0);
        return 1;
    }
    if (!skipLines(io, lineNumber)) return -2;
    // Finding the line moves the read position, which is then copied to the write position, since
    // a string stream keeps the two apart.
    std::streampos position = io.tellg();
    io.seekp(position);
    return 0;
}

long ZELUFile::tellgLine(std::istream& in) {
    // tellg gives -1 on a failed stream, so an earlier failure is cleared before the position is
    // taken.
    in.clear();
    std::streampos position = in.tellg();
    if (position < 0) return -1;
    long lines = countNewlines(in, position);
    in.clear();
    in.seekg(position);
    return lines;
}

long ZELUFile::tellpLine(std::iostream& io) {
    io.clear();
    std::streampos writePosition = io.tellp();
    std::streampos readPosition = io.tellg();
    if (writePosition < 0) return -1;
    long lines = countNewlines(io, writePosition);
    io.clear();
    // The read position is restored first and the write position last: a file stream has one joint
    // position, and there the write position has to win.
    if (readPosition >= 0) io.seekg(readPosition);
    io.seekp(writePosition);
    return lines;
}

namespace {
// Doubles the buffer, keeping its first `used` bytes; false when memory is
// short (the old buffer stays).
bool grow(char*& buffer, size_t& capacity, size_t used) {
    char* bigger = tryNewChars(capacity * 2);
    if (bigger == nullptr) return false;
    std::memcpy(bigger, buffer, used);
    delete[] buffer;
    buffer = bigger;
    capacity *= 2;
    return true;
}
}  // namespace

// Returns up to n lines with their newlines, or fewer at end of file, in an array that the caller
// releases with delete[]. No data, or n of 0 or less, gives an empty string; null means that
// memory is short.
char* ZELUFile::getnewLines(std::istream& in, long n) {
    size_t capacity = 100;
    char* buffer = tryNewChars(capacity);
    if (buffer == nullptr) return nullptr;
    size_t used = 0;
    for (long lines = 0; lines < n;) {
        int c = in.get();
        if (c == std::char_traits<char>::eof()) break;
        // Keeps one byte free for the NUL: with a capacity of 100 the buffer grows before the
        // 100th character is stored.
        if (used + 1 >= capacity && !grow(buffer, capacity, used)) {
            delete[] buffer;
            return nullptr;
        }
        buffer[used++] = static_cast<char>(c);
        if (c == '\n') ++lines;
    }
    buffer[used] = '\0';
    return buffer;
}

char* ZELUFile::getnewUntilEOF(std::istream& in) {
    size_t capacity = 100;
    std::streampos here = in.tellg();
    if (here >= 0) {
        in.seekg(0, std::ios::end);
        std::streampos end = in.tellg();
        in.seekg(here);
        // Of the two extra bytes one is for the NUL and one lets the first read ask for more than
        // is there and so meet the end at once: 10 bytes left give a capacity of 12 and a read of
        // 11. A stream that cannot tell its position starts with 100 and grows.
        if (end >= here) capacity = static_cast<size_t>(end - here) + 2;
    }
    in.clear();
    char* buffer = tryNewChars(capacity);
    if (buffer == nullptr) return nullptr;
    size_t used = 0;
    for (;;) {
        if (used + 1 >= capacity && !grow(buffer, capacity, used)) {
            delete[] buffer;
            return nullptr;
        }
        in.read(buffer + used, static_cast<std::streamsize>(capacity - 1 - used));
        std::streamsize got = in.gcount();
        used += static_cast<size_t>(got);
        // A short read sets eof and fail, which ends the loop after its bytes have been counted; a
        // full read leaves the stream good and the loop goes on.
        if (!in) break;
    }
    buffer[used] = '\0';
    return buffer;
}

// ----- ZELUError --------------------------------------------------------------------

struct ZELUError::Record {
    int id = 0;
    char* args[4] = {nullptr, nullptr, nullptr, nullptr};
    ~Record() {
        for (char* arg : args) delete[] arg;
    }
};

namespace {
ZELThreadSlot<ZELUError::Record> errorRecords;

const char* recordedArg(int i) {
    // peek is used so that asking for an error does not create a record; a null result therefore
    // has to be expected.
    const ZELUError::Record* record = errorRecords.peek();
    return record != nullptr ? record->args[i] : nullptr;
}
}  // namespace

// Replaces the thread's previous error and hands severity back, so that a caller can record and
// return in one statement. A text that is null, or that cannot be copied for lack of memory, is
// kept as null.
short ZELUError::error(short severity, long errorNumber, const char* text1,
                       const char* text2, const char* text3, const char* text4) {
    Record& record = errorRecords.get();
    record.id = static_cast<int>(errorNumber);
    // The texts may be the recorded ones: copy them all before any is freed.
    char* copies[4] = {copyText(text1), copyText(text2), copyText(text3), copyText(text4)};
    for (int i = 0; i < 4; ++i) {
        delete[] record.args[i];
        record.args[i] = copies[i];
    }
    return severity;
}

int ZELUError::errorId() {
    const Record* record = errorRecords.peek();
    return record != nullptr ? record->id : 0;
}
// The pointer belongs to the thread's record and stays valid until the next error call on that
// thread replaces the texts.
const char* ZELUError::errorArg1() { return recordedArg(0); }
const char* ZELUError::errorArg2() { return recordedArg(1); }
const char* ZELUError::errorArg3() { return recordedArg(2); }
const char* ZELUError::errorArg4() { return recordedArg(3); }
