// The prediction result and its regions: the PMML RBFModel against a golden
// document, the input positions the reader assigns, the reader's refusals,
// the old prediction result files of every version, and the setters.
#include "kernel/results/zel_prediction_result.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_prediction_result_test {

using zeltest::array;
using zeltest::MessageScope;
using zeltest::textsOf;
using zeltest::valuesOf;

// The using declarations stand in the public part, so tests can call both XML writers directly on
// an open stream, whatever access the base gives them. The stream constructor lets old result
// files be read from memory.
class TestPrediction : public ZELDPredictionResult {
public:
    TestPrediction() = default;
    TestPrediction(short& status, std::istream& in, const char* file) : ZELDPredictionResult(status, in, file) {}
    using ZELDPredictionResult::saveQuantilesXML;
    using ZELDPredictionResult::saveResultsXML;
};

// An RBF model over:
//   discrete   target (categorical a/b/c, predicted), color (categorical
//              red/green/blue, active), size (discrete numeric 1/2/3,
//              active), zone (categorical north/south, supplementary);
//   continuous age, income (active);
// with two categorical predicted values and the regions "1" (type 0, the
// root), "2" (type 1), "3" (constant, no centre coordinates), "4" (leaf) and
// "q" (quantile region). Regions "1" and "2" carry the statistics of the
// whole model.
struct Model : zeltest::FieldKeeper {
    TestPrediction result;

    // Only the bucketing of age depends on ageBuckets. The import test passes 50 and then compares
    // buckets 0 to 51, while the golden files belong to the default of 2.
    explicit Model(long ageBuckets = 2) {
        // The order of the discrete fields is relied on by tests that index discreteIndicators: 0
        // is target, 1 color, 2 size, 3 zone.
        ZELArray<ZELField*> discrete(nullptr, 2);
        // The counts of each field add up to the same 8 records, here 3 + 4 + 1. Keep that when
        // changing a field, since the regions are given these statistics and one test expects a
        // region frequency of 8.
        discrete.addAsLast(keep(zeltest::categoricalField("target", {"a", "b", "c"}, {3, 4, 1}, 0, 8)));
        discrete.addAsLast(keep(zeltest::categoricalField("color", {"red", "green", "blue"}, {2, 5, 1}, 0, 8)));
        discrete.addAsLast(keep(zeltest::discreteNumericField("size", {1, 2, 3}, {2, 2, 4}, 8)));
        discrete.addAsLast(keep(zeltest::categoricalField("zone", {"north", "south"}, {6, 2}, 0, 8)));
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(keep(zeltest::continuousField("age", ageBuckets, 0, 100, {10, 20, 30, 60, 70, 80, 90, 95})));
        continuous.addAsLast(keep(zeltest::continuousField("income", 2, 0, 10, {1, 2, 3, 4, 6, 7, 8, 9})));
        // One entry per field, in the order of the field arrays: 0 is active and -1 supplementary.
        // Target starts as 0 here and becomes -2 only through setPredictedFieldName below.
        std::unique_ptr<ZELArray<long>> discreteUse(array<long>({0, 0, 0, -1}));
        std::unique_ptr<ZELArray<long>> continuousUse(array<long>({0, 0}));
        result.updateName("scores");
        EXPECT_EQ(0, result.initialize(&continuous, &discrete, continuousUse.get(), discreteUse.get()));
        result.resultType = ZEL_RBF_PREDICTION_RESULT;
        // This has to follow initialize, because it looks the field up among those of the result
        // and marks it with the usage indicator -2.
        result.setPredictedFieldName("target");
        // Two of the three categories of target, so documents list "a" and "b" but not "c". That
        // tells this count apart from the size of the field's dictionary.
        result.nbCategoricalPredictedValues = 2;
        result.meanPredictedValue = 1.0 / 3.0;   // shows the precision

        // These arrays and copies are shared by several regions and end with this constructor,
        // while the regions live on in the result. The setup therefore relies on each region
        // holding its own data.
        zeltest::StatisticsCopies whole(result);
        std::unique_ptr<ZELArray<double>> centre(array<double>({0.5, 1.25}));
        std::unique_ptr<ZELArray<double>> variance(array<double>({2.0, 3.0}));
        std::unique_ptr<ZELArray<double>> coVariance(array<double>({0.25}));
        short status = 0;
        // The new region is not added anywhere here: its constructor enters it in the partitions
        // of the result. The order of creation is therefore the list position used by regionAt,
        // from 0 for "1" to 4 for "q".
        ZELDRegion* root = new ZELDRegion(status, "1", &result, &whole.continuous, &whole.discrete, centre.get(),
                                          coVariance.get(), variance.get(), nullptr, 0.5, ZEL_REGION_BRANCH0);
        EXPECT_EQ(0, status);
        // The region value is carried by the old file format only. After a PMML reading it is
        // expected to be 0.0.
        root->regionValue = 7.5;
        root->rootMeanSquaredError = 0.125;
        new ZELDRegion(status, "2", &result, &whole.continuous, &whole.discrete, centre.get(), coVariance.get(),
                       variance.get(), "1", 0.25, ZEL_REGION_BRANCH);
        EXPECT_EQ(0, status);
        // The null centre is deliberate: old files have to bring it back as null, whereas PMML
        // turns it into an empty array.
        new ZELDRegion(status, "3", &result, &whole.continuous, &whole.discrete, nullptr, coVariance.get(),
                       variance.get(), "1", 0.125, ZEL_REGION_CONSTANT);
        EXPECT_EQ(0, status);
        ZELDRegion* leaf = new ZELDRegion(status, "4", &result, ZEL_REGION_LEAF);
        EXPECT_EQ(0, status);
        // The short constructor takes no parent, so the name is replaced by hand. The old string
        // goes first with delete[], otherwise it would leak.
        delete[] leaf->parentName;
        leaf->parentName = zelNewStr("2");
        // Four different error figures, so that two of them swapped in writing or reading would
        // show.
        ZELDRegion* quantile = new ZELDRegion(status, "q", &result, ZEL_REGION_QUANTILE);
        EXPECT_EQ(0, status);
        quantile->rootMeanSquaredError = 1.5;
        quantile->averageError = 2.5;
        quantile->maxError = 3.5;
        quantile->normalizedError = 4.5;
    }

    // Returns the PMML text in memory. The inner block ends the XML stream before the text is
    // fetched, so that whatever it still writes when destroyed is included.
    std::string document() const {
        std::ostringstream text;
        // With the default of 6 digits, 1.0 / 3.0 would come out as 0.333333 and not read back
        // equal. Sixteen digits bring back the same double.
        text.precision(16);
        {
            ZELUXMLostream out(text);
            EXPECT_EQ(0, result.saveResultsXML(out));
        }
        return text.str();
    }
};

