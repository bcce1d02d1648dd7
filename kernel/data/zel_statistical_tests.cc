// kernel/data/zel_statistical_tests.cc
#include "kernel/data/zel_statistical_tests.h"

#include <cfloat>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"

namespace {

const double kExpLimit = -708.3964185322641;   // exp below this counts as 0
const double kLn2 = 0.6931471805599453;
const double kTheta = std::sqrt(DBL_MIN);      // about 1.4916681462400413e-154
const double kOneOverPi = 0.3183098861837907;
const double kTwoOverPi = 0.6366197723675814;

// Chi-square terms are built as sums of logarithms and turned back here, so a term too small for a
// normal double becomes an exact 0 and adds nothing to its sum.
double expOrZero(double e) { return e <= kExpLimit ? 0.0 : std::exp(e); }

// A number in the C convention with the stream's precision.
std::string cNumber(double v, std::streamsize precision) {
    // The length limit passed is 512, which leaves slack in the 600 characters. A stream precision
    // of 0 or less falls back to 6, and a failed conversion prints as an empty text.
    char text[600];
    if (!zelRealToStringC(v, precision > 0 ? static_cast<long>(precision) : 6, 512, text))
        return "";
    return text;
}

// A whole number in the C convention (no grouping of the stream's locale).
std::string whole(long v) { return ZELString::fromInt(v).c_str(); }

// The copy belongs to the caller and is released with delete[]; null stays null, so a missing name
// can be told from an empty one.
char* copyText(const char* s) { return s ? zelNewStr(s) : nullptr; }

// Frees the texts as well as the list and clears the caller's pointer, so a second call does
// nothing.
void freeTexts(ZELArray<char*>*& list) {
    if (!list) return;
    for (long i = 0; i < list->size(); ++i) delete[] list->get(i);
    delete list;
    list = nullptr;
}

// Stores value at position i, replacing (and freeing) or inserting.
template <class T, class Free>
void putAt(ZELArray<T>* list, long i, T value, Free free) {
    // Below the current size, the value that was stored at i goes to free, so the list must own
    // its elements. The new value must be a different pointer from the old one, or the list would
    // keep a freed pointer.
    if (i < list->size()) {
        free(list->replaceAtPosition(i, value));
    } else {
        list->addAtPosition(i, value);
    }
}

void reportWhenTracing(long number, const char* a1, const char* a2 = nullptr,
                       const char* a3 = nullptr) {
    // Failures that come from the data, such as too few records, are reported through here and
    // stay silent at trace level 0. The caller then learns of them from the return code -2 alone.
    if (ZELMsg::cvTraceLevel.load() > 0)
        ZELMsg::getInstance().iexception(-2, ZEL_RESULT_API, number, a1, a2, a3);
}

const char* orEmpty(const char* s) { return s ? s : ""; }

}  // namespace

// ---- chi-square result --------------------------------------------------------------

ZELDChiSquareResult::ZELDChiSquareResult()
    : fieldName(nullptr), chiSquare(0), probability(0), expectedBelow1(0), expectedBelow5(0),
      partitionNames(nullptr), valueNames(nullptr), degreesOfFreedom(0),
      contingencyTable(nullptr), rowSums(nullptr), columnSums(nullptr), total(0),
      columnMap(nullptr), reliable(0), valid(0) {}

// reinit has to run first: it frees the texts and count rows the lists own, while the deletes
// after it remove just the emptied lists.
ZELDChiSquareResult::~ZELDChiSquareResult() {
    reinit();
    delete partitionNames;
    delete valueNames;
    delete contingencyTable;
    delete rowSums;
    delete columnSums;
    delete columnMap;
}

