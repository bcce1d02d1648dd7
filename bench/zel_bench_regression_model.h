// bench/zel_bench_regression_model.h
// The regression model of the value-prediction benchmarks over the ten
// columns of zel_bench_rows.h: 7 numeric predictors with exponents 1 and 2
// (means given), 3 categorical predictors of 5 values each, and the rows.
#ifndef ZEL_BENCH_REGRESSION_MODEL_H
#define ZEL_BENCH_REGRESSION_MODEL_H

#include <iterator>
#include <string>
#include <vector>

#include "bench/zel_bench_rows.h"

namespace zelbench {

inline const char* const kRegressionCategories[] = {"north", "south", "east", "west", "centre"};

// The PMML text, with the given XML declaration.
inline std::string regressionDocument(const std::string& declaration = "<?xml version=\"1.0\"?>") {
    std::string text = declaration + "<PMML version=\"1.1\"><DataDictionary>";
    for (int c = 0; c < 10; ++c) {
        text += "<DataField name=\"" + std::string(columnName(c)) + "\" optype=\"" +
                (isNumeric(c) ? "continuous" : "categorical") + "\"/>";
    }
    text += "<DataField name=\"Y\" optype=\"continuous\"/></DataDictionary>"
            "<RegressionModel modelType=\"stepwisePolynomialRegression\" targetVariableName=\"Y\">"
            "<RegressionTable intercept=\"3.5\">";
    for (int c = 0; c < 7; ++c) {
        for (int e = 1; e <= 2; ++e)
            text += "<NumericPredictor name=\"" + std::string(columnName(c)) + "\" exponent=\"" + std::to_string(e) +
                    "\" coefficient=\"" + std::to_string(0.25 * (c + 1) / e) + "\" mean=\"" +
                    std::to_string(10 * c + e) + "\"/>";
    }
    for (int c = 7; c < 10; ++c) {
        for (int v = 0; v < 5; ++v)
            text += "<CategoricalPredictor name=\"" + std::string(columnName(c)) + "\" value=\"" +
                    kRegressionCategories[v] + "\" coefficient=\"" + std::to_string(v - 2.5) + "\"/>";
    }
    return text + "</RegressionTable></RegressionModel></PMML>";
}

inline std::vector<std::string> regressionRows() {
    return rows({std::begin(kRegressionCategories), std::end(kRegressionCategories)});
}

}  // namespace zelbench

#endif
