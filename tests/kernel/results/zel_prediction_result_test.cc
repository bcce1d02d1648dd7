// The prediction result and its regions: the PMML RBFModel against a golden
// document, the input positions the reader assigns, the reader's refusals,
// the old prediction result files of every version, and the setters.
#include "kernel/results/zel_prediction_result.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unicode/ucnv.h>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace {

using zeltest::array;
using zeltest::MessageScope;

class TestPrediction : public ZELDPredictionResult {
public:
    TestPrediction() = default;
    TestPrediction(short& status, std::istream& in, const char* file) : ZELDPredictionResult(status, in, file) {}
    using ZELDPredictionResult::saveQuantilesXML;
    using ZELDPredictionResult::saveResultsXML;
};

std::vector<double> valuesOf(const ZELArray<double>* a) {
    std::vector<double> v;
    for (long i = 0; a != nullptr && i < a->size(); ++i) v.push_back(a->get(i));
    return v;
}

std::vector<std::string> textsOf(const ZELArray<char*>* a) {
    std::vector<std::string> v;
    for (long i = 0; a != nullptr && i < a->size(); ++i) v.push_back(a->get(i));
    return v;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// An RBF model over:
//   discrete   target (categorical a/b/c, predicted), color (categorical
//              red/green/blue, active), size (discrete numeric 1/2/3,
//              active), zone (categorical north/south, supplementary);
//   continuous age, income (active);
// with two categorical predicted values and the regions "1" (type 0, the
// root), "2" (type 1), "3" (constant, no centre coordinates), "4" (leaf) and
// "q" (quantile region). Regions "1" and "2" carry the statistics of the
// whole model.
struct Model {
    std::vector<std::unique_ptr<ZELField>> owned;   // outlive the result
    TestPrediction result;

    template <class F>
    F* keep(F* field) {
        owned.emplace_back(field);
        return field;
    }

    Model() {
        ZELArray<ZELField*> discrete(nullptr, 2);
        discrete.addAsLast(keep(zeltest::categoricalField("target", {"a", "b", "c"}, {3, 4, 1}, 0, 8)));
        discrete.addAsLast(keep(zeltest::categoricalField("color", {"red", "green", "blue"}, {2, 5, 1}, 0, 8)));
        discrete.addAsLast(keep(zeltest::discreteNumericField("size", {1, 2, 3}, {2, 2, 4}, 8)));
        discrete.addAsLast(keep(zeltest::categoricalField("zone", {"north", "south"}, {6, 2}, 0, 8)));
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(keep(zeltest::continuousField("age", 2, 0, 100, {10, 20, 30, 60, 70, 80, 90, 95})));
        continuous.addAsLast(keep(zeltest::continuousField("income", 2, 0, 10, {1, 2, 3, 4, 6, 7, 8, 9})));
        std::unique_ptr<ZELArray<long>> discreteUse(array<long>({0, 0, 0, -1}));
        std::unique_ptr<ZELArray<long>> continuousUse(array<long>({0, 0}));
        result.updateName("scores");
        EXPECT_EQ(0, result.initialize(&continuous, &discrete, continuousUse.get(), discreteUse.get()));
        result.resultType = ZEL_RBF_PREDICTION_RESULT;
        result.setPredictedFieldName("target");
        result.nbCategoricalPredictedValues = 2;
        result.meanPredictedValue = 1.0 / 3.0;   // shows the precision

        std::vector<std::unique_ptr<ZELDiscreteStatistics>> discreteStats;
        ZELArray<ZELDiscreteStatistics*> discreteList(nullptr, 2);
        for (long i = 0; i < result.discreteFields->size(); ++i) {
            discreteStats.emplace_back(new ZELDiscreteStatistics(*result.discreteFields->get(i)->getDiscrStatistics()));
            discreteList.addAsLast(discreteStats.back().get());
        }
        std::vector<std::unique_ptr<ZELContinuousStatistics>> continuousStats;
        ZELArray<ZELContinuousStatistics*> continuousList(nullptr, 2);
        for (long i = 0; i < result.continuousFields->size(); ++i) {
            continuousStats.emplace_back(new ZELContinuousStatistics(*result.continuousFields->get(i)->contStatistics));
            continuousList.addAsLast(continuousStats.back().get());
        }
        std::unique_ptr<ZELArray<double>> centre(array<double>({0.5, 1.25}));
        std::unique_ptr<ZELArray<double>> variance(array<double>({2.0, 3.0}));
        std::unique_ptr<ZELArray<double>> coVariance(array<double>({0.25}));
        short status = 0;
        ZELDRegion* root = new ZELDRegion(status, "1", &result, &continuousList, &discreteList, centre.get(),
                                          coVariance.get(), variance.get(), nullptr, 0.5, ZEL_REGION_BRANCH0);
        EXPECT_EQ(0, status);
        root->regionValue = 7.5;
        root->rootMeanSquaredError = 0.125;
        new ZELDRegion(status, "2", &result, &continuousList, &discreteList, centre.get(), coVariance.get(),
                       variance.get(), "1", 0.25, ZEL_REGION_BRANCH);
        EXPECT_EQ(0, status);
        new ZELDRegion(status, "3", &result, &continuousList, &discreteList, nullptr, coVariance.get(), variance.get(),
                       "1", 0.125, ZEL_REGION_CONSTANT);
        EXPECT_EQ(0, status);
        ZELDRegion* leaf = new ZELDRegion(status, "4", &result, ZEL_REGION_LEAF);
        EXPECT_EQ(0, status);
        delete[] leaf->parentName;
        leaf->parentName = zelNewStr("2");
        ZELDRegion* quantile = new ZELDRegion(status, "q", &result, ZEL_REGION_QUANTILE);
        EXPECT_EQ(0, status);
        quantile->rootMeanSquaredError = 1.5;
        quantile->averageError = 2.5;
        quantile->maxError = 3.5;
        quantile->normalizedError = 4.5;
    }

    std::string document() const {
        std::ostringstream text;
        text.precision(16);
        {
            ZELUXMLostream out(text);
            EXPECT_EQ(0, result.saveResultsXML(out));
        }
        return text.str();
    }
};

short readDocument(ZELDPredictionResult& result, const std::string& text, const ZELLangContext* context = nullptr) {
    ZELLangContext plain;
    ZELDMemData data{text.data(), static_cast<unsigned>(text.size()), "rbf"};
    return result.loadResultXML(data, context != nullptr ? context : &plain);
}

const ZELDRegion* regionAt(const ZELDPredictionResult& result, long i) {
    return static_cast<const ZELDRegion*>(result.partitions->get(i));
}

TEST(RBFModelPMML, WritesTheGoldenDocument) {
    MessageScope messages;
    Model model;
    zeltest::TempFile file(".pmml");
    ASSERT_EQ(0, model.result.saveResultsXMLFile(file.path.c_str()));
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("rbf_model.pmml")), zeltest::readFile(file.path));
    EXPECT_EQ(model.document(), zeltest::readFile(file.path));
}