// Brings the result back to its state before any data, but keeps the list objects for reuse. This
// is needed before another test on the same object, because computeChiSquareTest appends to
// columnMap and increments the expectedBelow counters without clearing them first.
void ZELDChiSquareResult::reinit() {
    delete[] fieldName;
    fieldName = nullptr;
    // Frees the texts but not the list. Removing from the end keeps the remaining positions
    // unchanged during the loop.
    auto emptyTexts = [](ZELArray<char*>* list) {
        if (!list) return;
        for (long i = 0; i < list->size(); ++i) delete[] list->get(i);
        while (list->size() > 0) list->removeAtPosition(list->size() - 1);
    };
    emptyTexts(partitionNames);
    emptyTexts(valueNames);
    if (contingencyTable) {
        for (long i = 0; i < contingencyTable->size(); ++i) delete contingencyTable->get(i);
        while (contingencyTable->size() > 0)
            contingencyTable->removeAtPosition(contingencyTable->size() - 1);
    }
    for (ZELArray<long>* list : {rowSums, columnSums, columnMap})
        if (list) while (list->size() > 0) list->removeAtPosition(list->size() - 1);
    chiSquare = probability = 0;
    expectedBelow1 = expectedBelow5 = degreesOfFreedom = total = 0;
    reliable = valid = 0;
}

void ZELDChiSquareResult::setFieldName(const char* name) {
    delete[] fieldName;
    fieldName = copyText(name);
}

// Takes ownership of name, which must come from new[]. A negative column stores nothing, but name
// is still freed, so the caller must not use or free it in either case.
void ZELDChiSquareResult::setOccuringValue(long column, char* name, long capacityHint) {
    if (column < 0) {
        delete[] name;
        return;
    }
    if (!valueNames) valueNames = new ZELArray<char*>(nullptr, capacityHint > 2 ? capacityHint : 2);
    putAt(valueNames, column, name, [](char* old) { delete[] old; });
}

void ZELDChiSquareResult::setOccuringValues(ZELArray<char*>* names) {
    // Handing in the list already held must change nothing; without this test freeTexts would
    // delete it and the member would then point to freed memory.
    if (names == valueNames) return;
    freeTexts(valueNames);
    // The list and its texts now belong to this result. computeChiSquareTest removes entries from
    // it, so the caller should not rely on its positions afterwards.
    valueNames = names;
}

// Ownership differs between the arguments: counts is copied and stays with the caller, while name
// is taken over and is freed even when row is negative. Table row and partition name are stored at
// the same index and must stay in step, since the number of names is later taken as the number of
// rows.
void ZELDChiSquareResult::setRowOfContingencyTable(long row, const ZELArray<long>* counts,
                                                    char* name, long capacityHint) {
    if (row < 0) {
        delete[] name;
        return;
    }
    long capacity = capacityHint > 2 ? capacityHint : 2;
    if (!contingencyTable) contingencyTable = new ZELArray<ZELArray<long>*>(nullptr, capacity);
    if (!partitionNames) partitionNames = new ZELArray<char*>(nullptr, capacity);
    // Null counts are stored as a null row; the readers of the table treat such a row as all
    // zeros.
    ZELArray<long>* copy = nullptr;
    if (counts) {
        copy = new ZELArray<long>(counts->defaultValue, counts->size());
        for (long i = 0; i < counts->size(); ++i) copy->addAsLast(counts->get(i));
    }
    putAt(contingencyTable, row, copy, [](ZELArray<long>* old) { delete old; });
    putAt(partitionNames, row, name, [](char* old) { delete[] old; });
}

