// kernel/foundation/zel_string.h
// ZELString, the kernel's narrow string: a handle to a shared, reference-counted
// ZELStringRep that is copied only before a change (copy on write). The text is
// a byte string in a narrow code page, as a rule the calling thread's default
// converter. A representation may cache one second form of its text: UTF-16 in
// either byte order, or UTF-8. Every operation that takes or returns a character
// position or count works on the UTF-16 form and counts UTF-16 units;
// length() counts bytes of the narrow text.
//
// Also here: the per-thread default converter and locale (ZELLocale), the tag
// types that select the Unicode constructors, IString, and the kernel's
// conversions between numbers and text.
//
// Threads: a representation other than the shared empty one is used by one
// thread at a time. Const calls that build a cache (ulength, asUTF16, asUTF8,
// find, ...) write into the representation, so a string shared between threads
// must not be used by two of them at once. The shared empty representation is
// safe from every thread. Converters and locales are per thread.
//
// Numbers: fromRealC, fromRealCDecimal, zelRealToString(C), zelStringToRealC and
// zelStringToRealAll never depend on the process locale.
#ifndef ZEL_STRING_H
#define ZEL_STRING_H

#include <atomic>
#include <iosfwd>
#include <string>

#include <unicode/ucnv.h>
#include <unicode/uversion.h>
#include "kernel/foundation/zel_export.h"

#include "kernel/foundation/zel_export.h"

U_NAMESPACE_BEGIN
class Locale;
U_NAMESPACE_END

class ZELLocale;

// Which second form a representation's cache holds. 2 is never used.
enum ZELCachedStringRep : int {
    ZEL_CACHE_NONE = 0,
    ZEL_CACHE_UTF8 = 1,
    ZEL_CACHE_UTF16BE = 3,
    ZEL_CACHE_UTF16LE = 4,   // host order on the little-endian hosts we run on
};

// Shared representation of a ZELString. Buffers a representation owns have
// capacity(n) bytes for n bytes of text: the smallest power of two that is at
// least 16 and greater than n.
class ZEL_EXPORT ZELStringRep {
public:
    std::atomic<int> refs;        // handles sharing this representation
    int ownsBuffer;               // 0: buffer belongs to the caller of linkBuffer
    unsigned int textLength;      // bytes of text, without the terminating NUL
    char* buffer;                 // the text, NUL at buffer[textLength]
    unsigned int cacheLength;     // bytes of the cached form, without terminator
    char* cache;                  // cached form, terminated by a NUL byte or unit
    ZELCachedStringRep cacheState;
    unsigned int bufferCapacity;  // bytes allocated for an owned buffer, else 0
    unsigned int cacheCapacity;   // bytes allocated for the cache

    ZELStringRep();               // empty, no buffer, refs 0
    explicit ZELStringRep(unsigned n);   // owned buffer for n bytes, NUL at n; refs 1
    // Adopts the given parts; refs 1. buffer and cache must come from new[].
    ZELStringRep(unsigned length, char* buffer, unsigned cacheLength, char* cache,
                 ZELCachedStringRep state, int ownsBuffer);
    // Deep copy with an owned buffer; the cache only when keepCache is not 0.
    ZELStringRep(const ZELStringRep& other, int keepCache);
    ~ZELStringRep();
    ZELStringRep& operator=(const ZELStringRep&) = delete;

    void addRef();
    void removeRef();             // deletes the representation with its last reference

    static unsigned capacity(unsigned n);
    // The one process-wide empty representation (created once, never freed),
    // with one more reference for the caller.
    static ZELStringRep* emptyStringRep();

    unsigned length() const { return textLength; }

    // Raw edits of the text; each sets cacheState to ZEL_CACHE_NONE. The caller
    // guarantees room (the positions are not checked).
    void replace(unsigned pos, unsigned n, const char* src, unsigned srcPos);
    void replace(unsigned pos, unsigned n, char c);
    void moveBack(unsigned from, unsigned n, unsigned to);    // to > from
    void moveFront(unsigned from, unsigned n, unsigned to);   // to < from
    // moveFront on the UTF-16 units of the cache; cacheState stays.
    void moveFrontU(unsigned from, unsigned n, unsigned to);

