// tests/engines/predict/zel_rbf_training_support.h
// A training-mode RBF model made by hand (no training run): a continuous
// field x (10 buckets over 0..100), a discrete numeric field hour (values 1,
// 12, 23; cycle 24 when asked), a categorical field c (a, b), and a
// continuous target t (10 buckets over 0..100). Dimensions: x, hour, c=a,
// c=b. The model owns the fields.
#ifndef ZEL_RBF_TRAINING_SUPPORT_H
#define ZEL_RBF_TRAINING_SUPPORT_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_network.h"
#include "engines/predict/zel_rbf_region.h"
#include "kernel/data/zel_categorical_field.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace rbftraining {

struct TrainingModel {
    explicit TrainingModel(double cycle = 0.0) {
        EXPECT_EQ(0, model.initialise());
        model.useMode = ZEL_USE_TRAINING;
        // The error histogram layout that the regions' error statistics take.
        model.errorField->setStatistics(ZELContinuousStatistics(10, 0.0, -50.0, 50.0, ZEL_ABSOLUTE));
        x = zeltest::continuousField("x", 10, 0, 100, {10, 20, 30, 40});
        hour = zeltest::discreteNumericField("hour", {1, 12, 23}, {1, 1, 1}, 3);
        hour->cycleLength = cycle;
        c = zeltest::categoricalField("c", {"a", "b"}, {2, 2}, 0, 4);
        t = zeltest::continuousField("t", 10, 0, 100, {5, 15, 25, 35});
        model.continuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        model.continuousFields->addAsLast(x);
        model.discreteNumericFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        model.discreteNumericFields->addAsLast(hour);
        model.categoricalFields = new ZELArray<ZELField*>(nullptr, 2);
        model.categoricalFields->addAsLast(c);
        model.predictedField = t;
        model.countDimensions();
        model.targetMinimum = 0.0;
        model.targetMaximum = 100.0;
        model.minRegionSize = 2;
        model.inFraction = 80;
        model.outFraction = 20;
        model.accuracy = 5.7;
        model.maxNumberOfCentres = 10;
    }

    ZELRBFModel model;
    ZELNumericField* x = nullptr;      // the model's
    ZELNumericField* hour = nullptr;
    ZELCategoricalField* c = nullptr;
    ZELNumericField* t = nullptr;
};

inline void setArray(ZELArray<double>* array, std::initializer_list<double> values) {
    long i = 0;
    for (double v : values) array->replaceAtPosition(i++, v);
}

inline std::vector<double> items(const ZELArray<double>* array) {
    std::vector<double> values;
    for (long i = 0; array != nullptr && i < array->size(); ++i) values.push_back(array->get(i));
    return values;
}

// Feeds a region's statistics with records (x, hour index, c index, target):
// the per-field statistics, the target sums and the weighted sums.
struct Record {
    double x;
    long hour;   // value index, -1 missing
    long c;      // value index, -1 missing
    double target;
};

inline void feed(ZELRBFRegion& region, const std::vector<Record>& records) {
    ZELRBFRegionStatistics& s = region.statistics;
    const ZELRBFModel& model = *region.model;
    for (const Record& r : records) {
        s.contStats->get(0)->update(r.x, 1, 1);
        s.weightedSums->replaceAtPosition(0, s.weightedSums->get(0) + r.x * r.target);
        if (r.hour >= 0) {
            EXPECT_EQ(0, s.discNumStats->get(0)->update(r.hour, 1, 1));
            std::unique_ptr<ZELArray<double>> values(model.discreteNumericFields->get(0)->getAllRealValues());
            s.weightedSums->replaceAtPosition(1, s.weightedSums->get(1) + values->get(r.hour) * r.target);
        }
        if (r.c >= 0) {
            EXPECT_EQ(0, s.catStats->get(0)->update(r.c, 1, 1));
            const long d = model.categoryOffsets->get(0) + r.c;
            s.weightedSums->replaceAtPosition(d, s.weightedSums->get(d) + r.target);
        }
        s.targetSum += r.target;
        s.targetSquares += r.target * r.target;
        s.count += 1;
    }
}

inline ZELRBFRegion* regionOf(ZELRBFNetwork& network, int id) {
    for (ZELRBFTreeNode* n = network.root->first(0); n != nullptr; n = ZELRBFTreeNode::next(n, 0)) {
        if (n->getRegion()->getId() == id) return n->getRegion();
    }
    return nullptr;
}

// Records whose every dimension and target vary.
inline const std::vector<Record> kSpread = {{10, 0, 0, 2}, {30, 0, 1, 4}, {20, 1, 0, 6}};

// Sets a leaf up for the next growTree: its records, its counts, and every
// other leaf left alone.
inline void prepare(ZELRBFNetwork& network, int id, const std::vector<Record>& records, long in, long out) {
    for (ZELRBFTreeNode* n = network.root->first(0); n != nullptr; n = ZELRBFTreeNode::next(n, 0)) {
        n->getRegion()->needsUpdate = 0;
    }
    ZELRBFRegion* region = regionOf(network, id);
    ASSERT_NE(nullptr, region) << id;
    region->needsUpdate = 1;
    feed(*region, records);
    region->errors.inCount = static_cast<int>(in);
    region->errors.outCount = static_cast<int>(out);
}

// The root split once on pass 0 into 2 and 3.
inline void splitRoot(ZELRBFNetwork& network) {
    prepare(network, 1, kSpread, 10, 3);
    int unchanged = -1;
    ASSERT_EQ(0, network.growTree(0, unchanged));
    ASSERT_EQ(0, unchanged);
}

// A result with the fields of a TrainingModel that exportRegions can fill:
// continuous x, t (predicted) and the error field, discrete hour and c.
struct ExportResult {
    explicit ExportResult(TrainingModel& m)
        : error(zeltest::continuousField("<Error>", 10, -50, 50, {0.0})) {
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(m.x);
        continuous.addAsLast(m.t);
        continuous.addAsLast(error.get());
        ZELArray<ZELField*> discrete(nullptr, 2);
        discrete.addAsLast(m.hour);
        discrete.addAsLast(m.c);
        ZELArray<long> continuousUse(0, 3);
        for (long use : {0, -2, -3}) continuousUse.addAsLast(use);
        ZELArray<long> discreteUse(0, 2);
        for (long use : {0, 0}) discreteUse.addAsLast(use);
        result.updateName("grown");
        EXPECT_EQ(0, result.initialize(&continuous, &discrete, &continuousUse, &discreteUse));
        result.resultType = ZEL_RBF_PREDICTION_RESULT;
        result.setPredictedFieldName("t");
    }
    const ZELDRegion* region(long i) const { return static_cast<const ZELDRegion*>(result.partitions->get(i)); }

    std::unique_ptr<ZELNumericField> error;   // outlives the result
    ZELDPredictionResult result;
};

}  // namespace rbftraining

#endif