// Reads a document from memory into result and returns the reader's status. Without a context a
// fresh default one is used, which lives just as long as the call.
short readDocument(ZELDPredictionResult& result, const std::string& text, const ZELLangContext* context = nullptr) {
    ZELLangContext plain;
    // The data block points into text and copies nothing, so text has to stay unchanged until the
    // reading is over.
    ZELDMemData data{text.data(), static_cast<unsigned>(text.size()), "rbf"};
    return result.loadResultXML(data, context != nullptr ? context : &plain);
}

// The cast is unchecked and the index is passed on as it is; callers assert the size of the list
// first where it is in doubt. Tests that change a region cast the const away, which is allowed
// because the results themselves are not const.
const ZELDRegion* regionAt(const ZELDPredictionResult& result, long i) {
    return static_cast<const ZELDRegion*>(result.partitions->get(i));
}

TEST(RBFModelPMML, WritesTheGoldenDocument) {
    MessageScope messages;
    Model model;
    zeltest::TempFile file(".pmml");
    ASSERT_EQ(0, model.result.saveResultsXMLFile(file.path.c_str()));
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("rbf_model.pmml")), zeltest::readFile(file.path));
    // Writing through document() has to give the same bytes as writing the file. The other tests
    // lean on this, since they edit the text of document() instead of the golden file.
    EXPECT_EQ(model.document(), zeltest::readFile(file.path));
    // A file that cannot be written: -2, and nothing is left behind.
    EXPECT_EQ(-2, model.result.saveResultsXMLFile((file.path + ".missing/rbf.pmml").c_str()));
    EXPECT_EQ(-2, model.result.saveResultsXMLFile(nullptr));
}

TEST(RBFModelPMML, DocumentReadsBackAsTheEngineNeedsIt) {
    MessageScope messages;
    Model model;
    ZELDPredictionResult back;
    ZELDiagnosticCapture capture;
    // The golden file is read, not text written a moment ago, so an error made alike by writer and
    // reader cannot cancel itself out.
    ASSERT_EQ(0, readDocument(back, zeltest::readFile(zeltest::dataFile("rbf_model.pmml"))));
    EXPECT_EQ("\nNumber of nodes with name 'Region' = 4\n\n", capture.text());
    EXPECT_EQ(ZEL_RBF_PREDICTION_RESULT, back.resultType);
    EXPECT_STREQ("scores", back.name);
    EXPECT_EQ(1.0 / 3.0, back.meanPredictedValue);
    EXPECT_EQ(6.1, back.version);
    EXPECT_EQ(ZEL_USE_APPLICATION, back.useMode);
    // The four errors of the result as a whole stand at -1.0 after a PMML reading. Real figures
    // come back from old result files, as the tests further down check.
    for (double error : {back.rootMeanSquaredError, back.averageError, back.maxError, back.normalizedError}) {
        EXPECT_EQ(-1.0, error);
    }
    EXPECT_EQ(nullptr, back.quantileLabels);
    EXPECT_EQ(nullptr, back.quantiles);
    EXPECT_EQ(nullptr, back.originalQuantiles);
    EXPECT_EQ(2, back.nbCategoricalPredictedValues);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), textsOf(back.categoricalPredictedValues));
    EXPECT_STREQ("target", back.getPredictedFieldName());

    // The quantile region is not written: four regions in list order.
    ASSERT_EQ(4, back.partitions->size());
    // The parent of the root is expected as an empty string, not as null.
    struct Expected { const char* name; const char* parent; ZEL_RegionType type; double weight; std::vector<double> centre; };
    // Region "1" was made as BRANCH0 but comes back as BRANCH, because the document has one word
    // for both branch types. Region "4" has the weight 1 that the short constructor left.
    const Expected expected[] = {
        {"1", "", ZEL_REGION_BRANCH, 0.5, {0.5, 1.25}},
        {"2", "1", ZEL_REGION_BRANCH, 0.25, {0.5, 1.25}},
        {"3", "1", ZEL_REGION_CONSTANT, 0.125, {}},
        {"4", "2", ZEL_REGION_LEAF, 1.0, {}},
    };
    for (long i = 0; i < 4; ++i) {
        const ZELDRegion* region = regionAt(back, i);
        const Expected& e = expected[i];
        EXPECT_STREQ(e.name, region->name);
        EXPECT_STREQ(e.parent, region->parentName) << e.name;
        EXPECT_EQ(e.type, region->regionType) << e.name;
        EXPECT_EQ(e.weight, region->weight) << e.name;
        ASSERT_NE(nullptr, region->centerCoordinates) << e.name;   // an empty Array reads back empty
        EXPECT_EQ(e.centre, valuesOf(region->centerCoordinates)) << e.name;
        EXPECT_EQ(0.0, region->regionValue) << e.name;   // old result files only
    }
    EXPECT_EQ((std::vector<double>{2.0, 3.0}), valuesOf(regionAt(back, 0)->variances));
    EXPECT_EQ((std::vector<double>{0.25}), valuesOf(regionAt(back, 2)->coVariances));
    EXPECT_EQ(8, regionAt(back, 1)->getFrequency());
    // The leaf was made without statistics, so its frequency is 0, while region "2" has all 8
    // records.
    EXPECT_EQ(0, regionAt(back, 3)->getFrequency());

    // A second reading replaces the first.
    ASSERT_EQ(0, readDocument(back, model.document()));
    // Four and not eight: the regions of the first reading must be gone before the second list is
    // filled.
    EXPECT_EQ(4, back.partitions->size());
    EXPECT_EQ(2, back.categoricalPredictedValues->size());
}

TEST(RBFModelPMML, ConstantRegionsAndTypesAsWritten) {
    Model model;
    std::string text = model.document();
    EXPECT_NE(std::string::npos, text.find("hasConstantRegions=\"1\""));
    EXPECT_NE(std::string::npos, text.find("name=\"1\" parentName=\"\" position=\"0\" type=\"BRANCH\""));
    EXPECT_NE(std::string::npos, text.find("name=\"2\" parentName=\"1\" position=\"1\" type=\"BRANCH\""));
    EXPECT_NE(std::string::npos, text.find("name=\"3\" parentName=\"1\" position=\"2\" type=\"CONSTANT\" weight=\"0.125\" isConstant=\"1\""));
    size_t isConstant = 0;
    // Counts the matches by searching again one character after the last hit. The attribute
    // hasConstantRegions does not contain the searched text, so it is not counted.
    for (size_t at = text.find("isConstant=\"1\""); at != std::string::npos; at = text.find("isConstant=\"1\"", at + 1)) ++isConstant;
    EXPECT_EQ(1u, isConstant);
    EXPECT_EQ(std::string::npos, text.find("name=\"q\""));

    // Without a constant region, and without a categorical predicted field.
    const_cast<ZELDRegion*>(regionAt(model.result, 2))->regionType = ZEL_REGION_LEAF;
    // Target becomes an ordinary active field and size takes the -2 instead. Size is numeric, so
    // no list of categorical predicted values may be written, although the count in the model is
    // still 2.
    model.result.discreteIndicators->replaceAtPosition(0, 0);
    model.result.discreteIndicators->replaceAtPosition(2, -2);   // size, discrete numeric
    text = model.document();
    EXPECT_NE(std::string::npos, text.find("hasConstantRegions=\"0\""));
    EXPECT_EQ(std::string::npos, text.find("categoricalPredictedValues"));
    MessageScope messages;
    ZELDPredictionResult back;
    ASSERT_EQ(0, readDocument(back, text));
    // The count follows from the missing list in the document, not from the 2 that the written
    // model held.
    EXPECT_EQ(0, back.nbCategoricalPredictedValues);
    EXPECT_EQ(nullptr, back.categoricalPredictedValues);
}

