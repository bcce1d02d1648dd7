// The result base: the common header of old result files (read, written and
// rewritten in place), the tail of such files, the PMML Header and the PMML
// reading services.
#include "kernel/results/zel_result.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_result_test {

using zeltest::MessageScope;

class TestResult : public ZELDResult {
public:
    explicit TestResult(ZEL_ResultType type = ZEL_NO_RESULT_TYPE) : ZELDResult(type) {}
    using ZELDResult::checkCommonHeader;
    using ZELDResult::getResultType;
    using ZELDResult::loadEmbeddedData;
    using ZELDResult::loadResultRest;
    using ZELDResult::readCommonHeader;
    using ZELDResult::saveEmbeddedData;
    using ZELDResult::saveResultRest;
    using ZELDResult::writeCommonHeader;
    using ZELDResult::writeOffsetBase;
};

std::string blanks(size_t n) { return std::string(n, ' '); }

const std::string kEmptyOffsetsLine = "ZEL-DATA-SAMPLE-OFFSETS 0" + blanks(200);

// The lines of a text, LF or CR LF alike.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; zelReadLine(in, line);) result.push_back(line);
    return result;
}

TEST(CommonHeader, IsWrittenWithFixedLineLengths) {
    TestResult result(ZEL_DEMOGRAPHIC_CLUSTERING_RESULT);
    std::ostringstream out;
    result.writeCommonHeader(out);
    // Old result files end their lines with CR LF.
    EXPECT_EQ("ZEL-RESULT-TYPE       10\r\n"
              "ZEL-DATA-SAMPLE-OFFSET-BASE 0" + blanks(30) + "\r\n" +
              kEmptyOffsetsLine + "\r\n",
              out.str());
    EXPECT_EQ(1, result.hasOffsetBase);
}

TEST(CommonHeader, OffsetBaseFillsA31CharacterField) {
    struct Case { long base; std::string field; } cases[] = {
        {0, "0" + blanks(30)},
        {-15, "-15" + blanks(28)},
        {9223372036854775807L, "9223372036854775807" + blanks(12)},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        TestResult::writeOffsetBase(out, c.base);
        EXPECT_EQ("ZEL-DATA-SAMPLE-OFFSET-BASE " + c.field + "\r\n", out.str());
        EXPECT_EQ(61u, out.str().size());
    }
}

// A number format that groups thousands and uses a decimal comma.
struct GroupingPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(CommonHeader, NumbersIgnoreTheStreamLocale) {
    MessageScope messages;
    std::ostringstream out;
    out.imbue(std::locale(std::locale::classic(), new GroupingPunct));
    TestResult::writeOffsetBase(out, 1234567);
    EXPECT_EQ("ZEL-DATA-SAMPLE-OFFSET-BASE 1234567" + blanks(24) + "\r\n", out.str());

    std::istringstream in("ZEL-RESULT-TYPE 10\nZEL-DATA-SAMPLE-OFFSET-BASE 1234\nZEL-DATA-SAMPLE-OFFSETS 4500 0\n");
    in.imbue(std::locale(std::locale::classic(), new GroupingPunct));
    ZELBuffer::clearAuxBuffer();
    TestResult result;
    ASSERT_EQ(0, result.readCommonHeader(in));
    EXPECT_EQ(1234, result.dataSampleOffsetBase);
    EXPECT_EQ(4500, result.dataSampleOffsets->get(0));
}

