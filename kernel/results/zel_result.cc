// kernel/results/zel_result.cc
#include "kernel/results/zel_result.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/ustring.h>

#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_replace_file.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_result_text.h"

// A const at namespace scope is local to its source file unless it was declared extern before, so
// these three depend on the extern declarations in zel_result.h to be visible to other users.
const char* const pmmlCopyright = "Copyright (c) the zel developers";
const char* const pmmlApplicationName = "zel scoring kernel";
const char* const pmmlApplicationVersion = "1.0";

namespace {

constexpr char kResultTypeKeyword[] = "ZEL-RESULT-TYPE";
constexpr char kOffsetBaseKeyword[] = "ZEL-DATA-SAMPLE-OFFSET-BASE";
constexpr char kOffsetsKeyword[] = "ZEL-DATA-SAMPLE-OFFSETS";
// With the keyword (27 characters) and one blank, the base line comes to 59 characters whatever
// the base is. A 64-bit long takes at most 20 characters with its sign, so it fits the field.
constexpr size_t kOffsetBaseField = 31;   // characters of the base in its line
constexpr size_t kOffsetsReserve = 200;   // blanks after " 0" in the offsets line
// sizeof counts the terminating NUL, hence the -1: 23 characters of keyword, 2 for " 0" and 200
// blanks make 225. saveEmbeddedData uses this as the slot for the offsets, so it must agree with
// what writeCommonHeader puts out.
constexpr size_t kOffsetsLineLength = sizeof(kOffsetsKeyword) - 1 + 2 + kOffsetsReserve;

std::string decimal(long v) { return ZELString::fromInt(v).c_str(); }

// Line 1 of the header as writeCommonHeader writes it.
std::string resultTypeLineFor(ZEL_ResultType type) {
    return std::string(kResultTypeKeyword) + std::string(7, ' ') + decimal(type);
}

std::string offsetBaseLineFor(long base) {
    std::string number = decimal(base);
    // The constant width lets a new base be written over an old one without moving the bytes
    // behind it.
    if (number.size() < kOffsetBaseField) number.append(kOffsetBaseField - number.size(), ' ');
    return std::string(kOffsetBaseKeyword) + ' ' + number;
}

// The offsets line listing the given offsets before the terminating 0.
std::string offsetsLineFor(const ZELArray<long>* offsets) {
    // Offsets 5 and 12 give "ZEL-DATA-SAMPLE-OFFSETS 5 12 0"; a null or empty array gives the
    // keyword and " 0". The reserve of blanks is not added here but by fitLine.
    std::string line = kOffsetsKeyword;
    for (long i = 0; offsets != nullptr && i < offsets->size(); ++i) {
        line += ' ' + decimal(offsets->get(i));
    }
    return line + " 0";
}

// A kept header line as it is to be rewritten in a slot of `length`
// characters: its text without trailing blanks and carriage returns, padded
// with blanks. A line that does not start with its keyword, or does not fit,
// is replaced by `regenerated` (padded the same way); an empty answer means
// that this does not fit either.
std::string fitLine(const char* kept, const char* keyword, const std::string& regenerated,
                    size_t length) {
    // A null line becomes an empty text, which fails the keyword test below and so is regenerated.
    std::string text = kept != nullptr ? kept : "";
    // The reserve is stripped before the length is tested, so that only the real content has to
    // fit the slot.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    if (text.compare(0, std::strlen(keyword), keyword) != 0 || text.size() > length)
        text = regenerated;
    if (text.size() > length) return std::string();
    // The answer has exactly the length of the slot; a shorter one would leave old characters
    // behind it, a longer one would overwrite the next line.
    text.append(length - text.size(), ' ');
    return text;
}

// The blank-separated words of a header line.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A whole word that is a decimal integer with an optional sign.
bool integerWord(const std::string& word, long& value) {
    const char* first = word.data();
    const char* last = word.data() + word.size();
    // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over here.
    if (first != last && *first == '+') ++first;
    if (first == last || (*first == '-' && first + 1 == last)) return false;
    // The word must be used up to its end: "12x" parses as 12 but stops at the x and is refused,
    // and a number beyond the range of a long is refused through the error code. After a refusal
    // value may still have been changed, as with the 12 here.
    std::from_chars_result r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last;
}

// Message 2001 for a header line that does not start with its keyword
// (-2 without a report when quiet).
short reportHeaderKeyword(const std::vector<std::string>& words, const char* keyword, bool quiet) {
    if (quiet) return -2;
    return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2001,
                                            words.empty() ? "" : words[0].c_str(), keyword);
}

