// Tests of the statistics sections of the old result files: the version-2
// writer and reader against golden files, the version-1 readers, and the
// refusal of damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "kernel/results/zel_basic_partition.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_statistics_sections_test {

using zeltest::MessageScope;

// Checks the statistics sections by reading texts into a result and writing them out again. For
// version 2, readSections takes the version from the header line and hands the rest to
// loadFromBuffer, and writeSections puts a header in front of what saveResultsV6 produces, so
// whole files can be compared byte for byte. Version 1 texts go straight to loadResultsV1, which
// returns the partitions' statistics as separate lists. Refusals are recognized by the status -2
// and the message number, so a MessageScope has to be alive in each test.
class SectionsResult : public ZELDBasicDescrStatsResult {
public:
    // Messages about damaged input quote this file name, and the expected arguments below contain
    // it.
    SectionsResult() { updateResultFile("sections.res"); }
    using ZELDBasicDescrStatsResult::ContinuousStatisticsLists;
    using ZELDBasicDescrStatsResult::DiscreteStatisticsLists;
    using ZELDBasicDescrStatsResult::cleanup;
    using ZELDBasicDescrStatsResult::loadFromBuffer;
    using ZELDBasicDescrStatsResult::loadResults;
    using ZELDBasicDescrStatsResult::loadResultsV1;
    using ZELDBasicDescrStatsResult::saveResultsV6;
};

// The file is read in binary, so its CR LF pairs reach the comparisons unchanged.
std::string golden(const char* name) { return zeltest::readFile(zeltest::dataFile(name)); }

std::string withLF(std::string text) {
    std::string out;
    for (char c : text) {
        if (c != '\r') out += c;
    }
    return out;
}

// A file of the test family: the line "ZEL-TEST <version>", then the
// sections. Reads it into the result (with partitions) and answers the
// status.
short readSections(SectionsResult& result, const std::string& file) {
    // The text must contain a line break, because headerEnd also serves as the offset below. The
    // reader therefore starts at the end of the header line, not at the start of the next one.
    size_t headerEnd = file.find_first_of("\r\n");
    std::istringstream header(file.substr(0, headerEnd));
    std::string keyword;
    // The version has to be set before loading: a 6.1 text has an outlier line that a 2.0 text
    // lacks, and nothing after the header tells the two apart.
    header >> keyword >> result.version;
    EXPECT_EQ("ZEL-TEST", keyword);
    return result.loadFromBuffer(file.c_str() + headerEnd);
}

std::string writeSections(const SectionsResult& result, const char* versionText,
                          double version, short& status) {
    std::ostringstream out;
    // Raises the stream from its default of six significant digits before the writer gets it.
    out.precision(16);
    // The header text and the number given to the writer are separate parameters, so the caller
    // must keep them in agreement.
    out << "ZEL-TEST " << versionText << "\r\n";
    status = result.saveResultsV6(out, 0, version);
    return out.str();
}

TEST(StatisticsSections, GoldenFilesReadAndWriteBackByteForByte) {
    MessageScope messages;
    // Each golden file is read once with CR LF and once with bare LF. The written text is compared
    // with the CR LF form both times, so reading accepts either line end while writing produces
    // one.
    struct Case { const char* file; const char* version; double number; bool lineFeeds; } cases[] = {
        {"statistics_sections_v20.txt", "2.0", 2.0, false},
        {"statistics_sections_v20.txt", "2.0", 2.0, true},
        {"statistics_sections_v61.txt", "6.1", 6.1, false},
        {"statistics_sections_v61.txt", "6.1", 6.1, true},
    };
    for (const auto& c : cases) {
        std::string expected = golden(c.file);
        SectionsResult result;
        ASSERT_EQ(0, readSections(result, c.lineFeeds ? withLF(expected) : expected)) << c.file;
        EXPECT_EQ(2, result.partitions->size());
        short status = 1;
        EXPECT_EQ(expected, writeSections(result, c.version, c.number, status)) << c.file;
        EXPECT_EQ(0, status);
    }
}

