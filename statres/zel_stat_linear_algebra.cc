// LU decomposition, solution and matrix inversion of the statistics numerics.
// Matrices are arrays of column pointers: row i, column j of m is m[j][i].
#include <cmath>
#include <utility>

#include "statres/zel_stat_alloc.h"
#include "statres/zel_stat_numerics.h"

extern "C" {

// Factors a matrix in place, solves with the factors and builds an inverse from the two.
// zelStatLUDecompose must run first: it leaves L below the diagonal (its unit diagonal is not
// stored), U on and above it and the row exchanges in pivots. zelStatLUSolve needs these unchanged
// and the same bounds. zelStatInvertMatrix decomposes once and then solves for one identity column
// at a time, in place in result.
int zelStatLUDecompose(double** m, int first, int last, int* pivots, double* scale) {
    for (int i = first; i <= last; ++i) {
        double big = 0.0;
        for (int j = first; j <= last; ++j) big = std::fmax(big, std::fabs(m[j][i]));
        if (big == 0.0) return 1;
        scale[i] = 1.0 / big;
    }
    for (int j = first; j <= last; ++j) {
        for (int i = first; i < j; ++i) {
            double sum = m[j][i];
            for (int k = first; k < i; ++k) sum -= m[k][i] * m[j][k];
            m[j][i] = sum;
        }
        double big = 0.0;
        int pivotRow = j;
        for (int i = j; i <= last; ++i) {
            double sum = m[j][i];
            for (int k = first; k < j; ++k) sum -= m[k][i] * m[j][k];
            m[j][i] = sum;
            // Candidates are weighed against the largest original element of their row: 10 in a
            // row with maximum 1000 scores 0.01 and loses to 1 in a row with maximum 2, which
            // scores 0.5.
            const double scaled = scale[i] * std::fabs(sum);
            if (scaled >= big) {  // the later row wins a tie
                big = scaled;
                pivotRow = i;
            }
        }
        if (pivotRow != j) {
            // Whole rows are exchanged, finished multipliers included, so that L and U describe
            // the same reordered matrix.
            for (int k = first; k <= last; ++k) std::swap(m[k][pivotRow], m[k][j]);
            std::swap(scale[pivotRow], scale[j]);
        }
        pivots[j] = pivotRow;
        if (m[j][j] == 0.0) m[j][j] = 0x1p-52;
        if (j != last) {
            const double inverse = 1.0 / m[j][j];
            for (int i = j + 1; i <= last; ++i) m[j][i] *= inverse;
        }
    }
    return 0;
}

void zelStatLUSolve(double** m, int first, int last, const int* pivots, double* rhs) {
    int firstNonZero = last + 1;  // none yet
    for (int i = first; i <= last; ++i) {
        const int p = pivots[i];
        // The exchanges are replayed in their original order; the value displaced from rhs[i]
        // waits in rhs[p] for its turn.
        double sum = rhs[p];
        rhs[p] = rhs[i];
        // Leading zeros contribute nothing and are skipped: if rhs[3] is the first non-zero value,
        // the sums start at row 4 with j = 3.
        if (firstNonZero <= last) {
            for (int j = firstNonZero; j < i; ++j) sum -= m[j][i] * rhs[j];
        } else if (sum != 0.0) {
            firstNonZero = i;
        }
        rhs[i] = sum;
    }
    for (int i = last; i >= first; --i) {
        double sum = rhs[i];
        for (int j = i + 1; j <= last; ++j) sum -= m[j][i] * rhs[j];
        rhs[i] = sum / m[i][i];
    }
}

int zelStatInvertMatrix(double** matrix, int first, int last, double** result) {
    int* pivots = static_cast<int*>(zelStatCalloc(last + 1L, sizeof(int)));
    double* scale = static_cast<double*>(zelStatCalloc(last + 1L, sizeof(double)));
    if (pivots == nullptr || scale == nullptr) {
        zelStatFree(pivots);
        zelStatFree(scale);
        return 64;
    }
    for (int j = first; j <= last; ++j)
        for (int i = first; i <= last; ++i) result[j][i] = i == j ? 1.0 : 0.0;
    const int status = zelStatLUDecompose(matrix, first, last, pivots, scale);
    if (status == 0)
        for (int j = first; j <= last; ++j) zelStatLUSolve(matrix, first, last, pivots, result[j]);
    zelStatFree(pivots);
    zelStatFree(scale);
    return status;
}

}
