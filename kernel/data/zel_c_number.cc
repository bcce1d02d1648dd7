// kernel/data/zel_c_number.cc
#include "kernel/data/zel_c_number.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t cLocale() {
    // Made once, never freed: the object is shared by every thread.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

double zelStrtodC(const char* text, char** end) {
    locale_t locale = cLocale();
    if (locale) return strtod_l(text, end, locale);
    return std::strtod(text, end);   // newlocale cannot fail for "C" in practice
}
