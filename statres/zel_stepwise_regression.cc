// statres/zel_stepwise_regression.cc
#include "statres/zel_stepwise_regression.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "kernel/data/zel_statistical_tests.h"
#include "kernel/foundation/zel_msg.h"
#include "statres/zel_stat_alloc.h"
#include "statres/zel_stat_trace.h"

namespace {

// Accumulates observations into sums and cross products, turns these into covariances and
// correlations, and sweeps the correlation matrix to take variables into or out of a linear
// regression on variable 0. The order is init, addObservation for the data, computeStatistics,
// then sweep and calcAnova. The arrays change meaning on the way: computeStatistics overwrites
// sums with means and crossProducts with covariances, and sweep uses variances as scratch space.
// More observations therefore need a fresh init.
constexpr char kSource[] = "zelssspr";
constexpr double kFloor = 1e-18;
constexpr double kTiny = 1e-30;
constexpr double kHighCorrelation = 0.998;

void trace(long above, const ZELString& text) {
    if (zelStatTracing(above)) zelStatTrace(kSource, text);
}

// Mean of a running sum; the sum itself before the first value.
double runningMean(double sum, double count) {
    return count > 0 ? sum / count : sum;
}

int* ints(int n) {
    return zelStatAllocInts(n);
}

}  // namespace

ZELStepwiseRegression::ZELStepwiseRegression()
    : termStatistics(nullptr), nbVariables(0), nbObservations(0), divisor(1), constant(1),
      savedCorrelation(nullptr), correlation(nullptr), crossProducts(nullptr), counts(nullptr),
      sums(nullptr), variances(nullptr), usable(nullptr), active(nullptr), inGroup(nullptr),
      eligible(nullptr), groupStart(nullptr), groupEnd(nullptr) {}

ZELStepwiseRegression::~ZELStepwiseRegression() {
    release();
}

void ZELStepwiseRegression::release() {
    // The matrix rows are freed by nbVariables, so it is reset only at the end. Clearing the
    // pointers allows release to run again, as init and the destructor both call it.
    for (double*** m : {&savedCorrelation, &correlation, &crossProducts, &counts}) {
        zelStatFreeMatrix(*m, nbVariables);
        *m = nullptr;
    }
    for (double** v : {&sums, &variances}) {
        zelStatFree(*v);
        *v = nullptr;
    }
    for (int** f : {&usable, &active, &inGroup, &eligible, &groupStart, &groupEnd}) {
        zelStatFree(*f);
        *f = nullptr;
    }
    delete termStatistics;
    termStatistics = nullptr;
    nbVariables = 0;
    nbObservations = 0;
}

short ZELStepwiseRegression::init(int n) {
    release();
    if (n < 0) n = 0;
    nbVariables = n;   // the row count that release frees
    savedCorrelation = zelStatAllocMatrix(n, n);
    correlation = zelStatAllocMatrix(n, n);
    crossProducts = zelStatAllocMatrix(n, n);
    counts = zelStatAllocMatrix(n, n);
    sums = zelStatAllocDoubles(n);
    variances = zelStatAllocDoubles(n);
    bool matricesMade = savedCorrelation && correlation && crossProducts && counts && sums && variances;
    usable = ints(n);
    active = ints(n);
    inGroup = ints(n);
    eligible = ints(n);
    groupStart = ints(n);
    groupEnd = ints(n);
    bool flagsMade = usable && active && inGroup && eligible && groupStart && groupEnd;
    if (flagsMade) {
        // An exception here becomes a null pointer, so that one test below covers every kind of
        // failed allocation and release clears whatever was made.
        try {
            termStatistics = new ZELTermStatistics(n);
        } catch (const std::bad_alloc&) {   // ZELMemoryException included
            termStatistics = nullptr;
        }
    }
    if (!matricesMade || !flagsMade || termStatistics == nullptr) {
        if (!flagsMade) trace(0, "End statistic - insufficient memory");
        release();
        return ZELMsg::exception(-2, ZEL_STATISTICS, 7219);
    }
    for (int i = 0; i < n; ++i) usable[i] = 1;
    return 0;
}

