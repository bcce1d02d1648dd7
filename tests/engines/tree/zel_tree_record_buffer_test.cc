// The record buffer of a training load: reading into a fresh buffer, scaling
// rows, bisection over sorted rows and drawing rows with repetition.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_record_buffer.h"
#include "engines/tree/zel_tree_search.h"
#include "engines/tree/zel_tree_settings.h"
#include "tests/engines/tree/zel_tree_training_util.h"

namespace zel_tree_record_buffer_test {

// A buffer of rows (x, 10 x) for x = 0, 2, 4, ...
void fillEven(TrainingRecordBuffer& buffer, int n) {
    for (int i = 0; i < n; ++i) {
        buffer.nextRow()[0] = static_cast<float>(2 * i);
        buffer.nextRow()[1] = static_cast<float>(20 * i);
        buffer.add();
    }
}

TEST(TreeRecordBuffer, CountsItsRowsAndGivesThemBack) {
    const int64_t base = memoryInUse();
    {
        TrainingRecordBuffer buffer(10, 3);
        EXPECT_EQ(base + 4 * 10 * (3 + 2), memoryInUse());
        fillEven(buffer, 10);
        EXPECT_TRUE(buffer.full());
    }
    EXPECT_EQ(base, memoryInUse());
}

TEST(TreeRecordBuffer, BisectionFindsTheFirstRowNotBelowTheValue) {
    TrainingRecordBuffer buffer(6, 2);
    fillEven(buffer, 6);  // column 0: 0 2 4 6 8 10
    const struct {
        int column;
        float value;
        int row;
    } cases[] = {{0, -1.0f, 0}, {0, 0.0f, 0}, {0, 3.0f, 2}, {0, 4.0f, 2}, {0, 10.0f, 5},
                 {0, 11.0f, 6}, {1, 40.0f, 2}, {7, 0.0f, 6}, {-1, 0.0f, 6}};
    for (const auto& c : cases) EXPECT_EQ(c.row, buffer.findRow(c.column, c.value)) << c.column << " " << c.value;
    TrainingRecordBuffer empty(4, 2);
    EXPECT_EQ(0, empty.findRow(0, 1.0f));
}

TEST(TreeRecordBuffer, DrawsRowsWithRepetitionFromTheRunsRandomNumbers) {
    TrainingRecordBuffer buffer(5, 2);
    fillEven(buffer, 5);
    // The same generator by hand: seed × 1103515245 + 12345, 31 bits.
    setRandomSeed(7);
    uint32_t seed = 7;
    std::vector<int> expected;
    for (int k = 0; k < 200; ++k) {
        seed = seed * 1103515245u + 12345u;
        expected.push_back(static_cast<int>(static_cast<double>(seed & 0x7fffffffu) / 2147483648.0 * 5));
    }
    std::vector<int> drawn = buffer.drawRows(200);
    EXPECT_EQ(expected, drawn);
    std::vector<int> seen(5, 0);
    for (int i : drawn) ++seen.at(static_cast<size_t>(i));
    for (int n : seen) EXPECT_GT(n, 0);
    EXPECT_TRUE(TrainingRecordBuffer(3, 2).drawRows(4).empty());
    setRandomSeed(1);
}

TEST(TreeRecordBuffer, ScalesEachColumnByItsFactorWhenTheOptionIsOn) {
    TreeSettings& s = treeSettings();
    const bool savedScale = s.scale;
    const std::vector<float> savedFactors = s.scaleFactors;
    for (bool on : {false, true}) {
        s.scale = on;
        s.scaleFactors = {2.0f};  // column 1 has none: 1
        TrainingRecordBuffer buffer(3, 2);
        fillEven(buffer, 3);
        buffer.scaleRows();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(on ? static_cast<float>(i) : static_cast<float>(2 * i), buffer.row(i)[0]);
            EXPECT_EQ(static_cast<float>(20 * i), buffer.row(i)[1]);
        }
        s.scaleFactors = {0.0f, 4.0f};  // a zero factor divides by nothing
        buffer.scaleRows();
        EXPECT_EQ(on ? 1.0f : 2.0f, buffer.row(1)[0]);
        EXPECT_EQ(on ? 5.0f : 20.0f, buffer.row(1)[1]);
    }
    s.scale = savedScale;
    s.scaleFactors = savedFactors;
}

TEST(TreeRecordBuffer, ReadsTheRunsRecordsIntoAFreshBuffer) {
    // Iris in the file's order: the first rows are the first records; the
    // next read goes on where the input stands and ends with it, and the
    // input is then rewound for the read after.
    TrainingRun run;
    ASSERT_EQ(0, run.read(run.fixture("iris_training.par")));
    ASSERT_EQ(0, run.construct());
    const int64_t before = memoryInUse();
    {
        std::unique_ptr<TrainingRecordBuffer> first = run.classifier->readRecords(2);
        ASSERT_EQ(2, first->count());
        ASSERT_EQ(5, first->columns());
        const float expected[2][4] = {{5.1f, 3.5f, 1.4f, 0.2f}, {4.9f, 3.0f, 1.4f, 0.2f}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(expected[r][c], first->row(r)[c]) << r << c;
        EXPECT_EQ(first->row(0)[4], first->row(1)[4]);  // both setosa
    }
    std::unique_ptr<TrainingRecordBuffer> all = run.classifier->readRecords(400);
    EXPECT_EQ(148, all->count());
    EXPECT_FLOAT_EQ(4.7f, all->row(0)[0]);
    EXPECT_FLOAT_EQ(5.9f, all->row(147)[0]);
    all = run.classifier->readRecords(1);
    EXPECT_FLOAT_EQ(5.1f, all->row(0)[0]);
    all.reset();
    EXPECT_EQ(before, memoryInUse());
}

}  // namespace zel_tree_record_buffer_test
