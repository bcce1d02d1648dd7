// Parameter files of clustering and value prediction: the shared
// clustering-and-prediction part, "demo-clustering", "neural-clustering",
// "value-prediction" and "neural-prediction".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/params/zel_clustering_parameters.h"
#include "kernel/params/zel_prediction_parameters.h"
#include "tests/kernel/params/zel_param_file_test.h"

namespace zel_clustering_prediction_parameters_test {

// Opens the inherited reset to the fixture, which calls it without an object because the
// parameters are static.
struct Demo : ZELDemoClusteringParameters {
    using ZELDemoClusteringParameters::reinitStaticVars;
};
struct Kohonen : ZELNeuralClusteringParameters {
    using ZELNeuralClusteringParameters::reinitStaticVars;
};
// Besides the reset, this opens the option check, so that the quantile test can run it on plain
// strings without writing a parameter file.
struct Prediction : ZELPredictionParameters {
    using ZELPredictionParameters::checkQuantilePowerOption;
    using ZELPredictionParameters::reinitStaticVars;
};

// These four wrappers give the readers the two-argument form that run() calls, with null as the
// third argument. As plain functions they can be passed to read() by name.
short readDemo(long c, char** v) { return ZELDemoClusteringParameters::readParameterFile(c, v, nullptr); }
short readKohonen(long c, char** v) { return ZELNeuralClusteringParameters::readParameterFile(c, v, nullptr); }
short readRbf(long c, char** v) { return ZELValuePredictionParameters::readParameterFile(c, v, nullptr); }
short readNeural(long c, char** v) { return ZELNeuralPredictionParameters::readParameterFile(c, v, nullptr); }

// A test passes one of the wrappers above to read() and then checks the static getters. shown()
// covers the way back, from the stored values to text that can be compared with a golden file.
class ClusPredFile : public ParamFileTest {
protected:
    void TearDown() override {
        // One reset for each clustering holder, and one for the prediction part that value
        // prediction and neural prediction share.
        Demo::reinitStaticVars();
        Kohonen::reinitStaticVars();
        Prediction::reinitStaticVars();
        ParamFileTest::TearDown();
    }
    // The reader is a template parameter, so one helper serves all four algorithms. Tests that
    // read twice reuse the file name, and the second text takes the place of the first.
    template <class Reader>
    short read(Reader reader, const std::string& name, const std::string& text) {
        return run(reader, writeFile(name, text));
    }
    // What the holder's show writes, with the scratch directory as @DIR@.
    template <class Show>
    std::string shown(Show show) {
        // The capture must be in place before show() runs, and its text is taken while it still
        // exists.
        ZELDiagnosticCapture capture;
        show();
        return withDirMarker(capture.text(), dir.path());
    }
};

TEST_F(ClusPredFile, DemoFixtureReadsSlotsAndShowsItsGoldenText) {
    // Both mappings are registered before the read, since the similarity lines are resolved by
    // name during parsing.
    ZELDValueMapping* one = ensureValueMapping("pd-sim-one");
    ZELDValueMapping* two = ensureValueMapping("pd-sim-two");
    ASSERT_EQ(0, read(readDemo, "demo.par", fixtureText("demo_clustering.par")));

    // Active {a, b} and supplementary {b, c}: each name once, in order.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), texts(ZELMiningParameters::getStatisticsFields()));
    // The position of a line decides its slot. The fixture has pd-sim-one, an empty line and
    // pd-sim-two, which gives the first mapping, null and the second mapping.
    ZELArray<ZELDValueMapping*>* slots = ZELDemoClusteringParameters::getSimMatrixVmps();
    ASSERT_NE(nullptr, slots);
    ASSERT_EQ(3, slots->size());
    EXPECT_EQ(one, slots->get(0));
    EXPECT_EQ(nullptr, slots->get(1));
    EXPECT_EQ(two, slots->get(2));
    EXPECT_EQ((std::vector<long>{1, 3}), values(ZELDemoClusteringParameters::getWeightingFlags()));
    EXPECT_EQ(2, ZELDemoClusteringParameters::getNPara());
    EXPECT_EQ(ZEL_OUTLIERS_AS_EXTREME_VALUES, ZELClusteringParameters::getOutlierTreatment());
    ASSERT_NE(nullptr, ZELClusteringParameters::getResult());
    EXPECT_EQ(10, static_cast<int>(ZELClusteringParameters::getResult()->resultType));

    EXPECT_EQ(fixtureText("demo_clustering_show.txt"), shown(ZELDemoClusteringParameters::show));
}

TEST_F(ClusPredFile, SimilarityMatrixSlotsFollowTheirLines) {
    ensureValueMapping("pd-sim-one");
    // Swaps the whole similarity block of the fixture. The pattern has to match it exactly, with
    // its leading blanks and its empty line, or the text would stay as it was. The new blocks do
    // not use pd-sim-two, so that mapping need not be registered here.
    auto file = [](const std::string& block) {
        return replaceAll(fixtureText("demo_clustering.par"), "similarity-matrix-vmps 3\n  pd-sim-one\n\npd-sim-two\n",
                          block);
    };
    // Empty lines at the end set no slot and do not count.
    ASSERT_EQ(0, read(readDemo, "demo.par", file("similarity-matrix-vmps 3\n\npd-sim-one\n\n")));
    ASSERT_NE(nullptr, ZELDemoClusteringParameters::getSimMatrixVmps());
    // Three lines are announced: empty, pd-sim-one, empty. The first becomes a null slot because a
    // name follows it, the last adds nothing, so the size is 2 and not 3.
    EXPECT_EQ(2, ZELDemoClusteringParameters::getSimMatrixVmps()->size());
    EXPECT_EQ(nullptr, ZELDemoClusteringParameters::getSimMatrixVmps()->get(0));

    // The first line resolves and the second does not. The failed read must also drop the slot
    // already filled, along with the result and the active fields read earlier.
    EXPECT_EQ(-2, read(readDemo, "demo.par", file("similarity-matrix-vmps 2\npd-sim-one\npd-no-such\n")));
    EXPECT_EQ(2016, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("pd-no-such", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_EQ(nullptr, ZELDemoClusteringParameters::getSimMatrixVmps());
    EXPECT_EQ(nullptr, ZELClusteringParameters::getResult());
    EXPECT_EQ(nullptr, ZELClusPredParameters::getActiveFields());
}

TEST_F(ClusPredFile, WeightingTypeComparesTypeAndFlag) {
    // The method answers 1 when the flag is the one that belongs to the type, otherwise 0:
    // ZEL_WEIGHTING_COMP_INFO goes with 3 and not with 1, ZEL_WEIGHTING_NONE with 0. It works on
    // its arguments alone, so no file is read.
    struct Case {
        ZEL_WeightingType type;
        long flag;
        int expected;
    } cases[] = {{ZEL_WEIGHTING_COMP_INFO, 3, 1}, {ZEL_WEIGHTING_COMP_INFO, 1, 0}, {ZEL_WEIGHTING_NONE, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ZELDemoClusteringParameters::weightingType(c.type, c.flag)) << c.type << " " << c.flag;
    }
}

TEST_F(ClusPredFile, NeuralClusteringFixtureAndItsResetValues) {
    ASSERT_EQ(0, read(readKohonen, "kohonen.par", fixtureText("neural_clustering.par")));
    EXPECT_EQ(ZEL_NETWORK_KOHONEN_MAP, ZELNeuralClusteringParameters::getNetworkModel());
    EXPECT_EQ(3, ZELNeuralClusteringParameters::getNbOfNetworkRows());
    // Absent optional keywords give null names and weights.
    EXPECT_EQ(nullptr, ZELClusteringParameters::getFieldWeights());
    EXPECT_EQ(nullptr, ZELClusteringParameters::getSegmentOutputField());
    EXPECT_EQ(nullptr, ZELClusteringParameters::getSecondScoreField());
    EXPECT_EQ(fixtureText("neural_clustering_show.txt"), shown(ZELNeuralClusteringParameters::show));

    // Both lines change together. normalize-data 0 is read before the unknown model stops the
    // read, so the 1 expected below proves that the reset ran after the 0 was stored.
    std::string broken = replaceAll(fixtureText("neural_clustering.par"), "normalize-data 1\nnetwork-model kohonen-map",
                                    "normalize-data 0\nnetwork-model som");
    EXPECT_EQ(-2, read(readKohonen, "kohonen.par", broken));
    EXPECT_EQ(2002, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(1, ZELNeuralClusteringParameters::normalizeData());
    // The reset value is back-propagation, not the Kohonen map, even though this is the clustering
    // holder.
    EXPECT_EQ(ZEL_NETWORK_BACK_PROPAGATION, ZELNeuralClusteringParameters::getNetworkModel());
    EXPECT_EQ(0, ZELNeuralClusteringParameters::getNbOfNetworkRows());
    EXPECT_EQ(nullptr, ZELClusteringParameters::getInputResultFile());
    EXPECT_EQ(nullptr, ZELMiningParameters::getStatisticsFields());
}

TEST_F(ClusPredFile, ValuePredictionFixtureTakesQuantilesFromTheOption) {
    ASSERT_EQ(0, read(readRbf, "rbf.par", fixtureText("value_prediction.par")));
    // The quantiles line of the fixture lists 0.25 and 0.75. The three limits expected here come
    // from the -quantiles option, which replaces that list instead of adding to it.
    EXPECT_EQ((std::vector<double>{0.1, 0.5, 0.9}), values(ZELPredictionParameters::getQuantileLimits()));
    // The predicted field is also an active field: listed once.
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), texts(ZELMiningParameters::getStatisticsFields()));
    EXPECT_EQ((std::vector<std::string>{"low", "high"}), texts(ZELValuePredictionParameters::getPredictedValues()));
    ASSERT_NE(nullptr, ZELPredictionParameters::getResult());
    EXPECT_EQ(fixtureText("value_prediction_show.txt"), shown(ZELValuePredictionParameters::show));
}

TEST_F(ClusPredFile, NeuralPredictionInApplicationModeAndAfterAFailure) {
    ASSERT_EQ(0, read(readNeural, "np.par", fixtureText("neural_prediction.par")));
    // No "predicted-field" in application mode; "in-fraction" follows.
    EXPECT_EQ(nullptr, ZELPredictionParameters::getPredictedField());
    // With no predicted field to append, the list ends with the fields that were read.
    EXPECT_EQ((std::vector<std::string>{"x", "z"}), texts(ZELMiningParameters::getStatisticsFields()));
    EXPECT_EQ(ZEL_FEEDBACK_FROM_OUTPUT_LAYER, ZELNeuralPredictionParameters::getFeedbackType());
    EXPECT_EQ(fixtureText("neural_prediction_show.txt"), shown(ZELNeuralPredictionParameters::show));

    // The unknown word makes the read fail after the good read above has filled the statics.
    std::string broken = replaceAll(fixtureText("neural_prediction.par"), "increasing-bucket-sizes", "clipped");
    EXPECT_EQ(-2, read(readNeural, "np.par", broken));
    // Neural prediction resets to the default model, whereas neural clustering resets to
    // back-propagation.
    EXPECT_EQ(ZEL_NETWORK_DEFAULT_MODEL, ZELNeuralPredictionParameters::getNetworkModel());
    EXPECT_EQ(0, ZELNeuralPredictionParameters::getNbHiddenUnits1());
    EXPECT_EQ(0, ZELNeuralPredictionParameters::getNormalizeData());
    EXPECT_EQ(0.0, ZELNeuralPredictionParameters::getDecayFactor());
    EXPECT_EQ(ZEL_FEEDBACK_NONE, ZELNeuralPredictionParameters::getFeedbackType());
    EXPECT_EQ(0, ZELPredictionParameters::getMaxNumberOfPasses());
    EXPECT_EQ(nullptr, ZELPredictionParameters::getResult());
    EXPECT_EQ(nullptr, ZELPredictionParameters::getQuantileLimits());
    // The first read was in application mode, so training shows that the reset reached the shared
    // part too.
    EXPECT_EQ(ZEL_USE_TRAINING, ZELClusPredParameters::getUseMode());
}

// The input result file, which scoring threads read, is taken and reset.
TEST_F(ClusPredFile, NeuralPredictionInputResultFileIsTakenAndReset) {
    // The fixture has no such line, so the optional keyword is put in just before in-fraction, the
    // place where the reader looks for it.
    const std::string text = replaceAll(fixtureText("neural_prediction.par"), "in-fraction 1",
                                        "input-result-file old.res\nin-fraction 1");
    ASSERT_EQ(0, read(readNeural, "np.par", text));
    // The member is read with load() and then through its getter; both must give the same name.
    EXPECT_STREQ("old.res", ZELPredictionParameters::pcvInputResultFile.load());
    EXPECT_STREQ("old.res", ZELPredictionParameters::getInputResultFile());
    // The reset is called directly here, so the null below does not depend on a failing read.
    Prediction::reinitStaticVars();
    EXPECT_EQ(nullptr, ZELPredictionParameters::pcvInputResultFile.load());
}

TEST_F(ClusPredFile, QuantileOptionReplacesTheLimits) {
    // Once -quantiles is found, the words after it are scanned to the end and those that are whole
    // numbers are kept. "0.25 -foo 7" gives 0.25 and 7, while the 1 before the option is not
    // taken. In "1,5 x2 .5" only .5 counts. The bare option replaces the limits with an empty
    // list; without the option, or with null, they stay.
    struct Case {
        const char* options;
        bool replaced;
        std::vector<double> limits;
    } cases[] = {
        {"-quantiles 0.1;0.5;0.9", true, {0.1, 0.5, 0.9}},
        {"-x 1\n-quantiles 0.25 -foo 7", true, {0.25, 7}},
        {"-quantiles", true, {}},
        {"-quantiles 1,5 x2 .5", true, {0.5}},
        {"-other 0.3", false, {}},
        {nullptr, false, {}},
    };
    for (const Case& c : cases) {
        // Every round starts with its own list holding 0.4, a value that is in none of the option
        // strings, so finding it afterwards means the list was left alone.
        auto* read = new ZELArray<double>(0.0, 2);
        read->addAsLast(0.4);
        ZELPredictionParameters::pcvQuantileLimits = read;
        Prediction::checkQuantilePowerOption(c.options);
        ASSERT_NE(nullptr, ZELPredictionParameters::getQuantileLimits());
        // For cases that replace nothing, the limits given in the table are ignored and the
        // starting list is expected.
        std::vector<double> expected = c.replaced ? c.limits : std::vector<double>{0.4};
        EXPECT_EQ(expected, values(ZELPredictionParameters::getQuantileLimits())) << (c.options ? c.options : "null");
        // Clears the limits so that no list is carried into the next round.
        Prediction::reinitStaticVars();
    }
}

// The status file that a successful common part starts stays open for the
// run (a process-wide file); these files name none, so only the parameter
// stream is counted.
TEST_F(ClusPredFile, FailedReadsCloseTheParameterStream) {
    auto noStatusFile = [](const std::string& text) {
        return replaceAll(text, "status-file @DIR@/status.txt", "status-file");
    };
    // The first text announces three quantiles but gives two; the second has use-mode without its
    // word. One fails in the prediction part, the other in the part shared with clustering.
    std::string broken[] = {
        noStatusFile(replaceAll(fixtureText("value_prediction.par"), "quantiles 2 0.25 0.75", "quantiles 3 0.25 0.75")),
        noStatusFile(replaceAll(fixtureText("neural_clustering.par"), "use-mode test", "use-mode")),
    };
    for (const std::string& text : broken) {
        closeStatusFile();
        long before = openDescriptorCount();
        // The algorithm name in the text decides which reader and which file name are used.
        EXPECT_EQ(-2, text.find("value-prediction") != std::string::npos ? read(readRbf, "rbf.par", text)
                                                                        : read(readKohonen, "kohonen.par", text));
        // Messages are shut down before the second count, so that an open message file does not
        // show up as a difference.
        ZELMsg::exit();
        EXPECT_EQ(before, openDescriptorCount());
    }
}

}  // namespace zel_clustering_prediction_parameters_test
