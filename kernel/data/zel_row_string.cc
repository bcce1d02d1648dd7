// kernel/data/zel_row_string.cc
// Row-string writer and scanner; see zel_row_string.h for the format.
#include "kernel/data/zel_row_string.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_string.h"

namespace {

// ---- Character classes and the token table --------------------------------

enum CharClass : uint8_t { CC_OTHER, CC_BLANK, CC_QUOTE, CC_SLASH, CC_LT, CC_EQ, CC_GT, CC_END };

struct ClassTable {
    uint8_t cls[256];
    constexpr ClassTable() : cls() {
        for (int i = 0; i < 256; ++i) cls[i] = CC_OTHER;
        cls[static_cast<unsigned char>(' ')] = CC_BLANK;
        cls[static_cast<unsigned char>('\t')] = CC_BLANK;
        cls[static_cast<unsigned char>('\n')] = CC_BLANK;
        cls[static_cast<unsigned char>('\r')] = CC_BLANK;
        cls[static_cast<unsigned char>('"')] = CC_QUOTE;
        cls[static_cast<unsigned char>('/')] = CC_SLASH;
        cls[static_cast<unsigned char>('<')] = CC_LT;
        cls[static_cast<unsigned char>('=')] = CC_EQ;
        cls[static_cast<unsigned char>('>')] = CC_GT;
        cls[0] = CC_END;
    }
};
constexpr ClassTable kClasses;

inline uint8_t classOf(const char* p) { return kClasses.cls[static_cast<unsigned char>(*p)]; }
inline bool isBlank(char c) { return kClasses.cls[static_cast<unsigned char>(c)] == CC_BLANK; }

// The parser's symbol table: each token's text, the length of the part that
// is compared (the text without a closing ">" or "="), and its whole length.
// The search for a token uses a skip table built from its compared part.
struct Token {
    const char* text;
    int compared;
    int total;
};
constexpr Token kTokens[] = {
    {"", 0, 0},                  // 0 end of text
    {">", 1, 1},                 // 1
    {"\"", 1, 1},                // 2
    {"<column", 7, 7},           // 3
    {"name=", 4, 5},             // 4
    {"null=", 4, 5},             // 5
    {"/>", 2, 2},                // 6
    {"</column>", 8, 9},         // 7
    {"<row>", 4, 5},             // 8
    {"</row>", 5, 6},            // 9
    {"<row/>", 4, 6},            // 10
};
constexpr long kTokenCount = sizeof(kTokens) / sizeof(kTokens[0]);

struct SkipTables {
    uint8_t shift[kTokenCount][256];
    constexpr SkipTables() : shift() {
        for (long t = 0; t < kTokenCount; ++t) {
            int m = kTokens[t].compared;
            for (int c = 0; c < 256; ++c) shift[t][c] = static_cast<uint8_t>(m > 0 ? m : 1);
            for (int i = 0; i + 1 < m; ++i)
                shift[t][static_cast<unsigned char>(kTokens[t].text[i])] = static_cast<uint8_t>(m - 1 - i);
        }
    }
};
constexpr SkipTables kSkip;

inline bool nameIs(const char* start, long length, const char* word) {
    long n = static_cast<long>(std::strlen(word));
    return length == n && std::memcmp(start, word, n) == 0;
}

// Boyer-Moore-Horspool search for the compared part of a token, followed by
// optional blanks and the rest of the token; *at receives where it starts.
// The token is a template argument so that the pattern's length is known to
// the compiler.
template <long kToken>
inline int searchToken(const char* text, const char* end, char** at) {
    constexpr const char* pattern = kTokens[kToken].text;
    constexpr long m = kTokens[kToken].compared;
    constexpr long restLength = kTokens[kToken].total - m;
    const uint8_t* shift = kSkip.shift[kToken];
    const char* p = text;
    while (end - p >= m) {
        unsigned char last = static_cast<unsigned char>(p[m - 1]);
        if (last == static_cast<unsigned char>(pattern[m - 1]) && std::memcmp(p, pattern, m - 1) == 0) {
            const char* r = p + m;
            while (r < end && isBlank(*r)) ++r;
            if (end - r >= restLength && std::memcmp(r, pattern + m, restLength) == 0) {
                *at = const_cast<char*>(p);
                return 1;
            }
            p = r > p + m ? r : p + m;   // go on behind the blanks
            continue;
        }
        p += shift[last];
    }
    return 0;
}

// ---- Entities ---------------------------------------------------------------

struct Entity {
    const char* text;   // without the "&"
    long length;
    char value;
};
constexpr Entity kEntities[] = {
    {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"amp;", 4, '&'}, {"apos;", 5, '\''}, {"quot;", 5, '"'},
};

// Decodes [text, end) into out (room for end - text bytes; the result is
// never longer) and returns the decoded length. out is not terminated.
long decodeEntities(const char* text, const char* end, char* out) {
    char* o = out;
    const char* p = text;
    while (p < end) {
        const char* amp = static_cast<const char*>(std::memchr(p, '&', end - p));
        if (!amp) {
            std::memcpy(o, p, end - p);
            o += end - p;
            break;
        }
        std::memcpy(o, p, amp - p);
        o += amp - p;
        p = amp + 1;
        char decoded = '&';
        for (const Entity& e : kEntities) {
            if (end - p >= e.length && std::memcmp(p, e.text, e.length) == 0) {
                decoded = e.value;
                p += e.length;
                break;
            }
        }
        *o++ = decoded;
    }
    return o - out;
}

// ---- Storing one column's value ---------------------------------------------

bool isNumericType(ZEL_FieldType type) { return zelFieldDataType(type) == ZEL_REAL_DATA; }
bool isCategoricalType(ZEL_FieldType type) { return zelFieldDataType(type) == ZEL_STRING_DATA; }

// A number that zelStringToRealAllN does not read in place: the full reader
// on a NUL-terminated copy.
[[gnu::noinline]] void storeNumberText(ZELNumericField* numeric, ZELFieldCache* cache, const char* text,
                                       const char* end, int isNull, int warn) {
    long length = end - text;
    char* work = cache->workArea(length + 1);
    std::memcpy(work, text, length);
    work[length] = '\0';
    int ok = 0;
    double value = zelStringToRealAll(work, ok);
    if (ok) {
        numeric->value = value;
        numeric->setValidity(isNull ? 0 : 1);
    } else {
        numeric->setValidity(0);
        if (warn) {
            work[decodeEntities(text, end, work)] = '\0';
            zelDataReport(1, 2501, work, numeric->name);
        }
    }
}

[[gnu::noinline]] void storeText(ZELField* field, ZELFieldCache* cache, const char* text, const char* end,
                                 int isNull) {
    long length = end - text;
    if (isCategoricalType(field->type)) {
        ZELCategoricalField* categorical = static_cast<ZELCategoricalField*>(field);
        // The row decides the validity (a blank text is a valid empty value).
        if (std::memchr(text, '&', length)) {
            char* work = cache->workArea(length + 1);
            long n = decodeEntities(text, end, work);
            work[n] = '\0';
            categorical->setValueN(work, n, 1, isNull ? 0 : 1);
        } else {
            categorical->setValueN(text, length, 1, isNull ? 0 : 1);
        }
        return;
    }
    field->setValidity(isNull ? 0 : 1);
}

// end is the "<" of "</column>". The common number is read in place, here;
// any other number and every text go to the helpers above. Entities need
// not be decoded first: a text with "&" is no number, decoded or not.
inline void storeValue(ZELField* field, ZELFieldCache* cache, const char* text, const char* end, int isNull,
                       int warn) {
    if (isNumericType(field->type)) {
        ZELNumericField* numeric = static_cast<ZELNumericField*>(field);
        double value = 0.0;
        if (zelStringToRealAllN(text, end, value)) {
            numeric->value = value;
            numeric->setValidity(isNull ? 0 : 1);
        } else {
            storeNumberText(numeric, cache, text, end, isNull, warn);
        }
        return;
    }
    storeText(field, cache, text, end, isNull);
}

void storeEmptyValue(ZELField* field, int isNull) {
    if (isNumericType(field->type))
        static_cast<ZELNumericField*>(field)->value = 0.0;
    else if (isCategoricalType(field->type))
        static_cast<ZELCategoricalField*>(field)->setValue("");
    field->setValidity(isNull ? 0 : 1);
}

// The field of a column name (length bytes), reporting 2502 when none has it.
ZELField* lookupColumn(ZELFieldCache* cache, const char* name, long length, long count, int warn) {
    ZELField* field = cache ? cache->findField(name, length, count) : nullptr;
    if (!field && warn) {
        std::string columnName(name, length);
        zelDataReport(1, 2502, columnName.c_str());
    }
    return field;
}

// The start of every written column; the reader's fast path looks for it.
const char kColumnStart[] = "<column name=\"";
constexpr long kColumnStartLength = sizeof(kColumnStart) - 1;

// The common start tag that every writer writes: exactly <column name="...">.
// Returns the position behind its ">" and sets the column's field (null when
// no field has the name), or returns null for any other form, which the
// general scanner then reads to the same result. The field that the cache
// expects at this position is tried first, so that a row in a known column
// order compares each name once.
const char* plainStartTag(const char* p, const char* end, ZELFieldCache* cache, long count,
                          int warn, ZELField** field) {
    if (end - p <= kColumnStartLength || !zelSameWords<uint64_t>(p, kColumnStart, kColumnStartLength))
        return nullptr;
    const char* name = p + kColumnStartLength;
    long length = 0;
    // In both cases name[length] is a double quote before end, so
    // name[length + 1] can be read (at worst it is the terminating NUL).
    if (ZELField* expected = cache ? cache->fieldNamedAt(count, name, end, &length) : nullptr) {
        if (name[length + 1] != '>') return nullptr;
        *field = expected;
        return name + length + 2;
    }
    const char* quote = static_cast<const char*>(std::memchr(name, '"', end - name));
    if (!quote || quote[1] != '>') return nullptr;
    *field = lookupColumn(cache, name, quote - name, count, warn);
    return quote + 2;
}

const char kColumnEnd[] = "</column>";
constexpr long kColumnEndLength = sizeof(kColumnEnd) - 1;

// ---- Writer helpers -----------------------------------------------------------

const char kNullColumnEnd[] = "\" null=\"true\"/>";
const char kColumnStartEnd[] = "\">";

// Length of the written column without the NUL, or -1 for a name that is
// refused (reported).
long columnLength(const char* name, const char* value) {
    if (!name) return -1;
    if (std::strchr(name, '"')) {
        zelDataReport(-2, 2508, name);
        return -1;
    }
    long length = static_cast<long>(kColumnStartLength + std::strlen(name));
    if (!value) return length + static_cast<long>(sizeof(kNullColumnEnd) - 1);
    length += static_cast<long>(sizeof(kColumnStartEnd) - 1 + sizeof(kColumnEnd) - 1);
    for (const char* p = value; *p; ++p) {
        if (*p == '&') length += 5;
        else if (*p == '<') length += 4;
        else length += 1;
    }
    return length;
}

// Writes the column of length columnLength(name, value) and its NUL at out.
void writeColumn(const char* name, const char* value, char* out) {
    auto put = [&out](const char* s, size_t n) {
        std::memcpy(out, s, n);
        out += n;
    };
    put(kColumnStart, kColumnStartLength);
    put(name, std::strlen(name));
    if (!value) {
        put(kNullColumnEnd, sizeof(kNullColumnEnd) - 1);
    } else {
        put(kColumnStartEnd, sizeof(kColumnStartEnd) - 1);
        for (const char* p = value; *p; ++p) {
            if (*p == '&') put("&amp;", 5);
            else if (*p == '<') put("&lt;", 4);
            else *out++ = *p;
        }
        put(kColumnEnd, sizeof(kColumnEnd) - 1);
    }
    *out = '\0';
}

bool isSpace(char c) {   // the C locale's white space, whatever the process locale
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// With p at "<": true when the characters up to the next ">" are exactly
// word; *close receives that ">" (null when there is none).
bool tagIs(const char* p, const char* word, const char** close) {
    const char* gt = std::strchr(p + 1, '>');
    *close = gt;
    return gt && nameIs(p + 1, gt - (p + 1), word);
}

// A row made by the appending functions keeps its length in the last bytes
// of its heap block, so that the next column is appended without measuring
// the row: a length and a check word made from the length, the block's
// address and its size. A row made elsewhere has no matching check word and
// is measured once.
struct RowTrailer {
    uint64_t length;
    uint64_t check;
};
constexpr size_t kFirstRowBlock = 512;

uint64_t rowCheck(const char* row, uint64_t length, size_t capacity) {
    uint64_t mixed = (reinterpret_cast<uintptr_t>(row) ^ (static_cast<uint64_t>(capacity) << 20)) *
                     0x9E3779B97F4A7C15ULL;
    return mixed ^ length ^ 0x5A454C524F575354ULL;
}

// The length of row, whose heap block holds capacity bytes.
size_t rowLengthOf(const char* row, size_t capacity) {
    if (capacity > sizeof(RowTrailer)) {
        RowTrailer trailer;
        std::memcpy(&trailer, row + capacity - sizeof trailer, sizeof trailer);
        if (trailer.check == rowCheck(row, trailer.length, capacity) &&
            trailer.length < capacity - sizeof trailer && row[trailer.length] == '\0') {
            return static_cast<size_t>(trailer.length);
        }
    }
    return std::strlen(row);
}

void setRowLength(char* row, size_t length, size_t capacity) {
    RowTrailer trailer{length, rowCheck(row, length, capacity)};
    std::memcpy(row + capacity - sizeof trailer, &trailer, sizeof trailer);
}

}  // namespace

// ---- Writer ---------------------------------------------------------------

char* zelRecordDataPair(const char* name, const char* value, char* buffer, int size) {
    if (!buffer || size <= 0) return nullptr;
    long length = columnLength(name, value);
    if (length < 0 || length >= size) return nullptr;
    writeColumn(name, value, buffer);
    return buffer;
}

char* zelRecordDataStr(char* row, const char* name, const char* value) {
    long length = columnLength(name, value);
    if (length < 0) return nullptr;
    size_t capacity = row ? ::malloc_usable_size(row) : 0;
    size_t rowLength = row ? rowLengthOf(row, capacity) : 0;
    size_t needed = rowLength + static_cast<size_t>(length) + 1 + sizeof(RowTrailer);
    char* text = row;
    if (needed > capacity) {
        // Geometric growth: appending n columns copies the row O(log n) times.
        size_t grown = std::max({needed, 2 * capacity, kFirstRowBlock});
        text = static_cast<char*>(std::realloc(row, grown));
        if (!text) return nullptr;
        capacity = ::malloc_usable_size(text);
    }
    writeColumn(name, value, text + rowLength);
    setRowLength(text, rowLength + static_cast<size_t>(length), capacity);
    return text;
}

char* zelRecordDataNum0(char* row, const char* name) {
    return zelRecordDataStr(row, name, nullptr);
}

char* zelRecordDataNum(char* row, const char* name, double value) {
    char number[40];
    // A whole number below 1e15 is written as its digits, as "%.16g" writes
    // it, without the general formatter.
    if (value == std::trunc(value) && std::fabs(value) < 1e15 && !(value == 0.0 && std::signbit(value))) {
        std::to_chars_result r = std::to_chars(number, number + sizeof number - 1, static_cast<long long>(value));
        *r.ptr = '\0';
        return zelRecordDataStr(row, name, number);
    }
    if (!zelRealToStringC(value, 16, 32, number)) return nullptr;
    // Near the largest double 16 digits can round past it; 17 read back.
    if (std::fabs(value) > 1e308) {
        int ok = 0;
        zelStringToRealC(number, ok);
        if (!ok && !zelRealToStringC(value, 17, 32, number)) return nullptr;
    }
    return zelRecordDataStr(row, name, number);
}

char* zelRecordData(char* row, const char* name, const char* value) {
    return zelRecordDataStr(row, name, value);
}

char* zelRecordData(char* row, const char* name, double value) {
    return zelRecordDataNum(row, name, value);
}

void zelRecordDataFree(char* row) { std::free(row); }

char* zelRecordPruneRowTags(char* text, long* length) {
    if (!text) {
        if (length) *length = -1;
        return nullptr;
    }
    long total = static_cast<long>(std::strlen(text));
    char* start = text;
    char* p = text;
    while (isSpace(*p)) ++p;
    if (*p == '<') {
        const char* close = nullptr;
        bool isRow = tagIs(p, "row", &close);
        if (!close) {
            if (length) *length = total;
            return text;
        }
        if (isRow) {
            start = const_cast<char*>(close) + 1;
            while (isSpace(*start)) ++start;
        }
    }
    long inner = total - (start - text);
    char* last = std::strrchr(start, '<');
    const char* close = nullptr;
    if (last && last[1] == '/' && tagIs(last + 1, "row", &close)) {
        char* stop = last;
        while (stop > start && isSpace(stop[-1])) --stop;
        inner = stop - start;
    }
    if (length) *length = inner;
    return start;
}

// ---- Parser ---------------------------------------------------------------

long zelParseNextID(const char* text, char** after) {
    const char* p = text;
    while (classOf(p) == CC_BLANK) ++p;
    long id = ZEL_TOKEN_NONE;
    const char* behind = text;
    switch (classOf(p)) {
    case CC_END:
        id = ZEL_TOKEN_END;
        behind = p;
        break;
    case CC_GT:
        id = ZEL_TOKEN_GT;
        behind = p + 1;
        break;
    case CC_QUOTE:
        id = ZEL_TOKEN_QUOTE;
        behind = p + 1;
        break;
    case CC_SLASH:
        if (p[1] == '>') {
            id = ZEL_TOKEN_EMPTY_END;
            behind = p + 2;
        }
        break;
    case CC_LT: {
        const char* q = p + 1;
        bool closing = *q == '/';
        if (closing) ++q;
        const char* nameStart = q;
        while (classOf(q) == CC_OTHER) ++q;
        long nameLength = q - nameStart;
        if (nameLength == 0) break;
        bool column = nameIs(nameStart, nameLength, "column");
        bool row = !column && nameIs(nameStart, nameLength, "row");
        const char* r = q;
        while (classOf(r) == CC_BLANK) ++r;
        if (closing) {
            if (*r == '>' && (column || row)) {
                id = column ? ZEL_TOKEN_COLUMN_END : ZEL_TOKEN_ROW_END;
                behind = r + 1;
            }
        } else if (r > q && classOf(r) == CC_OTHER) {
            if (column) {   // "<column" followed by its first attribute
                id = ZEL_TOKEN_COLUMN;
                behind = r;
            }
        } else {
            // ">" or "/>" ends the tag: a row token ends behind it, "<column"
            // stays at it.
            long rowId = ZEL_TOKEN_NONE;
            const char* rowBehind = nullptr;
            if (*r == '>') {
                rowId = ZEL_TOKEN_ROW;
                rowBehind = r + 1;
            } else if (*r == '/' && r[1] == '>') {
                rowId = ZEL_TOKEN_EMPTY_ROW;
                rowBehind = r + 2;
            }
            if (rowId != ZEL_TOKEN_NONE && (row || column)) {
                id = row ? rowId : static_cast<long>(ZEL_TOKEN_COLUMN);
                behind = row ? rowBehind : r;
            }
        }
        break;
    }
    case CC_OTHER: {
        const char* q = p;
        while (classOf(q) == CC_OTHER) ++q;
        long nameLength = q - p;
        const char* r = q;
        while (classOf(r) == CC_BLANK) ++r;
        if (*r == '=') {
            if (nameIs(p, nameLength, "name")) id = ZEL_TOKEN_NAME;
            else if (nameIs(p, nameLength, "null")) id = ZEL_TOKEN_NULL;
            if (id != ZEL_TOKEN_NONE) behind = r + 1;
        }
        break;
    }
    default:
        break;
    }
    *after = const_cast<char*>(behind);
    return id;
}

int zelParseNextDataUntil1(const char* text, const char* end, char** at, char c) {
    if (text >= end) return 0;
    const void* found = std::memchr(text, c, end - text);
    if (!found) return 0;
    *at = static_cast<char*>(const_cast<void*>(found));
    return 1;
}

int zelParseNextDataUntil(const char* text, const char* end, char** at, long token) {
    switch (token) {
    case ZEL_TOKEN_GT: return searchToken<ZEL_TOKEN_GT>(text, end, at);
    case ZEL_TOKEN_QUOTE: return searchToken<ZEL_TOKEN_QUOTE>(text, end, at);
    case ZEL_TOKEN_COLUMN: return searchToken<ZEL_TOKEN_COLUMN>(text, end, at);
    case ZEL_TOKEN_NAME: return searchToken<ZEL_TOKEN_NAME>(text, end, at);
    case ZEL_TOKEN_NULL: return searchToken<ZEL_TOKEN_NULL>(text, end, at);
    case ZEL_TOKEN_EMPTY_END: return searchToken<ZEL_TOKEN_EMPTY_END>(text, end, at);
    case ZEL_TOKEN_COLUMN_END: return searchToken<ZEL_TOKEN_COLUMN_END>(text, end, at);
    case ZEL_TOKEN_ROW: return searchToken<ZEL_TOKEN_ROW>(text, end, at);
    case ZEL_TOKEN_ROW_END: return searchToken<ZEL_TOKEN_ROW_END>(text, end, at);
    case ZEL_TOKEN_EMPTY_ROW: return searchToken<ZEL_TOKEN_EMPTY_ROW>(text, end, at);
    default: return 0;
    }
}

char* zelParseEscapedString(const char* text, const char* end) {
    long length = end > text ? end - text : 0;
    char* out = new char[length + 1];
    long n = length ? decodeEntities(text, end, out) : 0;
    out[n] = '\0';
    return out;
}

int zelParseAttr(const char* text, const char* end, char** after, ZELFieldCache* cache,
                 long& count, int warn, ZELField*& field, int& isNull) {
    char* p = nullptr;
    long id = zelParseNextID(text, &p);
    char* valueStart = nullptr;
    char* valueEnd = nullptr;
    if ((id != ZEL_TOKEN_NAME && id != ZEL_TOKEN_NULL) ||
        zelParseNextID(p, &valueStart) != ZEL_TOKEN_QUOTE ||
        !zelParseNextDataUntil1(valueStart, end, &valueEnd, '"')) {
        *after = const_cast<char*>(text);
        return 0;
    }
    long length = valueEnd - valueStart;
    if (id == ZEL_TOKEN_NAME) {
        field = lookupColumn(cache, valueStart, length, count, warn);
    } else {
        isNull = nameIs(valueStart, length, "true") ? 1 : 0;
    }
    *after = valueEnd + 1;
    return 1;
}

int zelParseAttributes(const char* text, const char* end, char** after, ZELFieldCache* cache,
                       long& count, int warn, ZELField*& field, int& isNull) {
    char* p = const_cast<char*>(text);
    while (zelParseAttr(p, end, &p, cache, count, warn, field, isNull)) {
    }
    *after = p;
    return 1;
}

int zelParseCol(const char* text, const char* end, char** after, ZELFieldCache* cache,
                long& count, int warn) {
    ZELField* field = nullptr;
    int isNull = 0;
    long id = ZEL_TOKEN_NONE;
    char* q = nullptr;
    const char* start = text;
    while (start < end && isBlank(*start)) ++start;
    if (const char* value = plainStartTag(start, end, cache, count, warn, &field)) {
        id = ZEL_TOKEN_GT;
        q = const_cast<char*>(value);
    } else {
        char* p = nullptr;
        if (zelParseNextID(start, &p) != ZEL_TOKEN_COLUMN) {
            *after = const_cast<char*>(text);
            return 0;
        }
        zelParseAttributes(p, end, &p, cache, count, warn, field, isNull);
        id = zelParseNextID(p, &q);
    }
    if (id == ZEL_TOKEN_GT) {
        char* valueEnd = nullptr;
        char* behind = nullptr;
        if (!searchToken<ZEL_TOKEN_COLUMN_END>(q, end, &valueEnd)) {
            *after = const_cast<char*>(text);
            return 0;
        }
        if (valueEnd[8] == '>') {   // the common "</column>"
            behind = valueEnd + 9;
        } else if (zelParseNextID(valueEnd, &behind) != ZEL_TOKEN_COLUMN_END) {
            *after = const_cast<char*>(text);
            return 0;
        }
        if (field) {
            ++count;
            storeValue(field, cache, q, valueEnd, isNull, warn);
        }
        *after = behind;
        return 1;
    }
    if (id == ZEL_TOKEN_EMPTY_END) {
        if (field) {
            ++count;
            storeEmptyValue(field, isNull);
        }
        *after = q;
        return 1;
    }
    *after = const_cast<char*>(text);
    return 0;
}

int zelParsePlainRow(const char* text, const char* end, ZELFieldCache* cache, long& count) {
    static constexpr char kRow[] = "<row>";
    static constexpr char kRowEnd[] = "</row>";
    constexpr long kRowLength = sizeof kRow - 1, kRowEndLength = sizeof kRowEnd - 1;
    const char* p = text;
    const bool row = end - p >= kRowLength && std::memcmp(p, kRow, kRowLength) == 0;
    if (row) p += kRowLength;
    while (*p == '<' && p[1] == 'c') {
        ZELField* field = nullptr;
        const char* value = plainStartTag(p, end, cache, count, 0, &field);
        if (!value) return 0;
        // Only the common "</column>" ends the value here: a "<" in the
        // value, or blanks in the end tag, are left to the general reader.
        const char* valueEnd = static_cast<const char*>(std::memchr(value, '<', end - value));
        if (!valueEnd || end - valueEnd < kColumnEndLength ||
            !zelSameWords<uint64_t>(valueEnd, kColumnEnd, kColumnEndLength))
            return 0;
        if (field) {
            ++count;
            storeValue(field, cache, value, valueEnd, 0, 0);
        }
        p = valueEnd + kColumnEndLength;
    }
    if (row) {
        if (end - p != kRowEndLength || std::memcmp(p, kRowEnd, kRowEndLength) != 0) return 0;
        return 1;
    }
    return p == end ? 1 : 0;
}

int zelParseColumns(const char* text, const char* end, char** after, ZELFieldCache* cache,
                    long& count, int warn) {
    char* p = const_cast<char*>(text);
    while (zelParseCol(p, end, &p, cache, count, warn)) {
    }
    *after = p;
    return 1;
}

int zelParseRow(const char* text, const char* end, char** after, ZELFieldCache* cache,
                long& count, int warn) {
    char* p = nullptr;
    if (zelParseNextID(text, &p) == ZEL_TOKEN_ROW) {
        zelParseColumns(p, end, &p, cache, count, warn);
        char* behind = nullptr;
        if (zelParseNextID(p, &behind) == ZEL_TOKEN_ROW_END) {
            *after = behind;
            return 1;
        }
    }
    *after = const_cast<char*>(text);
    return 0;
}

int zelParseEmptyRow(const char* text, char** after) {
    char* p = nullptr;
    if (zelParseNextID(text, &p) == ZEL_TOKEN_EMPTY_ROW) {
        *after = p;
        return 1;
    }
    *after = const_cast<char*>(text);
    return 0;
}
