// tests/engines/predict/zel_regression_test_support.h
// Helpers of the regression engine's tests: small PMML RegressionModel texts,
// the stored form (UTF-16 big-endian) of a text, row strings, and the
// folder's data files. Messaging and temporary files come from the results
// tests.
#ifndef ZEL_REGRESSION_TEST_SUPPORT_H
#define ZEL_REGRESSION_TEST_SUPPORT_H

#include <string>
#include <utility>
#include <vector>

#include "engines/predict/zel_regression_document.h"
#include "engines/predict/zel_regression_engine.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace regressiontest {

using zeltest::MessageScope;
using zeltest::TempFile;
using zeltest::readFile;
using zeltest::writeFile;

// A PMML document with the dictionary and the predictor elements given.
inline std::string pmml(const std::string& dictionary, const std::string& table,
                        const std::string& modelAttributes = "targetVariableName=\"y\"",
                        const std::string& extension = "") {
    return "<?xml version=\"1.0\"?>\n<PMML version=\"1.1\">\n<DataDictionary>" + dictionary +
           "</DataDictionary>\n<RegressionModel " + modelAttributes + ">\n" + table + "\n</RegressionModel>\n" +
           extension + "</PMML>\n";
}

// The regression table element with the intercept and the predictors.
inline std::string table(const std::string& intercept, const std::string& predictors) {
    return "<RegressionTable intercept=\"" + intercept + "\">" + predictors + "</RegressionTable>";
}

// The stored form of an ASCII text: UTF-16 big-endian, with the declaration
// saying so.
inline std::string stored(const std::string& text) {
    std::string body = text;
    const std::string plain = "<?xml version=\"1.0\"?>";
    if (body.compare(0, plain.size(), plain) == 0) {
        body = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body.substr(plain.size());
    }
    std::string bytes;
    for (char c : body) {
        bytes += '\0';
        bytes += c;
    }
    return bytes;
}

// Reads a text into a document: the status of readPMML.
inline short readInto(ZELRegressionDocument& document, const std::string& text) {
    ZELDMemData block{text.data(), static_cast<unsigned int>(text.size()), "test"};
    ZELLangContext context;
    return document.readPMML(&block, &context);
}

// Opens a handle on a text (stored form made here).
inline short open(const std::string& text, ZELRegressionHandle** handle) {
    std::string bytes = stored(text);
    return zelRegressionModelOpen(bytes.data(), static_cast<long>(bytes.size()), 0, nullptr, nullptr, handle);
}

inline std::string row(const std::vector<std::pair<std::string, std::string>>& columns) {
    std::string text = "<row>";
    for (const auto& [name, value] : columns) text += "<column name=\"" + name + "\">" + value + "</column>";
    return text + "</row>";
}

inline std::string predictData(const std::string& name) {
    return std::string(ZEL_TEST_DATA_DIR) + "/engines/predict/" + name;
}

}  // namespace regressiontest

#endif