// Tests whether field value and partition are independent. It needs at least two rows and two
// columns with records. A first pass sums the columns and drops empty ones, a second pass sums the
// rows and adds (observed - expected)^2 / expected. For rows {10, 20} and {20, 10} each expected
// count is 30 x 30 / 60 = 15, so chiSquare is 4 x 25 / 15 = 6.67 with 1 degree of freedom.
short ZELDChiSquareResult::computeChiSquareTest(const char* resultName) {
    reliable = 0;
    const char* field = orEmpty(fieldName);
    const char* result = orEmpty(resultName);
    long n = partitionNames ? partitionNames->size() : 0;
    long c = valueNames ? valueNames->size() : 0;
    if (n < 2) {
        reportWhenTracing(2174, field, result, ZELString::fromInt(n).c_str());
        return -2;
    }
    if (c == 0) {
        reportWhenTracing(2175, field, result, "0");
        return -2;
    }
    total = 0;
    if (!columnSums) columnSums = new ZELArray<long>(0, c);
    if (!rowSums) rowSums = new ZELArray<long>(0, n);
    if (!columnMap) columnMap = new ZELArray<long>(-1, c);
    for (long j = 0; j < c; ++j) columnSums->replaceAtPosition(j, 0);
    for (long i = 0; i < n; ++i) rowSums->replaceAtPosition(i, 0);
    // A missing table or a null row reads as zero counts through this helper.
    auto row = [this](long i) { return contingencyTable ? contingencyTable->get(i) : nullptr; };
    long withRecords = 0;
    for (long j = 0; j < c; ++j) {
        long s = 0;
        for (long i = 0; i < n; ++i) s += row(i) ? row(i)->get(j) : 0;
        total += s;
        if (s != 0) {
            columnSums->replaceAtPosition(j, s);
            // columnMap leads from a column's position among those with records to its original
            // index. With column sums 5, 0, 7 it becomes {0, 2}. The table and columnSums keep
            // their original width; only the names are compacted.
            columnMap->addAsLast(j);
            ++withRecords;
        } else {
            // The name of an empty column is freed and set to null, which marks it for
            // removeInitValues below. The removal waits until the loop is over because j must keep
            // meaning the original column.
            delete[] valueNames->replaceAtPosition(j, nullptr);
        }
    }
    valueNames->removeInitValues();
    // Empty columns do not count, but every given row does: 2 rows and 3 columns of which one is
    // empty give (2 - 1) x (2 - 1) = 1.
    degreesOfFreedom = (withRecords - 1) * (n - 1);
    if (withRecords < 2) {
        reportWhenTracing(2175, field, result, ZELString::fromInt(withRecords).c_str());
        return -2;
    }
    chiSquare = 0;
    for (long i = 0; i < n; ++i) {
        long sum = 0;
        for (long j = 0; j < c; ++j) sum += row(i) ? row(i)->get(j) : 0;
        rowSums->replaceAtPosition(i, sum);
        for (long j = 0; j < c; ++j) {
            long columnSum = columnSums->get(j);
            // c is still the original number of columns, so the dropped ones are met again here
            // and have to be skipped.
            if (columnSum <= 0) continue;
            double e = static_cast<double>(sum) * static_cast<double>(columnSum) /
                       static_cast<double>(total);
            // The column sum is positive at this point, so 0 means an empty row; dividing by e
            // would give 0 / 0 and spoil the whole statistic.
            if (e == 0) continue;   // a row without records adds nothing
            if (e < 1) ++expectedBelow1;
            if (e < 5) ++expectedBelow5;
            double d = static_cast<double>(row(i) ? row(i)->get(j) : 0) - e;
            chiSquare += d * d / e;
        }
    }
    int error = 0;
    // chipcum gives the probability of a value up to chiSquare; the complement is the chance of a
    // value at least this large if the two were independent.
    probability = 1 - chipcum(chiSquare, static_cast<double>(degreesOfFreedom), error);
    if (error != 0) {
        // Unlike the data checks above, a numeric failure is reported at any trace level.
        ZELMsg::getInstance().iexception(-2, ZEL_RESULT_API, 2176, field, result);
        return -2;
    }
    // Expected counts below 5 are counted for information; a single one below 1 is enough to make
    // the result unreliable.
    reliable = expectedBelow1 == 0;
    valid = 1;
    return 0;
}

const char* ZELDChiSquareResult::getPartitionName(long row) const {
    return partitionNames ? partitionNames->get(row) : nullptr;
}

const char* ZELDChiSquareResult::getOccuringValue(long column) const {
    return valueNames ? valueNames->get(column) : nullptr;
}

long ZELDChiSquareResult::getContingencyTable(long row, long column) const {
    if (!contingencyTable || !columnMap) return 0;
    const ZELArray<long>* r = contingencyTable->get(row);
    // column counts only columns with records, matching the compacted names, so it has to pass
    // through columnMap. With columnMap {0, 2}, column 1 reads original column 2.
    return r ? r->get(columnMap->get(column)) : 0;
}

long ZELDChiSquareResult::getRowSum(long row) const { return rowSums ? rowSums->get(row) : 0; }

long ZELDChiSquareResult::getColumnSum(long column) const {
    if (!columnSums || !columnMap) return 0;
    return columnSums->get(columnMap->get(column));
}

double ZELDChiSquareResult::getExpectedValue(long row, long column) const {
    // Before a test has summed the table the total is 0, and the division below would have no
    // meaning.
    if (total == 0) return 0;
    return static_cast<double>(getRowSum(row)) * static_cast<double>(getColumnSum(column)) /
           static_cast<double>(total);
}

