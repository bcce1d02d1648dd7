// The neural classification test model, and the expected scores of its rows: numeric inputs
// "x1" (values seen 0 and 10, mean 5) and "x2" (0 and 4, mean 2), a
// categorical input "colour" ({red, green, blue}, or {red, green}), and the
// categorical target "class" {a, b, c}; an agent holding an Import object and
// a BackPropNetwork "ClassificationNetwork" without hidden layer, with the
// weights below. Shared with the tests of the scoring libraries.
//
// Semantics the expectations are computed from (never from the code under
// test): with normalisation an input cell holds x1 / 10 and x2 / 4 (linear
// through (lo, 0), (mean, 0.5), (hi, 1)); raw values without it. The colour
// cells follow: with three categories category i sets cell 2 + 2 - i (blue
// cell 2, green 3, red 4); with two, one cell holding the index. Output unit
// k = logistic(sum of weight[k][j] x cell j), no bias; the winner is the
// largest output, a decision when it is at least 0.5; unit k stands for
// class 2 - k (unit 0 is "c").
#ifndef ZEL_NEURAL_TEST_EXPECTED_H
#define ZEL_NEURAL_TEST_EXPECTED_H

#include <cmath>
#include <string>
#include <vector>

namespace neuraltest {

struct TestModelOptions {
    int normalize = 1;          // the agent's normalize-data setting
    bool threeColours = true;   // {red, green, blue}, else {red, green}
    long outputs = 3;           // output units (3 match the target)
};

// Weights per output unit, one per input cell (at most five cells).
inline const double kWeights[3][5] = {
    {2.0, -1.0, 0.5, -0.5, 1.0},    // unit 0: class c
    {-1.0, 2.0, -0.5, 1.5, 0.25},   // unit 1: class b
    {0.5, 0.5, 1.5, -1.0, -2.0},    // unit 2: class a
};

// The expected class ("" for no decision) and confidence of a row, from the
// semantics at the top. colour is "red", "green", "blue" or "" (missing).
struct Expected {
    std::string label;
    double confidence;
};

inline Expected expectedClass(double x1, double x2, const std::string& colour,
                              TestModelOptions options = {}) {
    std::vector<double> cells;
    cells.push_back(options.normalize ? x1 / 10 : x1);
    cells.push_back(options.normalize ? x2 / 4 : x2);
    if (options.threeColours) {
        cells.push_back(colour == "blue" ? 1 : 0);
        cells.push_back(colour == "green" ? 1 : 0);
        cells.push_back(colour == "red" ? 1 : 0);
    } else {
        cells.push_back(colour == "red" ? 0 : colour == "green" ? 1 : 0.5);
    }
    double best = -1;
    int winner = -1;
    for (int k = 0; k < 3; ++k) {
        double sum = 0;
        for (size_t j = 0; j < cells.size(); ++j) sum += kWeights[k][j] * cells[j];
        const double out = 1 / (1 + std::exp(-sum));
        if (out > best) {
            best = out;
            winner = k;
        }
    }
    const char* labels[] = {"c", "b", "a"};
    return {best >= 0.5 ? labels[winner] : "", static_cast<double>(static_cast<float>(best))};
}

}  // namespace neuraltest

#endif
