// The PMML sections every model carries: DataDictionary, MiningSchema,
// ModelStats and Partition, read from small PMML 1.1 documents and written
// back byte for byte; Arrays and normalized fields.
#include "kernel/results/zel_basic_descr_stats_result.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/data/zel_normalized_field.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_basic_partition.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_pmml_sections_test {

using zeltest::array;
using zeltest::MessageScope;
using zeltest::TestResult;

// The statistics model of the golden document, built field by field.
struct Model : zeltest::FieldsAndResult {
    // The discrete fields cover two categorical fields around a discrete numeric one, and the
    // continuous fields cover a histogram given by range, one given by explicit limits, and one
    // whose statistics are set directly. The local arrays only carry pointers into initialize; the
    // field objects go through keep so that they outlive this constructor.
    Model() {
        ZELArray<ZELField*> discrete(nullptr, 2);
        // The value counts 3 + 4 + 0 and the 1 out of range make 8 of the total of 9, so a reader
        // that recomputed the total from the counts would be caught. The ampersand in the third
        // value exercises escaping.
        discrete.addAsLast(keep(zeltest::categoricalField("color", {"red", "green", "blue & grey"}, {3, 4, 0}, 1, 9)));
        discrete.addAsLast(keep(zeltest::discreteNumericField("size", {1, 2, 3}, {1, 1, 5}, 8)));
        discrete.addAsLast(keep(zeltest::categoricalField("species", {"setosa", "5\" screen"}, {2, 6}, 0, 8)));
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        // Three buckets between 0 and 30 are 10 wide. With one open bucket at either end, -3 lands
        // in bucket 0, 5 in 1, 15 in 2, both 25s in 3 and 40 in 4.
        continuous.addAsLast(keep(zeltest::continuousField("age", 3, 0, 30, {5, 15, 25, 25, -3, 40})));
        // The histogram here comes from the explicit limits 1, 2 and 4 instead of a range, so the
        // buckets have unequal widths. 0.5 lies below the first limit and 10 above the last, which
        // fills both open ends.
        continuous.addAsLast(keep(zeltest::continuousField("income", 0, 0, 0, {1.5, 3, 3.5, 0.5, 10}, {1, 2, 4})));
        // This field gets ready-made statistics instead of values. No per-bucket sums are passed,
        // so the document has to describe counts without sums; the round trip below expects
        // bucketValuesSums to be null again.
        ZELNumericField* weight = keep(new ZELNumericField("weight", 0, ZEL_CONTINUOUS));
        std::unique_ptr<ZELArray<long>> frequencies(array<long>({0, 2, 1, 0}));
        EXPECT_EQ(0, weight->setStatistics(50, 70, 170, nullptr, 9800, nullptr, 40, 80, nullptr,
                                           frequencies.get(), 3, 3, 1));
        continuous.addAsLast(weight);
        // Position i belongs to field i of the matching array: color 0, size -3, species -4, and
        // age 0, income -1, weight -2. Both arrays are freed when the constructor ends, so the
        // model relies on initialize not holding on to them.
        std::unique_ptr<ZELArray<long>> discreteUse(array<long>({0, -3, -4}));
        std::unique_ptr<ZELArray<long>> continuousUse(array<long>({0, -1, -2}));
        // The angle brackets and quotes make the golden comparison cover the escaping of an
        // attribute value as well.
        result.updateName("statistics of <the> \"sample\"");
        EXPECT_EQ(0, result.initialize(&continuous, &discrete, continuousUse.get(), discreteUse.get()));
        result.outlierTreatment = ZEL_OUTLIERS_AS_EXTREME_VALUES;
    }
};

// A PMML 1.1 document around a DataDictionary, a MiningSchema and what
// follows it.
std::string pmml(const std::string& dictionary, const std::string& schema, const std::string& after = "") {
    // `after` lands directly behind MiningSchema and inside the model element. That position
    // matters, because ModelStats is found only there; the ModelStats tests move it by putting
    // other elements in front.
    return "<?xml version=\"1.0\"?>\n<PMML version=\"1.1\"><Header copyright=\"x\"/>"
           "<DataDictionary>" + dictionary + "</DataDictionary><ClusteringModel>"
           "<MiningSchema>" + schema + "</MiningSchema>" + after + "</ClusteringModel></PMML>";
}

// c becomes discreteFields[0] with two values and x becomes continuousFields[0]. Tests append
// further DataFields to this text, so the indexes of c and x stay the same.
const char* kTwoFields =
    "<DataField name=\"c\" optype=\"categorical\"><Value value=\"a\"/><Value value=\"b\"/></DataField>"
    "<DataField name=\"x\" optype=\"continuous\"/>";
const char* kTwoMiningFields = "<MiningField name=\"c\"/><MiningField name=\"x\"/>";

// Reads a document into a new result; the status goes to `status`.
std::unique_ptr<TestResult> read(const std::string& text, short& status) {
    // The DOM document is destroyed on return while the result lives on, so what the tests look at
    // afterwards must not depend on it.
    ZELDOMDocument doc = zeltest::parse(text);
    std::unique_ptr<TestResult> result(new TestResult);
    status = result->readDataDictionaryMiningSchemaModelStats(doc);
    return result;
}

std::string written(const std::function<void(ZELUXMLostream&)>& write) {
    // The inner scope destroys the XML stream before the text is taken, so anything its destructor
    // still writes is part of the returned string.
    std::ostringstream text;
    {
        ZELUXMLostream out(text);
        write(out);
    }
    return text.str();
}

// ---- whole documents ----------------------------------------------------------------

TEST(PMMLDocument, StatisticsDocumentMatchesTheGoldenFile) {
    MessageScope messages;
    Model model;
    zeltest::TempFile file(".pmml");
    EXPECT_EQ(0, model.result.saveModelXML(file.path.c_str()));
    // Both files are compared as whole strings, so a changed line break, attribute order or number
    // format fails here even if the XML means the same.
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("descr_stats.pmml")), zeltest::readFile(file.path));
}

