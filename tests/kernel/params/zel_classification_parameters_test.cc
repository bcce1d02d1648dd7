// Parameter files of the classification algorithms: the classification part,
// "neural-classification" and "tree-classification".
#include "kernel/params/zel_classification_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/params/zel_value_mapping.h"
#include "tests/kernel/params/zel_param_file_test.h"

namespace zel_classification_parameters_test {

// The using-declaration makes the inherited reset callable from the tests. The parameters are
// static, so no Neural object is ever needed, and whatever one read stores is still there for the
// next read or test until a reset runs.
struct Neural : ZELNeuralClassifParameters {
    using ZELNeuralClassifParameters::reinitStaticVars;
};

// The tree holder's reset is private; a read that fails at once runs it.
struct Tree : ZELTreeClassifParameters {};

// The common header of a classification file, then the given lines.
std::string classification(const std::string& algorithm, const std::string& rest) {
    // last-message-file, trace-file and status-file stand without a value, so only the message log
    // is named. The `rest` text follows directly, so its first line must be the keyword that comes
    // after status-file.
    return "Version 6.0\nsettings-name run\nalgorithm " + algorithm +
           "\nmessage-file @DIR@/msg.log\nlast-message-file\ntrace-file\ntrace-level 0\nstatus-file\n" + rest;
}

// The tree-specific lines, in the order the reader takes them; they go after the whole
// classification part. A list starts with its count: "attribute-weights 1 2.5" is one weight of
// 2.5.
const char* kTreeTail =
    "treetype pruned-tree\nproduce-distribution 1\nproduce-unpruned-tree 0\nmax-tree-depths 3\n"
    "purity 0.5\nmin-nb-records-per-node 2\nattribute-weights 1 2.5\n";

// Each read writes its text to a file and hands that to the reader through run(). In these tests a
// read returns 0 on success and -2 on failure.
class ClassificationFile : public ParamFileTest {
protected:
    void TearDown() override {
        // This also clears the classification values that tree reads share with neural ones, so
        // they do not leak into the next test.
        Neural::reinitStaticVars();
        ParamFileTest::TearDown();
    }
    short readNeural(const std::string& text) {
        // run() calls a reader with a count and an argument vector, so the lambda supplies null
        // for the third parameter.
        return run([](long c, char** v) { return ZELNeuralClassifParameters::readParameterFile(c, v, nullptr); },
                   writeFile("neural.par", text));
    }
    short readTree(const std::string& text) {
        return run([](long c, char** v) { return ZELTreeClassifParameters::readParameterFile(c, v, nullptr); },
                   writeFile("tree.par", text));
    }
    std::string golden(const std::string& name) { return fixtureText(name); }
};

TEST_F(ClassificationFile, NeuralFixtureReadsAndShowsItsGoldenText) {
    // The mapping must be registered before the read, because the reader looks the name up while
    // it parses and fails on an unknown one.
    ZELDValueMapping* weights = ensureValueMapping("pc-error-weights");
    ASSERT_NE(nullptr, weights);
    ASSERT_EQ(0, readNeural(fixtureText("neural_classification.par")));

    EXPECT_EQ(ZEL_USE_TRAINING, ZELClassificationParameters::getUseMode());
    // The required list form keeps leading blanks.
    EXPECT_EQ((std::vector<std::string>{"age", "income", " region"}),
              texts(ZELClassificationParameters::getInputFields()));
    EXPECT_STREQ("risk", ZELClassificationParameters::getClassField());
    // The statistics fields are the input fields in file order, followed by the class field.
    EXPECT_EQ((std::vector<std::string>{"age", "income", " region", "risk"}),
              texts(ZELMiningParameters::getStatisticsFields()));
    // The pointers are compared: the holder must refer to the registered mapping itself, not to a
    // copy.
    EXPECT_EQ(weights, ZELClassificationParameters::getErrorWeightVmp());
    EXPECT_STREQ((dir.path() + "/old.res").c_str(), ZELClassificationParameters::pcvInputResultFile.load());
    EXPECT_EQ(ZEL_NETWORK_BACK_PROPAGATION, ZELNeuralClassifParameters::getNetworkModel());
    EXPECT_DOUBLE_EQ(0.25, ZELNeuralClassifParameters::getWorstCaseClassifError());
    EXPECT_EQ(1.0, ZELNeuralClassifParameters::getComputeSensitivity());
    EXPECT_EQ(4, ZELNeuralClassifParameters::getNbHiddenUnits2());
    EXPECT_EQ(2, static_cast<int>(ZELNeuralClassifParameters::getOutlierTreatment()));

    // The capture has to exist before show() writes. The scratch directory is then turned back
    // into its marker, so that the golden text does not depend on where the test runs.
    ZELDiagnosticCapture capture;
    ZELNeuralClassifParameters::show();
    EXPECT_EQ(golden("neural_classification_show.txt"), withDirMarker(capture.text(), dir.path()));
}

TEST_F(ClassificationFile, TreeFixtureReadsAndShowsItsGoldenText) {
    ASSERT_EQ(0, readTree(fixtureText("tree_classification.par")));
    // Tree type, distributions and purity all differ here from their reset values (pruned tree, 1
    // and 0.0), so a match shows that they came from the file.
    EXPECT_EQ(ZEL_UNPRUNED_TREE, ZELTreeClassifParameters::getTreeType());
    EXPECT_EQ(0, ZELTreeClassifParameters::getProdDistributions());
    EXPECT_DOUBLE_EQ(0.95, ZELTreeClassifParameters::getPurity());
    EXPECT_EQ((std::vector<double>{1.5, 0.5}), values(ZELTreeClassifParameters::getAttributeWeights()));
    // The class field is also an input field: it is listed once.
    EXPECT_EQ((std::vector<std::string>{"age", "risk"}), texts(ZELMiningParameters::getStatisticsFields()));

    ZELDiagnosticCapture capture;
    ZELTreeClassifParameters::show();
    EXPECT_EQ(golden("tree_classification_show.txt"), withDirMarker(capture.text(), dir.path()));
}

TEST_F(ClassificationFile, ApplicationModeReadsNoClassField) {
    // The text goes from input-fields straight to output-fields; in training mode a class-field
    // line stands between them.
    std::string text = classification("tree-classification",
                                      "use-mode application\ninput-fields 2\na\nb\noutput-fields 1\nout\n"
                                      "result-file r\n") +
                       kTreeTail;
    ASSERT_EQ(0, readTree(text));
    EXPECT_EQ(nullptr, ZELClassificationParameters::getClassField());
    // With no class field to append, the statistics fields are just the input fields.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), texts(ZELMiningParameters::getStatisticsFields()));
    EXPECT_EQ((std::vector<std::string>{"out"}), texts(ZELClassificationParameters::getOutputFields()));
}

TEST_F(ClassificationFile, ErrorWeightMappingIsKeptSetOrRefused) {
    ZELDValueMapping* registered = ensureValueMapping("pc-weights-b");
    ASSERT_NE(nullptr, registered);
    // Builds a complete file in which only the mapping line varies, between result-file and
    // treetype. The argument must bring its own line end, or treetype would run into it; an empty
    // string leaves the keyword out.
    auto file = [](const std::string& vmpLine) {
        return classification("tree-classification",
                              "use-mode training\ninput-fields 1\na\nclass-field c\noutput-fields 0\n"
                              "result-file r\n" + vmpLine) +
               kTreeTail;
    };
    ASSERT_EQ(0, readTree(file("error-weight-vmp pc-weights-b\n")));
    EXPECT_EQ(registered, ZELClassificationParameters::getErrorWeightVmp());
    // Without this reset the next check could pass on the mapping kept from the read before.
    Neural::reinitStaticVars();
    // The name may also stand on the line after the keyword, and the blanks around it are dropped.
    ASSERT_EQ(0, readTree(file("error-weight-vmp\n  pc-weights-b  \n")));
    EXPECT_EQ(registered, ZELClassificationParameters::getErrorWeightVmp());
    // An empty name, and an absent keyword, keep the mapping of the last read.
    ASSERT_EQ(0, readTree(file("error-weight-vmp\n\n")));
    EXPECT_EQ(registered, ZELClassificationParameters::getErrorWeightVmp());
    ASSERT_EQ(0, readTree(file("")));
    EXPECT_EQ(registered, ZELClassificationParameters::getErrorWeightVmp());

    // An unknown name is an error, unlike an empty one: the read fails with 2016, names the
    // mapping, and the reset clears the one kept so far.
    EXPECT_EQ(-2, readTree(file("error-weight-vmp no-such-map\n")));
    EXPECT_EQ(2016, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("no-such-map", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_EQ(nullptr, ZELClassificationParameters::getErrorWeightVmp());
}

TEST_F(ClassificationFile, FailedTreeReadResetsTheWholeChain) {
    // A good read first fills the statics, so that the checks below see a reset and not values
    // that were never set.
    ASSERT_EQ(0, readTree(fixtureText("tree_classification.par")));
    std::string broken = replaceAll(fixtureText("tree_classification.par"), "purity 0.95", "purity high");
    EXPECT_EQ(-2, readTree(broken));
    EXPECT_EQ(2001, ZELMsg::getLastMessageNumber());   // at the next keyword
    // The reset state is not all zero: the tree type goes back to pruned and both output flags to
    // 1. The later checks go up the chain, from the tree values through the classification part to
    // the mining settings.
    EXPECT_EQ(ZEL_PRUNED_TREE, ZELTreeClassifParameters::getTreeType());
    EXPECT_EQ(1, ZELTreeClassifParameters::getProdDistributions());
    EXPECT_EQ(1, ZELTreeClassifParameters::getProdUnprunedTree());
    EXPECT_EQ(0, ZELTreeClassifParameters::getMaxTreeDepth());
    EXPECT_EQ(0.0, ZELTreeClassifParameters::getPurity());
    EXPECT_EQ(nullptr, ZELTreeClassifParameters::getAttributeWeights());
    EXPECT_EQ(nullptr, ZELClassificationParameters::getInputFields());
    EXPECT_EQ(nullptr, ZELClassificationParameters::getClassField());
    EXPECT_EQ(nullptr, ZELClassificationParameters::getResultFile());
    EXPECT_EQ(ZEL_USE_TRAINING, ZELClassificationParameters::getUseMode());
    EXPECT_EQ(nullptr, ZELMiningParameters::getStatisticsFields());
    EXPECT_EQ(nullptr, ZELMiningParameters::getSettingsName());
}

TEST_F(ClassificationFile, FailedNeuralReadResetsItsStatics) {
    ensureValueMapping("pc-error-weights");
    ASSERT_EQ(0, readNeural(fixtureText("neural_classification.par")));
    // An unknown word where a fixed set of words is allowed gives 2002, not the 2001 of a wrong
    // keyword.
    std::string broken = replaceAll(fixtureText("neural_classification.par"), "as-missing-values", "as-noise");
    EXPECT_EQ(-2, readNeural(broken));
    EXPECT_EQ(2002, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(ZEL_NETWORK_BACK_PROPAGATION, ZELNeuralClassifParameters::getNetworkModel());
    // The good read set this to 1.0, so 0.0 can only come from the reset.
    EXPECT_EQ(0.0, ZELNeuralClassifParameters::getComputeSensitivity());
    EXPECT_EQ(0, ZELNeuralClassifParameters::getNbHiddenUnits1());
    EXPECT_EQ(0.0, ZELNeuralClassifParameters::getMomentum());
    EXPECT_EQ(nullptr, ZELClassificationParameters::pcvInputResultFile.load());
    EXPECT_EQ(nullptr, ZELClassificationParameters::getErrorWeightVmp());
}

TEST_F(ClassificationFile, OptionalKeywordOutOfOrderFailsAtTheNextRequiredOne) {
    // The optional keywords are tried in a fixed order. Once options has been taken, memory-size
    // is no longer expected and is met where use-mode is due.
    std::string text = classification("tree-classification", "options\n0\n-x\nmemory-size 10\nuse-mode test\n");
    EXPECT_EQ(-2, readTree(text));
    EXPECT_EQ(2001, ZELMsg::getLastMessageNumber());
    // The first argument is the word found, the second the keyword that was due.
    EXPECT_STREQ("memory-size", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ("use-mode", ZELMsg::getLastMessageArg2().c_str());
}

TEST_F(ClassificationFile, FailedReadsCloseTheParameterStream) {
    // The reads break off at different depths: at an unknown mode in the shared part, in a field
    // list that announces two names and ends after one, and in the last tree line, which announces
    // three weights and gives two.
    const std::string texts[] = {
        classification("tree-classification", "use-mode sometimes\n"),
        classification("neural-classification", "use-mode test\ninput-fields 2\na\n"),
        classification("tree-classification", "use-mode test\ninput-fields 0\nclass-field c\noutput-fields 0\n"
                                               "result-file r\n") + "treetype pruned-tree\nproduce-distribution 1\n"
                                               "produce-unpruned-tree 1\nmax-tree-depths 1\npurity 1\n"
                                               "min-nb-records-per-node 1\nattribute-weights 3 1 2\n",
    };
    for (const std::string& text : texts) {
        // A status file left open by an earlier read would distort the count, so it is closed
        // before the count is taken.
        closeStatusFile();
        long before = openDescriptorCount();
        // Only the second text contains "neural", in its algorithm line, so the search picks the
        // matching reader.
        EXPECT_EQ(-2, text.find("neural") != std::string::npos ? readNeural(text) : readTree(text)) << text;
        // The header names a message file, so messages are shut down before the second count; what
        // remains to compare is the parameter stream.
        ZELMsg::exit();
        EXPECT_EQ(before, openDescriptorCount()) << text;
    }
}

}  // namespace zel_classification_parameters_test
