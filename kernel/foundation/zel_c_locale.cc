// kernel/foundation/zel_c_locale.cc
#include "kernel/foundation/zel_c_locale.h"

#include <cerrno>
#include <cstdlib>
#include <locale.h>

namespace {

// Made once, never freed: shared by every thread. Only a process that cannot
// make even the C locale gets none, and then the plain readers serve; the
// kernel itself never changes the process locale away from "C".
// Callers clear errno before a reader and look at it after, so the first use
// keeps errno as it finds it: threads that wait for another's initialisation
// of the static wait on a futex, which may leave EAGAIN in errno.
locale_t cLocale() {
    const int savedErrno = errno;
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    errno = savedErrno;
    return locale;
}

}  // namespace

double zelStrtodC(const char* text, char** end) {
    locale_t locale = cLocale();
    return locale ? strtod_l(text, end, locale) : std::strtod(text, end);
}

long zelStrtolC(const char* text, char** end, int base) {
    locale_t locale = cLocale();
    return locale ? strtol_l(text, end, base, locale) : std::strtol(text, end, base);
}

unsigned long zelStrtoulC(const char* text, char** end, int base) {
    locale_t locale = cLocale();
    return locale ? strtoul_l(text, end, base, locale) : std::strtoul(text, end, base);
}