// Message 2512 for a header line whose values are not on the line itself.
short reportHeaderValues(const std::string& line, const char* keyword, bool quiet) {
    if (quiet) return -2;
    // Header lines may be of any length, and an offsets line carries a long run of blanks, so the
    // message quotes only the first 100 characters.
    return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2512, keyword,
                                            line.substr(0, 100).c_str());
}

// The line of the first data sample: its offset plus the base. Both come from
// the file, so a sum beyond the range of a long is held at its end: such a
// line lies past the end of any file.
long firstSampleLine(const ZELArray<long>* offsets, long base) {
    long line = 0;
    // Signed overflow is undefined in C++, so the sum is formed by the checked builtin. It can
    // overflow only when both numbers have the same sign, which is why the sign of base alone
    // picks the end of the range. The array must hold at least one offset.
    if (__builtin_add_overflow(offsets->get(0), base, &line)) {
        line = base > 0 ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min();
    }
    return line;
}

// Reads the header as lines, each keyword with its values on its own line:
// the reading that a rewrite in place keeps. The stream is left after the
// header; `kept` (when not null) receives the three physical lines, the
// second empty when there is no base line. A quiet reading reports nothing.
short readHeaderLines(std::istream& in, ZEL_ResultType& type, long& base, int& hasBase,
                      ZELArray<long>*& offsets, std::string* kept, bool quiet = false) {
    std::string typeLine, baseLine, offsetsLine;
    zelReadLine(in, typeLine);
    std::vector<std::string> words = wordsOf(typeLine);
    if (words.empty() || words[0] != kResultTypeKeyword) return reportHeaderKeyword(words, kResultTypeKeyword, quiet);
    long value = 0;
    // The range is tested on the long before the cast, so that a large number cannot be cut down
    // to some other, valid-looking type.
    if (words.size() < 2 || !integerWord(words[1], value) || value < INT_MIN || value > INT_MAX)
        return reportHeaderValues(typeLine, kResultTypeKeyword, quiet);
    type = static_cast<ZEL_ResultType>(value);

    // The base line is optional, so the second line is read as if it were the offsets line. If it
    // turns out to be the base line it is moved to baseLine and the next line is read in its
    // place.
    zelReadLine(in, offsetsLine);
    words = wordsOf(offsetsLine);
    base = 0;
    hasBase = 0;
    if (!words.empty() && words[0] == kOffsetBaseKeyword) {
        if (words.size() < 2 || !integerWord(words[1], base)) {
            // A refused word such as "12x" may have left its leading digits in base.
            base = 0;
            return reportHeaderValues(offsetsLine, kOffsetBaseKeyword, quiet);
        }
        hasBase = 1;
        baseLine.swap(offsetsLine);
        zelReadLine(in, offsetsLine);
        words = wordsOf(offsetsLine);
    }

    if (words.empty() || words[0] != kOffsetsKeyword) return reportHeaderKeyword(words, kOffsetsKeyword, quiet);
    // An array given by the caller is reused, and one made here is handed over at once through the
    // reference. The caller therefore owns it even when the offsets turn out to be bad further
    // down.
    if (offsets != nullptr) {
        while (offsets->size() > 0) offsets->removeAtPosition(offsets->size() - 1);
    } else {
        offsets = new ZELArray<long>(0, 2);
    }
    // The offsets up to the first value of 0 or less, which must be on the line.
    bool ended = false;
    // For the words "5 12 0" this adds 5 and 12 and ends at the 0, which is not stored; words
    // after it are not looked at. A word that is no integer stops the loop with ended still false,
    // which is reported as message 2512 unless the reading is quiet.
    for (size_t i = 1; i < words.size() && !ended; ++i) {
        long offset = 0;
        if (!integerWord(words[i], offset)) break;
        if (offset <= 0) ended = true;
        else offsets->addAsLast(offset);
    }
    if (!ended) return reportHeaderValues(offsetsLine, kOffsetsKeyword, quiet);
    // The lines are handed out only after the whole header was accepted, so a failed reading
    // leaves kept as it was.
    if (kept != nullptr) {
        kept[0] = typeLine;
        kept[1] = baseLine;
        kept[2] = offsetsLine;
    }
    return 0;
}

}  // namespace