TEST(CommonHeader, ReadsTypeBaseAndOffsets) {
    MessageScope messages;
    std::ostringstream written;
    TestResult(ZEL_DEMOGRAPHIC_CLUSTERING_RESULT).writeCommonHeader(written);
    struct Case {
        std::string text;
        int type;
        long base;
        int hasBase;
        std::vector<long> offsets;
    } cases[] = {
        {written.str(), 10, 0, 1, {}},
        {"ZEL-RESULT-TYPE 4\nZEL-DATA-SAMPLE-OFFSETS 0\n", 4, 0, 0, {}},
        {"ZEL-RESULT-TYPE 16\r\nZEL-DATA-SAMPLE-OFFSET-BASE -15   \r\n"
         "ZEL-DATA-SAMPLE-OFFSETS 120 340 0     \r\n",
         16, -15, 1, {120, 340}},
        // The list ends at the first value of 0 or less.
        {"ZEL-RESULT-TYPE 27\nZEL-DATA-SAMPLE-OFFSET-BASE 3\nZEL-DATA-SAMPLE-OFFSETS 5 -1 9 0\n",
         27, 3, 1, {5}},
    };
    for (const auto& c : cases) {
        ZELBuffer::clearAuxBuffer();
        std::istringstream in(c.text);
        ZEL_ResultType type = ZEL_NO_RESULT_TYPE;
        long base = 77;
        int hasBase = 77;
        // A given array is emptied first.
        ZELArray<long>* offsets = new ZELArray<long>(0, 2);
        offsets->addAsLast(999);
        ASSERT_EQ(0, TestResult::readCommonHeader(in, type, base, hasBase, offsets)) << c.text;
        EXPECT_EQ(c.type, type) << c.text;
        EXPECT_EQ(c.base, base) << c.text;
        EXPECT_EQ(c.hasBase, hasBase) << c.text;
        ASSERT_EQ(static_cast<long>(c.offsets.size()), offsets->size()) << c.text;
        for (size_t i = 0; i < c.offsets.size(); ++i) EXPECT_EQ(c.offsets[i], offsets->get(i));
        delete offsets;
    }
}

TEST(CommonHeader, MissingKeywordIsAnError) {
    MessageScope messages;
    struct Case { std::string text; int typeAfter; } cases[] = {
        {"ZEL-RESULT TYPE 10\n", 0},
        {"ZEL-RESULT-TYPE 10\nZEL-DATA-SAMPLE-OFFSET 0\n", 10},
    };
    for (const auto& c : cases) {
        messages.restart();
        ZELBuffer::clearAuxBuffer();
        std::istringstream in(c.text);
        TestResult result;
        EXPECT_EQ(-2, result.readCommonHeader(in)) << c.text;
        EXPECT_EQ(2001, messages.number()) << c.text;
        EXPECT_EQ(c.typeAfter, result.resultType) << c.text;
        EXPECT_EQ(nullptr, result.resultTypeLine);
    }
}

// Both header readers read lines, each keyword with its values on its own
// line, so that the header reads back as it is rewritten in place. A value on
// the next line is refused (2512) rather than read one way and rewritten
// another; a first line of any length reads whole.
TEST(CommonHeader, ValuesStandOnTheirKeywordsLine) {
    MessageScope messages;
    struct Case { std::string text; long message; } cases[] = {
        {"ZEL-RESULT-TYPE\n10\nZEL-DATA-SAMPLE-OFFSETS 0\n", 2512},
        {"ZEL-RESULT-TYPE ten\nZEL-DATA-SAMPLE-OFFSETS 0\n", 2512},
        {"ZEL-RESULT-TYPE 10\nZEL-DATA-SAMPLE-OFFSET-BASE\n2\nZEL-DATA-SAMPLE-OFFSETS 3 0\n", 2512},
        {"ZEL-RESULT-TYPE 10\nZEL-DATA-SAMPLE-OFFSET-BASE 2\nZEL-DATA-SAMPLE-OFFSETS\n3 0\n", 2512},
        {"ZEL-RESULT-TYPE 10\nZEL-DATA-SAMPLE-OFFSETS 3 4\n0\n", 2512},
        {"ZEL-RESULT-TYPE 10 " + std::string(150, 'x') + " ZEL-DATA-SAMPLE-OFFSETS 3 0\n", 2001},
    };
    for (const auto& c : cases) {
        for (bool member : {false, true}) {
            messages.restart();
            std::istringstream in(c.text);
            TestResult result;
            ZEL_ResultType type = ZEL_NO_RESULT_TYPE;
            long base = 0;
            int hasBase = 0;
            ZELArray<long>* offsets = nullptr;
            short status = member ? result.readCommonHeader(in)
                                  : TestResult::readCommonHeader(in, type, base, hasBase, offsets);
            delete offsets;
            EXPECT_EQ(-2, status) << c.text;
            EXPECT_EQ(c.message, messages.number()) << c.text;
        }
    }
}

