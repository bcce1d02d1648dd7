/*
 * Handles failed assertions and writes an environment report for diagnosis. A failed assertion is
 * recorded in a temporary file, then goes to the installed handler or to standard error, and the
 * streams are flushed before the process continues or aborts. The report functions all write to
 * the stream they are given, and zelEnvChecks runs them in sequence. They share errno:
 * zelTraceErrnoCheck reports and clears it, so each check covers only what happened since the
 * previous one.
 */
#include "kernel/foundation/zel_assert.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "kernel/foundation/zel_file.h"

std::atomic<ZELAssertHandlerFunction> ZelAssertHandler{nullptr};

namespace {

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// Matches a mark anywhere in the name, so MONKEY is masked too because it contains KEY. The length
// is passed because a name inside an environment entry ends at '=' and not at a null character.
bool isSecretName(const char* name, size_t length) {
    static const char* const kMarks[] = {"PASSWORD", "PASSWD", "SECRET", "TOKEN", "KEY"};
    std::string upper(name, length);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const char* mark : kMarks) {
        if (upper.find(mark) != std::string::npos) return true;
    }
    return false;
}

// Opens the path for writing without following a symbolic link at it.
FILE* openNoFollow(const char* path, int flags, const char* mode) {
    // The mode 0600 takes effect only when the flags include O_CREAT; without it the file must
    // already exist.
    int fd = open(path, flags | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, mode);
    // fdopen takes the descriptor over only on success, so on failure it must be closed here.
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace

ZELAssertHandlerFunction zelSetAssertHandler(ZELAssertHandlerFunction handler) {
    return ZelAssertHandler.exchange(handler);
}

void zelCatchAssertException(const char* expression, const char* fileName, int line) {
    expression = orEmpty(expression);
    fileName = orEmpty(fileName);
    char* recordName = ZELUFile::newTempFileName("zelAssertion");
    if (recordName != nullptr) {
        // Opened without O_CREAT, so a record is written only if newTempFileName has already
        // created the file.
        FILE* record = openNoFollow(recordName, O_APPEND, "a");
        if (record != nullptr) {
            std::fprintf(record, "Assert failed: %s, file %s, line %d\n", expression,
                         fileName, line);
            std::fflush(record);
            std::fclose(record);
        }
        delete[] recordName;
    }
    // Loaded once, so the call below and the abort decision at the end agree even if another
    // thread changes the handler meanwhile.
    ZELAssertHandlerFunction handler = ZelAssertHandler.load();
    if (handler != nullptr) {
        handler(expression, fileName, line);
    } else {
        std::fprintf(stderr, "ZEL Assertion failed: %s, file %s, line %d\n", expression,
                     fileName, line);
    }
    // Must come before abort, which need not write out buffered output.
    zelFlushAllStreams();
    if (handler == nullptr) std::abort();
}

void zelFlushAllStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.flush();
    std::cerr.flush();
}

void zelTraceErrnoCheck(const char* label, std::ostream& out) {
    // Copied first, because the output below may itself change errno.
    int error = errno;
    if (error == 0) return;
    char buffer[256];
    out << orEmpty(label) << " errno=" << error << " "
        << strerror_r(error, buffer, sizeof buffer) << "\n";
    errno = 0;
}

void zelTraceShowEnvVar(const char* name, std::ostream& out) {
    name = orEmpty(name);
    const char* value = std::getenv(name);
    if (value == nullptr) {
        out << name << " = NULL\n";
    } else if (isSecretName(name, std::strlen(name))) {
        out << name << " = '****'\n";
    } else {
        out << name << " = '" << value << "'\n";
    }
}

void zelTraceEnvironment(std::ostream& out) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr) {
            out << *entry << "\n";
        } else if (isSecretName(*entry, static_cast<size_t>(equals - *entry))) {
            // Writes by length, since the name is not null-terminated at the '='.
            out.write(*entry, equals - *entry);
            out << "=****\n";
        } else {
            out << *entry << "\n";
        }
    }
    out << "EOF\n";
}

int zelTraceTryWrite(const char* path, int n, std::ostream& out) {
    path = orEmpty(path);
    if (n < 0) n = 0;
    // Reports and clears an earlier error, so that it is not blamed on the open below.
    zelTraceErrnoCheck("tryWrite", out);
    FILE* file = openNoFollow(path, O_CREAT | O_TRUNC, "wb");
    if (file == nullptr) {
        zelTraceErrnoCheck("tryWrite:open", out);
        out << "could not open temporary file '" << path << "'\n";
        return -1;
    }
    char chunk[1024];
    std::memset(chunk, 'X', sizeof chunk);
    bool written = true;
    // Writes whole chunks and then the rest: 10000 bytes are 9 chunks of 1024 and one of 784. A
    // short write ends the loop.
    for (int left = n; left > 0 && written;) {
        size_t part = left < static_cast<int>(sizeof chunk) ? static_cast<size_t>(left)
                                                            : sizeof chunk;
        written = std::fwrite(chunk, 1, part, file) == part;
        left -= static_cast<int>(part);
    }
    // Closing flushes the buffered bytes, so a full disk may show only here; success therefore
    // needs both results.
    bool closed = std::fclose(file) == 0;
    if (written && closed) {
        out << "successfully wrote " << n << " bytes to temporary file '" << path << "'\n";
        unlink(path);
        return 0;
    }
    zelTraceErrnoCheck("tryWrite:close", out);
    out << "could not write " << n << " bytes to temporary file '" << path << "'\n";
    return -1;
}

void zelTraceSystemCall(const char* command, std::ostream& out) {
    command = orEmpty(command);
    if (std::strcmp(command, "set") == 0) {
        out << "shellCmd: 'set'\n";
        zelTraceEnvironment(out);
    } else {
        out << "shellCmd: '" << command << "' not run\n";
    }
    out.flush();
}

void zelEnvChecks(std::ostream& out) {
    zelTraceErrnoCheck("Before EnvCheck", out);
    for (const char* name : {"HOSTNAME", "USERNAME", "ZEL_BASE_DIR", "ZEL_BIN_DIR", "PATH",
                             "CLASSPATH", "NBXINSTANCE", "TEMP"}) {
        zelTraceShowEnvVar(name, out);
    }
    char* tryName = ZELUFile::newTempFileName("zelTry");
    if (tryName != nullptr) {
        zelTraceTryWrite(tryName, 10000, out);
        delete[] tryName;
    } else {
        zelTraceErrnoCheck("tryWrite:create", out);
        out << "could not create a temporary file in '"
            << ZELUFile::getTempDirectory().c_str() << "'\n";
    }
    if (const char* binDir = std::getenv("ZEL_BIN_DIR")) {
        std::string copy(binDir);
        ZELUFile::showAllPermissions(copy.c_str(), out);
    }
    zelTraceSystemCall("set", out);
}
