// The clustering result and its PMML ClusteringModel: golden documents
// written and read back, the reader's warnings and refusals, comparison
// matrices, and the result's setters.
#include "kernel/results/zel_clustering_result.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_normalized_field.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_clustering_result_test {

using zeltest::array;
using zeltest::MessageScope;
using zeltest::valuesOf;

// Checks ZELDClusteringResult through its two written forms, PMML and the older line-based text,
// and through its setters. Most tests build a Model, turn it into text with document() or
// oldForm(), often cut or swap a piece of that text, and read it with readDocument() or readOld().
// They then compare the status, the reported messages and the fields of the result that was read.
// A status of 0 means the text was accepted, although warnings may have been reported, and -2
// means it was refused. TestClustering makes the stream-writing saveResultsXML callable here, so
// that PMML can go to a string instead of a file.
class TestClustering : public ZELDClusteringResult {
public:
    using ZELDClusteringResult::saveResultsXML;
};

// A clustering result of the given type over:
//   discrete   color (categorical red/green/blue, active), target (categorical
//              yes/no, predicted), size (discrete numeric 1/2/3, active),
//              region (categorical north/south, supplementary);
//   continuous age (active), income (active);
// with weights, distance units, weighting types, a comparison matrix for
// color, centre fields (color = red, age 0..100), and the clusters "one"
// (statistics of the whole model, centre vector), "two" (empty statistics,
// visualization only) and "three" (empty, application only, no vector).
struct Model : zeltest::FieldKeeper {
    // As a member of the derived struct it is destroyed before the FieldKeeper base, so what the
    // base keeps is still there while the result is torn down.
    TestClustering result;

    // The order matters: initialize() brings in the fields, the per-field values and clusters are
    // then set on that result, and the centre fields come last because they look up their fields
    // in result.discreteFields and result.continuousFields.
    explicit Model(ZEL_ResultType type = ZEL_DEMOGRAPHIC_CLUSTERING_RESULT) {
        // The array starts without elements and the 2 is no limit, since four fields are added
        // below.
        ZELArray<ZELField*> discrete(nullptr, 2);
        discrete.addAsLast(keep(zeltest::categoricalField("color", {"red", "green", "blue"}, {3, 4, 1}, 0, 8)));
        discrete.addAsLast(keep(zeltest::categoricalField("target", {"yes", "no"}, {5, 3}, 0, 8)));
        discrete.addAsLast(keep(zeltest::discreteNumericField("size", {1, 2, 3}, {2, 2, 4}, 8)));
        discrete.addAsLast(keep(zeltest::categoricalField("region", {"north", "south"}, {6, 2}, 0, 8)));
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(keep(zeltest::continuousField("age", 2, 0, 100, {10, 20, 30, 60, 70, 80, 90, 95})));
        continuous.addAsLast(keep(zeltest::continuousField("income", 2, 0, 10, {1, 2, 3, 4, 6, 7, 8, 9})));
        // One code for each discrete field, in the order they were added: 0 goes with the active
        // color and size, -2 with the predicted target, -1 with the supplementary region. A field
        // added above needs its code at the same place here.
        std::unique_ptr<ZELArray<long>> discreteUse(array<long>({0, -2, 0, -1}));
        std::unique_ptr<ZELArray<long>> continuousUse(array<long>({0, 0}));
        result.updateName("customers");
        EXPECT_EQ(0, result.initialize(&continuous, &discrete, continuousUse.get(), discreteUse.get()));
        result.resultType = type;

        // Counted over the active discrete fields only: 2.0 belongs to color and 0.5 to size. The
        // fields target and region have no entry, and the PMML text shows no weight for target.
        std::unique_ptr<ZELArray<double>> discreteWeights(array<double>({2.0, 0.5}));
        std::unique_ptr<ZELArray<double>> continuousWeights(array<double>({1.0 / 3.0, 3.0}));   // shows the precision
        // One unit although two discrete fields are active. It comes out as similarityScale="0.25"
        // on size, the numeric one, while color is written without a scale.
        std::unique_ptr<ZELArray<double>> discreteUnits(array<double>({0.25}));
        std::unique_ptr<ZELArray<double>> continuousUnits(array<double>({10.0, 20.0}));
        std::unique_ptr<ZELArray<ZEL_WeightingType>> discreteTypes(
            array<ZEL_WeightingType>({ZEL_WEIGHTING_PROB, ZEL_WEIGHTING_COMP_INFO}));
        std::unique_ptr<ZELArray<ZEL_WeightingType>> continuousTypes(
            array<ZEL_WeightingType>({ZEL_WEIGHTING_INFO, ZEL_WEIGHTING_NONE}));
        result.setDiscrFieldWeights(discreteWeights.get());
        result.setContFieldWeights(continuousWeights.get());
        result.setDiscrFieldDistanceUnits(discreteUnits.get());
        result.setContFieldDistanceUnits(continuousUnits.get());
        result.setDiscrValueWeightingTypes(discreteTypes.get());
        result.setContValueWeightingTypes(continuousTypes.get());
        // One row for each of red, green and blue. Only cell (1,0) is set; the read-back test
        // finds the 0.5 at (0,1) as well, and finds 1 in the diagonal cell (2,2) that was left at
        // its default.
        ZELDSymmMatrix<double> similar(3);
        similar.setElement(1, 0, 0.5);
        result.setComparisonMatrix(0, &similar);

        short status = 0;
        zeltest::StatisticsCopies whole(result);
        ZELDCluster* one = new ZELDCluster(status, "one", &result, &whole.continuous, &whole.discrete, ZEL_CLUSTER_BOTH);
        EXPECT_EQ(0, status);
        std::unique_ptr<ZELArray<double>> centre(array<double>({0.5, 1.25}));
        one->setCenterVector(centre.get());
        // The pointer is not kept: the constructor receives &result, and the cluster is afterwards
        // found in the result's partitions and, by its use mode, in clustersForApplication or
        // clustersForVisualization. The result deletes it, so the caller must not.
        new ZELDCluster(status, "two", &result, ZEL_CLUSTER_VISUALIZATION);
        EXPECT_EQ(0, status);
        new ZELDCluster(status, "three", &result, ZEL_CLUSTER_APPLICATION);
        EXPECT_EQ(0, status);

        auto* centreFields = new ZELArray<ZELDNormalizedField*>(nullptr, 2);
        ZELDNormalizedField* red = new ZELDNormalizedField();
        red->setField(result.discreteFields->get(0));
        red->linkToCategory("red");
        centreFields->addAsLast(red);
        ZELDNormalizedField* age = new ZELDNormalizedField();
        age->setField(result.continuousFields->get(0));
        // Two points span the range of age: the value 0 goes to 0 and the value 100 to 1.
        age->setNumMap(0, 0);
        age->setNumMap(100, 1);
        centreFields->addAsLast(age);
        // Neither the array nor its two normalized fields are deleted here, as they pass to the
        // result with this call.
        result.setAndManageCenterFields(centreFields);
    }

