// kernel/foundation/zel_string_internal.h
// Helpers shared by the string, code-page and number-text sources of the
// kernel. Not part of the public interface.
#ifndef ZEL_STRING_INTERNAL_H
#define ZEL_STRING_INTERNAL_H

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include "kernel/foundation/zel_mutex.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_thread_slot.h"

namespace zelstr {

// Text of the standard-error lines that report failed conversions.
void reportToUnicodeFailure(UErrorCode err);
void reportFromUnicodeFailure(UErrorCode err);

// n bytes in cnv's code page to host-order UTF-16 (ICU's default
// substitution for unmappable bytes). false, with the error line written, on
// failure; out is then empty.
bool toUnits(UConverter& cnv, const char* src, int32_t n, std::u16string& out);
// n host-order UTF-16 units to cnv's code page, as toUnits.
bool fromUnits(UConverter& cnv, const UChar* src, int32_t n, std::string& out);

void swapUnits(UChar* units, unsigned n);

// Puts a UTF-16 cache held in the other byte order into order
// (ZEL_CACHE_UTF16LE or ZEL_CACHE_UTF16BE); any other cache stays as it is.
void orderUnits(ZELStringRep& r, ZELCachedStringRep order);

// A blank of the text operations: U+0020 or what ICU calls white space.
inline bool isBlank(UChar32 c) { return c == 0x20 || u_isWhitespace(c); }

// White space of the C locale, whatever the process locale.
inline bool isCSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Frees a per-thread default that a ThreadDefaults holds.
void releaseThreadDefault(UConverter* converter);   // zel_converters.cc
void releaseThreadDefault(ZELLocale* locale);       // zel_locale.cc

// Per-thread defaults (converter, locale) that the holder owns: a thread's
// entry is freed when the thread ends, every entry when the library unloads
// (ZELThreadSlot). Only the calling thread reads or changes its entry.
template <typename T>
class ThreadDefaults {
public:
    // The calling thread's entry, or null.
    T* peek() {
        Holder* holder = slot.peek();
        return holder != nullptr ? holder->value : nullptr;
    }

    // The calling thread's entry; make() gives one to a thread without.
    template <typename Make>
    T& get(Make make) {
        if (T* found = peek()) return *found;
        T* made = make();
        try {
            exchange(made);
        } catch (...) {
            releaseThreadDefault(made);
            throw;
        }
        return *made;
    }

    // Makes value the calling thread's entry; returns the entry it replaced,
    // which the caller now owns.
    T* exchange(T* value) {
        Holder& holder = slot.get();
        T* previous = holder.value;
        holder.value = value;
        return previous;
    }

private:
    struct Holder {
        T* value = nullptr;
        ~Holder() {
            if (value != nullptr) releaseThreadDefault(value);
        }
    };
    ZELThreadSlot<Holder> slot;
};

}  // namespace zelstr

#endif