TEST(PMMLDocument, GoldenFileReadsBackAndIsWrittenAgainByteForByte) {
    MessageScope messages;
    std::string golden = zeltest::readFile(zeltest::dataFile("descr_stats.pmml"));
    // Status starts at 1 in these tests because that is neither the 0 of success nor the -2 of an
    // error. A check for either value therefore proves that the reader assigned it.
    short status = 1;
    std::unique_ptr<TestResult> result = read(golden, status);
    ASSERT_EQ(0, status);
    EXPECT_EQ(0, messages.worst());

    // These sizes are asserted, not just expected, because the lines below index up to position 2
    // in both arrays.
    ASSERT_EQ(3, result->discreteFields->size());
    ASSERT_EQ(3, result->continuousFields->size());
    const ZELField* size = result->discreteFields->get(1);
    EXPECT_EQ(ZEL_DISCRETE_NUMERIC, size->type);
    EXPECT_EQ(3, size->getNbValues());
    EXPECT_EQ(ZEL_CATEGORICAL, result->discreteFields->get(2)->type);
    // The group indicator -3 survives the round trip, unlike the -4 of species, which shares its
    // written form with -2.
    EXPECT_EQ(-3, result->discreteIndicators->get(1));
    EXPECT_EQ(-2, result->discreteIndicators->get(2));   // a class field reads as predicted
    EXPECT_EQ(-1, result->continuousIndicators->get(1));
    EXPECT_EQ(ZEL_OUTLIERS_AS_EXTREME_VALUES, result->outlierTreatment);
    EXPECT_EQ(9, result->discreteFields->get(0)->getDiscrStatistics()->totalFrequency);
    EXPECT_EQ(1, result->discreteFields->get(0)->getDiscrStatistics()->outOfRangeFrequency);

    // The histogram of 3 buckets between 0 and 30 comes back as its limits.
    const ZELContinuousStatistics* age = result->continuousFields->get(0)->contStatistics;
    ASSERT_NE(nullptr, age->bucketLimits);
    ASSERT_EQ(4, age->bucketLimits->size());
    // The range form is not restored: the limits come back as (30 - 0) / 3 = 10 apart, that is 0,
    // 10, 20 and 30. They bound five buckets, the outer two being open.
    for (long i = 0; i < 4; ++i) EXPECT_EQ(10.0 * i, age->bucketLimits->get(i));
    // Bucket 3 runs from 20 up to but not including 30 and holds the two values of 25, hence a
    // count of 2 and a sum of 50. Bucket 0 is the open one below the first limit.
    EXPECT_EQ(2, age->getFrequency(3L));
    EXPECT_EQ(50.0, age->getValuesSum(3L));
    EXPECT_EQ(6, age->nbValidValues);
    // The sum is 5 + 15 + 25 + 25 - 3 + 40 = 107, so values outside the range of 0 to 30 count
    // towards the mean too. The quotient has no exact binary form, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(107.0 / 6, age->getMean());
    const ZELContinuousStatistics* weight = result->continuousFields->get(2)->contStatistics;
    EXPECT_EQ(3, weight->nbValidValues);
    EXPECT_EQ(nullptr, weight->bucketValuesSums);

    // The name is the BivariateStats element's, which the sections do not hold.
    result->updateName("statistics of <the> \"sample\"");
    zeltest::TempFile file(".pmml");
    EXPECT_EQ(0, result->saveModelXML(file.path.c_str()));
    EXPECT_EQ(golden, zeltest::readFile(file.path));
}

// An error status does not mean here that no file is left: the save returns -2, yet the document
// is complete and parseable apart from ModelStats. Compare the line break test below, where the
// target file keeps its old content.
TEST(PMMLDocument, IncompleteStatisticsLeaveModelStatsOut) {
    MessageScope messages;
    Model model;
    // Clearing this flag on one field of six is enough to drop ModelStats for the whole model. The
    // message names that field in its second argument.
    model.result.continuousFields->get(1)->contStatistics->basicStatistics = 0;
    zeltest::TempFile file(".pmml");
    EXPECT_EQ(-2, model.result.saveModelXML(file.path.c_str()));
    EXPECT_EQ(2025, messages.number());
    EXPECT_EQ("income", messages.arg(2));
    std::string text = zeltest::readFile(file.path);
    ZELDOMDocument doc = zeltest::parse(text);
    EXPECT_FALSE(doc.getUniqueElementByTagName(ZELString("MiningSchema")).isNull());
    EXPECT_TRUE(doc.getUniqueElementByTagName(ZELString("ModelStats")).isNull());
    // MiningSchema is followed at once by the closing tag of the model, which shows that not even
    // an empty ModelStats was begun. The line breaks inside the tags are the writer's own layout.
    const std::string end = "</MiningSchema\n></BivariateStats\n></PMML>\n";
    EXPECT_EQ(end, text.substr(text.size() - end.size()));
}

TEST(PMMLDocument, LineBreakInANameFailsTheDocument) {
    MessageScope messages;
    Model model;
    // Overwriting the second letter turns "age" into "a\ne" in place, without changing the length
    // of the name.
    model.result.continuousFields->get(0)->name[1] = '\n';
    zeltest::TempFile file(".pmml");
    zeltest::writeFile(file.path, "old model");
    EXPECT_EQ(-2, model.result.saveModelXML(file.path.c_str()));
    EXPECT_EQ(2213, messages.number());
    EXPECT_EQ("a\ne", messages.arg(1));
    // The unfinished document replaces nothing.
    EXPECT_EQ("old model", zeltest::readFile(file.path));
    // The model still holds the broken name, but the message expected is now the one about the
    // file, with the path as its argument: a target that cannot be made is reported as such.
    EXPECT_EQ(-2, model.result.saveModelXML("/nonexistent-directory/x.pmml"));
    EXPECT_EQ(2023, messages.number());
    EXPECT_EQ("/nonexistent-directory/x.pmml", messages.arg(1));
}

TEST(PMMLDocument, FailedStreamIsAnError) {
    MessageScope messages;
    Model model;
    // No new file can be made beside this device.
    EXPECT_EQ(-2, model.result.saveModelXML("/dev/full"));
    EXPECT_EQ(2023, messages.number());
    std::ostringstream text;
    // With badbit set, insertions into the string stream have no effect and raise no exception by
    // default. The writer therefore has to look at the stream state to return -2.
    text.setstate(std::ios::badbit);
    ZELUXMLostream out(text);
    EXPECT_EQ(-2, model.result.writeDataDictionary(out));
}

// ---- DataDictionary and MiningSchema ------------------------------------------------

TEST(MiningSchema, UsageTypesAreWrittenAndReadAsTheTableSays) {
    MessageScope messages;
    // Writing loses information in three rows. A positive indicator such as 3 is written like 0,
    // -4 is written like -2, and -3 becomes supplementary under result type 16, so readBack
    // differs from indicator there.
    struct Case { long indicator; int resultType; const char* written; long readBack; } cases[] = {
        {0, 0, "", 0},
        {3, 0, "", 0},
        {-1, 0, " usageType=\"supplementary\"", -1},
        {-2, 0, " usageType=\"predicted\"", -2},
        {-3, 0, " usageType=\"group\"", -3},
        {-3, 16, " usageType=\"supplementary\"", -1},
        {-4, 0, " usageType=\"predicted\"", -2},
    };
    for (const auto& c : cases) {
        // The arrays hold bare pointers, so the field is declared before the result; locals are
        // destroyed in reverse order and the field outlives the result that refers to it.
        std::unique_ptr<ZELField> field(zeltest::categoricalField("f", {"a"}, {1}, 0, 1));
        ZELArray<ZELField*> discrete(nullptr, 2);
        discrete.addAsLast(field.get());
        std::unique_ptr<ZELArray<long>> use(array<long>({c.indicator}));
        TestResult result;
        // The written usage depends on the result type as well as on the indicator: -3 gives
        // "group" under type 0 but "supplementary" under type 16. It has to be in place before the
        // schema is written.
        result.resultType = static_cast<ZEL_ResultType>(c.resultType);
        ASSERT_EQ(0, result.initialize(nullptr, &discrete, nullptr, use.get()));
        std::string schema = written([&](ZELUXMLostream& out) { result.writeMiningSchema(out); });
        // The writer breaks lines inside tags, in front of the closing bracket. The expected
        // string spells this out, so the comparison covers the layout too.
        EXPECT_EQ(std::string("<MiningSchema\n><MiningField name=\"f\"") + c.written + "\n/></MiningSchema>\n", schema)
            << c.indicator;

        short status = 1;
        // This cuts the single MiningField out of the written schema and closes it again without
        // the line break. For -3 under type 0 it leaves <MiningField name="f" usageType="group"/>,
        // which then goes into a fresh document, so the reader sees just what the writer produced.
        std::string miningField = schema.substr(schema.find("<MiningField"));
        miningField = miningField.substr(0, miningField.find("\n/>")) + "/>";
        std::unique_ptr<TestResult> back = read(
            pmml("<DataField name=\"f\" optype=\"categorical\"/>", miningField), status);
        EXPECT_EQ(0, status);
        EXPECT_EQ(c.readBack, back->discreteIndicators->get(0)) << c.indicator;
    }
}