    // The precision is set on the string stream before it is wrapped. With 6 digits the weight 1/3
    // appears as 0.333333, which the text comparisons rely on; tests that read the values back ask
    // for 16 digits.
    std::string document(int precision = 6) const {
        std::ostringstream text;
        text.precision(precision);
        {
            // The inner block ends the life of the wrapper before text.str() is taken, so whatever
            // it writes up to its destruction is part of the returned string.
            ZELUXMLostream out(text);
            EXPECT_EQ(0, result.saveResultsXML(out));
        }
        return text.str();
    }
};

// Returns the status of loadResults(). The data block holds only a pointer into text and a length,
// so text has to stay alive and unchanged during the call.
short readDocument(ZELDClusteringResult& result, const std::string& text) {
    ZELLangContext context;
    ZELDMemData data{text.data(), static_cast<unsigned>(text.size()), "clustering"};
    return result.loadResults(data, &context);
}

// The files are compared as whole texts, so a changed blank or attribute order fails as well.
// saveResultsXMLFile() and save() each have their own expected file. The same temporary path
// serves all four writes, so each of them has to replace the earlier content and not append to it.
TEST(ClusteringPMML, WritesTheGoldenDocumentsBothWays) {
    MessageScope messages;
    Model model;
    zeltest::TempFile file(".pmml");
    ASSERT_EQ(0, model.result.saveResultsXMLFile(file.path.c_str()));
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("clustering_type10.pmml")), zeltest::readFile(file.path));

    // save() takes no path, so the file it writes to has to be set first.
    model.result.updateResultFile(file.path.c_str());
    ASSERT_EQ(0, model.result.save());
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("clustering_type10_save.pmml")), zeltest::readFile(file.path));

    Model kohonen(ZEL_NEURAL_CLUSTERING_RESULT);
    ASSERT_EQ(0, kohonen.result.saveResultsXMLFile(file.path.c_str()));
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("clustering_type13.pmml")), zeltest::readFile(file.path));
    kohonen.result.updateResultFile(file.path.c_str());
    ASSERT_EQ(0, kohonen.result.save());
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("clustering_type13_save.pmml")), zeltest::readFile(file.path));
}

TEST(ClusteringPMML, DocumentReadsBackWithTheSameModel) {
    MessageScope messages;
    Model model;
    ZELDClusteringResult back;
    // The status is that of the Cluster reading; the table-compared field
    // warns (the reader expects "equal"), as for every type-10 model written.
    ASSERT_EQ(0, readDocument(back, model.document(16)));
    EXPECT_EQ(std::vector<std::string>{"2507 (W)"}, messages.reported());
    // The first argument is the function found in the document, the second the field, and the
    // third the function the reader expected for it.
    EXPECT_EQ("table", messages.arg(1));
    EXPECT_EQ("color", messages.arg(2));
    EXPECT_EQ("equal", messages.arg(3));
    EXPECT_EQ(ZEL_DEMOGRAPHIC_CLUSTERING_RESULT, back.resultType);
    EXPECT_STREQ("customers", back.name);
    EXPECT_EQ((std::vector<double>{2.0, 0.5}), valuesOf(back.discrFieldWeights));
    ASSERT_NE(nullptr, back.contFieldWeights);
    // The kernel's reader of real numbers is not correctly rounded, so the last bits of 1/3 may
    // differ even with 16 digits written. The weight 3 is a short whole number and is compared
    // exactly.
    EXPECT_NEAR(1.0 / 3.0, back.contFieldWeights->get(0), 1e-15);
    EXPECT_EQ(3.0, back.contFieldWeights->get(1));
    EXPECT_EQ((std::vector<double>{0.25}), valuesOf(back.discrFieldDistanceUnits));
    EXPECT_EQ((std::vector<double>{10.0, 20.0}), valuesOf(back.contFieldDistanceUnits));
    ASSERT_NE(nullptr, back.discrValueWeightingTypes);
    EXPECT_EQ(2, back.discrValueWeightingTypes->size());
    EXPECT_EQ(ZEL_WEIGHTING_PROB, back.discrValueWeightingTypes->get(0));
    EXPECT_EQ(ZEL_WEIGHTING_COMP_INFO, back.discrValueWeightingTypes->get(1));
    ASSERT_NE(nullptr, back.contValueWeightingTypes);
    EXPECT_EQ(1, back.contValueWeightingTypes->size());   // "none" is not written
    ASSERT_NE(nullptr, back.comparisonMatrices);
    ASSERT_NE(nullptr, back.comparisonMatrices->get(0));
    EXPECT_EQ(0.5, back.comparisonMatrices->get(0)->getElement(0, 1));
    EXPECT_EQ(1.0, back.comparisonMatrices->get(0)->getElement(2, 2));
    ASSERT_NE(nullptr, back.clustersForApplication);
    ASSERT_EQ(2, back.clustersForApplication->size());   // "two" is for visualization only
    EXPECT_STREQ("one", back.clustersForApplication->get(0)->name);
    EXPECT_STREQ("three", back.clustersForApplication->get(1)->name);
    // Cluster "one" was built from the statistics of the whole model, so its frequency is the
    // number of records, such as 3 + 4 + 1 for the colors.
    EXPECT_EQ(8, back.clustersForApplication->get(0)->getFrequency());
    EXPECT_EQ(2, back.clustersForVisualization->size());   // read clusters stand in both lists
    EXPECT_EQ(nullptr, back.centerFields);   // not read back

    // A second reading replaces the first (ASan watches the cluster lists).
    ASSERT_EQ(0, readDocument(back, model.document(16)));
    // Two clusters and not four show that the second load did not append to the lists of the
    // first.
    EXPECT_EQ(2, back.clustersForApplication->size());
    EXPECT_EQ(2, back.partitions->size());
    EXPECT_EQ(1, back.comparisonMatrices->get(0)->getNbRows() / 3);
}