TEST(RBFModelPMML, DocumentReadsBackAsTheEngineNeedsIt) {
    MessageScope messages;
    Model model;
    ZELDPredictionResult back;
    ZELDiagnosticCapture capture;
    ASSERT_EQ(0, readDocument(back, zeltest::readFile(zeltest::dataFile("rbf_model.pmml"))));
    EXPECT_EQ("\nNumber of nodes with name 'Region' = 4\n\n", capture.text());
    EXPECT_EQ(ZEL_RBF_PREDICTION_RESULT, back.resultType);
    EXPECT_STREQ("scores", back.name);
    EXPECT_EQ(1.0 / 3.0, back.meanPredictedValue);
    EXPECT_EQ(6.1, back.version);
    EXPECT_EQ(ZEL_USE_APPLICATION, back.useMode);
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
    struct Expected { const char* name; const char* parent; ZEL_RegionType type; double weight; std::vector<double> centre; };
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
    EXPECT_EQ(0, regionAt(back, 3)->getFrequency());

    // A second reading replaces the first.
    ASSERT_EQ(0, readDocument(back, model.document()));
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
    for (size_t at = text.find("isConstant=\"1\""); at != std::string::npos; at = text.find("isConstant=\"1\"", at + 1)) ++isConstant;
    EXPECT_EQ(1u, isConstant);
    EXPECT_EQ(std::string::npos, text.find("name=\"q\""));

    // Without a constant region, and without a categorical predicted field.
    const_cast<ZELDRegion*>(regionAt(model.result, 2))->regionType = ZEL_REGION_LEAF;
    model.result.discreteIndicators->replaceAtPosition(0, 0);
    model.result.discreteIndicators->replaceAtPosition(2, -2);   // size, discrete numeric
    text = model.document();
    EXPECT_NE(std::string::npos, text.find("hasConstantRegions=\"0\""));
    EXPECT_EQ(std::string::npos, text.find("categoricalPredictedValues"));
    MessageScope messages;
    ZELDPredictionResult back;
    ASSERT_EQ(0, readDocument(back, text));
    EXPECT_EQ(0, back.nbCategoricalPredictedValues);
    EXPECT_EQ(nullptr, back.categoricalPredictedValues);
}