TEST(StatisticsSections, ReadingGivesFieldsStatisticsAndSettings) {
    MessageScope messages;
    SectionsResult result;
    ASSERT_EQ(0, readSections(result, golden("statistics_sections_v61.txt")));
    EXPECT_STREQ("survey", result.name);
    // Three lines, the middle one blank, joined by a bare LF although the file separates them with
    // CR LF.
    EXPECT_STREQ("mode=full\n\npasses 2", result.miningSettings);
    EXPECT_EQ(ZEL_OUTLIERS_AS_EXTREME_VALUES, result.outlierTreatment);
    ASSERT_EQ(2, result.discreteFields->size());
    ASSERT_EQ(5, result.continuousFields->size());
    EXPECT_EQ(-2, result.discreteIndicators->get(1));
    EXPECT_EQ(-1, result.continuousIndicators->get(1));
    EXPECT_STREQ("south", result.partitions->get(1)->name);

    ZELField* colour = result.discreteFields->get(0);
    EXPECT_EQ(ZEL_CATEGORICAL, colour->type);
    EXPECT_STREQ("Green colour", colour->getDescription(1));
    EXPECT_EQ(1, colour->getDiscrStatistics()->outOfRangeFrequency);
    EXPECT_EQ(ZEL_DISCRETE_NUMERIC, result.discreteFields->get(1)->type);

    const ZELContinuousStatistics* limits = result.continuousFields->get(0)->contStatistics;
    ASSERT_NE(nullptr, limits->bucketLimits);
    // Three limits enclose two buckets. With the limits 1, 2 and 4, bucket 2 runs from 2 to 4.
    EXPECT_EQ(3, limits->bucketLimits->size());
    EXPECT_DOUBLE_EQ(3.0, limits->getValuesSum(2));

    // Never counted: no frequencies, the valid count kept.
    const ZELContinuousStatistics* relative = result.continuousFields->get(2)->contStatistics;
    EXPECT_EQ(ZEL_RANGE, relative->widthUnit);
    EXPECT_EQ(0, relative->complete);
    EXPECT_EQ(5, relative->nbValidValues);

    // 50 buckets: hashed storage, read back by bucket number.
    const ZELContinuousStatistics* wide = result.continuousFields->get(3)->contStatistics;
    // Buckets are numbered from 1. With 50 buckets over 0 to 50 each is 1 wide, so the value 20.5
    // falls into bucket 21 and 45.5 into bucket 46.
    EXPECT_EQ(1, wide->getFrequency(21L));
    EXPECT_EQ(0, wide->getFrequency(22L));
    EXPECT_DOUBLE_EQ(45.5, wide->getValuesSum(46));
    const ZELDBasicPartition* south = result.partitions->get(1);
    EXPECT_EQ(1, south->continuousStatistics->get(3)->getFrequency(4L));

    // An infinite sum is legal here and must survive the reading, whereas infinite bucket limits
    // are refused further down.
    EXPECT_TRUE(std::isinf(result.continuousFields->get(4)->contStatistics->valuesSum));
}

TEST(StatisticsSections, AVersion2TextWrittenAs61GainsTheOutlierLineAndReadsBack) {
    MessageScope messages;
    std::string v20 = golden("statistics_sections_v20.txt");
    SectionsResult result;
    ASSERT_EQ(0, readSections(result, v20));
    short status = 1;
    std::string written = writeSections(result, "6.1", 6.1, status);
    EXPECT_EQ(0, status);
    // Only two places may differ: the version in the header and a new line "0", the outlier
    // treatment, directly before the line count of the settings.
    std::string expected = replaced(replaced(v20, "ZEL-TEST 2.0", "ZEL-TEST 6.1"),
                                    "\r\n2\r\nmode=full", "\r\n0\r\n2\r\nmode=full");
    EXPECT_EQ(expected, written);

    // Reading back shows that the added "0" is taken as the outlier treatment and not as the count
    // of the settings lines.
    SectionsResult again;
    EXPECT_EQ(0, readSections(again, written));
    EXPECT_STREQ("mode=full\n\npasses 2", again.miningSettings);
}

// A result made from fields in memory.
struct MemoryResult {
    // Declared before the result, so that the result is destroyed first and never outlives its
    // fields.
    std::vector<std::unique_ptr<ZELField>> fields;
    SectionsResult result;

    // Takes ownership of the fields passed in. The ASSERT needs a void function and leaves only
    // this one when it fails; the calling test goes on.
    void initialize(std::vector<ZELField*> discrete, std::vector<ZELNumericField*> continuous) {
        ZELArray<ZELField*> d(nullptr, 2);
        ZELArray<ZELNumericField*> c(nullptr, 2);
        for (ZELField* f : discrete) {
            fields.emplace_back(f);
            d.addAsLast(f);
        }
        for (ZELNumericField* f : continuous) {
            fields.emplace_back(f);
            c.addAsLast(f);
        }
        ASSERT_EQ(0, result.initialize(&c, &d, nullptr, nullptr));
    }
};

