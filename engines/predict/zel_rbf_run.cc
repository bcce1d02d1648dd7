// engines/predict/zel_rbf_run.cc
// The RBF training, test and application run (see the header).
#include "engines/predict/zel_rbf_run.h"

#include <memory>

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_predictor.h"
#include "engines/zel_engine_guard.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/params/zel_prediction_parameters.h"

namespace {

constexpr ZELEngineEntry kRun{"zelRBFPredictionRun", ZEL_KERNEL, nullptr};

// The status of one step: an input in error (2, reported by the pass as
// 3203 or 3204) fails the run.
short stepStatus(short status) { return status == 2 ? short(-2) : status; }

// Puts back, when the run ends, what its parameter read changed: the
// parameter holders go back to their state at load (the data source, the
// output cursor and the result object with them), the process-wide trace
// level to its value before the run.
class RunSettingsKeeper {
public:
    RunSettingsKeeper() : level(ZELMsg::cvTraceLevel.load()) {}
    ~RunSettingsKeeper() {
        try {
            ZELValuePredictionParameters::reset();
        } catch (...) {
        }
        ZELMsg::cvTraceLevel.store(level);
    }
    RunSettingsKeeper(const RunSettingsKeeper&) = delete;
    RunSettingsKeeper& operator=(const RunSettingsKeeper&) = delete;

private:
    long level;
};

// Closes the run's input chain (down to the data source) on every way out.
class InputCloser {
public:
    explicit InputCloser(const ZELRBFModel& run) : model(run) {}
    ~InputCloser() {
        if (model.currentInput != nullptr && model.currentInput->getState() != ZEL_STATE_CLOSED) {
            model.currentInput->close();
        }
    }
    InputCloser(const InputCloser&) = delete;
    InputCloser& operator=(const InputCloser&) = delete;

private:
    const ZELRBFModel& model;
};

short train(ZELRBFModel& model, ZELRBFPredictor& predictor) {
    short status = stepStatus(model.statisticsPass());
    if (status < 0) return status;
    zelEngineFaultPoint("run");
    short step = stepStatus(predictor.initialPasses());
    status = zelWorseStatus(status, step);
    if (step < 0) return status;
    step = stepStatus(predictor.train());
    status = zelWorseStatus(status, step);
    if (step < 0) return status;
    return zelWorseStatus(status, stepStatus(predictor.finish()));
}

// Test and application: the model of the input result file over the data.
short apply(ZELRBFModel& model, ZELRBFPredictor& predictor, std::unique_ptr<ZELDPredictionResult>& result) {
    ZELDPredictionResult* loaded = nullptr;
    short status = model.loadResultFile(loaded);
    result.reset(loaded);
    if (status < 0) return status;
    zelEngineFaultPoint("run");
    // The load counted the dimensions of the fields it tied to the result.
    short step = predictor.build(result.get());
    status = zelWorseStatus(status, step);
    if (step < 0) return status;
    return zelWorseStatus(status, stepStatus(predictor.testPass()));
}

short runOnce(int argc, const char* const* argv) {
    short status = ZELValuePredictionParameters::readParameterFile(argc, const_cast<char**>(argv), nullptr);
    if (status < 0) return status;
    // Declared in this order, so that the network goes before the result
    // whose fields it may use, and both before the model.
    ZELRBFModel model;
    InputCloser closer(model);
    std::unique_ptr<ZELDPredictionResult> result;
    short step = model.setUp();
    status = zelWorseStatus(status, step);
    if (step < 0) return status;
    ZELRBFPredictor predictor(&model);
    step = stepStatus(model.openInput());
    status = zelWorseStatus(status, step);
    if (step < 0) return status;
    step = model.useMode == ZEL_USE_TRAINING ? train(model, predictor) : apply(model, predictor, result);
    return zelWorseStatus(status, step);
}

}  // namespace

extern "C" short zelRBFPredictionRun(int argc, const char* const* argv) {
    RunSettingsKeeper keeper;
    return zelEngineGuard(kRun, [&] { return runOnce(argc, argv); });
}
