// statres/zel_stepwise_regression.h
// ZELStepwiseRegression: a linear regression of variable 0 (the dependent
// variable) on the variables 1 to n - 1, worked out on their correlation
// matrix. Observations are accumulated (addObservation), turned into means,
// covariances and correlations once (computeStatistics); a variable becomes
// active or inactive by sweeping the correlation matrix on it (sweep), and
// calcAnova computes the coefficients, term statistics and the model summary
// ivAnova of the active set. The selection code keeps the active flags: sweep
// does not change them.
//
// Values: DBL_MAX marks a missing value; addObservation replaces it in the
// caller's array by the variable's running mean (by its sum, 0, before the
// first value).
//
// Kept as the statistics code always computed them:
//   - scaledStandardError uses the integer quotient of the degrees of freedom
//     (total / residual); nothing reads it;
//   - a variable whose sum of squares is exactly 1 (a 0/1 column with one 1)
//     is not usable, like a variable without variance;
//   - sweep never leaves an element with an absolute value below 1e-18 (0
//     becomes +1e-18).
// computeStatistics never divides by zero: a pair of variables gives a
// covariance only when its count is at least 2 as well as at least the
// threshold n / d + constant, and a divisor d below 1 counts as 1.
//
// Traces: component 3, source "zelssspr", only when the trace level is above
// 0 (dumps above 10, dropped variables above 9). Failures report 7219 (no
// memory), 7213 (too few observations) and 7220 (no model for the active
// set), each severity -2, component 3.
//
// Ownership: the object owns every array. Members are public for the
// variable selection. Training code: single-threaded by contract (one thread
// uses an object; nothing process-wide is kept).
#ifndef ZEL_STEPWISE_REGRESSION_H
#define ZEL_STEPWISE_REGRESSION_H

#include <functional>

#include "statres/zel_numeric_containers.h"

// One row of the analysis of variance.
struct ZELAnovaRow {
    int dOF = 0;
    double sumOfSquares = 0;
    double meanSquares = 0;
    double fValue = 0;         // regression row only
    double fProbability = 0;   // regression row only
};

// The model summary of the active set.
struct ZELModelSummary {
    double multipleCor = 0;   // square root of squaredCor
    double adjustedSquaredCor = 0;
    double squaredCor = 0;
    double standardErrorOfEstimate = 0;
    double scaledStandardError = 0;
    ZELAnovaRow regression;
    ZELAnovaRow residual;
    ZELAnovaRow total;
};

class ZELStepwiseRegression {
public:
    ZELStepwiseRegression();
    ~ZELStepwiseRegression();
    ZELStepwiseRegression(const ZELStepwiseRegression&) = delete;
    ZELStepwiseRegression& operator=(const ZELStepwiseRegression&) = delete;

    // Allocates everything for n variables (releasing an earlier set-up):
    // zero values and counts, every variable usable, none active, no groups.
    // 0, or 7219's status.
    [[nodiscard]] short init(int n);
    // Makes [start, end) a group: end, or start when the range is empty; 0
    // (with a trace) when start or end lies outside 0..n.
    int defineGroup(int start, int end);
    // 1 and the group's range when index belongs to a group, else 0.
    int getGroup(int index, int& start, int& end) const;
    // The significance of a variable outside groups; for a group member the
    // largest significance of the group's eligible active members, 1.0 when
    // there is none.
    double groupSignificance(int index) const;
    // Adds one observation of n values (missing ones are replaced in values);
    // the number of observations so far.
    int addObservation(double* values);
    // Covariances, means and correlations; 0, or 7213's status when there
    // are fewer observations than constant + n / d.
    [[nodiscard]] short computeStatistics(int constantFlag, int divisor);
    void saveCorrelation();
    void restoreCorrelation();
    // Sweeps the correlation matrix on k (an index outside 0..n-1 does
    // nothing); sweeping twice on k restores the matrix.
    void sweep(int k);
    // Coefficients, term statistics and ivAnova for the variables whose flag
    // in active (n entries) is not 0; 0, or 7220's status (ivAnova all 0 when
    // the model is numerically singular or R squared is 0).
    [[nodiscard]] short calcAnova(const int* active);

