// engines/cluster/kohonen/zel_kohonen_hooks.cc
#include "engines/cluster/kohonen/zel_kohonen_hooks.h"

#include <locale>
#include <memory>
#include <sstream>

#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_clustering_parameters.h"

namespace zelkohonen {

namespace {

// Restores a SegmentationAgent from either an old result file or a PMML text, with both routes
// ending in zelNeuralBindAgent. Each route first produces a ZELDNeuralClusteringResult and a
// stream positioned at the serialised agent; the bind step then restores the agent and joins it to
// the result through a new model container. The four functions are published through one table.
short reportUnrestorable() {
    return zelNeuralReportUnrestorable("SegmentationAgent", ZELClusteringParameters::pcvInputResultFile.load());
}

}  // namespace

// The template argument fixes the result type that the shared reader creates, and it has to be the
// type zelNeuralBindAgent casts to.
short zelNeuralRestoreAgentFromStream(ZELNeuralAgent* agent, std::istream& in, const char* path) {
    return zelNeuralRestoreResultAndBind<ZELDNeuralClusteringResult>(agent, in, path, zelNeuralBindAgent);
}

short zelNeuralBindAgent(ZELNeuralAgent* base, ZELDBasicDescrStatsResult* baseResult, std::istream& in) {
    // Takes ownership before any check, so each early return below deletes the result. A wrong
    // agent or result type returns -2 before the stream is read.
    std::unique_ptr<ZELDBasicDescrStatsResult> owned(baseResult);
    auto* agent = dynamic_cast<SegmentationAgent*>(base);
    auto* result = dynamic_cast<ZELDNeuralClusteringResult*>(baseResult);
    if (agent == nullptr || result == nullptr) return -2;
    // Here 0 means failure, unlike the status codes around it, where negative means failure.
    if (agent->restore(in) == 0) return reportUnrestorable();
    delete agent->model;
    agent->model = new ZELNeuralClusteringModel();
    // Ownership is given up before the bind call, because from there the result belongs to the
    // container; keeping it here as well would delete it twice.
    owned.release();
    if (zelNeuralBindClusteringModel(*agent->model, agent, result) < 0) return reportUnrestorable();
    agent->model->normalizationMode = agent->getNormalizeData();
    return 0;
}

short zelNeuralLoadAgentFromPMML(ZELNeuralAgent* agent, const void* text, long byteLength, int reserved,
                                 const ZELLangContext* context) {
    (void)reserved;
    ZELDOMDocument doc;
    const short parsed = zelNeuralParseModelText(text, byteLength, context, doc);
    if (parsed < 0) return parsed;
    auto result = std::make_unique<ZELDNeuralClusteringResult>();
    if (zelNeuralReadClusteringPMML(result.get(), doc) < 0) return zelNeuralReportUnreadable("ClusteringModel");
    std::unique_ptr<char[]> section(getnewV6Section(doc));
    if (section == nullptr) return reportUnrestorable();
    std::istringstream in(section.get());
    // With a global locale that uses a decimal comma, a default stream could stop reading 0.5
    // after the 0.
    in.imbue(std::locale::classic());
    return zelNeuralBindAgent(agent, result.release(), in);
}

short zelNeuralLoadAgentFromModel(ZELNeuralAgent* agent, const void* text, long byteLength, int reserved,
                                  const ZELLangContext* context) {
    return zelNeuralLoadAgentFromPMML(agent, text, byteLength, reserved, context);
}

}  // namespace zelkohonen

// The initialisers are positional, so they must follow the member order of ZELNeuralHooks. The
// last two functions have the same signature, and swapping them would compile silently.
const ZELNeuralHooks zelNeuralClusteringHooks = {
    zelkohonen::zelNeuralRestoreAgentFromStream, zelkohonen::zelNeuralBindAgent,
    zelkohonen::zelNeuralLoadAgentFromPMML, zelkohonen::zelNeuralLoadAgentFromModel};