// Writing such a result still succeeds, as document() expects status 0. Only the reading fails,
// because it cannot do without modelClass, and message 2515 names the element and the attribute.
TEST(ClusteringPMML, TypeOutsideTheClusteringTypesWritesNoClassAndIsRefused) {
    MessageScope messages;
    Model other(ZEL_NO_RESULT_TYPE);
    std::string text = other.document();
    EXPECT_EQ(std::string::npos, text.find("modelClass"));
    EXPECT_EQ(std::string::npos, text.find("ComparisonMeasure"));
    EXPECT_EQ(std::string::npos, text.find("compareFunction"));
    ZELDClusteringResult back;
    EXPECT_EQ(-2, readDocument(back, text));
    EXPECT_EQ(2515, messages.number());
    EXPECT_EQ("ClusteringModel", messages.arg(1));
    EXPECT_EQ("modelClass", messages.arg(2));
}

// Only the exact spelling "distributionBased" gives the demographic type. A capital letter, a
// trailing blank or another word all lead to the neural type, so the comparison neither ignores
// case nor trims. The status is not looked at here, only the type.
TEST(ClusteringPMML, ModelClassSpellings) {
    struct Case { const char* modelClass; ZEL_ResultType type; } cases[] = {
        {"distributionBased", ZEL_DEMOGRAPHIC_CLUSTERING_RESULT},
        {"DistributionBased", ZEL_NEURAL_CLUSTERING_RESULT},
        {"distributionBased ", ZEL_NEURAL_CLUSTERING_RESULT},
        {"centerBased", ZEL_NEURAL_CLUSTERING_RESULT},
    };
    Model model;
    std::string text = model.document();
    for (const Case& c : cases) {
        MessageScope messages;
        ZELDClusteringResult back;
        readDocument(back, replaced(text, "modelClass=\"distributionBased\"", std::string("modelClass=\"") + c.modelClass + "\""));
        EXPECT_EQ(c.type, back.resultType) << c.modelClass;
    }
}

// An unexpected or absent kind and an unexpected measure only warn; the model is still read with
// status 0. The empty replacement in the second case removes the kind attribute altogether.
TEST(ClusteringPMML, ComparisonMeasureWarnings) {
    struct Case { const char* from; const char* to; long number; std::string arg1; } cases[] = {
        {"kind=\"similarity\"", "kind=\"distance\"", 2505, "distance"},
        {"kind=\"similarity\"", "", 2505, ""},
        {"<cityBlock/>", "<euclidean/>", 2506, "euclidean"},
    };
    Model model;
    std::string text = model.document();
    for (const Case& c : cases) {
        MessageScope messages;
        ZELDClusteringResult back;
        EXPECT_EQ(0, readDocument(back, replaced(text, c.from, c.to))) << c.to;
        std::vector<std::string> reported = messages.reported();
        // Only the first report is compared, because the text also holds the "table" function of
        // color, which warns with 2507 by itself.
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(std::to_string(c.number) + " (W)", reported[0]) << c.to;
    }
}

TEST(ClusteringPMML, CompareFunctionsByResultAndFieldType) {
    // The writer: type 10 "gaussSim" for numbers, "equal" else, "table" with
    // a matrix; type 13 "absDiff" and "delta".
    Model demographic;
    std::string text = demographic.document();
    EXPECT_NE(std::string::npos, text.find("field=\"color\" fieldWeight=\"2\" compareFunction=\"table\""));
    EXPECT_NE(std::string::npos, text.find("field=\"target\" compareFunction=\"equal\"\n/>"));
    // The function follows from the kind of values and not from the field list: size is a discrete
    // field but holds numbers, so it gets the same function as age.
    EXPECT_NE(std::string::npos, text.find("field=\"size\" fieldWeight=\"0.5\" similarityScale=\"0.25\" compareFunction=\"gaussSim\""));
    EXPECT_NE(std::string::npos, text.find("field=\"age\" fieldWeight=\"0.333333\" similarityScale=\"10\" compareFunction=\"gaussSim\""));
    EXPECT_EQ(std::string::npos, text.find("ClusteringField field=\"region\""));   // supplementary
    Model kohonen(ZEL_NEURAL_CLUSTERING_RESULT);
    text = kohonen.document();
    // The matrix for color is set in this model too, yet the function does not become "table".
    // Only the type-10 writer turns a matrix into that value.
    EXPECT_NE(std::string::npos, text.find("field=\"color\" fieldWeight=\"2\" compareFunction=\"delta\""));
    EXPECT_NE(std::string::npos, text.find("field=\"size\" fieldWeight=\"0.5\" similarityScale=\"0.25\" compareFunction=\"absDiff\""));
    // The line end and "/>" directly after the function show that no weighting type follows, since
    // that of income is ZEL_WEIGHTING_NONE.
    EXPECT_NE(std::string::npos, text.find("field=\"income\" fieldWeight=\"3\" similarityScale=\"20\" compareFunction=\"absDiff\"\n/>"));
    // The reader: another value warns with the expected one.
    MessageScope messages;
    ZELDClusteringResult back;
    // By now text holds the neural document, in which color has the expected "delta", so the one
    // function that does not fit is that of income.
    EXPECT_EQ(0, readDocument(back, replaced(text, "field=\"income\" fieldWeight=\"3\" similarityScale=\"20\" compareFunction=\"absDiff\"",
                                             "field=\"income\" fieldWeight=\"3\" similarityScale=\"20\" compareFunction=\"gaussSim\"")));
    EXPECT_EQ(2507, messages.number());
    EXPECT_EQ("income", messages.arg(2));
    EXPECT_EQ("absDiff", messages.arg(3));
}

TEST(ClusteringPMML, ClustersThatCannotBeReadFailTheReading) {
    Model model;
    std::string text = model.document();
    {
        MessageScope messages;
        ZELDiagnosticCapture capture;
        ZELDClusteringResult back;
        // The blank after "<Cluster" keeps the search from stopping at <ClusteringModel or
        // <ClusteringField. The writer puts a line end before the closing '>', so the end is found
        // by taking the last "</Cluster" and then the next '>'. Everything between the two
        // positions, which is all the clusters, is left out of the text.
        size_t first = text.find("<Cluster ");
        size_t end = text.find('>', text.rfind("</Cluster\n")) + 1;
        EXPECT_EQ(-2, readDocument(back, text.substr(0, first) + text.substr(end)));
        // This refusal is checked by its diagnostic text, while the one below is checked by its
        // message number.
        EXPECT_EQ("No Cluster tag\n\n", capture.text());
    }
    {
        MessageScope messages;
        ZELDClusteringResult back;
        // The model has no field called weight, so the statistics in the cluster cannot be tied to
        // a field.
        std::string unknown = replaced(text, "<PartitionFieldStats field=\"age\"", "<PartitionFieldStats field=\"weight\"");
        EXPECT_EQ(-2, readDocument(back, unknown));
        EXPECT_EQ(2118, messages.number());
        // After the refusal there is no half-filled list: the pointer is still null, and code that
        // uses a result has to look at the status first.
        EXPECT_EQ(nullptr, back.clustersForApplication);
    }
}

