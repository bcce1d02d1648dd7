// engines/predict/zel_rbf_solver.cc
#include "engines/predict/zel_rbf_solver.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kernel/foundation/zel_msg.h"

// Overwrites just the part below the diagonal. zelRBFSolve relies on this to get A back, because
// its decomposition writes nowhere else in the matrix.
void zelRBFSymmetrize(double** a, int n) {
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) a[j][i] = a[i][j];
    }
}

// The roots of the diagonal are kept in d, so A's own diagonal survives. For rows (4, 2), (2, 3)
// and b = (8, 7), d is 2 and sqrt(2) and the element below the diagonal is 1, which leads to x =
// (1.25, 1.5).
short zelRBFSolve(double** a, int n, double* b, double* x) {
    std::vector<double> d(static_cast<size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            double s = a[i][j];
            for (int k = 0; k < i; ++k) s -= a[j][k] * a[i][k];
            if (j == i) {
                // Not positive definite (also a NaN): fall back to LU.
                if (!(s > 0)) {
                    // The lower part already holds elements of L, while LU reads the full matrix.
                    // b and x are still untouched here, so LU starts from the original right-hand
                    // side.
                    zelRBFSymmetrize(a, n);
                    ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 3223);
                    return zelRBFSolveLU(a, n, b, x);
                }
                d[static_cast<size_t>(i)] = std::sqrt(s);
            } else {
                a[j][i] = s / d[static_cast<size_t>(i)];
            }
        }
    }
    // Solves with L into x and leaves b unchanged; the loop after it solves with the transpose of
    // L in place.
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k) s -= a[i][k] * x[k];
        x[i] = s / d[static_cast<size_t>(i)];
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = x[i];
        for (int k = i + 1; k < n; ++k) s -= a[k][i] * x[k];
        x[i] = s / d[static_cast<size_t>(i)];
    }
    return 0;
}

short zelRBFSolveLU(double** a, int n, double* b, double* x) {
    const size_t size = static_cast<size_t>(n > 0 ? n : 0);
    std::vector<double> scale(size);
    std::vector<int> pivots(size);
    for (int i = 0; i < n; ++i) {
        // The scale makes pivots comparable between rows. For rows (2, 100) and (1, 1) the merits
        // in the first column are 0.02 and 1, so the second row is chosen despite its smaller
        // element.
        double largest = 0.0;
        for (int j = 0; j < n; ++j) largest = std::fmax(largest, std::fabs(a[i][j]));
        if (largest == 0.0) {
            ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3224);
            return -3;
        }
        scale[static_cast<size_t>(i)] = 1.0 / largest;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double s = a[i][j];
            for (int k = 0; k < i; ++k) s -= a[i][k] * a[k][j];
            a[i][j] = s;
        }
        double largest = 0.0;
        int pivot = j;
        for (int i = j; i < n; ++i) {
            double s = a[i][j];
            for (int k = 0; k < j; ++k) s -= a[i][k] * a[k][j];
            a[i][j] = s;
            const double merit = scale[static_cast<size_t>(i)] * std::fabs(s);
            if (merit >= largest) {   // the last row wins a tie
                largest = merit;
                pivot = i;
            }
        }
        if (pivot != j) {
            // Whole rows are swapped, so the finished elements of L move with them. Row j's scale
            // is not needed again, which is why it is copied and not exchanged.
            for (int k = 0; k < n; ++k) std::swap(a[pivot][k], a[j][k]);
            scale[static_cast<size_t>(pivot)] = scale[static_cast<size_t>(j)];
        }
        pivots[static_cast<size_t>(j)] = pivot;
        if (a[j][j] == 0.0) {
            ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3225);
            return -3;
        }
        if (j < n - 1) {
            const double inverse = 1.0 / a[j][j];
            for (int i = j + 1; i < n; ++i) a[i][j] *= inverse;
        }
    }
    // Forward substitution (L has a unit diagonal) from the first non-zero
    // element of b, then back substitution with U.
    int first = -1;
    for (int i = 0; i < n; ++i) {
        // Replays the row swaps on b in the order in which they were made. Leading zeros of b add
        // nothing to the sums, so these start at first.
        const int p = pivots[static_cast<size_t>(i)];
        double s = b[p];
        b[p] = b[i];
        if (first >= 0) {
            for (int k = first; k < i; ++k) s -= a[i][k] * b[k];
        } else if (s != 0.0) {
            first = i;
        }
        b[i] = s;
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int k = i + 1; k < n; ++k) s -= a[i][k] * b[k];
        b[i] = s / a[i][i];
    }
    for (int i = 0; i < n; ++i) x[i] = b[i];
    return 0;
}

short zelRBFSolveWeights(double** rows, int n, double* b, double* weights) {
    // Starting at 0 with a strict comparison below means that a triangle without a positive
    // element keeps no row.
    double largest = 0.0;
    for (int j = 0; j < n; ++j) {
        for (int l = j; l < n; ++l) largest = std::max(largest, rows[j][l]);
    }
    const double t = 0.001 * largest;
    std::vector<int> kept;
    for (int j = 0; j < n; ++j) {
        for (int l = j; l < n; ++l) {
            if (rows[j][l] > t) {
                kept.push_back(j);
                break;
            }
        }
    }
    const int m = static_cast<int>(kept.size());
    std::vector<std::vector<double>> system(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(m)));
    std::vector<double*> systemRows;
    std::vector<double> rhs, x(static_cast<size_t>(m), 0.0);
    for (int r = 0; r < m; ++r) {
        // kept is ascending, so this reads the filled upper triangle of rows. The lower half of
        // system stays 0, which zelRBFSolve allows. Working on copies leaves the caller's matrix
        // and b unchanged.
        for (int c = r; c < m; ++c) system[r][c] = rows[kept[r]][kept[c]];
        systemRows.push_back(system[r].data());
        rhs.push_back(b[kept[r]]);
    }
    const short status = m > 0 ? zelRBFSolve(systemRows.data(), m, rhs.data(), x.data()) : 0;
    if (status < 0) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3213);
        return status;
    }
    // Reached only on success, so a failure leaves weights as they were. With rows 0 and 2 kept,
    // x[1] goes to weights[2] and weights[1] stays 0.
    for (int j = 0; j < n; ++j) weights[j] = 0.0;
    for (int r = 0; r < m; ++r) weights[kept[r]] = x[static_cast<size_t>(r)];
    return 0;
}