TEST(CommonHeader, MemberFormKeepsTheLinesAndLeavesTheStreamAfterThem) {
    MessageScope messages;
    struct Case {
        std::string text;
        const char* typeLine;
        const char* baseLine;
        const char* offsetsLine;
    } cases[] = {
        {"ZEL-RESULT-TYPE 10   \nZEL-DATA-SAMPLE-OFFSET-BASE 2\nZEL-DATA-SAMPLE-OFFSETS 3 0  \nnext\n",
         "ZEL-RESULT-TYPE 10   ", "ZEL-DATA-SAMPLE-OFFSET-BASE 2", "ZEL-DATA-SAMPLE-OFFSETS 3 0  "},
        {"ZEL-RESULT-TYPE 4\nZEL-DATA-SAMPLE-OFFSETS 0\nnext\n", "ZEL-RESULT-TYPE 4", nullptr,
         "ZEL-DATA-SAMPLE-OFFSETS 0"},
        {"ZEL-RESULT-TYPE 4\r\nZEL-DATA-SAMPLE-OFFSETS 0\r\nnext\r\n", "ZEL-RESULT-TYPE 4", nullptr,
         "ZEL-DATA-SAMPLE-OFFSETS 0"},
    };
    for (const auto& c : cases) {
        ZELBuffer::clearAuxBuffer();
        std::istringstream in(c.text);
        TestResult result;
        ASSERT_EQ(0, result.readCommonHeader(in));
        EXPECT_STREQ(c.typeLine, result.resultTypeLine);
        EXPECT_STREQ(c.baseLine, result.offsetBaseLine);
        EXPECT_STREQ(c.offsetsLine, result.offsetsLine);
        std::string next;
        std::getline(in, next);
        EXPECT_EQ(0u, next.find("next")) << c.text;
    }
}

TEST(CommonHeader, CheckWalksTheThreeKeywords) {
    MessageScope messages;
    std::ostringstream written;
    TestResult(ZEL_TREE_CLASSIFICATION_RESULT).writeCommonHeader(written);
    std::istringstream good(written.str() + "rest\n");
    EXPECT_EQ(0, TestResult::checkCommonHeader(good));
    std::string rest;
    std::getline(good, rest);
    EXPECT_EQ("rest", rest);

    std::istringstream noBase("ZEL-RESULT-TYPE 4\nZEL-DATA-SAMPLE-OFFSETS 0\n");
    EXPECT_EQ(-2, TestResult::checkCommonHeader(noBase));
    EXPECT_EQ(2001, messages.number());
}

