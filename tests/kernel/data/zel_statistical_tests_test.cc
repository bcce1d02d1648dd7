// tests/kernel/data/zel_statistical_tests_test.cc
#include "kernel/data/zel_statistical_tests.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "tests/kernel/data/zel_data_test_util.h"

// The library names this class its friend: it stays in the global namespace.
// Reaches the private fill and compute operations.
struct ZELStatisticalTestsAccess {
    // The three-argument functions return the probability and write an error code to e, 0 meaning
    // success.
    static double chipcum(double x, double nu, int& e) { return ZELDChiSquareResult::chipcum(x, nu, e); }
    static double loggamma(double x, int& e) { return ZELDChiSquareResult::loggamma(x, e); }
    static double norpcum(double x) { return ZELDChiSquareResult::norpcum(x); }
    static double erff(double x) { return ZELDChiSquareResult::erff(x); }
    static double fpcum(double x, long m, long n) { return ZELDFTestResult::fpcum(x, m, n); }

    // Field "f" over partitions "p0", "p1", ... and values "v0", "v1", ...
    static short chiSquare(ZELDChiSquareResult& r, const std::vector<std::vector<long>>& rows) {
        // Clears the results of an earlier test, so one object can be filled again.
        r.reinit();
        r.setFieldName("f");
        for (size_t i = 0; i < rows.size(); ++i) {
            ZELArray<long> counts(0, 2);
            for (long c : rows[i]) counts.addAsLast(c);
            // The counts array dies at the end of each loop pass, so the result has to copy the
            // row.
            r.setRowOfContingencyTable(static_cast<long>(i), &counts,
                                       zelNewStr(("p" + std::to_string(i)).c_str()), 2);
        }
        // The first row sets the number of columns, so all rows must have the same length. The
        // check for an empty table keeps rows[0] from being read when there is no row.
        for (size_t j = 0; j < (rows.empty() ? 0 : rows[0].size()); ++j)
            r.setOccuringValue(static_cast<long>(j), zelNewStr(("v" + std::to_string(j)).c_str()), 2);
        return r.computeChiSquareTest("result");
    }

    static void setField(ZELDChiSquareResult& r, const char* name) { r.setFieldName(name); }
    static void setRow(ZELDChiSquareResult& r, long row, const ZELArray<long>* counts,
                       const char* name) {
        r.setRowOfContingencyTable(row, counts, zelNewStr(name), 2);
    }
    static void setValue(ZELDChiSquareResult& r, long column, const char* name) {
        r.setOccuringValue(column, zelNewStr(name), 2);
    }
    static short compute(ZELDChiSquareResult& r) { return r.computeChiSquareTest("result"); }

    // Writes the private variances and counts directly, in place of collecting records. The counts
    // are numbers of records; the degrees of freedom are one less, so 11 records give 10.
    static short fTest(ZELDFTestResult& r, double v1, long n1, double v2, long n2) {
        r.reinit();
        r.setNumFieldName(1, "age");
        r.setNumFieldName(2, "income");
        r.firstVariance = v1;
        r.secondVariance = v2;
        r.firstCount = n1;
        r.secondCount = n2;
        return r.computeFTest();
    }
};