// A document holding one comparison matrix for color (3 values) read through
// the clustering reader.
TEST(ClusteringPMML, ComparisonMatricesOfEachKind) {
    // The three numbers are the elements expected at (1,0), (2,2) and (2,1), and messages lists
    // the reports other than 2507. In "rows" the Arrays hold the lower triangle, so the third one,
    // "0 0.75 1", gives (2,1) = 0.75 and (2,2) = 1. In "diagonal" the single Array fills the
    // diagonal, whose last value 0.5 lands at (2,2), and the other cells take offDiagDefault.
    struct Case {
        const char* name;
        const char* matrix;
        double at10, at22, at21;
        std::vector<std::string> messages;
    } cases[] = {
        {"cells", "<Matrix kind=\"symmetric\" nbRows=\"3\" nbCols=\"3\"><MatCell row=\"1\" col=\"0\">0.5</MatCell></Matrix>",
         0.5, 1, 0, {}},
        {"rows", "<Matrix kind=\"symmetric\"><Array n=\"1\" type=\"real\">1</Array><Array n=\"2\" type=\"real\">0.25 1</Array>"
                 "<Array n=\"3\" type=\"real\">0 0.75 1</Array></Matrix>", 0.25, 1, 0.75, {}},
        {"diagonal", "<Matrix kind=\"diagonal\" offDiagDefault=\"0.125\"><Array n=\"3\" type=\"real\">1 1 0.5</Array></Matrix>",
         0.125, 0.5, 0.125, {}},
        {"a real default", "<Matrix kind=\"symmetric\" diagDefault=\"0.5\" offDiagDefault=\"0.2\"/>", 0.2, 0.5, 0.2, {}},
        {"a default that is no number", "<Matrix kind=\"symmetric\" diagDefault=\"half\"/>", 0, 1, 0, {"1036 (W)"}},
        {"any stops", "<Matrix kind=\"any\"><MatCell row=\"1\" col=\"0\">0.5</MatCell></Matrix>", 0, 1, 0, {}},
        {"no kind stops", "<Matrix><MatCell row=\"1\" col=\"0\">0.5</MatCell></Matrix>", 0, 1, 0, {}},
        {"wrong nbRows", "<Matrix kind=\"symmetric\" nbRows=\"4\"><MatCell row=\"1\" col=\"0\">0.5</MatCell></Matrix>", 0, 1, 0, {}},
        {"overlong row", "<Matrix kind=\"symmetric\"><Array n=\"1\" type=\"real\">1</Array><Array n=\"2\" type=\"real\">0.25 1</Array>"
                         "<Array n=\"4\" type=\"real\">0 0.75 1 9</Array></Matrix>", 0.25, 1, 0, {}},
        {"cell outside", "<Matrix kind=\"symmetric\"><MatCell row=\"1\" col=\"0\">0.5</MatCell><MatCell row=\"3\" col=\"0\">0.5</MatCell>"
                         "<MatCell row=\"2\" col=\"1\">0.5</MatCell></Matrix>", 0.5, 1, 0, {}},
    };
    Model model;
    std::string text = model.document();
    // The fixture's only matrix is the one for color, so the first <Matrix and the first </Matrix>
    // enclose what each case replaces.
    size_t start = text.find("<Matrix ");
    size_t end = text.find("</Matrix>") + std::string("</Matrix>").size();
    ASSERT_NE(std::string::npos, start);
    // Reading stops at the first thing that does not fit and keeps what was read before it. In
    // "cell outside" (1,0) keeps its 0.5, row 3 does not exist in a matrix of 3 rows counted from
    // 0, and the later cell (2,1) stays 0. A matrix refused from the start, as with nbRows="4",
    // leaves 1 on the diagonal and 0 elsewhere.
    for (const Case& c : cases) {
        MessageScope messages;
        ZELDClusteringResult back;
        readDocument(back, text.substr(0, start) + c.matrix + text.substr(end));
        ASSERT_NE(nullptr, back.comparisonMatrices) << c.name;
        const ZELDMatrix<double>* m = back.comparisonMatrices->get(0);
        ASSERT_NE(nullptr, m) << c.name;
        EXPECT_EQ(3, m->getNbRows()) << c.name;
        // Near: the kernel's real reader is not correctly rounded ("0.75").
        EXPECT_DOUBLE_EQ(c.at10, m->getElement(1, 0)) << c.name;
        EXPECT_DOUBLE_EQ(c.at22, m->getElement(2, 2)) << c.name;
        EXPECT_DOUBLE_EQ(c.at21, m->getElement(2, 1)) << c.name;
        std::vector<std::string> reported = messages.reported();
        std::vector<std::string> matrixMessages;
        for (const std::string& r : reported) {
            // The 2507 warning comes from the "table" function of color, which is part of the text
            // in each case and has nothing to do with the matrix.
            if (r != "2507 (W)") matrixMessages.push_back(r);
        }
        EXPECT_EQ(c.messages, matrixMessages) << c.name;
    }
}

// Per-field values sit at the field's position among the active fields, in
// the writer and the reader alike: a predicted field before an active one
// shifts nothing.
TEST(ClusteringPMML, InactiveFieldsWriteAndTakeNoPerFieldValues) {
    Model model;
    std::string text = model.document();
    EXPECT_NE(std::string::npos, text.find("<ClusteringField field=\"target\" compareFunction=\"equal\"\n/>"));
    // size is the third discrete field but the second active one, so it takes entry 1 of each
    // array: the weight 0.5 and the type written as compInfo. Counting target as well would move
    // it past the end of both.
    EXPECT_NE(std::string::npos, text.find("field=\"size\" fieldWeight=\"0.5\" similarityScale=\"0.25\" compareFunction=\"gaussSim\" x-weightingType=\"compInfo\""));
}

