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
#include "tests/kernel/results/zel_results_test_support.h"

namespace rbfoutput {

// One output field of a record: "-" when invalid, else its value as text
// (numbers with "%g").
using Record = std::vector<std::string>;

class RecordingCursor : public ZELOutputCursor {
public:
    RecordingCursor() : previous(ZELMiningParameters::pcvOutputCursor) { ZELMiningParameters::pcvOutputCursor = this; }
    ~RecordingCursor() override { ZELMiningParameters::pcvOutputCursor = previous; }
    RecordingCursor(const RecordingCursor&) = delete;
    RecordingCursor& operator=(const RecordingCursor&) = delete;

    short putRecord2() override {
        if (state != ZEL_STATE_OPEN) return -2;
        if (failPut) return -2;
        Record r;
        for (ZELField* f : fields) {
            if (!f->isValidValue()) {
                r.push_back("-");
            } else if (f->type == ZEL_CATEGORICAL || f->type == ZEL_BINARY) {
                const char* text = f->getStringValue();
                r.push_back(text != nullptr ? text : "");
            } else {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "%g", f->getRealValue());
                r.push_back(buffer);
            }
        }
        records.push_back(r);
        return 0;
    }
    short initRecord(ZELArray<ZELField*>* list) override {
        fields.clear();
        names.clear();
        for (long i = 0; list != nullptr && i < list->size(); ++i) {
            fields.push_back(list->get(i));
            names.emplace_back(list->get(i)->name != nullptr ? list->get(i)->name : "");
        }
        return 0;
    }
    ZEL_State getState() override { return state; }

    std::vector<ZELField*> fields;
    std::vector<std::string> names;
    std::vector<Record> records;
    int opens = 0, closes = 0;
    bool failPut = false;
    ZELOutputCursor* previous;

protected:
    short open2(long) override {
        ++opens;
        state = ZEL_STATE_OPEN;
        return 0;
    }
    short close2() override {
        ++closes;
        state = ZEL_STATE_CLOSED;
        return 0;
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
