// statres/zel_stat_numerics.h
// The numerics of the statistics code: distribution functions and their
// inverses, the incomplete beta function, LU decomposition and inversion,
// sorting and ranking with permutations, tolerant comparisons, an integer
// power and the factorial analysis of variance.
//
// Plain functions with unmangled names; none throws, none writes a message,
// none keeps state between calls (all are safe on several threads at once).
// Faults are reported through an integer, 0 meaning success.
//
// Conventions:
// - A missing value is DBL_MAX.
// - Arrays are addressed with explicit bounds first..last (callers use
//   1-based arrays; element 0 is not used) unless a routine says otherwise.
// - A matrix is an array of column pointers: row i, column j of m is m[j][i].
#ifndef ZEL_STAT_NUMERICS_H
#define ZEL_STAT_NUMERICS_H

extern "C" {

// --- distributions -------------------------------------------------------
// P(T <= t) for Student's t with n degrees of freedom: the exact finite
// series for n up to 124, a normal approximation above. -1 (no probability)
// for n below 1.
double zelStatTCdf(double t, int n);
// P(F > f) for F with m and n degrees of freedom; 1 for f below 1e-36.
double zelStatFUpperTail(double f, int m, int n);
// 1 - I_x(a, b). logBeta: ln B(a, b) when non-zero, else computed and stored
// back. fault: 1 a or b negative (result -1), 2 the continued fraction did
// not converge, 3 the gamma function failed (result 0 for both).
double zelStatIncompleteBetaComplement(double a, double b, double x, double eps,
                                       double* logBeta, int* fault);
// Continued fraction of the incomplete beta function; fault 1 (result 0)
// when it has not converged after 1000 iterations.
double zelStatBetaContinuedFraction(double a, double b, double x, double eps, int* fault);
// ln B(a, b); fault 1 (result 0) for a or b not positive, else the gamma
// function's fault.
double zelStatLogBeta(double a, double b, int* fault);
// t with P(T <= t) = p for n degrees of freedom (exact for n 1 and 2, Hill's
// approximation above). fault 65 p outside (0, 1), 66 n below 1, 67 no value.
double zelStatTQuantile(double p, int n, int* fault);
// z with Phi(z) = p; fault 65 for p outside (0, 1).
double zelStatNormalQuantile(double p, int* fault);

// --- comparisons and small helpers --------------------------------------
// 0-based arrays; an empty one gives DBL_MAX (minimum) or -DBL_MAX (maximum).
double zelStatMinimum(const double* values, int count);
double zelStatMaximum(const double* values, int count);
// 1 when a and b differ by at most k units in the last place of the larger
// magnitude.
int zelStatNearlyEqual(double a, double b, int k);
int zelStatDefinitelyLess(double a, double b, int k);
int zelStatDefinitelyGreater(double a, double b, int k);
double zelStatPower(double x, int n);
// 1 when x is not an integer that fits 16 (32) bits (NaN and infinities
// included).
int zelStatIsNotShort(double x);
int zelStatIsNotLong(double x);
// Copies rows 1..rows of columns[1..columnCount][row] without DBL_MAX into the
// next rows of out; kept receives their number. 1 when a row was dropped.
int zelStatDropMissingRows(double** columns, int rows, int columnCount, double** out,
                           int* kept);

// --- linear algebra -------------------------------------------------------
// Crout's method with partial pivoting and implicit row scaling over
// first..last; the matrix is overwritten by its factors. 1 for a zero row,
// else 0. A zero pivot becomes 2^-52, so a singular matrix without a zero row
// decomposes "successfully" into huge values (the convention of the classic
// routine this follows): callers that care test the result.
int zelStatLUDecompose(double** matrix, int first, int last, int* pivots, double* scale);
// Solves with the factors of zelStatLUDecompose; rhs is overwritten.
void zelStatLUSolve(double** matrix, int first, int last, const int* pivots, double* rhs);
// Inverts matrix (destroyed) into result; 0, 1 singular (a zero row), 64 no
// memory. See zelStatLUDecompose for numerically singular matrices.
int zelStatInvertMatrix(double** matrix, int first, int last, double** result);

// --- sorting, ranking and permutations ----------------------------------
// Stable merge sort: ranks[i] receives the position of values[i] in sorted
// order counting from first. Faults: 1 last < 1, 2 first < 1 or first >
// last, 3 first == last (ranks[last] = last).
int zelStatSortRanks(const double* values, int first, int last, int ascending, int* ranks);
// Faults of the three: 1 last < 1, 2 first < 1 or first > last, 3 an entry
// outside first..last, 4 not a permutation; the arrays are unchanged then.
// Moves values[i] to values[permutation[i]]; the permutation is marked while
// the cycles are followed and restored before the return.
int zelStatPermute(double* values, int first, int last, int* permutation);
int zelStatInvertPermutation(int* permutation, int first, int last);
int zelStatCheckPermutation(int* permutation, int first, int last);
// In-place quicksort of values[first..last]; returns last. The random pivots
// come from a generator local to the call, so sorts are reproducible.
int zelStatQuickSort(double* values, int first, int last, int ascending);

// --- ties and distinct values (1-based arrays of count values) ----------
// Groups of sorted neighbours nearly equal within 2 units in the last place;
// groups chain through neighbours (not transitive).
// Number of distinct values other than DBL_MAX (0 when there is none); their
// first values and group sizes go to distinct and multiplicity. -1 no memory,
// -2 the sort failed, -3 the inversion failed.
int zelStatDistinctValues(const double* values, int count, double* distinct,
                          int* multiplicity);
// Sum of t(t-1) over the tie groups; runLengths (optional) receives the group
// sizes from 1 and their number in element 0. -1 on a fault of the sort
// (fault 1 or 2 for count below 1); a single value is one group of 1.
double zelStatTieSum(const double* values, int count, int* ranks, int* runLengths, int* fault);
// Replaces each value by its mid rank; sum of t^3 - t over the groups, -1 on
// a fault.
double zelStatMidRanks(double* values, int count, int* ranks, int* fault);

// --- factorial analysis of variance --------------------------------------
// cells: one value per cell of a complete k-factor table (0-based, the first
// factor varying fastest); levels[1..k]. Effects 1..2^k-1 (bit i-1 = factor
// i): names in 12-character slots (names + 12*e), degreesOfFreedom[e] and
// sumsOfSquares[e]; slot 2^k holds the totals. Returns 0; 1 (nothing
// written) for k outside 1..6, a level count below 1 or too many cells; 7219
// when memory runs out.
int zelStatFactorialAnova(const double* cells, int k, const int* levels, char* names,
                          int* degreesOfFreedom, double* sumsOfSquares, double* mean,
                          double* correction);

}

#endif