    // -1, 0 or 1: bytes compared as signed chars; a proper prefix is smaller.
    int compare(const ZELStringRep& other) const;

    // Makes the cache hold at least n + 1 bytes; its content is not kept.
    void resizeCache(unsigned n);
};

// Tag types that select the Unicode constructors of ZELString.
struct ZEL_EXPORT ZELUTF8ptr {               // NUL-terminated UTF-8 bytes
    const char* ptr;
    explicit ZELUTF8ptr(const char* p) : ptr(p) {}
};
struct ZEL_EXPORT ZELUTF16ptr {              // NUL-terminated UTF-16 units in host order
    const UChar* ptr;
    explicit ZELUTF16ptr(const UChar* p) : ptr(p) {}
};
struct ZEL_EXPORT ZELUTF16BEptr {            // NUL-terminated big-endian UTF-16 units
    const UChar* ptr;
    explicit ZELUTF16BEptr(const UChar* p) : ptr(p) {}
};
struct ZEL_EXPORT ZELUTF16LEptr {            // NUL-terminated little-endian UTF-16 units
    const UChar* ptr;
    explicit ZELUTF16LEptr(const UChar* p) : ptr(p) {}
};

// An ASCII text with \uXXXX escapes (hex digits in either case). asUTF16 gives
// its UTF-16 form, made on first use and owned by this object.
class ZEL_EXPORT ZELUESCAPE {
public:
    explicit ZELUESCAPE(const char* text);
    ~ZELUESCAPE();
    ZELUESCAPE(const ZELUESCAPE&) = delete;
    ZELUESCAPE& operator=(const ZELUESCAPE&) = delete;

    const UChar* asUTF16() const;           // NUL-terminated host-order units
    unsigned unitCount() const;             // units before the NUL

private:
    const char* text;
    mutable UChar* units;
    mutable unsigned nbUnits;
};

// Language and territory of a thread's locale-aware number texts.
class ZEL_EXPORT ZELLocale {
public:
    icu::Locale* locale;          // owned
    // The byte that stands for ICU's decimal separator of the locale: the
    // symbol itself when it is ASCII, else its one-byte form in the thread's
    // default converter, else '.'. 0 when ICU has no number symbols for it.
    char decimalSeparator;

    explicit ZELLocale(icu::Locale* l);   // takes ownership of l
    ~ZELLocale();
    ZELLocale(const ZELLocale&) = delete;
    ZELLocale& operator=(const ZELLocale&) = delete;
};

class ZEL_EXPORT ZELString {
public:
    static constexpr unsigned npos = ~0u;

    // Words of a string's UTF-16 form. The iterator keeps its own copy of the
    // units, so the string may change or go away while it is used.
    // Iterate while position < size. The converter is the thread's default at
    // construction; it must not be replaced while the iterator is used.
    class WordIterator {
    public:
        unsigned position;        // in UTF-16 units
        unsigned size;            // units of the text

        explicit WordIterator(const ZELString& s);
        void reset();
        ZELString next();         // the next word; empty at the end
        // The next word as a new NUL-terminated text in the converter's code
        // page (an empty text at the end); the caller deletes it with delete[].
        char* createNextWord();

    private:
        std::u16string units;
        UConverter* converter;
        void skipBlanks();
        unsigned wordEnd() const;
    };

    // ---- construction ----------------------------------------------------
    ZELString();
    ZELString(const char* s);                       // null or "" is the empty string
    ZELString(const char* s, unsigned n);           // n bytes, NUL bytes included
    ZELString(unsigned n, char c);
    // pos 0 with len npos shares s; otherwise s.substr(pos, len).
    ZELString(const ZELString& s, unsigned pos = 0, unsigned len = npos);
    // From Unicode. Without n the input ends at its NUL (byte or unit). The
    // UTF-16 input (or the UTF-8 input converted to UTF-16, when cnv is not a
    // UTF-8 converter) becomes the little-endian UTF-16 cache. After a failed
    // conversion (reported on standard error) the string is empty.
    ZELString(const ZELUTF8ptr& p, UConverter& cnv);
    ZELString(const ZELUTF8ptr& p, unsigned n, UConverter& cnv);
    ZELString(const ZELUTF16ptr& p, UConverter& cnv);
    ZELString(const ZELUTF16ptr& p, unsigned n, UConverter& cnv);
    ZELString(const ZELUTF16BEptr& p, UConverter& cnv);
    ZELString(const ZELUTF16BEptr& p, unsigned n, UConverter& cnv);
    ZELString(const ZELUTF16LEptr& p, UConverter& cnv);
    ZELString(const ZELUTF16LEptr& p, unsigned n, UConverter& cnv);
    ZELString(const ZELUESCAPE& e, UConverter& cnv);
    ~ZELString();

