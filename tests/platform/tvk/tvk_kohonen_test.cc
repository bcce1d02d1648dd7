// The Kohonen map: scoring (winner, second unit, scores), architecture text,
// input link, stream round trip, damaged streams and training epochs.
#include "platform/tvk/tvk_kohonen.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/tvk/tvk_test_util.h"

namespace tvk_kohonen_test {

// NaN is unequal even to itself, so a row that expects it has to be checked with std::isnan; a
// tolerance comparison could not pass.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A map of the given size and weights, linked to its own buffer.
struct LinkedMap {
    // The order of the steps matters. The handler comes first so that a later refusal is recorded,
    // the sizes come before the weights because setWeights checks its count against them, and the
    // buffer gets its size before it is linked because linkInputBuffer refuses one with fewer
    // cells than the map has inputs. Failures are reported with EXPECT, since GoogleTest's ASSERT
    // macros cannot be used in a constructor.
    LinkedMap(long inputs, long rows, long columns, const std::vector<double>& weights)
        : map(IString("KMapNetwork")), buffer(IString("OutputBuffer")) {
        map.setErrHandler(recordError);
        EXPECT_EQ(0, map.setNetArchitecture(inputs, rows, columns));
        EXPECT_EQ(0, map.setWeights(weights.data(), static_cast<long>(weights.size())));
        buffer.setSize(inputs);
        // The link lasts: run() only writes new values into the same buffer, and process() picks
        // them up without another call here.
        EXPECT_EQ(0, map.linkInputBuffer(&buffer));
    }
    // The copy runs over inputs.size(), so inputs must not hold more values than the buffer has
    // cells. The results stay in the map's public fields, where the test reads them.
    void run(const std::vector<double>& inputs) {
        for (size_t i = 0; i < inputs.size(); ++i) buffer.getData()[i] = inputs[i];
        EXPECT_EQ(0, map.process());
    }
    KohonenMapNetwork map;
    TVKFloatBuffer buffer;
};

// Units of a 2 x 2 map over two inputs at the corners (0,0) (1,0) (0,1) (1,1).
const std::vector<double> kCorners = {0, 0, 1, 0, 0, 1, 1, 1};

// A score is the sum of the squared differences between a unit's weights and the inputs. For (0.9,
// 0.8) unit 3 at (1,1) gives 0.01 + 0.04 = 0.05, unit 1 at (1,0) gives 0.01 + 0.64 = 0.65 and unit
// 2 at (0,1) gives 0.81 + 0.04 = 0.85, so 3 wins and 1 is second.
TEST(KohonenMapNetwork, ScoresAreSquaredDistancesToTheNearestTwoUnits) {
    // In the 1 x 3 row the units score 0.08, 46.08 and 1.28, so the second unit lies beyond a far
    // worse one and a search must not stop at the winner's neighbour. When only one unit has a
    // usable score it is both winner and second; when none has, both units are -1 and both scores
    // are NaN.
    struct Case {
        const char* what;
        long rows, columns;
        std::vector<double> weights;
        std::vector<double> inputs;
        long winner;
        double winnerScore;
        long second;
        double secondScore;
    } cases[] = {
        {"near unit 3", 2, 2, kCorners, {0.9, 0.8}, 3, 0.01 + 0.04, 1, 0.01 + 0.64},
        {"on unit 1", 2, 2, kCorners, {1, 0}, 1, 0.0, 0, 1.0},
        {"tie goes to the lower unit", 2, 2, kCorners, {0.5, 0}, 0, 0.25, 1, 0.25},
        {"four-way tie", 2, 2, kCorners, {0.5, 0.5}, 0, 0.5, 1, 0.5},
        {"second found after the winner", 1, 3, {0, 0, 5, 5, 1, 1}, {0.2, 0.2}, 0, 0.08, 2, 1.28},
        {"one unit reports itself twice", 1, 1, {0.5, 0.5}, {1, 0.5}, 0, 0.25, 0, 0.25},
        {"a NaN weight never wins", 1, 2, {kNaN, 0, 1, 1}, {0, 0}, 1, 2.0, 1, 2.0},
        {"NaN inputs: no unit", 2, 2, kCorners, {kNaN, 0}, -1, kNaN, -1, kNaN},
    };
    for (const Case& c : cases) {
        LinkedMap m(2, c.rows, c.columns, c.weights);
        m.run(c.inputs);
        EXPECT_EQ(c.winner, m.map.winnerUnit) << c.what;
        EXPECT_EQ(c.second, m.map.secondUnit) << c.what;
        // Both scores take the same path through the check. The tolerance is needed because inputs
        // such as 0.9 and 0.8 have no exact binary form.
        for (auto [expected, actual] : {std::pair{c.winnerScore, m.map.winnerScore},
                                        std::pair{c.secondScore, m.map.secondScore}}) {
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(actual)) << c.what;
            else
                EXPECT_NEAR(expected, actual, 1e-12) << c.what;
        }
    }
    // The loop never empties the record, so this one check covers all rows: NaN weights and NaN
    // inputs are scored without an error.
    EXPECT_TRUE(takeErrorNumbers().empty());
}

