// stored/zel_result_string.cc
// Serializers of the three result records and the two element scanners.
#include "stored/zel_result_string.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/foundation/zel_string.h"
#include "stored/zel_real_text.h"

namespace {

// The elements of one result string, in order: at most five, each a tag and
// its text. Numbers are formatted into the record's own storage, so that
// building and writing a string allocates nothing.
struct Elements {
    // Both pointers are borrowed: text points into the record or into numbers of the same
    // Elements, so the record must stay unchanged until writeTo, and a copied Elements would still
    // point into the original.
    struct Element {
        const char* tag;
        size_t tagLength;
        const char* text;
        size_t length;
    };
    // clusterElements can reach all five. add does not test the bound, so a record with more
    // elements needs a larger value here.
    static constexpr int kMost = 5;
    Element items[kMost];
    // One slot for each element, picked by count, so a formatted number is not overwritten by the
    // next one.
    char numbers[kMost][ZEL_REAL_TEXT_SIZE];
    int count = 0;
    size_t bytes = 0;   // of the string without its terminator

    void add(const char* tag, const char* value, size_t length) {
        const size_t tagLength = std::strlen(tag);   // a literal's is known when inlined
        items[count] = {tag, tagLength, value, length};
        // The 5 counts the characters of "<", ">", "</" and ">": predVal with text 1.5 takes 2 * 7
        // + 5 + 3 = 22 bytes.
        bytes += 2 * tagLength + 5 + length;
        ++count;
    }
    void text(const char* tag, const char* value) { add(tag, value, std::strlen(value)); }
    void number(const char* tag, double value) {
        // The slot has to be taken before add raises count.
        char* t = numbers[count];
        add(tag, t, zelRealText16(value, t));
    }
    void integer(const char* tag, int32_t value) {
        char* t = numbers[count];
        // to_chars writes no terminator, and its error needs no test: an int32_t takes at most 11
        // characters, well within the slot.
        char* end = std::to_chars(t, t + sizeof numbers[0] - 1, value).ptr;
        *end = '\0';
        add(tag, t, static_cast<size_t>(end - t));
    }
    size_t length() const { return bytes; }
    // Writes the string and its terminator; out holds length() + 1 bytes.
    void writeTo(char* out) const {
        // Copies without a bound of its own; the room follows from bytes, which add must keep in
        // step with what is put here.
        auto put = [&out](const char* text, size_t n) {
            std::memcpy(out, text, n);
            out += n;
        };
        for (int i = 0; i < count; ++i) {
            const Element& item = items[i];
            put("<", 1);
            put(item.tag, item.tagLength);
            put(">", 1);
            put(item.text, item.length);
            put("</", 2);
            put(item.tag, item.tagLength);
            put(">", 1);
        }
        *out = '\0';
    }
};

void classElements(const ZELModelPredictedClass& r, const char* classTag, Elements& e) {
    // A label that is set but null still gives an element, with empty text; only an unset flag
    // leaves the element out.
    if (r.classLabelSet) e.text(classTag ? classTag : ZEL_CLASS_TAG, r.classLabel ? r.classLabel : "");
    if (r.confidenceSet) e.number("Confidence", r.confidence);
}

// Each flag stands alone, so a second cluster can be written without the first; the order of the
// elements is fixed.
void clusterElements(const ZELModelAssignedCluster& r, Elements& e) {
    if (r.clusterId1Set) e.integer("ClusID1", r.clusterId1);
    if (r.score1Set) e.number("Score1", r.score1);
    if (r.clusterId2Set) e.integer("ClusID2", r.clusterId2);
    if (r.score2Set) e.number("Score2", r.score2);
    if (r.confidenceSet) e.number("Conf", r.confidence);
}

void valueElements(const ZELModelPredictedValue& r, Elements& e) {
    if (r.predictedValueSet) e.number("predVal", r.predictedValue);
    if (r.lowerQuantileSet) e.number("loQLabel", r.lowerQuantile);
    if (r.upperQuantileSet) e.number("hiQLabel", r.upperQuantile);
    if (r.regionIdSet) e.integer("RegionID", r.regionId);
}

// The caller owns the new[] array. Without elements, as for a null record, it holds just the
// terminator.
char* newText(const Elements& e) {
    char* out = new char[e.length() + 1];
    e.writeTo(out);
    return out;
}

char* copyInto(char* buffer, size_t capacity, const Elements& e) {
    // With nothing set the buffer is returned as it was, not even a terminator written, the same
    // as for a null record.
    if (e.count == 0) return buffer;
    // Equal is too small already, as the terminator needs a byte: a string of 22 needs a capacity
    // of 23. On null nothing has been written.
    if (e.length() >= capacity) return nullptr;
    e.writeTo(buffer);
    return buffer;
}

// Where the text ends: at length or at its first zero byte.
size_t textEnd(const char* text, size_t length) { return strnlen(text, length); }

// Whether name (no zero byte in it) follows at position at of a text that
// ends at limit.
bool nameAt(const char* text, size_t limit, size_t at, const char* name, size_t nameLength) {
    // Comparing with limit - at, once at is known not to exceed limit, avoids a sum that could
    // wrap and keeps memcmp inside the text.
    return at <= limit && nameLength <= limit - at && std::memcmp(text + at, name, nameLength) == 0;
}

// The position of the next c at or after at, or limit.
size_t nextOf(const char* text, size_t limit, size_t at, char c) {
    if (at >= limit) return limit;
    const void* found = std::memchr(text + at, c, limit - at);
    return found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text) : limit;
}

}  // namespace

