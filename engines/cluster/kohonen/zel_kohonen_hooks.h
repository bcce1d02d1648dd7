// engines/cluster/kohonen/zel_kohonen_hooks.h
// The clustering library's bodies of the four neural hooks, for a
// SegmentationAgent. They keep the hooks' names inside the namespace
// zelkohonen (the classification library's bodies carry the same names at
// global scope) and the shared neural code reaches them only through the
// table zelNeuralClusteringHooks.
//
// - loadAgentFromModel / loadAgentFromPMML: parse the model text, read it as
//   a PMML ClusteringModel (4405 when it is none), take the serialised agent
//   from the document's extension and bind it (below). The stream is read
//   through a stream of its own in the classic locale; no process-wide
//   locale changes.
// - restoreAgentFromStream: an old clustering result file (4405 when it
//   cannot be read), then the agent appended to it, bound as below.
// - bindAgent: restores the agent from the stream and binds a new model
//   container to the agent, the result, "Import" and "KMapNetwork"; the
//   container's normalization mode is the agent's restored normalize-data
//   setting. A stream that fails, holds an unknown or an eleventh object, or
//   lacks either object gives 4002 ("", "SegmentationAgent", the input
//   result file of the clustering parameters) and -2. The hook takes the
//   result in every case.
// Every hook answers 0 or a negative status.
#ifndef ZEL_KOHONEN_HOOKS_H
#define ZEL_KOHONEN_HOOKS_H

#include <istream>

#include "engines/neural/zel_neural_agent.h"

namespace zelkohonen {

[[nodiscard]] short zelNeuralRestoreAgentFromStream(ZELNeuralAgent* agent, std::istream& in, const char* path);
[[nodiscard]] short zelNeuralBindAgent(ZELNeuralAgent* agent, ZELDBasicDescrStatsResult* result, std::istream& in);
[[nodiscard]] short zelNeuralLoadAgentFromPMML(ZELNeuralAgent* agent, const void* text, long byteLength,
                                               int reserved, const ZELLangContext* context);
[[nodiscard]] short zelNeuralLoadAgentFromModel(ZELNeuralAgent* agent, const void* text, long byteLength,
                                                int reserved, const ZELLangContext* context);

}  // namespace zelkohonen

// The table of those four, for the shared code.
extern const ZELNeuralHooks zelNeuralClusteringHooks;

#endif
