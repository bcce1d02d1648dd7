// Row strings of the neural scoring tests over the columns x1, x2 (numbers)
// and colour.
#ifndef ZEL_NEURAL_TEST_ROWS_H
#define ZEL_NEURAL_TEST_ROWS_H

#include <charconv>
#include <cmath>
#include <string>

namespace neuraltest {

// The shortest text that reads back as v.
inline std::string numberText(double v) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, end);
}

// A row string; a NaN number or an empty colour leaves the column out.
inline std::string rowString(double x1, double x2, const std::string& colour) {
    auto col = [](const char* name, const std::string& value) {
        return std::string("<column name=\"") + name + "\">" + value + "</column>";
    };
    std::string text = "<row>";
    if (!std::isnan(x1)) text += col("x1", numberText(x1));
    if (!std::isnan(x2)) text += col("x2", numberText(x2));
    if (!colour.empty()) text += col("colour", colour);
    return text + "</row>";
}

}  // namespace neuraltest

#endif