TEST(ClusteringResult, SettersReportTheirMessages) {
    MessageScope messages;
    Model model;
    EXPECT_EQ(0, model.result.setNbOfPasses(3));
    // A refused value leaves the earlier one in place, so nbOfPasses is still 3 below.
    EXPECT_EQ(-2, model.result.setNbOfPasses(0));
    EXPECT_EQ(2079, messages.number());
    EXPECT_EQ("0", messages.arg(1));
    EXPECT_EQ("customers", messages.arg(2));
    EXPECT_EQ(3, model.result.nbOfPasses);

    ZELMatrix<double> empty;
    EXPECT_EQ(-2, model.result.setClusterSimilarities(empty));
    EXPECT_EQ(2080, messages.number());
    EXPECT_EQ("customers", messages.arg(1));

    long status = 0;
    // The matrix needs a row and a column for each cluster in clustersForVisualization, here "one"
    // and "two". Message 2081 reports the size given, the name of the result and the size needed,
    // and nothing is stored.
    ZELMatrix<double> narrow(status, 1, 1, 1.0, 0);   // 2 clusters for visualization
    EXPECT_EQ(-2, model.result.setClusterSimilarities(narrow));
    EXPECT_EQ(2081, messages.number());
    EXPECT_EQ("1", messages.arg(1));
    EXPECT_EQ("customers", messages.arg(2));
    EXPECT_EQ("2", messages.arg(3));
    EXPECT_FALSE(model.result.clusterSimilarities.hasElements());

    ZELMatrix<double> square(status, 2, 2, 0.5, 1);
    EXPECT_EQ(0, model.result.setClusterSimilarities(square));
    // The matrix is addressed from 1, so (2,1) is the second row and the first column.
    EXPECT_EQ(0.5, model.result.clusterSimilarities.getValue(2, 1));

    std::unique_ptr<ZELArray<double>> none(new ZELArray<double>(0.0, 2));
    // An array without elements clears the weights: the member becomes null and not an empty
    // array, so a test for null is enough to see whether there are any.
    model.result.setContFieldWeights(none.get());
    EXPECT_EQ(nullptr, model.result.contFieldWeights);
}

TEST(ClusteringResult, RemovedEmptyClustersStayListedAndAreDeletedWithTheResult) {
    MessageScope messages;
    Model model;
    ASSERT_EQ(3, model.result.partitions->size());
    // Both "two" and "three" have empty statistics, so partitions shrinks from 3 to 1, while the
    // application and visualization lists keep their two entries each. The destructor therefore
    // cannot rely on partitions alone: it also has to reach the clusters found only in the other
    // lists, and has to free "one", which stands in all three, just once.
    model.result.removeEmptyClusters();
    ASSERT_EQ(1, model.result.partitions->size());
    EXPECT_EQ(2, model.result.clustersForApplication->size());   // "three" counts for numberOfClusters
    EXPECT_STREQ("one", model.result.partitions->get(0)->name);
    EXPECT_EQ(2, model.result.clustersForVisualization->size());
    EXPECT_STREQ("two", model.result.clustersForVisualization->get(1)->name);   // LSan checks it is freed
}

TEST(ClusteringResult, FailingSaveLeavesTheOldFile) {
    MessageScope messages;
    Model model;
    zeltest::TempFile file(".pmml");
    zeltest::writeFile(file.path, "old model\n");
    model.result.updateResultFile(file.path.c_str());
    model.result.updateName("line\nbreak");   // cannot be written into the Header
    model.result.discreteFields->get(0)->name[0] = '\n';
    EXPECT_EQ(-2, model.result.save());
    // The old content has to survive, so save() must not empty or overwrite the target before the
    // whole document has been written without an error.
    EXPECT_EQ("old model\n", zeltest::readFile(file.path));
}

// The fixture with what only the old form carries.
std::string oldForm(Model& model) {
    long status = 0;
    // Two rows and columns for the two visualization clusters, addressed from 1. All cells start
    // at 0.25 and the two diagonal cells are then set to 1.
    ZELMatrix<double> similarities(status, 2, 2, 0.25, 1);
    similarities.setValue(1, 1, 1.0);
    similarities.setValue(2, 2, 1.0);
    model.result.setClusterSimilarities(similarities);
    model.result.setAccuracy(0.5);   // texts the kernel's real reader reads exactly
    model.result.setNbOfPasses(4);
    std::unique_ptr<ZELArray<double>> condorcet(array<double>({0.5, 0.25}));
    // Only the discrete values are set on the result. The continuous ones stay null, so the writer
    // has to mark an absent array differently from an empty one.
    model.result.setDiscrFieldCondorcetValues(condorcet.get());
    ZELDCluster* one = model.result.clustersForApplication->get(0);
    one->clusterValue = 1.5;
    one->setContFieldCondorcetValues(condorcet.get());
    std::ostringstream out;
    EXPECT_EQ(0, model.result.saveResultsV6(out));
    return out.str();
}

// The constructor reports through status, and the object exists even when the reading failed. The
// caller owns it in both cases and has to delete it, also after -2.
short readOld(ZELDClusteringResult*& result, const std::string& text) {
    std::istringstream in(text);
    // Starts at 1, which is neither of the expected outcomes, so a constructor that left the
    // status alone would be noticed.
    short status = 1;
    result = new ZELDClusteringResult(status, in, "old.res");
    return status;
}

TEST(ClusteringOldFile, WrittenFileReadsBackEqual) {
    MessageScope messages;
    Model model;
    std::string text = oldForm(model);
    ZELDClusteringResult* back = nullptr;
    ASSERT_EQ(0, readOld(back, text));
    std::unique_ptr<ZELDClusteringResult> owner(back);
    EXPECT_EQ(ZEL_DEMOGRAPHIC_CLUSTERING_RESULT, back->resultType);
    EXPECT_EQ(6.2, back->version);
    EXPECT_EQ((std::vector<double>{2.0, 0.5}), valuesOf(back->discrFieldWeights));
    EXPECT_EQ((std::vector<double>{10.0, 20.0}), valuesOf(back->contFieldDistanceUnits));
    ASSERT_NE(nullptr, back->discrValueWeightingTypes);
    EXPECT_EQ(ZEL_WEIGHTING_COMP_INFO, back->discrValueWeightingTypes->get(1));
    EXPECT_EQ(0.25, back->clusterSimilarities.getValue(2, 1));
    EXPECT_EQ(nullptr, back->contFieldCondorcetValues);   // written as -1
    EXPECT_EQ(0.5, back->accuracy);
    EXPECT_EQ(4, back->nbOfPasses);
    // Unlike PMML, the old form keeps "two", which is for visualization only, and it stores the
    // use mode of each cluster, so all three come back with their own mode.
    ASSERT_EQ(3, back->partitions->size());
    const ZELDCluster* one = static_cast<const ZELDCluster*>(back->partitions->get(0));
    const ZELDCluster* two = static_cast<const ZELDCluster*>(back->partitions->get(1));
    EXPECT_EQ(1.5, one->clusterValue);
    EXPECT_EQ(ZEL_CLUSTER_BOTH, one->useMode);
    EXPECT_EQ(ZEL_CLUSTER_VISUALIZATION, two->useMode);
    EXPECT_EQ(ZEL_CLUSTER_APPLICATION, static_cast<const ZELDCluster*>(back->partitions->get(2))->useMode);
    EXPECT_EQ(2, back->clustersForApplication->size());
    EXPECT_EQ(2, back->clustersForVisualization->size());
    EXPECT_EQ((std::vector<double>{0.5, 0.25}), valuesOf(one->contFieldCondorcetValues));
    ASSERT_NE(nullptr, one->discrFieldCondorcetValues);   // count 0: an empty array
    EXPECT_EQ(0, one->discrFieldCondorcetValues->size());
    std::ostringstream again;
    EXPECT_EQ(0, back->saveResultsV6(again));
    // Writing the read result again has to give the same text character for character, which also
    // covers values not compared one by one above.
    EXPECT_EQ(text, again.str());
}

