// engines/tree/zel_tree_classifier.h
// The tree classifier classes: TreeClassifier holds a model (attributes,
// class count, tree, cost matrix, tree kind) and classifies records;
// TreeInductionClassifier adds the training lists, SLIQClassifier the
// breadth-first growth, SPRINTClassifier the attribute-list form. Only
// SPRINTClassifier is made, for scoring and for training alike.
//
// Scoring state is the classifier's own. A classifier built in scoring mode
// copies the fixed scoring settings (stored distribution, confidence wanted,
// new categories usable, use mode 2, no confidence-only class, no statistics
// tables, no apply output, no test run) into its TreeRunState; the walk and
// the record conversion read only that state, the classifier's cost matrix
// and its tree kind. Opening or training another model on another thread
// never changes how this classifier scores.
//
// After a model is read, prepareScoring() sizes the record, the known flags,
// the class-count scratch and the class names once, and brings every value
// dictionary to the state its next lookup would give, so classify()
// allocates nothing per row and never writes the model's dictionaries.
// A classifier is used by one thread at a time.
//
// Training (zel_tree_training.cc, zel_tree_loading.cc, zel_tree_growing.cc):
// a classifier built without scoring mode runs initFromParameters on the
// parameters of the last parameter file read, then prepareTraining loads the
// training data into attribute lists and buildTree grows the tree. A growing
// run is single-threaded by contract: it uses the process-wide options,
// memory account, random seed and entry pool, and only one runs per process
// at a time. Stops (TreeStop) leave no list, file or counted byte behind once
// the classifier is destroyed.
#ifndef ZEL_TREE_CLASSIFIER_H
#define ZEL_TREE_CLASSIFIER_H

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engines/tree/zel_tree_attributes.h"
#include "engines/tree/zel_tree_flat_walk.h"
#include "engines/tree/zel_tree_node.h"
#include "engines/tree/zel_tree_predicate.h"
#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/results/zel_result_records.h"

struct TreeScoringHandle;
class AttributeList;
class AttributeListCursor;
class TrainingRecordBuffer;
class ZELDataSourceInput;
class ZELOutputCursor;

// The set-up of a parameter-file run (initFromParameters): its data input
// and fields belong to the mining parameters; the temporary output is this
// run's own and is removed with the classifier.
struct TreeTrainingRun {
    ZELDataSourceInput* input = nullptr;
    std::unique_ptr<ZELArray<ZELField*>> inputFields;    // features, then the class field (test mode)
    std::unique_ptr<ZELArray<ZELField*>> outputFields;
    ZELField* classField = nullptr;
    ZELOutputCursor* outputCursor = nullptr;
    std::string classOutputFieldName;
    std::string classStrengthFieldName;
    std::string treeLabel;                 // the tree section in use
    std::string distributionLabel;
    std::string resultFileName;
    std::ifstream resultInput;             // test and application runs
    std::fstream resultFile;               // training with console output
    std::ostream* resultOutput = nullptr;
    std::string temporaryFileName;         // registered for removal
    std::fstream temporaryFile;
    std::ostream* temporaryOutput = nullptr;
    int useMode = 0;
    bool training = false;                 // a tree is grown
    bool applyMode = false;
    bool pruneMode = false;
    bool testMode = false;
    bool statisticsTables = false;
    bool unprunedTreeOutput = false;
    int runPhase = 0;                      // 1 building, 4 built, 5 pruning, 6 pruned
    // The first failing growth step of buildTree (empty: none).
    std::string growthFailure;

    ~TreeTrainingRun();
};

// The tree code's record: one float per attribute (features, then the class
// attribute) and a fixed 2000-byte buffer for one value text.
class Probe;

class TreeRecord {
public:
    static constexpr int maxValueLength = 1998;

    void resize(int attributeCount) { values.assign(attributeCount > 0 ? attributeCount : 1, 0.0f); }
    int size() const { return static_cast<int>(values.size()); }
    float* data() { return values.data(); }
    const float* data() const { return values.data(); }