std::ostream& operator<<(std::ostream& out, const ZELDChiSquareResult& r) {
    std::streamsize precision = out.precision();
    // The precision is read at each call, not once, so the same helper prints with the caller's
    // precision at first and with 15 digits inside the table.
    auto num = [&](double v) { return cNumber(v, out.precision()); };
    out << "Field name:                " << orEmpty(r.fieldName) << std::endl;
    out << "Is valid result:           " << whole(r.valid) << std::endl;
    out << "Is reliable result:        " << whole(r.reliable) << std::endl;
    out << "Degree of freedom:         " << whole(r.degreesOfFreedom) << std::endl;
    out << "Chi Square Stat:           " << num(r.chiSquare) << std::endl;
    out << "Probability > C:           " << num(r.probability) << std::endl;
    out << "Expected values  < 1:      " << whole(r.expectedBelow1) << std::endl;
    out << "Expected values  < 5:      " << whole(r.expectedBelow5) << std::endl;
    // An expected value below 1 is also below 5, so a completed test meets this condition one way
    // or the other. A result that was never computed ends here, before the stream's precision is
    // changed.
    if (!(r.reliable || r.expectedBelow5 > 0)) return out;
    long rows = r.partitionNames ? r.partitionNames->size() : 0;
    long columns = r.columnMap ? r.columnMap->size() : 0;
    out << "Contingency table with expected values: " << std::endl;
    out.precision(15);
    out << "     ";
    for (long j = 0; j < columns; ++j) out << orEmpty(r.getOccuringValue(j)) << "  ";
    out << ": " << std::endl;
    for (long i = 0; i < rows; ++i) {
        out << orEmpty(r.getPartitionName(i)) << ": ";
        for (long j = 0; j < columns; ++j)
            out << whole(r.getContingencyTable(i, j)) << "(" << num(r.getExpectedValue(i, j)) << ") ";
        out << ": " << whole(r.getRowSum(i)) << std::endl;
    }
    for (long j = 0; j < columns; ++j) out << "--------";
    out << std::endl;
    for (long j = 0; j < columns; ++j) out << "  " << whole(r.getColumnSum(j)) << "  ";
    out << ": " << whole(r.total) << std::endl;
    // The stream belongs to the caller, so the precision it came with is put back.
    out.precision(precision);
    return out;
}

// ---- distribution functions ---------------------------------------------------------

double ZELDChiSquareResult::loggamma(double x, int& error) {
    static const double g[22] = {
        0.886226925452758,     0.01616919872444243,   0.1037033634220705,
        -0.01341185057058971,  0.009040334940477911,  -0.00242259538454634,
        0.0009157859942174304, -0.0002968901194293069, 0.0001009281733953869,
        -3.363759801664768e-05, 1.125234962812416e-05, -3.75493050232832e-06,
        1.25314824777728e-06,  -4.1796527845376e-07,  1.3876034404352e-07,
        -4.62092034048e-08,    1.61313357824e-08,     -5.41946609664e-09,
        1.26523670528e-09,     -4.0309096448e-10,     3.6228825088e-10,
        -1.2431917056e-10};
    error = 0;
    if (x <= 0) {
        error = 1;
        return 0;
    }
    if (x <= 1e-15) return -std::log(x);
    if (x <= 15) {
        // Reduces x to the fraction f with Gamma(x) = d x Gamma(1 + f), where d is (x - 1)(x -
        // 2)... down to 1 + f, or 1 / x when x is below 1. For x = 3.5, d is 2.5 x 1.5 = 3.75, the
        // series gives 0.886227, and log(3.32335) is about 1.201.
        long k = static_cast<long>(x);
        double f = x - static_cast<double>(k);
        double d = 1;
        if (k == 0) {
            d = 1 / x;
        } else {
            for (long i = 1; i <= k - 1; ++i) d *= x - static_cast<double>(i);
        }
        // Maps f from 0..1 to -1..1, the variable of the series; the loop sums it from the highest
        // coefficient down.
        double e = 2 * f - 1;
        double G = 0;
        for (int i = 21; i >= 0; --i) G = G * e + g[i];
        return std::log(d * G);
    }
    if (x <= 6.8e6) {
        // Stirling's formula with a correction polynomial divided by x. s runs from 1 at x = 15
        // towards -1 for large x, which keeps the polynomial in its range. Beyond 6.8e6 the
        // correction is too small to matter and is left out.
        double s = 450 / (x * x) - 1;
        return (x - 0.5) * std::log(x) - x + 0.9189385332046727 +
               ((((2.002019273379824e-14 * s - 6.451144077929628e-12) * s +
                  3.899788998764847e-9) * s - 6.16502049450609e-6) * s +
                0.08332716440657865) / x;
    }
    if (x <= 1.28e305) return (x - 0.5) * std::log(x) - x + 0.9189385332046727;
    // From here on the result comes close to the largest double, so error 2 is set instead of
    // risking an infinity.
    error = 2;
    return 0;
}