TEST(ClusteringOldFile, VersionsLineEndsAndClusterLines) {
    Model model;
    const std::string text = oldForm(model);
    // The weighting block runs from its flags line up to the header "2 2 1" of the similarity
    // matrix. Cutting between the two gives the layout of files older than version 2.0.
    size_t flagsAt = text.find("weighting-flags");
    size_t matrixAt = text.find("2 2 1\r\n");
    const std::string withoutWeights = text.substr(0, flagsAt) + text.substr(matrixAt);
    std::string lineFeeds;
    for (char c : text) {
        if (c != '\r') lineFeeds += c;
    }
    // Versions are compared as text, so "10.0" comes before "2.0" because '1' comes before '2',
    // and such a file is read as having no weighting block; the version expected afterwards is
    // 6.2. The pattern " 0 1\r\n" is the end of the line of cluster "two", whose last number is
    // the use mode. When it is left out the mode reads as 0, with or without a trailing blank.
    struct Case {
        const char* name;
        std::string text;
        double version;
        bool weights;
        long useModeOfTwo;
    } cases[] = {
        {"6.2", text, 6.2, true, 1},
        {"6.1", replaced(text, "RESULTS 6.2", "RESULTS 6.1"), 6.1, true, 1},
        {"2.0 has no weighting block", replaced(withoutWeights, "RESULTS 6.2", "RESULTS 2.0"), 2.0, false, 1},
        {"10.0 sorts before 2.0", replaced(withoutWeights, "RESULTS 6.2", "RESULTS 10.0"), 6.2, false, 1},
        {"LF line ends", lineFeeds, 6.2, true, 1},
        {"no use mode", replaced(text, " 0 1\r\n", " 0\r\n"), 6.2, true, 0},
        {"trailing blanks", replaced(text, " 0 1\r\n", " 0 1  \r\n"), 6.2, true, 1},
        {"no use mode, trailing blank", replaced(text, " 0 1\r\n", " 0 \r\n"), 6.2, true, 0},
        {"the flags line is not tested", replaced(text, "weighting-flags", "anything-at-all"), 6.2, true, 1},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        ZELDClusteringResult* back = nullptr;
        EXPECT_EQ(0, readOld(back, c.text)) << c.name;
        std::unique_ptr<ZELDClusteringResult> owner(back);
        EXPECT_EQ(c.version, back->version) << c.name;
        EXPECT_EQ(c.weights, back->discrFieldWeights != nullptr) << c.name;
        EXPECT_EQ(0.25, back->clusterSimilarities.getValue(1, 2)) << c.name;
        ASSERT_NE(nullptr, back->partitions) << c.name;
        ASSERT_EQ(3, back->partitions->size()) << c.name;
        EXPECT_EQ(c.useModeOfTwo, static_cast<const ZELDCluster*>(back->partitions->get(1))->useMode) << c.name;
        EXPECT_EQ(0, static_cast<const ZELDCluster*>(back->partitions->get(1))->discrFieldCondorcetValues->size())
            << c.name;
    }
}

// A cut or damaged file ends with 2038 and -2, never with zeros passed off as
// data; counts are refused before anything is allocated.
TEST(ClusteringOldFile, DamagedFilesAreRefused) {
    Model model;
    const std::string text = oldForm(model);
    // These four marks divide the text in reading order: the similarity matrix, the continuous
    // distance units with their count 2 in front, the accuracy 0.5 followed by the 4 passes, and
    // the value 1.5 of cluster "one" followed by its use mode.
    size_t matrixAt = text.find("2 2 1\r\n");
    size_t unitsAt = text.find("2 0 10 20");
    size_t accuracyAt = text.find("0.5\r\n4\r\n");
    size_t clusterAt = text.find(" 1.5 0");
    // The offsets put each cut at a chosen place. matrixAt + 9 passes the 7 characters of the
    // header "2 2 1\r\n" and ends in the first row; unitsAt + 5 leaves "2 0 1", so the number 10
    // is cut in half; accuracyAt + 5 keeps exactly "0.5\r\n" and loses the passes. A count of -1
    // stands for an absent array, so -5 is the case below the lowest count allowed.
    struct Case { const char* name; std::string text; std::string step; } cases[] = {
        {"cut before the matrix (step 5)", text.substr(0, matrixAt), "(5)"},
        {"cut in the matrix", text.substr(0, matrixAt + 9), "(5)"},
        {"cut in the arrays (step 6)", text.substr(0, unitsAt + 5), "(6)"},
        {"cut before the accuracy (step 7)", text.substr(0, accuracyAt), "(7)"},
        {"cut before the passes", text.substr(0, accuracyAt + 5), "(7)"},
        {"cut before the clusters (step 8)", text.substr(0, clusterAt), "(8)"},
        {"cut in a cluster's arrays", text.substr(0, clusterAt + 10), "(8)"},
        {"a huge count", replaced(text, "2 0 10 20", "999999999 0 10 20"), "(6)"},
        {"a count below -1", replaced(text, "2 0 10 20", "-5 0 10 20"), "(6)"},
        {"a word for a number", replaced(text, "0.5\r\n4\r\n", "high\r\n4\r\n"), "(7)"},
        {"a word for the use mode", replaced(text, " 1.5 0", " 1.5 both"), "(8)"},
        {"a weighting type that is no integer", replaced(text, "2 0 2 3\r\n", "2 0 2 x\r\n"), "(4)"},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        ZELDClusteringResult* back = nullptr;
        EXPECT_EQ(-2, readOld(back, c.text)) << c.name;
        std::unique_ptr<ZELDClusteringResult> owner(back);
        EXPECT_EQ(2038, messages.number()) << c.name;
        // The first message argument names the step at which the reading stopped, so each case
        // also checks that the damage is noticed where it lies and not some steps later.
        EXPECT_NE(std::string::npos, messages.arg(1).find(c.step)) << c.name << ": " << messages.arg(1);
    }
    MessageScope messages;
    ZELDClusteringResult* back = nullptr;
    // A wrong keyword on the first line is told apart from damage further on: it gives 2001 and
    // not 2038.
    EXPECT_EQ(-2, readOld(back, replaced(text, "ZEL-CLUSTERING-RESULTS", "ZEL-CLUSTERING-RESULT")));
    delete back;
    EXPECT_EQ(2001, messages.number());
}