// The number of values written is the smaller of the requested count and the categories of the
// field. Target has three, so a count of 7 still gives n="3".
TEST(RBFModelPMML, PredictedValuesNeverMoreThanTheFieldHas) {
    Model model;
    struct Case { int32_t count; const char* array; } cases[] = {
        {0, "<Array n=\"0\" type=\"string\"\n/></categoricalPredictedValues"},
        {2, "<Array n=\"2\" type=\"string\"> \"a\" \"b\"</Array"},
        {3, "<Array n=\"3\" type=\"string\"> \"a\" \"b\" \"c\"</Array"},
        {7, "<Array n=\"3\" type=\"string\"> \"a\" \"b\" \"c\"</Array"},
    };
    // One model serves all cases, since nothing but the count changes between them. The searched
    // text includes n, so a wrong length fails even if the values are right.
    for (const Case& c : cases) {
        model.result.nbCategoricalPredictedValues = c.count;
        std::string text = model.document();
        EXPECT_NE(std::string::npos, text.find(c.array)) << c.count;
    }
}

TEST(RBFModelPMML, RegionPositionFromTheLeadingDigits) {
    // The leading digits decide: the number 1 gives 0, any other even number 1 and any other odd
    // number 2. So "6" gives 1, "11" gives 2, "01" counts as 1, and "12x" stops at the x. Names
    // without leading digits act like 0 and give 1. The 30-digit names do not fit in 64 bits, yet
    // their last digit must still decide.
    struct Case { const char* name; long position; } cases[] = {
        {"1", 0}, {"6", 1}, {"7", 2}, {"abc", 1}, {"01", 0}, {"0", 1}, {"11", 2}, {"12x", 1}, {"", 1},
        {"123456789012345678901234567893", 2}, {"123456789012345678901234567890", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.position, zelRegionPosition(c.name)) << c.name;
}

// The usage indicator of the named field.
long indicatorOf(const ZELDPredictionResult& result, const char* name) {
    for (long i = 0; i < result.continuousFields->size(); ++i) {
        if (std::string(result.continuousFields->get(i)->name) == name) return result.continuousIndicators->get(i);
    }
    for (long i = 0; i < result.discreteFields->size(); ++i) {
        if (std::string(result.discreteFields->get(i)->name) == name) return result.discreteIndicators->get(i);
    }
    // No expected indicator has this value, so a misspelt or lost field fails the comparison
    // instead of passing for an unused one.
    return -99;
}

TEST(RBFModelPMML, InputPositionsOfTheActiveFields) {
    Model model;
    const std::string text = model.document();
    {
        MessageScope messages;
        ZELDiagnosticCapture capture;
        ZELDPredictionResult back;
        ASSERT_EQ(0, readDocument(back, text)) << messages.number();
        // Continuous fields first; color takes one position per value.
        struct Case { const char* field; long indicator; } cases[] = {
            {"age", 0}, {"income", 1}, {"color", 2}, {"size", 5}, {"zone", -1}, {"target", -2},
        };
        // Age and income take 0 and 1. Color has three values and takes 2 to 4, which puts size at
        // 2 + 3 = 5. Target stands before color in the list but, like zone, uses up no position.
        for (const Case& c : cases) EXPECT_EQ(c.indicator, indicatorOf(back, c.field)) << c.field;
    }
    // An active categorical field without a value dictionary has no place.
    MessageScope messages;
    ZELDiagnosticCapture capture;
    ZELDPredictionResult none;
    // (its statistics without values too, so that the regions can be read)
    std::string noValues = replaced(text, "<Value value=\"red\"/><Value value=\"green\"/><Value value=\"blue\"/>", "");
    // With no values left, all 8 records of color have to count as invalid. Otherwise the
    // statistics would contradict the dictionary and the reading could stop there, before the
    // check this test is after.
    const std::string counts = "field=\"color\"><Counts totalFreq=\"8\" invalidFreq=\"0\"/>";
    const std::string none0 = "field=\"color\"><Counts totalFreq=\"8\" invalidFreq=\"8\"/>";
    // The statistics of color occur in two layouts. This replaces the one inside DiscrStats; the
    // loop below handles the other, which may occur several times.
    noValues = replaced(noValues, counts + "<DiscrStats><Array n=\"3\" type=\"int\"> 2 5 1</Array>",
                        none0 + "<DiscrStats><Array n=\"0\" type=\"int\"/>");
    // The 38 is the length of the Array element in the search text, so adapt it together with that
    // text. The loop ends because the replacement says invalidFreq="8" and no longer matches.
    for (size_t at; (at = noValues.find(counts + "<Array n=\"3\" type=\"int\"> 2 5 1</Array>")) != std::string::npos;) {
        noValues.replace(at, counts.size() + 38, none0 + "<Array n=\"0\" type=\"int\"/>");
    }
    // Message 2523 names the field as its first argument.
    EXPECT_EQ(-2, readDocument(none, noValues));
    EXPECT_EQ(2523, messages.number());
    EXPECT_EQ("color", messages.arg(1));
}

TEST(RBFModelPMML, DocumentsThatCannotBeRead) {
    Model model;
    const std::string text = model.document();
    // The blank after the tag name keeps longer tag names that begin with Region from matching.
    size_t firstRegion = text.find("<Region ");
    // The closing bracket is searched for separately because the writer may put a line break
    // between a tag name and its bracket, as the Array case below shows.
    size_t afterRegions = text.find('>', text.rfind("</Region")) + 1;
    // Most cases damage the second region, so exactly one good region has been read when the
    // refusal comes. The text must match the writer's attribute order and spacing, or nothing is
    // replaced.
    std::string secondRegion = "name=\"2\" parentName=\"1\" position=\"1\" type=\"BRANCH\" weight=\"0.25\"";
    struct Case {
        const char* what;
        std::string document;
        long number;
        std::string arg1, arg2;
        // The regions still in the list after the refusal, which shows how far the reading got: 0
        // if the first region fails, 1 if the second does, 4 if the fault lies in the predicted
        // values read after the regions. With -1 the list is not looked at.
        long regionsLeft;
    } cases[] = {
        {"no RBFModel", replaced(replaced(text, "<RBFModel", "<Model"), "</RBFModel", "</Model"), 2516, "RBFModel", "", -1},
        {"no name", replaced(text, secondRegion, "parentName=\"1\" type=\"BRANCH\" weight=\"0.25\""), 2521, "", "name", 1},
        {"no parentName", replaced(text, secondRegion, "name=\"2\" type=\"BRANCH\" weight=\"0.25\""), 2521, "2", "parentName", 1},
        {"no type", replaced(text, secondRegion, "name=\"2\" parentName=\"1\" weight=\"0.25\""), 2521, "2", "type", 1},
        {"no weight", replaced(text, secondRegion, "name=\"2\" parentName=\"1\" type=\"BRANCH\""), 2521, "2", "weight", 1},
        {"no attributes", replaced(text, secondRegion, ""), 2521, "", "name", 1},
        {"unknown type", replaced(text, secondRegion, "name=\"2\" parentName=\"1\" type=\"TWIG\" weight=\"0.25\""), 2522, "2", "TWIG", 1},
        {"lower-case type", replaced(text, secondRegion, "name=\"2\" parentName=\"1\" type=\"branch\" weight=\"0.25\""), 2522, "2", "branch", 1},
        {"no Centers", replaced(replaced(text, "<Centers", "<Middles"), "</Centers", "</Middles"), 2524, "1", "Centers", 0},
        {"no categoricalPredictedValues Array",
         replaced(text, "<Array n=\"2\" type=\"string\"> \"a\" \"b\"</Array\n>", ""), 2516,
         "categoricalPredictedValues Array", "", 4},
    };
    // Each case gets its own message scope and result, so neither a message nor a region of an
    // earlier case can satisfy a check.
    for (const Case& c : cases) {
        MessageScope messages;
        ZELDiagnosticCapture capture;
        ZELDPredictionResult back;
        EXPECT_EQ(-2, readDocument(back, c.document)) << c.what;
        EXPECT_EQ(c.number, messages.number()) << c.what;
        EXPECT_EQ(c.arg1, messages.arg(1)) << c.what;
        // An empty arg2 means that the second argument is not compared. An empty arg1 is compared:
        // it is what a region without a name reports.
        if (!c.arg2.empty()) {
            EXPECT_EQ(c.arg2, messages.arg(2)) << c.what;
        }
        if (c.regionsLeft >= 0) {
            EXPECT_EQ(c.regionsLeft, back.partitions->size()) << c.what;
        }
    }
    MessageScope messages;
    ZELDiagnosticCapture capture;
    ZELDPredictionResult back;
    // Everything from the first region tag to the end of the last is cut out. A model without
    // regions is refused as well, and the reason is expected in the diagnostic text.
    EXPECT_EQ(-2, readDocument(back, text.substr(0, firstRegion) + text.substr(afterRegions)));
    EXPECT_EQ("No Region tag\n", capture.text());
}

// ---- old prediction result files -------------------------------------------------

// The model with what only old result files carry.
void addOldFileValues(Model& model) {
    ZELDPredictionResult& r = model.result;
    // Labels and limits go through setters and are freed at the end of this function, while the
    // result is written later. The one third again tests the precision.
    std::unique_ptr<ZELArray<double>> labels(array<double>({0.25, 0.5}));
    std::unique_ptr<ZELArray<double>> limits(array<double>({1.0 / 3.0, 2.5}));
    r.setQuantileLabels(labels.get());
    r.setQuantiles(limits.get());
    r.useMode = ZEL_USE_TEST;
    // The numbers can be found again in the golden file: the line "1 0.5 0.25 2 0.125 3 2" ends
    // with the four errors, the 3 passes and the 2 predicted values. Changing one here means
    // changing the golden file and the texts that the damage tests search for.
    r.rootMeanSquaredError = 0.5;
    r.averageError = 0.25;
    r.maxError = 2.0;
    r.normalizedError = 0.125;
    r.nbOfPasses = 3;
    r.furtherCount1 = 4;
    r.furtherCount2 = 5;
    // Both arrays are assigned straight to the fields, so this function must not free them. The -1
    // is the default value stored with the array.
    r.furtherIntArray1 = array<long>({6, 7}, -1L);
    r.furtherRealArray = array<double>({0.5});
}

// Gives the old-format text, which carries version 6.1 even if the result was read from an older
// file. No stream precision is set here, yet 1.0 / 3.0 has to survive the round trip.
std::string written(const ZELDPredictionResult& result) {
    std::ostringstream out;
    EXPECT_EQ(0, result.saveResultsV6(out));
    return out.str();
}

// Reads an old file through the engines' constructor.
std::unique_ptr<TestPrediction> readOld(const std::string& text, short& status) {
    std::istringstream in(text);
    // The object is returned even when the reading fails, so callers have to look at status first.
    // The input stream ends with this function and the result is used without it.
    return std::make_unique<TestPrediction>(status, in, "old.res");
}

// A damaged old file: what is wrong, the text, the message its reading reports.
struct Refused {
    const char* what;
    std::string text;
    long number;
};

// Each text is refused: -2 after its message.
template <size_t N>
void expectRefused(const Refused (&cases)[N]) {
    for (const Refused& c : cases) {
        MessageScope messages;
        // The value -9 is neither success nor refusal, so a constructor that left status untouched
        // would fail the check.
        short status = -9;
        std::unique_ptr<TestPrediction> back = readOld(c.text, status);
        EXPECT_EQ(-2, status) << c.what;
        EXPECT_EQ(c.number, messages.number()) << c.what;
    }
}

// Takes out the CR of each CR LF pair and leaves a lone CR alone. Older files with plain line ends
// are imitated this way.
std::string withLF(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// The golden 6.1 file and its parts: the statistics sections of 6.1 and of
// 2.0 (no outlier treatment line, another version token), and the regions.
struct OldFileParts {
    std::string golden = zeltest::readFile(zeltest::dataFile("rbf_v61.txt"));
    std::string sections61;
    std::string sections20;
    std::string regions;
    OldFileParts() {
        // The line with the errors marks the end of the statistics sections. If the golden file
        // changed here, find would return npos and sections61 would become the whole file.
        size_t step4 = golden.find("1 0.5 0.25 2 0.125 3 2\r\n");
        sections61 = golden.substr(0, step4);
        // Version 2.0 has no line for the outlier treatment, so the line with 0 before the -1 is
        // dropped along with the change of the version token.
        sections20 = replaced(replaced(sections61, "RESULTS 6.1", "RESULTS 2.0"), "\r\n0\r\n-1\r\n", "\r\n-1\r\n");
        // From the line of the first region to the end of the file. That line starts with type 0,
        // weight 0.5, region value 7.5 and the error 0.125.
        regions = golden.substr(golden.find("0 0.5 7.5 0.125"));
    }
};

TEST(PredictionOldFile, WritesTheGoldenFileAndReadsItBackEqual) {
    MessageScope messages;
    Model model;
    addOldFileValues(model);
    const std::string text = written(model.result);
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("rbf_v61.txt")), text);
    short status = -9;
    std::unique_ptr<TestPrediction> back = readOld(text, status);
    ASSERT_EQ(0, status) << messages.number();
    // Comparing the two texts covers the fields that are not checked one by one below.
    EXPECT_EQ(text, written(*back));
    EXPECT_EQ(6.1, back->version);
    EXPECT_EQ(ZEL_USE_TEST, back->useMode);
    EXPECT_EQ(3, back->nbOfPasses);
    EXPECT_EQ(2, back->nbCategoricalPredictedValues);
    EXPECT_EQ(1.0 / 3.0, back->meanPredictedValue);
    EXPECT_EQ((std::vector<double>{1.0 / 3.0, 2.5}), valuesOf(back->quantiles));
    EXPECT_EQ(nullptr, back->originalQuantiles);
    // The old format keeps the quantile region, so five regions come back where PMML gives four.
    ASSERT_EQ(5, back->partitions->size());
    EXPECT_EQ(ZEL_REGION_QUANTILE, regionAt(*back, 4)->regionType);
    EXPECT_EQ(4.5, regionAt(*back, 4)->normalizedError);
    EXPECT_EQ(7.5, regionAt(*back, 0)->regionValue);
    // The missing centre of the constant region stays null here, unlike the empty array after a
    // PMML reading.
    EXPECT_EQ(nullptr, regionAt(*back, 2)->centerCoordinates);
}