TEST(CommonHeader, ResultTypeOfAFile) {
    MessageScope messages;
    struct Case { std::string text; int type; } cases[] = {
        {"ZEL-RESULT-TYPE       13\nZEL-DATA-SAMPLE-OFFSETS 0\n", 13},
        {"\n  ZEL-RESULT-TYPE 20\n", 20},
        {"STAT Statistic result,string,STAT Linear regression result\nmore\n", 24},
        {"STAT Statistic result,string,STAT Other result\n", 0},
        {"<?xml version=\"1.0\"?>\n<PMML version=\"1.1\"/>\n", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(c.type, TestResult::getResultType(in)) << c.text;
        // A token read and not matched is not left for the next reader.
        std::istringstream other("ZEL-RESULT-TYPE 5\n");
        EXPECT_EQ(1, ZELBuffer::checkToken(other, "ZEL-RESULT-TYPE", -2)) << c.text;
    }
}

// A result file with a data sample: header (lines 0-2), one section line,
// one line of rest, and the sample from line 5 (offset 3 + base 2).
const std::string kFileWithSample =
    "ZEL-RESULT-TYPE       10\n"
    "ZEL-DATA-SAMPLE-OFFSET-BASE 2" + blanks(30) + "\n" +
    "ZEL-DATA-SAMPLE-OFFSETS 3 0" + blanks(198) + "\n" +
    "section\n"
    "rest line\n"
    "sample line 1\n"
    "sample line 2\n";

// Reads a result file as the file constructors do, with one section line
// between the header and the rest: the header's status.
short readOneSectionFile(TestResult& result, std::istream& in) {
    short status = result.readCommonHeader(in);
    if (status < 0) return status;
    std::string section;
    std::getline(in, section);
    result.loadResultRest(in);
    result.loadEmbeddedData(in);
    return status;
}

TEST(ResultFileTail, RestAndEmbeddedDataAreSplitAtTheFirstSample) {
    MessageScope messages;
    std::istringstream in(kFileWithSample);
    TestResult result;
    ASSERT_EQ(0, readOneSectionFile(result, in));
    EXPECT_STREQ("rest line\n", result.resultRest);
    EXPECT_STREQ("sample line 1\nsample line 2\n", result.embeddedData);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(0, messages.worst());
}

TEST(ResultFileTail, WithoutSamplesTheRestRunsToTheEnd) {
    MessageScope messages;
    std::ostringstream written;
    TestResult(ZEL_DEMOGRAPHIC_CLUSTERING_RESULT).writeCommonHeader(written);
    std::istringstream in(written.str() + "section\nrest 1\nrest 2\n");
    TestResult result;
    ASSERT_EQ(0, readOneSectionFile(result, in));
    EXPECT_STREQ("rest 1\nrest 2\n", result.resultRest);
    EXPECT_EQ(nullptr, result.embeddedData);

    std::ostringstream out;
    result.saveResultRest(out);
    EXPECT_EQ("rest 1\nrest 2\n", out.str());
}


// Offsets and bases come from the file: a sample line beyond what a long
// holds lies past the end of the file, so the rest runs to the end and there
// are no samples.
TEST(ResultFileTail, SampleLineBeyondTheRangeOfALongIsPastTheEnd) {
    MessageScope messages;
    const char* cases[] = {
        "ZEL-DATA-SAMPLE-OFFSET-BASE 9223372036854775807\nZEL-DATA-SAMPLE-OFFSETS 5 0\n",
        "ZEL-DATA-SAMPLE-OFFSET-BASE 9223372036854775000\nZEL-DATA-SAMPLE-OFFSETS 9223372036854775000 0\n",
    };
    for (const char* header : cases) {
        ZELBuffer::clearAuxBuffer();
        std::istringstream in(std::string("ZEL-RESULT-TYPE 10\n") + header + "section\nrest\n");
        TestResult result;
        ASSERT_EQ(0, readOneSectionFile(result, in)) << header;
        EXPECT_STREQ("rest\n", result.resultRest) << header;
        EXPECT_EQ(nullptr, result.embeddedData) << header;
    }
}
// Writes a result read from `original` back into a new file: the common
// header, `sections`, the rest and the embedded data.
std::string writeBack(TestResult& result, const std::string& sections, short& status) {
    zeltest::TempFile file(".res");
    {
        std::fstream out(file.path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        result.writeCommonHeader(out);
        out << sections;
        result.saveResultRest(out);
        status = result.saveEmbeddedData(out);
    }
    return zeltest::readFile(file.path);
}

TEST(ResultFileTail, WritingBackRebasesTheSamples) {
    MessageScope messages;
    std::istringstream in(kFileWithSample);
    TestResult result(ZEL_DEMOGRAPHIC_CLUSTERING_RESULT);
    ASSERT_EQ(0, readOneSectionFile(result, in));

    // Four section lines instead of one: the sample moves from line 5 to 8,
    // so the base becomes 8 - 3 = 5.
    short status = 1;
    std::string text = writeBack(result, "a\nb\nc\nd\n", status);
    EXPECT_EQ(0, status);
    EXPECT_EQ("ZEL-RESULT-TYPE       10\r\n"
              "ZEL-DATA-SAMPLE-OFFSET-BASE 5" + blanks(30) + "\r\n" +
              "ZEL-DATA-SAMPLE-OFFSETS 3 0" + blanks(198) + "\r\n" +
              "a\nb\nc\nd\nrest line\nsample line 1\nsample line 2\n",
              text);
    EXPECT_EQ("sample line 1", lines(text)[3 + 5]);
}

TEST(ResultFileTail, RewriteKeepsEachHeaderLineAtItsWrittenLength) {
    MessageScope messages;
    std::string manyOffsets = "ZEL-DATA-SAMPLE-OFFSETS";
    for (int i = 0; i < 30; ++i) manyOffsets += " 3";
    struct Case {
        const char* typeLine;
        std::string offsetsLine;
        std::string expectedTypeLine;
        std::string expectedOffsetsLine;
    } cases[] = {
        // Kept lines longer than what was written: trailing blanks, a CR.
        {"ZEL-RESULT-TYPE       10                  \r", "ZEL-DATA-SAMPLE-OFFSETS 3 0" + blanks(240) + "\r",
         "ZEL-RESULT-TYPE       10", "ZEL-DATA-SAMPLE-OFFSETS 3 0" + blanks(198)},
        // Shorter kept lines are padded, so nothing of the old line stays.
        {"ZEL-RESULT-TYPE 10", "ZEL-DATA-SAMPLE-OFFSETS 3 0", "ZEL-RESULT-TYPE 10" + blanks(6),
         "ZEL-DATA-SAMPLE-OFFSETS 3 0" + blanks(198)},
        // An offsets line that is long by its contents is made again from the
        // offsets; a missing line too.
        {nullptr, "ZEL-DATA-SAMPLE-OFFSETS" + blanks(230) + "3 0", "ZEL-RESULT-TYPE       10",
         "ZEL-DATA-SAMPLE-OFFSETS 3 0" + blanks(198)},
        {"", "", "ZEL-RESULT-TYPE       10", "ZEL-DATA-SAMPLE-OFFSETS 3 0" + blanks(198)},
    };
    for (const auto& c : cases) {
        TestResult result(ZEL_DEMOGRAPHIC_CLUSTERING_RESULT);
        result.resultTypeLine = c.typeLine ? zelNewStr(c.typeLine) : nullptr;
        result.offsetsLine = zelNewStr(c.offsetsLine.c_str());
        result.dataSampleOffsets = new ZELArray<long>(0, 2);
        result.dataSampleOffsets->addAsLast(3);
        result.embeddedData = zelNewStr("sample\n");
        short status = 1;
        std::vector<std::string> text = lines(writeBack(result, "ZEL-CLUSTERING-RESULTS 6.2\n", status));
        EXPECT_EQ(0, status);
        ASSERT_EQ(5u, text.size());
        EXPECT_EQ(c.expectedTypeLine, text[0]);
        EXPECT_EQ("ZEL-DATA-SAMPLE-OFFSET-BASE 1" + blanks(30), text[1]);
        EXPECT_EQ(c.expectedOffsetsLine, text[2]);
        EXPECT_EQ("ZEL-CLUSTERING-RESULTS 6.2", text[3]);
        EXPECT_EQ("sample", text[4]);
    }

    // 40 offsets of five digits do not fit the 225 characters: nothing is
    // written.
    TestResult result(ZEL_DEMOGRAPHIC_CLUSTERING_RESULT);
    result.dataSampleOffsets = new ZELArray<long>(0, 2);
    std::string longLine = "ZEL-DATA-SAMPLE-OFFSETS";
    for (int i = 0; i < 40; ++i) {
        result.dataSampleOffsets->addAsLast(10000 + i);
        longLine += " " + std::to_string(10000 + i);
    }
    result.offsetsLine = zelNewStr((longLine + " 0").c_str());
    result.embeddedData = zelNewStr("sample\n");
    std::ostringstream header;
    result.writeCommonHeader(header);
    short status = 0;
    EXPECT_EQ(header.str() + "section\n", writeBack(result, "section\n", status));
    EXPECT_EQ(-2, status);
}

// What the member reader keeps is what saveEmbeddedData rewrites: the file
// written back reads back to the same type, offsets and samples.
TEST(ResultFileTail, RewrittenHeaderReadsBackAsRead) {
    MessageScope messages;
    const std::string headers[] = {
        "ZEL-RESULT-TYPE 10" + blanks(120) + "kept as read\nZEL-DATA-SAMPLE-OFFSET-BASE 2\n"
        "ZEL-DATA-SAMPLE-OFFSETS 3 0\n",
        "ZEL-RESULT-TYPE\t10\r\nZEL-DATA-SAMPLE-OFFSETS 4 0 7\r\n",
        "ZEL-RESULT-TYPE 10\nZEL-DATA-SAMPLE-OFFSET-BASE 2 " + std::string(200, '9') +
            "\nZEL-DATA-SAMPLE-OFFSETS 3 0\n",
    };
    for (const std::string& header : headers) {
        std::string file = header + "section\nrest line\nsample 1\nsample 2\n";
        std::istringstream in(file);
        TestResult result(ZEL_DEMOGRAPHIC_CLUSTERING_RESULT);
        ASSERT_EQ(0, result.readCommonHeader(in)) << header;
        ASSERT_EQ(1, result.dataSampleOffsets->size()) << header;
        std::string section;
        std::getline(in, section);
        EXPECT_EQ("section", section) << header;
        result.loadResultRest(in);
        result.loadEmbeddedData(in);
        ASSERT_STREQ("sample 1\nsample 2\n", result.embeddedData) << header;

        short status = 1;
        std::string text = writeBack(result, "a\nb\n", status);
        ASSERT_EQ(0, status) << header;
        std::istringstream back(text);
        TestResult again;
        ASSERT_EQ(0, again.readCommonHeader(back)) << text;
        EXPECT_EQ(10, again.resultType) << text;
        ASSERT_EQ(1, again.dataSampleOffsets->size()) << text;
        EXPECT_EQ(result.dataSampleOffsets->get(0), again.dataSampleOffsets->get(0)) << text;
        for (int i = 0; i < 2; ++i) std::getline(back, section);
        again.loadResultRest(back);
        again.loadEmbeddedData(back);
        EXPECT_STREQ("sample 1\nsample 2\n", again.embeddedData) << text;
    }
}

// NUL bytes in the rest and in the samples are kept: the tail written back
// is as long as the one read, and every later byte stays where it was.
TEST(ResultFileTail, NulBytesInTheTailAreWrittenBackWhole) {
    MessageScope messages;
    const std::string rest("rest \0 line\n", 12);
    const std::string samples("sample\0 1\nsample 2\0\n", 21);
    const std::string file = kFileWithSample.substr(0, kFileWithSample.find("rest line")) + rest + samples;
    std::istringstream in(file);
    TestResult result(ZEL_DEMOGRAPHIC_CLUSTERING_RESULT);
    ASSERT_EQ(0, readOneSectionFile(result, in));
    EXPECT_EQ(static_cast<long>(rest.size()), result.resultRestLength);
    EXPECT_EQ(static_cast<long>(samples.size()), result.embeddedDataLength);

    short status = 1;
    std::string text = writeBack(result, "section\n", status);
    EXPECT_EQ(0, status);
    // The header is written anew (with CR LF); what follows it, byte for byte.
    ASSERT_NE(std::string::npos, text.find("section\n"));
    EXPECT_EQ(file.substr(file.find("section\n")), text.substr(text.find("section\n")));
}

TEST(PMMLHeader, IsOneLineWithTheFixedTexts) {
    std::ostringstream text;
    {
        ZELUXMLostream out(text);
        TestResult result;
        result.writeCommonXMLHeader(out, ZEL_DEMOGRAPHIC_CLUSTERING_RESULT);
        out.startElemPrettyCompact("PMML");
        out.writeAttr("version", "1.1");
        result.writePMMLHeader(out);
        out.endElem("PMML");
    }
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<PMML version=\"1.1\"\n"
              "><Header copyright=\"Copyright (c) the zel developers\">"
              "<Application name=\"zel scoring kernel\" version=\"1.0\"/></Header\n"
              "></PMML>\n",
              text.str());
}

TEST(PMMLReading, AttributeGettersGiveDefaultsForAbsentOrMalformedValues) {
    MessageScope messages;
    ZELDOMDocument doc = zeltest::parse(
        "<E empty=\"\" int=\"12\" real=\"1.5e1\" word=\"x\" half=\"12.5\">"
        "<Array n=\"3\" type=\"int\">1 2 3</Array><Array type=\"real\">1 2.5</Array>"
        "<Array n=\"2\" type=\"int\">1 2 3</Array></E>");
    DOM_Element e = doc.getDOMDocumentElement();
    TestResult result;

    char* empty = result.xmlGetnewStringAttrValue(doc, e, "empty");
    EXPECT_STREQ("", empty);
    delete[] empty;
    EXPECT_EQ(nullptr, result.xmlGetnewStringAttrValue(doc, e, "absent"));
    EXPECT_EQ(nullptr, result.xmlGetnewOptStringAttrValue(doc, e, "absent"));

    struct IntCase { const char* name; long plain; long withDefault; } ints[] = {
        {"int", 12, 12}, {"word", 0, 7}, {"half", 0, 7}, {"absent", 0, 7}, {"empty", 0, 0},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(c.plain, result.xmlGetIntAttrValue(doc, e, c.name)) << c.name;
        EXPECT_EQ(c.withDefault, result.xmlGetOptIntAttrValue(doc, e, c.name, 7)) << c.name;
    }
    struct RealCase { const char* name; double value; } reals[] = {
        {"real", 15.0}, {"half", 12.5}, {"word", 0.0}, {"absent", 0.0},
    };
    for (const auto& c : reals) EXPECT_EQ(c.value, result.xmlGetRealAttrValue(doc, e, c.name)) << c.name;

    DOM_Node first, second, third;
    doc.getFirstElementChild(e, first);
    doc.getNextElementSibling(first, second);
    doc.getNextElementSibling(second, third);
    ZELArray<long>* ints3 = result.xmlGetnewIntArray(doc, doc.castElement(first));
    ASSERT_NE(nullptr, ints3);
    EXPECT_EQ(3, ints3->size());
    EXPECT_EQ(3, ints3->get(2));
    delete ints3;
    ZELArray<double>* reals2 = result.xmlGetnewRealArray(doc, doc.castElement(second));
    ASSERT_NE(nullptr, reals2);
    EXPECT_EQ(2.5, reals2->get(1));
    delete reals2;
    EXPECT_EQ(nullptr, result.xmlGetnewIntArray(doc, doc.castElement(third)));
    EXPECT_EQ(nullptr, result.xmlGetnewRealArray(doc, DOM_Element()));

    ZELDResult::deleteStringvalArray(nullptr);
    ZELArray<char*>* strings = new ZELArray<char*>(nullptr, 2);
    strings->addAsLast(zelNewStr("a"));
    strings->addAsLast(nullptr);
    ZELDResult::deleteStringvalArray(strings);   // the sanitizer checks that all is freed
}

TEST(PMMLReading, SerialisedNetworkSection) {
    MessageScope messages;
    struct Case { std::string text; const char* section; } cases[] = {
        {"<PMML><X-ZELCheckSection>\n   <![CDATA[net 1 2]]></X-ZELCheckSection></PMML>", "net 1 2"},
        {"<PMML><A><X-ZELCheckSection><![CDATA[first]]></X-ZELCheckSection></A>"
         "<X-ZELCheckSection><![CDATA[second]]></X-ZELCheckSection></PMML>", "first"},
        {"<X-ZELCheckSection><![CDATA[root]]></X-ZELCheckSection>", "root"},
        {"<PMML><X-ZELCheckSection/></PMML>", nullptr},
        {"<PMML><Other><![CDATA[x]]></Other></PMML>", nullptr},
    };
    for (const auto& c : cases) {
        ZELDOMDocument doc = zeltest::parse(c.text);
        char* section = getnewV6Section(doc);
        EXPECT_STREQ(c.section, section) << c.text;
        delete[] section;
    }
}

TEST(PMMLReading, WrongTagNoticeNamesTheTagFoundInOneDiagnostic) {
    MessageScope messages;
    ZELDOMDocument doc = zeltest::parse("<Gr\xC3\xB6\xC3\x9F\x65/>");
    ZELDiagnosticCapture captured;
    XWrongType(doc.getDOMDocumentElement(), "DataField");
    XWrongType(DOM_Node(), "MiningField");
    EXPECT_EQ(2, captured.count());
    EXPECT_EQ("Expected element with tag 'DataField' but found 'Gr\xC3\xB6\xC3\x9F\x65'\n"
              "Expected element with tag 'MiningField' but found ''\n",
              captured.text());

    std::ostringstream text;
    text << DOMString("gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ("gr\xC3\xBC\xC3\x9F", text.str());
}

}  // namespace zel_result_test