// The group covers start to end - 1, so end may equal nbVariables. Bounds 2 and 5 mark 2, 3 and 4
// and return 5, where a following group can start. An empty range returns start and marks nothing;
// a bad index returns 0. Overlapping calls overwrite the bounds of the shared members only.
int ZELStepwiseRegression::defineGroup(int start, int end) {
    if (start < 0 || start > nbVariables) {
        trace(0, "Error : FROM Group index too big");
        return 0;
    }
    if (end < 0 || end > nbVariables) {
        trace(0, "Error : TO Group index too big");
        return 0;
    }
    if (start >= end) return start;
    for (int i = start; i < end; ++i) {
        inGroup[i] = 1;
        eligible[i] = 1;
        groupStart[i] = start;
        groupEnd[i] = end;
    }
    return end;
}

int ZELStepwiseRegression::getGroup(int index, int& start, int& end) const {
    // start and end are left as they were when 0 is returned.
    if (index < 0 || index >= nbVariables || !inGroup[index]) return 0;
    start = groupStart[index];
    end = groupEnd[index];
    return 1;
}

// A group is judged by its weakest active member, the one with the largest significance: active
// members at 0.01 and 0.04 give 0.04. Without an active, eligible member the result is 1.0, the
// same as for an index out of range.
double ZELStepwiseRegression::groupSignificance(int index) const {
    if (index < 0 || index >= nbVariables) return 1.0;
    if (!inGroup[index]) return termStatistics->significance[index];
    bool found = false;
    double largest = 1.0;
    for (int m = groupStart[index]; m < groupEnd[index]; ++m) {
        if (!eligible[m] || !active[m]) continue;
        double s = termStatistics->significance[m];
        // found lets the first member replace the initial 1.0, which otherwise no smaller value
        // could displace.
        if (!found || s > largest) largest = s;
        found = true;
    }
    return largest;
}

// Takes one value per variable, with DBL_MAX for a missing one. The caller's array is changed:
// missing values are overwritten with the mean of the earlier ones, so a sum of 6 over 3 values
// fills in 2.
int ZELStepwiseRegression::addObservation(double* values) {
    const int n = nbVariables;
    for (int i = 0; i < n; ++i) {
        if (values[i] == DBL_MAX) values[i] = runningMean(sums[i], counts[i][i]);
        const double v = values[i];
        sums[i] += v;
        counts[i][i] += 1;
        crossProducts[i][i] += v * v;
        for (int j = i + 1; j < n; ++j) {
            // Filled before variable j has its own turn, while sums[j] and counts[j][j] still
            // cover earlier observations only. The cross product and the later turn of j thus use
            // the same value.
            if (values[j] == DBL_MAX) values[j] = runningMean(sums[j], counts[j][j]);
            // Only the upper triangle is filled here; computeStatistics mirrors it.
            counts[i][j] += 1;
            if (values[j] != 0) crossProducts[i][j] += v * values[j];
        }
    }
    return ++nbObservations;
}

void ZELStepwiseRegression::dropVariable(int i) {
    // A zero diagonal becomes a zero variance, and the correlations of the variable then come out
    // as 0.
    crossProducts[i][i] = 0;
    usable[i] = 0;
    if (zelStatTracing(9)) zelStatTrace(kSource, "Too less observations for " + ZELString::fromInt(i));
}

