// tools/common/zel_standard_output.h
// The end of a command-line program's standard output. A write that failed
// (a full disk, a closed pipe) may show only when the buffer is flushed or
// the stream closed, so a program that printed anything asks here before it
// reports success. Header only.
#ifndef ZEL_STANDARD_OUTPUT_H
#define ZEL_STANDARD_OUTPUT_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// Flushes and closes standard output. Empty when every write reached it;
// else the system's reason (errno of the failing step, or of an earlier
// write when `earlierError` is not 0).
inline std::string zelCloseStandardOutput(int earlierError = 0) {
    errno = 0;
    const bool failedBefore = std::ferror(stdout) != 0;
    int error = earlierError;
    if (std::fflush(stdout) != 0 && error == 0) error = errno;
    if (std::fclose(stdout) != 0 && error == 0) error = errno;
    if (error == 0 && failedBefore) error = EIO;
    return error == 0 ? std::string() : std::string(std::strerror(error));
}

#endif
