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

// Process-wide map from thread id to a per-thread default (converter,
// locale) that the map owns. The map is the source of truth: lookups are safe
// while other threads insert, and entries are replaced but never removed, so a
// reused thread id finds the earlier thread's entry. A thread_local copy of the
// calling thread's entry saves the lookup; only the owning thread changes its
// entry, through exchange, which keeps both in step.
template <typename T>
class ThreadDefaults {
public:
    // The calling thread's entry, or null.
    T* peek() {
        if (cached) return cached;
        int tid = ZELMutex::getCurrentThreadID();
        std::shared_lock lock(mutex);
        auto it = entries.find(tid);
        if (it == entries.end()) return nullptr;
        cached = it->second;
        return cached;
    }

    // The calling thread's entry; make() gives one to a thread without.
    template <typename Make>
    T& get(Make make) {
        if (T* found = peek()) return *found;
        T* made = make();
        exchange(made);
        return *made;
    }

    // Makes value the calling thread's entry; returns the entry it replaced.
    T* exchange(T* value) {
        int tid = ZELMutex::getCurrentThreadID();
        T* previous = nullptr;
        {
            std::unique_lock lock(mutex);
            T*& slot = entries[tid];
            previous = slot;
            slot = value;
        }
        cached = value;
        return previous;
    }

private:
    std::shared_mutex mutex;
    std::map<int, T*> entries;
    static inline thread_local T* cached = nullptr;
};

}  // namespace zelstr

#endif