ZELDResult::ZELDResult() : ZELDResult(ZEL_NO_RESULT_TYPE) {}

// The pointers start as null and the lengths as -1, so the destructor and the tail writers work on
// an object that has read nothing.
ZELDResult::ZELDResult(ZEL_ResultType type)
    : dataSampleOffsets(nullptr),
      resultTypeLine(nullptr),
      offsetBaseLine(nullptr),
      offsetsLine(nullptr),
      dataSampleOffsetBase(0),
      hasOffsetBase(0),
      embeddedData(nullptr),
      resultRest(nullptr),
      resultType(type),
      resultFileName(nullptr),
      embeddedDataLength(-1),
      resultRestLength(-1) {}

ZELDResult::~ZELDResult() {
    // The texts are released with delete[] and the offsets array with delete, so whoever stores
    // into these public members must allocate them the matching way and give up ownership.
    delete[] resultFileName;
    delete dataSampleOffsets;
    releaseHeaderLines();
    delete[] embeddedData;
    delete[] resultRest;
}

short ZELDResult::writePMMLFooterExtensions(ZELUXMLostream&) const { return 0; }

void ZELDResult::releaseHeaderLines() {
    delete[] resultTypeLine;
    delete[] offsetBaseLine;
    delete[] offsetsLine;
    // The null pointers let this run again, from a second header reading or from the destructor,
    // without releasing a line twice.
    resultTypeLine = offsetBaseLine = offsetsLine = nullptr;
}

// ---- old result-file header ---------------------------------------------------

void ZELDResult::writeCommonHeader(std::ostream& out) const {
    out << resultTypeLineFor(resultType) << zelEndLine;
    // The base is 0 for now; saveEmbeddedData overwrites it once the line of the first data sample
    // is known.
    writeOffsetBase(out, 0);
    out << kOffsetsKeyword << " 0" << std::string(kOffsetsReserve, ' ') << zelEndLine;
    // Possible in a const method because the member is mutable.
    hasOffsetBase = 1;
}

void ZELDResult::writeOffsetBase(std::ostream& out, long base) {
    out << offsetBaseLineFor(base) << zelEndLine;
}

short ZELDResult::readCommonHeader(std::istream& in, ZEL_ResultType& type, long& base,
                                   int& hasBase, ZELArray<long>*& offsets) {
    return readHeaderLines(in, type, base, hasBase, offsets, nullptr);
}

short ZELDResult::readCommonHeader(std::istream& in) {
    std::string kept[3];
    short status = readHeaderLines(in, resultType, dataSampleOffsetBase, hasOffsetBase,
                                   dataSampleOffsets, kept);
    // On failure the type, base and offsets may already hold new values, while the kept lines are
    // still those of the previous header.
    if (status < 0) return status;
    releaseHeaderLines();
    resultTypeLine = zelNewStr(kept[0].c_str());
    if (hasOffsetBase == 1) offsetBaseLine = zelNewStr(kept[1].c_str());
    offsetsLine = zelNewStr(kept[2].c_str());
    return 0;
}