TEST(PredictionOldFile, VersionsLinesAndLineEnds) {
    const OldFileParts parts;
    struct Case {
        const char* what;
        std::string text;
        double version;
        int32_t passes, categorical, count1;
        // Null means that the file stored no name. The field predictedFieldName then stays null,
        // and the getter falls back to the field with indicator -2, which is target.
        const char* storedName;
        double mean;
        bool quantiles;
        std::vector<double> furtherReal;
        const char* secondParent;
    } cases[] = {
        {"6.1", parts.golden, 6.1, 3, 2, 4, "target", 1.0 / 3.0, true, {0.5}, "1"},
        {"2.0, step-4 line ends after the errors", parts.sections20 + "1 0.5 0.25 2 0.125\r\n" + parts.regions,
         2.0, 0, 1, 0, nullptr, 0.0, false, {}, "1"},
        {"2.0, full step-4 line", parts.sections20 + "1 0.5 0.25 2 0.125 3 2\r\n4 5  target field \r\n-1\r\n-1\r\n1 0 0.5\r\n" +
         parts.regions, 2.0, 3, 2, 4, "target field", 0.0, false, {0.5}, "1"},
        {"6.1, step-6 line without a name", replaced(parts.golden, "4 5 target\r\n", "4 5   \r\n"),
         6.1, 3, 2, 4, nullptr, 1.0 / 3.0, true, {0.5}, "1"},
        {"6.1, region line without a parent name", replaced(parts.golden, "1 0.25 0 0 0 0 0 1\r\n", "1 0.25 0 0 0 0 0\r\n"),
         6.1, 3, 2, 4, "target", 1.0 / 3.0, true, {0.5}, ""},
    };
    for (const Case& c : cases) {
        // Both kinds of line end must give the same result, so every check below runs twice for
        // each case.
        for (bool lf : {false, true}) {
            std::string what = std::string(c.what) + (lf ? " (LF)" : " (CR LF)");
            MessageScope messages;
            short status = -9;
            std::unique_ptr<TestPrediction> back = readOld(lf ? withLF(c.text) : c.text, status);
            ASSERT_EQ(0, status) << what << " " << messages.number();
            EXPECT_EQ(c.version, back->version) << what;
            EXPECT_EQ(c.passes, back->nbOfPasses) << what;
            EXPECT_EQ(c.categorical, back->nbCategoricalPredictedValues) << what;
            EXPECT_EQ(c.count1, back->furtherCount1) << what;
            if (c.storedName == nullptr) {
                EXPECT_EQ(nullptr, back->predictedFieldName) << what;
            } else {
                EXPECT_STREQ(c.storedName, back->predictedFieldName) << what;
            }
            // The getter has to give a usable name even where the file had none.
            EXPECT_STREQ(c.storedName != nullptr ? c.storedName : "target", back->getPredictedFieldName()) << what;
            EXPECT_EQ(c.mean, back->meanPredictedValue) << what;
            EXPECT_EQ(c.quantiles, back->quantileLabels != nullptr) << what;
            EXPECT_EQ(c.furtherReal, valuesOf(back->furtherRealArray)) << what;
            ASSERT_EQ(5, back->partitions->size()) << what;
            EXPECT_STREQ(c.secondParent, regionAt(*back, 1)->parentName) << what;
            // The variances come after the region line. If a shortened line threw the reader out
            // of step, they would be wrong here.
            EXPECT_EQ((std::vector<double>{2.0, 3.0}), valuesOf(regionAt(*back, 1)->variances)) << what;
            EXPECT_EQ(ZEL_REGION_LEAF, regionAt(*back, 3)->regionType) << what;
            EXPECT_EQ(0.125, regionAt(*back, 0)->rootMeanSquaredError) << what;

            // Written out as 6.1, it reads back the same.
            std::string again = written(*back);
            // The version written is 6.1 for the files read as 2.0 too, with the defaults filled
            // in. A second round trip then has to be stable.
            EXPECT_NE(std::string::npos, again.find("ZEL-PREDICTION-RESULTS 6.1\r\n")) << what;
            short statusAgain = -9;
            std::unique_ptr<TestPrediction> third = readOld(again, statusAgain);
            ASSERT_EQ(0, statusAgain) << what;
            EXPECT_EQ(again, written(*third)) << what;
        }
    }
}

