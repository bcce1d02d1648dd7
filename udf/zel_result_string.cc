// udf/zel_result_string.cc
// Serializers of the three result records and the two element scanners.
#include "udf/zel_result_string.h"

#include <cstring>
#include <string>

#include "kernel/foundation/zel_string.h"

namespace {

// Writes result records as a flat run of tagged elements and finds such elements again in a text.
// A public serializer builds the whole text in a string first, then either returns a new array or
// copies it into the caller's buffer. The scanners work on bytes, bounded by the given length or
// the first zero byte, and return pointers into the caller's text; zelXmlFindContent builds on
// zelXmlFindElem.
void appendElement(std::string& out, const char* tag, const char* value) {
    out += '<';
    out += tag;
    out += '>';
    out += value;
    out += "</";
    out += tag;
    out += '>';
}

void appendNumber(std::string& out, const char* tag, double value) {
    char text[33];
    // A failed conversion still writes the element, with nothing between its tags.
    if (!zelRealToStringC(value, 16, 32, text)) text[0] = '\0';
    appendElement(out, tag, text);
}

void appendInteger(std::string& out, const char* tag, int32_t value) {
    appendElement(out, tag, std::to_string(value).c_str());
}

// The set flags decide what is written, not the values: an unset label leaves no element, a set
// label with a null pointer leaves an empty one. A null classTag selects ZEL_CLASS_TAG.
std::string classText(const ZELModelPredictedClass& r, const char* classTag) {
    std::string out;
    if (r.classLabelSet) appendElement(out, classTag ? classTag : ZEL_CLASS_TAG, r.classLabel ? r.classLabel : "");
    if (r.confidenceSet) appendNumber(out, "Confidence", r.confidence);
    return out;
}

// The cluster confidence goes out as Conf, while the class record uses Confidence; readers must
// ask for the matching name.
std::string clusterText(const ZELModelAssignedCluster& r) {
    std::string out;
    if (r.clusterId1Set) appendInteger(out, "ClusID1", r.clusterId1);
    if (r.score1Set) appendNumber(out, "Score1", r.score1);
    if (r.clusterId2Set) appendInteger(out, "ClusID2", r.clusterId2);
    if (r.score2Set) appendNumber(out, "Score2", r.score2);
    if (r.confidenceSet) appendNumber(out, "Conf", r.confidence);
    return out;
}

std::string valueText(const ZELModelPredictedValue& r) {
    std::string out;
    if (r.predictedValueSet) appendNumber(out, "predVal", r.predictedValue);
    if (r.lowerQuantileSet) appendNumber(out, "loQLabel", r.lowerQuantile);
    if (r.upperQuantileSet) appendNumber(out, "hiQLabel", r.upperQuantile);
    if (r.regionIdSet) appendInteger(out, "RegionID", r.regionId);
    return out;
}

// The array comes from new[] and belongs to whoever receives it in the end, to be released with
// delete[]. An empty text still gives an array, holding just the terminator.
char* newText(const std::string& text) {
    char* out = new char[text.size() + 1];
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

char* copyInto(char* buffer, size_t capacity, const std::string& text) {
    // An empty text leaves the buffer's bytes as they were, with no terminator written, and is not
    // checked against the capacity.
    if (text.empty()) return buffer;
    // The terminator needs a byte too: a text of 20 bytes needs a capacity of 21. A text that does
    // not fit is not cut; nullptr is returned and the buffer stays untouched.
    if (text.size() >= capacity) return nullptr;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

// The text ends at length or at its first zero byte.
bool more(const char* text, size_t length, size_t at) { return at < length && text[at] != '\0'; }

// Whether name follows at position at (a prefix comparison within the text).
bool nameAt(const char* text, size_t length, size_t at, const char* name, size_t nameLength) {
    for (size_t i = 0; i < nameLength; ++i) {
        if (!more(text, length, at + i) || text[at + i] != name[i]) return false;
    }
    return true;
}

}  // namespace

// A null record gives an allocated empty string, not nullptr, so the caller has an array to
// release in either case.
char* zelModelPredictedClassSerialize(const ZELModelPredictedClass* record, const char* classTag) {
    return newText(record ? classText(*record, classTag) : std::string());
}

char* zelModelAssignedClusterSerialize(const ZELModelAssignedCluster* record) {
    return newText(record ? clusterText(*record) : std::string());
}

char* zelModelPredictedValueSerialize(const ZELModelPredictedValue* record) {
    return newText(record ? valueText(*record) : std::string());
}

char* zelModelPredictedClassSerializeInto(char* buffer, size_t capacity,
                                          const ZELModelPredictedClass* record,
                                          const char* classTag) {
    // A null record returns the buffer unchanged, so a null return means either a null buffer or a
    // text that did not fit.
    if (!buffer || !record) return buffer;
    return copyInto(buffer, capacity, classText(*record, classTag));
}

char* zelModelAssignedClusterSerializeInto(char* buffer, size_t capacity,
                                           const ZELModelAssignedCluster* record) {
    if (!buffer || !record) return buffer;
    return copyInto(buffer, capacity, clusterText(*record));
}

char* zelModelPredictedValueSerializeInto(char* buffer, size_t capacity,
                                          const ZELModelPredictedValue* record) {
    if (!buffer || !record) return buffer;
    return copyInto(buffer, capacity, valueText(*record));
}

const char* zelXmlFindElem(const char* text, size_t length, const char* name, size_t& tagLength) {
    tagLength = 0;
    if (!text || !name || !*name) return nullptr;
    const size_t n = std::strlen(name);
    for (size_t at = 0; more(text, length, at); ++at) {
        if (text[at] != '<' || !nameAt(text, length, at + 1, name, n)) continue;
        const size_t after = at + 1 + n;
        if (more(text, length, after)) {
            const char c = text[after];
            // The name must end here, or a search for Conf would stop at Confidence. A text that
            // ends right after the name is accepted as a match.
            if (c != ' ' && c != '/' && c != '>') continue;
        }
        size_t end = after;
        while (more(text, length, end) && text[end] != '>') ++end;
        // Without a closing bracket the tag reaches to the end of the text. For a Conf tag without
        // attributes at position 0, the name ends at 5, the bracket is at 5 and tagLength becomes
        // 6.
        if (more(text, length, end)) ++end;   // the '>' belongs to the tag
        tagLength = end - at;
        return text + at;
    }
    return nullptr;
}

const char* zelXmlFindContent(const char* text, size_t length, const char* name,
                              size_t& contentLength) {
    contentLength = 0;
    size_t tagLength = 0;
    const char* tag = zelXmlFindElem(text, length, name, tagLength);
    // A slash before the tag's last byte marks a self-closing element, which is reported like a
    // missing one.
    if (!tag || (tagLength >= 2 && tag[tagLength - 2] == '/')) return nullptr;
    const size_t n = std::strlen(name);
    const size_t start = static_cast<size_t>(tag - text) + tagLength;
    size_t at = start;
    long depth = 0;
    for (; more(text, length, at); ++at) {
        if (text[at] != '<') continue;
        if (more(text, length, at + 1) && text[at + 1] == '/' && nameAt(text, length, at + 2, name, n)) {
            // The closing tag ends the content only when no inner element of that name is open;
            // otherwise it closes the inner one.
            if (depth == 0) break;
            --depth;
        } else if (nameAt(text, length, at + 1, name, n)) {
            ++depth;
        }
    }
    // With no closing tag the content runs to the end of the text. For a Conf element at position
    // 0 holding 0.5, start is 6, the loop stops at 9 and the length is 3; the caller must use this
    // length, as no zero byte follows the content.
    contentLength = at - start;
    return text + start;
}