// Fields keep the order of DataDictionary, here x, y, z, while MiningSchema lists z, y, x and then
// c. Each usage must therefore be matched by name: the first MiningField sets
// continuousIndicators[2]. An unsupported usage such as frequencyWeight is read as supplementary,
// -1, and an Extension in between is skipped.
TEST(MiningSchema, ForeignUsageTypesAndFieldOrder) {
    MessageScope messages;
    short status = 1;
    std::unique_ptr<TestResult> result = read(
        pmml(std::string(kTwoFields) +
                 "<DataField name=\"y\" optype=\"continuous\"/><DataField name=\"z\" optype=\"continuous\"/>",
             "<MiningField name=\"z\" usageType=\"frequencyWeight\"/><MiningField name=\"y\" usageType=\"active\"/>"
             "<Extension/><MiningField name=\"x\" usageType=\"predicted\"/><MiningField name=\"c\" usageType=\"group\"/>"),
        status);
    ASSERT_EQ(0, status);
    EXPECT_EQ(-3, result->discreteIndicators->get(0));
    EXPECT_EQ(-2, result->continuousIndicators->get(0));
    EXPECT_EQ(0, result->continuousIndicators->get(1));
    EXPECT_EQ(-1, result->continuousIndicators->get(2));
}

TEST(MiningSchema, TheLastContinuousFieldDecidesTheOutlierTreatment) {
    MessageScope messages;
    std::string fields = std::string(kTwoFields) + "<DataField name=\"y\" optype=\"continuous\"/>";
    // There is one treatment per result, so each continuous MiningField overwrites the last. In
    // the second row y has no outliers attribute and resets the treatment to as-is. In the third
    // row c comes last, but it is discrete and leaves the value set by y alone.
    struct Case { std::string schema; ZEL_OutlierTreatment treatment; } cases[] = {
        {"<MiningField name=\"x\" outliers=\"asExtremeValues\"/><MiningField name=\"y\" outliers=\"asMissingValues\"/>",
         ZEL_OUTLIERS_AS_MISSING_VALUES},
        {"<MiningField name=\"x\" outliers=\"asMissingValues\"/><MiningField name=\"y\"/>", ZEL_OUTLIERS_AS_IS},
        {"<MiningField name=\"y\" outliers=\"asExtremeValues\"/><MiningField name=\"c\" outliers=\"asMissingValues\"/>",
         ZEL_OUTLIERS_AS_EXTREME_VALUES},
        {"<MiningField name=\"x\" outliers=\"asIs\"/>", ZEL_OUTLIERS_AS_IS},
    };
    for (const auto& c : cases) {
        short status = 1;
        std::unique_ptr<TestResult> result = read(pmml(fields, c.schema), status);
        EXPECT_EQ(0, status);
        EXPECT_EQ(c.treatment, result->outlierTreatment) << c.schema;
    }
}

// Every failure on the road that opens a model names what is wrong with its
// own message, also when an earlier report of the thread left a warning of
// another number: a caller that shows the last message never shows a stale one.
TEST(DataDictionary, ReadingErrorsReportTheirOwnMessage) {
    MessageScope messages;
    // fieldsRead tells how far reading got before it stopped. The ordinal field fails after c and
    // x, so two fields remain; a missing optype on the first field leaves none. The last row has a
    // readable dictionary and no MiningSchema, so its one field is already there when the error
    // comes.
    struct Case { std::string text; long message; std::string arg1, arg2; long fieldsRead; } cases[] = {
        {pmml(std::string(kTwoFields) + "<DataField name=\"o\" optype=\"ordinal\"/>", kTwoMiningFields),
         9999, "o", "ordinal", 2},
        {pmml("<DataField name=\"o\"/>", ""), 9999, "o", "", 0},
        {pmml(kTwoFields, std::string(kTwoMiningFields) + "<MiningField name=\"nothing\"/>"), 2118,
         "nothing", "", 2},
        {pmml(kTwoFields, "<MiningField/>"), 2510, "", "", 2},
        {pmml(kTwoFields, "<MiningField usageType=\"active\"/>"), 2510, "", "", 2},
        {"<PMML><MiningSchema/></PMML>", 2509, "DataDictionary", "", 0},
        {"<PMML><DataDictionary/></PMML>", 2509, "MiningSchema", "", 0},
        {"<PMML><DataDictionary><DataField name=\"c\" optype=\"continuous\"/></DataDictionary>"
         "<TreeModel/></PMML>", 2509, "MiningSchema", "", 1},
    };
    for (const auto& c : cases) {
        messages.restart();
        // This plants an unrelated warning before reading. Had the reader failed without a message
        // of its own, the last message number would still be 2498 and the checks below would fail.
        ZELMsg::getInstance().iexception(1, ZEL_RESULT_API, 2498, "Earlier");
        short status = 1;
        std::unique_ptr<TestResult> result = read(c.text, status);
        EXPECT_EQ(-2, status) << c.text;
        EXPECT_EQ(c.message, messages.number()) << c.text;
        EXPECT_EQ(c.message, ZELMsg::getLastMessageNumber()) << c.text;
        EXPECT_EQ(c.arg1, messages.arg(1)) << c.text;
        EXPECT_EQ(c.arg2, messages.arg(2)) << c.text;
        // The full list is compared, so the error must be reported exactly once, after the planted
        // warning, with no further message on the way.
        EXPECT_EQ((std::vector<std::string>{"2498 (W)", std::to_string(c.message) + " (E)"}),
                  messages.reported()) << c.text;
        // Either array may still be null when reading stops early, and null counts as no fields.
        long fields = (result->discreteFields ? result->discreteFields->size() : 0) +
                      (result->continuousFields ? result->continuousFields->size() : 0);
        EXPECT_EQ(c.fieldsRead, fields) << c.text;
    }
}

// A wrong element inside DataDictionary or MiningSchema is a notice that
// names the tag found; reading goes on.
TEST(DataDictionary, WrongElementsAreNoticedByTheirTag) {
    MessageScope messages;
    // The capture must exist before reading starts, since the notices arise during it. They travel
    // apart from the messages, whose worst severity stays 0.
    ZELDiagnosticCapture notices;
    short status = 1;
    std::unique_ptr<TestResult> result = read(
        pmml("<DataField name=\"c\" optype=\"categorical\"/><Field name=\"x\" optype=\"continuous\"/>",
             "<MiningField name=\"c\"/><Input name=\"x\"/>"),
        status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, messages.worst());
    EXPECT_EQ("Expected element with tag 'DataField' but found 'Field'\n"
              "Expected element with tag 'MiningField' but found 'Input'\n",
              notices.text());
    EXPECT_EQ(2, notices.count());
    // The element called Field was read as if it were a DataField, so x exists and the
    // MiningSchema entry for it can be resolved.
    EXPECT_EQ(1, result->continuousFields->size());
}

