// engines/predict/zel_regression_document.h
// ZELRegressionDocument: a regression model as a PMML 1.1 RegressionModel
// document, with the system's statistics in an Extension (model quality,
// standard error, confidence level, Durbin-Watson statistic, ANOVA table,
// model fitting table).
//
// readPMML (messages severity -2, component Kernel unless said):
//   7505 a null block; 7507 a text that does not parse cleanly; 2517 a name
//   without a form in the context's code page; 7500 (the element or attribute)
//   a missing or repeated RegressionModel, RegressionTable or DataDictionary,
//   a predictor element without name, value, exponent or coefficient, a
//   missing statistics attribute or X-fittingTable; a warning 7500 "DataField"
//   or "name" for a dictionary without fields or a field without name (its
//   significance is then 1.0); a term the table cannot store (7503, 7505).
//   Elements are found by tag name anywhere in the document; modelType is not
//   read. Returns 0 or -2; after -2 the document is partly filled and the
//   caller discards it.
// writePMML replaces the whole file (zelReplaceFile): 7501 when it cannot be
// created, 7502 when writing fails; either way the old file stays unchanged.
// Doubles are written with 16 significant digits in the C convention.
// One thread at a time.
#ifndef ZEL_REGRESSION_DOCUMENT_H
#define ZEL_REGRESSION_DOCUMENT_H

#include <memory>
#include <ostream>

#include "engines/predict/zel_regression_table.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_string.h"
#include "statres/zel_anova_table.h"
#include "statres/zel_stat_table.h"

class ZELUXMLostream;

class ZELRegressionDocument {
public:
    ZELRegressionDocument();
    ~ZELRegressionDocument();
    ZELRegressionDocument(const ZELRegressionDocument&) = delete;
    ZELRegressionDocument& operator=(const ZELRegressionDocument&) = delete;

    [[nodiscard]] short readPMML(const ZELDMemData* block, const ZELLangContext* context);
    // Fills the document from an old linear or polynomial regression training
    // result (a statistics result file of kind 6): the statistics from the
    // result, the terms from its polynomial fit (statres/zel_polynomial_fit.h).
    // The table, ANOVA table and fitting table are replaced (the fitting
    // table by none when the result has none); modelName and
    // adjustedRSquared are left alone. Messages: 7505 a null path; 7219 no
    // memory; 7268 (the construction's severity) a result that cannot be set
    // up for the path; 2038 (the path) a file that cannot be read as such a
    // result, or whose Durbin-Watson lag is no finite number within the
    // range of long. Returns the polynomial fit's status (a warning too) or
    // the stopping message's; after a non-zero status the document is partly
    // filled and the caller writes no PMML from it.
    [[nodiscard]] short readResultFile(const char* path);
    [[nodiscard]] short writePMML(const char* path) const;
    // The document to a stream (its precision is set to 16): 0, -2 without a
    // message for a document without a table, or -2 after 7502 when the
    // stream has failed.
    [[nodiscard]] short writePMML(std::ostream& out) const;

    ZELRegressionTable* table() const { return regressionTable.get(); }
    // A copy of the table (zel_regression_table.h) replaces the document's;
    // 7505 for a null table.
    [[nodiscard]] short setTable(const ZELRegressionTable* source);
    const ZELString& modelName() const { return name; }
    void setModelName(const ZELString& text) { name = text; }
    // "No model loaded\n", or the table's predictors, through zelDiagnostic.
    void print() const;

    // Statistics (absent optional values are null).
    double standardError = 0.0;
    double confidenceLevel = 0.0;
    long durbinWatsonLag = 0;
    double durbinWatsonProbability = 0.0;
    std::unique_ptr<double> rSquared;
    std::unique_ptr<double> adjustedRSquared;
    std::unique_ptr<ZELAnovaTable> anovaTable;
    std::unique_ptr<ZELStatTable> modelFitting;

private:
    short readTerms(const ZELDOMDocument& doc, const DOM_Node& dictionary);
    short readStatistics(const ZELDOMDocument& doc);
    void writeBody(ZELUXMLostream& out) const;
    void writeExtension(ZELUXMLostream& out) const;

    std::unique_ptr<ZELRegressionTable> regressionTable;
    ZELString name;
};

#endif
