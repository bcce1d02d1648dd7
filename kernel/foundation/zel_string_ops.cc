// Text operations of ZELString on the UTF-16 form (search, substrings,
// insertion, replacement, case, justification, words, blanks), stream input
// and the blank helpers on C strings.
#include <cstring>
#include <istream>
#include <string>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_string_internal.h"
#include "kernel/foundation/zel_unls.h"

namespace {

// Position after the code point at i, and whether that code point is a blank.
bool blankAt(const UChar* u, unsigned n, unsigned& i) {
    UChar32 c;
    // U16_NEXT moves i by one unit, or by two over a surrogate pair. The scanning loops therefore
    // pass a copy and keep it only when the code point belongs to the run.
    U16_NEXT(u, i, n, c);
    return zelstr::isBlank(c);
}

// Returns the first position from i that is not a blank, or n when only blanks follow. An i at or
// beyond n comes back unchanged.
unsigned skipBlanks(const UChar* u, unsigned n, unsigned i) {
    while (i < n) {
        unsigned next = i;
        if (!blankAt(u, n, next)) break;
        i = next;
    }
    return i;
}

unsigned skipWord(const UChar* u, unsigned n, unsigned i) {
    while (i < n) {
        unsigned next = i;
        if (blankAt(u, n, next)) break;
        i = next;
    }
    return i;
}

// Start of the trailing run of blanks.
unsigned trailingBlanksStart(const UChar* u, unsigned n) {
    // Walks back by whole code points, so the result never splits a surrogate pair. It is n when
    // the text doesn't end in a blank and 0 when there are only blanks: "ab  " (4 units) gives 2.
    unsigned end = n;
    while (end > 0) {
        unsigned prev = end;
        UChar32 c;
        U16_PREV(u, 0, prev, c);
        if (!zelstr::isBlank(c)) break;
        end = prev;
    }
    return end;
}

}  // namespace

// ---- UTF-16 editing ------------------------------------------------------------------

const UChar* ZELString::unitsOf(UConverter& cnv, unsigned& n) const {
    // The pointer leads into this string's cache, so it must not be used after editableUnits or
    // commitUnits, which may replace that buffer.
    const UChar* u = asUTF16(cnv);
    n = rep->textLength == 0 ? 0 : rep->cacheLength / 2;
    return u;
}

// First half of an edit: the caller changes the returned units in place and then calls
// commitUnits. Until then the narrow text and the cached units may disagree.
UChar* ZELString::editableUnits(UConverter& cnv, unsigned extra, unsigned& count) {
    // The cache is filled before unsharing so that the private copy, which keeps the cache,
    // already has the units. Ordering comes last because it swaps units in place and must not
    // touch a representation other handles use.
    repCacheUCS(cnv);
    makeRepUnshared(1);
    ZELStringRep* r = rep;
    zelstr::orderUnits(*r, ZEL_CACHE_UTF16LE);
    if (r->cacheState != ZEL_CACHE_UTF16LE) {   // the empty text has no cache
        r->resizeCache(2 * extra + 1);
        reinterpret_cast<UChar*>(r->cache)[0] = 0;
        r->cacheLength = 0;
        r->cacheState = ZEL_CACHE_UTF16LE;
    }
    count = r->cacheLength / 2;
    // Room is counted in bytes and includes the two-byte NUL: 3 units with 2 extra need 2 * 5 + 2
    // = 12. capacity(11) is the smallest allowed size greater than 11, here 16.
    unsigned needed = 2 * (count + extra) + 2;
    if (r->cacheCapacity < needed) {
        unsigned bytes = ZELStringRep::capacity(needed - 1);
        char* fresh = new char[bytes];
        // The two additional bytes carry the terminating NUL unit along.
        std::memcpy(fresh, r->cache, r->cacheLength + 2);
        delete[] r->cache;
        r->cache = fresh;
        r->cacheCapacity = bytes;
    }
    return reinterpret_cast<UChar*>(r->cache);
}

// Second half of an edit. The representation must be the unshared one that editableUnits prepared,
// with room for n units and the NUL, because the terminator is written straight into its cache.
void ZELString::commitUnits(unsigned n, UConverter& cnv) {
    if (n == 0) {
        adopt(ZELStringRep::emptyStringRep());
        return;
    }
    reinterpret_cast<UChar*>(rep->cache)[n] = 0;
    rep->cacheLength = 2 * n;
    rep->cacheState = ZEL_CACHE_UTF16LE;
    repFromCache(cnv);
}

// ---- search and substrings -------------------------------------------------------------

