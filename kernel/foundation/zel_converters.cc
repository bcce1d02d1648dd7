// The calling thread's default converter, converter creation and names.
#include <cstdint>
#include <cstring>
#include <new>

#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_string_internal.h"

namespace {

// Destroyed when the library unloads, after the objects made later.
zelstr::ThreadDefaults<UConverter>& cvThread2Converter() {
    static zelstr::ThreadDefaults<UConverter> map;
    return map;
}

// Builds the map while the library loads, not at the first conversion. Statics are destroyed in
// reverse order of construction, which gives the order described above.
[[maybe_unused]] const bool cvMapCreated = (cvThread2Converter(), true);

// The platform's default code page (CCSID 0) in the kernel's own mapping.
const char* const kPlatformDefault = "UTF-8";

}  // namespace

namespace zelstr {
void releaseThreadDefault(UConverter* converter) { ucnv_close(converter); }
}  // namespace zelstr

UConverter& ZELString::getDefaultConverter() {
    return cvThread2Converter().get([] {
        UConverter* c = createConverter(0);
        // The method returns a reference, so a failure cannot be reported as null.
        if (!c) throw std::bad_alloc();   // UTF-8 is built into ICU: only memory can fail
        return c;
    });
}

// Takes over c, which the caller must no longer close. Passing the current default again changes
// nothing; without that test it would be closed while still in use.
void ZELString::setDefaultConverter(UConverter* c) {
    if (!c || c == cvThread2Converter().peek()) return;
    UConverter* previous = cvThread2Converter().exchange(c);
    if (previous) ucnv_close(previous);
}

short ZELString::setDefaultConverter(int codePage) {
    // Created before the old default is touched, so a failure leaves that one in place.
    UConverter* c = createConverter(codePage);
    if (!c) return -2;
    setDefaultConverter(c);
    return 0;
}

short ZELString::setDefaultConverter(const ZELString& name) {
    UConverter* c = createConverter(name);
    if (!c) return -2;
    setDefaultConverter(c);
    return 0;
}

// The replaced converter is returned open and now belongs to the caller, who can put it back with
// setDefaultConverter, which closes the temporary one. Failure shows in rc, as the replaced
// converter may itself be null.
UConverter* ZELString::temporarilyReplaceDefaultConverter(short& rc, int codePage) {
    UConverter* c = createConverter(codePage);
    if (!c) {
        rc = -2;
        return nullptr;
    }
    rc = 0;
    return cvThread2Converter().exchange(c);
}

UConverter* ZELString::createConverter(int codePage) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = codePage == 0 ? ucnv_open(kPlatformDefault, &err)
                                  : ucnv_openCCSID(codePage, UCNV_IBM, &err);
    // ICU warnings do not count as failures, so a converter opened with one is kept.
    if (U_FAILURE(err)) {
        if (c) ucnv_close(c);
        return nullptr;
    }
    return c;
}

UConverter* ZELString::createConverter(const ZELString& name) {
    UErrorCode err = U_ZERO_ERROR;
    // ICU opens its process default for an empty name; ours is UTF-8.
    UConverter* c = ucnv_open(name.empty() ? kPlatformDefault : name.c_str(), &err);
    if (U_FAILURE(err)) {
        if (c) ucnv_close(c);
        return nullptr;
    }
    return c;
}

void ZELString::deleteConverter(UConverter* c) {
    if (c) ucnv_close(c);
}

bool ZELString::toUnits(UConverter& c, const char* bytes, size_t n, std::u16string& out) {
    // ICU takes 32-bit lengths: 2147483648 bytes would turn negative in the cast below, so such
    // input is refused with an empty result.
    if (n > static_cast<size_t>(INT32_MAX)) {
        out.clear();
        return false;
    }
    return zelstr::toUnits(c, bytes, static_cast<int32_t>(n), out);
}

ZELString ZELString::getConverterName(UConverter& c) {
    UErrorCode err = U_ZERO_ERROR;
    const char* name = ucnv_getName(&c, &err);
    if (U_FAILURE(err) || !name) return ZELString();
    for (const char* standard : {"MIME", "IANA"}) {
        // A fresh code for each standard, because ICU functions return at once when handed a
        // failed one. The MIME name wins over the IANA name, and ICU's own name is the last
        // resort.
        UErrorCode e = U_ZERO_ERROR;
        const char* s = ucnv_getStandardName(name, standard, &e);
        if (U_SUCCESS(e) && s && *s) return ZELString(s);
    }
    return ZELString(name);
}

int ZELString::loadICUData() { return 1; }
