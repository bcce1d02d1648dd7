// engines/tree/zel_tree_run.cc
#include "engines/tree/zel_tree_run.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "engines/tree/zel_tree_classifier.h"
#include "engines/tree/zel_tree_files.h"
#include "engines/tree/zel_tree_globals.h"
#include "engines/tree/zel_tree_kernel_params.h"
#include "engines/tree/zel_tree_lists.h"
#include "engines/tree/zel_tree_memory.h"
#include "engines/tree/zel_tree_option_parser.h"
#include "engines/tree/zel_tree_output.h"
#include "engines/tree/zel_tree_section.h"
#include "engines/tree/zel_tree_settings.h"
#include "engines/tree/zel_tree_split_eval.h"
#include "engines/tree/zel_tree_tables.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/params/zel_classification_parameters.h"

namespace {

// Carries out one run of the tree code from an argument list. runOnce fills the process-wide
// settings, first from the parameter file and then from the option text, creates the classifier
// and hands it to the prune, training, test or application path. Except for the application path,
// these collect their text sections in memory and pass them with the classification result to
// saveRunResult, which writes the file in one go. Errors leave through stopRun and become a status
// in zelTreeGrowingRun, which also resets the shared settings after success and failure alike.
constexpr int treeResultType = 4;

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// A result type of zero or below counts as not set and gives way to treeResultType.
int runResultType() {
    long type = ZELMiningParameters::getResultType();
    return type > 0 ? static_cast<int>(type) : treeResultType;
}

// A copy of text that a result's rest may own.
char* newText(const std::string& text) {
    // The extra byte takes the terminating NUL, which the copy below includes. The array form of
    // new must stay, because saveRunResult releases a result's rest with delete[].
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Writes the run's result file: the classification result (a plain one for
// a regression tree), then the sections. keepOld: the sections and data
// samples that the file already holds follow the new sections. A failure
// stops the run with -2.
void saveRunResult(std::unique_ptr<ZELDClassificationResult> result, const std::string& resultFile,
                   const std::string& sections, bool keepOld) {
    short status = 0;
    // No result arrives here when the output object holds none; the plain one made instead still
    // needs its result type set by hand.
    if (!result) {
        result = std::make_unique<ZELDClassificationResult>(status, ZELMiningParameters::getSettingsName(),
                                                            resultFile.c_str());
        if (status < 0) stopRun(-2);
        result->resultType = static_cast<ZEL_ResultType>(runResultType());
    }
    std::string rest = sections;
    if (keepOld) {
        // The old contents have to be loaded before save() below writes the file. A file that
        // cannot be read is no error here: the new sections are then saved alone.
        ZELDClassificationResult old(status, resultFile.c_str());
        if (status >= 0) {
            if (old.resultRest != nullptr) {
                // The old rest may hold NUL bytes only in damaged files;
                // its text up to the first is kept.
                rest += old.resultRest;
            }
            // Pointer and length are exchanged together, so they keep matching and each buffer
            // still has exactly one owner when old is destroyed at the end of this block.
            std::swap(result->embeddedData, old.embeddedData);
            std::swap(result->embeddedDataLength, old.embeddedDataLength);
        }
    }
    // The result owns its rest, so the previous text is released before the pointer is replaced; a
    // null pointer is fine for delete[].
    delete[] result->resultRest;
    result->resultRest = newText(rest);
    result->resultRestLength = -1;
    if (result->save(1) < 0) stopRun(-2);
}

// The test or application pass with the run's output.
long classifyRecords(TreeClassifier& classifier, TreeRunOutput& output, bool countFlag) {
    long classified = 0;
    // The registration holds a plain pointer to a result owned by output. It is withdrawn on the
    // normal path and on the exception path, so that it never outlasts this call.
    registerClassificationResult(output.result());
    try {
        classifier.evaluateInput(countFlag ? 1 : 0, &output, &classified);
    } catch (...) {
        registerClassificationResult(nullptr);
        throw;
    }
    registerClassificationResult(nullptr);
    return classified;
}

// The apply output of test and application runs (only with an output).
void openApplyOutput(TreeClassifier& classifier, TreeRunOutput& output) {
    TreeTrainingRun& run = classifier.run();
    if (run.outputCursor == nullptr) return;
    // The column name is chosen in three steps: the configured name, then in test mode the name of
    // the class field, and last the name of the attribute at position featureCount, which is the
    // class attribute.
    std::string name = run.classOutputFieldName;
    if (name.empty() && run.testMode && run.classField != nullptr) name = orEmpty(run.classField->name);
    if (name.empty() && classifier.featureCount < classifier.attributes.size())
        name = classifier.attributes[classifier.featureCount]->name.c_str();
    output.openApplyOutput(run.outputCursor, run.outputFields.get(), name.c_str(),
                           run.classStrengthFieldName.c_str());
}

short writeRules(TreeClassifier& classifier, int argc, const char* const* argv) {
    const std::string& path = treeSettings().textFileName;
    if (path.empty()) return 0;
    std::fstream file;
    std::ostream* out = nullptr;
    openTextOutput(path.c_str(), file, out);
    writeRulesSection(classifier, argc, argv, *out);
    // Closing flushes what is still buffered, so the check of fail() has to come after it to
    // notice a write error in the last part of the text.
    file.close();
    return file.fail() ? -2 : 0;
}

// A failure to write the charts is lowered to the warning status 1, since the result file has
// already been saved by then.
short writeCharts(TreeClassifier& classifier, const std::string& resultFile) {
    return writeGainCharts(classifier, resultFile.c_str(), treeSettings().numGainCharts) < 0 ? 1 : 0;
}

// Prune and write of a training run.
short pruneAndWrite(TreeClassifier& classifier, int argc, const char* const* argv) {
    TreeTrainingRun& run = classifier.run();
    TreeRunState& state = classifier.state();
    run.runPhase = 5;
    classifier.prune(argc, argv);
    run.runPhase = 6;
    // Both steps must come before the pass, because evaluateRecords looks at statisticsTables to
    // decide whether records are entered in the tables. When the tables cannot be set up, the flag
    // is cleared and the run goes on without a distribution section.
    if (state.statisticsTables) checkDistributionSize(classifier);
    if (state.statisticsTables && !initTables(*classifier.root, classifier.attributes, classifier.featureCount))
        state.statisticsTables = false;

    TreeRunOutput output(classifier);
    const char* classFieldName = run.classField != nullptr ? run.classField->name : nullptr;
    if (output.createClassificationResult(ZELMiningParameters::getSettingsName(), run.resultFileName.c_str(),
                                          runResultType(), classFieldName) < 0)
        stopRun(-2);
    // Counting is switched off for this pass, so context.countRecords is false while the training
    // records go through the tree again.
    long classified = classifyRecords(classifier, output, false);

    std::ostringstream sections;
    TreeRunStatistics figures = computeRunStatistics(classifier, output.result(), classified, false);
    writeStatisticsSection(classifier, figures, argc, argv, sections);
    // copyTextFile opens the file again by its name, so it has to be closed first; otherwise text
    // still in the stream's buffer would be missing from the copy.
    if (run.temporaryFile.is_open()) run.temporaryFile.close();
    if (!run.temporaryFileName.empty() && copyTextFile(sections, run.temporaryFileName.c_str()) < 0) stopRun(-2);
    writeTreeSection(classifier, argc, argv, prunedTreeLabel, sections);
    if (state.statisticsTables) writeDistributionSection(classifier, prunedDistributionLabel, sections);
    // takeResult() hands the result over, so everything that reads output.result(), such as the
    // figures above, has to be computed before this line.
    saveRunResult(output.takeResult(), run.resultFileName, sections.str(), false);

    // Rules and charts follow the save because the charts are added to the finished result file.
    // The worse of the two statuses becomes the status of this step.
    short status = writeRules(classifier, argc, argv);
    return zelWorseStatus(status, writeCharts(classifier, run.resultFileName));
}

short testRun(TreeClassifier& classifier, int argc, const char* const* argv) {
    TreeTrainingRun& run = classifier.run();
    // The tree comes from the result file that this run rewrites at its end. It is therefore read
    // completely and the stream closed before the new result is created.
    classifier.readTextModel(run.treeLabel.c_str(), run.resultInput, true);
    run.resultInput.close();
    TreeRunOutput output(classifier);
    if (output.createClassificationResult(ZELMiningParameters::getSettingsName(), run.resultFileName.c_str(),
                                          runResultType(), run.classField != nullptr ? run.classField->name : nullptr) <
        0)
        stopRun(-2);
    openApplyOutput(classifier, output);
    // Counting is on here, unlike in the training run: the visits of the root read below are the
    // record count for the statistics.
    classifyRecords(classifier, output, true);
    output.closeApplyOutput();

    std::ostringstream sections;
    long records = classifier.root ? classifier.root->visits : 0;
    TreeRunStatistics figures = computeRunStatistics(classifier, output.result(), records, true);
    writeStatisticsSection(classifier, figures, argc, argv, sections);
    // The old sections are kept, so the tree section stays in the file and a later test or
    // application run can read it again.
    saveRunResult(output.takeResult(), run.resultFileName, sections.str(), true);
    return writeCharts(classifier, run.resultFileName);
}

// An application run saves no result file and writes no statistics; its only product is the apply
// output, which stays unopened when the run has no output cursor.
short applicationRun(TreeClassifier& classifier) {
    TreeTrainingRun& run = classifier.run();
    classifier.readTextModel(run.treeLabel.c_str(), run.resultInput, true);
    run.resultInput.close();
    TreeRunOutput output(classifier);
    openApplyOutput(classifier, output);
    classifyRecords(classifier, output, true);
    output.closeApplyOutput();
    return 0;
}

// The confusion table of a tree's own records: the records of class c at
// a leaf count as predicted with the leaf's label.
void countLeaves(const TreeNode& root, ZELDClassificationResult& result) {
    // A result without class labels gives a table of size 0, and both loops over the classes then
    // do nothing.
    const long classes = result.classLabels != nullptr ? result.classLabels->size() : 0;
    std::vector<std::vector<long>> rows(classes, std::vector<long>(classes, 0));
    // The nodes still to visit are kept in a vector instead of on the call stack, so a deep tree
    // cannot exhaust the stack. The visiting order does not matter, since the counts are only
    // added up.
    std::vector<const TreeNode*> pending{&root};
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        if (node->hasChildren()) {
            for (int slot = 0; slot < 2; ++slot)
                if (node->child(slot) != nullptr) pending.push_back(node->child(slot));
            // An inner node is skipped because its records are counted again at the leaves below
            // it.
            continue;
        }
        const long label = static_cast<long>(node->label);
        // The first index of rows is the true class, the second the predicted one. A leaf with
        // label 1 and counts 30, 5 adds 30 to rows[0][1] and 5 to rows[1][1]. A label outside the
        // class range adds nothing.
        for (long c = 0; c < classes && c < node->classCount; ++c)
            if (label >= 0 && label < classes) rows[c][label] += node->counts[c];
    }
    for (long c = 0; c < classes; ++c) {
        ZELArray<long> row(0, classes);
        for (long p = 0; p < classes; ++p) row.addAsLast(rows[c][p]);
        result.setPredictions((*result.classLabels)[c], &row);
    }
}

// A prune run ("-prune name"): the unpruned tree of name.tree (and the
// tables of name.tree.distr when that file exists) is pruned and written
// with its statistics section to the "-out" file.
short pruneRun(TreeClassifier& classifier, int argc, const char* const* argv) {
    const TreeSettings& s = treeSettings();
    // In prune mode readTextModel opens the tree file itself, so this empty stream only fills the
    // parameter.
    std::istringstream unused;
    classifier.readTextModel(unprunedTreeLabel, unused, false);
    // No tree is grown in this run, so the context that the pruning costs read is set here from
    // the tree just loaded. This must happen before prune(). The cost matrix still belongs to the
    // classifier.
    treeGrowthContext() = TreeGrowthContext{!classifier.classificationTree, classifier.costMatrix.get()};
    TreeRunState& state = classifier.state();
    state.useMode = 0;
    state.statisticsTables = std::filesystem::exists(s.distributionFileName);
    if (state.statisticsTables) {
        std::ifstream tables;
        openTextInput(s.distributionFileName.c_str(), tables);
        if (!findKeywordLine(tables, unprunedDistributionLabel)) {
            // Without the heading the search has run to the end of the file. The stream state must
            // be cleared before seekg, and the tables are then read from the start.
            tables.clear();
            tables.seekg(0);
        }
        if (!initTables(*classifier.root, classifier.attributes, classifier.featureCount + 1)) {
            // Tables that cannot be set up are merely dropped, whereas tables that exist but
            // cannot be read stop the run.
            state.statisticsTables = false;
        } else if (readTables(*classifier.root, tables, s.distributionFileName.c_str()) < 0) {
            stopRun(-2);
        }
    }
    classifier.prune(argc, argv);
    if (state.statisticsTables) checkDistributionSize(classifier);
    if (s.outFileName.empty()) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8402, "", "2");
        stopRun(-2);
    }
    TreeRunOutput output(classifier);
    if (output.createClassificationResult(ZELMiningParameters::getSettingsName(), s.outFileName.c_str(),
                                          runResultType(), nullptr) < 0)
        stopRun(-2);
    // No records pass through the tree in a prune run, so the confusion table is derived from the
    // class counts stored at the leaves.
    if (output.result() != nullptr) countLeaves(*classifier.root, *output.result());
    std::ostringstream sections;
    long records = classifier.root ? classifier.root->records : 0;
    writeStatisticsSection(classifier, computeRunStatistics(classifier, output.result(), records, false), argc,
                           argv, sections);
    writeTreeSection(classifier, argc, argv, prunedTreeLabel, sections);
    if (state.statisticsTables) writeDistributionSection(classifier, prunedDistributionLabel, sections);
    saveRunResult(output.takeResult(), s.outFileName, sections.str(), false);
    return 0;
}