TEST(DataDictionary, ValuesAndTypes) {
    MessageScope messages;
    short status = 1;
    // The field n is declared categorical but flagged numeric, so its values can be asked for as
    // numbers. Extension and displayValue children do not count as values, which leaves two. The
    // second field hides behind a foreign tag, and its middle Value has no value attribute.
    std::unique_ptr<TestResult> result = read(
        pmml("<DataField name=\"n\" optype=\"categorical\" x-isNumeric=\"1\" numberOfFields=\"9\">"
             "<Value value=\"2.5\"/><Extension/><Value value=\"x\"/><displayValue value=\"7\"/></DataField>"
             "<Extension/><Other name=\"c\" optype=\"categorical\"><Value value=\"a\"/><Value/>"
             "<Value value=\"c\" displayValue=\"see\"/></Other>",
             "<MiningField name=\"n\"/><MiningField name=\"c\"/>",
             "<ModelStats><UnivariateStats field=\"c\"><Counts totalFreq=\"6\"/>"
             "<DiscrStats><Array n=\"3\" type=\"int\">1 2 3</Array></DiscrStats></UnivariateStats></ModelStats>"),
        status);
    ASSERT_EQ(0, status);
    ASSERT_EQ(2, result->discreteFields->size());
    // The caller owns the returned array, hence the unique_ptr. The strings fetched further down
    // are released with deleteStringvalArray instead.
    std::unique_ptr<ZELArray<double>> numbers(result->discreteFields->get(0)->getAllRealValues());
    ASSERT_EQ(2, numbers->size());   // a malformed value is 0
    EXPECT_EQ(2.5, numbers->get(0));
    EXPECT_EQ(0.0, numbers->get(1));
    // A Value without text keeps its place, so "c" keeps frequency 3.
    ZELArray<char*>* values = result->discreteFields->get(1)->getAllStringValues();
    ASSERT_EQ(3, values->size());
    EXPECT_STREQ("", values->get(1));
    EXPECT_STREQ("c", values->get(2));
    ZELDResult::deleteStringvalArray(values);
    // The Array reads 1 2 3 and is matched to the values by position. Had the empty value been
    // dropped, "c" would have moved to position 1 and taken frequency 2.
    EXPECT_EQ(3, result->discreteFields->get(1)->getDiscrStatistics()->frequencies->get(2));
}

// ---- ModelStats -----------------------------------------------------------------------

TEST(ModelStats, IsReadOnlyWhereItStands) {
    MessageScope messages;
    const std::string stats =
        "<ModelStats><UnivariateStats field=\"c\"><Counts totalFreq=\"3\"/></UnivariateStats></ModelStats>";
    // ModelStats counts only as the next element after MiningSchema, with Extension elements
    // skipped. Behind a ComparisonMeasure it is passed over without an error: the status stays 0
    // and the field simply has no statistics.
    struct Case { std::string after; bool read; } cases[] = {
        {"", false},
        {"<ComparisonMeasure kind=\"distance\"/>" + stats, false},
        {stats, true},
        {"<Extension/>" + stats, true},
    };
    for (const auto& c : cases) {
        short status = 1;
        std::unique_ptr<TestResult> result = read(pmml(kTwoFields, kTwoMiningFields, c.after), status);
        EXPECT_EQ(0, status) << c.after;
        // A Counts element alone is enough to give the discrete field a statistics object, so null
        // here means that the section was not read.
        EXPECT_EQ(c.read, result->discreteFields->get(0)->getDiscrStatistics() != nullptr) << c.after;
        EXPECT_EQ(nullptr, result->continuousFields->get(0)->contStatistics);
    }
}

TEST(ModelStats, UnivariateStatsReadingQuirks) {
    MessageScope messages;
    short status = 1;
    // One field carries one deviation, so that the checks below can tell them apart: c lacks
    // Counts, x lacks ContStats, y and z begin with a bounded interval, and w uses foreign tags.
    std::unique_ptr<TestResult> result = read(
        pmml(std::string(kTwoFields) + "<DataField name=\"y\" optype=\"continuous\"/>"
                 "<DataField name=\"z\" optype=\"continuous\"/><DataField name=\"w\" optype=\"continuous\"/>",
             std::string(kTwoMiningFields) + "<MiningField name=\"y\"/><MiningField name=\"z\"/><MiningField name=\"w\"/>",
             "<ModelStats>"
             // without Counts: counts 0
             "<UnivariateStats field=\"c\"><DiscrStats><Array n=\"2\" type=\"int\">0 0</Array></DiscrStats></UnivariateStats>"
             // nothing after NumericInfo
             "<UnivariateStats field=\"x\"><Counts totalFreq=\"4\"/><NumericInfo minimum=\"1\" maximum=\"2\"/></UnivariateStats>"
             // a first interval with both margins, the left one the minimum;
             // a foreign invalidFreq
             "<UnivariateStats field=\"y\"><Counts totalFreq=\"9\" invalidFreq=\"7\"/><NumericInfo minimum=\"0\" maximum=\"9\"/>"
             "<ContStats totalValuesSum=\"20\" totalSquaresSum=\"90\"><Interval closure=\"closedOpen\" leftMargin=\"0\" rightMargin=\"5\"/>"
             "<Interval closure=\"closedOpen\" leftMargin=\"5\" rightMargin=\"10\"/><Interval closure=\"closedOpen\" leftMargin=\"10\"/>"
             "<Array n=\"3\" type=\"int\">0 3 1</Array></ContStats></UnivariateStats>"
             // a first interval with both margins, the left one below the minimum
             "<UnivariateStats field=\"z\"><Counts totalFreq=\"1\"/><NumericInfo minimum=\"3\" maximum=\"3\"/>"
             "<ContStats totalValuesSum=\"3\" totalSquaresSum=\"9\"><Interval closure=\"closedOpen\" leftMargin=\"0\" rightMargin=\"5\"/>"
             "<Interval closure=\"closedOpen\" leftMargin=\"5\"/><Array n=\"3\" type=\"int\">0 1 0</Array></ContStats></UnivariateStats>"
             // another tag than UnivariateStats is read all the same
             "<Stats field=\"w\"><Counts totalFreq=\"2\"/><NumericInfo minimum=\"1\" maximum=\"2\"/><Other totalValuesSum=\"3\"/></Stats>"
             "</ModelStats>"),
        status);
    ASSERT_EQ(0, status);
    const ZELDiscreteStatistics* c = result->discreteFields->get(0)->getDiscrStatistics();
    EXPECT_EQ(0, c->totalFrequency);
    EXPECT_EQ(0, c->outOfRangeFrequency);

    const ZELContinuousStatistics* x = result->continuousFields->get(0)->contStatistics;
    ASSERT_NE(nullptr, x);
    EXPECT_EQ(4, x->totalFrequency);
    EXPECT_EQ(0.0, x->valuesSum);
    EXPECT_EQ(nullptr, x->bucketLimits);

    const ZELContinuousStatistics* y = result->continuousFields->get(1)->contStatistics;
    // The first interval runs from 0 to 5 and the minimum is 0, so the margin 0 adds no limit. Two
    // limits make three buckets, which fits the three frequencies.
    ASSERT_EQ(2, y->bucketLimits->size());   // 5 and 10: the minimum is no limit
    EXPECT_EQ(5.0, y->bucketLimits->get(0));
    EXPECT_EQ(10.0, y->bucketLimits->get(1));
    // The counts 0 + 3 + 1 give 4, whereas totalFreq less invalidFreq would give 9 - 7 = 2.
    EXPECT_EQ(4, y->nbValidValues);          // the frequencies, not invalidFreq

    const ZELContinuousStatistics* z = result->continuousFields->get(2)->contStatistics;
    // Here the minimum is 3 and the left margin 0 lies below it, so 0 is kept as a limit. The
    // three counts then stand for below 0, 0 to 5, and from 5 on, with the single value 3 in the
    // middle one.
    ASSERT_EQ(2, z->bucketLimits->size());   // 0 and 5
    EXPECT_EQ(0.0, z->bucketLimits->get(0));

    const ZELContinuousStatistics* w = result->continuousFields->get(3)->contStatistics;
    EXPECT_EQ(2, w->totalFrequency);
    EXPECT_EQ(3.0, w->valuesSum);
}

