// kernel/foundation/zel_c_locale.cc
#include "kernel/foundation/zel_c_locale.h"

#include <cerrno>
#include <cstdlib>
#include <locale.h>

namespace {

// Made once, never freed: shared by every thread. Only a process that cannot
// make even the C locale gets none, and then the plain readers serve; the
// kernel itself never changes the process locale away from "C".
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Runs read(locale) with errno cleared after the set-up (threads that wait
// for another's initialisation of the static wait on a futex, which may
// leave EAGAIN in errno), hands back its range status and puts the caller's
// errno back.
template <class Read>
auto readInRange(bool* outOfRange, Read read) {
    const int callers = errno;
    const locale_t locale = cLocale();
    errno = 0;
    const auto value = read(locale);
    if (outOfRange != nullptr) *outOfRange = errno == ERANGE;
    errno = callers;
    return value;
}

}  // namespace

double zelStrtodC(const char* text, char** end, bool* outOfRange) {
    return readInRange(outOfRange, [&](locale_t locale) {
        return locale ? strtod_l(text, end, locale) : std::strtod(text, end);
    });
}

long zelStrtolC(const char* text, char** end, int base, bool* outOfRange) {
    return readInRange(outOfRange, [&](locale_t locale) {
        return locale ? strtol_l(text, end, base, locale) : std::strtol(text, end, base);
    });
}

unsigned long zelStrtoulC(const char* text, char** end, int base, bool* outOfRange) {
    return readInRange(outOfRange, [&](locale_t locale) {
        return locale ? strtoul_l(text, end, base, locale) : std::strtoul(text, end, base);
    });
}