    // A string over the caller's buffer without copying it. The caller keeps
    // the buffer alive and unchanged while any string shares it, with a NUL at
    // buf[n]; changes of the string first give it its own copy.
    static const ZELString linkBuffer(const char* buf);
    static const ZELString linkBuffer(const char* buf, unsigned n);
    static ZELString fromUnicodeChar(unsigned short u, UConverter& cnv);
    static unsigned wcslen(const unsigned short* p);   // units before the NUL unit
    static unsigned wcslen(const UChar* p);

    // ---- assignment and concatenation -------------------------------------
    ZELString& operator=(const ZELString& s);
    ZELString& operator=(char c);
    ZELString& operator+=(const ZELString& s) { return append(s); }
    ZELString& operator+=(char c) { return append(1, c); }
    ZELString& append(const ZELString& s);
    ZELString& append(unsigned n, char c);

    // ---- access -----------------------------------------------------------
    const char* c_str() const { return rep->buffer; }
    operator const char*() const { return rep->buffer; }
    unsigned length() const { return rep->textLength; }   // bytes
    unsigned size() const { return rep->textLength; }
    int empty() const { return rep->textLength == 0; }
    unsigned ulength() const;                   // UTF-16 units (thread's converter)
    int compare(const ZELString& s) const;      // -1, 0, 1 by signed bytes

    // The text in UTF-16 or UTF-8, converted with cnv on first need and kept in
    // the string's cache until the text changes. The cache is not tagged with
    // the converter: once there it answers every converter. The cache holds one
    // form at a time: a pointer from one of these calls is valid until the text
    // changes or another form is asked for. WARNING: asUTF16/asUTF16LE and
    // asUTF16BE swap the same units in place, so a pointer obtained for one
    // byte order sees the other order after a call for it (on this string or
    // any string sharing its representation). Copy the units before handing
    // them on when that can happen.
    const UChar* asUTF16(UConverter& cnv) const;     // host order (little-endian)
    const UChar* asUTF16LE(UConverter& cnv) const;
    const UChar* asUTF16BE(UConverter& cnv) const;
    // The text itself when cnv converts UTF-8, else the cached UTF-8 form.
    const char* asUTF8(UConverter& cnv) const;

    // ---- text operations (positions and counts in UTF-16 units) ---------
    unsigned find(const ZELString& s, unsigned start = 0) const;   // npos: none
    unsigned find(char c, unsigned start = 0) const;
    unsigned occurrencesOf(const ZELString& s) const;   // non-overlapping
    // At most len units from pos; a pos beyond the end gives the empty string.
    ZELString substr(unsigned pos, unsigned len = npos) const;
    ZELString& insert(unsigned pos, const ZELString& s);   // pos beyond the end appends
    ZELString& insert(unsigned pos, unsigned n, char c);
    ZELString& replace(unsigned pos, unsigned len, const ZELString& s);
    ZELString& toUpper(ZELLocale& locale);
    // Makes the text exactly n bytes: pads with c, or cuts whole characters
    // (never inside a surrogate pair) and pads back.
    ZELString& leftJustify(unsigned n, char c);

    unsigned numWords() const;
    ZELString word(unsigned n) const;   // counted from 1; empty when there is none
    // Blanks are U+0020 and what u_isWhitespace accepts, tested per code point.
    // A string of blanks only becomes the shared empty string.
    ZELString& stripLeadingBlanks();
    ZELString& stripTrailingBlanks();
    ZELString& stripBlanks();

