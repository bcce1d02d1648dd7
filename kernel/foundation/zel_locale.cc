// The calling thread's default locale and ZELLocale's decimal separator.
#include <string>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_string_internal.h"

namespace {

// Destroyed when the library unloads, after the objects made later.
zelstr::ThreadDefaults<ZELLocale>& cvThread2Locale() {
    static zelstr::ThreadDefaults<ZELLocale> map;
    return map;
}

// Touching the map during static initialisation fixes its construction here instead of at first
// use, and with it its place in the reverse order of destruction.
[[maybe_unused]] const bool cvMapCreated = (cvThread2Locale(), true);

// Returns null if the constructor left the separator at 0; deleting the result also frees the ICU
// locale it owns.
ZELLocale* createLocale(const ZELString& language, const ZELString& country) {
    icu::Locale* l = country.empty() ? new icu::Locale(language.c_str())
                                     : new icu::Locale(language.c_str(), country.c_str());
    ZELLocale* result = new ZELLocale(l);
    if (result->decimalSeparator == 0) {
        delete result;
        return nullptr;
    }
    return result;
}

// The one byte that the thread's converter gives for the separator, or '.'.
char separatorByte(const icu::UnicodeString& symbol) {
    // A comma, U+002C, returns here as ','; U+066B goes on to the converter, where UTF-8 yields
    // two bytes and so '.'.
    if (symbol.length() == 1 && symbol.charAt(0) > 0 && symbol.charAt(0) < 0x80) {
        return static_cast<char>(symbol.charAt(0));
    }
    UConverter& cnv = ZELString::getDefaultConverter();
    UErrorCode err = U_ZERO_ERROR;
    UConverterFromUCallback oldAction = nullptr;
    const void* oldContext = nullptr;
    // With the stop callback an unmappable separator is an error; a substitution character could
    // otherwise pass as a valid single byte.
    ucnv_setFromUCallBack(&cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, &oldAction, &oldContext, &err);
    char bytes[8];
    int32_t n = ucnv_fromUChars(&cnv, bytes, sizeof bytes, symbol.getBuffer(),
                                symbol.length(), &err);
    // ICU calls do nothing when handed a failed status, so restoring the callback needs a fresh
    // one.
    UErrorCode restoreErr = U_ZERO_ERROR;
    ucnv_setFromUCallBack(&cnv, oldAction, oldContext, nullptr, nullptr, &restoreErr);
    ucnv_reset(&cnv);
    if (U_SUCCESS(err) && n == 1 && bytes[0] != 0) return bytes[0];
    return '.';
}

}  // namespace

namespace zelstr {
void releaseThreadDefault(ZELLocale* locale) { delete locale; }
}  // namespace zelstr

// Takes ownership of the locale. separatorByte never returns 0, so a 0 left here means that no
// symbol was obtained.
ZELLocale::ZELLocale(icu::Locale* l) : locale(l), decimalSeparator(0) {
    if (!l) return;
    UErrorCode err = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(*l, err);
    if (U_FAILURE(err)) return;
    const icu::UnicodeString& s =
        symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    if (s.length() == 0) return;
    decimalSeparator = separatorByte(s);
}

ZELLocale::~ZELLocale() { delete locale; }

ZELLocale& ZELString::getDefaultLocale() {
    return cvThread2Locale().get(
        [] { return new ZELLocale(new icu::Locale(icu::Locale::getDefault())); });
}

short ZELString::setDefaultLocale(const ZELString& language, const ZELString& country) {
    ZELLocale* l = createLocale(language, country);
    // Nothing has been exchanged yet, so on failure the thread keeps its current default.
    if (!l) return -2;
    ZELLocale* previous = cvThread2Locale().exchange(l);
    if (previous != l) delete previous;
    return 0;
}