short ZELDResult::checkCommonHeader(std::istream& in) {
    ZEL_ResultType type = ZEL_NO_RESULT_TYPE;
    long base = 0;
    int hasBase = 0;
    ZELArray<long>* offsets = nullptr;
    short status = readHeaderLines(in, type, base, hasBase, offsets, nullptr);
    // The array may have been made even when the reading failed, so it is deleted before the
    // status is looked at; deleting null does nothing.
    delete offsets;
    if (status == 0 && hasBase == 0) {
        // As in reportHeaderKeyword, the first text is the keyword found and the second the one
        // expected: the offsets line stood where the base line is needed.
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2001, kOffsetsKeyword,
                                                kOffsetBaseKeyword);
    }
    return status;
}

ZEL_ResultType ZELDResult::getResultType(std::istream& in) {
    // The auxiliary buffer is separate from the stream, so text left there by an earlier reading
    // is dropped before the first token is checked.
    ZELBuffer::clearAuxBuffer();
    if (ZELBuffer::checkOptionalToken(in, kResultTypeKeyword)) {
        long value = 0;
        in >> value;
        return static_cast<ZEL_ResultType>(value);
    }
    // A token that was pushed back belongs to the text examined below.
    ZELBuffer::clearAuxBuffer();
    // The state is cleared first because seekg does nothing on a stream whose fail bit is set, as
    // it can be after the token check on a short file.
    in.clear();
    in.seekg(0);
    ZELDResTypeCheck check(in);
    return check.resultTypeId == ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE
               ? ZEL_LINEAR_REGRESSION_RESULT
               : ZEL_NO_RESULT_TYPE;
}

// ---- tail of a result file ------------------------------------------------

namespace {

// The bytes of a tail text just read from `start` on: it may hold NUL bytes,
// so its length is what the stream advanced; -1 (a C string) when the stream
// cannot tell.
long tailLength(std::istream& in, std::streamoff start, const char* text) {
    if (text == nullptr || start < 0) return -1;
    std::ios::iostate state = in.rdstate();
    // tellg answers -1 while the fail bit is set, which is a usual state after reading to the end,
    // so the state is set aside for the question. The second clear removes whatever tellg itself
    // may have set, because setstate only adds bits.
    in.clear();
    std::streamoff end = in.tellg();
    in.clear();
    in.setstate(state);
    if (end < start) return -1;
    return static_cast<long>(end - start);
}

// Writes a tail text whole: its bytes when its length is known.
void writeTail(std::ostream& out, const char* text, long length) {
    if (text == nullptr) return;
    // Writing with << would stop at the first NUL byte and lose the bytes behind it.
    if (length >= 0) out.write(text, length);
    else out << text;
}

}  // namespace

void ZELDResult::loadResultRest(std::istream& in) {
    delete[] resultRest;
    resultRest = nullptr;
    resultRestLength = -1;
    // Taken before anything is read, because tailLength works out the length from the distance the
    // stream has moved.
    std::streamoff start = in.tellg();
    // Needs the header in the members already. The value 0 stands for no data samples and selects
    // reading to the end of the stream.
    long firstLine = dataSampleOffsets != nullptr && dataSampleOffsets->size() > 0
                         ? firstSampleLine(dataSampleOffsets, dataSampleOffsetBase)
                         : 0;
    if (firstLine != 0) {
        long current = ZELUFile::tellgLine(in);
        long lines = 0;
        if (__builtin_sub_overflow(firstLine, current, &lines)) lines = std::numeric_limits<long>::max();
        if (lines > 0) resultRest = ZELUFile::getnewLines(in, lines);
    } else {
        resultRest = ZELUFile::getnewUntilEOF(in);
    }
    resultRestLength = tailLength(in, start, resultRest);
}

void ZELDResult::saveResultRest(std::ostream& out) const {
    writeTail(out, resultRest, resultRestLength);
}

