// engines/tree/zel_tree_run_pass.cc
// The classifier's parts of a parameter-file run that follow the set-up:
// reading a text tree section, the test or application pass over the run's
// records, and the prune step.
#include <cmath>
#include <string>
#include <vector>

#include "engines/tree/zel_tree_classifier.h"
#include "engines/tree/zel_tree_files.h"
#include "engines/tree/zel_tree_prune.h"
#include "engines/tree/zel_tree_settings.h"
#include "engines/tree/zel_tree_text.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_text_lines.h"

namespace {

// Loads a tree from its text section, sends records through it and prunes it. readTextModel fills
// the attribute list, creates the root, lets it read the nodes and prepares the scoring context;
// evaluateRecords then uses that context for each record and returns the mean cost. The private
// helpers read line by line and word by word, and any text that does not fit ends the run through
// stopAfter, so callers need not check for it.
const char* const blanks = " \t";

[[noreturn]] void stopAfter(long number, const char* first = nullptr, const char* second = nullptr) {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, number, first, second);
    stopRun(-2);
}

[[noreturn]] void malformed() { stopAfter(8404, "7"); }

void readLine(std::istream& in, std::string& line) {
    if (!zelReadLine(in, line)) malformed();
}

// The words of the next line; the line must hold at least n of them.
std::vector<std::string_view> wordsOf(std::istream& in, std::string& line, size_t n) {
    readLine(in, line);
    // The words are views into line. They become invalid as soon as line is read into again, so a
    // caller must take what it needs first.
    std::vector<std::string_view> words = splitWords(line, blanks);
    if (words.size() < n) malformed();
    return words;
}

int countWord(std::string_view word) {
    int value = 0;
    if (!readCount(word, value)) malformed();
    return value;
}

double realWord(std::string_view word) {
    double value = 0.0;
    if (!readReal(word, value)) malformed();
    return value;
}

// Continuous and regression attributes hold numbers; every other code gets the categorical type,
// which has a value dictionary.
std::unique_ptr<TreeAttribute> newAttribute(const std::string& name, int code) {
    ZELString text(name.c_str(), static_cast<unsigned>(name.size()));
    if (code == FEATURE_CONTINUOUS || code == FEATURE_REGRESSION) return std::make_unique<TreeAttribute>(text, code);
    return std::make_unique<CategoricalTreeAttribute>(text, code);
}

}  // namespace

short TreeClassifier::readTextModel(const char* label, std::istream& in, bool applyFlag) {
    const TreeSettings& settings = treeSettings();
    std::ifstream pruneInput;
    std::istream* source = &in;
    if (settings.pruneMode) {
        openTextInput(settings.treeFileName.c_str(), pruneInput);
        source = &pruneInput;
    }
    if (!findKeywordLine(*source, label != nullptr ? label : "")) stopAfter(8404, "6");
    std::string line;
    readLine(*source, line);
    readLine(*source, line);
    std::vector<std::string_view> words = wordsOf(*source, line, 4);
    double version = 0.0;
    if (!readReal(words[3], version) || version != 2.0) stopAfter(8408);
    readLine(*source, line);
    words = wordsOf(*source, line, 2);
    if (words[0] != "mode") malformed();
    const int mode = countWord(words[1]);
    words = wordsOf(*source, line, 4);
    if (words[0] != "classes" || words[2] != "features") malformed();
    const int classes = countWord(words[1]);
    const int features = countWord(words[3]);
    // The number includes the class attribute, so 0 is malformed. With 5 in the file, a list made
    // from it has featureCount 4 and the class attribute at position 4.
    if (features < 1) malformed();

    const bool apply = settings.applyMode || training.applyMode;
    const bool testRun = runState.testRun;
    if (settings.pruneMode) {
        // The list and the owners of its attributes are emptied together, so that no pointer to a
        // destroyed attribute remains in the list.
        attributes.setSize(0);
        ownedAttributes.clear();
    }
    // A list made from the file: the features, then the class attribute.
    if (!apply) featureCount = features - 1;
    for (int block = 0; block < features; ++block) {
        std::string name;
        readLine(*source, name);
        words = wordsOf(*source, line, 1);
        int code = -1;
        if (!readCount(words[0], code) || code > FEATURE_REGRESSION) malformed();
        TreeAttribute* attribute = nullptr;
        if (apply) {
            int position = -1;
            ZELString text(name.c_str(), static_cast<unsigned>(name.size()));
            // When a tree is applied, attributes are matched by name, so their order in the input
            // may differ from that in the file. The types must agree.
            if (findAttributeByName(attributes, text, position) == 0) {
                attribute = attributes[position];
                if (attribute->featureType != code)
                    stopAfter(8406, featureTypeName(code).c_str(), featureTypeName(attribute->featureType).c_str());
            } else if (!testRun && (code == FEATURE_CLASSIFICATION || code == FEATURE_REGRESSION)) {
                // Application data may lack the class or target attribute, which is then added
                // from the file. A missing feature, or a missing class in a test run, stops the
                // run.
                attribute = addAttribute(newAttribute(name, code));
            } else {
                stopAfter(8405, name.c_str(), "1");
            }
        } else {
            attribute = addAttribute(newAttribute(name, code));
        }
        if (ValueDictionary* values = valueDictionaryOf(attribute)) {
            if (words.size() < 2) malformed();
            // The count is taken before the loop, which overwrites line and with it the words.
            // Each value takes a whole line and may therefore contain blanks.
            const int n = countWord(words[1]);
            for (int i = 0; i < n; ++i) {
                readLine(*source, line);
                values->lookupOrAdd(line, false);
            }
        } else {
            if (words.size() < 4) malformed();
            attribute->maximum = realWord(words[1]);
            attribute->minimum = realWord(words[2]);
            attribute->sum = realWord(words[3]);
            // With a count of 1, sum divided by count gives back exactly the number read.
            attribute->count = 1;
        }
    }
    readLine(*source, line);

    const TreeAttribute* classAttribute = featureCount < attributes.size() ? attributes[featureCount] : nullptr;
    if (classAttribute == nullptr) malformed();
    classificationTree = classAttribute->featureType == FEATURE_CLASSIFICATION;
    // Regression uses a class count of 1. It must be settled before the cost matrix and the root
    // are made, since the root is sized by it.
    classCount = classificationTree ? classes : 1;
    initCostMatrix();
    root = std::make_unique<TreeNode>(classCount, featureCount);
    root->depth = 0;
    root->readText(*source, attributes, mode, applyFlag);
    // A tree read to be applied counts its records afresh; its decisions
    // come from the distribution it was stored with, never from the counts
    // of the records it is classifying (a test run would see their classes).
    if (applyFlag) runState.countMode = 2;
    prepareScoring();
    return 0;
}

