// engines/predict/zel_rbf_run.h
// The run of the RBF value-prediction code over a "value-prediction"
// parameter file (argv[1] of argc; ZELValuePredictionParameters reads it).
// By the file's use mode it runs, in this order:
//   training     setUp, openInput, statisticsPass, initialPasses, train,
//                finish: the result file of the parameters gets the
//                training result (the prediction result with its regions
//                and quantiles); with output fields the output records get
//                every input record's prediction;
//   test         setUp, openInput, loadResultFile (the input result file),
//                the network built from the loaded result, testPass: the
//                model's errors over the data (the correlation in trace
//                3254) and, when asked, the gain chart; with output fields
//                the output records;
//   application  the same in use mode 2: the output records.
//
// Returns 0, 1 (a step warned) or the status of the first step that failed,
// with that step's message; an input that fails while a pass reads it
// (3203, 3204) gives -2. The run's body is under zelEngineGuard: running
// out of memory gives -2 (1003), any other exception -3 (2530), and no
// exception leaves it.
//
// When it returns, on every way out, what the run changed is put back: its
// inputs are closed and its filters, buffers and their temporary files are
// gone; the parameter holders that its read filled are back in their state
// at load (ZELValuePredictionParameters::reset: the data source, the output
// cursor and the result object go with them); the process-wide trace level
// that the parameter file set is back at its value before the run, so that
// scoring on other threads does not trace. The calling thread's messaging
// stays started with the parameter file's message files (and status file).
//
// Threads: single-threaded by contract. A run reads the process-wide
// parameter holders; one run per process at a time. Scoring on other
// threads is not disturbed: no scoring road reads what a run sets.
#ifndef ZEL_RBF_RUN_H
#define ZEL_RBF_RUN_H

extern "C" {
[[nodiscard]] short zelRBFPredictionRun(int argc, const char* const* argv);
}

#endif