namespace zel_statistical_tests_test {

using A = ZELStatisticalTestsAccess;

// Reference values computed independently (regularised incomplete gamma and
// beta functions in 30-digit arithmetic).
TEST(DistributionFunctions, AgreeWithIndependentValues) {
    // The tolerances follow the method used for each range, from 1e-9 for small cases to 1e-3 near
    // the normal approximation. A tolerance of 0 demands the exact limit: x = 1e-7 must give
    // exactly 0, although the true value is about 0.00025.
    struct Case { double x, nu, expected, tolerance; } chi[] = {
        {3.841458820694124, 1, 0.95, 1e-9},
        {5.991464547107979, 2, 0.95, 1e-9},
        {0.5, 1, 0.52049987781304654, 1e-8},
        {7, 3, 0.92810222750353487, 1e-8},
        {9.9, 3, 0.98056441927167975, 1e-8},      // odd, just below 10
        {10.1, 3, 0.98226505224627186, 1e-6},     // odd, just above 10
        {12, 5, 0.96521221949375815, 1e-6},
        {15, 8, 0.94085454016731605, 1e-9},
        {25, 7, 0.99924119974434175, 1e-6},
        {150, 101, 0.9988712895169457, 1e-6},
        {1100, 1001, 0.98455079746026323, 1e-3},  // normal approximation
        {1500, 1001, 1.0, 1e-9},
        {1990, 1000, 1.0, 1e-9},
        {0, 3, 0, 0},
        {2500, 10, 1, 0},
        {1e-7, 1, 0, 0},
    };
    for (const auto& c : chi) {
        // Starting from -1 shows that chipcum really writes the error code, rather than leaving an
        // old 0 in place.
        int error = -1;
        EXPECT_NEAR(c.expected, A::chipcum(c.x, c.nu, error), c.tolerance) << c.x << " " << c.nu;
        EXPECT_EQ(0, error) << c.x << " " << c.nu;
    }
    int error = -1;
    // A NaN argument must come back as 0; a NaN result would fail here, because it compares
    // unequal to everything.
    EXPECT_EQ(0, A::chipcum(NAN, 3, error));

    // These are logarithms of the gamma function, so 1 and 2 both give 0. Error 1 marks arguments
    // that are not positive, error 2 a result too large for a double: at 1e306 it would be about
    // 7e308, beyond the limit near 1.8e308. Both errors return 0.
    struct Gamma { double x, expected; int error; } gammas[] = {
        {0.5, 0.57236494292470009, 0}, {1, 0, 0}, {2, 0, 0}, {7.3, 7.1478925230222487, 0},
        {20, 39.339884187199494, 0}, {1e7, 151180949.36947391, 0}, {1e-16, 36.841361487904731, 0},
        {0, 0, 1}, {-3, 0, 1}, {1e306, 0, 2},
    };
    for (const auto& g : gammas) {
        // The tolerance is relative for large results, about 0.15 at 1e7, and absolute below 1,
        // because a purely relative one would shrink to nothing where the expected value is 0.
        EXPECT_NEAR(g.expected, A::loggamma(g.x, error), 1e-9 * std::max(1.0, std::fabs(g.expected)))
            << g.x;
        EXPECT_EQ(g.error, error) << g.x;
    }

    // Despite its name, erff returns the complement 1 - erf(x): 1 at 0, close to 2 for very
    // negative x and close to 0 for large x.
    struct Plain { double x, expected; } erfc[] = {
        {0, 1}, {0.5, 0.47950012218695346}, {-1, 1.8427007929497149}, {3, 2.2090496998585441e-5},
        {13, 0}, {-7, 2},
    };
    for (const auto& e : erfc) EXPECT_NEAR(e.expected, A::erff(e.x), 1e-12) << e.x;
    EXPECT_NEAR(0.5, A::norpcum(0), 1e-12);
    EXPECT_NEAR(0.97500210485177956, A::norpcum(1.96), 1e-12);

    // The first count belongs to the numerator. Some rows can be checked by hand: with 2 and 2
    // degrees of freedom the probability is x / (1 + x), so 1.5 gives 1.5 / 2.5 = 0.6.
    struct F { double x; long m, n; double expected; } fs[] = {
        {2.978237016, 10, 10, 0.95},          {161.4476, 1, 1, 0.95},
        {4, 10, 10, 0.98041856},              {3, 3, 5, 0.86614527930119966},
        {2, 4, 7, 0.80097807164162882},       {1.5, 2, 2, 0.6},
        {5, 1, 2, 0.84515425472851658},       {2, 2, 1, 0.55278640450004206},
        {0.5, 3, 3, 0.29179140579092882},     {2.5, 25, 30, 0.99122007618192077},
        {0, 3, 3, 0},                         {20, 25, 25, 1},
    };
    for (const auto& f : fs)
        EXPECT_NEAR(f.expected, A::fpcum(f.x, f.m, f.n), 1e-8) << f.x << " " << f.m << " " << f.n;
}

TEST(ChiSquareTest, TwoByTwoTable) {
    ZELDChiSquareResult r;
    ASSERT_EQ(0, A::chiSquare(r, {{10, 20}, {30, 40}}));
    EXPECT_TRUE(r.isValid());
    EXPECT_TRUE(r.isReliable());
    EXPECT_EQ(1, r.getDegreesOfFreedom());
    // Each expected count is row sum times column sum over the total, for example 30 * 40 / 100 =
    // 12. Every cell differs from it by 2, so the statistic is 4/12 + 4/18 + 4/28 + 4/42 =
    // 0.79365.
    EXPECT_NEAR(0.7936507936507936, r.getChiSquare(), 1e-12);
    int error = 0;
    // The reported probability is the upper tail, the chance of a larger statistic, so a small
    // value speaks against independence.
    EXPECT_NEAR(1 - A::chipcum(r.getChiSquare(), 1, error), r.getProbability(), 1e-15);
    double expected[2][2] = {{12, 18}, {28, 42}};
    for (long i = 0; i < 2; ++i)
        for (long j = 0; j < 2; ++j) EXPECT_DOUBLE_EQ(expected[i][j], r.getExpectedValue(i, j));
    EXPECT_EQ(30, r.getRowSum(0));
    EXPECT_EQ(60, r.getColumnSum(1));
    EXPECT_EQ(40, r.getContingencyTable(1, 1));
    EXPECT_STREQ("p1", r.getPartitionName(1));
    // Indexes outside the table are answered with null for names and 0 for counts.
    EXPECT_EQ(nullptr, r.getPartitionName(2));
    EXPECT_EQ(0, r.getContingencyTable(5, 0));
}

TEST(ChiSquareTest, ColumnWithoutRecordsIsDropped) {
    ZELDChiSquareResult r;
    ASSERT_EQ(0, A::chiSquare(r, {{10, 0, 20}, {30, 0, 40}}));
    // Two columns remain, hence (2 - 1) * (2 - 1) = 1; the dropped column does not count. The
    // later columns move left with their names, so v2 and its counts are found at index 1.
    EXPECT_EQ(1, r.getDegreesOfFreedom());
    EXPECT_NEAR(0.7936507936507936, r.getChiSquare(), 1e-12);
    EXPECT_STREQ("v0", r.getOccuringValue(0));
    EXPECT_STREQ("v2", r.getOccuringValue(1));
    EXPECT_EQ(nullptr, r.getOccuringValue(2));
    EXPECT_EQ(20, r.getContingencyTable(0, 1));
    EXPECT_EQ(60, r.getColumnSum(1));
}

// A partition without records adds no cell (no division by 0).
TEST(ChiSquareTest, RowWithoutRecordsAddsNothing) {
    ZELDChiSquareResult r;
    ASSERT_EQ(0, A::chiSquare(r, {{10, 20}, {0, 0}, {30, 40}}));
    EXPECT_FALSE(std::isnan(r.getChiSquare()));
    EXPECT_NEAR(0.7936507936507936, r.getChiSquare(), 1e-12);
    // Unlike an empty column, an empty row stays in the table and counts: (3 - 1) * (2 - 1) = 2,
    // while the statistic equals that of the table without it.
    EXPECT_EQ(2, r.getDegreesOfFreedom());
}

// The rows are copies: the result outlives the counts it was given.
TEST(ChiSquareTest, KeepsItsOwnRows) {
    ZELDChiSquareResult r;
    A::setField(r, "f");
    for (long i = 0; i < 2; ++i) {
        auto* counts = new ZELArray<long>(0, 2);
        // Builds the rows {10, 20} and {30, 40} of the earlier two by two table, so the same sums
        // and expected values apply.
        counts->addAsLast(10 + 20 * i);
        counts->addAsLast(20 + 20 * i);
        A::setRow(r, i, counts, i == 0 ? "p0" : "p1");
        // Freed before the test is computed, so a result that kept the pointer would read freed
        // memory.
        delete counts;
        A::setValue(r, i, i == 0 ? "v0" : "v1");
    }
    ASSERT_EQ(0, A::compute(r));
    EXPECT_EQ(40, r.getContingencyTable(1, 1));
    std::ostringstream printed;
    printed << r;
    // A printed row shows each count with its expected value in parentheses, then the row sum: 70
    // * 40 / 100 = 28 stands beside 30.
    EXPECT_NE(std::string::npos, printed.str().find("p1: 30(28) 40(42) : 70")) << printed.str();
}

TEST(ChiSquareTest, FailuresReportOnlyWhenTracingExcept2176) {
    MessageLog log;
    struct Case { std::vector<std::vector<long>> rows; long message; } cases[] = {
        {{{1, 2}}, 2174},             // one partition
        {{{0, 0}, {0, 0}}, 2175},     // no column with records
        {{{0, 5}, {0, 7}}, 2175},     // one column with records
        {{{}, {}}, 2175},             // no values
    };
    // The status is -2 at both levels; the level decides only whether a message is logged. Taking
    // the numbers also empties the log, so each case sees its own message alone.
    for (long level : {0L, 1L}) {
        ZELMsg::cvTraceLevel = level;
        for (const auto& c : cases) {
            ZELDChiSquareResult r;
            EXPECT_EQ(-2, A::chiSquare(r, c.rows));
            EXPECT_FALSE(r.isValid());
            EXPECT_EQ(level ? std::vector<long>{c.message} : std::vector<long>{}, log.takeNumbers());
        }
    }
    // The trace level is static and would otherwise carry over into later tests.
    ZELMsg::cvTraceLevel = 0;
}

TEST(FTest, ComparesTheLargerVarianceWithTheSmaller) {
    // Exchanging the two samples must change nothing but the field names: the larger variance
    // always goes into the numerator, so the statistic is 4 / 1 both times.
    for (bool exchanged : {false, true}) {
        ZELDFTestResult r;
        ASSERT_EQ(0, exchanged ? A::fTest(r, 1, 11, 4, 11) : A::fTest(r, 4, 11, 1, 11));
        EXPECT_TRUE(r.isValid());
        EXPECT_DOUBLE_EQ(4, r.getFStatistic());
        // The test is two-sided and doubles the upper tail: 2 * (1 - 0.98041856) = 0.03916288,
        // with the value for x = 4 and 10, 10 degrees of freedom from the table above.
        EXPECT_NEAR(0.03916288, r.getProbability(), 1e-7);
        std::ostringstream printed;
        printed << r;
        EXPECT_EQ(0u, printed.str().find(exchanged ? "Numerator field:          income\n"
                                                   : "Numerator field:          age\n"))
            << printed.str();
    }
    // Unequal degrees of freedom would give more than 1 uncapped.
    ZELDFTestResult r;
    ASSERT_EQ(0, A::fTest(r, 1.0001, 3, 1, 30));
    EXPECT_LE(r.getProbability(), 1.0);
    EXPECT_GT(r.getProbability(), 0.5);
}

TEST(FTest, FailuresReportOnlyWhenTracing) {
    MessageLog log;
    // Message 2172 stands for a sample with fewer than two records, which leaves no degree of
    // freedom, and 2173 for a variance of 0. Each case spoils just one side, so the message must
    // name that side's field.
    struct Case { double v1; long n1; double v2; long n2; long message; } cases[] = {
        {4, 1, 1, 11, 2172}, {4, 11, 1, 0, 2172}, {0, 11, 1, 11, 2173}, {4, 11, 0, 11, 2173},
    };
    for (long level : {0L, 1L}) {
        ZELMsg::cvTraceLevel = level;
        for (const auto& c : cases) {
            ZELDFTestResult r;
            EXPECT_EQ(-2, A::fTest(r, c.v1, c.n1, c.v2, c.n2));
            EXPECT_FALSE(r.isValid());
            std::vector<MessageLog::Entry> m = log.take();
            // Has to stop the test on a wrong count, because m[0] is read next.
            ASSERT_EQ(level ? 1u : 0u, m.size());
            if (level) {
                EXPECT_EQ(c.message, m[0].number);
                EXPECT_NE(std::string::npos, m[0].text.find(c.n1 < 2 || c.v1 == 0 ? "age" : "income"));
            }
        }
    }
    ZELMsg::cvTraceLevel = 0;
}

// A stream whose locale writes ',' as the decimal mark and groups thousands.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: under this locale a plain stream would write 2000 as "2.000" and
    // 643.534 as "643,534", so any number printed through it would break the golden text.
    std::string do_grouping() const override { return "\3"; }
};

