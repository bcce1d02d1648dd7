// engines/cluster/kohonen/zel_kohonen_run.cc
// The Kohonen clustering training run (see the header).
#include "engines/cluster/kohonen/zel_kohonen_run.h"

#include <string>

#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "engines/zel_engine_guard.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_msg_count.h"

namespace {

// A step that failed: its own message stands when it reported one; else
// 2530 names the step and its answer.
short failed(const char* step, int answer, unsigned long reportsBefore) {
    // Only a negative answer with a changed report count keeps the step's own message. An answer
    // of 2 from readParameters always produces 2530 with the text "readParameters answered 2".
    if (answer < 0 && zelMsgReportCount() != reportsBefore) return -2;
    const std::string text = std::string(step) + " answered " + std::to_string(answer);
    return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 2530, "zelNeuralClusteringRun", text.c_str());
}

}  // namespace

// Runs the steps in sequence and stops at the first unexpected answer. The report count is taken
// again before each step, so a message left by an earlier step that succeeded is not mistaken for
// the failing step's own.
short zelNeuralClusteringRunAgent(SegmentationAgent& agent, int argc, const char* const* argv) {
    unsigned long reports = zelMsgReportCount();
    int answer = agent.readParameters(argc, const_cast<char**>(argv));
    if (answer != 0) return failed("readParameters", answer, reports);
    zelEngineFaultPoint("run");
    // Read only after readParameters, which fills in the mode that selects between a new map and a
    // restored one.
    const bool training = agent.useMode == ZEL_USE_TRAINING;
    reports = zelMsgReportCount();
    answer = training ? agent.initialize() : agent.restoreInputResult();
    if (answer != 0) return failed(training ? "initialize" : "restoreInputResult", answer, reports);
    reports = zelMsgReportCount();
    answer = agent.writeResults();
    // An answer of 1 is an accepted outcome only in test mode; in the other modes it falls through
    // to failed and becomes -2.
    if (answer == 1 && agent.useMode == ZEL_USE_TEST) return 1;
    if (answer != 0) return failed("writeResults", answer, reports);
    return 0;
}

extern "C" short zelNeuralClusteringRun(int argc, const char* const* argv) {
    static constexpr ZELEngineEntry kRun{"zelNeuralClusteringRun", ZEL_KERNEL, nullptr};
    return zelEngineGuard(kRun, [&] {
        // Created inside the guarded lambda, so the agent is destroyed before the guard returns,
        // also when a step throws.
        SegmentationAgent agent(IString("SegmentationAgent"));
        return zelNeuralClusteringRunAgent(agent, argc, argv);
    });
}