TEST(PredictionOldFile, VersionOneWithItsEmbeddedClusteringForm) {
    // The lines after the version lines, down to one region called "part one". Its last lines are
    // the region value 2.5, then type 3, weight 0.5 and the parent name, then centre, covariances
    // and variances.
    const std::string body = "\r\nold result\r\n2 3\r\n0.5\r\n0\r\n-1\r\npart one\r\n8 5 \r\n"
                             "len\r\n1\r\n3 0 30 1 25 60 1400 2 3 3\r\n2 20 30 500 1 2 1\r\n"
                             "kind\r\n0\r\n2 values\r\nA\r\nB\r\n0\r\n5 3\r\n3 2\r\n"
                             "num\r\n2\r\n2 1.5 2.5\r\n1 description\r\none and a half\r\n4 4\r\n2 3\r\n"
                             "2.5\r\n3 0.5  the parent \r\n0.5 2 1.0 2.0\r\n0 0\r\n-1.5 1 4\r\n";
    // Two version lines stand one after the other, the prediction one and that of the embedded
    // clustering form. Each is checked on its own.
    const std::string v10 = "ZEL-PREDICTION-RESULTS 1.0\r\nZEL-CLUSTERING-RESULTS 1.0" + body;
    for (bool lf : {false, true}) {
        MessageScope messages;
        short status = -9;
        std::unique_ptr<TestPrediction> back = readOld(lf ? withLF(v10) : v10, status);
        ASSERT_EQ(0, status) << messages.number();
        EXPECT_EQ(1.0, back->version);
        EXPECT_STREQ("old result", back->name);
        EXPECT_EQ(0.5, back->statisticsValue);
        ASSERT_EQ(1, back->partitions->size());
        const ZELDRegion* region = regionAt(*back, 0);
        EXPECT_STREQ("part one", region->name);
        EXPECT_EQ(2.5, region->regionValue);
        EXPECT_EQ(ZEL_REGION_LEAF, region->regionType);
        EXPECT_EQ(0.5, region->weight);
        EXPECT_STREQ("the parent", region->parentName);
        // Default first: 0.5 2 1.0 2.0 is [1.0, 2.0] with the default 0.5.
        EXPECT_EQ((std::vector<double>{1.0, 2.0}), valuesOf(region->centerCoordinates));
        EXPECT_EQ(0.5, region->centerCoordinates->get(-1));
        // The line "0 0" is a default of 0 and a count of 0: an empty array, not a null one. In
        // the same way "-1.5 1 4" is the default -1.5 and the single value 4.
        EXPECT_EQ(0, region->coVariances->size());
        EXPECT_EQ((std::vector<double>{4.0}), valuesOf(region->variances));
        EXPECT_EQ(-1.5, region->variances->get(-1));
    }
    // A wrong clustering version reports 2002, a wrong prediction version 2001, and cut or
    // impossible data 2038. The count of two million million must be refused because the text has
    // only two values to offer.
    const Refused refused[] = {
        {"another short-form version", replaced(v10, "CLUSTERING-RESULTS 1.0", "CLUSTERING-RESULTS 1.2"), 2002},
        {"another prediction version", replaced(v10, "PREDICTION-RESULTS 1.0", "PREDICTION-RESULTS 1.1"), 2001},
        {"no region value", v10.substr(0, v10.find("2.5\r\n3 0.5")), 2038},
        {"no region line", v10.substr(0, v10.find("3 0.5 ")), 2038},
        {"cut in an array", v10.substr(0, v10.find("-1.5 1 4")), 2038},
        {"an array count beyond the file", replaced(v10, "0.5 2 1.0 2.0", "0.5 2000000000000 1.0 2.0"), 2038},
        {"a negative array count", replaced(v10, "0.5 2 1.0 2.0", "0.5 -1 1.0 2.0"), 2038},
    };
    expectRefused(refused);
}