// A text is refused at one of two stages. Anything but three unsigned numbers with single blanks
// between them is a bad word, and so is a number with too many digits. Numbers that can be read
// are then held against the limits: 101 x 100 = 10100 units break the architecture limit, while
// 500 x 100 x 100 = 5,000,000 weights fail only on the weight count.
TEST(KohonenMapNetwork, ArchitectureTextIsThreeNumbersWithSingleBlanks) {
    struct Case {
        const char* text;
        long error;   // 0: accepted
    } cases[] = {
        {"4 3 2", 0},
        {"4  3 2", TVK_ERR_BAD_WORD},
        {" 4 3 2", TVK_ERR_BAD_WORD},
        {"4 3 2 ", TVK_ERR_BAD_WORD},
        {"4 3", TVK_ERR_BAD_WORD},
        {"4 3 2 1", TVK_ERR_BAD_WORD},
        {"4 -3 2", TVK_ERR_BAD_WORD},
        {"4 3x 2", TVK_ERR_BAD_WORD},
        {"", TVK_ERR_BAD_WORD},
        {"4 0 2", TVK_ERR_ARCHITECTURE},
        {"10001 1 1", TVK_ERR_ARCHITECTURE},
        {"1 101 100", TVK_ERR_ARCHITECTURE},
        {"1 99999999999999999999999 1", TVK_ERR_BAD_WORD},
        {"500 100 100", TVK_ERR_WEIGHT_COUNT},
    };
    for (const Case& c : cases) {
        KohonenMapNetwork map(IString("m"));
        map.setErrHandler(recordError);
        // The map first gets a valid architecture of 2 inputs and 1 x 3 units, so that a refused
        // text has something to leave unchanged.
        ASSERT_EQ(0, map.setNetArchitecture(2, 1, 3));
        const long status = map.setNetArchitecture(c.text);
        if (c.error == 0) {
            EXPECT_EQ(0, status) << c.text;
            EXPECT_TRUE(takeErrorNumbers().empty()) << c.text;
            EXPECT_EQ(4, map.getInputCount());
            EXPECT_EQ(3, map.mapRows);
            EXPECT_EQ(2, map.mapColumns);
            // 4 inputs x 3 rows x 2 columns = 24 weights.
            EXPECT_EQ(24, map.getWeightCount());
        } else {
            EXPECT_NE(0, status) << c.text;
            // A refusal reports exactly one error. Taking the numbers also empties the record, so
            // the next row starts with none.
            EXPECT_EQ(std::vector<long>{c.error}, takeErrorNumbers()) << c.text;
            EXPECT_EQ(2, map.getInputCount()) << c.text;   // unchanged
            EXPECT_EQ(3, map.getUnitCount()) << c.text;
        }
    }
    KohonenMapNetwork map(IString("m"));
    map.setErrHandler(recordError);
    // A null text is refused with the same error as an empty one.
    EXPECT_NE(0, map.setNetArchitecture(nullptr));
    EXPECT_EQ(std::vector<long>{TVK_ERR_BAD_WORD}, takeErrorNumbers());
}