// Computes the complementary error function: about 2 far to the left, 1 at 0 and 0 far to the
// right. The series is evaluated for |x| and negative arguments use the symmetry 2 - r.
double ZELDChiSquareResult::erff(double x) {
    static const double y[23] = {
        0.1455897212750385,     -0.273421931495426,     0.2260080669166197,
        -0.1635718955239687,    0.1026043120322792,     -0.05480232669380236,
        0.02414322397093253,    -0.008220621168415435,  0.001802962431316418,
        -2.553523453642242e-05, -0.0001524627476123466, 4.789838226695987e-05,
        3.584014089915968e-06,  -6.182369348098529e-06, 7.47831710178579e-07,
        6.575825478226343e-07,  -1.822565715362025e-07, -7.043998994397452e-08,
        3.026547320064576e-08,  7.532536116142436e-09,  -4.066088879757269e-09,
        -5.718639670776992e-10, 3.328130055126039e-10};
    if (x >= 13) return 0;
    if (x <= -6.25) return 2;
    // Maps |x| from 0 upwards to t from -1 towards 1, the variable of the polynomial.
    double t = 1 - 7.5 / (std::fabs(x) + 3.75);
    double Y = 0;
    for (int i = 22; i >= 0; --i) Y = Y * t + y[i];
    double r = std::exp(-x * x) * Y;
    return x >= 0 ? r : 2 - r;
}

double ZELDChiSquareResult::norpcum(double x) { return 0.5 * erff(-0.7071067811865475 * x); }

