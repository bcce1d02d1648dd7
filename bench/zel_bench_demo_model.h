// bench/zel_bench_demo_model.h
// The demographic clustering model of the clustering benchmarks: 10 columns
// (7 continuous with 10 inner buckets, 3 categorical of 4 values) and 5
// clusters, with distance units and field weights; and 100 rows that reach
// every cluster, about one in ten with a null column.
#ifndef ZEL_BENCH_DEMO_MODEL_H
#define ZEL_BENCH_DEMO_MODEL_H

#include <random>
#include <string>
#include <vector>

#include "tests/engines/cluster/zel_cluster_model_util.h"

namespace zelbench {

// Builds the PMML text of a five-cluster model and the row strings to score against it, drawing
// the numbers of both from clusterValue so that a row resembles the cluster it is made for.
// demoModel hands a ModelBuilder the fields first, then units and weights, then the clusters;
// demoRows writes each row as column markup. Each function seeds its own generator with a
// constant, so the data is the same on every run. Model counts and rows both pick a category by
// its position, so this list and the one in demoModel must keep the same order.
inline const char* const kDemoCategories[] = {"north", "south", "east", "west"};

inline std::string continuousName(int c) { return "measure" + std::to_string(c); }
inline std::string categoricalName(int c) { return "region" + std::to_string(c); }

// A value of cluster k for continuous field c.
inline double clusterValue(std::mt19937& random, int k, int c) {
    // Clusters lie 20 apart and the random part spans 0 to 9.9, so their ranges cannot overlap: k
    // = 2, c = 4 gives 46.0 to 55.9. For k from 0 to 4 the result stays between 5 and 96.9, inside
    // the 0 to 100 passed for the fields.
    return 10.0 + 20.0 * k + static_cast<double>(random() % 100) / 10.0 - 5.0 + c % 3;
}

// The model as UTF-16BE text; its UTF-8 PMML goes to *utf8 when given.
inline std::string demoModel(std::string* utf8 = nullptr) {
    std::mt19937 random(7);
    zelclustermodel::ModelBuilder b;
    std::vector<std::vector<double>> population(7);
    std::vector<std::vector<std::vector<double>>> values(5, std::vector<std::vector<double>>(7));
    for (int k = 0; k < 5; ++k) {
        for (int c = 0; c < 7; ++c) {
            for (int r = 0; r < 40; ++r) {
                double x = clusterValue(random, k, c);
                values[k][c].push_back(x);
                population[c].push_back(x);
            }
        }
    }
    std::vector<std::vector<std::vector<long>>> counts(5, std::vector<std::vector<long>>(3, std::vector<long>(4, 5)));
    std::vector<long> total(4, 0);
    for (int k = 0; k < 5; ++k) {
        // The raised category brings a cluster to 25 + 3 * 5 = 40 per field, matching the 40
        // values drawn per measure. Clusters 0 and 4 raise the same one.
        for (int c = 0; c < 3; ++c) counts[k][c][static_cast<size_t>((k + c) % 4)] = 25;
    }
    for (int c = 0; c < 3; ++c) {
        std::vector<long> sum(4, 0);
        for (int k = 0; k < 5; ++k) {
            for (int v = 0; v < 4; ++v) sum[static_cast<size_t>(v)] += counts[k][c][static_cast<size_t>(v)];
        }
        // The sums cover all clusters: for region0, north has 2 * 25 + 3 * 5 = 65 and the others
        // 45 each, 200 in all.
        b.categorical(categoricalName(c).c_str(), {"north", "south", "east", "west"}, sum);
    }
    for (int c = 0; c < 7; ++c) b.continuousField(continuousName(c).c_str(), 10, 0.0, 100.0, population[c]);
    b.begin();
    auto units = zelclustermodel::ModelBuilder::list({4, 5, 6, 4, 5, 6, 4});
    b.result.setContFieldDistanceUnits(units.get());
    auto continuousWeights = zelclustermodel::ModelBuilder::list({1, 1.5, 1, 0.5, 1, 2, 1});
    b.result.setContFieldWeights(continuousWeights.get());
    auto discreteWeights = zelclustermodel::ModelBuilder::list({1, 2, 0.5});
    b.result.setDiscrFieldWeights(discreteWeights.get());
    for (int k = 0; k < 5; ++k) b.cluster(std::to_string(k).c_str(), counts[k], values[k]);
    std::string text = b.utf16();
    if (utf8 != nullptr) *utf8 = b.utf8;
    return text;
}

inline std::vector<std::string> demoRows() {
    std::mt19937 random(42);
    std::vector<std::string> out;
    for (int r = 0; r < 100; ++r) {
        const int k = r % 5;
        // 0 to 2 leaves out a region, 3 to 9 one of measure0 to measure6, and -1 matches no
        // column.
        const int skipped = r % 10 == 9 ? static_cast<int>(random() % 10) : -1;
        std::string text = "<row>";
        for (int c = 0; c < 3; ++c) {
            if (c == skipped) continue;
            text += zelclustermodel::column(categoricalName(c).c_str(), kDemoCategories[(k + c) % 4]);
        }
        for (int c = 0; c < 7; ++c) {
            if (c + 3 == skipped) continue;
            text += zelclustermodel::column(continuousName(c).c_str(), std::to_string(clusterValue(random, k, c)).c_str());
        }
        out.push_back(text + "</row>");
    }
    return out;
}

}  // namespace zelbench

#endif
