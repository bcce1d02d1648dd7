// kernel/foundation/zel_strict_text.cc
#include "kernel/foundation/zel_strict_text.h"

#include <unicode/ucnv_err.h>

#include <cstdint>

bool zelStrictToUnits(UConverter& cnv, std::string_view bytes, std::u16string& units) {
    units.clear();
    if (bytes.empty()) return true;
    if (bytes.size() >= static_cast<size_t>(INT32_MAX)) return false;
    UErrorCode status = U_ZERO_ERROR;
    UConverterToUCallback oldAction = nullptr;
    const void* oldContext = nullptr;
    // The stop callback makes ICU fail at the first illegal or unmapped sequence, where its
    // default callback would write a substitute. The caller's callback and context are saved here
    // for the restore below.
    ucnv_setToUCallBack(&cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, &oldAction, &oldContext, &status);
    if (U_FAILURE(status)) return false;
    ucnv_resetToUnicode(&cnv);
    // A code page byte gives at most two UTF-16 units; one more for the terminator.
    units.resize(2 * bytes.size() + 1);
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(&cnv, reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    const bool converted = U_SUCCESS(status);
    ucnv_resetToUnicode(&cnv);
    // The restore needs a status of its own: ICU functions return at once when handed a failed
    // status, so after a bad byte the stop callback would stay installed.
    UErrorCode restore = U_ZERO_ERROR;
    ucnv_setToUCallBack(&cnv, oldAction, oldContext, nullptr, nullptr, &restore);
    if (!converted) return false;
    units.resize(static_cast<size_t>(n));
    return true;
}

// A zero unit is itself a control unit and returns 0, so compare the result with -1. For a, tab, b
// it returns 9, or -1 with whiteSpace set.
int zelFirstControlUnit(std::u16string_view units, bool whiteSpace) {
    for (char16_t unit : units) {
        if (unit >= 0x20) continue;
        if (whiteSpace && (unit == u'\t' || unit == u'\n' || unit == u'\r')) continue;
        return static_cast<int>(unit);
    }
    return -1;
}