// The lines come without their CR or LF, so they can be compared with plain texts.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; zelReadLine(in, line);) lines.push_back(line);
    return lines;
}

TEST(StatisticsSections, WithoutPartitionsOrSettingsTheCountsAndFrequenciesLinesHoldTheTotalAlone) {
    MessageScope messages;
    MemoryResult memory;
    // The values account for 2 + 1 = 3 records, none is out of range, and the total is 4. The
    // extra record makes the total differ from the sum of the frequencies, so the check of the "4
    // " line can tell them apart.
    memory.initialize({zeltest::categoricalField("kind", {"a", "b"}, {2, 1}, 0, 4)},
                      {zeltest::continuousField("x", 2, 0, 10, {1, 6, 7})});
    memory.result.updateName("  padded name");
    short status = 1;
    std::string text = writeSections(memory.result, "2.0", 2.0, status);
    ASSERT_EQ(0, status);
    std::vector<std::string> lines = linesOf(text);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ("  padded name", lines[1]);
    // The first number counts the whole result plus its partitions, the second all fields: no
    // partitions give 1, and one discrete and one continuous field give 2. The golden file's "3 7"
    // stands for two partitions and 2 + 5 fields.
    EXPECT_EQ("1 2", lines[2]);
    EXPECT_EQ("1 0", lines[4]);     // continuous indicators
    EXPECT_EQ("1 0", lines[5]);     // discrete indicators
    EXPECT_EQ("4 ", lines[6]);      // the first discrete field's total
    // A result without settings ends in -1, which reads back as a null pointer. Empty settings are
    // written as 0 and an empty line instead and read back as an empty text.
    EXPECT_EQ("-1", lines.back());

    SectionsResult back;
    ASSERT_EQ(0, readSections(back, text));
    EXPECT_STREQ("padded name", back.name);
    EXPECT_EQ(nullptr, back.miningSettings);
    EXPECT_EQ(0, back.partitions->size());
    short again = 1;
    // Reading strips the blanks in front of the name, so the second text differs from the first in
    // that one line.
    EXPECT_EQ(replaced(text, "  padded name", "padded name"), writeSections(back, "2.0", 2.0, again));
}

TEST(StatisticsSections, HashedBucketsAreWrittenByBucketNumberNotByFirstUse) {
    MessageScope messages;
    MemoryResult memory;
    // 50 buckets: the statistics keep their buckets in the order of first use.
    memory.initialize({}, {zeltest::continuousField("wide", 50, 0, 50, {45.5, 3.5, 20.5})});
    short status = 1;
    std::vector<std::string> lines = linesOf(writeSections(memory.result, "2.0", 2.0, status));
    ASSERT_EQ(0, status);
    std::string expected = golden("statistics_sections_v20.txt");
    std::vector<std::string> goldenLines = linesOf(expected);
    // This line holds the bucket count and the lowest and highest limit. The two lines after it
    // carry the counted data and are compared with the golden file.
    auto at = std::find(goldenLines.begin(), goldenLines.end(), "50 0 50");
    ASSERT_NE(goldenLines.end(), at);
    auto wide = std::find(lines.begin(), lines.end(), "50 0 50");
    ASSERT_NE(lines.end(), wide);
    EXPECT_EQ(*(at + 1), *(wide + 1));
    EXPECT_EQ(*(at + 2), *(wide + 2));
}

// The number before the settings counts line breaks, not lines: "a\n\nb" has three lines and is
// written with 2. A CR LF inside the settings counts as one break.
TEST(StatisticsSections, SettingsLinesAreCountedAndReadBackStripped) {
    MessageScope messages;
    struct Case { const char* settings; const char* written; const char* readBack; } cases[] = {
        {"first\nsecond", "1\r\nfirst\r\nsecond\r\n", "first\nsecond"},
        {"a\n\nb", "2\r\na\r\n\r\nb\r\n", "a\n\nb"},
        {"  spaced  \r\nnext", "1\r\n  spaced  \r\nnext\r\n", "spaced\nnext"},
        {"", "0\r\n\r\n", ""},
    };
    for (const auto& c : cases) {
        MemoryResult memory;
        memory.initialize({zeltest::categoricalField("kind", {"a"}, {1}, 0, 1)}, {});
        memory.result.setMiningSettings(c.settings);
        short status = 1;
        std::string text = writeSections(memory.result, "2.0", 2.0, status);
        ASSERT_EQ(0, status);
        // The settings come last in the text, so comparing as many characters as expected from the
        // end covers the whole section.
        std::string tail = text.substr(text.size() - std::string(c.written).size());
        EXPECT_EQ(c.written, tail) << c.settings;
        SectionsResult back;
        ASSERT_EQ(0, readSections(back, text)) << c.settings;
        // Blanks around a line are kept in writing but stripped in reading, so "  spaced  " comes
        // back as "spaced".
        EXPECT_STREQ(c.readBack, back.miningSettings) << c.settings;
    }
}