short ZELStepwiseRegression::computeStatistics(int constantFlag, int d) {
    const int n = nbVariables;
    constant = constantFlag;
    if (d < 1) d = 1;
    // Integer division: 7 variables with d = 2 and a constant need 3 + 1 = 4 observations.
    const int threshold = n / d + constant;
    if (nbObservations < threshold) {
        trace(0, "End statistic - to few observations");
        return ZELMsg::exception(-2, ZEL_STATISTICS, 7213);
    }
    divisor = d;
    if (zelStatTracing(10)) {
        traceMatrix("Count matrix: ", n, n, counts);
        traceMatrix("Covar matrix: ", n, n, crossProducts);
    }

    // Starts at 1, so the dependent variable is not screened.
    for (int i = 1; i < n; ++i) {
        const double c = counts[i][i];
        const double x = crossProducts[i][i];
        // The cross products are still raw sums here. The value 3 seen four times has 36 as its
        // sum of squares and 12 * 12 / 4 = 36, hence no variance. Testing c <= 0 first avoids the
        // division by zero.
        const bool noVariance = c <= 0 || x == sums[i] * sums[i] / c;
        // x == 1 also takes out a 0/1 column that holds a single 1.
        if (!(x == 1 || noVariance || std::fabs(sums[i]) == DBL_MAX)) continue;
        usable[i] = 0;
        for (int j = 1; j < n; ++j) {
            // The cross product with variable 0 is not cleared, but the zero diagonal keeps it out
            // of the correlations.
            crossProducts[i][j] = crossProducts[j][i] = 0;
            counts[i][j] = counts[j][i] = 2;
        }
    }

    for (int i = 0; i < n; ++i) {
        if (!usable[i]) continue;
        for (int j = i; j < n; ++j) {
            if (!usable[j]) continue;
            double& count = counts[i][j];
            if (count >= threshold && count >= 2) {
                double& x = crossProducts[i][j];
                // Needs sums as totals, so the means are formed only in the next loop. For 1, 2, 3
                // the sum of squares 14 less 6 * 6 / 3 leaves 2, and division by count - 1 gives
                // the variance 1. Without a constant the products stay uncentred.
                if (constant) x -= sums[i] * sums[j] / count;
                x /= count - 1;
                crossProducts[j][i] = x;
            } else {
                if (count < 2) count = 2;
                crossProducts[i][j] = 0;
                if (i > 0 && counts[i][i] < counts[j][j]) dropVariable(i);
            }
            counts[j][i] = count;
        }
    }

    for (int u = 0; u < n; ++u) {
        variances[u] = crossProducts[u][u];
        sums[u] = counts[u][u] > 0 ? sums[u] / counts[u][u] : sums[u];
        // Index 0 comes first for each u, so correlation[0][u] is already set when two independent
        // variables are compared below.
        for (int index = 0; index <= u; ++index) {
            const double product = variances[index] * variances[u];
            double r = 0;
            if (product > 0) {
                // A covariance of 3 with variances 4 and 9 gives 3 / 6 = 0.5. If a variance is 0,
                // r stays 0 on the diagonal too, and sweep leaves the matrix alone for such a
                // pivot.
                r = crossProducts[index][u] / std::sqrt(product);
                // Pairs with variable 0 are exempt, since a close relation to the dependent
                // variable is no reason to drop a variable.
                if (std::fabs(r) > kHighCorrelation && index != u && index > 0) {
                    if (zelStatTracing(0)) {
                        zelStatTrace(kSource, "High correlation for (" + ZELString::fromInt(index) + "," +
                                                  ZELString::fromInt(u) + ") cor = " + zelStatTraceReal(r));
                    }
                    // The one less correlated with the dependent variable goes; on a tie u.
                    if (std::fabs(correlation[0][u]) <= std::fabs(correlation[0][index])) {
                        usable[u] = 0;
                    } else {
                        usable[index] = 0;
                    }
                }
                // Rounding can push r slightly past 1 in size.
                if (r > 1) r = 1;
                if (r < -1) r = -1;
            }
            correlation[index][u] = r;
            correlation[u][index] = r;
        }
    }

    if (zelStatTracing(10)) {
        traceVector("Means vector: ", n, sums);
        traceMatrix("Covar matrix: ", n, n, crossProducts);
        traceMatrix("Correlation matrix: ", n, n, correlation);
    }
    return 0;
}

// sweep works in place, so this copy is what restoreCorrelation needs to return to the state saved
// here, without undoing the sweeps one by one.
void ZELStepwiseRegression::saveCorrelation() {
    for (int i = 0; i < nbVariables; ++i) {
        for (int j = 0; j < nbVariables; ++j) savedCorrelation[i][j] = correlation[i][j];
    }
}

void ZELStepwiseRegression::restoreCorrelation() {
    for (int i = 0; i < nbVariables; ++i) {
        for (int j = 0; j < nbVariables; ++j) correlation[i][j] = savedCorrelation[i][j];
    }
}

