// Representations, construction, assignment, concatenation and the Unicode
// caches of ZELString; IString and ZELUESCAPE.
#include "kernel/foundation/zel_string.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include <unicode/ustring.h>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_string_internal.h"

namespace {

// The UTF-16 accessors return this for an empty string, so that they have a terminated text to
// point at without building a cache in the shared empty representation.
const UChar kNoUnits[1] = {0};

char* newBuffer(unsigned bytes) { return new char[bytes]; }

}  // namespace

// ---- shared helpers -----------------------------------------------------------

namespace zelstr {

void reportToUnicodeFailure(UErrorCode err) {
    zelDiagnostic("could not convert to UCS-2 bytes: " + std::string(u_errorName(err)) + "\n");
}

void reportFromUnicodeFailure(UErrorCode err) {
    zelDiagnostic("could not convert UCS-2 bytes: " + std::string(u_errorName(err)) + "\n");
}

namespace {

// Runs an ICU conversion that fills out (preflighting on overflow) and reports
// a failure with report.
template <typename Text, typename Convert>
bool convertInto(Text& out, size_t initialSize, Convert convert, void (*report)(UErrorCode)) {
    out.resize(initialSize);
    // Two attempts are enough: on overflow ICU still returns the full length needed, so the second
    // one runs with exact room. Any other failure is reported and leaves out empty.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t len = convert(out.data(), static_cast<int32_t>(out.size()), &err);
        // A result that fills the buffer exactly has no terminator and is run again too: 4 units
        // into a capacity of 4 resize it to 5.
        if (err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING) {
            out.resize(static_cast<size_t>(len) + 1);
            continue;
        }
        if (U_FAILURE(err)) {
            report(err);
            break;
        }
        out.resize(static_cast<size_t>(len));
        return true;
    }
    out.clear();
    return false;
}

}  // namespace

// The first guess is one unit per byte plus the terminator; convertInto grows it if the code page
// needs more. Nothing to convert counts as success, so false means that ICU failed and out is
// empty.
bool toUnits(UConverter& cnv, const char* src, int32_t n, std::u16string& out) {
    out.clear();
    if (n <= 0) return true;
    return convertInto(
        out, static_cast<size_t>(n) + 1,
        [&](UChar* dst, int32_t cap, UErrorCode* err) { return ucnv_toUChars(&cnv, dst, cap, src, n, err); },
        reportToUnicodeFailure);
}

// Sized for the converter's longest character, so 5 units in a code page of at most 2 bytes per
// character start with 11 bytes. The result is cut to the real length afterwards.
bool fromUnits(UConverter& cnv, const UChar* src, int32_t n, std::string& out) {
    out.clear();
    if (n <= 0) return true;
    return convertInto(
        out, static_cast<size_t>(n) * ucnv_getMaxCharSize(&cnv) + 1,
        [&](char* dst, int32_t cap, UErrorCode* err) { return ucnv_fromUChars(&cnv, dst, cap, src, n, err); },
        reportFromUnicodeFailure);
}

// Swaps in place, so a second call undoes the first: 0x1234 becomes 0x3412. The cast drops the
// bits that the left shift pushes above 16.
void swapUnits(UChar* units, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        units[i] = static_cast<UChar>((units[i] >> 8) | (units[i] << 8));
    }
}

// Does nothing unless the cache holds the opposite UTF-16 order; an absent or UTF-8 cache stays as
// it is. The terminator is not swapped, since zero reads the same in both orders.
void orderUnits(ZELStringRep& r, ZELCachedStringRep order) {
    ZELCachedStringRep other = order == ZEL_CACHE_UTF16LE ? ZEL_CACHE_UTF16BE : ZEL_CACHE_UTF16LE;
    if (r.cacheState != other) return;
    swapUnits(reinterpret_cast<UChar*>(r.cache), r.cacheLength / 2);
    r.cacheState = order;
}

}  // namespace zelstr

// ---- ZELStringRep ---------------------------------------------------------------

ZELStringRep::ZELStringRep()
    : refs(0), ownsBuffer(0), textLength(0), buffer(nullptr), cacheLength(0),
      cache(nullptr), cacheState(ZEL_CACHE_NONE), bufferCapacity(0), cacheCapacity(0) {}

