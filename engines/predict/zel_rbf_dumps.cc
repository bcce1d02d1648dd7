// engines/predict/zel_rbf_dumps.cc
#include "engines/predict/zel_rbf_dumps.h"

#include <charconv>
#include <cstring>
#include <string>

#include "engines/predict/zel_rbf_tree_node.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_string.h"

namespace {

// Builds diagnostic texts and number strings for the RBF code. A dump starts its text with
// opened(), appends its rows or lines, and ends with closeAndWrite(), which hands the whole text
// to zelDiagnostic in one call. Tables of twenty values go through row(), which asks a lambda for
// each entry by its flat index. The two number helpers share copyInto(), which cuts the text to
// the caller's buffer.
const std::string& banner() {
    static const std::string stars(78, '*');
    return stars;
}

std::string opened() { return "\n" + banner() + "\n\n"; }

void closeAndWrite(std::string& text) {
    text += banner();
    text += '\n';
    zelDiagnostic(text);
}

// Pads on the left up to the width; a longer text is kept whole, so a wide number shifts its row
// but loses no digit. With width 12, "42" gets ten blanks in front.
std::string rightAligned(const std::string& text, std::size_t width = 12) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The cast to unsigned makes a negative value print as its bit pattern: -1 gives 0xffffffff with a
// 32-bit int, eight digits that fit inside the buffer.
std::string hex(int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(value), 16).ptr;
    return "0x" + std::string(digits, end);
}

// Five entries separated by tabs, one row.
template <class Entry>
void row(std::string& text, int group, Entry entry) {
    for (int i = 0; i < 5; ++i) {
        if (i > 0) text += '\t';
        // Group g covers the indexes 5g to 5g + 4, so group 2 asks for entries 10 to 14.
        text += entry(group * 5 + i);
    }
    text += '\n';
}

template <class T>
void dumpReals(const T (&values)[20]) {
    std::string text = opened();
    for (int g = 0; g < 4; ++g) {
        if (g > 0) text += '\n';
        row(text, g, [](int i) { return rightAligned(ZELString::fromInt(i).c_str()); });
        row(text, g, [&](int i) { return rightAligned(ZELString::fromRealCDecimal(values[i], 6).c_str()); });
    }
    closeAndWrite(text);
}

char* copyInto(const ZELString& text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    // One byte is kept for the NUL: with size 4, "12345" becomes "123".
    const std::size_t n = std::min(size - 1, std::strlen(text.c_str()));
    std::memcpy(buffer, text.c_str(), n);
    buffer[n] = '\0';
    return buffer;
}

}  // namespace

char* zelRBFIntText(int value, char* buffer, std::size_t size) {
    return copyInto(ZELString::fromInt(value), buffer, size);
}

char* zelRBFRealText(double value, char* buffer, std::size_t size) {
    return copyInto(ZELString::fromRealCDecimal(value, 3), buffer, size);
}

void zelRBFDumpInts(const int (&values)[20]) {
    std::string text = opened();
    for (int g = 0; g < 4; ++g) {
        if (g > 0) text += '\n';
        row(text, g, [](int i) { return rightAligned(ZELString::fromInt(i).c_str()); });
        row(text, g, [&](int i) { return rightAligned(hex(values[i])); });
        row(text, g, [&](int i) { return rightAligned(ZELString::fromInt(values[i]).c_str()); });
    }
    closeAndWrite(text);
}

void zelRBFDumpFloats(const float (&values)[20]) { dumpReals(values); }

void zelRBFDumpDoubles(const double (&values)[20]) { dumpReals(values); }

void zelRBFDumpStrings(const ZELArray<char*>& strings) {
    std::string text = opened();
    text += "\n\tNumber of Elements :\t\t";
    text += ZELString::fromInt(strings.size()).c_str();
    text += "\n\tSize of Array :\t\t\t";
    text += ZELString::fromInt(strings.capacity).c_str();
    text += "\n\n";
    for (long i = 0; i < strings.size(); ++i) {
        text += '\t';
        text += ZELString::fromInt(i).c_str();
        text += " : ";
        // A null element prints as a word, since appending a null char pointer to a std::string is
        // undefined.
        text += strings.get(i) != nullptr ? strings.get(i) : "(null)";
        text += '\n';
    }
    closeAndWrite(text);
}

void zelRBFDumpTree(const ZELRBFTreeNode& node) {
    std::string text = opened();
    text += node.gridText();
    closeAndWrite(text);
}