TEST(ModelStats, ExplicitLimitsAndMissingSumsAreWrittenAsStored) {
    MessageScope messages;
    std::unique_ptr<ZELNumericField> field(zeltest::continuousField("v", 0, 0, 0, {1.5, 3}, {1, 2, 4}));
    ZELArray<ZELNumericField*> continuous(nullptr, 2);
    continuous.addAsLast(field.get());
    TestResult result;
    ASSERT_EQ(0, result.initialize(&continuous, nullptr, nullptr, nullptr));
    // Three limits give four intervals, the first without a left margin and the last without a
    // right one. 1.5 falls between 1 and 2 and 3 between 2 and 4, so the counts are 0 1 1 0, the
    // sums 0 1.5 3 0 and the squares 0 2.25 9 0, with totals of 4.5 and 11.25.
    EXPECT_EQ("<ModelStats\n><UnivariateStats field=\"v\"><Counts totalFreq=\"2\"/>"
              "<NumericInfo minimum=\"1.5\" maximum=\"3\"/><ContStats totalValuesSum=\"4.5\" totalSquaresSum=\"11.25\">"
              "<Interval closure=\"openOpen\" rightMargin=\"1\"/>"
              "<Interval closure=\"closedOpen\" leftMargin=\"1\" rightMargin=\"2\"/>"
              "<Interval closure=\"closedOpen\" leftMargin=\"2\" rightMargin=\"4\"/>"
              "<Interval closure=\"closedOpen\" leftMargin=\"4\"/>"
              "<Array n=\"4\" type=\"int\"> 0 1 1 0</Array><Array n=\"4\" type=\"real\"> 0 1.5 3 0</Array>"
              "<Array n=\"4\" type=\"real\"> 0 2.25 9 0</Array></ContStats></UnivariateStats\n></ModelStats>\n",
              written([&](ZELUXMLostream& out) { EXPECT_EQ(0, result.saveResultsXML(out)); }));
}

// The document a result writes of its DataDictionary, MiningSchema and
// ModelStats.
std::string statisticsDocument(const TestResult& result) {
    // The order of the calls is the order the reader needs: DataDictionary before the model
    // element, then MiningSchema, then ModelStats right behind it. The status of saveResultsXML is
    // not checked in this helper; tests concerned with it call that method themselves.
    return written([&](ZELUXMLostream& out) {
        out.startElemPrettyCompact("PMML");
        EXPECT_EQ(0, result.writeDataDictionary(out));
        out.startElemPrettyCompact("ClusteringModel");
        result.writeMiningSchema(out);
        result.saveResultsXML(out);
        out.endElem("ClusteringModel");
        out.endElem("PMML");
    });
}

std::unique_ptr<TestResult> readOrFail(const std::string& text) {
    short status = 1;
    std::unique_ptr<TestResult> result = read(text, status);
    // The check is an EXPECT because the fatal ASSERT macros return without a value and so cannot
    // be used in a function that returns one. The result is handed back even when reading failed.
    EXPECT_EQ(0, status) << text;
    return result;
}