unsigned ZELString::find(const ZELString& s, unsigned start) const {
    if (s.empty()) return npos;
    UConverter& cnv = getDefaultConverter();
    unsigned n = 0, sn = 0;
    const UChar* u = unitsOf(cnv, n);
    // A start at or beyond the end finds nothing. The check also keeps start within the range of
    // text before the casts to int32_t.
    if (start >= n) return npos;
    const UChar* su = s.unitsOf(cnv, sn);
    if (sn == 0) return npos;
    // This constructor makes a read-only alias of the cached units instead of copying them, so
    // text must not outlive u.
    icu::UnicodeString text(false, u, static_cast<int32_t>(n));
    int32_t at = text.indexOf(su, static_cast<int32_t>(sn), static_cast<int32_t>(start));
    return at < 0 ? npos : static_cast<unsigned>(at);
}

unsigned ZELString::find(char c, unsigned start) const { return find(ZELString(&c, 1), start); }

unsigned ZELString::occurrencesOf(const ZELString& s) const {
    if (s.empty()) return 0;
    unsigned sn = s.ulength();
    if (sn == 0) return 0;
    unsigned count = 0;
    // Each search resumes behind the whole match, so matches can't overlap: "aa" in "aaa" is found
    // at 0, the next search starts at 2, and the count is 1.
    for (unsigned at = find(s, 0); at != npos; at = find(s, at + sn)) ++count;
    return count;
}

ZELString ZELString::substr(unsigned pos, unsigned len) const {
    UConverter& cnv = getDefaultConverter();
    unsigned n = 0;
    const UChar* u = unitsOf(cnv, n);
    if (pos >= n || len == 0) return ZELString();
    // Comparing with n - pos avoids the overflow that pos + len would have for npos. With 5 units,
    // pos 3 and len npos, count is 2.
    unsigned count = len > n - pos ? n - pos : len;
    return ZELString(repFromUnits(u + pos, count, 0, cnv));
}

// ---- edits --------------------------------------------------------------------------

ZELString& ZELString::insert(unsigned pos, const ZELString& s) {
    // Replacing zero units at pos is an insertion; replace also limits pos to the end and accepts
    // this same string as s.
    return replace(pos, 0, s);
}

ZELString& ZELString::insert(unsigned pos, unsigned n, char c) {
    return replace(pos, 0, ZELString(n, c));
}

ZELString& ZELString::replace(unsigned pos, unsigned len, const ZELString& s) {
    if (s.empty() && len == 0) return *this;
    UConverter& cnv = getDefaultConverter();
    unsigned sn = 0;
    const UChar* su = s.unitsOf(cnv, sn);
    // The copy is taken before editing because editableUnits may free the buffer su points to, and
    // the memmove below may overwrite it.
    std::u16string inserted(su, sn);   // s may be this string
    unsigned n = 0;
    unitsOf(cnv, n);
    if (pos > n) pos = n;
    if (len > n - pos) len = n - pos;
    UChar* u = editableUnits(cnv, sn > len ? sn - len : 0, n);
    // The tail moves first, since a longer insertion would otherwise overwrite it; memmove is
    // needed as the ranges can overlap. For "abcdef", pos 2, len 3 and "XY", the "f" moves from 5
    // to 4, "XY" goes to 2, and 5 units are committed: "abXYf".
    std::memmove(u + pos + sn, u + pos + len, (n - pos - len) * sizeof(UChar));
    std::memcpy(u + pos, inserted.data(), sn * sizeof(UChar));
    commitUnits(n - len + sn, cnv);
    return *this;
}

ZELString& ZELString::toUpper(ZELLocale& locale) {
    if (empty()) return *this;
    UConverter& cnv = getDefaultConverter();
    unsigned n = 0;
    const UChar* u = unitsOf(cnv, n);
    // This constructor copies the units, so the conversion leaves the string's cache alone until
    // the result is written back.
    icu::UnicodeString text(u, static_cast<int32_t>(n));
    if (locale.locale) text.toUpper(*locale.locale);
    else text.toUpper(icu::Locale::getRoot());
    // Case mapping can change the length: "straße" has 6 units and becomes "STRASSE" with 7, so
    // one extra unit is requested.
    unsigned upper = static_cast<unsigned>(text.length());
    UChar* units = editableUnits(cnv, upper > n ? upper - n : 0, n);
    std::memcpy(units, text.getBuffer(), upper * sizeof(UChar));
    commitUnits(upper, cnv);
    return *this;
}