short runOnce(int argc, const char* const* argv) {
    const std::string options = joinArguments(argc, argv);
    std::string parameterFile = optionFileName(argc, argv);
    setRunParameterFileName(parameterFile);
    if (!parameterFile.empty()) {
        // The reader takes an argument vector of writable strings, hence the local array in place
        // of a literal and the null pointer at the end.
        char program[] = "sliq";
        char* arguments[] = {program, parameterFile.data(), nullptr};
        short read = ZELTreeClassifParameters::readParameterFile(2, arguments, options.c_str());
        if (read < 0) return read;
        applyMiningParameters();
    }
    // The option text is parsed after applyMiningParameters(), so that an option given in both
    // places keeps its command line value.
    parseTreeOptions(options);
    if (checkTreeAlgorithms() < 0) return -2;
    zelEngineFaultPoint("run");

    auto classifier = std::make_unique<SPRINTClassifier>(false);
    // Prune mode is decided before the use mode is looked at, so a use mode in the parameter file
    // has no effect on such a run.
    if (treeSettings().pruneMode) return pruneRun(*classifier, argc, argv);
    TreeTrainingRun& run = classifier->run();
    short status = 0;
    switch (run.useMode) {
        case 0:
            // A status returned by one step does not keep the next from running; it is only merged
            // into the final one. Errors that must end the run leave by stopRun.
            status = zelWorseStatus(status, classifier->prepareTraining());
            status = zelWorseStatus(status, classifier->buildTree(argc, argv));
            status = zelWorseStatus(status, pruneAndWrite(*classifier, argc, argv));
            break;
        case 1: status = testRun(*classifier, argc, argv); break;
        default: status = applicationRun(*classifier); break;
    }
    return status;
}

}  // namespace