TEST(KohonenMapNetwork, ProcessNeedsAnArchitectureAndALinkedBufferOfEnoughCells) {
    KohonenMapNetwork map(IString("m"));
    map.setErrHandler(recordError);
    TVKFloatBuffer small(IString("small")), exact(IString("exact"));
    small.setSize(2);
    exact.setSize(3);
    EXPECT_NE(0, map.process());   // no architecture
    EXPECT_NE(0, map.initialize());
    ASSERT_EQ(0, map.setNetArchitecture(3, 2, 2));
    EXPECT_NE(0, map.process());   // no buffer
    EXPECT_NE(0, map.linkInputBuffer(&small));
    EXPECT_NE(0, map.linkInputBuffer(nullptr));
    // The numbers stand in the order of the calls above. A buffer with too few cells has an error
    // of its own, while a null buffer counts as not ready, like a missing architecture.
    EXPECT_EQ((std::vector<long>{TVK_ERR_NOT_READY, TVK_ERR_NOT_READY, TVK_ERR_NOT_READY,
                                 TVK_ERR_INPUT_BUFFER, TVK_ERR_NOT_READY}),
              takeErrorNumbers());
    ASSERT_EQ(0, map.linkInputBuffer(&exact));
    EXPECT_EQ(0, map.process());
    EXPECT_EQ(0, map.winnerUnit);
    exact.setSize(1);   // shrunk behind the map's back
    // The units of a 2 x 2 map are 0 to 3, so finding 7 afterwards shows that process() stored
    // nothing. It has to check the buffer size on each call, because the check made at linking no
    // longer holds once the buffer shrinks.
    map.winnerUnit = 7;
    EXPECT_NE(0, map.process());
    EXPECT_EQ(7, map.winnerUnit);   // results unchanged
    EXPECT_EQ(std::vector<long>{TVK_ERR_INPUT_BUFFER}, takeErrorNumbers());
    const double three[] = {1, 2, 3};
    // The map has 3 x 2 x 2 = 12 weights and units 0 to 3, so a count of 3 and the units 4 and -1
    // are refused. The three refusals leave one error between them, so a caller of getUnitWeights
    // has to test for the null pointer.
    EXPECT_NE(0, map.setWeights(three, 3));
    EXPECT_EQ(nullptr, map.getUnitWeights(4));
    EXPECT_EQ(nullptr, map.getUnitWeights(-1));
    EXPECT_EQ(std::vector<long>{TVK_ERR_INDEX}, takeErrorNumbers());
}

// An agent holding a trained-looking 3-input 2 x 3 map whose weights need
// all digits, and an untrained map without architecture.
std::string savedAgent() {
    TestAgent agent("SegmentationAgent");
    // The agent deletes the objects it holds, so both maps are made with new and not deleted here.
    auto* map = new KohonenMapNetwork(IString("KMapNetwork"));
    EXPECT_EQ(0, map->setNetArchitecture("3 2 3"));
    std::vector<double> weights;
    // Thirds, sevenths and tenths have no short binary form, so a writer that drops digits changes
    // some of these values; i = 1, for example, gives 0.25 - 0.1.
    for (int i = 0; i < 18; ++i) weights.push_back(1.0 / (i + 3) - 0.1 * i);
    weights[5] = -0.0;
    weights[7] = 1e-300;
    EXPECT_EQ(0, map->setWeights(weights.data(), 18));
    map->sigma = 1.0 / 3;
    map->winnerFactor = 0.7;
    map->maxEpochs = 25;
    map->epochCount = 12;
    map->quality = 0.123456789012345678;
    // A new map has applyMode 1, so a 0 after restoring can only have come from the stream.
    map->applyMode = 0;
    agent.append(map);
    agent.append(new KohonenMapNetwork(IString("Empty")));
    std::ostringstream out;
    EXPECT_EQ(1, agent.save(out));
    return out.str();
}

TEST(KohonenMapNetworkStream, RoundTripKeepsSizesWeightsAndSettingsBitForBit) {
    const std::string stream = savedAgent();
    // In XML these three characters end a CDATA section, so a saved text without them can be
    // placed inside one.
    EXPECT_EQ(std::string::npos, stream.find("]]>"));
    std::istringstream in(stream);
    TestAgent agent("SegmentationAgent");
    ASSERT_EQ(1, agent.restore(in));   // through the library's factory
    ASSERT_EQ(2, agent.getTVKObjectCount());
    // The lookup matches name and type together. The lookup of the empty map below passes 0, which
    // accepts any type.
    auto* map = dynamic_cast<KohonenMapNetwork*>(agent.getTVKObject(IString("KMapNetwork"), TVK_TYPE_KOHONEN));
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(3, map->getInputCount());
    EXPECT_EQ(2, map->mapRows);
    EXPECT_EQ(3, map->mapColumns);
    ASSERT_EQ(18, map->getWeightCount());
    for (int i = 0; i < 18; ++i) {
        // This repeats the expression of savedAgent(), so both sides are rounded alike and can be
        // compared exactly. The two must be changed together.
        double expected = i == 5 ? -0.0 : i == 7 ? 1e-300 : 1.0 / (i + 3) - 0.1 * i;
        EXPECT_EQ(expected, map->getWeights()[i]) << i;
        // -0.0 == 0.0 holds, so the comparison above would miss a lost sign at index 5.
        EXPECT_EQ(std::signbit(expected), std::signbit(map->getWeights()[i])) << i;
    }
    // Weights are stored unit by unit: with 3 inputs, unit 2 starts at index 2 x 3 = 6.
    EXPECT_EQ(map->getWeights() + 6, map->getUnitWeights(2));
    EXPECT_EQ(1.0 / 3, map->sigma);
    EXPECT_EQ(0.7, map->winnerFactor);
    EXPECT_EQ(25, map->maxEpochs);
    EXPECT_EQ(12, map->epochCount);
    EXPECT_EQ(0.123456789012345678, map->quality);
    EXPECT_EQ(0, map->applyMode);
    auto* empty = dynamic_cast<KohonenMapNetwork*>(agent.getTVKObject(IString("Empty"), 0));
    ASSERT_NE(nullptr, empty);
    // A map without architecture is a valid record as well and comes back with no units and no
    // weights.
    EXPECT_EQ(0, empty->getWeightCount());
    EXPECT_EQ(0, empty->getUnitCount());
    EXPECT_TRUE(takeErrorNumbers().empty());

    // Saved again, the restored agent writes the same text.
    std::ostringstream again;
    EXPECT_EQ(1, agent.save(again));
    EXPECT_EQ(stream, again.str());
}