// n counts bytes, while cutting works on UTF-16 units. The loop drops characters from the end
// until the converted text fits, then pads the gap.
ZELString& ZELString::leftJustify(unsigned n, char c) {
    unsigned len = length();
    if (len < n) return append(n - len, c);
    if (len == n) return *this;
    UConverter& cnv = getDefaultConverter();
    unsigned total = 0;
    const UChar* u = unitsOf(cnv, total);
    std::u16string original(u, total);
    // Starting at n units skips lengths that can't fit when a unit takes at least one byte. In
    // UTF-8, "aéb" cut to 2 bytes tries "aé" (3 bytes), then "a" (1 byte), and gets one c as
    // padding.
    unsigned k = n < total ? n : total;
    for (;;) {
        // Never end between the two halves of a surrogate pair.
        if (k > 0 && k < total && U16_IS_LEAD(original[k - 1]) && U16_IS_TRAIL(original[k])) --k;
        // Every round writes its prefix again from original, because the previous commit has
        // already rebuilt the string. k only shrinks, so no extra room is needed.
        unsigned count = 0;
        UChar* units = editableUnits(cnv, 0, count);
        std::memcpy(units, original.data(), k * sizeof(UChar));
        commitUnits(k, cnv);
        if (length() <= n || k == 0) break;
        --k;
    }
    if (length() < n) append(n - length(), c);
    return *this;
}

// ---- words and blanks ---------------------------------------------------------------

unsigned ZELString::numWords() const {
    unsigned n = 0;
    const UChar* u = unitsOf(getDefaultConverter(), n);
    unsigned words = 0;
    // i stands at the start of a word whenever the body runs; leading and trailing blanks
    // therefore add nothing to the count.
    for (unsigned i = skipBlanks(u, n, 0); i < n; i = skipBlanks(u, n, skipWord(u, n, i))) {
        ++words;
    }
    return words;
}

ZELString ZELString::word(unsigned index) const {
    if (index == 0) return ZELString();
    UConverter& cnv = getDefaultConverter();
    unsigned n = 0;
    const UChar* u = unitsOf(cnv, n);
    unsigned words = 0;
    for (unsigned i = skipBlanks(u, n, 0); i < n;) {
        unsigned end = skipWord(u, n, i);
        if (++words == index) return ZELString(repFromUnits(u + i, end - i, 0, cnv));
        i = skipBlanks(u, n, end);
    }
    return ZELString();
}

ZELString& ZELString::stripLeadingBlanks() {
    if (empty()) return *this;
    UConverter& cnv = getDefaultConverter();
    unsigned n = 0;
    const UChar* u = unitsOf(cnv, n);
    unsigned start = skipBlanks(u, n, 0);
    if (start == 0) return *this;
    if (start >= n) {
        adopt(ZELStringRep::emptyStringRep());
        return *this;
    }
    // From here n and units describe the private buffer; u may already be stale.
    UChar* units = editableUnits(cnv, 0, n);
    std::memmove(units, units + start, (n - start) * sizeof(UChar));
    commitUnits(n - start, cnv);
    return *this;
}

ZELString& ZELString::stripTrailingBlanks() {
    if (empty()) return *this;
    UConverter& cnv = getDefaultConverter();
    unsigned n = 0;
    const UChar* u = unitsOf(cnv, n);
    unsigned end = trailingBlanksStart(u, n);
    if (end == n) return *this;
    if (end == 0) {
        adopt(ZELStringRep::emptyStringRep());
        return *this;
    }
    // The returned pointer isn't needed as no unit moves, but the call is: commitUnits writes the
    // new terminator into the cache, which must belong to this string alone.
    editableUnits(cnv, 0, n);
    commitUnits(end, cnv);
    return *this;
}

ZELString& ZELString::stripBlanks() {
    // A text of blanks only is empty after this call, and the trailing pass then returns at once.
    stripLeadingBlanks();
    return stripTrailingBlanks();
}

// ---- WordIterator -------------------------------------------------------------------

ZELString::WordIterator::WordIterator(const ZELString& s)
    : position(0), size(0), converter(&getDefaultConverter()) {
    unsigned n = 0;
    const UChar* u = s.unitsOf(*converter, n);
    units.assign(u, n);
    size = n;
    skipBlanks();
}

void ZELString::WordIterator::skipBlanks() {
    // The :: is required because the member of the same name hides the file's helper. Afterwards
    // position is at the start of a word or equals size, which next and createNextWord rely on.
    position = ::skipBlanks(units.data(), size, position);
}

unsigned ZELString::WordIterator::wordEnd() const {
    return skipWord(units.data(), size, position);
}

void ZELString::WordIterator::reset() {
    position = 0;
    skipBlanks();
}

