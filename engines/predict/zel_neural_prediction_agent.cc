// engines/predict/zel_neural_prediction_agent.cc
#include "engines/predict/zel_neural_prediction_agent.h"

#include <climits>
#include <memory>

#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_prediction_parameters.h"
#include "platform/tvk/tvk_backprop.h"

namespace {

// Rebuilds a value-prediction agent from a serialised stream or from PMML text, and finds the
// interval a number falls in. Both ways of loading lead to zelNeuralBindAgent, which checks the
// types of agent and result before the shared code reads the stream and links them. The shared
// code reaches these functions through the table at the end, whose entries must stay in the member
// order of ZELNeuralHooks.
short reportUnrestorable() {
    return zelNeuralReportUnrestorable("ValuePredictionAgent", ZELPredictionParameters::pcvInputResultFile.load());
}

}  // namespace

ValuePredictionAgent::ValuePredictionAgent(const IString& name)
    : ZELNeuralAgent(name), normalizeData(IString("normalizeData"), 1, 0, 1, 0, 0, 0) {
    registerParameter(&normalizeData);
}

ValuePredictionAgent::~ValuePredictionAgent() {
    deleteFilters();
    delete model;
    model = nullptr;
    deleteTVKObjects();
}

int32_t ValuePredictionAgent::findInterval(double x, int& interval) const {
    const long n = intervalLimits.size();
    long i = 0;
    while (i <= n - 2 && x > intervalLimits.get(i + 1)) ++i;
    // With limits 0, 10, 20, 30, x = 10 stays in interval 0, 15 gives 1, and 99 runs to i = 3 and
    // is pulled back to 2. With a single limit i becomes -1, which yields the default element.
    if (i > n - 2) i = n - 2;
    interval = static_cast<int>(i);
    return intervalValues.get(i);
}

namespace zelneuralpredict {

short zelNeuralRestoreAgentFromStream(ZELNeuralAgent* agent, std::istream& in, const char* path) {
    return zelNeuralRestoreResultAndBind<ZELDNeuralPredictionResult>(agent, in, path, zelNeuralBindAgent);
}

short zelNeuralBindAgent(ZELNeuralAgent* base, ZELDBasicDescrStatsResult* baseResult,
                         std::istream& in) {
    // Takes ownership before the casts, so a wrong agent or result type still deletes the result
    // on return.
    std::unique_ptr<ZELDBasicDescrStatsResult> owned(baseResult);
    auto* agent = dynamic_cast<ValuePredictionAgent*>(base);
    auto* result = dynamic_cast<ZELDNeuralPredictionResult*>(baseResult);
    if (agent == nullptr || result == nullptr) return reportUnrestorable();
    // The move passes on ownership without moving the object, so the reference taken from result
    // stays valid for the call.
    return zelNeuralBindBackPropAgent(*agent, std::move(owned), *result, result->getPredictedFieldName(), in,
                                      "PredictionNetwork", reportUnrestorable);
}

short zelNeuralLoadAgentFromPMML(ZELNeuralAgent* agent, const void* text, long byteLength,
                                 int reserved, const ZELLangContext* context) {
    (void)reserved;
    if (text == nullptr || byteLength < 0 || byteLength > static_cast<long>(UINT_MAX))
        return zelNeuralReportUnreadable("NeuralNetwork");
    ZELDOMDocument doc;
    const short parsed = zelNeuralParseModelText(text, byteLength, context, doc);
    if (parsed < 0) return parsed;
    auto result = std::make_unique<ZELDNeuralPredictionResult>();
    if (zelNeuralReadPredictionPMML(result.get(), doc) < 0) return zelNeuralReportUnreadable("NeuralNetwork");
    // The bind takes a raw pointer and becomes its owner, hence release and not get.
    return zelNeuralBindAgentFromPMML(zelNeuralPredictionHooks, agent, result.release(), doc);
}

short zelNeuralLoadAgentFromModel(ZELNeuralAgent* agent, const void* text, long byteLength,
                                  int reserved, const ZELLangContext* context) {
    return zelNeuralLoadAgentFromPMML(agent, text, byteLength, reserved, context);
}

}  // namespace zelneuralpredict

const ZELNeuralHooks zelNeuralPredictionHooks = {
    zelneuralpredict::zelNeuralRestoreAgentFromStream, zelneuralpredict::zelNeuralBindAgent,
    zelneuralpredict::zelNeuralLoadAgentFromPMML, zelneuralpredict::zelNeuralLoadAgentFromModel};
