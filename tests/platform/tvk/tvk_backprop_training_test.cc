// Training of the back-propagation network: learning a separable problem,
// reproducible weights, run mode 1, error factors, epoch figures, adaptive
// learning and the file save.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tvk/tvk_backprop.h"
#include "tests/platform/tvk/tvk_test_util.h"

namespace tvk_backprop_training_test {

struct Sample {
    std::vector<double> inputs;
    long unit;   // the target unit
};

// Two classes, separable through the origin (the units have no bias).
const std::vector<Sample> kSeparable = {
    {{1.0, 0.0}, 0}, {{0.0, 1.0}, 1}, {{0.9, 0.2}, 0},
    {{0.1, 0.8}, 1}, {{0.7, 0.3}, 0}, {{0.3, 0.9}, 1},
};

// A 2-3-2 network linked to a buffer of inputs and one-hot target cells.
struct Trainer {
    explicit Trainer(unsigned long long seed = TVK_DEFAULT_SEED)
        : net(IString("net")), buffer(IString("OutputBuffer")) {
        net.setErrHandler(recordError);
        net.setRandomSeed(seed);
        EXPECT_EQ(0, net.setNetArchitecture(2, 3, 0, 0, 2, 0));
        buffer.setSize(4);
        EXPECT_EQ(0, net.linkInputBuffer(&buffer));
        net.setLearnParameters(0.5, 0.5);
        net.applyMode = 0;
    }
    // One epoch over the samples; endEpoch's answer.
    int epoch(const std::vector<Sample>& samples) {
        EXPECT_EQ(0, net.beginEpoch());
        for (const Sample& s : samples) {
            buffer.initialize();
            for (size_t i = 0; i < s.inputs.size(); ++i) buffer.getData()[i] = s.inputs[i];
            buffer.getData()[2 + s.unit] = 1.0;
            EXPECT_EQ(0, net.process());
        }
        return net.endEpoch();
    }
    std::vector<double> weights(int layer) const {
        const double* w = net.getWeights(layer);
        return std::vector<double>(w, w + net.getWeightCount(layer));
    }
    BackPropNetwork net;
    TVKFloatBuffer buffer;
};

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::string saved(BackPropNetwork& net) {
    std::ostringstream out;
    EXPECT_EQ(1, net.save(out));
    return out.str();
}

TEST(BackPropTraining, LearnsASeparableProblemWithinFortyEpochs) {
    Trainer t;
    int epochs = 0;
    while (epochs < 40 && (epochs == 0 || t.net.getAccuracy() < 100.0)) {
        EXPECT_EQ(0, t.epoch(kSeparable));
        ++epochs;
    }
    EXPECT_EQ(100.0, t.net.getAccuracy()) << "after " << epochs << " epochs";
    EXPECT_EQ(0.0, t.net.getErrorPercent());
    EXPECT_EQ(0.0, t.net.getNoDecisionPercent());
    EXPECT_EQ(epochs, t.net.getEpochCount());
    EXPECT_LT(t.net.getErrorFigure(), 25.0);
    EXPECT_TRUE(takeErrorNumbers().empty());
}

TEST(BackPropTraining, TheSameSeedGivesTheSameWeights) {
    Trainer a, b, other(TVK_DEFAULT_SEED + 1);
    EXPECT_TRUE(sameBits(a.weights(1), b.weights(1)));
    EXPECT_FALSE(sameBits(a.weights(1), other.weights(1)));
    for (double w : a.weights(1)) {
        EXPECT_GE(w, -0.5);
        EXPECT_LT(w, 0.5);
    }
    for (int i = 0; i < 5; ++i) {
        a.epoch(kSeparable);
        b.epoch(kSeparable);
    }
    EXPECT_TRUE(sameBits(a.weights(1), b.weights(1)));
    EXPECT_TRUE(sameBits(a.weights(2), b.weights(2)));
    // A new architecture reseeds: the first weights come back.
    Trainer fresh;
    ASSERT_EQ(0, a.net.setNetArchitecture(2, 3, 0, 0, 2, 0));
    EXPECT_TRUE(sameBits(fresh.weights(1), a.weights(1)));
}

TEST(BackPropTraining, RunModeOneChangesNoWeightButCounts) {
    Trainer t;
    t.net.applyMode = 1;
    const std::vector<double> w1 = t.weights(1), w2 = t.weights(2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, t.epoch(kSeparable));
    EXPECT_TRUE(sameBits(w1, t.weights(1)));
    EXPECT_TRUE(sameBits(w2, t.weights(2)));
    EXPECT_EQ(0, t.net.getEpochCount());   // test epochs are not training epochs
    EXPECT_DOUBLE_EQ(100.0, t.net.getAccuracy() + t.net.getErrorPercent() +
                                t.net.getNoDecisionPercent());
}

TEST(BackPropTraining, AnErrorFactorOfZeroStopsThatOutputsLearning) {
    Trainer t;
    ASSERT_EQ(0, t.net.setErrorFactor(1, 0.0));
    const std::vector<double> before = t.weights(2);
    for (int i = 0; i < 10; ++i) t.epoch(kSeparable);
    const std::vector<double> after = t.weights(2);
    // Output unit 1's incoming weights are the second row of layer 2.
    EXPECT_TRUE(sameBits(std::vector<double>(before.begin() + 3, before.end()),
                         std::vector<double>(after.begin() + 3, after.end())));
    EXPECT_FALSE(sameBits(std::vector<double>(before.begin(), before.begin() + 3),
                          std::vector<double>(after.begin(), after.begin() + 3)));
}

TEST(BackPropTraining, FiguresCountDecisionsAgainstTheTargetUnit) {
    // One output per input, weights 4 and -4: the unit of the larger input
    // wins. Threshold 0.9 leaves the near cases without decision.
    BackPropNetwork net(IString("net"));
    net.setErrHandler(recordError);
    ASSERT_EQ(0, net.setNetArchitecture(2, 0, 0, 0, 2, 0));
    const double w[] = {4, -4, -4, 4};
    ASSERT_EQ(0, net.setWeights(1, w, 4));
    net.threshold = 0.9;
    TVKFloatBuffer buffer(IString("b"));
    buffer.setSize(4);
    ASSERT_EQ(0, net.linkInputBuffer(&buffer));
    struct Record {
        double x0, x1;
        double t0, t1;
    } records[] = {
        {1.0, 0.0, 1, 0},   // right, decided
        {0.0, 1.0, 1, 0},   // wrong, decided
        {0.5, 0.4, 1, 0},   // no decision
        {0.0, 1.0, 0, 1},   // right
        {0.0, 1.0, 0, 0},   // no target unit: not counted
    };
    net.beginEpoch();
    for (const Record& r : records) {
        const double cells[] = {r.x0, r.x1, r.t0, r.t1};
        std::memcpy(buffer.getData(), cells, sizeof cells);
        ASSERT_EQ(0, net.process());
    }
    EXPECT_EQ(0, net.endEpoch());
    EXPECT_DOUBLE_EQ(50.0, net.getAccuracy());
    EXPECT_DOUBLE_EQ(25.0, net.getErrorPercent());
    EXPECT_DOUBLE_EQ(25.0, net.getNoDecisionPercent());
    EXPECT_GT(net.getErrorFigure(), 0.0);
    // An epoch without counted records.
    net.beginEpoch();
    EXPECT_EQ(0, net.endEpoch());
    EXPECT_EQ(0.0, net.getAccuracy());
    EXPECT_EQ(100.0, net.getNoDecisionPercent());
    EXPECT_EQ(100.0, net.getErrorFigure());
}

TEST(BackPropTraining, AdaptiveLearningCutsTheRateAndAsksForOneMoreEndEpoch) {
    Trainer t;
    t.net.setAdaptiveLearning(1, 0.02, 0.9);
    EXPECT_EQ(0, t.epoch(kSeparable));   // the first training epoch compares nothing
    // The same records with the other targets: the error rises.
    std::vector<Sample> flipped = kSeparable;
    for (Sample& s : flipped) s.unit = 1 - s.unit;
    for (int i = 0; i < 20; ++i) t.epoch(kSeparable);
    const double rate = t.net.getLearnRate();
    EXPECT_GT(rate, 0.02);   // falling errors raised it
    EXPECT_EQ(99, t.epoch(flipped));
    EXPECT_DOUBLE_EQ(rate * 0.7, t.net.getLearnRate());
    const long epochs = t.net.getEpochCount();
    EXPECT_EQ(0, t.net.endEpoch());   // the second call finishes the epoch
    EXPECT_EQ(epochs, t.net.getEpochCount());
    EXPECT_DOUBLE_EQ(rate * 0.7, t.net.getLearnRate());
    // A fixed rate never asks again.
    t.net.setLearnParameters(0.5, 0.5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, t.epoch(kSeparable));
        EXPECT_EQ(0, t.epoch(flipped));
    }
}

