// engines/tree/zel_tree_settings.h
// The process-wide settings of the tree code: the option variables of a
// tree-growing run with their defaults, the switches that the classifier's
// construction sets, and the memory account that every counted allocation of
// the tree code charges.
//
// Threads: only training and parameter-file runs write the option variables,
// and those runs are single-threaded by contract. Scoring never reads them
// while it walks a tree: a classifier copies the few values it needs when it
// is built, so a training run or another open on another thread never changes
// how an open handle scores. The memory account is the exception: it is one
// budget per process, shared by all threads, and kept exact with atomic
// operations (zel_tree_memory.h).
#ifndef ZEL_TREE_SETTINGS_H
#define ZEL_TREE_SETTINGS_H

#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

// The memory account of the tree code (one per process).
struct TreeMemoryAccount {
    std::atomic<int64_t> memoryInUse{0};              // bytes that the tree code holds
    std::atomic<int64_t> memoryLimit{67108864};       // byte budget (64 MiB)
    std::atomic<float> relaxation{1.2f};              // factor on the limit for the hard check
    std::atomic<bool> warned{false};                  // 8601 has been given
};

// The option variables (table of the options, in the parser's order) and the
// further run settings of the tree code.
struct TreeSettings {
    std::string optionsFileName;                      // "-options"
    std::string inFileName;                           // "-in"
    bool applyMode = false;                           // "-apply"
    bool pruneMode = false;                           // "-prune"
    std::string treeFileName = "pruned.tree";         // "-apply", "-prune"
    std::string distributionFileName = "pruned.tree.distr";
    bool writeUnprunedTree = true;                    // cleared by "-prune"
    std::string spaceDirectory = "/tmp";              // "-space"
    char pruningLetter = 'B';                         // "-pruning"
    std::string textFileName;                         // "-text"
    std::string outFileName;                          // "-out"
    // "-buf" sets memory.memoryLimit, "-memChkRelax" memory.relaxation.
    int listSize = 50000;                             // "-list" (read by nothing)
    bool scale = false;                               // "-scale"
    int growthSize = 5;                               // "-growthSize"
    int pruneSize = 5;                                // "-pruneSize"
    int growthDepth = INT_MAX;                        // "-growthDepth"
    int pruneDepth = INT_MAX;                         // "-pruneDepth"
    float growthPurity = 1.0f;                        // "-growthPurity" (percent × 0.01)
    // "-featureWeight" sets featureWeights (zel_tree_globals.h).
    float accuracy = 1.0f;                            // "-acc" (percent × 0.01)
    bool mdl = true;                                  // "-mdl"
    bool sampling = false;                            // "-S"
    char subsettingLetter = 'g';                      // "-sub"
    char splitIndexLetter = 'g';                      // "-i"
    bool onDisk = false;                              // "-onDisk"
    bool multiple = false;                            // "-multiple"
    bool unified = false;                             // "-unified"
    bool depthFirst = false;                          // "-depthFirst"
    int numGainCharts = 0;                            // "-numGainCharts"
    double pruningWeighting = 1.0;                    // "-pruningWeighting" (read by nothing)
    float sampleFraction = 0.2f;                      // "-sampleFraction"
    double pruneFactor = 1.0;                         // "-pruneFactor"
    std::string confidenceClassLabel;                 // "-confidenceOnlyforClass", "-gains"
    bool confidenceOnly = false;
    int distributionSizeThreshold = 500000;           // "-distrSizeThreshold"

    // Further variables.
    bool training = true;                             // cleared by "-apply" and "-prune"
    int pruningCode = 2;                              // 0 MDL, 1 partial MDL, 2 full and partial
    int splitIndexCode = 0;                           // 0 gini, 1 twoing, 2 MDL, 3 twoing w/o end-cut, 4 gain ratio
    int subsettingCode = 1;                           // 0 enumerate, 1 greedy
    int trainingRecordCount = -1;                     // -1 until known
    bool listsOnDisk = false;                         // set by the classifier's construction
    bool allowListsOnDisk = true;                     // list-placement switch, on by default
    std::vector<float> scaleFactors;                  // per-attribute factors of "-scale" (missing: 1)
    // The run's report goes to the console (standard output): a training
    // run's set-up then opens its result file as output. Off in the
    // libraries; a console driver sets it.
    bool consoleOutput = false;

    // Process-wide names of the tree code.
    std::string classLabelFieldName = "Class Label";
    // Name of the run's parameter file; set by training runs.
    std::string parameterFileName;

    TreeMemoryAccount memory;
};

// The one settings object of the process.
TreeSettings& treeSettings();

#endif