TEST(ClusteringOldFile, VersionOneFilesHaveNoHeaderAndClustersOfBothLists) {
    // One partition; fields continuous, categorical, numeric (as the
    // statistics sections of version 1 hold them).
    const std::string head = "\r\nold result\r\n2 3\r\n0.5\r\n0\r\n-1\r\npart one\r\n8 5 \r\n";
    const std::string v10 = "ZEL-CLUSTERING-RESULTS 1.0" + head +
                            "len\r\n1\r\n3 0 30 1 25 60 1400 2 3 3\r\n2 20 30 500 1 2 1\r\n"
                            "kind\r\n0\r\n2 values\r\nA\r\nB\r\n0\r\n5 3\r\n3 2\r\n"
                            "num\r\n2\r\n2 1.5 2.5\r\n1 description\r\none and a half\r\n4 4\r\n2 3\r\n"
                            "2.5\r\n";
    // Compared with 1.0, the count lines carry an extra number in front, 9 or 6; the number below
    // kind is 5 and not 0, the one below num is 4 and not 2; and the count of categories stands
    // alone, without the word "values". Both texts still have to give the same result.
    const std::string v11 = "ZEL-CLUSTERING-RESULTS 1.1" + head +
                            "len\r\n1\r\n3 0 30 1 25 60 1400 9 2 3 3\r\n2 20 30 500 6 1 2 1\r\n"
                            "kind\r\n5\r\n2\r\nA\r\nB\r\n0\r\n9 5 3\r\n6 3 2\r\n"
                            "num\r\n4\r\n2 1.5 2.5\r\n0\r\n9 4 4\r\n6 2 3\r\n"
                            "2.5\r\n";
    for (const std::string* text : {&v10, &v11}) {
        MessageScope messages;
        ZELDClusteringResult* back = nullptr;
        ASSERT_EQ(0, readOld(back, *text)) << messages.number();
        std::unique_ptr<ZELDClusteringResult> owner(back);
        // A version 1 file has no result type, so code that chooses by type has to cope with
        // ZEL_NO_RESULT_TYPE.
        EXPECT_EQ(ZEL_NO_RESULT_TYPE, back->resultType);
        EXPECT_STREQ("old result", back->name);
        ASSERT_EQ(1, back->partitions->size());
        const ZELDCluster* cluster = static_cast<const ZELDCluster*>(back->partitions->get(0));
        EXPECT_STREQ("part one", cluster->name);
        EXPECT_EQ(2.5, cluster->clusterValue);
        EXPECT_EQ(ZEL_CLUSTER_BOTH, cluster->useMode);
        // The array exists but is empty, so its size can be asked for without a test for null.
        EXPECT_EQ(0, cluster->contFieldCondorcetValues->size());
        EXPECT_EQ(1, back->clustersForApplication->size());
        EXPECT_EQ(1, back->clustersForVisualization->size());
        EXPECT_EQ(nullptr, back->discrFieldWeights);
    }
    MessageScope messages;
    ZELDClusteringResult* back = nullptr;
    // The keyword is right here but the version is not one the reader knows, which gives 2002 with
    // the version text as its argument.
    EXPECT_EQ(-2, readOld(back, replaced(v10, "RESULTS 1.0", "RESULTS 1.2")));
    delete back;
    EXPECT_EQ(2002, messages.number());
    EXPECT_EQ("1.2", messages.arg(1));
    std::string cut = v10.substr(0, v10.size() - 5);   // no cluster value
    EXPECT_EQ(-2, readOld(back, cut));
    delete back;
    EXPECT_EQ(2038, messages.number());
}

// Over 42 buckets without limits the statistics keep buckets in order of
// first use; the Partition's Arrays still go in bucket order and read back
// into the same histogram.
TEST(ClusteringPMML, PartitionOfFiftyBucketsRoundTrips) {
    MessageScope messages;
    // Fifty buckets of width 1 between 0 and 50, with the values out of order and 3.5 given twice.
    // The values -1 and 60 lie outside the limits on either side. Being declared before result,
    // the field is destroyed after it.
    std::unique_ptr<ZELNumericField> wide(
        zeltest::continuousField("wide", 50, 0, 50, {45.5, 3.5, 20.5, 3.5, 49.5, -1, 60, 0.5}));
    ASSERT_NE(nullptr, wide->contStatistics->bucketIndex);   // hashed storage
    TestClustering result;
    ZELArray<ZELNumericField*> continuous(nullptr, 2);
    continuous.addAsLast(wide.get());
    ASSERT_EQ(0, result.initialize(&continuous, nullptr, nullptr, nullptr));
    result.resultType = ZEL_DEMOGRAPHIC_CLUSTERING_RESULT;
    ZELContinuousStatistics copy(*wide->contStatistics);
    ZELArray<ZELContinuousStatistics*> stats(nullptr, 2);
    stats.addAsLast(&copy);
    short status = 0;
    new ZELDCluster(status, "c", &result, &stats, nullptr, ZEL_CLUSTER_BOTH);
    ASSERT_EQ(0, status);
    std::ostringstream text;
    {
        ZELUXMLostream out(text);
        ASSERT_EQ(0, result.saveResultsXML(out));
    }
    ZELDClusteringResult back;
    ASSERT_EQ(0, readDocument(back, text.str())) << messages.number();
    const ZELContinuousStatistics* read = back.clustersForApplication->get(0)->continuousStatistics->get(0);
    // Buckets 1 to 50 cover the range, and 0 and 51 take the values below and above it, so the
    // loop also checks the places of -1 and 60.
    for (long b = 0; b <= 51; ++b) {
        EXPECT_EQ(copy.getFrequency(b), read->getFrequency(b)) << "bucket " << b;
        EXPECT_EQ(copy.getValuesSum(b), read->getValuesSum(b)) << "bucket " << b;
    }
    // Bucket 1 covers 0 to 1, so 3.5 belongs to bucket 4, which holds both of its occurrences.
    EXPECT_EQ(2, read->getFrequency(4L));
}

// The categories "\u00e4" and "\u00f6" (UTF-8 in the document).
std::string umlautModel() {
    Model model;
    return replaced(replaced(model.document(16), "value=\"red\"", "value=\"\xc3\xa4\""), "value=\"green\"",
                    "value=\"\xc3\xb6\"");
}