TEST(PredictionOldFile, EveryCutFileIsRefused) {
    const OldFileParts parts;
    const std::string& golden = parts.golden;
    // The end of the input right after the last value is no failure.
    {
        MessageScope messages;
        short status = -9;
        // Leaves out just the last CR LF, so the last value is complete and ends with the input.
        readOld(golden.substr(0, golden.size() - 2), status);
        EXPECT_EQ(0, status);
    }
    // Every line end before the last line, and inside a number after the
    // statistics sections.
    std::vector<size_t> cuts;
    // Each cut lies right after a line end. The loop stops at the final one, where at + 2 equals
    // the size, so it needs the golden text to end with CR LF.
    for (size_t at = golden.find("\r\n"); at + 2 < golden.size(); at = golden.find("\r\n", at + 1)) cuts.push_back(at + 2);
    // Every seventh byte from the line with the errors onwards, which places cuts inside numbers
    // and between them as well as at line ends.
    for (size_t at = parts.sections61.size(); at < golden.size(); at += 7) cuts.push_back(at);
    for (size_t cut : cuts) {
        // A cut at size - 2 or later removes nothing but the last line end. Such a file is
        // complete and is accepted, as checked above.
        if (cut >= golden.size() - 2) continue;
        MessageScope messages;
        short status = -9;
        std::unique_ptr<TestPrediction> back = readOld(golden.substr(0, cut), status);
        EXPECT_EQ(-2, status) << "cut at " << cut << ": ..." << golden.substr(cut > 30 ? cut - 30 : 0, 30);
        // Within the statistics sections other messages may report the loss first, so there just
        // the status is checked. From the line with the errors on, the number has to be 2038.
        if (cut >= parts.sections61.size()) {
            EXPECT_EQ(2038, messages.number()) << "cut at " << cut;
        }
    }
}

TEST(PredictionOldFile, DamagedFilesAreRefused) {
    const OldFileParts parts;
    // In 6.1 the count stands before the default: "2 0 0.5 1.25" means two values with the default
    // 0, the reverse of version 1.0. The lowest count tried is -2 because -1 occurs in good files.
    // One word too many on a line is refused just like a wrong one. An empty text reports 2038,
    // while a wrong keyword reports 2001.
    const Refused cases[] = {
        {"a huge array count", replaced(parts.golden, "2 0 0.5 1.25", "99999999999999 0 0.5 1.25"), 2038},
        {"a count below -1", replaced(parts.golden, "2 0 0.5 1.25", "-2 0 0.5 1.25"), 2038},
        {"a word for a number", replaced(parts.golden, "1 0.5 0.25 2 0.125", "1 0.5 half 2 0.125"), 2038},
        {"an extra word on the step-4 line", replaced(parts.golden, "0.125 3 2\r\n", "0.125 3 2 9\r\n"), 2038},
        {"a word for a region type", replaced(parts.golden, "3 1 0 0 0 0 0 2", "leaf 1 0 0 0 0 0 2"), 2038},
        {"a counts line overflowing 32 bits", replaced(parts.golden, "4 5 target", "4 99999999999 target"), 2038},
        {"another keyword", replaced(parts.golden, "ZEL-PREDICTION-RESULTS", "ZEL-PREDICTED-RESULTS"), 2001},
        {"no stream", "", 2038},
    };
    expectRefused(cases);
}

TEST(PredictionOldFile, NamesWithLineBreaksAreRefusedBeforeWriting) {
    // The format is read line by line, so a name with a line break would split its line and shift
    // all that follows. Both places where such a name can be stored are tried.
    struct Case { const char* what; bool predicted; } cases[] = {{"predicted field name", true}, {"parent name", false}};
    for (const Case& c : cases) {
        MessageScope messages;
        Model model;
        if (c.predicted) {
            // The fields are set directly, past the setter, to bring in a name with a line break.
            // The old string is freed first.
            delete[] model.result.predictedFieldName;
            model.result.predictedFieldName = zelNewStr("tar\nget");
        } else {
            ZELDRegion* region = const_cast<ZELDRegion*>(regionAt(model.result, 1));
            delete[] region->parentName;
            region->parentName = zelNewStr("1\r\n");
        }
        std::ostringstream out;
        EXPECT_EQ(-2, model.result.saveResultsV6(out)) << c.what;
        EXPECT_EQ(2213, messages.number()) << c.what;
        // Nothing at all may have been written, so the names have to be checked before the first
        // line goes out.
        EXPECT_EQ("", out.str()) << c.what;
    }
}