// Gauss-Jordan step on pivot k. Sweeping the same k again undoes it, apart from rounding and the
// floor, so one method both enters and removes a variable. With two variables correlated at 0.5,
// sweep(1) turns correlation[0][0] from 1 into 1 - 0.25 = 0.75, the unexplained share, and leaves
// the standardized coefficient 0.5 in correlation[1][0].
void ZELStepwiseRegression::sweep(int k) {
    const int n = nbVariables;
    if (k < 0 || k >= n) return;
    double** r = correlation;
    const double p = r[k][k];
    double* row = variances;
    // The variances from computeStatistics are lost here, even when a zero pivot ends the call
    // without changing the matrix.
    for (int j = 0; j < n; ++j) row[j] = r[k][j];
    if (p == 0) return;
    for (int i = 0; i < n; ++i) {
        if (i == k) continue;
        for (int j = 0; j < n; ++j) {
            if (j == k) continue;
            double v = r[i][j] - row[j] * r[i][k] / p;
            // Keeps the entry away from exact 0 while preserving its sign, so that a diagonal
            // entry can still serve as a pivot later.
            if (std::fabs(v) <= kFloor) v = v < 0 ? -kFloor : kFloor;
            r[i][j] = v;
        }
    }
    // Row and column k are scaled only after the rest, which needs the old column k; the opposite
    // signs are what make a second sweep the inverse of the first.
    for (int i = 0; i < n; ++i) {
        if (i == k) continue;
        r[i][k] = -r[i][k] / p;
        r[k][i] = r[k][i] / p;
    }
    r[k][k] = 1 / p;
}

// Clearing covers the summary only; term statistics computed before the failure stay in place.
short ZELStepwiseRegression::failAnova(const char* why, bool clearSummary) {
    trace(0, why);
    if (clearSummary) ivAnova = ZELModelSummary();
    return ZELMsg::exception(-2, ZEL_STATISTICS, 7220);
}