TEST(KohonenMapNetworkStream, DamagedRecordsFailWithOneErrorAndLeaveTheMapAsItWas) {
    const std::string record = "TVKObject 0\nend\n";
    // The six sizes are inputs, rows, columns, run mode, one more number and the epoch count; the
    // line of three numbers after them begins with sigma. The undamaged sizes 2 1 2 call for 2 x 1
    // x 2 = 4 weights, which is what weights4 supplies.
    auto map = [&](const std::string& sizes, const std::string& rest) {
        return record + "KohonenMapNetwork " + sizes + "\n0.5 0.25 0\n" + rest;
    };
    const std::string weights4 = "weights 4\n0 1 0.5 0.25\nend\n";
    // Each row damages one place of an otherwise good stream. The limits are checked singly and as
    // products: 1000 x 1000 passes as rows and as columns but not as units, and 10000 inputs on
    // 100 x 100 units pass until the weights are counted.
    struct Case {
        const char* what;
        std::string stream;
        long error;
    } cases[] = {
        {"wrong record word", record + "KohonenMap 2 1 2 1 10 0\n", TVK_ERR_BAD_WORD},
        {"negative inputs", map("-2 1 2 1 10 0", weights4), TVK_ERR_OUT_OF_RANGE},
        {"rows beyond the limit", map("2 10001 2 1 10 0", weights4), TVK_ERR_OUT_OF_RANGE},
        {"units beyond the limit", map("1 1000 1000 1 10 0", weights4), TVK_ERR_ARCHITECTURE},
        {"weights beyond the limit", map("10000 100 100 1 10 0", weights4), TVK_ERR_WEIGHT_COUNT},
        {"inputs without units", map("2 0 2 1 10 0", weights4), TVK_ERR_ARCHITECTURE},
        {"run mode out of range", map("2 1 2 2 10 0", weights4), TVK_ERR_OUT_OF_RANGE},
        {"negative epoch count", map("2 1 2 1 10 -1", weights4), TVK_ERR_OUT_OF_RANGE},
        {"weight count differs", map("2 1 2 1 10 0", "weights 5\n0 1 0.5 0.25 1\nend\n"),
         TVK_ERR_OUT_OF_RANGE},
        {"garbage weight", map("2 1 2 1 10 0", "weights 4\n0 1 0,5 0.25\nend\n"), TVK_ERR_BAD_WORD},
        {"too few weights", map("2 1 2 1 10 0", "weights 4\n0 1 0.5\n"), TVK_ERR_STREAM_END},
        {"missing end", map("2 1 2 1 10 0", "weights 4\n0 1 0.5 0.25\n1011 next\n"), TVK_ERR_BAD_WORD},
        {"garbage sigma", record + "KohonenMapNetwork 2 1 2 1 10 0\nsigma 0.25 0\n" + weights4,
         TVK_ERR_BAD_WORD},
    };
    for (const Case& c : cases) {
        KohonenMapNetwork m(IString("m"));
        m.setErrHandler(recordError);
        // The map starts with a single weight. Since the streams describe larger maps, a restore
        // that stored values before it had read the whole record would show up in the checks
        // below.
        ASSERT_EQ(0, m.setNetArchitecture(1, 1, 1));
        std::istringstream in(c.stream);
        EXPECT_EQ(0, m.restore(in)) << c.what;
        EXPECT_EQ(std::vector<long>{c.error}, takeErrorNumbers()) << c.what;
        EXPECT_EQ(1, m.getWeightCount()) << c.what;
        EXPECT_EQ(1, m.mapRows) << c.what;
        EXPECT_EQ(1, m.applyMode) << c.what;
    }
    // The same pieces without damage do restore, so the refusals above come from the damage and
    // not from the way the streams are put together.
    KohonenMapNetwork m(IString("m"));
    std::istringstream good(map("2 1 2 1 10 0", weights4));
    ASSERT_EQ(1, m.restore(good));
    EXPECT_EQ(0.5, m.getWeights()[2]);
}

