// The calling thread's default converter, converter creation and names.
// The map from thread id to converter is the source of truth; a thread_local
// copy of the calling thread's entry saves the lookup on per-row paths and is
// updated by every call that changes the entry (only the owning thread does).
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "kernel/foundation/zel_mutex.h"
#include "kernel/foundation/zel_string.h"

namespace {

struct ConverterMap {
    std::shared_mutex mutex;
    std::map<int, UConverter*> converters;   // owns the converters; never shrinks
};

ConverterMap& cvThread2Converter() {
    static ConverterMap* const map = new ConverterMap;   // lives until the process ends
    return *map;
}

thread_local UConverter* tlsConverter = nullptr;

// Makes c the calling thread's entry and returns the entry it replaced.
UConverter* exchangeThreadConverter(UConverter* c) {
    ConverterMap& m = cvThread2Converter();
    int tid = ZELMutex::getCurrentThreadID();
    UConverter* previous = nullptr;
    {
        std::unique_lock lock(m.mutex);
        UConverter*& slot = m.converters[tid];
        previous = slot;
        slot = c;
    }
    tlsConverter = c;
    return previous;
}

const char* const kPlatformDefault = "UTF-8";

[[maybe_unused]] const bool cvMapsCreated = (cvThread2Converter(), true);

}  // namespace

UConverter& ZELString::getDefaultConverter() {
    if (tlsConverter) return *tlsConverter;
    ConverterMap& m = cvThread2Converter();
    int tid = ZELMutex::getCurrentThreadID();
    {
        std::shared_lock lock(m.mutex);
        auto it = m.converters.find(tid);
        if (it != m.converters.end() && it->second) {
            tlsConverter = it->second;
            return *it->second;
        }
    }
    UConverter* c = createConverter(0);
    if (!c) throw std::bad_alloc();   // UTF-8 is built into ICU: only memory can fail
    exchangeThreadConverter(c);
    return *c;
}

void ZELString::setDefaultConverter(UConverter* c) {
    if (!c) return;
    if (tlsConverter == c) return;
    UConverter* previous = exchangeThreadConverter(c);
    if (previous && previous != c) ucnv_close(previous);
}

short ZELString::setDefaultConverter(int codePage) {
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

UConverter* ZELString::temporarilyReplaceDefaultConverter(short& rc, int codePage) {
    UConverter* c = createConverter(codePage);
    if (!c) {
        rc = -2;
        return nullptr;
    }
    rc = 0;
    return exchangeThreadConverter(c);
}

UConverter* ZELString::createConverter(int codePage) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = codePage == 0 ? ucnv_open(kPlatformDefault, &err)
                                  : ucnv_openCCSID(codePage, UCNV_IBM, &err);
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

ZELString ZELString::getConverterName(UConverter& c) {
    UErrorCode err = U_ZERO_ERROR;
    const char* name = ucnv_getName(&c, &err);
    if (U_FAILURE(err) || !name) return ZELString();
    for (const char* standard : {"MIME", "IANA"}) {
        UErrorCode e = U_ZERO_ERROR;
        const char* s = ucnv_getStandardName(name, standard, &e);
        if (U_SUCCESS(e) && s && *s) return ZELString(s);
    }
    return ZELString(name);
}

int ZELString::loadICUData() { return 1; }
