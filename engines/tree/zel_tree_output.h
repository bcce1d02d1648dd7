// engines/tree/zel_tree_output.h
// What the tree code's runs write besides the tree sections: the statistics,
// rules and distribution sections of the result file, the classification
// result with its confusion counts, the apply output records and the gain
// charts. Scoring never comes here.
//
// Sections (every line ends with "\r\n"; numbers in the classic locale):
//   statistics   "ZELSLIQLABEL___ tree-stats", the command-line echo, an
//                empty line, "        Classification Results", its
//                underline, then for a classification tree
//                "        Number of classes = <n>" and
//                "        Errors            = <e> (<percent>%)" (percent
//                with precision 4), for a regression tree
//                "        Mean Error = <m>" and "        RMS Error = <r>";
//                then two line ends. The stream keeps precision 9 after it.
//   rules        the command-line echo, an empty line,
//                "        Classification Rules", its underline, two line
//                ends, then one rule per leaf (TreeNode::writeRules).
//   distribution two empty lines, the title, a line end, then the statistics
//                tables of every node (zel_tree_tables.h).
//
// Threads: a run output belongs to one run on one thread.
#ifndef ZEL_TREE_OUTPUT_H
#define ZEL_TREE_OUTPUT_H

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engines/tree/zel_tree_classifier.h"
#include "kernel/data/zel_field.h"
#include "kernel/results/zel_classification_result.h"

class ZELOutputCursor;

inline constexpr char statisticsSectionLabel[] = "ZELSLIQLABEL___ tree-stats";
inline constexpr char prunedDistributionLabel[] = "ZELSLIQLABEL___ pruned.tree.distr";
inline constexpr char unprunedDistributionLabel[] = "ZELSLIQLABEL___ unpruned.tree.distr";
inline constexpr char gainChartSampleName[] = "ZEL-CLASSIFICATION-GAIN-CHART___ gain.chart";

// The class index of a class name: -1 for a regression tree, for a name the
// class dictionary does not hold, or for an index not below the class count.
int classIndexOf(const TreeClassifier& classifier, const char* name);

// The figures of a statistics section.
struct TreeRunStatistics {
    long records = 0;          // n
    long errors = 0;           // classification
    double meanError = 0.0;    // regression
    double rmsError = 0.0;
};

// Classification: errors = max(n, 1) - the diagonal of the result's counts.
// Regression: from the run's error sums when useRunSums, else from the
// leaves' residuals; mean = sum / n and RMS = sqrt(squares / (n - 1)) for
// n > 1, else the sums themselves (RMS their square root).
TreeRunStatistics computeRunStatistics(const TreeClassifier& classifier, const ZELDClassificationResult* result,
                                       long records, bool useRunSums);
void writeStatisticsSection(const TreeClassifier& classifier, const TreeRunStatistics& figures, int argc,
                            const char* const* argv, std::ostream& out);
void writeRulesSection(const TreeClassifier& classifier, int argc, const char* const* argv, std::ostream& out);
void writeDistributionSection(const TreeClassifier& classifier, const char* title, std::ostream& out);
// The size of the statistics tables: (value counts of the categorical input
// attributes) × (internal nodes + leaves) × (classes + 1). Above the
// "-distrSizeThreshold" the tables are switched off (the state's
// statisticsTables) after warning 8455 (size, threshold); false then.
bool checkDistributionSize(TreeClassifier& classifier);

// The output of one test or application run: the classification result
// that counts the confusion table and the apply output. It is the walk's
// sink (TreeRunSink) while the run's pass classifies records.
class TreeRunOutput : public TreeRunSink {
public:
    explicit TreeRunOutput(TreeClassifier& classifier) : classifier(classifier) {}
    ~TreeRunOutput() override;
    TreeRunOutput(const TreeRunOutput&) = delete;
    TreeRunOutput& operator=(const TreeRunOutput&) = delete;

    // Classification trees only: a result for the settings name and the
    // result file, of the result type, labelled by the class names in code
    // order, with the class field name when one is given. -2 after the
    // result's own message.
    [[nodiscard]] short createClassificationResult(const char* settingsName, const char* resultFile, int resultType,
                                     const char* classFieldName);
    // Gives the cursor the configured output fields, the predicted-value field
    // (named predictedName; categorical of the longest class name's width,
    // or numeric of width 32) and, for a classification tree with a
    // confidence field name, a confidence field of width 10, and opens it.
    // A negative status of the cursor stops the run with -2.
    void openApplyOutput(ZELOutputCursor* cursor, const ZELArray<ZELField*>* outputFields,
                         const char* predictedName, const char* confidenceName);
    // Closes the apply output; a negative status stops the run with -2. An
    // output that is still open when the run output is destroyed (a stopped
    // run) is closed then, its status ignored.
    void closeApplyOutput();

    void countPrediction(int trueClass, int predictedClass) override;
    void writeApplyRecord(int predictedClass, float label, float confidence) override;

    ZELDClassificationResult* result() const { return classificationResult.get(); }
    std::unique_ptr<ZELDClassificationResult> takeResult() { return std::move(classificationResult); }
    bool confidenceWritten() const { return withConfidence; }

private:
    TreeClassifier& classifier;
    std::unique_ptr<ZELDClassificationResult> classificationResult;
    ZELOutputCursor* cursor = nullptr;
    std::unique_ptr<ZELArray<ZELField*>> fields;
    std::unique_ptr<ZELField> predictedField;
    std::unique_ptr<ZELField> confidenceField;
    std::vector<std::string> classNames;
    bool withConfidence = false;
};

// The classification result that registerClassLabel extends, registered by
// a classification run on its own thread while it classifies (null: none).
// Other threads, scoring ones included, never see it.
void registerClassificationResult(ZELDClassificationResult* result);
// Adds a class label that the registered result does not know yet; does
// nothing while no result is registered (always so in scoring).
void registerClassLabel(const char* label);

// Writes the gain charts of a classification tree (chartCount > 0) as the
// data sample gainChartSampleName appended to the result file: one chart per
// class, most frequent class (by the root's counts) first; at chartCount
// classes warning 8620 ends the list. 0 (also for chartCount 0); -3 for a
// regression tree; -2 after 8621 (memory, with the step) or 8622 (the
// sample failed: 1 title, 2 initialisation, 3 first point, 4 later point,
// 5 close).
[[nodiscard]] short writeGainCharts(const TreeClassifier& classifier, const char* resultFile, int chartCount);

#endif