TEST(RBFModelPMML, PredictedValuesNeverMoreThanTheFieldHas) {
    Model model;
    struct Case { int32_t count; const char* array; } cases[] = {
        {0, "<Array n=\"0\" type=\"string\"\n/></categoricalPredictedValues"},
        {2, "<Array n=\"2\" type=\"string\"> \"a\" \"b\"</Array"},
        {3, "<Array n=\"3\" type=\"string\"> \"a\" \"b\" \"c\"</Array"},
        {7, "<Array n=\"3\" type=\"string\"> \"a\" \"b\" \"c\"</Array"},
    };
    for (const Case& c : cases) {
        model.result.nbCategoricalPredictedValues = c.count;
        std::string text = model.document();
        EXPECT_NE(std::string::npos, text.find(c.array)) << c.count;
    }
}

TEST(RBFModelPMML, RegionPositionFromTheLeadingDigits) {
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
        for (const Case& c : cases) EXPECT_EQ(c.indicator, indicatorOf(back, c.field)) << c.field;
    }
    // An active categorical field without a value dictionary has no place.
    MessageScope messages;
    ZELDiagnosticCapture capture;
    ZELDPredictionResult none;
    // (its statistics without values too, so that the regions can be read)
    std::string noValues = replaced(text, "<Value value=\"red\"/><Value value=\"green\"/><Value value=\"blue\"/>", "");
    const std::string counts = "field=\"color\"><Counts totalFreq=\"8\" invalidFreq=\"0\"/>";
    const std::string none0 = "field=\"color\"><Counts totalFreq=\"8\" invalidFreq=\"8\"/>";
    noValues = replaced(noValues, counts + "<DiscrStats><Array n=\"3\" type=\"int\"> 2 5 1</Array>",
                        none0 + "<DiscrStats><Array n=\"0\" type=\"int\"/>");
    for (size_t at; (at = noValues.find(counts + "<Array n=\"3\" type=\"int\"> 2 5 1</Array>")) != std::string::npos;) {
        noValues.replace(at, counts.size() + 38, none0 + "<Array n=\"0\" type=\"int\"/>");
    }
    EXPECT_EQ(-2, readDocument(none, noValues));
    EXPECT_EQ(2523, messages.number());
    EXPECT_EQ("color", messages.arg(1));
}

TEST(RBFModelPMML, DocumentsThatCannotBeRead) {
    Model model;
    const std::string text = model.document();
    size_t firstRegion = text.find("<Region ");
    size_t afterRegions = text.find('>', text.rfind("</Region")) + 1;
    std::string secondRegion = "name=\"2\" parentName=\"1\" position=\"1\" type=\"BRANCH\" weight=\"0.25\"";
    struct Case {
        const char* what;
        std::string document;
        long number;
        std::string arg1, arg2;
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
    for (const Case& c : cases) {
        MessageScope messages;
        ZELDiagnosticCapture capture;
        ZELDPredictionResult back;
        EXPECT_EQ(-2, readDocument(back, c.document)) << c.what;
        EXPECT_EQ(c.number, messages.number()) << c.what;
        EXPECT_EQ(c.arg1, messages.arg(1)) << c.what;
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
    EXPECT_EQ(-2, readDocument(back, text.substr(0, firstRegion) + text.substr(afterRegions)));
    EXPECT_EQ("No Region tag\n", capture.text());
}

}  // namespace
