// engines/cluster/kohonen/zel_kohonen_run.h
// The training run of Kohonen clustering over a "neural-clustering"
// parameter file: SegmentationAgent::readParameters; then, in training,
// initialize (a new map trained for the maximum number of passes), in test
// and application restoreInputResult (the map of the input result file);
// then writeResults (the old result file with the agent appended, and the
// output records when an output is named). Returns 0; 1 for a test run
// (writeResults writes nothing then); -2 when a step fails (with the step's
// message, else 2530 naming the step and its answer). zelNeuralClusteringRun
// runs under the engine guard (engines/zel_engine_guard.h): memory
// exhaustion is -2 with 1003, any other exception -3 with 2530; no
// exception leaves it. The agent and what it built are gone when it
// returns; the parameter holders keep what the read put there.
//
// Threads: single-threaded by contract (parameter holders, status file);
// scoring on other threads is not disturbed.
#ifndef ZEL_KOHONEN_RUN_H
#define ZEL_KOHONEN_RUN_H

class SegmentationAgent;

// The run over a given agent (tests look at the agent afterwards).
[[nodiscard]] short zelNeuralClusteringRunAgent(SegmentationAgent& agent, int argc, const char* const* argv);

extern "C" {
[[nodiscard]] short zelNeuralClusteringRun(int argc, const char* const* argv);
}

#endif