ZELString ZELString::WordIterator::next() {
    if (position >= size) return ZELString();
    unsigned end = wordEnd();
    ZELString w(repFromUnits(units.data() + position, end - position, 0, *converter));
    position = end;
    skipBlanks();
    return w;
}

char* ZELString::WordIterator::createNextWord() {
    if (position >= size) return new char[1]{'\0'};
    unsigned end = wordEnd();
    unsigned count = end - position;
    // Room for the converter's longest character per unit, one character to spare, and the NUL.
    // With 3 bytes per character and 4 units this is 3 * 5 + 1 = 16, of which the conversion may
    // fill 15.
    unsigned room = ucnv_getMaxCharSize(converter) * (count + 1) + 1;
    char* word = new char[room];
    const char* src = reinterpret_cast<const char*>(units.data() + position);
    unsigned srcLeft = 2 * count;
    char* dst = word;
    unsigned dstLeft = room - 1;
    if (ZELUNLS::iconvFromUCS2(converter, &src, &srcLeft, &dst, &dstLeft, 0) == ZELUNLS::cvFailed) {
        dst = word;
    }
    *dst = '\0';
    // The iterator moves on even after a failed conversion, which yields an empty text, so a loop
    // over the words still ends.
    position = end;
    skipBlanks();
    return word;
}

// ---- stream input -------------------------------------------------------------------

std::istream& operator>>(std::istream& in, ZELString& s) {
    s = ZELString();
    std::streamsize width = in.width();
    // The width is reset before the sentry is tested, so it doesn't leak into the next read when
    // this one fails early.
    in.width(0);
    std::istream::sentry ok(in);
    if (!ok) return in;
    std::string text;
    std::streambuf* buf = in.rdbuf();
    std::ios_base::iostate state = std::ios_base::goodbit;
    for (;;) {
        // As for a char array, one byte of the width is set aside for a NUL: width 5 reads at most
        // 4 bytes.
        if (width > 0 && static_cast<std::streamsize>(text.size()) >= width - 1) break;
        // sgetc only looks at the byte, so the white space that ends the word stays in the stream.
        int c = buf->sgetc();
        if (c == std::char_traits<char>::eof()) {
            state |= std::ios_base::eofbit;
            break;
        }
        if (zelstr::isCSpace(static_cast<unsigned char>(c))) break;
        text.push_back(static_cast<char>(c));
        buf->sbumpc();
    }
    if (text.empty()) state |= std::ios_base::failbit;
    // s is assigned before setstate, which throws when the stream has exceptions enabled for these
    // bits; the bytes read are then already stored.
    s = ZELString(text.data(), static_cast<unsigned>(text.size()));
    in.setstate(state);
    return in;
}

std::istream& getline(std::istream& in, ZELString& s, char delimiter) {
    s = ZELString();
    // The second argument keeps leading white space, which is part of the line.
    std::istream::sentry ok(in, true);
    if (!ok) return in;
    std::string text;
    std::streambuf* buf = in.rdbuf();
    std::ios_base::iostate state = std::ios_base::goodbit;
    bool delimited = false;
    for (;;) {
        int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            state |= std::ios_base::eofbit;
            break;
        }
        // sbumpc returns the byte as a non-negative int. The cast makes delimiters above 0x7F
        // match where char is signed.
        if (static_cast<char>(c) == delimiter) {
            delimited = true;
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    // An empty line is a success because its delimiter was read; only reaching the end with no
    // bytes at all fails.
    if (text.empty() && !delimited) state |= std::ios_base::failbit;
    s = ZELString(text.data(), static_cast<unsigned>(text.size()));
    in.setstate(state);
    return in;
}

// ---- blanks in C strings ------------------------------------------------------------

void zelRemoveTrailingBlanks(char* s) {
    if (!s) return;
    // Only U+0020 is removed here, unlike the strip methods, so tabs and other white space stay.
    size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == ' ') --n;
    s[n] = '\0';
}

void zelRemoveTrailingBlanksLen(char* s, long n) {
    if (!s || n < 0) return;
    // The buffer must have at least n + 1 bytes. An earlier NUL still ends the text, since the
    // call below measures it with strlen.
    s[n] = '\0';
    zelRemoveTrailingBlanks(s);
}

int zelIsNullOrOnlyBlanks(const char* s) {
    if (!s || !*s) return 1;
    // Linking avoids copying s, which only has to live until this function returns; the UTF-16
    // form is cached in the temporary string.
    ZELString text = ZELString::linkBuffer(s);
    unsigned n = 0;
    const UChar* u = text.asUTF16(ZELString::getDefaultConverter());
    n = ZELString::wcslen(u);
    return skipBlanks(u, n, 0) >= n;
}