    double getCoefficient(int index) const;
    double* getMeans() { return sums; }   // after computeStatistics
    ZELTermStatistics* getTermStatistics() { return termStatistics; }
    // A copy of the active flags (zelStatAlloc; the caller frees it with
    // zelStatFree); null when no memory is left.
    int* copyActiveFlags() const;

    // Trace dumps: one line "title , v1 , v2 ..." / one line per row with the
    // row number after the title.
    void traceVector(const char* title, int count, const double* values) const;
    void traceMatrix(const char* title, int rows, int columns, double* const* values) const;

    // Variable selection (after computeStatistics): method 1 forward by R
    // squared, 2 forward by adjusted R squared, 3 stepwise with the entry and
    // removal significances, 4 every usable variable; another method gives -2
    // without a message. Sets the status quality 7422 and, for methods 2 and
    // 3, the status message 7434/7435 or 7432/7433 (divisor below 2). Leaves
    // the chosen active flags, termStatistics and ivAnova. Every trial
    // restores the correlation matrix. Method 3 stops after
    // maxStepwisePasses(n) passes, a bound far above what a run whose entry
    // significance is at most its removal significance needs; only an entry
    // above the removal significance can cycle that long.
    [[nodiscard]] short run(int method, double entrySignificance, double removalSignificance);
    static int maxStepwisePasses(int n) { return 4 * n + 4; }
    // Excludes from every group the member whose single entry gives the
    // largest significance (its reference member).
    void prepareGroups(int* activeFlags, const int* usableFlags);
    int isActive(int index, const int* activeFlags, int& end) const;
    int activate(int index, int* activeFlags, const int* usableFlags);
    int activateCandidate(int index, int* activeFlags, const int* usableFlags, int& end);
    int activateGroup(int start, int end, int* activeFlags);
    void deactivate(int index, int* activeFlags, const int* usableFlags);
    void deactivateGroup(int start, int end, int* activeFlags);
    void findMostImportant(int* activeFlags, const int* usableFlags, int& index, double& significance);
    // As findMostImportant, keeping the best two candidates: the best and the
    // second (index 0 and significance 1.0 when there is none).
    void findTwoMostImportant(int* activeFlags, const int* usableFlags, int& best, double& bestSignificance,
                              int& second, double& secondSignificance);
    void findLeastImportant(const int* activeFlags, int& index, double& significance);
    void rankCandidates(int first, int end, int* activeFlags, const int* usableFlags, double* significances,
                        double* rSquares, int* indexes);
    [[nodiscard]] short selectStepwise(double entry, double removal, int* activeFlags, const int* usableFlags);
    [[nodiscard]] short selectForward(int byRSquared, int* activeFlags, const int* usableFlags);
    [[nodiscard]] short enterAll(int* activeFlags, const int* usableFlags);
    void traceSignificances(const int* activeFlags) const;
    void traceInvalidVariables(const int* activeFlags, const int* usableFlags) const;

    ZELTermStatistics* termStatistics;
    ZELModelSummary ivAnova;
    int nbVariables;
    int nbObservations;
    int divisor;
    int constant;
    // n by n, element (i, j) is matrix[i][j].
    double** savedCorrelation;
    double** correlation;   // swept in place
    double** crossProducts; // covariances after computeStatistics
    double** counts;        // pairwise observation counts
    double* sums;           // means after computeStatistics
    double* variances;      // also the row buffer of sweep
    int* usable;
    int* active;
    int* inGroup;
    int* eligible;
    int* groupStart;
    int* groupEnd;

private:
    // Sweeps in each inactive candidate that can enter (a group as a whole),
    // hands its index, significance and R squared to take when its analysis
    // of variance succeeds, and sweeps it out; the matrix is restored.
    void tryCandidates(int* activeFlags, const int* usableFlags,
                       const std::function<void(int, double, double)>& take);
    void release();
    void dropVariable(int index);
    short failAnova(const char* why, bool clearSummary);
};

#endif