// Starts with one reference, which belongs to the creator. Only the terminator is written; the n
// bytes before it are uninitialised until the caller fills them.
ZELStringRep::ZELStringRep(unsigned n)
    : refs(1), ownsBuffer(1), textLength(n), buffer(nullptr), cacheLength(0),
      cache(nullptr), cacheState(ZEL_CACHE_NONE), bufferCapacity(capacity(n)),
      cacheCapacity(0) {
    buffer = newBuffer(bufferCapacity);
    buffer[n] = '\0';
}

// The destructor frees cacheBuf with delete[] whatever owns says, so it must come from new char[].
// buf is freed only when owns is set. With no buf the capacity is 0, which makes repFromCache
// allocate a buffer.
ZELStringRep::ZELStringRep(unsigned length, char* buf, unsigned cacheLen, char* cacheBuf,
                           ZELCachedStringRep state, int owns)
    : refs(1), ownsBuffer(owns), textLength(length), buffer(buf), cacheLength(cacheLen),
      cache(cacheBuf), cacheState(state), bufferCapacity(owns && buf ? capacity(length) : 0),
      cacheCapacity(cacheBuf ? capacity(cacheLen) : 0) {}

// The copy always owns its buffer, even when other only links to one. The cache is copied with its
// terminator, one byte for UTF-8 and two for UTF-16, because the accessors hand it out as
// terminated text.
ZELStringRep::ZELStringRep(const ZELStringRep& other, int keepCache)
    : refs(1), ownsBuffer(1), textLength(other.textLength), buffer(nullptr), cacheLength(0),
      cache(nullptr), cacheState(ZEL_CACHE_NONE), bufferCapacity(capacity(other.textLength)),
      cacheCapacity(0) {
    buffer = newBuffer(bufferCapacity);
    std::memcpy(buffer, other.buffer, textLength);
    buffer[textLength] = '\0';
    if (keepCache && other.cacheState != ZEL_CACHE_NONE && other.cache) {
        unsigned terminator = other.cacheState == ZEL_CACHE_UTF8 ? 1 : 2;
        cacheCapacity = capacity(other.cacheLength + terminator);
        cache = newBuffer(cacheCapacity);
        std::memcpy(cache, other.cache, other.cacheLength + terminator);
        cacheLength = other.cacheLength;
        cacheState = other.cacheState;
    }
}

ZELStringRep::~ZELStringRep() {
    if (ownsBuffer) delete[] buffer;
    delete[] cache;
}

void ZELStringRep::addRef() { refs.fetch_add(1, std::memory_order_relaxed); }

// fetch_sub returns the count before the subtraction, so 1 means that this was the last reference.
// The acquire-release order makes writes done under other references visible before the delete.
void ZELStringRep::removeRef() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// The smallest power of two from 16 up that is greater than n, so a terminator fits after n bytes:
// 15 gives 16, 16 gives 32. The limit also ends the loop: from 0x80000000 on, c would shift to 0
// and never pass n.
unsigned ZELStringRep::capacity(unsigned n) {
    if (n >= 0x80000000u) throw std::bad_alloc();
    unsigned c = 16;
    while (c <= n) c <<= 1;
    return c;
}

ZELStringRep* ZELStringRep::emptyStringRep() {
    // Created once (thread-safe static initialisation); the static holds the
    // first reference for good, so the representation is never freed.
    static ZELStringRep* const empty = new ZELStringRep(0u);
    empty->addRef();
    return empty;
}

// Overwrites bytes without changing the length or the terminator. The range must lie inside the
// text and the representation must be unshared, as nothing is checked here. Marking the cache as
// absent keeps its memory, which resizeCache can use again.
void ZELStringRep::replace(unsigned pos, unsigned n, const char* src, unsigned srcPos) {
    std::memmove(buffer + pos, src + srcPos, n);
    cacheState = ZEL_CACHE_NONE;
}

void ZELStringRep::replace(unsigned pos, unsigned n, char c) {
    std::memset(buffer + pos, c, n);
    cacheState = ZEL_CACHE_NONE;
}

// Opens a gap by moving the tail up: for abcd, from 1 to 3 leaves room for two bytes and the
// length becomes 6. The buffer must already be large enough, and the terminator moves only if n
// counts it.
void ZELStringRep::moveBack(unsigned from, unsigned n, unsigned to) {
    std::memmove(buffer + to, buffer + from, n);
    textLength += to - from;
    cacheState = ZEL_CACHE_NONE;
}