void ZELDResult::loadEmbeddedData(std::istream& in) {
    delete[] embeddedData;
    embeddedData = nullptr;
    embeddedDataLength = -1;
    if (dataSampleOffsets == nullptr || dataSampleOffsets->size() == 0) return;

    // The position is worked out from the header and not from where loadResultRest stopped, so the
    // two texts are loaded independently.
    ZELUFile::seekgLine(in, firstSampleLine(dataSampleOffsets, dataSampleOffsetBase));
    std::streamoff start = in.tellg();
    // tellg answers -1 on a failed stream. Position 0 is refused too, since the header stands
    // there; in both cases embeddedData stays null.
    if (start <= 0) return;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg() - start;
    in.seekg(start);
    if (size < 0) size = 0;

    // The extra byte holds a terminating NUL that embeddedDataLength does not count, so the text
    // can also be handled as a C string.
    embeddedData = new char[size + 1];
    std::memset(embeddedData, 0, size + 1);
    in.read(embeddedData, size);
    // gcount gives the bytes really read, which may be fewer than the size measured by seeking.
    embeddedDataLength = static_cast<long>(in.gcount());
    embeddedData[embeddedDataLength] = '\0';
    // Reading exactly size bytes does not set the end-of-file bit, so one more byte is asked for.
    // If there is one, the stream holds more than was measured: message 2214 is given and the
    // surplus is read away without being kept.
    if (!in.eof() && in.get() != std::char_traits<char>::eof()) {
        ZELMsg::getInstance().iexception(1, ZEL_DATA_ACCESS_API, 2214);
        while (in.get() != std::char_traits<char>::eof()) {
        }
    }
}

short ZELDResult::saveEmbeddedData(std::iostream& file) const {
    // Without embedded data the header stays as writeCommonHeader wrote it, with base 0 and no
    // offsets.
    if (embeddedData == nullptr) return 0;
    if (dataSampleOffsets != nullptr) {
        // The slot is as long as the line writeCommonHeader made for the same resultType, so the
        // type must not change between writing the header and this call. The regenerated line
        // always fits, so line1 needs no test for being empty.
        std::string line1 = fitLine(resultTypeLine, kResultTypeKeyword,
                                    resultTypeLineFor(resultType),
                                    resultTypeLineFor(resultType).size());
        std::string line3 = fitLine(offsetsLine, kOffsetsKeyword, offsetsLineFor(dataSampleOffsets),
                                    kOffsetsLineLength);
        // Tested before the first write, so a list of offsets that is too long leaves the stream
        // untouched.
        if (line3.empty()) return -2;

        // The rewrite below moves the write position to the start; this is where the data samples
        // go afterwards.
        std::streampos position = file.tellp();
        long line = ZELUFile::tellpLine(file);
        // Needs at least one offset; loadEmbeddedData loads a text only when there is one.
        long firstOffset = dataSampleOffsets->get(0);
        // The header must be the first thing in the stream, written by writeCommonHeader, because
        // its three lines are overwritten from position 0 on.
        file.seekp(0);
        file << line1 << zelEndLine;
        writeOffsetBase(file, line - firstOffset);
        file << line3 << zelEndLine;
        file.seekp(position);
    }
    writeTail(file, embeddedData, embeddedDataLength);
    return 0;
}

short ZELDResult::checkResultLines(std::istream& in) const {
    // The reading below can set end-of-file or fail bits; the caller's state is kept so that it
    // can be put back.
    const std::ios::iostate state = in.rdstate();
    in.clear();
    if (in.tellg() != std::streampos(0)) {
        in.setstate(state);
        return 0;
    }
    // The embedded data samples are data, kept as bytes: the lines before
    // the first one are the result's.
    long lines = std::numeric_limits<long>::max();
    ZEL_ResultType type = ZEL_NO_RESULT_TYPE;
    long base = 0;
    int hasBase = 0;
    ZELArray<long>* offsets = nullptr;
    // The reading is quiet because a bad header is not this check's concern: in that case every
    // line is checked. After a status of 0 the array is never null, as readHeaderLines has made
    // one by then.
    if (readHeaderLines(in, type, base, hasBase, offsets, nullptr, true) == 0 && offsets->size() > 0) {
        const long first = firstSampleLine(offsets, base);
        if (first > 0) lines = first;
    }
    delete offsets;
    // The bits must be cleared before seekg, which fails on a failed stream, and the old state set
    // again after it.
    in.clear();
    in.seekg(0);
    in.setstate(state);
    return zelCheckResultLines(in, resultFileName, lines);
}