TEST(PredictionOldFile, SaveReplacesTheFileWhole) {
    MessageScope messages;
    Model model;
    addOldFileValues(model);
    // No result file name has been set yet, so save refuses with 2024 instead of writing
    // somewhere.
    EXPECT_EQ(-2, model.result.save());
    EXPECT_EQ(2024, messages.number());
    zeltest::TempFile file(".res");
    // The file starts with other content, so the comparison below also proves that nothing of it
    // is left.
    zeltest::writeFile(file.path, "old content");
    model.result.updateResultFile(file.path.c_str());
    ASSERT_EQ(0, model.result.save());
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("rbf_v61.txt")), zeltest::readFile(file.path));
    short status = -9;
    ZELDPredictionResult back(status, file.path.c_str());
    EXPECT_EQ(0, status);
    EXPECT_EQ(5, back.partitions->size());
    // A refused name leaves the old file.
    model.result.predictedFieldName[0] = '\n';
    // The first character of the name is now a line break. The file must still hold the complete
    // earlier text, so a refused save may not empty or shorten it.
    EXPECT_EQ(-2, model.result.save());
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("rbf_v61.txt")), zeltest::readFile(file.path));
}

// ---- setters and getters ------------------------------------------------------------

TEST(PredictionResult, QuantileRegionsQuantilesAndPredictedFieldName) {
    MessageScope messages;
    Model model;
    // The caller owns the returned array, hence the unique_ptr. The regions in it still belong to
    // the result.
    std::unique_ptr<ZELArray<ZELDRegion*>> regions(model.result.getQuantileRegions());
    ASSERT_NE(nullptr, regions);
    ASSERT_EQ(1, regions->size());
    EXPECT_STREQ("q", regions->get(0)->name);
    // Deleting a region also takes it out of the list of the result, just as its constructor
    // entered it. The next call therefore gives an empty array and not a dangling pointer.
    delete regionAt(model.result, 4);
    regions.reset(model.result.getQuantileRegions());
    ASSERT_NE(nullptr, regions);
    EXPECT_EQ(0, regions->size());
    ZELDPredictionResult empty;
    // The pointer is set to null after the delete so that the destructor of the result does not
    // free the list again. Without a list the getter returns null, which differs from the empty
    // array above.
    delete empty.partitions;
    empty.partitions = nullptr;
    EXPECT_EQ(nullptr, empty.getQuantileRegions());

    // An empty array and null are different requests: the first leaves an array of size 0, the
    // second removes the quantiles.
    ZELArray<double> none(0.0, 2);
    model.result.setQuantiles(&none);
    ASSERT_NE(nullptr, model.result.quantiles);
    EXPECT_EQ(0, model.result.quantiles->size());
    model.result.setQuantiles(nullptr);
    EXPECT_EQ(nullptr, model.result.quantiles);

    // The region getters make an empty array on first use.
    const ZELDRegion* leaf = regionAt(model.result, 3);
    EXPECT_EQ(nullptr, leaf->centerCoordinates);
    EXPECT_EQ(0, leaf->getCenterCoordinates()->size());
    // The getter stores the array it made in the region, although the region is const, and returns
    // the same one on later calls. Callers therefore do not own it.
    EXPECT_EQ(leaf->centerCoordinates, leaf->getCenterCoordinates());

    model.result.setPredictedFieldName("size");
    EXPECT_STREQ("size", model.result.getPredictedFieldName());
    // Naming a field also changes its indicator, here from active to predicted. Target keeps its
    // own -2, which is why it is found again once the name is cleared.
    EXPECT_EQ(-2, model.result.discreteIndicators->get(2));
    model.result.setPredictedFieldName(nullptr);
    EXPECT_STREQ("target", model.result.getPredictedFieldName());   // the first field of indicator -2
    model.result.setPredictedFieldName("unknown");
    // An unknown name is reported with 2118 but stored all the same, so the getter returns it.
    EXPECT_EQ(2118, messages.number());
    EXPECT_STREQ("unknown", model.result.getPredictedFieldName());
}

TEST(PredictionResult, QuantilesXMLWrittenAndReadAsSpecified) {
    MessageScope messages;
    Model model;
    std::ostringstream text;
    {
        ZELUXMLostream out(text);
        EXPECT_EQ(0, model.result.saveQuantilesXML(out));
    }
    EXPECT_NE(std::string::npos, text.str().find("<QuantileRegion name=\"q\"")) << text.str();
    EXPECT_NE(std::string::npos, text.str().find("rootMeanSquaredError=\"1.5\" averageError=\"2.5\" maxError=\"3.5\" normalizedError=\"4.5\""));
    // Ordinary regions must not appear, otherwise they would be read twice once this text is
    // joined to the document.
    EXPECT_EQ(std::string::npos, text.str().find("name=\"1\""));

    std::string document = model.document();
    // The quantile parts are put in just before the end of the model, behind the regions that
    // model.document() wrote.
    document = replaced(document, "</RBFModel",
                        "<QuantileLabels><Array n=\"2\" type=\"real\">0.25 0.5</Array></QuantileLabels>"
                        "<QuantileValues><Array n=\"2\" type=\"real\">1 2</Array></QuantileValues>" + text.str() + "</RBFModel");
    ZELDPredictionResult back;
    ZELDiagnosticCapture capture;
    // The normal reading has to come first: it replaces the contents of the result, and
    // readQuantilesXML then adds to them.
    ASSERT_EQ(0, readDocument(back, document));
    ZELDOMDocument doc = zeltest::parse(document);
    ASSERT_EQ(0, back.readQuantilesXML(doc));
    EXPECT_EQ((std::vector<double>{0.25, 0.5}), valuesOf(back.quantileLabels));
    EXPECT_EQ((std::vector<double>{1, 2}), valuesOf(back.quantiles));
    // Four regions from the normal reading plus the quantile region, which is appended at the end.
    ASSERT_EQ(5, back.partitions->size());
    EXPECT_EQ(ZEL_REGION_QUANTILE, regionAt(back, 4)->regionType);
    EXPECT_EQ(3.5, regionAt(back, 4)->maxError);
}

// ---- the import road and threads ------------------------------------------------------