TEST(BackPropTraining, SaveToFileAndRestoreFromFileGiveTheNetworkBitForBit) {
    Trainer t;
    for (int i = 0; i < 7; ++i) t.epoch(kSeparable);
    t.net.threshold = 0.2;
    ASSERT_EQ(0, t.net.setErrorFactor(0, 1.0 / 3.0));
    const std::string path = ::testing::TempDir() + "tvk_backprop_training.net";
    ASSERT_EQ(1, t.net.saveToFile(path.c_str()));

    Trainer restored(7);
    restored.net.setLearnParameters(0.25, 0.125);
    ASSERT_EQ(1, restored.net.restoreFromFile(path.c_str()));
    EXPECT_TRUE(sameBits(t.weights(1), restored.weights(1)));
    EXPECT_TRUE(sameBits(t.weights(2), restored.weights(2)));
    EXPECT_EQ(saved(t.net), saved(restored.net));
    EXPECT_EQ(0, restored.net.applyMode);
    // Training settings stay the restoring network's own.
    EXPECT_EQ(0.25, restored.net.getLearnRate());
    EXPECT_EQ(7u, restored.net.getRandomSeed());
    std::remove(path.c_str());
    EXPECT_TRUE(takeErrorNumbers().empty());
}

TEST(BackPropTraining, AFileThatCannotBeWrittenOrOpenedFailsTheCall) {
    Trainer t;
    EXPECT_EQ(0, t.net.saveToFile("/nonexistent-dir/net.txt"));
    EXPECT_EQ(std::vector<long>{TVK_ERR_FILE}, takeErrorNumbers());
    EXPECT_EQ(0, t.net.saveToFile("/dev/full"));   // opens, but nothing can be written
    EXPECT_EQ(std::vector<long>{TVK_ERR_OUTPUT_FAILED}, takeErrorNumbers());
    EXPECT_EQ(0, t.net.restoreFromFile("/nonexistent-dir/net.txt"));
    EXPECT_EQ(std::vector<long>{TVK_ERR_FILE}, takeErrorNumbers());
}

}  // namespace tvk_backprop_training_test