// Only a cut just after a whole record (with or without its line end)
// restores, and then with the whole records only; every other cut fails
// with exactly one error.
TEST(KohonenMapNetworkStream, AStreamCutAtEveryByteFailsUnlessRecordsAreWhole) {
    // The helper expects exactly two networks of one type in the stream, and savedAgent() supplies
    // a filled and an empty one. So the cuts that succeed give 0, 1 or 2 objects.
    expectCutsFailUnlessRecordsAreWhole<KohonenMapNetwork>(savedAgent());
}

// Two groups of points, around (0.1, 0.1) and (0.9, 0.8): a 1 x 2 map
// trained on them puts each group on a unit of its own, and the mean winner
// score falls.
TEST(KohonenMapNetwork, TrainingEpochsSeparateTwoGroups) {
    const std::vector<std::vector<double>> groupA = {{0.1, 0.1}, {0.15, 0.05}, {0.05, 0.12}};
    const std::vector<std::vector<double>> groupB = {{0.9, 0.8}, {0.85, 0.9}, {0.95, 0.75}};
    KohonenMapNetwork map(IString("KMapNetwork"));
    map.setErrHandler(recordError);
    ASSERT_EQ(0, map.setNetArchitecture("2 1 2"));
    // Starting weights need the architecture first. They lie within 0.25 to 0.75, and the second
    // map below shows that they depend neither on the map's name nor on an earlier initialize().
    ASSERT_EQ(0, map.initialize());
    std::vector<double> start(map.getWeights(), map.getWeights() + 4);
    for (double w : start) {
        EXPECT_GE(w, 0.25);
        EXPECT_LE(w, 0.75);
    }
    KohonenMapNetwork again(IString("again"));
    ASSERT_EQ(0, again.setNetArchitecture(2, 1, 2));
    ASSERT_EQ(0, again.initialize());
    EXPECT_EQ(start, std::vector<double>(again.getWeights(), again.getWeights() + 4));

    TVKFloatBuffer buffer(IString("OutputBuffer"));
    buffer.setSize(2);
    ASSERT_EQ(0, map.linkInputBuffer(&buffer));
    // Presents one point and returns its winner. With applyMode 0 the point also counts towards
    // the training of the current epoch; with 1 it is only scored.
    auto feed = [&](const std::vector<double>& x) {
        buffer.getData()[0] = x[0];
        buffer.getData()[1] = x[1];
        EXPECT_EQ(0, map.process());
        return map.winnerUnit;
    };
    map.maxEpochs = 30;
    map.applyMode = 0;
    // The longer side of a 1 x 2 map is 2, which makes sigma 2 / 2 = 1.0.
    map.computeGaussianParms();
    EXPECT_EQ(1.0, map.sigma);   // half the longer side
    std::vector<double> qualities;
    for (int epoch = 0; epoch < 30; ++epoch) {
        map.beginEpoch();
        // The groups take turns, so that both are present throughout an epoch.
        for (size_t i = 0; i < groupA.size(); ++i) {
            feed(groupA[i]);
            feed(groupB[i]);
        }
        map.endEpoch();
        // The quality is read after endEpoch(), once all six points of the epoch are in.
        qualities.push_back(map.quality);
    }
    EXPECT_EQ(30, map.epochCount);
    EXPECT_LT(qualities.back(), qualities.front() / 4);

    map.applyMode = 1;
    std::vector<double> trained(map.getWeights(), map.getWeights() + 4);
    // The epoch calls are made in scoring mode too, to show that they leave the count at 30 and
    // the weights as they were.
    map.beginEpoch();
    const long unitA = feed(groupA[0]);
    const long unitB = feed(groupB[0]);
    // Which group gets which unit is left open; only the separation is required, and the remaining
    // points must then follow the first of their group.
    EXPECT_NE(unitA, unitB);
    for (const auto& x : groupA) EXPECT_EQ(unitA, feed(x));
    for (const auto& x : groupB) EXPECT_EQ(unitB, feed(x));
    map.endEpoch();
    EXPECT_EQ(30, map.epochCount);   // scoring neither learns nor counts
    EXPECT_EQ(trained, std::vector<double>(map.getWeights(), map.getWeights() + 4));
    EXPECT_TRUE(takeErrorNumbers().empty());
}

}  // namespace tvk_kohonen_test
