// tests/engines/predict/zel_rbf_output_support.h
// An output cursor that keeps every record it is given (per field: valid
// or not, and its text), installed as the run's output cursor while the
// object lives; and a small RBF model with a root-only training network.
#ifndef ZEL_RBF_OUTPUT_SUPPORT_H
#define ZEL_RBF_OUTPUT_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engines/predict/zel_rbf_predictor.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/params/zel_output_cursor.h"
#include "tests/kernel/params/zel_recording_output_cursor.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace rbfoutput {

// One output field of a record: "-" when invalid, else its value as text
// (numbers with "%g").
using Record = zeltest::RecordingOutputCursor::Record;

class RecordingCursor : public zeltest::RecordingOutputCursor {
public:
    RecordingCursor() : RecordingOutputCursor(text), previous(ZELMiningParameters::pcvOutputCursor) {
        ZELMiningParameters::pcvOutputCursor = this;
    }
    ~RecordingCursor() override { ZELMiningParameters::pcvOutputCursor = previous; }
    RecordingCursor(const RecordingCursor&) = delete;
    RecordingCursor& operator=(const RecordingCursor&) = delete;

    ZELOutputCursor* previous;

private:
    static std::string text(ZELField* f) {
        if (!f->isValidValue()) return "-";
        if (f->type == ZEL_CATEGORICAL || f->type == ZEL_BINARY) {
            const char* value = f->getStringValue();
            return value != nullptr ? value : "";
        }
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", f->getRealValue());
        return buffer;
    }
};

// A training model made by hand: continuous x (0..100), categorical a
// (3 categories) and b (2 categories), a continuous target t (0..100),
// with a root-only training network. The model owns the fields.
struct SmallModel {
    SmallModel() {
        EXPECT_EQ(0, model.initialise());
        model.useMode = ZEL_USE_TRAINING;
        model.errorField->setStatistics(ZELContinuousStatistics(10, 0.0, -50.0, 50.0, ZEL_ABSOLUTE));
        x = zeltest::continuousField("x", 10, 0, 100, {10, 20, 30, 40});
        a = zeltest::categoricalField("a", {"p", "q", "r"}, {2, 1, 1}, 0, 4);
        b = zeltest::categoricalField("b", {"u", "v"}, {2, 2}, 0, 4);
        t = zeltest::continuousField("t", 10, 0, 100, {5, 15, 25, 35});
        model.continuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        model.continuousFields->addAsLast(x);
        model.discreteNumericFields = new ZELArray<ZELNumericField*>(nullptr, 2);
        model.categoricalFields = new ZELArray<ZELField*>(nullptr, 2);
        model.categoricalFields->addAsLast(a);
        model.categoricalFields->addAsLast(b);
        model.predictedField = t;
        model.countDimensions();
        model.targetMinimum = 0.0;
        model.targetMaximum = 100.0;
        model.minRegionSize = 2;
        model.valueFieldName = "value";
        model.regionNbFieldName = "region";
        predictor.network = new ZELRBFNetwork(&model);
    }

    zeltest::MessageScope messages;
    ZELRBFModel model;
    ZELRBFPredictor predictor{&model};
    ZELNumericField* x = nullptr;   // the model's
    ZELCategoricalField* a = nullptr;
    ZELCategoricalField* b = nullptr;
    ZELNumericField* t = nullptr;
};

inline ZELArray<double>* doubles(std::initializer_list<double> values) {
    auto* array = new ZELArray<double>(0.0, 4);
    for (double v : values) array->addAsLast(v);
    return array;
}

}  // namespace rbfoutput

#endif
