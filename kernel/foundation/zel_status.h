// kernel/foundation/zel_status.h
// Status codes of every kernel and engine function, and the one rule that
// combines two of them.
#ifndef ZEL_STATUS_H
#define ZEL_STATUS_H

enum : short {
    ZEL_STATUS_OK = 0,
    ZEL_STATUS_WARNING = 1,
    ZEL_STATUS_ERROR = -2,
    ZEL_STATUS_SEVERE = -3,
};

// The worse of two statuses: an error beats a warning, a warning beats
// success, and of two errors the lower value wins.
constexpr short zelWorseStatus(short a, short b) {
    if (a < 0 || b < 0) return a < b ? a : b;
    return a > b ? a : b;
}

#endif
