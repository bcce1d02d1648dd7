// kernel/data/zel_statistical_tests.h
// Statistical tests between the fields of a descriptive-statistics result,
// with the distribution functions that give their probabilities.
// - ZELDChiSquareResult: chi-square test of independence between the values
//   of a field (columns: categories or buckets) and the partitions of a
//   result (rows). Value columns without records are dropped before the
//   test; cells whose expected count is 0 add nothing.
// - ZELDFTestResult: F test comparing the variances of two numeric fields;
//   its probability 2 x (1 - P(F <= statistic)) is at most 1.
//
// The descriptive-statistics result fills a result, computes the test and
// reports the status; filling and computing are private to it (and to the
// tests' access class). Readers use the getters and operator<<, which writes
// the printed form; numbers are written in the C convention at the stream's
// precision, and the stream's precision is the same afterwards.
// A result keeps its own copies of the names and contingency rows.
// Messages 2172 to 2175 are issued only when tracing; 2176 always.
// Threads: a result is used by one thread at a time; the distribution
// functions are pure.
#ifndef ZEL_STATISTICAL_TESTS_H
#define ZEL_STATISTICAL_TESTS_H

#include <iosfwd>

#include "kernel/foundation/zel_export.h"

template <class T> class ZELArray;
struct ZELStatisticalTestsAccess;   // tests only
class ZELDBasicDescrStatsResult;

class ZEL_EXPORT ZELDChiSquareResult {
public:
    ZELDChiSquareResult();
    ~ZELDChiSquareResult();
    ZELDChiSquareResult(const ZELDChiSquareResult&) = delete;
    ZELDChiSquareResult& operator=(const ZELDChiSquareResult&) = delete;

    const char* getPartitionName(long row) const;     // null outside
    // Name of the column-th column (after the computation: of the remaining
    // columns).
    const char* getOccuringValue(long column) const;
    long getContingencyTable(long row, long column) const;   // 0 outside
    long getRowSum(long row) const;
    long getColumnSum(long column) const;
    double getExpectedValue(long row, long column) const;    // 0 for an empty table

    double getChiSquare() const { return chiSquare; }
    double getProbability() const { return probability; }
    long getDegreesOfFreedom() const { return degreesOfFreedom; }
    long getExpectedBelow1() const { return expectedBelow1; }
    long getExpectedBelow5() const { return expectedBelow5; }
    int isReliable() const { return reliable; }
    int isValid() const { return valid; }

    friend ZEL_EXPORT std::ostream& operator<<(std::ostream& out, const ZELDChiSquareResult& r);

private:
    friend class ZELDBasicDescrStatsResult;
    friend struct ZELStatisticalTestsAccess;

    void reinit();
    void setFieldName(const char* name);              // a copy
    // Take the name (new[]) over; replace the column's name or insert it.
    void setOccuringValue(long column, char* name, long capacityHint);
    void setOccuringValues(ZELArray<char*>* names);   // takes list and texts over
    // Stores a copy of the counts and takes the name over, at the row.
    void setRowOfContingencyTable(long row, const ZELArray<long>* counts, char* name,
                                  long capacityHint);
    short computeChiSquareTest(const char* resultName);

    // P(X <= x) for X chi-square with nu degrees of freedom; error 0, or 2,
    // 4, 8 when the series fails.
    static double chipcum(double x, double nu, int& error);
    static double loggamma(double x, int& error);     // ln Gamma(x); error 1, 2
    static double norpcum(double x);                  // standard normal distribution
    static double erff(double x);                     // erfc(x)

    char* fieldName;
    double chiSquare;
    double probability;
    long expectedBelow1;
    long expectedBelow5;
    ZELArray<char*>* partitionNames;
    ZELArray<char*>* valueNames;
    long degreesOfFreedom;
    ZELArray<ZELArray<long>*>* contingencyTable;   // owned copies of the rows
    ZELArray<long>* rowSums;
    ZELArray<long>* columnSums;                    // by position in the full table
    long total;
    ZELArray<long>* columnMap;                     // remaining column -> full position
    int reliable;
    int valid;
};

class ZEL_EXPORT ZELDFTestResult {
public:
    ZELDFTestResult();
    ~ZELDFTestResult();
    ZELDFTestResult(const ZELDFTestResult&) = delete;
    ZELDFTestResult& operator=(const ZELDFTestResult&) = delete;

    double getFStatistic() const { return fStatistic; }
    double getProbability() const { return probability; }
    int isValid() const { return valid; }

    // P(F <= x) for F with m numerator and n denominator degrees of freedom
    // (0 below 1e-7); the statistics code's regressions use it too.
    static double fpcum(double x, long m, long n);

    friend ZEL_EXPORT std::ostream& operator<<(std::ostream& out, const ZELDFTestResult& r);

private:
    friend class ZELDBasicDescrStatsResult;
    friend struct ZELStatisticalTestsAccess;

    void reinit();
    void setNumFieldName(long which, const char* name);   // 1 first, 2 second
    short computeFTest();

    char* firstFieldName;
    char* secondFieldName;
    double firstVariance;
    double secondVariance;
    long firstCount;
    long secondCount;
    double fStatistic;
    double probability;
    int valid;
};

#endif