    // Converts the values of fields 0..n-1 into the record and the known
    // flags (known may be null). 0, or -3 when the missing-value rules reject
    // the record (a class attribute in feature position without a usable
    // value, or "ZEL_MISS_VAL_X_ROW" during a training load). Nothing
    // happens when convert is 0.
    [[nodiscard]] short setFromFields(int n, int convert, const BoundedArray<TreeAttribute*>& attributes, int* known,
                        const ZELArray<ZELField*>* fields, const TreeRunState& state,
                        bool classificationTree, int classCount);
    // setFromFields for field i of a present attribute: 0, or -3 as there.
    [[nodiscard]] short setField(int i, TreeAttribute& attribute, int* known, const ZELField* field,
                                 const TreeRunState& state, bool classificationTree, int classCount);

private:
    std::vector<float> values;
    char text[2000];
};

// Sets the name of the run's parameter file (training runs). A construction
// without scoring mode stops with -1 while it is empty.
void setRunParameterFileName(const std::string& name);

class TreeClassifier {
public:
    // Scoring mode takes the fixed scoring settings; otherwise the run's
    // parameter file is required (stop -1 without one).
    explicit TreeClassifier(bool scoringMode);
    virtual ~TreeClassifier();
    TreeClassifier(const TreeClassifier&) = delete;
    TreeClassifier& operator=(const TreeClassifier&) = delete;

    // Classifies the row that the input fields hold: 0, or -3 when the
    // record is rejected. Sets the result's label (the classifier's own copy
    // of the class name, valid while the classifier lives) and confidence.
    virtual int classify(const ZELArray<ZELField*>* fields, ZELModelPredictedClass* result,
                         const ZELDOMDocument* document);
    // Sets the root's seen flag of every class.
    virtual void prepare();

    void initScoringMode();
    // Sets up a parameter-file run from the mining parameters: 0, or -2
    // (stops with -2 after 8450, 8409, 8403, 8511 or a failed open).
    [[nodiscard]] short initFromParameters();
    // One attribute per input field (then the class attribute in test mode).
    void buildFeatures();
    // Loads the training data and sets up the costs (stops on failure).
    [[nodiscard]] virtual short prepareTraining();
    // Grows the tree: 0, or 1 when a growth step failed (8670; the tree stays
    // as grown). Writes the unpruned tree section when asked for.
    [[nodiscard]] virtual short buildTree(int argc, const char* const* argv);
    // Error weights or skewed-data weighting, then normalisation (8671 and a
    // stop with -2 for an error weight that is not a finite number >= 0).
    void prepareCosts();
    // Finishes the tree: releaseNode from the root, degenerate splits
    // removed, set splits normalised.
    virtual void releaseLists();
    virtual void releaseNode(TreeNode* node);
    virtual void growDecisionTree() {}
    virtual void loadTrainingData(double) {}

    // Reads a PMML TreeModel: 0, or -2 after a message (8652, 8657, 8659,
    // 8664, 8665; 8660 after the node reader's own). confidenceFlag is the
    // result's confidence-set flag, cleared when a Node lacks a distribution.
    // In generic predicate mode every stored predicate is checked once here
    // and compiled into predicates, which scoring evaluates; the nodes keep
    // their elements (and so the document) until releasePredicateElements.
    // Ends with prepareScoring().
    [[nodiscard]] short readPMML(const ZELDOMDocument& document, int32_t* confidenceFlag);
    // Lets the nodes' predicate elements go, and with them the document.
    void releasePredicateElements();
    short initCostMatrix();
    // What the Node reader needs of this classifier once its attributes and
    // class labels are read.
    TreeReadContext readContext(int32_t* confidenceFlag);
    // Makes one input field per feature (numeric for a continuous attribute,
    // categorical otherwise) and stores their list in the handle; 0.
    void createInputFields(TreeScoringHandle& handle);