// The fields are put back one by one because the memory account has to keep its bytes in use, and
// its limits are atomics that are loaded and stored singly. A new option needs a line of its own
// here, or its value carries over into the next run.
void resetTreeRunSettings() {
    TreeSettings& s = treeSettings();
    const TreeSettings defaults;
    s.optionsFileName = defaults.optionsFileName;
    s.inFileName = defaults.inFileName;
    s.applyMode = defaults.applyMode;
    s.pruneMode = defaults.pruneMode;
    s.treeFileName = defaults.treeFileName;
    s.distributionFileName = defaults.distributionFileName;
    s.writeUnprunedTree = defaults.writeUnprunedTree;
    s.spaceDirectory = defaults.spaceDirectory;
    s.pruningLetter = defaults.pruningLetter;
    s.textFileName = defaults.textFileName;
    s.outFileName = defaults.outFileName;
    s.listSize = defaults.listSize;
    s.scale = defaults.scale;
    s.growthSize = defaults.growthSize;
    s.pruneSize = defaults.pruneSize;
    s.growthDepth = defaults.growthDepth;
    s.pruneDepth = defaults.pruneDepth;
    s.growthPurity = defaults.growthPurity;
    s.accuracy = defaults.accuracy;
    s.mdl = defaults.mdl;
    s.sampling = defaults.sampling;
    s.subsettingLetter = defaults.subsettingLetter;
    s.splitIndexLetter = defaults.splitIndexLetter;
    s.onDisk = defaults.onDisk;
    s.multiple = defaults.multiple;
    s.unified = defaults.unified;
    s.depthFirst = defaults.depthFirst;
    s.numGainCharts = defaults.numGainCharts;
    s.pruningWeighting = defaults.pruningWeighting;
    s.sampleFraction = defaults.sampleFraction;
    s.pruneFactor = defaults.pruneFactor;
    s.confidenceClassLabel = defaults.confidenceClassLabel;
    s.confidenceOnly = defaults.confidenceOnly;
    s.distributionSizeThreshold = defaults.distributionSizeThreshold;
    s.training = defaults.training;
    s.pruningCode = defaults.pruningCode;
    s.splitIndexCode = defaults.splitIndexCode;
    s.subsettingCode = defaults.subsettingCode;
    s.trainingRecordCount = defaults.trainingRecordCount;
    s.listsOnDisk = defaults.listsOnDisk;
    s.allowListsOnDisk = defaults.allowListsOnDisk;
    s.scaleFactors = defaults.scaleFactors;
    s.classLabelFieldName = defaults.classLabelFieldName;
    s.parameterFileName = defaults.parameterFileName;
    s.memory.memoryLimit = defaults.memory.memoryLimit.load();
    s.memory.relaxation = defaults.memory.relaxation.load();
    // The growth context points at the cost matrix of a classifier that is gone.
    treeGrowthContext() = TreeGrowthContext{};
    // Attribute weights: every name keeps its position, with the default.
    BoundedArray<float>& weights = featureWeights();
    for (int i = 0; i < weights.capacity(); ++i) weights[i] = weights.defaultElement();
}

extern "C" short zelTreeGrowingRun(int argc, const char* const* argv) {
    static constexpr ZELEngineEntry kRun{"zelTreeGrowingRun", ZEL_KERNEL, reportMemoryLimit};
    // The classifier is local to runOnce, so it is gone, with all its nodes, before the entry pool
    // is released below.
    const short status = zelEngineGuard(kRun, [&] { return runOnce(argc, argv); });
    // An exception from the release is dropped: it must not cross the C interface, replace the
    // run's status or keep the settings from being reset.
    try {
        entryPool().releaseAll();
    } catch (...) {
    }
    resetTreeRunSettings();
    return status;
}