void ZELStringRep::moveFront(unsigned from, unsigned n, unsigned to) {
    std::memmove(buffer + to, buffer + from, n);
    textLength -= from - to;
    cacheState = ZEL_CACHE_NONE;
}

// Closes a gap in the UTF-16 cache alone. Positions and n count units while cacheLength counts
// bytes, hence the factor 2. The state is kept because the cache is still valid UTF-16 in the same
// order.
void ZELStringRep::moveFrontU(unsigned from, unsigned n, unsigned to) {
    UChar* units = reinterpret_cast<UChar*>(cache);
    std::memmove(units + to, units + from, n * sizeof(UChar));
    cacheLength -= 2 * (from - to);
}

// Bytes compare as signed values, so those from 0x80 up sort before ASCII: 0xE9 is -23 and comes
// before a, which is 97. Zero bytes are compared like others, and a text that is a prefix of the
// other comes first.
int ZELStringRep::compare(const ZELStringRep& other) const {
    unsigned n = textLength < other.textLength ? textLength : other.textLength;
    for (unsigned i = 0; i < n; ++i) {
        signed char a = static_cast<signed char>(buffer[i]);
        signed char b = static_cast<signed char>(other.buffer[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (textLength == other.textLength) return 0;
    return textLength < other.textLength ? -1 : 1;
}

// Makes room for more than n bytes and does not preserve the old content. The pointer is cleared
// before the allocation, so that if it throws, the destructor does not free the old cache twice.
void ZELStringRep::resizeCache(unsigned n) {
    if (cache && cacheCapacity >= n + 1) return;
    delete[] cache;
    cache = nullptr;
    cacheCapacity = capacity(n);
    cache = newBuffer(cacheCapacity);
}

// ---- construction ---------------------------------------------------------------

thread_local int ZELString::cvValid = 1;

ZELString::ZELString() : rep(ZELStringRep::emptyStringRep()) {}

ZELString::ZELString(const char* s) : ZELString(s, s ? static_cast<unsigned>(std::strlen(s)) : 0u) {}

ZELString::ZELString(const char* s, unsigned n) : rep(nullptr) {
    if (!s || n == 0) {
        rep = ZELStringRep::emptyStringRep();
        return;
    }
    rep = new ZELStringRep(n);
    std::memcpy(rep->buffer, s, n);
}

ZELString::ZELString(unsigned n, char c) : rep(nullptr) {
    if (n == 0) {
        rep = ZELStringRep::emptyStringRep();
        return;
    }
    rep = new ZELStringRep(n);
    std::memset(rep->buffer, c, n);
}

ZELString::ZELString(const ZELString& s, unsigned pos, unsigned len) : rep(nullptr) {
    if (len == 0) {
        rep = ZELStringRep::emptyStringRep();
    } else if (pos == 0 && len == npos) {
        s.rep->addRef();
        rep = s.rep;
    } else {
        // Takes the representation out of the temporary without counting references. The temporary
        // gets the empty one in exchange, because its destructor releases whatever it holds.
        ZELString sub = s.substr(pos, len);
        rep = sub.rep;
        sub.rep = ZELStringRep::emptyStringRep();
    }
}

ZELString::ZELString(const ZELUTF8ptr& p, UConverter& cnv)
    : ZELString(p, p.ptr ? static_cast<unsigned>(std::strlen(p.ptr)) : 0u, cnv) {}

ZELString::ZELString(const ZELUTF8ptr& p, unsigned n, UConverter& cnv) : rep(nullptr) {
    if (!p.ptr || n == 0) {
        rep = ZELStringRep::emptyStringRep();
        return;
    }
    // With a UTF-8 converter the bytes already are in the string's code page and are copied
    // unchecked. Otherwise they go through UTF-16, where ill-formed sequences become U+FFFD before
    // the conversion to the code page.
    if (isUTF8Converter(cnv)) {
        rep = new ZELStringRep(n);
        std::memcpy(rep->buffer, p.ptr, n);
        return;
    }
    UErrorCode err = U_ZERO_ERROR;
    int32_t units = 0;
    // UTF-8 never needs more units than bytes.
    std::u16string u(static_cast<size_t>(n) + 1, u'\0');
    u_strFromUTF8WithSub(u.data(), static_cast<int32_t>(u.size()), &units, p.ptr,
                         static_cast<int32_t>(n), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) {
        zelstr::reportToUnicodeFailure(err);
        rep = ZELStringRep::emptyStringRep();
        return;
    }
    rep = repFromUnits(u.data(), static_cast<unsigned>(units), 0, cnv);
}

ZELString::ZELString(const ZELUTF16ptr& p, UConverter& cnv)
    : ZELString(p, p.ptr ? wcslen(p.ptr) : 0u, cnv) {}

ZELString::ZELString(const ZELUTF16ptr& p, unsigned n, UConverter& cnv)
    : rep(repFromUnits(p.ptr, p.ptr ? n : 0u, 0, cnv)) {}

ZELString::ZELString(const ZELUTF16BEptr& p, UConverter& cnv)
    : ZELString(p, p.ptr ? wcslen(p.ptr) : 0u, cnv) {}

ZELString::ZELString(const ZELUTF16BEptr& p, unsigned n, UConverter& cnv)
    : rep(repFromUnits(p.ptr, p.ptr ? n : 0u, 1, cnv)) {}

ZELString::ZELString(const ZELUTF16LEptr& p, UConverter& cnv)
    : ZELString(p, p.ptr ? wcslen(p.ptr) : 0u, cnv) {}

ZELString::ZELString(const ZELUTF16LEptr& p, unsigned n, UConverter& cnv)
    : rep(repFromUnits(p.ptr, p.ptr ? n : 0u, 0, cnv)) {}

ZELString::ZELString(const ZELUESCAPE& e, UConverter& cnv)
    : rep(repFromUnits(e.asUTF16(), e.unitCount(), 0, cnv)) {}

ZELString::~ZELString() { rep->removeRef(); }

// Builds the UTF-16 cache first and derives the code page text from it, so the new string starts
// with a valid cache. swap is set for big-endian input; the cache is then labelled UTF16LE and
// read by ICU in host order, which relies on a little-endian host. The caller owns one reference
// to the result.
ZELStringRep* ZELString::repFromUnits(const UChar* u, unsigned n, int swap, UConverter& cnv) {
    if (n == 0) return ZELStringRep::emptyStringRep();
    unsigned cacheBytes = 2 * n;
    char* cache = newBuffer(ZELStringRep::capacity(cacheBytes + 1));
    std::memcpy(cache, u, cacheBytes);
    UChar* units = reinterpret_cast<UChar*>(cache);
    units[n] = 0;
    if (swap) zelstr::swapUnits(units, n);
    ZELStringRep* r = new ZELStringRep(0, nullptr, cacheBytes, cache, ZEL_CACHE_UTF16LE, 1);
    r->cacheCapacity = ZELStringRep::capacity(cacheBytes + 1);
    ZELString s(r);
    s.repFromCache(cnv);
    // A conversion that fails or yields no bytes ends as the shared empty representation, so that
    // empty text does not carry a cache of its own.
    if (s.rep->textLength == 0) return ZELStringRep::emptyStringRep();   // s frees r
    s.rep->addRef();
    return s.rep;   // s drops its reference, the caller keeps one
}

// Takes over a reference that the caller already holds: a new representation comes with one, a
// shared one needs addRef first. The old representation is released last, once rep no longer
// points to it.
void ZELString::adopt(ZELStringRep* r) {
    ZELStringRep* old = rep;
    rep = r;
    old->removeRef();
}

const ZELString ZELString::linkBuffer(const char* buf) {
    return linkBuffer(buf, buf ? static_cast<unsigned>(std::strlen(buf)) : 0u);
}

// Copies nothing, so buf must outlive the result and every string that shares its representation.
// The const_cast is bearable because an unowned buffer is copied before it is changed, in
// makeRepUnshared and append.
const ZELString ZELString::linkBuffer(const char* buf, unsigned n) {
    if (!buf || n == 0) return ZELString();
    return ZELString(new ZELStringRep(n, const_cast<char*>(buf), 0, nullptr, ZEL_CACHE_NONE, 0));
}

ZELString ZELString::fromUnicodeChar(unsigned short u, UConverter& cnv) {
    UChar unit = static_cast<UChar>(u);
    return ZELString(repFromUnits(&unit, 1, 0, cnv));
}

unsigned ZELString::wcslen(const unsigned short* p) {
    unsigned n = 0;
    while (p[n]) ++n;
    return n;
}

unsigned ZELString::wcslen(const UChar* p) {
    unsigned n = 0;
    while (p[n]) ++n;
    return n;
}

// ---- assignment and concatenation ------------------------------------------------

ZELString& ZELString::operator=(const ZELString& s) {
    if (rep != s.rep) {
        s.rep->addRef();
        adopt(s.rep);
    }
    return *this;
}

ZELString& ZELString::operator=(char c) {
    ZELStringRep* r = new ZELStringRep(1u);
    r->buffer[0] = c;
    adopt(r);
    return *this;
}

ZELString& ZELString::append(const ZELString& s) {
    unsigned n = s.rep->textLength;
    if (n == 0) return *this;
    unsigned old = rep->textLength;
    if (static_cast<unsigned long>(old) + n >= 0x80000000ul) throw std::bad_alloc();
    unsigned joined = old + n;
    // Appending in place needs a sole reference and an owned buffer. Capacities are powers of two,
    // so with 16 bytes a joined length of 15 still fits, while 16 needs a new buffer of 32.
    if (rep->refs.load(std::memory_order_acquire) == 1 && rep->ownsBuffer &&
        rep->bufferCapacity >= ZELStringRep::capacity(joined)) {
        // s may be this string: its bytes [0, old) do not overlap [old, joined).
        std::memcpy(rep->buffer + old, s.rep->buffer, n);
        rep->buffer[joined] = '\0';
        rep->textLength = joined;
        rep->cacheState = ZEL_CACHE_NONE;
        return *this;
    }
    ZELStringRep* r = new ZELStringRep(joined);
    std::memcpy(r->buffer, rep->buffer, old);
    std::memcpy(r->buffer + old, s.rep->buffer, n);
    // Comes after both copies, because adopt may free the old representation, and s may be this
    // very string.
    adopt(r);
    return *this;
}

ZELString& ZELString::append(unsigned n, char c) {
    if (n == 0) return *this;
    ZELString fill(n, c);
    return append(fill);
}

ZELString operator+(const ZELString& a, const ZELString& b) {
    // The copy shares a's representation, so an append of any bytes finds two references and
    // builds a new one; a stays unchanged.
    ZELString r(a);
    r.append(b);
    return r;
}

ZELString operator+(const ZELString& a, const char* s) {
    ZELString r(a);
    r.append(ZELString::linkBuffer(s));
    return r;
}

ZELString operator+(const char* s, const ZELString& a) {
    if (s == nullptr || *s == '\0') return a;
    ZELString r(s);
    r.append(a);
    return r;
}

bool operator==(const ZELString& a, const ZELString& b) {
    // Comparing lengths first keeps memcmp inside both buffers, and zero bytes within the text
    // count. Unlike compare, this does not stop early when both strings share one representation.
    return a.length() == b.length() && std::memcmp(a.c_str(), b.c_str(), a.length()) == 0;
}

bool operator==(const ZELString& a, const char* s) {
    // A null pointer equals the empty string, in line with the constructor from const char*.
    if (!s) return a.length() == 0;
    size_t n = std::strlen(s);
    return a.length() == n && std::memcmp(a.c_str(), s, n) == 0;
}

// ---- access ---------------------------------------------------------------------

char& ZELString::operator[](unsigned i) {
    // The empty string gets a buffer of its own here too, since its static reference keeps the
    // count above 1. The cache is marked absent now, not at the write, so write through the
    // reference before the string is copied or a Unicode accessor is called.
    makeRepUnshared(1);
    rep->cacheState = ZEL_CACHE_NONE;
    return rep->buffer[i];
}

unsigned ZELString::capacity() const {
    return rep->ownsBuffer ? rep->bufferCapacity : rep->textLength;
}

// Call this before writing to the buffer, otherwise the change would show in every string that
// shares it. A caller that is about to change the text can pass 0 to spare the copy of the cache.
void ZELString::makeRepUnshared(int keepCache) {
    // A linked buffer is never written, so it counts as shared.
    if (rep->refs.load(std::memory_order_acquire) > 1 || !rep->ownsBuffer) {
        adopt(new ZELStringRep(*rep, keepCache));
    }
}

int ZELString::compare(const ZELString& s) const {
    if (rep == s.rep) return 0;
    return rep->compare(*s.rep);
}

// Counts UTF-16 units, not characters: one outside the basic plane counts as 2. A UTF-8 cache is
// replaced by a UTF-16 one on the way, which ends the life of a pointer that asUTF8 returned from
// it.
unsigned ZELString::ulength() const {
    if (rep->textLength == 0) return 0;
    if (rep->cacheState != ZEL_CACHE_UTF16LE && rep->cacheState != ZEL_CACHE_UTF16BE) {
        repCacheUCS(getDefaultConverter());
    }
    return rep->cacheLength / 2;
}

// ---- Unicode caches -----------------------------------------------------------------
// The empty string never builds a cache: its representation is shared by all
// threads, so it must not be written.

void ZELString::repCacheUCS(UConverter& cnv) const {
    ZELStringRep* r = rep;
    if (r->textLength == 0) return;
    if (r->cacheState == ZEL_CACHE_UTF16LE || r->cacheState == ZEL_CACHE_UTF16BE) return;
    if (r->cacheState == ZEL_CACHE_UTF8) {
        // UTF-8 never needs more units than bytes.
        unsigned bytes = ZELStringRep::capacity(2 * r->cacheLength + 2);
        // The UTF-16 text goes into a fresh buffer because the old cache is the source of the
        // conversion. It can be freed only after that.
        char* fresh = newBuffer(bytes);
        UErrorCode err = U_ZERO_ERROR;
        int32_t units = 0;
        u_strFromUTF8WithSub(reinterpret_cast<UChar*>(fresh), static_cast<int32_t>(bytes / 2),
                             &units, r->cache, static_cast<int32_t>(r->cacheLength), 0xFFFD,
                             nullptr, &err);
        if (U_FAILURE(err)) {
            zelstr::reportToUnicodeFailure(err);
            units = 0;
        }
        reinterpret_cast<UChar*>(fresh)[units] = 0;
        delete[] r->cache;
        r->cache = fresh;
        r->cacheCapacity = bytes;
        r->cacheLength = 2 * static_cast<unsigned>(units);
        r->cacheState = ZEL_CACHE_UTF16LE;
        return;
    }
    std::u16string units;
    zelstr::toUnits(cnv, r->buffer, static_cast<int32_t>(r->textLength), units);
    // The argument is one more than the text's bytes, so the capacity covers the two-byte
    // terminator: 3 units pass 7 and need 8 bytes. If the conversion failed, units is empty and an
    // empty cache is stored.
    r->resizeCache(2 * static_cast<unsigned>(units.size()) + 1);
    std::memcpy(r->cache, units.c_str(), 2 * (units.size() + 1));
    r->cacheLength = 2 * static_cast<unsigned>(units.size());
    r->cacheState = ZEL_CACHE_UTF16LE;
}

// A representation has one cache, so the UTF-8 text replaces the UTF-16 one and earlier asUTF16
// pointers become invalid. The empty string must not get here, as its representation would be
// written; asUTF8 returns before that.
void ZELString::repCacheUTF8(UConverter& cnv) const {
    ZELStringRep* r = rep;
    if (r->cacheState == ZEL_CACHE_UTF8) return;
    repCacheUCS(cnv);
    zelstr::orderUnits(*r, ZEL_CACHE_UTF16LE);
    unsigned n = r->cacheLength / 2;
    UChar* units = reinterpret_cast<UChar*>(r->cache);
    // A unit takes at most 3 bytes in UTF-8; a surrogate pair takes 4 for its two units. The extra
    // byte is for the terminator.
    unsigned bytes = ZELStringRep::capacity(3 * n + 1);
    char* fresh = newBuffer(bytes);
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8WithSub(fresh, static_cast<int32_t>(bytes), &len, units,
                       static_cast<int32_t>(n), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) {
        zelstr::reportFromUnicodeFailure(err);
        len = 0;
    }
    fresh[len] = '\0';
    delete[] r->cache;
    r->cache = fresh;
    r->cacheCapacity = bytes;
    r->cacheLength = static_cast<unsigned>(len);
    r->cacheState = ZEL_CACHE_UTF8;
}

// The reverse of repCacheUCS: rewrites the code page text from the cache, which must hold UTF-16.
// The cache stays valid, as it is the source. The buffer is written without a check for sharing,
// so the caller must hold the only reference.
void ZELString::repFromCache(UConverter& cnv) {
    ZELStringRep* r = rep;
    zelstr::orderUnits(*r, ZEL_CACHE_UTF16LE);
    unsigned n = r->cacheLength / 2;
    UChar* units = reinterpret_cast<UChar*>(r->cache);
    std::string text;
    zelstr::fromUnits(cnv, units, static_cast<int32_t>(n), text);
    unsigned len = static_cast<unsigned>(text.size());
    unsigned needed = ZELStringRep::capacity(len);
    // A linked buffer is replaced but not freed, since it belongs to someone else. From here on
    // the representation owns its buffer.
    if (!r->ownsBuffer || r->bufferCapacity < needed) {
        if (r->ownsBuffer) delete[] r->buffer;
        r->buffer = newBuffer(needed);
        r->bufferCapacity = needed;
        r->ownsBuffer = 1;
    }
    std::memcpy(r->buffer, text.data(), len);
    r->buffer[len] = '\0';
    r->textLength = len;
}

// Compares ICU's canonical converter name, so aliases of UTF-8 are recognised. A failure to get
// the name counts as not UTF-8, which leads to the ordinary conversion.
bool ZELString::isUTF8Converter(UConverter& cnv) {
    UErrorCode err = U_ZERO_ERROR;
    const char* name = ucnv_getName(&cnv, &err);
    return U_SUCCESS(err) && name && std::strcmp(name, "UTF-8") == 0;
}

const UChar* ZELString::asUTF16(UConverter& cnv) const { return asUTF16LE(cnv); }

const UChar* ZELString::asUTF16LE(UConverter& cnv) const {
    if (rep->textLength == 0) return kNoUnits;
    repCacheUCS(cnv);
    zelstr::orderUnits(*rep, ZEL_CACHE_UTF16LE);
    return reinterpret_cast<const UChar*>(rep->cache);
}

// Swaps the shared cache in place, so a pointer obtained earlier from asUTF16LE now shows swapped
// units, also when it came from a copy of this string. Use up one result before asking for the
// other order.
const UChar* ZELString::asUTF16BE(UConverter& cnv) const {
    if (rep->textLength == 0) return kNoUnits;
    repCacheUCS(cnv);
    zelstr::orderUnits(*rep, ZEL_CACHE_UTF16BE);
    return reinterpret_cast<const UChar*>(rep->cache);
}

const char* ZELString::asUTF8(UConverter& cnv) const {
    // With a UTF-8 converter the text itself is the answer and no cache is built. For a linked
    // buffer this is the caller's own memory, terminated only if the caller terminated it.
    if (rep->textLength == 0 || isUTF8Converter(cnv)) return rep->buffer;
    repCacheUTF8(cnv);
    return rep->cache;
}

// ---- IString --------------------------------------------------------------------

IString IString::operator+(const IString& s) const {
    IString r(*this);
    r.append(s);
    return r;
}

IString IString::operator+(const char* s) const {
    IString r(*this);
    r.append(ZELString::linkBuffer(s));
    return r;
}

IString IString::lineFrom(std::istream& in, char delimiter) {
    IString line;
    getline(in, line, delimiter);
    return line;
}

// ---- ZELUESCAPE -------------------------------------------------------------------

ZELUESCAPE::ZELUESCAPE(const char* t) : text(t), units(nullptr), nbUnits(0) {}

ZELUESCAPE::~ZELUESCAPE() { delete[] units; }

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

const UChar* ZELUESCAPE::asUTF16() const {
    if (units) return units;
    size_t n = text ? std::strlen(text) : 0;
    units = new UChar[n + 1];
    unsigned out = 0;
    for (size_t i = 0; i < n;) {
        // The bound lets the last digit fall on the terminator, which hexValue rejects. A
        // malformed escape is kept as plain text, starting with its backslash. A doubled backslash
        // is no escape either: the first is copied, and the second can still start one.
        if (text[i] == '\\' && i + 5 < n + 1 && text[i + 1] == 'u') {
            int value = 0;
            bool ok = true;
            for (size_t k = 2; k < 6; ++k) {
                int h = hexValue(text[i + k]);   // stops at the NUL, which is not hex
                if (h < 0) { ok = false; break; }
                value = value * 16 + h;
            }
            if (ok) {
                units[out++] = static_cast<UChar>(value);
                i += 6;
                continue;
            }
        }
        // Other bytes become the unit of the same value. Without the unsigned cast, 0xE9 would be
        // sign-extended to 0xFFE9 where char is signed.
        units[out++] = static_cast<UChar>(static_cast<unsigned char>(text[i]));
        ++i;
    }
    units[out] = 0;
    nbUnits = out;
    return units;
}

// Decodes first, because the count is 0 until then; the calls may thus come in either order. An
// escape for zero yields a zero unit, so the length cannot be found by searching for the
// terminator.
unsigned ZELUESCAPE::unitCount() const {
    asUTF16();
    return nbUnits;
}