    // Runs of the tree code (zel_tree_run_pass.cc). Reads a text tree
    // section from in (see zel_tree_section.h): 0; stops with -2 after 8404
    // ("6" no section line, "7" a malformed header or attribute code outside
    // 0..3), 8408 (version not 2), 8405 (an attribute that the run lacks) or
    // 8406 (of another kind). In apply mode the attributes are found in the
    // run's list by name; outside a test run a missing class attribute is
    // appended. With applyFlag the walk then decides by the stored
    // distribution. Ends with prepareScoring().
    short readTextModel(const char* label, std::istream& in, bool applyFlag);
    // The test or application pass over the records of input, whose fields
    // are those of the attributes: per record the conversion and classify
    // (rejected records are skipped), reporting to the output (may be null).
    // Returns the mean cost per record; stops with -2 after 8451 when no
    // record was classified, or when the input cannot be opened.
    // classified (may be null) receives the number of records classified.
    double evaluateRecords(ZELDataInput& input, const ZELArray<ZELField*>* fields, int attributeCount,
                           bool countFlag, TreeRunSink* output, long* classified = nullptr);
    // The test or application pass of a parameter-file run: evaluateRecords
    // over the run's data input and input fields (the class field too in a
    // test run). Stops with -2 when the run has no data input.
    virtual double evaluateInput(int countFlag, TreeRunSink* output = nullptr, long* classified = nullptr);
    // The prune step: run phases 5 and 6 around pruneTree.
    short prune(int argc, const char* const* argv);
    short pruneTree(int argc, const char* const* argv);

    // Model building (readers, tests).
    TreeAttribute* addAttribute(std::unique_ptr<TreeAttribute> attribute);
    void setRoot(std::unique_ptr<TreeNode> node) { root = std::move(node); }
    void setCostMatrix(std::unique_ptr<Matrix> matrix) { costMatrix = std::move(matrix); }
    // Sizes the per-row buffers and prepares the dictionaries (see the top).
    void prepareScoring();
    // Scoring of a split-condition classification tree: lays the tree out
    // for the flat walk, which classify uses from then on. The tree must not
    // change afterwards; once it is built (scoresByFlatWalk) classify reads
    // the tree no more, which may then be released.
    void prepareFlatWalk();
    bool scoresByFlatWalk() const { return !flatWalk.empty(); }

    TreeRunState& state() { return runState; }
    TreeTrainingRun& run() { return training; }
    const TreeWalkContext& walkContext() const { return context; }
    int estimatedListBytes() const { return listEstimate; }
    bool listsOnDisk() const { return onDisk; }

    int predicateMode = 0;
    BoundedArray<TreeAttribute*> attributes{0, nullptr};
    std::unique_ptr<NameList> attributeNames;
    int classCount = 0;
    int featureCount = 0;
    std::unique_ptr<TreeNode> root;
    std::unique_ptr<Matrix> costMatrix;
    bool classificationTree = true;
    TreePredicateEvaluator evaluator = nullptr;
    const void* evaluatorData = nullptr;
    TreePredicateModel predicateModel;     // the reference evaluation, while the document lives
    TreePredicateProgram predicates;       // generic predicate mode

protected:
    TreeRunState runState;
    TreeTrainingRun training;
    bool scoring = true;

private:
    std::vector<std::unique_ptr<TreeAttribute>> ownedAttributes;
    int trainingRecords = 1;
    int listEstimate = 0;
    bool onDisk = false;
    TreeRecord record;
    std::vector<int> known;
    std::vector<int> classCountScratch;
    std::vector<std::string> classNames;
    TreeWalkContext context;
    TreeFlatWalk flatWalk;

    // How classify sets each feature of its record: the two common cases
    // (a continuous attribute with a usable number, a category without
    // missing-value markers that has a dictionary) straight from the
    // field, every other value through TreeRecord::setField. Made by
    // prepareScoring.
    struct ScoringField {
        enum Kind : uint8_t { absent, general, continuous, category };
        Kind kind = absent;
        ValueDictionary* dictionary = nullptr;
    };
    std::vector<ScoringField> scoringFields;
    // record.setFromFields(featureCount, 1, ...) by the scoring fields.
    [[nodiscard]] short setScoringRecord(const ZELArray<ZELField*>* fields);
};

class TreeInductionClassifier : public TreeClassifier {
public:
    explicit TreeInductionClassifier(bool scoringMode);
    ~TreeInductionClassifier() override;

