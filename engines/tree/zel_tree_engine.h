// engines/tree/zel_tree_engine.h
// The tree engine's entry points: open a stored PMML TreeModel, score row
// strings with it, free it.
//
// Open parses the model (UTF-16 text of a stored model, or any encoding the
// parser recognises), reads the tree, compiles its predicates in generic
// predicate mode and sets up a single-record feeder over one input field per
// feature; no document stays once it has opened. A split-condition classification tree is scored through its flat
// form (zel_tree_flat_walk.h): its node tree is released once that is built,
// so the handle's classifier has no root. The handle it returns through its last
// argument owns everything; it is returned even when open fails, and free
// releases it in every state. Fetch parses one row string and scores it; the
// result record stays owned by the handle until the next fetch or free.
//
// Statuses: 0, 1 (warning), -2 (error), -3 (severe). No exception leaves an
// entry point: a TreeStop, memory exhaustion or anything else becomes a
// status. A failed open leaves the memory account where it was once the
// handle is freed; a failed fetch leaves a null label and confidence -1.0.
//
// Threads: each statement has its own handle, used by one thread at a time;
// handles on different threads share nothing but the memory account. Open
// writes no process-wide setting.
//
// What the engine refuses at open (each with its message and then 8660):
// trees deeper than 1000 levels (8667, n-ary Nodes counting their chain
// nodes), ScoreDistributions without a value or with a recordCount outside
// 0..2147483647 (8668), and, in generic predicate mode, predicates that
// cannot be evaluated (8644, 8645, 8647, 8650, 8661, 8662, 8663).
#ifndef ZEL_TREE_ENGINE_H
#define ZEL_TREE_ENGINE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "engines/tree/zel_tree_classifier.h"
#include "engines/tree/zel_tree_memory.h"
#include "engines/tree/zel_tree_predicate.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/results/zel_result_records.h"

struct TreeScoringHandle {
    std::unique_ptr<SPRINTClassifier> classifier;
    std::unique_ptr<ZELArray<ZELField*>> inputFields;
    std::vector<std::unique_ptr<ZELField>> ownedFields;
    std::unique_ptr<ZELDSingleRecordFeeder> feeder;
    ZELModelPredictedClass result;
    // The parsed model while it opens through the DOM; released after the
    // open (the compiled predicates keep all that rows need).
    ZELDOMDocument document;
    int32_t modelConfidenceSet = 1;   // the confidence-set flag after reading

    ~TreeScoringHandle();
};

// zelTreeClassifModelOpen, which passes false; with keepNodeTree the node
// tree of a flat-walk tree stays in the classifier (for inspection: scoring
// never reads it).
[[nodiscard]] short openTreeModel(const void* modelText, long byteLength, ZELLangContext* context,
                                  TreeScoringHandle** handle, bool keepNodeTree);

extern "C" {
[[nodiscard]] short zelTreeClassifModelOpen(const void* modelText, long byteLength, int reserved, const char* firstRow,
                              ZELLangContext* context, TreeScoringHandle** handle);
[[nodiscard]] short zelTreeClassifModelFetch(TreeScoringHandle* handle, const char* rowString,
                               ZELModelPredictedClass** result);
[[nodiscard]] short zelTreeClassifModelFree(TreeScoringHandle* handle);
// Converts the pruned tree of an old tree result file (inputPath) into a PMML
// TreeModel file (outputPath, truncated first): 0; 1 for a regression tree
// (8666, still written); -2 after 8402 (a file cannot be opened, or the
// output cannot be written) or 8641 (no readable pruned tree: the output is
// left empty). See engines/tree/zel_tree_convert.h.
[[nodiscard]] short zelTreeClassConvertV6XML(const char* inputPath, const char* outputPath);
}

#endif