short ZELDResult::loadResultFile(const std::function<short(std::istream&)>& load) {
    const char* file = resultFileName != nullptr ? resultFileName : "";
    // Binary mode keeps the CR LF line ends and makes stream positions true byte counts, which the
    // tail lengths rely on.
    std::ifstream in(file, std::ios::in | std::ios::binary);
    if (!in) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2038, file);
    short status = checkResultLines(in);
    if (status < 0) return status;
    // load has to read the common header into the members, since the two steps after it take the
    // offsets and the base from there.
    status = load(in);
    if (status < 0) return status;
    loadResultRest(in);
    loadEmbeddedData(in);
    // A positive status of load is passed on unchanged.
    return status;
}

short ZELDResult::replaceResultFile(const std::function<short(std::iostream&)>& write, bool withRest) const {
    if (resultFileName == nullptr || *resultFileName == '\0') {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2024);
    }
    auto failed = [this]() { return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2023, resultFileName); };
    // Open for reading as well, since saveEmbeddedData takes an iostream and goes back over text
    // already written.
    std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
    // A new stream takes the global locale, which could put group separators into the numbers; the
    // classic locale writes 1000 as "1000".
    file.imbue(std::locale::classic());
    short status = write(file);
    if (status < 0) return status;
    if (withRest) {
        // The order matters: saveEmbeddedData derives the new base from the line it stands on, so
        // the rest text must already be in place.
        saveResultRest(file);
        if (saveEmbeddedData(file) < 0) return failed();
    }
    // The error bits of a stream stay set, so this one test covers every write before it.
    if (!file) return failed();
    const std::string content = file.str();
    bool written = zelReplaceFile(resultFileName, [&content](std::ostream& out) {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return static_cast<bool>(out);
    });
    return written ? status : failed();
}

// ---- PMML -----------------------------------------------------------------------

short ZELDResult::replaceXMLFile(const char* path, std::streamsize precision,
                                 const std::function<short(ZELUXMLostream&)>& write) {
    if (path == nullptr || *path == '\0') return -2;
    // Stays 0 if zelReplaceFile gives up before calling the function; written is then false and
    // the answer is -2.
    short status = 0;
    bool written = zelReplaceFile(path, [precision, &write, &status](std::ostream& file) {
        file.precision(precision);
        {
            // The inner block ends the writer's life before file.good() is asked, so that output
            // from its destructor, if it makes any, counts towards success.
            ZELUXMLostream out(file);
            status = write(out);
        }
        return status >= 0 && file.good();
    });
    // Tested before written, so that the caller gets the writer's own negative status and not the
    // general -2.
    if (status < 0) return status;
    return written ? status : short(-2);
}

void ZELDResult::writeCommonXMLHeader(ZELUXMLostream out, ZEL_ResultType) const {
    out.writeXMLdecl();
}

void ZELDResult::writePMMLHeader(ZELUXMLostream& out) {
    out.startElemCompact("Header");
    out.writeAttr("copyright", pmmlCopyright);
    out.startElemCompact("Application");
    out.writeAttr("name", pmmlApplicationName);
    out.writeAttr("version", pmmlApplicationVersion);
    out.closeElemEmpty("Application");
    out.endElem("Header");
}

char* ZELDResult::xmlGetnewStringAttrValue(ZELDOMDocument& doc, DOM_Element element,
                                           const char* name) const {
    char* value = nullptr;
    if (doc.getAttributeValue(element, ZELString(name), value) != 0) return nullptr;
    return value;
}

char* ZELDResult::xmlGetnewOptStringAttrValue(ZELDOMDocument& doc, DOM_Element element,
                                              const char* name) const {
    return xmlGetnewStringAttrValue(doc, element, name);
}

long ZELDResult::xmlGetIntAttrValue(ZELDOMDocument& doc, DOM_Element element,
                                    const char* name) const {
    // An absent attribute and one with the value 0 look the same here; a caller that must tell
    // them apart can give xmlGetOptIntAttrValue a default that cannot occur.
    return xmlGetOptIntAttrValue(doc, element, name, 0);
}

