// kernel/results/zel_result.cc
#include "kernel/results/zel_result.h"

#include <cstring>
#include <iostream>
#include <limits>
#include <string>

#include <unicode/ustring.h>

#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/foundation/zel_xml_ostream.h"

const char* const pmmlCopyright = "Copyright (c) the zel developers";
const char* const pmmlApplicationName = "zel scoring kernel";
const char* const pmmlApplicationVersion = "1.0";

namespace {

constexpr char kResultTypeKeyword[] = "ZEL-RESULT-TYPE";
constexpr char kOffsetBaseKeyword[] = "ZEL-DATA-SAMPLE-OFFSET-BASE";
constexpr char kOffsetsKeyword[] = "ZEL-DATA-SAMPLE-OFFSETS";
constexpr size_t kOffsetBaseField = 31;   // characters of the base in its line
constexpr size_t kOffsetsReserve = 200;   // blanks after " 0" in the offsets line
constexpr size_t kOffsetsLineLength = sizeof(kOffsetsKeyword) - 1 + 2 + kOffsetsReserve;

std::string decimal(long v) { return ZELString::fromInt(v).c_str(); }

// Line 1 of the header as writeCommonHeader writes it.
std::string resultTypeLineFor(ZEL_ResultType type) {
    return std::string(kResultTypeKeyword) + std::string(7, ' ') + decimal(type);
}

std::string offsetBaseLineFor(long base) {
    std::string number = decimal(base);
    if (number.size() < kOffsetBaseField) number.append(kOffsetBaseField - number.size(), ' ');
    return std::string(kOffsetBaseKeyword) + ' ' + number;
}

// The offsets line listing the given offsets before the terminating 0.
std::string offsetsLineFor(const ZELArray<long>* offsets) {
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
    std::string text = kept != nullptr ? kept : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    if (text.compare(0, std::strlen(keyword), keyword) != 0 || text.size() > length)
        text = regenerated;
    if (text.size() > length) return std::string();
    text.append(length - text.size(), ' ');
    return text;
}

}  // namespace

ZELDResult::ZELDResult() : ZELDResult(ZEL_NO_RESULT_TYPE) {}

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
      resultFileName(nullptr) {}

ZELDResult::~ZELDResult() {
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
    resultTypeLine = offsetBaseLine = offsetsLine = nullptr;
}

// ---- old result-file header ---------------------------------------------------

void ZELDResult::writeCommonHeader(std::ostream& out) const {
    out << resultTypeLineFor(resultType) << zelEndLine;
    writeOffsetBase(out, 0);
    out << kOffsetsKeyword << " 0" << std::string(kOffsetsReserve, ' ') << zelEndLine;
    hasOffsetBase = 1;
}

void ZELDResult::writeOffsetBase(std::ostream& out, long base) {
    out << offsetBaseLineFor(base) << zelEndLine;
}

short ZELDResult::readCommonHeader(std::istream& in, ZEL_ResultType& type, long& base,
                                   int& hasBase, ZELArray<long>*& offsets) {
    if (!ZELBuffer::checkToken(in, kResultTypeKeyword, -2)) return -2;
    long value = 0;
    in >> value;
    type = static_cast<ZEL_ResultType>(value);
    in.ignore(100, '\n');

    if (ZELBuffer::checkOptionalToken(in, kOffsetBaseKeyword)) {
        long b = 0;
        in >> b;
        base = b;
        in.ignore(100, '\n');
        hasBase = 1;
    } else {
        base = 0;
        hasBase = 0;
    }

    if (!ZELBuffer::checkToken(in, kOffsetsKeyword, -2)) return -2;
    if (offsets != nullptr) {
        while (offsets->size() > 0) offsets->removeAtPosition(offsets->size() - 1);
    } else {
        offsets = new ZELArray<long>(0, 2);
    }
    long offset = 0;
    in >> offset;
    while (offset > 0 && in.good()) {
        offsets->addAsLast(offset);
        in >> offset;
    }
    in.ignore(300, '\n');
    return 0;
}

short ZELDResult::readCommonHeader(std::istream& in) {
    short status = readCommonHeader(in, resultType, dataSampleOffsetBase, hasOffsetBase,
                                    dataSampleOffsets);
    if (status < 0) return status;

    releaseHeaderLines();
    in.clear();
    in.seekg(0);
    ZELBuffer::getWholeLine(in, resultTypeLine, 0);
    if (hasOffsetBase == 1) ZELBuffer::getWholeLine(in, offsetBaseLine, 0);
    ZELBuffer::getWholeLine(in, offsetsLine, 0);
    return 0;
}

short ZELDResult::checkCommonHeader(std::istream& in) {
    ZELBuffer::clearAuxBuffer();
    if (!ZELBuffer::checkToken(in, kResultTypeKeyword, -2)) return -2;
    in.ignore(100, '\n');
    if (!ZELBuffer::checkToken(in, kOffsetBaseKeyword, -2)) return -2;
    in.ignore(100, '\n');
    if (!ZELBuffer::checkToken(in, kOffsetsKeyword, -2)) return -2;
    in.ignore(300, '\n');
    return 0;
}