    // ---- numbers to text ---------------------------------------------------
    static ZELString fromInt(long v);                  // "%ld"
    static ZELString fromSmallInt(short v);            // "%d"
    static ZELString fromNumber(unsigned long v);      // "%lu"
    // zelRealToStringC(v, precision, width); ok is its result; empty on failure.
    static ZELString fromRealC(double v, int& ok, unsigned precision, unsigned width);
    // fromRealC with '.' replaced by the locale's decimal separator.
    static ZELString fromRealNLS(double v, int& ok, ZELLocale& locale,
                                 unsigned precision, unsigned width);
    // "%.*f" in the C convention, as long as the number needs.
    static ZELString fromRealCDecimal(double v, unsigned precision);
    static ZELString fromRealNLSDecimal(double v, ZELLocale& locale, unsigned precision);
    // An ok variable for callers that ignore the result (one per thread, so
    // that threads passing it do not race).
    static thread_local int cvValid;

    // ---- text to numbers (ok 1 when the whole text is such a number) -----
    long asInteger(int& ok) const;           // zelStringToInteger
    short asSmallInt(int& ok) const;         // ok 0 outside the range of short
    unsigned long asNumber(int& ok) const;   // decimal digits only; ok 0 for a sign or overflow
    double asRealC(int& ok) const;           // zelStringToRealC
    double asDoubleC(int& ok) const;         // zelStringToRealC
    // The locale's decimal separator read as '.', then zelStringToRealC.
    double asRealNLS(int& ok, ZELLocale& locale) const;
    // The same mapping, then zelStringToReal.
    double asDoubleNLS(int& ok, ZELLocale& locale) const;

    // ---- per-thread converters ----------------------------------------------
    // Code pages are CCSIDs; 0 is the platform default, which is UTF-8 here;
    // 1208 is UTF-8. A thread's converter belongs to the process-wide map and
    // must be used by that thread only.
    // The calling thread's converter; a thread without one gets a UTF-8 one.
    // The reference is valid until the thread's converter is replaced.
    static UConverter& getDefaultConverter();
    // Makes c (owned from now on) the thread's converter and closes the
    // previous one; nothing happens when c is already the thread's converter.
    static void setDefaultConverter(UConverter* c);
    static short setDefaultConverter(int codePage);          // 0, or -2 (nothing changes)
    static short setDefaultConverter(const ZELString& name); // 0, or -2
    // Installs a new converter for codePage without closing the previous one,
    // which is returned (null when the thread had none) and owned by the
    // caller, who restores it with setDefaultConverter(UConverter*). rc is 0 on
    // success; -2, null and no change when the code page cannot be opened.
    static UConverter* temporarilyReplaceDefaultConverter(short& rc, int codePage);
    static UConverter* createConverter(int codePage);        // new; null on failure
    static UConverter* createConverter(const ZELString& name);
    static void deleteConverter(UConverter* c);
    // MIME name, else IANA name, else ICU's own name; empty when none.
    static ZELString getConverterName(UConverter& c);
    // n bytes in c's code page to host-order UTF-16 in out (ICU's substitutes
    // for unmappable bytes). false, out empty, when n exceeds ICU's 32-bit
    // counts or the conversion fails (a diagnostic line names the error).
    static bool toUnits(UConverter& c, const char* bytes, size_t n, std::u16string& out);

    // ---- per-thread locales -------------------------------------------------
    // The calling thread's locale; a thread without one gets ICU's default.
    // The reference is valid until the thread's locale is replaced.
    static ZELLocale& getDefaultLocale();
    static short setDefaultLocale(const ZELString& language, const ZELString& country);

    // ICU's common data is linked into ICU here: nothing to do; returns 1.
    static int loadICUData();

private:
    ZELStringRep* rep;   // never null

    explicit ZELString(ZELStringRep* r) : rep(r) {}   // adopts r's reference
    char operator[](unsigned i) const { return rep->buffer[i]; }
    char& operator[](unsigned i);
    unsigned capacity() const;
    void makeRepUnshared(int keepCache);

