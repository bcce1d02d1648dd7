// The calling thread's default locale and ZELLocale's decimal separator.
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

#include "kernel/foundation/zel_mutex.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_string_internal.h"

namespace {

struct LocaleMap {
    std::shared_mutex mutex;
    std::map<int, ZELLocale*> locales;   // owns the locales; never shrinks
};

LocaleMap& cvThread2Locale() {
    static LocaleMap* const map = new LocaleMap;   // lives until the process ends
    return *map;
}

thread_local ZELLocale* tlsLocale = nullptr;

[[maybe_unused]] const bool cvMapCreated = (cvThread2Locale(), true);

// Makes l the calling thread's locale and deletes the one it replaces.
void setThreadLocale(ZELLocale* l) {
    LocaleMap& m = cvThread2Locale();
    int tid = ZELMutex::getCurrentThreadID();
    ZELLocale* previous = nullptr;
    {
        std::unique_lock lock(m.mutex);
        ZELLocale*& slot = m.locales[tid];
        previous = slot;
        slot = l;
    }
    tlsLocale = l;
    if (previous != l) delete previous;
}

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
    if (symbol.length() == 1 && symbol.charAt(0) > 0 && symbol.charAt(0) < 0x80) {
        return static_cast<char>(symbol.charAt(0));
    }
    UConverter& cnv = ZELString::getDefaultConverter();
    UErrorCode err = U_ZERO_ERROR;
    UConverterFromUCallback oldAction = nullptr;
    const void* oldContext = nullptr;
    ucnv_setFromUCallBack(&cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, &oldAction, &oldContext, &err);
    char bytes[8];
    int32_t n = ucnv_fromUChars(&cnv, bytes, sizeof bytes, symbol.getBuffer(),
                                symbol.length(), &err);
    UErrorCode restoreErr = U_ZERO_ERROR;
    ucnv_setFromUCallBack(&cnv, oldAction, oldContext, nullptr, nullptr, &restoreErr);
    ucnv_reset(&cnv);
    if (U_SUCCESS(err) && n == 1 && bytes[0] != 0) return bytes[0];
    return '.';
}

}  // namespace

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
    if (tlsLocale) return *tlsLocale;
    LocaleMap& m = cvThread2Locale();
    int tid = ZELMutex::getCurrentThreadID();
    {
        std::shared_lock lock(m.mutex);
        auto it = m.locales.find(tid);
        if (it != m.locales.end() && it->second) {
            tlsLocale = it->second;
            return *it->second;
        }
    }
    ZELLocale* l = new ZELLocale(new icu::Locale(icu::Locale::getDefault()));
    setThreadLocale(l);
    return *l;
}

short ZELString::setDefaultLocale(const ZELString& language, const ZELString& country) {
    ZELLocale* l = createLocale(language, country);
    if (!l) return -2;
    setThreadLocale(l);
    return 0;
}