// Probability that a chi-square variable with nu degrees of freedom is at most x. It solves a base
// case with 2 to under 4 degrees, keeping the fraction of nu / 2, and then moves to nu in steps of
// 2 by adding or subtracting twice a density. For x = 4 and nu = 4 the base is 1 - e^-2 = 0.8647,
// one step subtracts 2 x 0.1353, and the result is 0.594.
double ZELDChiSquareResult::chipcum(double x, double nu, int& error) {
    error = 0;
    if (x <= 1e-6 || std::isnan(x)) return 0;
    if (x > 1e6) return 1;
    if (nu > 1000) {
        // For many degrees of freedom the cube root of x / nu is nearly normal with mean 1 - t and
        // variance t (Wilson-Hilferty), which avoids a long sum of densities.
        double t = 2 / (9 * nu);
        return norpcum((std::cbrt(x / nu) + t - 1) / std::sqrt(t));
    }
    if (x > 2000) return 1;
    int ignored = 0;
    double k = std::floor(nu / 2);
    double t = nu / 2 - k;
    // For whole nu, t is 0 when nu is even and 0.5 when it is odd. Rounding noise is cleared
    // because the test for t == 0 below selects the closed form.
    if (t <= 1e-9) t = 0;
    double w = t + 1;
    double u = x / 2;
    double lgw = loggamma(w, ignored);
    double P = 0;
    if (t == 0) {
        P = -u <= kExpLimit ? 1 : 1 - std::exp(-u);
    } else if (x <= 10) {
        double S = u * (1 / w - u / (w + 1));
        double F = 1;
        double sign = 1;
        double lu = std::log(u);
        // Alternating power series of the incomplete gamma function; F holds (i - 1)!. It stops
        // once a term is below 1e-9 and gives error 2 if the term for i = 30 is still larger. For
        // x = 2 and nu = 3 the sum tends to 0.379, and dividing by Gamma(1.5) = 0.886 gives 0.428.
        for (int i = 3;; ++i) {
            F *= i - 1;
            double term = sign * expOrZero(i * lu - std::log(F) - std::log(i + t));
            S += term;
            sign = -sign;
            if (std::fabs(term) < 1e-9) break;
            if (i >= 30) {
                error = 2;
                return 0;
            }
        }
        // The logarithm of S is taken next, so a sum that cancelled to 0 or below ends with error
        // 4.
        if (S <= 0) {
            error = 4;
            return 0;
        }
        P = expOrZero(t * lu + std::log(S) - lgw);
    } else {
        // For larger x the alternating series would lose digits by cancellation, so the upper tail
        // is summed numerically and subtracted from 1.
        double Lsum = 0;
        for (int i = 1; i <= 25; ++i) {
            double v = 13 * x / i;
            Lsum += expOrZero(w * std::log(v) - v - lgw - std::log(static_cast<double>(i)));
        }
        double C = 1.01282051 + 0.00641025641025641 * t - 0.003205128205128205 * x;
        double H = 0;
        if (C != 0) {
            double E = w * std::log(u) - u + std::log(std::fabs(C)) - lgw - 3.9512437;
            // C turns negative for large x, for example at x = 400. Its logarithm is therefore
            // taken from the absolute value, and copysign gives the sign back.
            H = E <= kExpLimit ? 0 : std::copysign(std::exp(E), C);
        }
        P = 1 - (Lsum + H);
    }
    if (nu < 2) {
        // One step down, from 3 degrees of freedom to 1 for nu = 1: the smaller number of degrees
        // has the larger probability, so twice the density is added.
        P += 2 * expOrZero(t * std::log(x) - u - w * kLn2 - lgw);
    } else if (nu >= 4) {
        double sum = 0;
        for (long j = 2; j <= static_cast<long>(k); ++j) {
            double a = static_cast<double>(j) + t;
            // Density at x with 2a degrees of freedom. For nu = 5 the loop runs once, with a =
            // 2.5, and leads from 3 degrees to 5; for nu from 2 to below 4 the base case is
            // already the answer.
            sum += expOrZero((a - 1) * std::log(x) - u - a * kLn2 - loggamma(a, ignored));
        }
        P -= 2 * sum;
    }
    if (P > 0.999999999) {
        // Small overshoots beyond 0 and 1 are rounding and are clamped; larger ones, above 1.005
        // or below -1e-8, mean the calculation failed and give error 8.
        if (P > 1.005) {
            error = 8;
            return 0;
        }
        return 1;
    }
    if (P > 1e-9) return P;
    if (P < -1e-8) error = 8;
    return 0;
}

// ---- F test ---------------------------------------------------------------------------

ZELDFTestResult::ZELDFTestResult()
    : firstFieldName(nullptr), secondFieldName(nullptr), firstVariance(0), secondVariance(0),
      firstCount(0), secondCount(0), fStatistic(0), probability(0), valid(0) {}

ZELDFTestResult::~ZELDFTestResult() { reinit(); }

void ZELDFTestResult::reinit() {
    delete[] firstFieldName;
    delete[] secondFieldName;
    firstFieldName = secondFieldName = nullptr;
    firstVariance = secondVariance = fStatistic = probability = 0;
    firstCount = secondCount = 0;
    valid = 0;
}

void ZELDFTestResult::setNumFieldName(long which, const char* name) {
    // Only 1 and 2 name a field; any other number leaves both names as they are.
    char** slot = which == 1 ? &firstFieldName : which == 2 ? &secondFieldName : nullptr;
    if (!slot) return;
    delete[] *slot;
    *slot = copyText(name);
}

