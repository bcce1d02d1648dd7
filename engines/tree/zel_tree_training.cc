// engines/tree/zel_tree_training.cc
// The set-up of a parameter-file run, the training drivers prepareTraining
// and buildTree, the cost preparation and the finishing of a grown tree.
#include <cmath>
#include <cstdlib>
#include <string>

#include "engines/tree/zel_tree_classifier.h"
#include "engines/tree/zel_tree_files.h"
#include "engines/tree/zel_tree_globals.h"
#include "engines/tree/zel_tree_prune.h"
#include "engines/tree/zel_tree_search.h"
#include "engines/tree/zel_tree_section.h"
#include "engines/tree/zel_tree_settings.h"
#include "engines/tree/zel_tree_split_eval.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_classification_parameters.h"
#include "kernel/params/zel_value_mapping.h"

namespace {

void report(short severity, long number, const char* a1 = nullptr, const char* a2 = nullptr,
            const char* a3 = nullptr) {
    ZELMsg::getInstance().iexception(severity, ZEL_KERNEL, number, a1, a2, a3);
}

[[noreturn]] void stopWith(long number, const char* a1 = nullptr, const char* a2 = nullptr) {
    report(-2, number, a1, a2);
    stopRun(-2);
}

bool isCategoricalType(int type) { return type == ZEL_CATEGORICAL || type == ZEL_BINARY; }

std::string cutName(const char* name) {
    std::string text = name != nullptr ? name : "";
    if (text.size() > 1998) text.resize(1998);
    return text;
}

// The run's result file with the tree section positioned after its label.
void openTreeSection(TreeTrainingRun& run) {
    openTextInput(run.resultFileName.c_str(), run.resultInput);
    if (!findKeywordLine(run.resultInput, run.treeLabel))
        stopWith(8403, run.treeLabel.c_str(), run.resultFileName.c_str());
}

// The weight of an error-weight record and its text; NaN when it is missing
// or not a number.
double errorWeight(const ZELField& field, std::string& text) {
    if (!field.isValidValue()) return NAN;
    if (field.type == ZEL_CONTINUOUS || field.type == ZEL_DISCRETE_NUMERIC || field.type == ZEL_NUMERIC) {
        const double weight = field.getRealValue();
        text = ZELString::fromRealC(weight, ZELString::cvValid, 6, 0).c_str();
        return weight;
    }
    const char* value = field.getStringValue();
    text = value != nullptr ? value : "";
    int ok = 0;
    const double weight = ZELString(text.c_str()).asRealC(ok);
    return ok ? weight : NAN;
}

}  // namespace

// The files are closed before the removal because some platforms refuse to delete an open file. An
// empty name means that the set-up ended before a temporary file was named.
TreeTrainingRun::~TreeTrainingRun() {
    if (resultFile.is_open()) resultFile.close();
    if (temporaryFile.is_open()) temporaryFile.close();
    if (!temporaryFileName.empty()) ZELUFile::removeTempFile(temporaryFileName.c_str());
}

// Sets up the run in an order that matters: the input is opened, the tree label is chosen, the
// mode decides which fields and files are needed, and the attributes are built last from the
// collected fields. Returns -2 when no temporary file name can be had.
short TreeClassifier::initFromParameters() {
    TreeTrainingRun& run = training;
    run.input = ZELMiningParameters::getDataCursor();
    if (run.input == nullptr || run.input->open() < 0) stopRun(-2);
    treeSettings().trainingRecordCount = static_cast<int>(run.input->getInputSize());

    static const ZELArray<char*> none(nullptr, 2);
    const ZELArray<char*>* inputNames = ZELClassificationParameters::getInputFields();
    const ZELArray<char*>* outputNames = ZELClassificationParameters::getOutputFields();
    run.inputFields.reset(run.input->getFields(inputNames != nullptr ? *inputNames : none));
    run.outputFields.reset(run.input->getFields(outputNames != nullptr ? *outputNames : none));
    // Taken before the class field is appended, so it counts the inputs alone and doubles as the
    // position of the class. With 4 inputs the class field is at index 4 and attributeCount is 5.
    featureCount = static_cast<int>(run.inputFields->size());
    if (const char* name = ZELClassificationParameters::getClassOutputField()) run.classOutputFieldName = name;
    if (const char* name = ZELClassificationParameters::getClassStrengthField()) run.classStrengthFieldName = name;
    run.outputCursor = ZELMiningParameters::getOutputCursor();

    // The label must be set before openTreeSection, which searches the result file for it.
    switch (ZELTreeClassifParameters::getTreeType()) {
        case 0:
            run.treeLabel = prunedTreeLabel;
            run.distributionLabel = "ZELSLIQLABEL___ pruned.tree.distr";
            break;
        case 1:
            run.treeLabel = unprunedTreeLabel;
            run.distributionLabel = "ZELSLIQLABEL___ unpruned.tree.distr";
            break;
        default:
            stopWith(8409, run.treeLabel.c_str());
    }
    run.statisticsTables = ZELTreeClassifParameters::getProdDistributions() != 0;
    run.useMode = static_cast<int>(ZELClassificationParameters::getUseMode());
    if (const char* result = ZELClassificationParameters::getResultFile()) run.resultFileName = result;
    int attributeCount = featureCount;
    if (run.useMode == 2) {
        run.statisticsTables = false;
        run.applyMode = true;
        run.training = false;
        run.pruneMode = false;
        openTreeSection(run);
    } else {
        const char* className = ZELClassificationParameters::getClassField();
        if (className == nullptr || !run.input->getField(className, run.classField) || run.classField == nullptr)
            stopWith(8450);
        // Set in a training run too, not just in a test run, because buildFeatures adds the class
        // attribute when it finds this flag.
        run.testMode = true;
        attributeCount = featureCount + 1;
        run.inputFields->addAsLast(run.classField);
        if (run.useMode == 1) {
            run.applyMode = true;
            openTreeSection(run);
        } else {
            run.training = true;
            run.unprunedTreeOutput = ZELTreeClassifParameters::getProdUnprunedTree() != 0;
        }
    }
    runState.useMode = run.useMode;
    runState.testRun = run.testMode;
    runState.statisticsTables = run.statisticsTables;
    runState.countMode = run.useMode;   // 2 (application): the stored distributions

    char* temporary = ZELUFile::newTempDirFileName(ZELMiningParameters::getTempDirectory(), "SLIQ");
    if (temporary == nullptr) {
        report(-2, 8511, "3");
        return -2;
    }
    run.temporaryFileName = temporary;
    delete[] temporary;
    ZELUFile::atexitRemove(run.temporaryFileName.c_str());
    openTextOutput(run.temporaryFileName.c_str(), run.temporaryFile, run.temporaryOutput);
    // With the report on the console the result file is opened for output
    // too; only a training run's: test and application runs read their
    // tree from that file, and truncating it would lose the tree.
    if (treeSettings().consoleOutput && run.training)
        openTextOutput(run.resultFileName.c_str(), run.resultFile, run.resultOutput);

    if (attributes.capacity() < attributeCount) attributes.grow(attributeCount - attributes.size());
    buildFeatures();
    return 0;
}