    // Cache management (see the .cc files).
    void repCacheUCS(UConverter& cnv) const;    // UTF-16, either byte order
    void repCacheUTF8(UConverter& cnv) const;
    void repFromCache(UConverter& cnv);         // rebuild the text from the UTF-16 cache
    // The string's own little-endian UTF-16 units, with room for extra more
    // units and the NUL; count receives the current number of units.
    UChar* editableUnits(UConverter& cnv, unsigned extra, unsigned& count);
    // Ends the edited units at n and rebuilds the text from them.
    void commitUnits(unsigned n, UConverter& cnv);
    // The little-endian UTF-16 form and its number of units.
    const UChar* unitsOf(UConverter& cnv, unsigned& n) const;
    static bool isUTF8Converter(UConverter& cnv);
    static ZELStringRep* repFromUnits(const UChar* u, unsigned n, int swap, UConverter& cnv);
    void adopt(ZELStringRep* r);
};

ZEL_EXPORT ZELString operator+(const ZELString& a, const ZELString& b);
ZEL_EXPORT ZELString operator+(const ZELString& a, const char* s);
// The text (empty for null) followed by the string.
ZEL_EXPORT ZELString operator+(const char* s, const ZELString& a);
ZEL_EXPORT bool operator==(const ZELString& a, const ZELString& b);   // same bytes
ZEL_EXPORT bool operator==(const ZELString& a, const char* s);        // null equals ""

// s becomes the next white-space delimited word (at most width() - 1 bytes when
// the stream has a width, which is reset); white space is the C locale's.
ZEL_EXPORT std::istream& operator>>(std::istream& in, ZELString& s);
// s becomes the bytes up to the delimiter, which is read and dropped.
// Like std::getline: a last line without delimiter sets eof, not fail.
ZEL_EXPORT std::istream& getline(std::istream& in, ZELString& s, char delimiter = '\n');

// A small string with ZELString's representation; element type of string
// arrays and matrices.
class ZEL_EXPORT IString : public ZELString {
public:
    IString() = default;
    IString(const IString& s) = default;
    IString(const char* s) : ZELString(s) {}
    explicit IString(const ZELString& s) : ZELString(s) {}
    IString& operator=(const IString& s) = default;

    IString operator+(const IString& s) const;
    IString operator+(const char* s) const;
    static IString lineFrom(std::istream& in, char delimiter);
};

// ---- plain functions on C strings ------------------------------------------
ZEL_EXPORT void zelRemoveTrailingBlanks(char* s);              // trailing ' ' removed in place
ZEL_EXPORT void zelRemoveTrailingBlanksLen(char* s, long n);   // ends s at n (n >= 0), then as above
// 1 for null, "" and texts of blanks only (UTF-16 form, thread's converter).
ZEL_EXPORT int zelIsNullOrOnlyBlanks(const char* s);
// Integer text (blanks around allowed, "12.0" is 12); the value as strtol reads
// it. ok 0 for anything else or out of the range of long.
ZEL_EXPORT long zelStringToInteger(const char* s, int& ok);
// The C library's real syntax (C locale); only blanks may follow.
ZEL_EXPORT double zelStringToReal(const char* s, int& ok);
// The kernel's own real syntax: [ws][sign](digits[.digits]|.digits)[(e|E)[sign]digits][ws].
// zelStringToRealC takes '.', zelStringToRealAll '.' or ',' as decimal point.
// A text whose value lies beyond the range of a double gives ok 0.
ZEL_EXPORT double zelStringToRealC(const char* s, int& ok);
ZEL_EXPORT double zelStringToRealAll(const char* s, int& ok);
// The text [s, end) when it is a number of the common form for
// zelStringToRealAll (as one pass reads it) within the double range: true
// and the same value. false says nothing: the caller then reads a
// NUL-terminated copy with zelStringToRealAll. *end must be readable and must
// not be a blank, digit, sign, '.', ',', 'e' or 'E' (a row string's '<').
ZEL_EXPORT bool zelStringToRealAllN(const char* s, const char* end, double& value);
// v in at most width bytes with at most precision (<= 100) significant digits,
// lowering the precision until it fits; out holds width + 1 bytes. 1 when it
// fits, else 0 and out is "". Decimal point always '.'.
ZEL_EXPORT int zelRealToString(double v, long precision, long width, char* out);
ZEL_EXPORT int zelRealToStringC(double v, long precision, long width, char* out);
ZEL_EXPORT char* zelNewStr(const char* s);   // new[] copy; null for null

#endif