TEST(PrintedForms, MatchTheGoldenTextInAnyStreamLocale) {
    ZELDChiSquareResult chi;
    // The empty middle column is dropped, so the table prints only v0 and v2. The smallest
    // expected count is 70 * 40 / 2080 = 1.346, which adds one to the "< 5" line and none to the
    // "< 1" line, and the result still counts as reliable.
    ASSERT_EQ(0, A::chiSquare(chi, {{10, 0, 2000}, {30, 0, 40}}));
    ZELDFTestResult f;
    ASSERT_EQ(0, A::fTest(f, 1, 11, 4, 11));
    ZELDFTestResult invalid;
    ZELDChiSquareResult failed;
    // One partition is too few, so this fails on purpose and the status is ignored. The field name
    // was set before the failure and is still printed.
    A::chiSquare(failed, {{1, 2}});

    // The summary lines carry six significant digits and the expected values in the table fifteen,
    // so the printing code has to change the stream's precision in between.
    const std::string goldenChi =
        "Field name:                f\n"
        "Is valid result:           1\n"
        "Is reliable result:        1\n"
        "Degree of freedom:         1\n"
        "Chi Square Stat:           643.534\n"
        "Probability > C:           0\n"
        "Expected values  < 1:      0\n"
        "Expected values  < 5:      1\n"
        "Contingency table with expected values: \n"
        "     v0  v2  : \n"
        "p0: 10(38.6538461538462) 2000(1971.34615384615) : 2010\n"
        "p1: 30(1.34615384615385) 40(68.6538461538462) : 70\n"
        "----------------\n"
        "  40    2040  : 2080\n";
    const std::string goldenF =
        "Numerator field:          income\n"
        "      Variance:           4\n"
        "      Degree of freedom:  10\n"
        "Denominator field:        age\n"
        "      Variance:           1\n"
        "      Degree of freedom:  10\n"
        "FStatistic:               4\n"
        "Probability > F:          0.0391629\n";
    // A failed chi-square result prints its zeroed summary and leaves out the table, whereas an
    // invalid F-test prints one sentence only.
    const std::string goldenFailed =
        "Field name:                f\n"
        "Is valid result:           0\n"
        "Is reliable result:        0\n"
        "Degree of freedom:         0\n"
        "Chi Square Stat:           0\n"
        "Probability > C:           0\n"
        "Expected values  < 1:      0\n"
        "Expected values  < 5:      0\n";
    for (bool comma : {false, true}) {
        std::ostringstream out;
        // The locale takes ownership of the facet and deletes it with its last copy, so the bare
        // new needs no delete.
        if (comma) out.imbue(std::locale(std::locale::classic(), new CommaPunct));
        out << chi;
        // With the table's higher precision left in place, the F-test below would print more
        // digits than the golden 0.0391629.
        EXPECT_EQ(6, out.precision());   // restored after the table
        out << f << invalid << failed;
        EXPECT_EQ(goldenChi + goldenF + "The F-Test result is not valid.\n" + goldenFailed, out.str())
            << (comma ? "comma locale" : "classic");
    }
}

}  // namespace zel_statistical_tests_test