// Makes one attribute for each input field, in field order, and then the class attribute. Other
// methods rely on that order: prepareTraining and prepareCosts look for the class at
// attributes[featureCount]. The type of the class field decides between a classification and a
// regression tree.
void TreeClassifier::buildFeatures() {
    TreeTrainingRun& run = training;
    for (int i = 0; i < featureCount; ++i) {
        ZELField* field = run.inputFields->get(i);
        const std::string name = cutName(field->name);
        std::unique_ptr<TreeAttribute> attribute;
        if (isCategoricalType(field->type)) {
            attribute = std::make_unique<CategoricalTreeAttribute>(ZELString(name.c_str()), FEATURE_CATEGORICAL);
        } else {
            attribute = std::make_unique<TreeAttribute>(ZELString(name.c_str()), FEATURE_CONTINUOUS);
        }
        attribute->column = i;
        // A negative position means that the name has no weight, and the size test covers a
        // dictionary longer than the weight array. In both cases the attribute keeps its default
        // weight.
        const int weightPosition = featureNameDictionary().find(name);
        if (weightPosition >= 0 && weightPosition < featureWeights().size())
            attribute->weight = featureWeights()[weightPosition];
        addAttribute(std::move(attribute));
    }
    if (!run.testMode || run.classField == nullptr) return;
    const std::string name = cutName(run.classField->name);
    std::unique_ptr<TreeAttribute> attribute;
    if (isCategoricalType(run.classField->type)) {
        attribute = std::make_unique<CategoricalTreeAttribute>(ZELString(name.c_str()), FEATURE_CLASSIFICATION);
        classificationTree = true;
    } else {
        attribute = std::make_unique<TreeAttribute>(ZELString(name.c_str()), FEATURE_REGRESSION);
        classificationTree = false;
    }
    attribute->column = featureCount;
    addAttribute(std::move(attribute));
}

// Returns 1 when there is nothing to train and 0 when buildTree can follow. The data is loaded
// before the class count is read from the class dictionary; the cost matrix and the growth context
// come after that.
short TreeClassifier::prepareTraining() {
    TreeTrainingRun& run = training;
    if (run.applyMode) return 1;
    if (run.pruneMode) return 1;
    ZELMsg::updateStatusPhase(8630, 0, 0.0);
    const TreeSettings& s = treeSettings();
    loadTrainingData(s.sampling ? static_cast<double>(s.sampleFraction) : 1.0);
    run.input->close();
    if (classificationTree) {
        classCount = valueDictionaryOf(attributes[featureCount])->entryCount();
    } else {
        classCount = 1;
    }
    initCostMatrix();
    treeGrowthContext() = TreeGrowthContext{!classificationTree, costMatrix.get()};
    return 0;
}

