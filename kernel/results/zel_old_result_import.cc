// kernel/results/zel_old_result_import.cc
#include "kernel/results/zel_old_result_import.h"

#include <unicode/ucnv.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_strict_text.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_xml_ostream.h"

namespace {

short refuse(long number, const char* file, long line, const std::string& detail) {
    const ZELString lineText = ZELString::fromInt(line);
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, number, file != nullptr ? file : "", lineText.c_str(),
                                     detail.c_str());
    return -2;
}

std::string readWhole(const char* path) {
    std::ifstream in;
    if (path != nullptr) in.open(path, std::ios::binary);
    std::ostringstream text;
    if (in.is_open()) text << in.rdbuf();
    return text.str();
}

// 1-based line of position in text.
long lineAt(const std::string& text, size_t position) {
    long line = 1;
    for (size_t i = 0; i < position && i < text.size(); ++i)
        if (text[i] == '\n') ++line;
    return line;
}

// The first line of the old file that holds token; 0 when none does.
long lineOf(const std::string& old, std::string_view token) {
    const size_t at = old.find(token);
    return at == std::string::npos ? 0 : lineAt(old, at);
}

// Pieces of a document that stand unchanged in the old file: what lies
// between markup, quotes, escapes and white space. The delimiters are ASCII
// bytes below 0x40, which no byte of a multi-byte character of an
// ASCII-based code page repeats.
bool isDelimiter(char c) {
    switch (c) {
    case '<': case '>': case '"': case '&': case ';': case ' ': case '\t': case '\r': case '\n':
        return true;
    default:
        return false;
    }
}

template <class Visit>
bool forEachToken(const std::string& document, Visit visit) {
    size_t i = 0;
    while (i < document.size()) {
        while (i < document.size() && isDelimiter(document[i])) ++i;
        const size_t start = i;
        while (i < document.size() && !isDelimiter(document[i])) ++i;
        if (i > start && !visit(std::string_view(document).substr(start, i - start))) return false;
    }
    return true;
}

// The first whitespace- or comma-separated token of the old file that reads
// whole as a number that is not finite, with its line; line 0 when none.
long nonFiniteLine(const std::string& old, std::string& token) {
    size_t i = 0;
    while (i < old.size()) {
        while (i < old.size() && (isDelimiter(old[i]) || old[i] == ',')) ++i;
        const size_t start = i;
        while (i < old.size() && !isDelimiter(old[i]) && old[i] != ',') ++i;
        if (i == start || i - start > 64) continue;
        const std::string text = old.substr(start, i - start);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end != nullptr && *end == '\0' && !std::isfinite(value)) {
            token = text;
            return lineAt(old, start);
        }
    }
    token = "nan";
    return 0;
}

short checkTexts(const char* inputPath, const std::string& document) {
    std::u16string units;
    if (zelStrictToUnits(ZELString::getDefaultConverter(), document, units) && zelFirstControlUnit(units, true) < 0)
        return 0;
    // Find the piece that fails and name the old file's line that holds it.
    std::string old;
    bool loaded = false;
    short status = 0;
    forEachToken(document, [&](std::string_view token) {
        std::u16string pieceUnits;
        UConverter& cnv = ZELString::getDefaultConverter();
        const bool converts = zelStrictToUnits(cnv, token, pieceUnits);
        if (converts && zelFirstControlUnit(pieceUnits, false) < 0) return true;
        if (!loaded) {
            old = readWhole(inputPath);
            loaded = true;
        }
        // Reports 8686 or 8687 for the piece.
        (void)zelOldResultText(inputPath, lineOf(old, token), token, false, pieceUnits);
        status = -2;
        return false;
    });
    if (status < 0) return status;
    // No single piece fails (a shift state across pieces): the document as a whole.
    const ZELString name = ZELString::getConverterName(ZELString::getDefaultConverter());
    return refuse(8686, inputPath, 0, name.c_str());
}

}  // namespace

bool zelOldResultText(const char* file, long line, std::string_view text, bool whiteSpace, std::u16string& units) {
    UConverter& cnv = ZELString::getDefaultConverter();
    if (!zelStrictToUnits(cnv, text, units)) {
        const ZELString name = ZELString::getConverterName(cnv);
        refuse(8686, file, line, name.c_str());
        return false;
    }
    if (const int control = zelFirstControlUnit(units, whiteSpace); control >= 0) {
        refuse(8687, file, line, std::to_string(control));
        return false;
    }
    return true;
}

short zelCheckConvertedDocument(const char* inputPath, const std::string& document, bool nonFiniteWritten) {
    if (checkTexts(inputPath, document) < 0) return -2;
    if (!nonFiniteWritten) return 0;
    std::string token;
    const long line = nonFiniteLine(readWhole(inputPath), token);
    return refuse(8688, inputPath, line, token);
}

short zelConvertOldResult(const char* inputPath, const char* outputPath,
                          const std::function<short(const char* path)>& write,
                          const std::function<short(const std::string& document)>& open) {
    const unsigned long nonFiniteBefore = zelXMLNonFiniteWritten();
    const short written = write(outputPath);
    if (written < 0 || outputPath == nullptr || *outputPath == '\0') return written;
    const std::string document = readWhole(outputPath);
    short status = zelCheckConvertedDocument(inputPath, document, zelXMLNonFiniteWritten() != nonFiniteBefore);
    if (status >= 0) {
        const short opened = open(document);
        if (opened < 0) status = opened < -2 ? opened : short{-2};
    }
    if (status >= 0) return written;
    std::remove(outputPath);
    return status;
}
