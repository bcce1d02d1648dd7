// engines/cluster/kohonen/zel_kohonen_run.cc
// The Kohonen clustering training run (see the header).
#include "engines/cluster/kohonen/zel_kohonen_run.h"

#include <exception>
#include <new>
#include <string>

#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "kernel/foundation/zel_msg.h"

namespace {

short failed(const char* step, int answer) {
    const std::string text = std::string(step) + " answered " + std::to_string(answer);
    return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 2530, "zelNeuralClusteringRun", text.c_str());
}

short guarded(SegmentationAgent& agent, int argc, const char* const* argv) {
    try {
        return zelNeuralClusteringRunAgent(agent, argc, argv);
    } catch (const std::bad_alloc&) {
        ZELMsg::getInstance().iexception(-3, ZEL_KERNEL, 1003);
        return -3;
    } catch (const std::exception& failure) {
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 2530, "zelNeuralClusteringRun", failure.what());
    } catch (...) {
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 2530, "zelNeuralClusteringRun", "unknown exception");
    }
}

}  // namespace

short zelNeuralClusteringRunAgent(SegmentationAgent& agent, int argc, const char* const* argv) {
    int answer = agent.readParameters(argc, const_cast<char**>(argv));
    if (answer != 0) return failed("readParameters", answer);
    const bool training = agent.useMode == ZEL_USE_TRAINING;
    answer = training ? agent.initialize() : agent.restoreInputResult();
    if (answer != 0) return failed(training ? "initialize" : "restoreInputResult", answer);
    answer = agent.writeResults();
    if (answer == 1 && agent.useMode == ZEL_USE_TEST) return 1;
    if (answer != 0) return failed("writeResults", answer);
    return 0;
}

extern "C" short zelNeuralClusteringRun(int argc, const char* const* argv) {
    try {
        SegmentationAgent agent(IString("SegmentationAgent"));
        return guarded(agent, argc, argv);
    } catch (...) {
        ZELMsg::getInstance().iexception(-3, ZEL_KERNEL, 1003);
        return -3;
    }
}