// Two-sided test for equal variances. The larger variance goes on top, so F is at least 1 and only
// the upper tail is needed. Variances 2 and 8 from 11 and 21 records give F = 4 with m = 20 and n
// = 10. The counts are checked before the variances, and the first check that fails decides the
// message and the field it names.
short ZELDFTestResult::computeFTest() {
    const char* failing = nullptr;
    long number = 0;
    if (firstCount < 2) failing = firstFieldName, number = 2172;
    else if (secondCount < 2) failing = secondFieldName, number = 2172;
    else if (firstVariance == 0) failing = firstFieldName, number = 2173;
    else if (secondVariance == 0) failing = secondFieldName, number = 2173;
    if (number) {
        reportWhenTracing(number, orEmpty(failing));
        return -2;
    }
    double F = firstVariance / secondVariance;
    long m = firstCount - 1, n = secondCount - 1;
    if (F < 1) {
        F = secondVariance / firstVariance;
        // The degrees of freedom have to follow their variances, or the probability would belong
        // to another distribution.
        std::swap(m, n);
    }
    fStatistic = F;
    probability = 2 * (1 - fpcum(F, m, n));
    // With unequal degrees of freedom the median need not be 1, so an F near 1 can have more than
    // half of the distribution above it and the doubled tail would exceed 1.
    if (probability > 1) probability = 1;
    valid = 1;
    return 0;
}

// Probability that an F variable with m and n degrees of freedom is at most x. It starts from a
// closed form with 1 or 2 degrees on each side, by parity, then raises n and after it m in steps
// of 2. For x = 1 and m = n = 4, p starts at 0.5, becomes 0.75 at n = 4 and ends at 0.5 once m is
// 4.
double ZELDFTestResult::fpcum(double x, long m, long n) {
    if (x < 1e-7 || std::isnan(x)) return 0;
    if (m > 24 && n > 24 && x > 10) return 1;
    if (x > 640000.0 / static_cast<double>(n)) return 1;
    int a = m % 2 == 1 ? 1 : 2;
    int b = n % 2 == 1 ? 1 : 2;
    double w = x * static_cast<double>(m) / static_cast<double>(n);
    double z = 1 / (1 + w);
    double p, d;
    if (a == 1 && b == 1) {
        p = kTwoOverPi * std::atan(std::sqrt(w));
        d = z * kOneOverPi / std::sqrt(w);
    } else if (a == 1) {
        p = std::sqrt(w * z);
        d = p * z / (2 * w);
    } else if (b == 1) {
        p = 1 - std::sqrt(z);
        d = z * std::sqrt(z) / 2;
    } else {
        p = w * z;
        d = z * z;
    }
    double y = 2 * w / z;
    // d carries the density term from step to step and through both loops, so n must be finished
    // before m. Once d is down to kTheta further steps change nothing noticeable, and stopping
    // keeps d out of underflow.
    for (long j = b + 2; j <= n && d > kTheta; j += 2) {
        d = (1 + a / static_cast<double>(j - 2)) * d * z;
        p = a == 1 ? p + d * y / static_cast<double>(j - 1) : (p + w) * z;
    }
    // y and z get new meanings for the second loop, and y must be set first because it still needs
    // the old z.
    y = w * z;
    z = 2 / z;
    for (long i = a + 2; i <= m && d > kTheta; i += 2) {
        long j = i + n - 2;
        d = y * d * static_cast<double>(j) / static_cast<double>(i - 2);
        p -= z * d / static_cast<double>(j);
    }
    return p > 1 ? 1 : p;
}

std::ostream& operator<<(std::ostream& out, const ZELDFTestResult& r) {
    if (!r.valid) return out << "The F-Test result is not valid." << std::endl;
    auto num = [&](double v) { return cNumber(v, out.precision()); };
    // Repeats the choice of computeFTest, which does not store it: equal variances keep the first
    // field as numerator, just as F = 1 is not swapped there.
    bool firstIsNumerator = !(r.firstVariance < r.secondVariance);
    const char* names[2] = {orEmpty(r.firstFieldName), orEmpty(r.secondFieldName)};
    double variances[2] = {r.firstVariance, r.secondVariance};
    long counts[2] = {r.firstCount, r.secondCount};
    int numerator = firstIsNumerator ? 0 : 1, denominator = 1 - numerator;
    out << "Numerator field:          " << names[numerator] << std::endl;
    out << "      Variance:           " << num(variances[numerator]) << std::endl;
    out << "      Degree of freedom:  " << whole(counts[numerator] - 1) << std::endl;
    out << "Denominator field:        " << names[denominator] << std::endl;
    out << "      Variance:           " << num(variances[denominator]) << std::endl;
    out << "      Degree of freedom:  " << whole(counts[denominator] - 1) << std::endl;
    out << "FStatistic:               " << num(r.fStatistic) << std::endl;
    out << "Probability > F:          " << num(r.probability) << std::endl;
    return out;
}