TEST(StatisticsSections, NothingIsWrittenForATextWithALineBreakOrIncompleteStatistics) {
    MessageScope messages;
    struct Case { const char* resultName; const char* value; const char* partition; long message; } cases[] = {
        {"two\nlines", "a", "p", 2213},
        {"name", "cr\rvalue", "p", 2213},
        {"name", "a", "part\r\n", 2213},
        {"name", "a", nullptr, 2025},
    };
    for (const auto& c : cases) {
        // The message number is that of the worst message so far, so without a restart an earlier
        // case could answer for this one.
        messages.restart();
        MemoryResult memory;
        ZELCategoricalField* field = zeltest::categoricalField("kind", {c.value}, {1}, 0, 1);
        memory.initialize({field}, {});
        memory.result.updateName(c.resultName);
        short built = 1;
        // The pointer is not kept here: the partition reaches the writer through the result given
        // to its constructor.
        if (c.partition != nullptr) new ZELDBasicPartition(built, c.partition, &memory.result);
        // Clears the flag on the field's own statistics after the result was built, so it is the
        // writer that has to notice.
        if (c.message == 2025) const_cast<ZELDiscreteStatistics*>(field->getDiscrStatistics())->complete = 0;
        std::ostringstream out;
        EXPECT_EQ(-2, memory.result.saveResultsV6(out, 0, 2.0)) << c.resultName << c.value;
        // The checks must come before the first output, so a refused result leaves no partial text
        // in the stream.
        EXPECT_EQ("", out.str());
        EXPECT_EQ(c.message, messages.number());
    }
}

TEST(StatisticsSections, DamagedInputIsRefusedWithItsMessage) {
    MessageScope messages;
    const std::string v20 = golden("statistics_sections_v20.txt");
    // A negative bucket count announces explicit limits: "-3 1 2 4" means the three limits 1, 2
    // and 4. The smallest 64-bit number is tried because it has no positive counterpart to turn
    // into a count. Other cases use counts far beyond what the text holds. In "10 1 5 3 1 " the
    // total 10 equals 1 out of range plus 5 + 3 + 1; changing the last number to 9 makes 18, so
    // the line parses but the statistics reject it.
    struct Case { std::string from, to; long message; const char* argument; } cases[] = {
        {"colour\r\n0\r\n", "colour\r\n3\r\n", 2003, "3"},
        {"10 1 5 3 1 ", "10 x 5 3 1 ", 2038, "sections.res  (875)"},
        {"2.000000000000000", "two", 2038, "sections.res  (932)"},
        {"10 0 2 5 3 ", "10 0 2 five 3 ", 2038, "sections.res  (976)"},
        {"-3 1 2 4", "-3 1 2 x", 2038, "sections.res  (1056)"},
        {"10 0 100 2", "10 0 100 x", 2038, "sections.res  (1056)"},
        {"-3 1 2 4", "-999999999999 1 2 4", 2038, "sections.res  (1056)"},
        {"-3 1 2 4", "-9223372036854775808 1 2 4", 2038, "sections.res  (1056)"},
        {"10 0 100\r\n", "999999999999 0 100\r\n", 2038, "sections.res  (1056)"},
        {"10 0 100\r\n", "10 -inf inf\r\n", 2038, "sections.res  (1056)"},
        {"-3 1 2 4", "-3 1 nan 4", 2038, "sections.res  (1056)"},
        {"0.5 5 10 36.5", "0.5 5 ten 36.5", 2038, "sections.res  (1087)"},
        {"5 1 1 1 1 + ", "5 1 1 1 1 * ", 2038, "sections.res  (1087)"},
        {"3 7", "0 7", 2038, "sections.res"},
        {"3 7", "-9223372036854775808 7", 2038, "sections.res"},
        {"3 7", "3 -1", 2038, "sections.res"},
        {"3 7", "3 99999999999", 2038, "sections.res"},
        {"5 0 -1 0 0 0", "999999999999 0", 2038, "sections.res"},
        {"colour\r\n0\r\n3\r\n", "colour\r\n0\r\n999999999999\r\n", 2038, "sections.res"},
        {"3\r\nRed colour", "99999999999\r\nRed colour", 2038, "sections.res"},
        {"2\r\nmode=full", "99999999999\r\nmode=full", 2038, "sections.res"},
        {"2\r\nmode=full\r\n\r\npasses 2\r\n", "2\r\nmode=full\r\n\r\n", 2038, "sections.res"},
        // Refused by the statistics themselves.
        {"10 1 5 3 1 ", "10 1 5 3 9 ", 2083, nullptr},
    };
    for (const auto& c : cases) {
        messages.restart();
        SectionsResult result;
        EXPECT_EQ(-2, readSections(result, replaced(v20, c.from, c.to))) << c.to;
        EXPECT_EQ(c.message, messages.number()) << c.to;
        // A null argument means that only the status and the message number are checked.
        if (c.argument != nullptr) {
            EXPECT_EQ(c.argument, messages.arg(1)) << c.to;
        }
    }
}