// The reader takes the ContStats Arrays by position: frequencies, value sums,
// sums of squares. Whatever the writer leaves out, a written document reads
// back to the same statistics.
TEST(ModelStats, ContStatsArraysKeepTheirPositions) {
    MessageScope messages;
    // The rows switch the two changes on separately and then together. In the first, the second
    // Array must still be filled by something, or the reader would take the squares for value
    // sums.
    struct Case { const char* what; bool dropSums; bool incompleteWithoutCounts; } cases[] = {
        {"sums of squares without value sums", true, false},
        {"incomplete statistics whose bucket counts are all 0", false, true},
        {"both", true, true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ZELNumericField> field(zeltest::continuousField("v", 0, 0, 0, {1.5, 3}, {1, 2, 4}));
        ZELContinuousStatistics* stats = field->contStatistics;
        if (c.dropSums) {
            delete stats->bucketValuesSums;
            // The pointer is cleared after the delete so that later code sees missing sums and not
            // freed memory.
            stats->bucketValuesSums = nullptr;
        }
        if (c.incompleteWithoutCounts) {
            // The counts go to 0 while the sums of the values 1.5 and 3 stay in place, so sums now
            // exist for buckets that claim to hold nothing. The stored sum of the counts, 2 until
            // now, is replaced along with them.
            stats->complete = 0;
            for (long i = 0; i < stats->frequencies->size(); ++i) stats->frequencies->replaceAtPosition(i, 0L);
            stats->sumOfFrequencies = -1;
        }
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(field.get());
        TestResult result;
        ASSERT_EQ(0, result.initialize(&continuous, nullptr, nullptr, nullptr)) << c.what;
        std::string once = statisticsDocument(result);

        short status = 1;
        std::unique_ptr<TestResult> back = read(once, status);
        ASSERT_EQ(0, status) << c.what << "\n" << once;
        // From here on this name hides the function read within the loop body, which is why the
        // next reading goes through readOrFail.
        const ZELContinuousStatistics* read = back->continuousFields->get(0)->contStatistics;
        if (c.incompleteWithoutCounts) {
            // No sum is taken for a frequency: buckets without values keep no sums.
            for (long i = 0; i < 4; ++i) {
                EXPECT_EQ(0, read->getFrequency(i)) << c.what;
                EXPECT_EQ(0.0, read->getSquaresSum(i)) << c.what;
            }
            // The first document is not expected to be reproduced in this case, since the leftover
            // sums are dropped on reading. What must hold is that the text is stable afterwards:
            // written, read and written again, it no longer changes.
            std::string twice = statisticsDocument(*back);
            std::unique_ptr<TestResult> again = readOrFail(twice);
            EXPECT_EQ(twice, statisticsDocument(*again)) << c.what;
        } else {
            EXPECT_EQ(1, read->getFrequency(2L)) << c.what;
            // Buckets 1 and 2 hold 1.5 and 3, so the squares are 2.25 and 9. With the value sums
            // dropped, the sum of bucket 2 reads as 0 instead of the 3 it had.
            EXPECT_EQ(2.25, read->getSquaresSum(1L)) << c.what;
            EXPECT_EQ(9.0, read->getSquaresSum(2L)) << c.what;
            EXPECT_EQ(0.0, read->getValuesSum(2L)) << c.what;
            EXPECT_EQ(once, statisticsDocument(*back)) << c.what;
        }
    }
}

// Found by fuzzing: a DiscrStats Array with more frequencies than the field
// has values leaves the field without usable statistics, and the statistics
// document says so (2025) instead of writing ModelStats that read back
// differently.
TEST(ModelStats, FrequenciesBeyondTheValuesAreNotWrittenAsStatistics) {
    MessageScope messages;
    short status = 1;
    std::unique_ptr<TestResult> result =
        read(zeltest::readFile(zeltest::dataFile("fuzz/more_frequencies_than_values.pmml")), status);
    ASSERT_EQ(0, status);
    // Reading succeeds, so the recorder is restarted to make sure that message 2025 comes from the
    // writing below.
    messages.restart();
    // The refusal must come before the first character: the text stays empty, not cut off in the
    // middle of ModelStats.
    std::string text = written([&](ZELUXMLostream& out) { EXPECT_EQ(-2, result->saveResultsXML(out)); });
    EXPECT_EQ("", text);
    EXPECT_EQ(2025, messages.number());
    EXPECT_EQ("color", messages.arg(2));
}

// Documents that fuzzing found to read back differently once written.
TEST(ModelStats, FuzzFindingsReadBackAsWritten) {
    MessageScope messages;
    for (const char* name : {"incomplete_without_counts.pmml"}) {
        short status = 1;
        std::unique_ptr<TestResult> first =
            read(zeltest::readFile(zeltest::dataFile(std::string("fuzz/") + name)), status);
        // A positive status is accepted for the first reading, just not a negative one. The
        // document written from it has to read back with exactly 0, which readOrFail checks.
        ASSERT_LE(0, status) << name;
        std::string once = statisticsDocument(*first);
        std::unique_ptr<TestResult> second = readOrFail(once);
        EXPECT_EQ(once, statisticsDocument(*second)) << name;
    }
}

// Interval margins are neither sorted nor checked; the counts keep their
// buckets by position. Read against margins that do not increase, they
// moved to other buckets ("1 0 2" came back "2 0 1" once written and read
// again; found by fuzzing).
TEST(ModelStats, CountsKeepTheirBucketsWhateverTheMargins) {
    MessageScope messages;
    // The two margins bound three intervals, which carry the counts 1, 0 and 2. The field c gets
    // statistics as well, because a single field without usable ones would keep ModelStats from
    // being written, and then there would be no counts to compare.
    auto stats = [](const char* first, const char* second) {
        return std::string("<ModelStats><UnivariateStats field=\"c\"><Counts totalFreq=\"3\"/><DiscrStats>"
                           "<Array n=\"2\" type=\"int\">1 2</Array></DiscrStats></UnivariateStats>"
                           "<UnivariateStats field=\"x\"><Counts totalFreq=\"3\"/>"
                           "<NumericInfo minimum=\"0\" maximum=\"9\"/><ContStats totalValuesSum=\"9\" "
                           "totalSquaresSum=\"41\"><Interval closure=\"openOpen\" rightMargin=\"") +
               first + "\"/><Interval closure=\"closedOpen\" leftMargin=\"" + first + "\" rightMargin=\"" +
               second + "\"/><Interval closure=\"closedOpen\" leftMargin=\"" + second +
               "\"/><Array n=\"3\" type=\"int\">1 0 2</Array></ContStats></UnivariateStats></ModelStats>";
    };
    // The pairs are decreasing, equal and increasing margins; the last is the ordinary case, which
    // has to behave the same way.
    const std::pair<const char*, const char*> margins[] = {{"2", "1"}, {"2", "2"}, {"1", "2"}};
    for (const auto& [first, second] : margins) {
        std::unique_ptr<TestResult> result = readOrFail(pmml(kTwoFields, kTwoMiningFields, stats(first, second)));
        const ZELContinuousStatistics* x = result->continuousFields->get(0)->contStatistics;
        ASSERT_NE(nullptr, x) << first << " " << second;
        EXPECT_EQ(1, x->getFrequency(0L)) << first << " " << second;
        EXPECT_EQ(0, x->getFrequency(1L)) << first << " " << second;
        EXPECT_EQ(2, x->getFrequency(2L)) << first << " " << second;
        const std::string once = statisticsDocument(*result);
        // The writer puts a blank before each item, so the searched text starts with "> 1". The
        // counts must appear in their original order, not sorted along with the margins.
        EXPECT_NE(std::string::npos, once.find("> 1 0 2</Array>")) << once;
        EXPECT_EQ(once, statisticsDocument(*readOrFail(once))) << first << " " << second;
    }
}

// An Array whose n does not match its items is refused with its message.
TEST(ModelStats, UnreadableArraysAreRefusedWithAMessage) {
    MessageScope messages;
    // One margin at 1 makes two buckets, so two items are the fitting length for the Arrays in the
    // cases below.
    const std::string intervals = "<Interval closure=\"openOpen\" rightMargin=\"1\"/>"
                                  "<Interval closure=\"closedOpen\" leftMargin=\"1\"/>";
    // The second text names the Array that failed. The first and last rows announce more items
    // than they hold and the third announces fewer, while the second has the right number but an
    // item that is no number. The Arrays in front of the bad one are readable, so the message must
    // point at the right position.
    struct Case { std::string stats; std::string what; } cases[] = {
        {"<UnivariateStats field=\"x\"><ContStats>" + intervals +
             "<Array n=\"3\" type=\"int\">1 2</Array></ContStats></UnivariateStats>", "frequencies"},
        {"<UnivariateStats field=\"x\"><ContStats>" + intervals +
             "<Array n=\"2\" type=\"int\">1 2</Array><Array n=\"2\" type=\"real\">1 x</Array>"
             "</ContStats></UnivariateStats>", "values sums"},
        {"<UnivariateStats field=\"x\"><ContStats>" + intervals +
             "<Array n=\"2\" type=\"int\">1 2</Array><Array n=\"2\" type=\"real\">1 2</Array>"
             "<Array n=\"1\" type=\"real\">1 2</Array></ContStats></UnivariateStats>", "squares sums"},
        {"<UnivariateStats field=\"c\"><Counts totalFreq=\"3\"/><DiscrStats>"
             "<Array n=\"3\" type=\"int\">1 2</Array></DiscrStats></UnivariateStats>", "frequencies"},
    };
    for (const auto& c : cases) {
        messages.restart();
        short status = 1;
        read(pmml(kTwoFields, kTwoMiningFields, "<ModelStats>" + c.stats + "</ModelStats>"), status);
        EXPECT_EQ(-2, status) << c.stats;
        EXPECT_EQ(2511, messages.number()) << c.stats;
        EXPECT_EQ(c.what, messages.arg(1)) << c.stats;
    }
}

// ---- Partition --------------------------------------------------------------------------

TEST(PartitionXML, IsWrittenAndReadBack) {
    MessageScope messages;
    Model model;
    short status = 1;
    // The partition is tied to the result passed in, and it is later found in the result's
    // partitions at the position in which it was created. That is why the second one can be
    // created without keeping its pointer.
    ZELDBasicPartition* p = new ZELDBasicPartition(status, "cluster <1>", &model.result);
    ASSERT_EQ(0, status);
    // This ends up as a count of 2 at position 1, while the value index -1 in the next line goes
    // into invalidFreq. Together they give the totalFreq of 3.
    p->discreteStatistics->get(0)->update(1, 1, 2);
    p->discreteStatistics->get(0)->update(-1, 1, 1);
    // 12 belongs to bucket 2 and 25 to bucket 3 of the age histogram. The expected sums are
    // therefore 12 and 2 * 25 = 50, the squares 144 and 2 * 625 = 1250.
    p->continuousStatistics->get(0)->update(12, 1, 1);
    p->continuousStatistics->get(0)->update(25, 1, 2);
    p->completeStatistics();
    // The second partition is empty: totals of 0 need no frequencies.
    new ZELDBasicPartition(status, "empty", &model.result);

    std::string text = written([&](ZELUXMLostream& out) {
        out.startElem("Clusters");
        model.result.savePartitionXML(out, p);
        model.result.savePartitionXML(out, model.result.partitions->get(1));
        model.result.savePartitionXML(out, nullptr);
        out.endElem("Clusters");
    });
    // Arrays stop after the last position used: color has three values but writes n=2, and age has
    // five buckets but writes n=4. Fields without any update write a total of 0 and empty Arrays.
    // The null partition passed last adds nothing before the closing tag.
    EXPECT_EQ("<Clusters>\n<Partition name=\"cluster &lt;1>\" size=\"3\">"
              "<PartitionFieldStats field=\"color\"><Counts totalFreq=\"3\" invalidFreq=\"1\"/><Array n=\"2\" type=\"int\"> 0 2</Array></PartitionFieldStats>"
              "<PartitionFieldStats field=\"size\"><Counts totalFreq=\"0\" invalidFreq=\"0\"/><Array n=\"0\" type=\"int\"/></PartitionFieldStats>"
              "<PartitionFieldStats field=\"species\"><Counts totalFreq=\"0\" invalidFreq=\"0\"/><Array n=\"0\" type=\"int\"/></PartitionFieldStats>"
              "<PartitionFieldStats field=\"age\"><Counts totalFreq=\"3\"/><Array n=\"4\" type=\"int\"> 0 0 1 2</Array>"
              "<Array n=\"4\" type=\"real\"> 0 0 12 50</Array><Array n=\"4\" type=\"real\"> 0 0 144 1250</Array></PartitionFieldStats>"
              "<PartitionFieldStats field=\"income\"><Counts totalFreq=\"0\"/><Array n=\"0\" type=\"int\"/><Array n=\"0\" type=\"real\"/><Array n=\"0\" type=\"real\"/></PartitionFieldStats>"
              "<PartitionFieldStats field=\"weight\"><Counts totalFreq=\"0\"/><Array n=\"0\" type=\"int\"/><Array n=\"0\" type=\"real\"/><Array n=\"0\" type=\"real\"/></PartitionFieldStats>"
              "</Partition>\n"
              "<Partition name=\"empty\" size=\"0\"><PartitionFieldStats field=\"color\"><Counts totalFreq=\"0\" invalidFreq=\"0\"/><Array n=\"0\" type=\"int\"/></PartitionFieldStats>"
              "<PartitionFieldStats field=\"size\"><Counts totalFreq=\"0\" invalidFreq=\"0\"/><Array n=\"0\" type=\"int\"/></PartitionFieldStats>"
              "<PartitionFieldStats field=\"species\"><Counts totalFreq=\"0\" invalidFreq=\"0\"/><Array n=\"0\" type=\"int\"/></PartitionFieldStats>"
              "<PartitionFieldStats field=\"age\"><Counts totalFreq=\"0\"/><Array n=\"0\" type=\"int\"/><Array n=\"0\" type=\"real\"/><Array n=\"0\" type=\"real\"/></PartitionFieldStats>"
              "<PartitionFieldStats field=\"income\"><Counts totalFreq=\"0\"/><Array n=\"0\" type=\"int\"/><Array n=\"0\" type=\"real\"/><Array n=\"0\" type=\"real\"/></PartitionFieldStats>"
              "<PartitionFieldStats field=\"weight\"><Counts totalFreq=\"0\"/><Array n=\"0\" type=\"int\"/><Array n=\"0\" type=\"real\"/><Array n=\"0\" type=\"real\"/></PartitionFieldStats>"
              "</Partition>\n</Clusters>\n",
              text);

    ZELDOMDocument doc = zeltest::parse(text);
    DOM_Node first, second;
    doc.getFirstElementChild(doc.getDOMDocumentElement(), first);
    doc.getNextElementSibling(first, second);
    // The same result reads both partitions, so the checks cover one with counts and one where
    // each total is 0. Both must deliver one statistics object per field of the result, three of
    // either kind.
    for (const DOM_Node& partition : {first, second}) {
        ZELArray<ZELDiscreteStatistics*> discrete(nullptr, 2);
        ZELArray<ZELContinuousStatistics*> continuous(nullptr, 2);
        EXPECT_EQ(0, model.result.readPartitionXML(doc, doc.castElement(partition), &discrete, &continuous));
        ASSERT_EQ(3, discrete.size());
        ASSERT_EQ(3, continuous.size());
        short made = 1;
        ZELDBasicPartition* back = new ZELDBasicPartition(made, "back", &model.result, &continuous, &discrete);
        EXPECT_EQ(0, made);
        for (long i = 0; i < 3; ++i) {
            // The statistics that were read are freed before the new partition is saved. The
            // comparison below can hold only if that partition does not depend on them any more.
            delete discrete.get(i);
            delete continuous.get(i);
        }
        // Everything after the name is written again as it was read.
        auto body = [](const std::string& t, size_t from) {
            // Searching for "size=" skips the name, which is "back" in the copy. The field called
            // size does not match, because its name is followed by a quote, and "</Partition>"
            // does not match the closing tags of PartitionFieldStats.
            size_t start = t.find("size=", from);
            return t.substr(start, t.find("</Partition>", start) - start);
        };
        std::string again = written([&](ZELUXMLostream& out) { model.result.savePartitionXML(out, back); });
        EXPECT_EQ(body(text, partition == first ? 0 : text.find("name=\"empty\"")), body(again, 0));
        delete back;
    }
}

TEST(PartitionXML, ReadingErrors) {
    MessageScope messages;
    const std::string age = "<PartitionFieldStats field=\"age\"><Counts totalFreq=\"2\"/>";
    // The rows fail on an unknown field, on a total of 2 without frequencies, on an item that is
    // no number, and on nine counts for the five buckets of age. In the last row five counts would
    // fit, but the field has lost the statistics that define its buckets.
    struct Case { std::string partition; long message; std::string arg; bool dropAgeStatistics; } cases[] = {
        {"<PartitionFieldStats field=\"nothing\"><Counts totalFreq=\"0\"/></PartitionFieldStats>", 2118, "nothing", false},
        {"<PartitionFieldStats field=\"color\"><Counts totalFreq=\"2\"/></PartitionFieldStats>", 2110, "color", false},
        {"<PartitionFieldStats field=\"color\"><Counts totalFreq=\"2\"/><Array n=\"2\" type=\"int\">1 x</Array></PartitionFieldStats>",
         2110, "color", false},
        {age + "<Array n=\"9\" type=\"int\">0 1 1 0 0 0 0 0 0</Array></PartitionFieldStats>", 2109, "age", false},
        {age + "<Array n=\"5\" type=\"int\">0 1 1 0 0</Array></PartitionFieldStats>", 2109, "age", true},
    };
    for (const auto& c : cases) {
        messages.restart();
        // A new model is built for each row, since a row may strip the statistics from a field.
        Model model;
        if (c.dropAgeStatistics) {
            delete model.result.continuousFields->get(0)->contStatistics;
            model.result.continuousFields->get(0)->contStatistics = nullptr;
        }
        ZELDOMDocument doc = zeltest::parse("<Partition name=\"p\">" + c.partition + "</Partition>");
        ZELArray<ZELDiscreteStatistics*> discrete(nullptr, 2);
        ZELArray<ZELContinuousStatistics*> continuous(nullptr, 2);
        EXPECT_EQ(-2, model.result.readPartitionXML(doc, doc.getDOMDocumentElement(), &discrete, &continuous))
            << c.partition;
        EXPECT_EQ(c.message, messages.number()) << c.partition;
        EXPECT_EQ(c.arg, messages.arg(1)) << c.partition;
        // On failure both output arrays stay empty, so the caller has nothing to free.
        EXPECT_EQ(0, discrete.size());
        EXPECT_EQ(0, continuous.size());
    }
}

// ---- Arrays and normalized fields ---------------------------------------------------

TEST(PMMLArray, EntriesAndTypes) {
    MessageScope messages;
    std::unique_ptr<ZELArray<long>> ints(array<long>({3, -1}));
    std::unique_ptr<ZELArray<long>> noInts(array<long>({}));
    std::unique_ptr<ZELArray<double>> reals(array<double>({0.5, 1e+21, -2}));
    // Items are each preceded by a blank, an empty array becomes a self-closed element, and a null
    // array gives -2 with no output at all. The casts on nullptr select the overload, which a bare
    // nullptr could not do.
    struct Case { std::function<short(ZELUXMLostream&)> write; short status; std::string text; } cases[] = {
        {[&](ZELUXMLostream& o) { return zelpmml::writeArray(o, ints.get()); }, 0, "<Array n=\"2\" type=\"int\"> 3 -1</Array>\n"},
        {[&](ZELUXMLostream& o) { return zelpmml::writeArray(o, noInts.get()); }, 0, "<Array n=\"0\" type=\"int\"/>\n"},
        {[&](ZELUXMLostream& o) { return zelpmml::writeArray(o, reals.get()); }, 0, "<Array n=\"3\" type=\"real\"> 0.5 1e+21 -2</Array>\n"},
        {[&](ZELUXMLostream& o) { return zelpmml::writeArray(o, static_cast<ZELArray<long>*>(nullptr)); }, -2, ""},
        {[&](ZELUXMLostream& o) { return zelpmml::writeArray(o, static_cast<ZELArray<double>*>(nullptr)); }, -2, ""},
        {[&](ZELUXMLostream& o) { return zelpmml::writeArray(o, static_cast<ZELArray<char*>*>(nullptr)); }, -2, ""},
    };
    for (const auto& c : cases) {
        short status = 1;
        EXPECT_EQ(c.text, written([&](ZELUXMLostream& out) { status = c.write(out); }));
        EXPECT_EQ(c.status, status);
    }
}

TEST(PMMLArray, StringsWithQuotesReadBackAsWritten) {
    MessageScope messages;
    std::vector<const char*> entries = {"plain", "two words", "5\" screen", "", "\"quoted\"", "a&b<c"};
    ZELArray<char*> strings(nullptr, 2);
    // The array takes char pointers, so the literals are cast but must not be modified. It also
    // must not be released with deleteStringvalArray, unlike the array read back below.
    for (const char* e : entries) strings.addAsLast(const_cast<char*>(e));
    std::string text = written([&](ZELUXMLostream& out) { EXPECT_EQ(0, zelpmml::writeArray(out, &strings)); });
    // Two layers of escaping apply: a double quote inside an entry gets a backslash, then & and <
    // are escaped for XML. The empty entry is written as a pair of quotes, without which the
    // announced n of 6 would not match the items.
    EXPECT_EQ("<Array n=\"6\" type=\"string\"> \"plain\" \"two words\" \"5\\\" screen\" \"\" "
              "\"\\\"quoted\\\"\" \"a&amp;b&lt;c\"</Array>\n",
              text);
    ZELDOMDocument doc = zeltest::parse(text);
    ZELArray<char*>* back = nullptr;
    ASSERT_EQ(0, doc.getContentArray(doc.getDOMDocumentElement(), back));
    ASSERT_EQ(6, back->size());
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_STREQ(entries[i], back->get(long(i)));
    ZELDResult::deleteStringvalArray(back);
}

// The reader takes a backslash before a double quote for an escape, so a
// quoted entry cannot end with a backslash or hold one before a quote.
TEST(PMMLArray, StringsWithBackslashesReadBackOrAreRefused) {
    MessageScope messages;
    std::vector<const char*> entries = {"C:\\", "a\\b", "\\\\"};
    ZELArray<char*> strings(nullptr, 2);
    for (const char* e : entries) strings.addAsLast(const_cast<char*>(e));
    std::string text = written([&](ZELUXMLostream& out) { EXPECT_EQ(0, zelpmml::writeArray(out, &strings)); });
    EXPECT_EQ("<Array n=\"3\" type=\"string\"> C:\\ \"a\\b\" \\\\</Array>\n", text);
    ZELDOMDocument doc = zeltest::parse(text);
    ZELArray<char*>* back = nullptr;
    ASSERT_EQ(0, doc.getContentArray(doc.getDOMDocumentElement(), back));
    ASSERT_EQ(3, back->size());
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_STREQ(entries[i], back->get(long(i)));
    ZELDResult::deleteStringvalArray(back);

    // With a blank or a double quote the entry needs its quotes: nothing is written.
    for (const char* entry : {"two words\\", "a\\\"b"}) {
        ZELArray<char*> one(nullptr, 2);
        one.addAsLast(const_cast<char*>(entry));
        short status = 0;
        EXPECT_EQ("", written([&](ZELUXMLostream& out) { status = zelpmml::writeArray(out, &one); })) << entry;
        EXPECT_EQ(-2, status) << entry;
    }
}

TEST(NormalizedFieldXML, DiscreteAndContinuousForms) {
    MessageScope messages;
    ZELCategoricalField color("color", 10, ZEL_CATEGORICAL);
    ZELNumericField age("age", 0, ZEL_CONTINUOUS);
    ZELDNormalizedField indicator;
    indicator.setField(&color);
    indicator.linkToCategory("dark \"red\"");
    ZELDNormalizedField map;
    map.setField(&age);
    // The points are added with 10 first, but the expected element lists orig 0 before 10, so they
    // are written in ascending order and not in the order of the calls.
    map.setNumMap(10, 1);
    map.setNumMap(0, 0);
    ZELDNormalizedField none;
    TestResult result;

    // Starting at 9 separates an assigned status from the three outcomes. A normalized field
    // without any field set returns 1 and writes nothing, which is neither success nor the -2 of
    // an error.
    short status = 9;
    EXPECT_EQ("<NormDiscrete field=\"color\" value=\"dark &quot;red&quot;\"/>\n",
              written([&](ZELUXMLostream& out) { status = result.writeNormalizedField(out, &indicator); }));
    EXPECT_EQ(0, status);
    EXPECT_EQ("<NormContinuous field=\"age\"><LinearNorm orig=\"0\" norm=\"0\"/>"
              "<LinearNorm orig=\"10\" norm=\"1\"/></NormContinuous>\n",
              written([&](ZELUXMLostream& out) { status = result.writeNormalizedField(out, &map); }));
    EXPECT_EQ(0, status);
    EXPECT_EQ("", written([&](ZELUXMLostream& out) { status = result.writeNormalizedField(out, &none); }));
    EXPECT_EQ(1, status);
}

// Without a ModelStats section x has no statistics object, so the writer must cope with the null
// pointer. It leaves the MiningField with its name alone instead of writing limits that were never
// known.
TEST(MiningSchemaXML, ContinuousFieldWithoutStatisticsHasNoValueRange) {
    MessageScope messages;
    short status = 1;
    std::unique_ptr<TestResult> result = read(pmml(kTwoFields, kTwoMiningFields), status);
    ASSERT_EQ(0, status);
    EXPECT_EQ("<MiningSchema\n><MiningField name=\"c\"\n/><MiningField name=\"x\"\n/></MiningSchema>\n",
              written([&](ZELUXMLostream& out) { result->writeMiningSchema(out); }));
}

}  // namespace zel_pmml_sections_test