long ZELDResult::xmlGetOptIntAttrValue(ZELDOMDocument& doc, DOM_Element element,
                                       const char* name, long defaultValue) const {
    long value = defaultValue;
    // Answers the default itself and not value, so the result does not depend on what the failed
    // call left there.
    if (doc.getAttributeValue(element, ZELString(name), value) != 0) return defaultValue;
    return value;
}

double ZELDResult::xmlGetRealAttrValue(ZELDOMDocument& doc, DOM_Element element,
                                       const char* name) const {
    double value = 0.0;
    if (doc.getAttributeValue(element, ZELString(name), value) != 0) return 0.0;
    return value;
}

ZELArray<long>* ZELDResult::xmlGetnewIntArray(ZELDOMDocument& doc, DOM_Element element) const {
    // The status of getContentArray is not looked at: the pointer starts as null, and null is the
    // answer when no array is made.
    ZELArray<long>* array = nullptr;
    doc.getContentArray(element, array);
    return array;
}

ZELArray<double>* ZELDResult::xmlGetnewRealArray(ZELDOMDocument& doc, DOM_Element element) const {
    ZELArray<double>* array = nullptr;
    doc.getContentArray(element, array);
    return array;
}

void ZELDResult::deleteStringvalArray(ZELArray<char*>* array) {
    if (array == nullptr) return;
    for (long i = 0; i < array->size(); ++i) delete[] array->get(i);
    delete array;
}

namespace {

// The text in the platform's local code page, which is UTF-8 here; units that
// are no valid UTF-16 become U+FFFD.
std::string localText(const DOMString& text) {
    const UChar* units = reinterpret_cast<const UChar*>(text.rawBuffer());
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    // A first call without a buffer only measures the UTF-8 length, which differs from the number
    // of units: "é" is one unit but two bytes. It reports a buffer overflow when there is text, so
    // the code is not tested here and is reset below; ICU functions return at once when handed a
    // failure code.
    u_strToUTF8WithSub(nullptr, 0, &length, units, static_cast<int32_t>(text.length()), 0xFFFD,
                       nullptr, &error);
    std::string local(static_cast<size_t>(length), '\0');
    error = U_ZERO_ERROR;
    // The buffer has no room for a terminating NUL. ICU marks that with a warning, which U_FAILURE
    // does not count as a failure, and std::string keeps its own terminator.
    u_strToUTF8WithSub(local.data(), length, &length, units, static_cast<int32_t>(text.length()),
                       0xFFFD, nullptr, &error);
    if (U_FAILURE(error)) return std::string();
    return local;
}

}  // namespace

// Only reports and returns, so the caller has to deal with the wrong element itself. A null node
// is shown as an empty tag name.
void XWrongType(DOM_Node node, const char* expectedTag) {
    std::string found = node.isNull() ? std::string() : localText(node.getNodeName());
    zelDiagnostic("Expected element with tag '" + std::string(expectedTag ? expectedTag : "") +
                  "' but found '" + found + "'\n");
}

std::ostream& operator<<(std::ostream& out, const DOMString& text) {
    return out << localText(text);
}

char* getnewV6Section(ZELDOMDocument& doc) {
    DOM_NodeList sections = doc.getDOMDocument().getElementsByTagName(DOMString("X-ZELCheckSection"));
    if (sections.getLength() == 0) return nullptr;
    // The first section in document order counts, at whatever depth it stands.
    DOM_Node node = sections.item(0).getFirstChild();
    // A line break before the CDATA section is a text node of its own, so one step to the next
    // sibling reaches the section. An empty element, or one with white space alone, ends in a null
    // node and a null answer.
    if (!node.isNull() && node.getNodeType() != DOM_Node::CDATA_SECTION_NODE)
        node = node.getNextSibling();
    if (node.isNull()) return nullptr;
    return zelNewStr(localText(node.getNodeValue()).c_str());
}
