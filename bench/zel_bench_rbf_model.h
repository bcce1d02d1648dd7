// bench/zel_bench_rbf_model.h
// The RBF model of the benchmarks: the 10 benchmark columns (7 continuous,
// 3 categorical of 4 categories: 19 dimensions) with a balanced tree of
// regions (region i has sons 2i and 2i + 1) that carry random centres drawn
// from a fixed seed; constantLeaves of the last leaves are constant. Rows as
// in the other fetch benchmarks, over the 4 categories.
#ifndef ZEL_BENCH_RBF_MODEL_H
#define ZEL_BENCH_RBF_MODEL_H

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/zel_bench_rows.h"
#include "tests/engines/predict/zel_rbf_document.h"

namespace zelbench {

inline const char* const kRbfCategories[] = {"north", "south", "east", "west"};

// The PMML document (ASCII, with its XML declaration).
inline std::string rbfDocument(int regions, int constantLeaves) {
    std::vector<rbfdoc::Field> fields;
    for (int c = 0; c < 10; ++c) {
        if (isNumeric(c)) {
            fields.emplace_back(columnName(c), rbfdoc::Kind::Continuous, std::vector<std::string>{}, "", 0,
                                100);
        } else {
            fields.emplace_back(columnName(c), rbfdoc::Kind::Categorical,
                                std::vector<std::string>(std::begin(kRbfCategories), std::end(kRbfCategories)));
        }
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<rbfdoc::Region> list;
    for (int id = 1; id <= regions; ++id) {
        std::vector<double> centre;
        std::vector<double> units;
        std::vector<double> weights;
        for (int d = 0; d < 19; ++d) {
            const bool numeric = d < 7;
            centre.push_back(numeric ? 100 * unit(random) : unit(random));
            units.push_back(numeric ? 200 + 800 * unit(random) : 0.1 + 0.15 * unit(random));
            weights.push_back(unit(random) - 0.5);
        }
        const bool leaf = 2 * id > regions;
        const bool constant = leaf && id > regions - constantLeaves;
        list.emplace_back(std::to_string(id), id == 1 ? "" : std::to_string(id / 2),
                          constant ? "CONSTANT" : (leaf ? "LEAF" : "BRANCH"), std::to_string(unit(random) - 0.5),
                          constant ? std::vector<double>{} : centre, units, weights);
    }
    return rbfdoc::document(fields, list, "meanPredictedValue=\"12.5\"");
}

inline std::vector<std::string> rbfRows() { return rows({std::begin(kRbfCategories), std::end(kRbfCategories)}); }

}  // namespace zelbench

#endif
