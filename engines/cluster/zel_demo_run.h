// engines/cluster/zel_demo_run.h
// The training run of demographic clustering over a "demo-clustering"
// parameter file:
//   1. the parameter file is read (ZELDemoClusteringParameters);
//   2. the training constructor of ZELDemoClusteringKernel sets the run up
//      (statistics passes or the input result, similarities, weights);
//   3. in training, passes (zelDemoClusteringPass) until hasConverged or
//      the maximum number of passes; the status file follows each pass
//      (iteration, progress, quality 3060 = the global Condorcet value);
//   4. the clusters go out as PMML to the parameters' result file.
// Returns 0, 1 (a warning of a step) or the first negative status of a step;
// it runs under the engine guard (engines/zel_engine_guard.h): memory
// exhaustion is -2 with 1003, any other exception -3 with 2530, a negative
// status without a report of its own gets 2530.
// What it sets lives in the kernel, which it deletes at its end (the basic
// statistics model's inputs are put back by the kernel's set-up); the
// parameter holders keep what the read put there until the next read. The
// temporary files of the run (lookaside buffers) are gone when it returns.
//
// Threads: single-threaded by contract. The run uses the process-wide
// parameter holders and the basic statistics model; one run per process at a
// time. Scoring on other threads is not disturbed: no scoring road reads
// what the run sets.
#ifndef ZEL_DEMO_RUN_H
#define ZEL_DEMO_RUN_H

class ZELDemoClusteringKernel;

// One pass of a training run over the kernel's current input: every record
// is placed into a cluster (scoreClusters with assignMode 1); the input is
// rewound at the end. In scoring variants 1 and 3 the records of a pass go
// into fresh clusters that replace the previous pass's at its end; in
// variant 2 the clusters stay and records move between them (lookaside
// buffer). 0, or the first negative status.
[[nodiscard]] short zelDemoClusteringPass(ZELDemoClusteringKernel& kernel);

extern "C" {
[[nodiscard]] short zelDemoClusteringRun(int argc, const char* const* argv);
}

#endif