char* zelModelPredictedClassSerialize(const ZELModelPredictedClass* record, const char* classTag) {
    Elements e;
    if (record) classElements(*record, classTag, e);
    return newText(e);
}

char* zelModelAssignedClusterSerialize(const ZELModelAssignedCluster* record) {
    Elements e;
    if (record) clusterElements(*record, e);
    return newText(e);
}

char* zelModelPredictedValueSerialize(const ZELModelPredictedValue* record) {
    Elements e;
    if (record) valueElements(*record, e);
    return newText(e);
}

char* zelModelPredictedClassSerializeInto(char* buffer, size_t capacity,
                                          const ZELModelPredictedClass* record,
                                          const char* classTag) {
    if (!buffer || !record) return buffer;
    Elements e;
    classElements(*record, classTag, e);
    return copyInto(buffer, capacity, e);
}

char* zelModelAssignedClusterSerializeInto(char* buffer, size_t capacity,
                                           const ZELModelAssignedCluster* record) {
    if (!buffer || !record) return buffer;
    Elements e;
    clusterElements(*record, e);
    return copyInto(buffer, capacity, e);
}

char* zelModelPredictedValueSerializeInto(char* buffer, size_t capacity,
                                          const ZELModelPredictedValue* record) {
    if (!buffer || !record) return buffer;
    Elements e;
    valueElements(*record, e);
    return copyInto(buffer, capacity, e);
}

namespace {

// zelXmlFindElem in a text that ends at limit, for a name of n bytes.
const char* findElem(const char* text, size_t limit, const char* name, size_t n, size_t& tagLength) {
    // Only start tags match, as an end tag has '/' where the name would begin. A longer name is
    // passed over by the character after the match: looking for Conf, "<Confidence>" fails at 'i'.
    for (size_t at = nextOf(text, limit, 0, '<'); at < limit; at = nextOf(text, limit, at + 1, '<')) {
        if (!nameAt(text, limit, at + 1, name, n)) continue;
        const size_t after = at + 1 + n;
        // A name that ends exactly at the end of the text is accepted; its tag then runs to the
        // limit, as does any tag without '>'.
        if (after < limit) {
            const char c = text[after];
            if (c != ' ' && c != '/' && c != '>') continue;
        }
        size_t end = nextOf(text, limit, after, '>');
        if (end < limit) ++end;   // the '>' belongs to the tag
        tagLength = end - at;
        return text + at;
    }
    return nullptr;
}

}  // namespace

