// bench/zel_bench_rows.h
// The ten columns the fetch benchmarks score (seven numeric, three
// categorical) and 64 row strings over them drawn from a fixed seed: every
// tenth row leaves one column out, categorical values come from the given list.
#ifndef ZEL_BENCH_ROWS_H
#define ZEL_BENCH_ROWS_H

#include <random>
#include <string>
#include <vector>

namespace zelbench {

inline const char* const kNumericColumns[] = {"AGE", "INCOME", "CHILDREN", "BALANCE", "TENURE", "SCORE", "VISITS"};
inline const char* const kCategoricalColumns[] = {"CITY", "SEGMENT", "REGION"};

inline bool isNumeric(int column) { return column < 7; }
inline const char* columnName(int column) {
    return isNumeric(column) ? kNumericColumns[column] : kCategoricalColumns[column - 7];
}

inline std::vector<std::string> rows(const std::vector<const char*>& categories) {
    std::mt19937 random(42);
    std::vector<std::string> out;
    for (int r = 0; r < 64; ++r) {
        int skipped = r % 10 == 9 ? static_cast<int>(random() % 10) : -1;
        std::string text = "<row>";
        for (int c = 0; c < 10; ++c) {
            if (c == skipped) continue;
            std::string value = isNumeric(c) ? std::to_string(random() % 100) + "." + std::to_string(random() % 10)
                                             : categories[random() % categories.size()];
            text += "<column name=\"" + std::string(columnName(c)) + "\">" + value + "</column>";
        }
        out.push_back(text + "</row>");
    }
    return out;
}

}  // namespace zelbench

#endif