TEST(StatisticsSections, AFileCutAtAnyLineIsRefused) {
    MessageScope messages;
    const std::string v61 = golden("statistics_sections_v61.txt");
    // The first cut leaves the header line alone, and each later one adds a line. The condition
    // ends the loop at the last line feed, where nothing would be cut off. The file must end in a
    // line feed; otherwise find returns npos, and end + 1 wraps around to 0 and keeps the loop
    // going.
    for (size_t end = v61.find('\n'); end + 1 < v61.size(); end = v61.find('\n', end + 1)) {
        messages.restart();
        SectionsResult result;
        std::string cut = v61.substr(0, end + 1);
        EXPECT_EQ(-2, readSections(result, cut)) << cut.size();
        EXPECT_EQ(2038, messages.number()) << cut.size();
    }
}

// ---- version 1 ---------------------------------------------------------------

struct V1Lists {
    ZELArray<char*>* names = nullptr;
    SectionsResult::ContinuousStatisticsLists* continuous = nullptr;
    SectionsResult::DiscreteStatisticsLists* discrete = nullptr;
    long fieldCount = 0;
    ~V1Lists() { SectionsResult::cleanup(fieldCount, names, continuous, discrete); }
};

TEST(StatisticsSectionsV1, TotalsComeFromTheSectionIn10AndFromEachLineIn11) {
    MessageScope messages;
    // One partition; fields in any order: continuous, categorical, numeric.
    const std::string head = "\r\nold result\r\n2 3\r\n0.5\r\n0\r\n-1\r\npart one\r\n8 5 \r\n";
    // Version 1.0 has no totals in the field lines, so they come from "8 5" above. For "len" the
    // line gives 3 buckets from 0 to 30, then four figures, then the frequencies 2, 3 and 3.
    const std::string v10 = head +
                            "len\r\n1\r\n3 0 30 1 25 60 1400 2 3 3\r\n2 20 30 500 1 2 1\r\n"
                            "kind\r\n0\r\n2 values\r\nA\r\nB\r\n0\r\n5 3\r\n3 2\r\n"
                            "num\r\n2\r\n2 1.5 2.5\r\n1 description\r\none and a half\r\n4 4\r\n2 3\r\n";
    // Version 1.1 puts a total into each statistics line, here 9 and 6. They differ from the "8 5"
    // in the head on purpose, so the test shows which of the two was used.
    const std::string v11 = head +
                            "len\r\n1\r\n3 0 30 1 25 60 1400 9 2 3 3\r\n2 20 30 500 6 1 2 1\r\n"
                            "kind\r\n5\r\n2\r\nA\r\nB\r\n0\r\n9 5 3\r\n6 3 2\r\n"
                            "num\r\n4\r\n2 1.5 2.5\r\n0\r\n9 4 4\r\n6 2 3\r\n";
    struct Case { const std::string* text; long version; long fieldTotal; long partitionTotal; } cases[] = {
        {&v10, 0, 8, 5},
        {&v11, 1, 9, 6},
    };
    for (const auto& c : cases) {
        SectionsResult result;
        V1Lists lists;
        double real = 0;
        std::istringstream in(*c.text);
        ASSERT_EQ(0, result.loadResultsV1(in, c.version, real, lists.names, lists.continuous,
                                          lists.discrete, lists.fieldCount))
            << c.version;
        EXPECT_DOUBLE_EQ(0.5, real);
        EXPECT_STREQ("old result", result.name);
        EXPECT_EQ(nullptr, result.continuousIndicators);
        EXPECT_EQ(nullptr, result.discreteIndicators);
        ASSERT_EQ(1, lists.names->size());
        EXPECT_STREQ("part one", lists.names->get(0));
        ASSERT_EQ(2, result.discreteFields->size());
        ASSERT_EQ(1, result.continuousFields->size());

        const ZELField* kind = result.discreteFields->get(0);
        EXPECT_EQ(c.fieldTotal, kind->getDiscrStatistics()->totalFrequency);
        EXPECT_EQ(3, kind->getDiscrStatistics()->frequencies->get(1));
        // The first index is the partition and the second the field, in the order of the result's
        // discrete fields: 0 is "kind" and 1 is "num".
        EXPECT_EQ(c.partitionTotal, lists.discrete->get(0)->get(0)->totalFrequency);
        EXPECT_EQ(3, lists.discrete->get(0)->get(1)->frequencies->get(1));

        const ZELContinuousStatistics* len = result.continuousFields->get(0)->contStatistics;
        EXPECT_EQ(c.fieldTotal, len->totalFrequency);
        EXPECT_EQ(1, len->complete);
        EXPECT_EQ(3, len->numberOfBuckets);
        // The width is not in the text; it follows from the limits and the bucket count as (30 -
        // 0) / 3 = 10.
        EXPECT_DOUBLE_EQ(10.0, len->bucketWidth);
        // The valid count is the sum of the bucket frequencies, 2 + 3 + 3 = 8, even where the
        // total is 9. For the partition below it is 1 + 2 + 1 = 4.
        EXPECT_EQ(8, len->nbValidValues);
        // Numbers 0 and 4 lie just outside the three buckets, and nothing was counted there.
        EXPECT_EQ(0, len->getFrequency(0L));
        EXPECT_EQ(3, len->getFrequency(3L));
        EXPECT_EQ(0, len->getFrequency(4L));
        const ZELContinuousStatistics* partLen = lists.continuous->get(0)->get(0);
        EXPECT_EQ(c.partitionTotal, partLen->totalFrequency);
        EXPECT_EQ(4, partLen->nbValidValues);
    }
}