// Grows a tree from a fresh root. prepareTraining has to come first, because the root is built
// with its class count. When growthFailure holds a text at the end, the result is 1 with message
// 8670, but the tree stays in root and an unpruned section that was asked for has been written.
short TreeClassifier::buildTree(int argc, const char* const* argv) {
    TreeTrainingRun& run = training;
    run.runPhase = 1;
    run.growthFailure.clear();
    ZELMsg::updateStatusPhase(8631, 0, 0.0);
    // The context holds a bare pointer to the cost matrix, so it must be set again whenever the
    // matrix is replaced.
    treeGrowthContext() = TreeGrowthContext{!classificationTree, costMatrix.get()};
    root = std::make_unique<TreeNode>(classCount, featureCount);
    prepare();
    // Labelled before any split is tried, so a root that stays alone, as it does without input
    // attributes, still has a label.
    root->label = minimumCostLabel(*root);
    if (featureCount >= 1) growDecisionTree();
    // Has to come before the writing, so that the section shows the tree after its clean-up.
    releaseLists();
    if (run.unprunedTreeOutput && run.temporaryOutput != nullptr)
        writeTreeSection(*this, argc, argv, unprunedTreeLabel, *run.temporaryOutput);
    run.runPhase = 4;
    if (run.growthFailure.empty()) return 0;
    report(1, 8670, run.growthFailure.c_str());
    return 1;
}

// Changes costMatrix in place; the row is the true class, the column the predicted one. The costs
// come from the error-weight mapping if there is one, else they may be skewed by the root's class
// counts. Then the matrix is scaled so that the geometric mean of its positive costs off the
// diagonal is 1.
void TreeClassifier::prepareCosts() {
    if (!classificationTree || !costMatrix) return;
    const int n = classCount;
    Matrix& cost = *costMatrix;
    ZELDValueMapping* weights = ZELClassificationParameters::getErrorWeightVmp();
    if (weights != nullptr) {
        ZELDataInput* source = nullptr;
        ZELArray<ZELField*>* arguments = nullptr;
        ZELField* value = nullptr;
        weights->get(source, arguments, value);
        if (source == nullptr || arguments == nullptr || arguments->size() < 2 || value == nullptr ||
            source->open() < 0)
            stopRun(-2);
        ValueDictionary* classes = valueDictionaryOf(attributes[featureCount]);
        while (source->getNextRecord() == 1) {
            ZELField* trueField = arguments->get(0);
            ZELField* predictedField = arguments->get(1);
            const char* trueName = trueField->isValidValue() ? trueField->getStringValue() : nullptr;
            const char* predictedName = predictedField->isValidValue() ? predictedField->getStringValue() : nullptr;
            if (trueName == nullptr || predictedName == nullptr || classes == nullptr) continue;
            const int i = classes->find(trueName);
            const int j = classes->find(predictedName);
            // A pair with an unknown class is skipped and its cost stays as it was. When a pair
            // occurs twice, the later record wins.
            if (i < 0 || i >= n || j < 0 || j >= n) continue;
            std::string weightText;
            const double weight = errorWeight(*value, weightText);
            // Zero is accepted, but off the diagonal such a cost takes no part in the mean below,
            // since it has no finite logarithm.
            if (!std::isfinite(weight) || weight < 0.0) {
                source->close();
                report(-2, 8671, trueName, predictedName, weightText.c_str());
                stopRun(-2);
            }
            cost.element(i, j) = weight;
        }
        source->close();
    } else if (std::getenv("ZEL_SKEWED_DATA") != nullptr && root) {
        // For i < j the cost in element (j, i) is multiplied by counts[i] / counts[j], and the
        // mirrored cost stays. With root counts 90 and 10, a cost of 1 in element (1, 0) becomes
        // 9. A class j without records is passed over, as it would divide by zero.
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (root->counts[j] > 0)
                    cost.element(j, i) *= static_cast<double>(root->counts[i]) / root->counts[j];
    }
    // One over the geometric mean of the positive costs off the diagonal,
    // through logarithms so that many classes neither overflow nor underflow.
    double logSum = 0.0;
    int k = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j && cost.element(i, j) > 0.0) {
                logSum += std::log(cost.element(i, j));
                ++k;
            }
    if (k == 0) return;
    // Costs of 1 and 9 give logSum = ln 9 and k = 2, so the factor is 1/3 and the costs become 1/3
    // and 3, whose product is 1.
    const double factor = std::exp(-logSum / k);
    if (factor == 1.0 || !std::isfinite(factor) || factor <= 0.0) return;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) cost.element(i, j) *= factor;
}

// Drops the search data from this node downwards. A node that lacks a split or children is turned
// into a leaf, so that after the pass a node with children also has a test to choose between them.
// The recursion goes as deep as the tree.
void TreeClassifier::releaseNode(TreeNode* node) {
    if (node == nullptr) return;
    node->splitSearch.reset();
    if (node->hasChildren() && node->split) {
        releaseNode(node->child(0));
        releaseNode(node->child(1));
    } else {
        node->deleteChildren();
        node->makeLeaf();
    }
}

// releaseNode runs first, so the two later passes get a tree in which nodes with children have a
// split.
void TreeClassifier::releaseLists() {
    if (!root) return;
    releaseNode(root.get());
    removeDegenerateSplits(*root);
    normaliseSetSplits(root.get());
}