const char* zelXmlFindElem(const char* text, size_t length, const char* name, size_t& tagLength) {
    tagLength = 0;
    if (!text || !name || !*name) return nullptr;
    // The search stops at a zero byte before length; the result points into the caller's text and
    // is not terminated at tagLength.
    return findElem(text, textEnd(text, length), name, std::strlen(name), tagLength);
}

const char* zelXmlFindContent(const char* text, size_t length, const char* name,
                              size_t& contentLength) {
    contentLength = 0;
    if (!text || !name || !*name) return nullptr;
    const size_t limit = textEnd(text, length);
    const size_t n = std::strlen(name);
    size_t tagLength = 0;
    const char* tag = findElem(text, limit, name, n, tagLength);
    // A tag such as "<a/>" has no content and is reported like a missing element, while "<a></a>"
    // gives a non-null pointer and length 0.
    if (!tag || (tagLength >= 2 && tag[tagLength - 2] == '/')) return nullptr;
    const size_t start = static_cast<size_t>(tag - text) + tagLength;
    size_t at = nextOf(text, limit, start, '<');
    // Counts nested elements of the same name, so the end tag that matches the first start tag is
    // found: in "<a><a>1</a></a>" depth goes to 1, back to 0, and the second "</a>" stops the
    // loop, leaving "<a>1</a>" as content.
    long depth = 0;
    for (; at < limit; at = nextOf(text, limit, at + 1, '<')) {
        if (at + 1 < limit && text[at + 1] == '/' && nameAt(text, limit, at + 2, name, n)) {
            if (depth == 0) break;
            --depth;
        } else if (nameAt(text, limit, at + 1, name, n)) {
            ++depth;
        }
    }
    // Without a matching end tag at has reached limit, and the content is the rest of the text.
    contentLength = at - start;
    return text + start;
}

int32_t zelResultElemInt(const char* text, size_t length, const char* name, bool& found) {
    size_t n = 0;
    const char* content = zelXmlFindContent(text, length, name, n);
    // found tells a missing element from a value of 0; content without leading digits gives 0 with
    // found true.
    found = content != nullptr;
    if (content == nullptr) return 0;
    // As atoi reads it (C-locale blanks, a sign, digits), clamped instead of
    // overflowing.
    size_t at = 0;
    while (at < n && content[at] != '\0' && std::strchr(" \t\n\v\f\r", content[at]) != nullptr) ++at;
    bool negative = false;
    // One sign at most is consumed, so "+-5" stops at the '-' and gives 0.
    if (at < n && (content[at] == '+' || content[at] == '-')) negative = content[at++] == '-';
    // Held in 64 bits because the negative side reaches 2147483648, one more than an int32_t can
    // hold.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t value = 0;
    for (; at < n && content[at] >= '0' && content[at] <= '9'; ++at) {
        value = value * 10 + (content[at] - '0');
        // Tested after every digit, so value stays far below the 64-bit range however many digits
        // follow: "3000000000" passes the limit at its tenth digit and becomes 2147483647.
        if (value > limit) {
            value = limit;
            break;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

bool zelResultElemReal(const char* text, size_t length, const char* name, double& value) {
    size_t n = 0;
    const char* content = zelXmlFindContent(text, length, name, n);
    if (content == nullptr) return false;
    char small[64];
    std::string large;
    const char* copy = small;
    // The content is followed by more text, not by a zero byte, so it is copied to end it for the
    // conversion; up to 63 bytes fit on the stack, and only longer ones go to the string.
    if (n < sizeof small) {
        std::memcpy(small, content, n);
        small[n] = '\0';
    } else {
        large.assign(content, n);
        copy = large.c_str();
    }
    int ok = 0;
    // value is overwritten even when the conversion fails, but left alone when the element is
    // missing, so a caller should rely on it only after true.
    value = zelStringToRealC(copy, ok);
    return ok != 0;
}