TEST(StatisticsSectionsV1, AnUnknownTypeOrACutFileIsRefused) {
    MessageScope messages;
    const std::string text =
        "\r\nold\r\n1 1\r\n0\r\n0\r\n0\r\n4 \r\nkind\r\n0\r\n1\r\nA\r\n0\r\n4\r\n";
    // Makes sure that no line of the sound text is a lone 3, so the unknown type can only come
    // from the replacement below.
    ASSERT_EQ(std::string::npos, text.find("\r\n3\r\n"));
    struct Case { std::string text; long message; } cases[] = {
        {replaced(text, "kind\r\n0", "kind\r\n3"), 2003},
        {text.substr(0, text.size() - 3), 2038},
        {replaced(text, "1 1", "1 99999999999"), 2038},
        {"\r\nold\r\n1 1\r\n0\r\n0\r\n0\r\n4 \r\nlen\r\n1\r\n2 -inf inf 1 2 3 5 2 2\r\n", 2038},
    };
    for (const auto& c : cases) {
        messages.restart();
        SectionsResult result;
        V1Lists lists;
        double real = 0;
        std::istringstream in(c.text);
        EXPECT_EQ(-2, result.loadResultsV1(in, 0, real, lists.names, lists.continuous,
                                           lists.discrete, lists.fieldCount));
        EXPECT_EQ(c.message, messages.number());
    }
    // The undamaged text is read last to show that the refusals above come from the damage and not
    // from the text they started from.
    SectionsResult result;
    V1Lists lists;
    double real = 0;
    std::istringstream in(text);
    EXPECT_EQ(0, result.loadResultsV1(in, 0, real, lists.names, lists.continuous, lists.discrete,
                                      lists.fieldCount));
}

}  // namespace zel_statistics_sections_test
