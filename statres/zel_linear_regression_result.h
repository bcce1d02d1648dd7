// statres/zel_linear_regression_result.h
// ZELLinearRegressionResult: an old statistics result file of kind 6, "STAT
// Linear regression result", in memory. The regression conversion and the
// polynomial fit read a training result through load; setters and save serve
// the training side.
//
// Items after the header item (key, type, member):
//   "LINR dependent variable name"               string        dependent variable
//   "LINR r squared", "LINR standard error",
//   "LINR confidence level"                      real          (6 digits in the file)
//   "LINR regression durbin-watson probability"  real array    lag, probability
//   "LINR through origin"                        int
//   "LINR matrix names"                          string array  variables: names
//   "LINR matrix"                                real matrix   variables x 5
//   "LINR regression constant"                   real array    constant, its standard error
//   "LINR regression variable means"             real array
//   "LINR field name of variable",
//   "LINR member name of variable"               string arrays
//   "LINR type of variable",
//   "LINR exponent of variable"                  int arrays
//   "LINR ANOVA"                                 real matrix   3 x 5, the ANOVA table
//   "LINR model fitting"                         table
//   "End of linear regression result"            int 0         ends the result
// Items may come in any order; unknown keys are skipped line by line. An item
// read twice keeps the later one.
//
// load returns the status of ZELStatResult's operations (2038 and -2 for a
// file that cannot be read or is damaged), and -2 without a message for a
// file of another kind and for one whose sizes do not fit: variables without
// a "LINR matrix", a matrix with fewer rows than variables or other than 5
// columns, an ANOVA matrix other than 3 x 5. A fitting table without columns
// is dropped. Traces (component 3, source "../statres/zelsrlin") only when
// the trace level is not 0. One thread at a time.
#ifndef ZEL_LINEAR_REGRESSION_RESULT_H
#define ZEL_LINEAR_REGRESSION_RESULT_H

#include <memory>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_string.h"
#include "statres/zel_anova_table.h"
#include "statres/zel_regression_variables.h"
#include "statres/zel_stat_result.h"
#include "statres/zel_stat_table.h"

class ZELLinearRegressionResult : public ZELStatResult {
public:
    ZELLinearRegressionResult(short& status, const char* path, void* context);
    ~ZELLinearRegressionResult() override;

    [[nodiscard]] short load() override;
    [[nodiscard]] short save() override;

    const char* getDependentVariableName() const { return dependentVariableName.c_str(); }
    double getRSquared() const { return rSquared; }
    double getStandardError() const { return standardError; }
    double getConfidenceLevel() const { return confidenceLevel; }
    int getThroughOrigin() const { return throughOrigin; }
    // Element 0 truncated toward zero (clamped to long, NaN 0) and element 1;
    // a missing element gives 0.
    void getDurbinWatson(long& lag, double& probability) const;
    // Element 0 as the file holds it (any double, NaN included); 0 when missing.
    double getDurbinWatsonLag() const { return durbinWatson ? durbinWatson->get(0) : 0.0; }
    const ZELAnovaTable* getAnovaTable() const { return anova; }
    const ZELRegressionVariables* getVariables() const { return variables; }
    const ZELStatTable* getModelFitting() const { return modelFitting; }

    void setDependentVariableName(const char* name);
    void setRSquared(double v) { rSquared = v; }
    void setStandardError(double v) { standardError = v; }
    void setConfidenceLevel(double v) { confidenceLevel = v; }
    void setThroughOrigin(int v) { throughOrigin = v; }
    void setDurbinWatson(long lag, double probability);   // creates the array when missing
    // Each replaces the owned object by a copy (null: none).
    void setAnovaTable(const ZELAnovaTable* table);
    void setVariables(const ZELRegressionVariables* v);
    void setModelFitting(const ZELStatTable* table);

private:
    void readItem(ZELStatResultStream& in, const ZELString& key);
    short checkSizes() const;
    void trace(const char* what) const;

    ZELString dependentVariableName;
    double rSquared;
    double standardError;
    double confidenceLevel;
    int throughOrigin;
    ZELArray<double>* durbinWatson;
    ZELAnovaTable* anova;
    ZELRegressionVariables* variables;
    ZELStatTable* modelFitting;
};

// An old training result: the result for the path, constructed and loaded,
// the one road of the polynomial fit and the regression conversion. What
// fails is traced under the caller's source (component 3) when tracing is
// on: "Invalid training result file:<path>" when no result can be set up for
// the path, "Error reading result file: <path> rc =<status>" when its load
// fails. Returns 0 with the loaded result; -2 with 7219 (error, component 3)
// for no memory; -2 with 2038 (error, component 0, the path) for a file that
// cannot be loaded. When the construction fails (a null or empty path, 2024
// reported) `constructed` is false and its status is returned; otherwise
// `constructed` is true.
[[nodiscard]] short zelLoadTrainingResult(const char* path, const char* traceSource,
                                          std::unique_ptr<ZELLinearRegressionResult>& result, bool& constructed);

#endif
