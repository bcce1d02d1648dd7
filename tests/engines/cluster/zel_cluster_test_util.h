// Helpers of the clustering engine's tests: fields with value lists,
// statistics from frequencies or values, a kernel prepared for comparisons.
#ifndef ZEL_CLUSTER_TEST_UTIL_H
#define ZEL_CLUSTER_TEST_UTIL_H

#include <initializer_list>
#include <memory>
#include <vector>

#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_similarity.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"

namespace zelclustertest {

inline ZELDiscreteStatistics frequencies(std::initializer_list<long> g, long missing = 0) {
    ZELArray<long> a(0, static_cast<long>(g.size()));
    long total = missing;
    for (long f : g) {
        a.addAsLast(f);
        total += f;
    }
    short status = 0;
    ZELDiscreteStatistics s(status, &a, 0, total, "field");
    s.complete = 1;
    return s;
}

// A categorical field with the given values, closed. Fields made here
// take their validity per value, as the feeder's fields do.
inline std::unique_ptr<ZELCategoricalField> categorical(const char* name, std::initializer_list<const char*> values) {
    auto field = std::make_unique<ZELCategoricalField>(name, 0, ZEL_CATEGORICAL);
    ZELArray<char*> range(nullptr, static_cast<long>(values.size()));
    for (const char* v : values) range.addAsLast(const_cast<char*>(v));
    field->setValueRange(&range);
    field->allValuesValid = 0;   // as the feeder sets it
    return field;
}

inline std::unique_ptr<ZELNumericField> numeric(const char* name, ZEL_FieldType type,
                                                std::initializer_list<double> values = {}) {
    auto field = std::make_unique<ZELNumericField>(name, 0, type);
    if (values.size() > 0) {
        ZELArray<double> range(0.0, static_cast<long>(values.size()));
        for (double v : values) range.addAsLast(v);
        field->setValueRange(&range);
    }
    field->allValuesValid = 0;
    return field;
}

inline void setReal(ZELNumericField& field, double x) {
    field.value = x;
    field.validity = 1;
}

inline void setMissing(ZELField& field) { field.validity = 0; }

// Histogram of n buckets between lo and hi holding the values.
inline ZELContinuousStatistics histogram(long n, double lo, double hi, const std::vector<double>& values) {
    ZELContinuousStatistics s(n, (hi - lo) / static_cast<double>(n), lo, hi, ZEL_ABSOLUTE);
    for (double x : values) s.update(x, 1, 1);
    s.complete1();
    return s;
}

// A kernel in application mode with one similarity table per unit and the
// bucket range of outlier treatment 0 (or the one given).
inline std::unique_ptr<ZELDemoClusteringKernel> kernelWithTables(std::initializer_list<double> units,
                                                                 long outlierTreatment = 0) {
    short status = 0;
    auto kernel = std::make_unique<ZELDemoClusteringKernel>(status, 2);
    kernel->outlierTreatment = outlierTreatment;
    kernel->outliersTreated = outlierTreatment == 0 ? 0 : 1;
    kernel->outliersUntreated = outlierTreatment == 0 ? 1 : 0;
    double base[zelDemoBaseTableSize];
    zelDemoNormalTable(base);
    kernel->continuousSimilarityTables = new ZELArray<double*>(nullptr, 2);
    kernel->continuousDistanceUnits = new ZELArray<double>(1.0, 2);
    for (double unit : units) {
        auto* table = new double[zelDemoTableSize];
        zelDemoSimilarityTable(base, unit, table);
        kernel->continuousSimilarityTables->addAsLast(table);
        kernel->continuousDistanceUnits->addAsLast(unit);
    }
    return kernel;
}

}  // namespace zelclustertest

#endif