double TreeClassifier::evaluateRecords(ZELDataInput& input, const ZELArray<ZELField*>* fields, int attributeCount,
                                       bool countFlag, TreeRunSink* output, long* classifiedOut) {
    if (context.classCounts == nullptr) prepareScoring();
    record.resize(attributeCount);
    // At least one element is kept, so that data() points at real storage even without attributes.
    known.assign(attributeCount > 0 ? attributeCount : 1, 0);
    // An earlier load may have left the input open and partly read; closing and reopening it
    // starts a new pass.
    if (input.getState() != ZEL_STATE_CLOSED) input.close();
    if (input.open() < 0) stopRun(-2);

    ZELMsg::updateStatusPhase(8634, 0, 0.0);
    const TreeSettings& settings = treeSettings();
    runState.confidenceOnlyClass = -1;
    if (classificationTree && settings.confidenceOnly) {
        const ValueDictionary* classes = featureCount < attributes.size() ? valueDictionaryOf(attributes[featureCount]) : nullptr;
        int index = classes != nullptr ? classes->find(settings.confidenceClassLabel) : -1;
        // A label that is unknown or outside the tree's classes gives -1, the same as when the
        // option is off.
        runState.confidenceOnlyClass = index >= 0 && index < classCount ? index : -1;
    }
    context.sink = output;
    context.countRecords = countFlag;
    context.tableAttributes = runState.statisticsTables ? &attributes : nullptr;

    const long size = input.getInputSize();
    // Progress is reported about every hundredth of the input: each 50th record of 5000, but every
    // record when there are fewer than 200. An input size of 0 gives no reports.
    const long every = size / 100 > 1 ? size / 100 : 1;
    long seen = 0;
    long classified = 0;
    double cost = 0.0;
    while (input.getNextRecord() == 1) {
        if (++seen % every == 0 && size > 0) ZELMsg::updateStatusProgress(static_cast<double>(seen) / size);
        // A record refused with -3 is left out of both the cost and the number classified.
        if (record.setFromFields(attributeCount, 1, attributes, known.data(), fields, runState, classificationTree,
                                 classCount) == -3)
            continue;
        ++classified;
        if (root) cost += root->classify(record.data(), known.data(), context, nullptr);
    }
    // The sink and the table list belong to this pass only, so the context returns to its resting
    // state with counting on.
    context.sink = nullptr;
    context.countRecords = true;
    context.tableAttributes = nullptr;
    ZELMsg::updateStatusProgress(1.0);
    input.close();
    if (classifiedOut != nullptr) *classifiedOut = classified;
    // Stopping here also keeps the division below from having a zero divisor. A total cost of 12
    // over 48 records returns 0.25.
    if (classified == 0) stopAfter(8451);
    return static_cast<float>(cost / classified);
}

double TreeClassifier::evaluateInput(int countFlag, TreeRunSink* output, long* classified) {
    if (training.input == nullptr) stopRun(-2);
    // A test run reads one column more than the features, the true class: with 4 features, 5
    // values per record.
    const int attributeCount = training.testMode ? featureCount + 1 : featureCount;
    return evaluateRecords(*training.input, training.inputFields.get(), attributeCount, countFlag != 0, output,
                           classified);
}

// Phase 5 marks pruning in progress and 6 that it is done; an exception leaves the phase at 5.
short TreeClassifier::prune(int argc, const char* const* argv) {
    runState.runPhase = 5;
    ZELMsg::updateStatusPhase(8633, 0, 0.0);
    pruneTree(argc, argv);
    runState.runPhase = 6;
    return 0;
}

short TreeClassifier::pruneTree(int, const char* const*) {
    // The leading :: selects the free function; without it the name would find this member.
    // Without a root there is nothing to prune.
    if (root) ::pruneTree(*root, attributes.size());
    return 0;
}
