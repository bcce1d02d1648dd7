// Helpers for the string tests: converters owned by a test, and running a
// piece of a test on a thread of its own (so that per-thread defaults that it
// changes do not leak into other tests).
#ifndef ZEL_STRING_TEST_UTIL_H
#define ZEL_STRING_TEST_UTIL_H

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unicode/ucnv.h>

#include "kernel/foundation/zel_string.h"

struct ConverterCloser {
    void operator()(UConverter* c) const { ZELString::deleteConverter(c); }
};
using OwnedConverter = std::unique_ptr<UConverter, ConverterCloser>;

inline OwnedConverter openCCSID(int ccsid) {
    return OwnedConverter(ZELString::createConverter(ccsid));
}

template <typename F>
void onFreshThread(F f) {
    std::thread t(f);
    t.join();
}

inline std::u16string units(const UChar* u) { return u ? std::u16string(u) : std::u16string(); }

inline std::string bytes(const ZELString& s) { return std::string(s.c_str(), s.length()); }

#endif
