// engines/predict/zel_regression_result_reader.cc
// ZELRegressionDocument::readResultFile: an old regression training result
// converted into the document's table and statistics. Every position read
// from the fit lies within its vectors: the file is outside input.
#include <cmath>
#include <memory>
#include <new>

#include "engines/predict/zel_regression_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "statres/zel_linear_regression_result.h"
#include "statres/zel_numeric_containers.h"
#include "statres/zel_polynomial_fit.h"
#include "statres/zel_stat_variables.h"

namespace {

// Converts a stored training result into the regression document, reading the same file twice:
// first as a result for the statistics, then as a fit for the coefficients. The fit is flat, with
// the intercept at position 0, then the numeric positions grouped by exponent, then one position
// per categorical column. The helpers bound those positions and check the lag before the reader
// uses them. Failures return a status with a message, and the table may by then be partly filled,
// so callers must go by the status.
constexpr char kTraceSource[] = "zelsssxm";

short noMemory() {
    return ZELMsg::exception(-2, ZEL_STATISTICS, 7219);
}

short unreadable(const char* path) {
    return ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, 2038, path);
}

// The number of positions that every vector of the fit holds.
int positionsOf(const ZELPolynomialFit& fit) {
    // Takes the smallest of the two vector sizes and the declared count: sizes 12 and 10 with 11
    // declared give 10.
    int n = fit.terms->coefficient.size();
    if (fit.terms->significance.size() < n) n = fit.terms->significance.size();
    return n < fit.sizes[ZEL_FIT_POSITIONS] ? n : fit.sizes[ZEL_FIT_POSITIONS];
}

// The lag as a whole number (truncated toward zero); false when it is no
// finite number within the range of long.
bool lagOf(double value, long& lag) {
    // -2^63 is a long, 2^63 is not.
    constexpr double kLimit = 9223372036854775808.0;
    // The test must come before the cast, because converting a double outside the range of long is
    // undefined behaviour.
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit) return false;
    lag = static_cast<long>(value);
    return true;
}

}  // namespace

short ZELRegressionDocument::readResultFile(const char* path) {
    ZELStatVariables columns;
    if (path == nullptr) return ZELMsg::exception(-2, ZEL_KERNEL, 7505);
    // The null path is refused before this, so that error leaves the document as it was; from here
    // on the earlier table is gone.
    regressionTable.reset();
    try {
        regressionTable = std::make_unique<ZELRegressionTable>();
    } catch (const std::bad_alloc&) {
        return noMemory();
    }

    std::unique_ptr<ZELLinearRegressionResult> result;
    bool constructed = true;
    short status = zelLoadTrainingResult(path, kTraceSource, result, constructed);
    if (!constructed) return ZELMsg::exception(status, ZEL_KERNEL, 7268);
    // Any non-zero status ends the conversion here, while the fit below stops it only with a
    // negative one.
    if (status != 0) return status;

    long lag = 0;
    // Checked before the first statistic is stored, so a bad lag leaves the document's earlier
    // statistics in place.
    if (!lagOf(result->getDurbinWatsonLag(), lag)) return unreadable(result->getFileName());
    long ignored = 0;
    double probability = 0.0;
    // This call also delivers a lag, which is dropped: the checked one above is used.
    result->getDurbinWatson(ignored, probability);
    regressionTable->setTargetName(ZELString(result->getDependentVariableName()));
    standardError = result->getStandardError();
    confidenceLevel = result->getConfidenceLevel();
    durbinWatsonLag = lag;
    durbinWatsonProbability = probability;
    try {
        rSquared = std::make_unique<double>(result->getRSquared());
        // The tables are copied because the result is released below. A missing ANOVA table
        // becomes an empty one, whereas a missing fitting table stays null and makes the PMML
        // writer omit its extension.
        anovaTable = result->getAnovaTable() ? std::make_unique<ZELAnovaTable>(*result->getAnovaTable())
                                             : std::make_unique<ZELAnovaTable>();
        modelFitting.reset();
        if (result->getModelFitting() != nullptr) {
            modelFitting = std::make_unique<ZELStatTable>(*result->getModelFitting());
        }
    } catch (const std::bad_alloc&) {   // ZELMemoryException included
        return noMemory();
    }
    result.reset();

    ZELPolynomialFit fit;
    status = fit.load(path, columns);
    if (status < 0) return status;
    if (fit.terms == nullptr || fit.means == nullptr || fit.fields == nullptr) return unreadable(path);

    const int positions = positionsOf(fit);
    const int n = fit.sizes[ZEL_FIT_NUMERIC_FIELDS];
    // With 2 exponents and 3 fields this is 7: positions 1 to 3 hold exponent 1, 4 to 6 hold
    // exponent 2, and categorical columns start at 7.
    const int numericEnd = fit.sizes[ZEL_FIT_NUMERIC_POSITIONS];   // E * N + 1
    const int c = fit.sizes[ZEL_FIT_CATEGORICAL_COLUMNS];
    // The layout must lie within the fit's vectors and name only listed fields.
    if (positions < 1 || n < 0 || n > fit.fields->size() || numericEnd < 1 || c < 0 ||
        numericEnd > positions || c > positions - numericEnd) {
        return unreadable(path);
    }
    const ZELTermStatistics& t = *fit.terms;
    regressionTable->setIntercept(t.coefficient[0]);

    short added = 0;
    // Without numeric fields the remainders below would divide by zero.
    if (n > 0) {
        long exponent = 1;
        for (int i = 1; i < numericEnd; ++i) {
            const double coefficient = t.coefficient[i];
            if (coefficient != 0.0) {
                // For n = 3, position 5 belongs to field index 4 % 3 = 1, and the exponent is 2
                // since it rose after position 3.
                const ZELString field((*fit.fields)[(i - 1) % n]);
                // A refused term does not stop the loop; the worst status is kept and returned
                // after all terms were tried.
                added = zelWorseStatus(added, regressionTable->addNumericTerm(field, exponent, coefficient,
                                                                               fit.means[i], t.significance[i]));
            }
            // Stands outside the zero test, so a skipped coefficient at the end of a group still
            // moves the exponent on.
            if (i % n == 0) ++exponent;
        }
    }
    int column = 0;
    for (int k = 1; k <= c; ++k) {
        const char* variable = nullptr;
        const char* member = nullptr;
        columns.nextColumnName(column, variable, member);
        if (variable == nullptr || member == nullptr) return unreadable(path);
        // The k-th column name goes with the k-th categorical position: with numericEnd 7, k = 1
        // reads position 7.
        const int p = numericEnd - 1 + k;
        added = zelWorseStatus(added, regressionTable->addCategoricalTerm(ZELString(variable), member,
                                                                           t.coefficient[p], t.significance[p]));
    }
    // A failed addition takes precedence; otherwise the caller gets the fit's own non-negative
    // status.
    if (added < 0) return added;
    return status;
}