// What a thread reads of the model with the given code page.
struct Opened {
    short status = -9;
    std::vector<std::string> colors;
    long clusters = -1;
    std::vector<double> weights;
    bool operator==(const Opened&) const = default;
};

Opened openWith(const std::string& text, const char* codePage) {
    Opened opened;
    zeltest::CodePageContext codePageContext(codePage);
    ZELDMemData data{text.data(), static_cast<unsigned>(text.size()), "umlauts"};
    {
        ZELDClusteringResult result;
        opened.status = result.loadResults(data, &codePageContext.context);
        // A refused model is not looked into, so its opening keeps an empty color list and a
        // cluster count of -1.
        if (opened.status >= 0) {
            std::unique_ptr<ZELArray<char*>> values(result.discreteFields->get(0)->getAllStringValues());
            for (long i = 0; values != nullptr && i < values->size(); ++i) {
                opened.colors.push_back(values->get(i));
                // The strings belong to the caller as well as the array. The unique_ptr frees only
                // the array, so each string is deleted here, after push_back has copied it.
                delete[] values->get(i);
            }
            opened.clusters = result.clustersForApplication->size();
            opened.weights = valuesOf(result.discrFieldWeights);
        }
    }
    return opened;
}

// The same two letters come back as one byte each in ISO-8859-1 and two bytes each in UTF-8.
// US-ASCII has no code for them, and the whole model is then refused rather than read with a
// substitute character; message 2517 names the element, the attribute and the code page.
TEST(ClusteringPMML, CategoriesAreReadWithoutLossOrNotAtAll) {
    const std::string text = umlautModel();
    struct Case { const char* codePage; short status; std::vector<std::string> colors; } cases[] = {
        {"ISO-8859-1", 0, {"\xe4", "\xf6", "blue"}},
        {"UTF-8", 0, {"\xc3\xa4", "\xc3\xb6", "blue"}},
        {"US-ASCII", -2, {}},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        Opened opened = openWith(text, c.codePage);
        EXPECT_EQ(c.status, opened.status) << c.codePage;
        EXPECT_EQ(c.colors, opened.colors) << c.codePage;
        if (c.status < 0) {
            EXPECT_EQ(2517, messages.number());
            EXPECT_EQ("Value", messages.arg(1));
            EXPECT_EQ("value", messages.arg(2));
            EXPECT_EQ("US-ASCII", messages.arg(3));
        }
    }
}

TEST(ClusteringPMML, EightThreadsOpenOneModelAsOneThreadDoes) {
    const std::string text = umlautModel();
    Opened expected[2];
    const char* codePages[2] = {"ISO-8859-1", "UTF-8"};
    // The expected openings are made one after the other before any thread starts, and must
    // succeed, so that the threads are not compared with a failed reading.
    for (int k = 0; k < 2; ++k) {
        MessageScope messages;
        expected[k] = openWith(text, codePages[k]);
        ASSERT_EQ(0, expected[k].status);
    }
    std::vector<Opened> results = zeltest::openOnEightThreads<Opened>(
        codePages, [&text](const char* codePage) { return openWith(text, codePage); });
    // Even threads are compared with the ISO-8859-1 opening and odd ones with the UTF-8 opening.
    // If threads shared a code page, the bytes in colors would differ.
    for (int t = 0; t < 8; ++t) EXPECT_TRUE(expected[t % 2] == results[static_cast<size_t>(t)]) << "thread " << t;
}

TEST(ClusteringPMML, AMissingClusteringFieldDoesNotFailTheModel) {
    MessageScope messages;
    Model model;
    std::string text = model.document();
    size_t start = text.find("<ClusteringField field=\"income\"");
    // The element has no content, so the first "/>" after its start is its end, and the 2 steps
    // over those characters.
    size_t end = text.find("/>", start) + 2;
    ZELDClusteringResult back;
    EXPECT_EQ(0, readDocument(back, text.substr(0, start) + text.substr(end)));
    EXPECT_EQ(2, back.clustersForApplication->size());
    // Only the weight of age is left, as the array has no place for a field without a
    // ClusteringField element.
    EXPECT_EQ(1, back.contFieldWeights->size());
}

// A fractional default written by the clustering writer is read back by the
// clustering reader.
TEST(ClusteringPMML, AFractionalMatrixDefaultSurvivesWriteAndRead) {
    MessageScope messages;
    Model model;
    ZELDSymmMatrix<double> half(3);
    half.setDiagDefault(0.5);
    half.setOffDiagDefault(0.125);
    // Replaces the fixture's matrix for color. Both defaults are sums of powers of two, so they
    // can be compared exactly after the reading.
    model.result.setComparisonMatrix(0, &half);
    std::string text = model.document();
    EXPECT_NE(std::string::npos, text.find("diagDefault=\"0.5\" offDiagDefault=\"0.125\"")) << text;
    ZELDClusteringResult back;
    ASSERT_EQ(0, readDocument(back, text));
    const ZELDMatrix<double>* m = back.comparisonMatrices->get(0);
    EXPECT_EQ(0.5, m->getDiagDefault());
    EXPECT_EQ(0.125, m->getOffDiagDefault());
    // No cell was set, so the element falls back to the diagonal default that was read.
    EXPECT_EQ(0.5, m->getElement(2, 2));
}

TEST(ClusteringOldFile, ConstructorsReadTheNamedFile) {
    MessageScope messages;
    Model model;
    zeltest::TempFile file(".res");
    // The extra line follows the last cluster. The reader does not refuse it but keeps it
    // unchanged, line end included, in resultRest.
    zeltest::writeFile(file.path, oldForm(model) + "rest of the file\r\n");
    short status = 1;
    ZELDClusteringResult byName(status, file.path.c_str());
    EXPECT_EQ(0, status);
    ASSERT_NE(nullptr, byName.partitions);
    EXPECT_EQ(3, byName.partitions->size());
    ASSERT_NE(nullptr, byName.resultRest);
    EXPECT_STREQ("rest of the file\r\n", byName.resultRest);

    // The stream is handed over unopened, so the constructor has to open the named file with it
    // before reading.
    std::ifstream in;
    ZELDClusteringResult byStream(status, file.path.c_str(), in);
    EXPECT_EQ(0, status);
    EXPECT_EQ(3, byStream.partitions->size());

    // A file that cannot be opened gives the same status and message number as a damaged one, and
    // the object can still be destroyed normally.
    ZELDClusteringResult missing(status, (file.path + ".none").c_str());
    EXPECT_EQ(-2, status);
    EXPECT_EQ(2038, messages.number());
}

}  // namespace zel_clustering_result_test
