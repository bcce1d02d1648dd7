// kernel/foundation/zel_replace_file.cc
#include "kernel/foundation/zel_replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <locale>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Permission bits that the new file takes: those of the target when it
// exists, else 0666 less the process umask (read without changing it, from
// /proc, falling back to the usual 022).
mode_t modeForReplacement(const char* targetPath) {
    struct stat st;
    if (::stat(targetPath, &st) == 0) return st.st_mode & 07777;
    mode_t umaskBits = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                umaskBits = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~umaskBits;
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool zelReplaceFile(const char* targetPath, const std::function<bool(std::ostream& out)>& write) {
    if (targetPath == nullptr || *targetPath == '\0' || !write) {
        errno = EINVAL;
        return false;
    }
    // A link is followed: the file it names is replaced, the link stays. Only
    // a regular file is ever replaced; a device, pipe or directory is refused.
    std::string target(targetPath);
    struct stat st;
    if (::lstat(targetPath, &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(targetPath, nullptr);
        if (resolved == nullptr) return false;
        target = resolved;
        std::free(resolved);
    }
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    targetPath = target.c_str();
    std::string tempName = directoryOf(target) + "/." + baseNameOf(target) + ".XXXXXX";
    int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0) return false;

    bool ok = ::fchmod(fd, modeForReplacement(targetPath)) == 0;
    {
        __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::out | std::ios::binary);
        std::ostream out(&buffer);
        out.imbue(std::locale::classic());
        if (ok) {
            try {
                ok = write(out);
            } catch (...) {
                // The filebuf owns the descriptor: closing it here, not with
                // ::close, keeps its destructor from closing the number again
                // (by then perhaps another thread's file).
                buffer.close();
                ::unlink(tempName.c_str());
                throw;
            }
        }
        out.flush();
        ok = ok && out.good();
        ok = ok && ::fsync(fd) == 0;
        // The filebuf owns the descriptor and closes it here.
        ok = buffer.close() != nullptr && ok;
    }
    if (ok && ::rename(tempName.c_str(), targetPath) == 0) return true;
    int savedErrno = errno;
    ::unlink(tempName.c_str());
    errno = savedErrno;
    return false;
}