    // One list per feature, filled with the sampled records; 8454 and a stop
    // (-2) when none is loaded, 8452 when a classification has fewer than 2
    // classes.
    void loadTrainingData(double sampleFraction) override;
    // Reads the input into the lists through a record buffer cut from the
    // memory budget (8505 when not one record fits).
    void fillLists(double sampleFraction, int expected);
    // Fills the buffer's free rows from the run's input (sampled, converted,
    // rejected records skipped); true when the input is exhausted (it is
    // then rewound).
    bool fillBuffer(TrainingRecordBuffer& buffer, double sampleFraction, int expected);
    // A fresh buffer of up to capacity records read from the run's input.
    std::unique_ptr<TrainingRecordBuffer> readRecords(int capacity);
    void prepare() override;
    virtual void prepareLists() {}

    int recordsLoaded = 0;
    std::vector<std::unique_ptr<AttributeList>> attributeLists;   // per attribute; class: none
    std::vector<unsigned char> previousFlags;     // all 0
    std::vector<unsigned char> pendingFlags;      // all 1
    std::vector<unsigned char> splitFlags;        // all 0

private:
    void readMissingValueRules();
};

class SLIQClassifier : public TreeInductionClassifier {
public:
    explicit SLIQClassifier(bool scoringMode) : TreeInductionClassifier(scoringMode) {}

    // Breadth-first growth, level by level.
    void growDecisionTree() override;
    virtual int evaluateLevel(BoundedArray<TreeNode*>& queue);
    virtual void evaluateAttribute(int attribute, BoundedArray<TreeNode*>& queue);
    virtual void makeCore(TreeNode* node) = 0;
    virtual void scanAttribute(int attribute, BoundedArray<TreeNode*>& queue) = 0;
    virtual int updateLabels(int level, BoundedArray<TreeNode*>& queue) = 0;

protected:
    // Records the first failing growth step and writes its text.
    void growthFailed(const char* step, const char* text);
};

class SPRINTClassifier : public SLIQClassifier {
public:
    explicit SPRINTClassifier(bool scoringMode);

    ~SPRINTClassifier() override;

    // The probe of a node being split (zel_tree_search.h), over the run's
    // training records; null when no memory could be had.
    std::unique_ptr<Probe> chooseProbe(int largerCount, int smallerCount) const;

    void prepareLists() override;
    void growDecisionTree() override;
    void growDecisionTreeDFS();
    int evaluateLevel(BoundedArray<TreeNode*>& queue) override;
    void makeCore(TreeNode* node) override;
    void scanAttribute(int attribute, BoundedArray<TreeNode*>& queue) override;
    int updateLabels(int level, BoundedArray<TreeNode*>& queue) override;
    void releaseLists() override;
    void releaseNode(TreeNode* node) override;

    unsigned char ownLists;
    unsigned char unified;
    unsigned char depthFirst;
    unsigned char firstEvaluation = 1;
    // Shared mode: per (depth parity, side) one list per attribute, and the
    // level cursors of side 0 and 1 (breadth-first).
    std::vector<std::unique_ptr<AttributeList>> sharedLists[4];
    std::vector<std::unique_ptr<AttributeListCursor>> levelCursors[2];

    // The steps of splitting a node's lists among its children (updateLabels).
    // prepareChildren gives the children their Cores and returns how many got
    // one; splitSplittingList divides the split attribute's list and fills
    // the probe (-2 when no probe can be made); splitOtherLists divides the
    // other lists by the probe, or without it when every record goes to one
    // child. A probe lookup that names no child truncates the node.
    int prepareChildren(TreeNode* node);
    int splitSplittingList(TreeNode* node, std::unique_ptr<Probe>& probe);
    void splitOtherLists(TreeNode* node, Probe* probe);

private:
    void releaseNodeLists(TreeNode* node);
    void prepareChildList(TreeNode* child, int attribute);
    // Ends the children's evaluation of the attribute (unified) and drops the
    // node's own list of it.
    void finishSplitAttribute(TreeNode* node, int attribute);
    void truncateNode(TreeNode* node);
    int featureLists() const;
};

#endif