// Expects correlation to be swept on exactly the variables flagged in activeFlags, because the
// coefficients and errors are read straight from the swept matrix.
short ZELStepwiseRegression::calcAnova(const int* activeFlags) {
    const int n = nbVariables;
    ZELTermStatistics& t = *termStatistics;
    int j = 0;
    for (int i = 0; i < n; ++i) {
        t.coefficient[i] = 0;
        t.standardError[i] = 0;
        t.standardizedCoefficient[i] = 0;
        t.tValue[i] = 0;
        t.fValue[i] = 0;
        t.significanceCopy[i] = 1.0;
        t.significance[i] = 1.0;
        // The count includes flag 0, so that flag must be 0 for j to be the number of independent
        // variables.
        if (activeFlags[i] != 0) ++j;
    }
    ZELModelSummary& a = ivAnova;
    a.regression.dOF = j;
    // With 10 observations, a constant and 3 active variables, the total has 9 degrees of freedom
    // and the residual 6.
    a.total.dOF = nbObservations - constant;
    a.residual.dOF = a.total.dOF - j;
    // The covariance was divided by count - 1; multiplying it back restores the sum of squares.
    a.total.sumOfSquares = (nbObservations - 1) * crossProducts[0][0];
    if (a.residual.dOF < 1) return failAnova("ivAnova.residual.dOF < 1 ", false);

    // The swept corner is the unexplained share of the variation, capped at 1 against rounding.
    // With q = 0.25 and a total of 40, the regression explains 30 and the residual keeps 10.
    const double q = std::fmin(correlation[0][0], 1.0);
    if (j > 0) {
        a.regression.sumOfSquares = (1 - q) * a.total.sumOfSquares;
        a.regression.meanSquares = a.regression.sumOfSquares / j;
    }
    a.residual.sumOfSquares = std::fabs(q * a.total.sumOfSquares);
    a.residual.meanSquares = a.residual.sumOfSquares / a.residual.dOF;
    a.squaredCor = 1 - q;
    const double f = q / a.residual.dOF;
    // With q = 0.25 and 9 total and 6 residual degrees of freedom, this is 1 - 9 * 0.25 / 6 =
    // 0.625.
    a.adjustedSquaredCor = 1 - a.total.dOF * f;
    // Protects the division by f below. An unswept corner of 1 makes squaredCor 0 and ends here as
    // well.
    if (f < kTiny || a.squaredCor == 0) return failAnova("temp to small", true);

    a.standardErrorOfEstimate = std::sqrt(a.residual.meanSquares);
    a.scaledStandardError = a.standardErrorOfEstimate * std::sqrt(static_cast<double>(a.total.dOF / a.residual.dOF));
    if (j > 0) {
        // Equals the ratio of the mean squares: 0.75 / (3 * 0.25 / 6) = 6 for 3 variables and 6
        // residual degrees of freedom.
        a.regression.fValue = a.squaredCor / (j * f);
        a.regression.fProbability = 1 - ZELDFTestResult::fpcum(a.regression.fValue, j, a.residual.dOF);
    }
    a.multipleCor = std::sqrt(a.squaredCor);
    if (constant) {
        // The intercept starts as the mean of the dependent variable, and the loop subtracts the
        // share of each active variable. Its error starts as 1 / nbObservations and stays a
        // squared, unscaled sum until after the loop.
        t.coefficient[0] = sums[0];
        t.standardError[0] = 1.0 / nbObservations;
    }

    const double observations = nbObservations - 1;
    for (int k = 1; k < n; ++k) {
        if (activeFlags[k] == 0) continue;
        const double c = crossProducts[k][k];
        if (c == 0) {
            t.significance[k] = 1.0;
            continue;
        }
        if (c < kTiny) return failAnova("tempcovi to small ", true);
        const double s = c * observations;
        // Rescales the standardized coefficient to the units of the data: a total of 40, s = 10
        // and a coefficient of 0.5 give 2 * 0.5 = 1.
        t.coefficient[k] = std::sqrt(a.total.sumOfSquares / s) * correlation[k][0];
        t.standardError[k] = std::sqrt(std::fabs(correlation[k][k]) / s) * a.standardErrorOfEstimate;
        if (constant) {
            double sum = 0;
            for (int l = 1; l < n; ++l) {
                // Skips the same variables as the outer loop, so both use one set of terms.
                if (activeFlags[l] == 0 || crossProducts[l][l] == 0) continue;
                if (crossProducts[l][l] < kTiny) return failAnova("tempcovj to small ", true);
                // Row k of the swept matrix times the scaled means; multiplied by the scaled mean
                // of k below, it adds the uncertainty of the slopes to the error of the intercept.
                sum += correlation[k][l] * sums[l] / std::sqrt(crossProducts[l][l] * observations);
            }
            t.coefficient[0] -= sums[k] * t.coefficient[k];
            t.standardError[0] += sum * sums[k] / std::sqrt(s);
        }
        t.tValue[k] = t.coefficient[k] / t.standardError[k];
        t.fValue[k] = t.tValue[k] * t.tValue[k];
        t.standardizedCoefficient[k] = correlation[k][0];
        // F with 1 degree of freedom on the squared t value is the same as the two-sided t test.
        t.significance[k] = 1 - ZELDFTestResult::fpcum(t.fValue[k], 1, a.residual.dOF);
        t.significanceCopy[k] = t.significance[k];
    }
    if (constant) t.standardError[0] = std::sqrt(std::fabs(t.standardError[0])) * a.standardErrorOfEstimate;
    return 0;
}

double ZELStepwiseRegression::getCoefficient(int index) const {
    if (termStatistics == nullptr || index < 0 || index >= nbVariables) return 0;
    return termStatistics->coefficient[index];
}

// The caller owns the copy and releases it with zelStatFree; it is null when no memory was found,
// which is traced but raises no message.
int* ZELStepwiseRegression::copyActiveFlags() const {
    int* copy = zelStatAllocInts(nbVariables);
    if (copy == nullptr) {
        trace(0, "End statistic - insufficient memory");
        return nullptr;
    }
    for (int i = 0; i < nbVariables; ++i) copy[i] = active[i];
    return copy;
}

void ZELStepwiseRegression::traceVector(const char* title, int count, const double* values) const {
    if (!zelStatTracing(0)) return;
    ZELString line(title);
    for (int i = 0; i < count; ++i) line += " ," + zelStatTraceReal(values[i]);
    zelStatTrace(kSource, line);
}

void ZELStepwiseRegression::traceMatrix(const char* title, int rows, int columns, double* const* values) const {
    if (!zelStatTracing(0)) return;
    for (int i = 0; i < rows; ++i) {
        // Each row becomes one trace line, with its number from 0 right after the title.
        ZELString line = ZELString(title) + ZELString::fromInt(i);
        for (int j = 0; j < columns; ++j) line += " ," + zelStatTraceReal(values[i][j]);
        zelStatTrace(kSource, line);
    }
}