TEST(PredictionImport, OldFileToPMMLToEngine) {
    MessageScope messages;
    Model model(50);   // age over 52 buckets
    addOldFileValues(model);
    short status = -9;
    // The model goes out as an old file, comes back, and is then written as PMML, the way an old
    // result file reaches the engine.
    std::unique_ptr<TestPrediction> old = readOld(written(model.result), status);
    ASSERT_EQ(0, status) << messages.number();
    zeltest::TempFile file(".pmml");
    ASSERT_EQ(0, old->saveResultsXMLFile(file.path.c_str()));
    const std::string text = zeltest::readFile(file.path);
    ZELDPredictionResult back;
    ZELDiagnosticCapture capture;
    ASSERT_EQ(0, readDocument(back, text)) << messages.number();
    // The old file brought five regions, but the PMML writer leaves the quantile region out.
    ASSERT_EQ(4, back.partitions->size());
    EXPECT_STREQ("3", regionAt(back, 2)->name);
    EXPECT_EQ(ZEL_REGION_CONSTANT, regionAt(back, 2)->regionType);
    const ZELContinuousStatistics* original = regionAt(model.result, 0)->continuousStatistics->get(0);
    const ZELContinuousStatistics* read = regionAt(back, 0)->continuousStatistics->get(0);
    // Fifty buckets and one more at each end give the indexes 0 to 51. Frequencies and sums are
    // compared exactly, so nothing may be rounded away in either format.
    for (long b = 0; b <= 51; ++b) {
        EXPECT_EQ(original->getFrequency(b), read->getFrequency(b)) << "bucket " << b;
        EXPECT_EQ(original->getValuesSum(b), read->getValuesSum(b)) << "bucket " << b;
    }
    EXPECT_EQ(0, indicatorOf(back, "age"));
    EXPECT_EQ(2, indicatorOf(back, "color"));
    EXPECT_EQ(5, indicatorOf(back, "size"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), textsOf(back.categoricalPredictedValues));
}

// What a thread reads of the model with the given code page.
struct Opened {
    short status = -9;
    std::vector<std::string> predicted;
    std::vector<std::string> regionNames;
    std::vector<long> indicators;
    std::string diagnostics;
    // Compares all members, so the thread test can check status, texts, indicators and diagnostics
    // in one step.
    bool operator==(const Opened&) const = default;
};

Opened openWith(const std::string& text, const char* codePage) {
    Opened opened;
    // Declared outside the inner block, so that the context is still there when the result and the
    // capture are destroyed.
    zeltest::CodePageContext codePageContext(codePage);
    {
        ZELDiagnosticCapture capture;
        ZELDPredictionResult result;
        opened.status = readDocument(result, text, &codePageContext.context);
        opened.diagnostics = capture.text();
        // After a refusal the lists stay empty, which is what the US-ASCII case expects for the
        // predicted values.
        if (opened.status >= 0) {
            opened.predicted = textsOf(result.categoricalPredictedValues);
            // Names are copied into strings, because the result ends with the block and its
            // pointers with it.
            for (long i = 0; i < result.partitions->size(); ++i) opened.regionNames.push_back(regionAt(result, i)->name);
            for (const char* field : {"age", "income", "target", "color", "size", "zone"}) {
                opened.indicators.push_back(indicatorOf(result, field));
            }
        }
    }
    return opened;
}

// The predicted value and category "\u00e4" and the region "\u00f6" (UTF-8 in
// the document).
std::string umlautModel() {
    Model model;
    // The category is changed in the dictionary here and in the predicted values in the next step,
    // so the two still agree. The two bytes c3 a4 are one character in UTF-8.
    std::string text = replaced(model.document(), "<Value value=\"a\"/>", "<Value value=\"\xc3\xa4\"/>");
    text = replaced(text, "> \"a\" \"b\"</Array", "> \"\xc3\xa4\" \"b\"</Array");
    // Region "4" is the parent of no other region, so its name can change without touching a
    // parentName.
    return replaced(text, "Region name=\"4\"", "Region name=\"\xc3\xb6\"");
}

TEST(PredictionImport, TextsAreReadWithoutLossOrNotAtAll) {
    const std::string text = umlautModel();
    // The same character becomes the one byte e4 in ISO-8859-1 and keeps its two bytes in UTF-8.
    // US-ASCII has no place for it, so the whole document is refused, and the dictionary Value is
    // the element named in the message.
    struct Case { const char* codePage; short status; std::vector<std::string> predicted; const char* element; } cases[] = {
        {"ISO-8859-1", 0, {"\xe4", "b"}, ""},
        {"UTF-8", 0, {"\xc3\xa4", "b"}, ""},
        {"US-ASCII", -2, {}, "Value"},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        Opened opened = openWith(text, c.codePage);
        EXPECT_EQ(c.status, opened.status) << c.codePage;
        EXPECT_EQ(c.predicted, opened.predicted) << c.codePage;
        if (c.status < 0) {
            EXPECT_EQ(2517, messages.number());
            EXPECT_EQ(c.element, messages.arg(1));
        }
    }
    // The region name and the predicted values are checked too.
    Model model;
    const std::string plain = model.document();
    // Each document has the umlaut in one place, so the reading gets past the dictionary and must
    // find that place itself. The message names the element and then the attribute, or "content"
    // for text inside the element.
    struct Part { std::string document; const char* element; const char* attribute; } parts[] = {
        {replaced(plain, "> \"a\" \"b\"</Array", "> \"\xc3\xa4\" \"b\"</Array"), "categoricalPredictedValues", "content"},
        {replaced(plain, "Region name=\"4\"", "Region name=\"\xc3\xb6\""), "Region", "name"},
        {replaced(plain, "parentName=\"2\"", "parentName=\"\xc3\xb6\""), "Region", "parentName"},
    };
    for (const Part& p : parts) {
        MessageScope messages;
        EXPECT_EQ(-2, openWith(p.document, "US-ASCII").status) << p.attribute;
        EXPECT_EQ(2517, messages.number()) << p.attribute;
        EXPECT_EQ(p.element, messages.arg(1));
        EXPECT_EQ(p.attribute, messages.arg(2));
    }
}

TEST(PredictionImport, EightThreadsOpenOneModelAsOneThreadDoes) {
    const std::string text = umlautModel();
    Opened expected[2];
    const char* codePages[2] = {"ISO-8859-1", "UTF-8"};
    // One thread reads the text for each code page first, and these results are the measure for
    // the parallel run. They must be good themselves, hence the ASSERT.
    for (int k = 0; k < 2; ++k) {
        MessageScope messages;
        expected[k] = openWith(text, codePages[k]);
        ASSERT_EQ(0, expected[k].status);
        EXPECT_EQ("\nNumber of nodes with name 'Region' = 4\n\n", expected[k].diagnostics);
    }
    // In the order in which openWith asks: age, income, target, color, size, zone.
    EXPECT_EQ((std::vector<long>{0, 1, -2, 2, 5, -1}), expected[0].indicators);
    std::vector<Opened> results = zeltest::openOnEightThreads<Opened>(
        codePages, [&text](const char* codePage) { return openWith(text, codePage); });
    // Threads with an even number are compared with ISO-8859-1 and those with an odd number with
    // UTF-8. The two expected results differ in their texts, so a code page or diagnostic text
    // that slipped from one thread to another would show.
    for (int t = 0; t < 8; ++t) EXPECT_TRUE(expected[t % 2] == results[static_cast<size_t>(t)]) << "thread " << t;
}

}  // namespace zel_prediction_result_test