ZEL_ResultType ZELDResult::getResultType(std::istream& in) {
    ZELBuffer::clearAuxBuffer();
    if (ZELBuffer::checkOptionalToken(in, kResultTypeKeyword)) {
        long value = 0;
        in >> value;
        return static_cast<ZEL_ResultType>(value);
    }
    // A token that was pushed back belongs to the text examined below.
    ZELBuffer::clearAuxBuffer();
    in.clear();
    in.seekg(0);
    ZELDResTypeCheck check(in);
    return check.resultTypeId == ZELDResTypeCheck::ZEL_LINEAR_REGRESSION_FILE
               ? ZEL_LINEAR_REGRESSION_RESULT
               : ZEL_NO_RESULT_TYPE;
}

// ---- tail of a result file ------------------------------------------------

namespace {

// The line of the first data sample: its offset plus the base. Both come from
// the file, so a sum beyond the range of a long is held at its end: such a
// line lies past the end of any file.
long firstSampleLine(const ZELArray<long>* offsets, long base) {
    long line = 0;
    if (__builtin_add_overflow(offsets->get(0), base, &line)) {
        line = base > 0 ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min();
    }
    return line;
}

}  // namespace

void ZELDResult::loadResultRest(std::istream& in) {
    delete[] resultRest;
    resultRest = nullptr;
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
}

void ZELDResult::saveResultRest(std::ostream& out) const {
    if (resultRest != nullptr) out << resultRest;
}

void ZELDResult::loadEmbeddedData(std::istream& in) {
    delete[] embeddedData;
    embeddedData = nullptr;
    if (dataSampleOffsets == nullptr || dataSampleOffsets->size() == 0) return;

    ZELUFile::seekgLine(in, firstSampleLine(dataSampleOffsets, dataSampleOffsetBase));
    std::streamoff start = in.tellg();
    if (start <= 0) return;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg() - start;
    in.seekg(start);
    if (size < 0) size = 0;

    embeddedData = new char[size + 1];
    std::memset(embeddedData, 0, size + 1);
    in.read(embeddedData, size);
    embeddedData[in.gcount()] = '\0';
    if (!in.eof() && in.get() != std::char_traits<char>::eof()) {
        ZELMsg::getInstance().iexception(1, ZEL_DATA_ACCESS_API, 2214);
        while (in.get() != std::char_traits<char>::eof()) {
        }
    }
}

short ZELDResult::saveEmbeddedData(std::iostream& file) const {
    if (embeddedData == nullptr) return 0;
    if (dataSampleOffsets != nullptr) {
        std::string line1 = fitLine(resultTypeLine, kResultTypeKeyword,
                                    resultTypeLineFor(resultType),
                                    resultTypeLineFor(resultType).size());
        std::string line3 = fitLine(offsetsLine, kOffsetsKeyword, offsetsLineFor(dataSampleOffsets),
                                    kOffsetsLineLength);
        if (line3.empty()) return -2;

        std::streampos position = file.tellp();
        long line = ZELUFile::tellpLine(file);
        long firstOffset = dataSampleOffsets->get(0);
        file.seekp(0);
        file << line1 << zelEndLine;
        writeOffsetBase(file, line - firstOffset);
        file << line3 << zelEndLine;
        file.seekp(position);
    }
    file << embeddedData;
    return 0;
}

// ---- PMML -----------------------------------------------------------------------

void ZELDResult::writeCommonXMLHeader(ZELUXMLostream out, ZEL_ResultType) const {
    out.writeXMLdecl();
}

void ZELDResult::writePMMLHeader(ZELUXMLostream& out) const {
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
    return xmlGetOptIntAttrValue(doc, element, name, 0);
}

long ZELDResult::xmlGetOptIntAttrValue(ZELDOMDocument& doc, DOM_Element element,
                                       const char* name, long defaultValue) const {
    long value = defaultValue;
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

void XWrongType(DOM_Node node, const char* expectedTag) {
    std::cerr << "Expected element with tag '" << (expectedTag ? expectedTag : "")
              << "' but found '" << node.getNodeType() << "' " << std::endl;
}

namespace {

// The text in the platform's local code page, which is UTF-8 here; units that
// are no valid UTF-16 become U+FFFD.
std::string localText(const DOMString& text) {
    const UChar* units = reinterpret_cast<const UChar*>(text.rawBuffer());
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strToUTF8WithSub(nullptr, 0, &length, units, static_cast<int32_t>(text.length()), 0xFFFD,
                       nullptr, &error);
    std::string local(static_cast<size_t>(length), '\0');
    error = U_ZERO_ERROR;
    u_strToUTF8WithSub(local.data(), length, &length, units, static_cast<int32_t>(text.length()),
                       0xFFFD, nullptr, &error);
    if (U_FAILURE(error)) return std::string();
    return local;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const DOMString& text) {
    return out << localText(text);
}

char* getnewV6Section(ZELDOMDocument& doc) {
    DOM_NodeList sections = doc.getDOMDocument().getElementsByTagName(DOMString("X-ZELCheckSection"));
    if (sections.getLength() == 0) return nullptr;
    DOM_Node node = sections.item(0).getFirstChild();
    if (!node.isNull() && node.getNodeType() != DOM_Node::CDATA_SECTION_NODE)
        node = node.getNextSibling();
    if (node.isNull()) return nullptr;
    return zelNewStr(localText(node.getNodeValue()).c_str());
}
