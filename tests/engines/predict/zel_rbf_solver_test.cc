// The RBF weight solver: Cholesky on positive definite systems (the upper
// triangle kept), the LU fallback with its warning, and singular systems.
#include "engines/predict/zel_rbf_solver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_rbf_solver_test {

using zeltest::MessageScope;

// A square matrix given by rows, with the row pointers the solvers take.
struct Matrix {
    explicit Matrix(std::vector<std::vector<double>> r) : rows(std::move(r)) {
        for (auto& row : rows) pointers.push_back(row.data());
    }
    double** data() { return pointers.data(); }
    int n() const { return static_cast<int>(rows.size()); }
    std::vector<std::vector<double>> rows;
    std::vector<double*> pointers;
};

TEST(RBFSolver, SolvesAndReportsAsTheMatrixAsks) {
    struct Case {
        std::vector<std::vector<double>> a;
        std::vector<double> b;
        short status;
        std::vector<std::string> messages;
        std::vector<double> x;   // of a solved system; else x and b stay
    } cases[] = {
        // Positive definite: Cholesky.
        {{{4, 2}, {2, 3}}, {2, 1}, 0, {}, {0.5, 0}},
        {{{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}, {1, 0, 1}, 0, {}, {1, 1, 1}},
        // Not positive definite: LU with a row swap.
        {{{0, 1}, {1, 0}}, {1, 2}, 0, {"3223 (W)"}, {2, 1}},
        {{{1, 2}, {2, 1}}, {3, 3}, 0, {"3223 (W)"}, {1, 1}},
        // A row of zeros, a zero pivot.
        {{{1, 0}, {0, 0}}, {1, 1}, -3, {"3223 (W)", "3224 (E)"}, {}},
        {{{1, 1}, {1, 1}}, {1, 1}, -3, {"3223 (W)", "3225 (E)"}, {}},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        Matrix a(c.a);
        std::vector<double> b = c.b;
        std::vector<double> x(b.size(), -7.0);
        EXPECT_EQ(c.status, zelRBFSolve(a.data(), a.n(), b.data(), x.data())) << c.b[0];
        EXPECT_EQ(c.messages, messages.reported()) << c.b[0];
        if (c.status == 0) {
            for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(c.x[i], x[i], 1e-14) << c.b[0] << " " << i;
        } else {
            EXPECT_EQ(c.b, b);
            EXPECT_EQ(std::vector<double>(b.size(), -7.0), x);
        }
    }
}

TEST(RBFSolver, CholeskyKeepsTheUpperTriangleAndDiagonal) {
    MessageScope messages;
    const std::vector<std::vector<double>> original = {{4, 2, 1}, {2, 5, 3}, {1, 3, 6}};
    Matrix a(original);
    std::vector<double> b = {1, 2, 3};
    std::vector<double> x(3);
    ASSERT_EQ(0, zelRBFSolve(a.data(), 3, b.data(), x.data()));
    for (int i = 0; i < 3; ++i) {
        for (int j = i; j < 3; ++j) EXPECT_EQ(original[i][j], a.rows[i][j]) << i << "," << j;
        double sum = 0;
        for (int j = 0; j < 3; ++j) sum += original[i][j] * x[j];
        EXPECT_NEAR(b[i], sum, 1e-14);
    }
    EXPECT_TRUE(messages.reported().empty());
}

TEST(RBFSolver, LUWritesTheSolutionIntoBothVectors) {
    MessageScope messages;
    Matrix a({{0, 2, 1}, {1, 1, 0}, {3, 0, 1}});
    std::vector<double> b = {5, 3, 6};   // x = [1, 2, 1]... checked by substitution
    std::vector<double> x(3);
    const std::vector<std::vector<double>> original = a.rows;
    const std::vector<double> given = b;
    ASSERT_EQ(0, zelRBFSolveLU(a.data(), 3, b.data(), x.data()));
    EXPECT_EQ(x, b);
    for (int i = 0; i < 3; ++i) {
        double sum = 0;
        for (int j = 0; j < 3; ++j) sum += original[i][j] * x[j];
        EXPECT_NEAR(given[i], sum, 1e-13) << i;
    }
    // Symmetrising copies the upper triangle down.
    Matrix s({{1, 2}, {9, 1}});
    zelRBFSymmetrize(s.data(), 2);
    EXPECT_EQ(2, s.rows[1][0]);
}

}  // namespace zel_rbf_solver_test
