// engines/tree/zel_tree_run.h
// The entry of a tree-growing run: one run of the tree code set up from a
// parameter file and an option text in the form of a command line
// ("sliq -par <file> [options]"). In this order it
//   1. joins the arguments from the second on into the option text;
//   2. takes the file after "-par" as the run's parameter file;
//   3. reads it as a tree-classification parameter file and takes the
//      kernel parameters into the option variables;
//   4. parses the option text, so options on the command line win over the
//      parameter file ("-help" ends the run with 0);
//   5. checks the algorithm letters;
//   6. builds the classifier and runs the use mode's steps:
//      training    load, grow, prune; the test pass over the training data
//                  (tables and confusion counts only); the result file gets
//                  the classification result, the statistics section, the
//                  unpruned tree (when asked for), the pruned tree and the
//                  distribution section; the rules file ("-text") the rules;
//                  gain charts ("-numGainCharts") are appended as a sample;
//      test        reads the tree section of the result file, classifies the
//                  records with their true class, and rewrites the result
//                  file with the new classification result and statistics
//                  section in front of the sections it held (nothing of it
//                  is lost);
//      application reads the tree section and classifies the records; the
//                  apply output (predicted class and confidence, or value)
//                  goes to the output cursor of the parameter file.
//      Test and application runs write the apply output when the parameter
//      file names an output.
// It runs under the engine guard (engines/zel_engine_guard.h) and returns
// the run's status (0, 1 warning, -2 error; -1 without a parameter file):
// a stop gives its status, memory exhaustion -2 with 8505, any other
// exception -3 with 2530, a negative status without a report of its own
// 2530 as well. At its end it puts the
// option variables and run settings back to their defaults, so that one run
// never changes the next (the random sequence goes on across runs). The
// temporary files of the run are gone when it returns.
//
// Threads: single-threaded by contract. A run uses the process-wide option
// variables, parameter statics, memory account, random seed and entry pool;
// only one run per process at a time. Scoring on other threads is not
// disturbed.
#ifndef ZEL_TREE_RUN_H
#define ZEL_TREE_RUN_H

extern "C" {
[[nodiscard]] short zelTreeGrowingRun(int argc, const char* const* argv);
}

// Puts the option variables and run settings of the tree code back to their
// defaults (the memory account's bytes in use and warned flag excepted).
void resetTreeRunSettings();

#endif
