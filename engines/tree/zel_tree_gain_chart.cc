// engines/tree/zel_tree_gain_chart.cc
// Gain charts of a classification tree (see zel_tree_output.h): for a class,
// the leaves in falling order of the class's share; each point adds a leaf's
// share of all records (x) and its share of the class's records (y).
#include <algorithm>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "engines/tree/zel_tree_output.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_data_sample.h"

namespace {

// Writes one cumulative curve per class of a classification tree into a single data sample.
// writeGainCharts checks that there is something to draw and hands over to GainChartWriter, which
// gathers the leaves once and then, class by class, ranks them and puts one record per point. The
// step number is moved on before each stage, so that a failed allocation, caught outside the
// writer, can be reported with the stage it happened in.
struct Leaf {
    const TreeNode* node;
    long total;
};

// Returns the -2 itself, so a caller can report and leave in one statement.
short chartFailure(long number, int step) {
    ZELString text = ZELString::fromInt(step);
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, number, text.c_str());
    return -2;
}

// The second child is pushed first, so leaves come out from first branch to last. A leaf's total
// is the sum of its class counts, the same numbers the shares are made from.
void collectLeaves(const TreeNode& root, int classCount, std::vector<Leaf>& leaves) {
    std::vector<const TreeNode*> pending{&root};
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        if (!node->hasChildren()) {
            long total = 0;
            for (int i = 0; i < classCount; ++i) total += node->counts[i];
            leaves.push_back({node, total});
            continue;
        }
        if (node->child(1) != nullptr) pending.push_back(node->child(1));
        if (node->child(0) != nullptr) pending.push_back(node->child(0));
    }
}

// Owns the sample and the two axis fields. The fields array holds bare pointers to the axes, so
// every point is written by changing the values of these same two objects.
class GainChartWriter {
public:
    GainChartWriter(const TreeClassifier& classifier, const char* resultFile)
        : classifier(classifier), resultFile(resultFile) {}

    short write(int chartCount);
    int currentStep() const { return step; }

private:
    short addPoint(double x, double y, int failureStep);

    const TreeClassifier& classifier;
    const char* resultFile;
    // Starts at 4 because the leaves are collected before write sets its first step.
    int step = 4;
    std::unique_ptr<ZELDDataSample> sample;
    std::unique_ptr<ZELNumericField> xAxis;
    std::unique_ptr<ZELNumericField> yAxis;
    std::unique_ptr<ZELArray<ZELField*>> fields;
    bool initialized = false;
};

short GainChartWriter::addPoint(double x, double y, int failureStep) {
    xAxis->value = x;
    xAxis->validity = 1;
    yAxis->value = y;
    yAxis->validity = 1;
    return sample->putRecord() == 1 ? 0 : chartFailure(8622, failureStep);
}

short GainChartWriter::write(int chartCount) {
    const int classCount = classifier.classCount;
    std::vector<Leaf> leaves;
    collectLeaves(*classifier.root, classCount, leaves);
    step = 5;
    const long total = std::accumulate(leaves.begin(), leaves.end(), 0L,
                                       [](long sum, const Leaf& leaf) { return sum + leaf.total; });
    // The constructor reports through this variable, which is why it is tested right after the
    // sample is made.
    short status = 0;
    step = 6;
    sample = std::make_unique<ZELDDataSample>(status, gainChartSampleName, resultFile);
    if (status < 0) return chartFailure(8622, 2);
    step = 7;
    xAxis = std::make_unique<ZELNumericField>("x axis", 12, ZEL_CONTINUOUS);
    yAxis = std::make_unique<ZELNumericField>("y axis", 12, ZEL_CONTINUOUS);
    step = 8;
    fields = std::make_unique<ZELArray<ZELField*>>(nullptr, 2);
    fields->addAsLast(xAxis.get());
    fields->addAsLast(yAxis.get());
    step = 9;
    ZELArray<const char*> axisTexts(nullptr, 2);
    axisTexts.addAsLast("share of records [%]");
    axisTexts.addAsLast("share of records with class label value [%]");
    sample->setChartingInfo(ZEL_CHART_GAIN, &axisTexts);

    step = 10;
    std::vector<int> order(classCount);
    std::iota(order.begin(), order.end(), 0);
    const int* rootCounts = classifier.root->counts.get();
    // Classes with more records in the root get their charts first, which matters when chartCount
    // cuts the list short. Root counts 10, 40, 40 give the order 1, 2, 0; the stable sort keeps
    // equal classes in index order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rootCounts[a] > rootCounts[b]; });
    const ValueDictionary* classes = valueDictionaryOf(classifier.attributes[classifier.featureCount]);
    std::unique_ptr<std::string[]> names = classes != nullptr ? classes->namesByIndex() : nullptr;
    const std::string className = classifier.attributes[classifier.featureCount]->name.c_str();
    std::vector<std::string> titles;
    std::vector<double> shares(leaves.size());
    std::vector<size_t> byShare(leaves.size());

    for (int w = 0; w < classCount; ++w) {
        // Running out of charts is no failure: the message names both numbers, and the charts
        // already written are still closed below.
        if (w >= chartCount) {
            ZELString charts = ZELString::fromInt(chartCount);
            ZELString count = ZELString::fromInt(classCount);
            ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 8620, charts.c_str(), count.c_str());
            break;
        }
        const int c = order[w];
        step = 11;
        long classTotal = 0;
        for (size_t i = 0; i < leaves.size(); ++i) {
            long count = leaves[i].node->counts[c];
            classTotal += count;
            shares[i] = leaves[i].total > 0 ? static_cast<double>(count) / leaves[i].total : 0.0;
        }
        std::iota(byShare.begin(), byShare.end(), 0);
        // Sorted upwards and read from the back further down. Shares 0.2, 0.9, 0.5 give 0, 2, 1,
        // so the leaves are taken as 1, 2, 0; of equal shares, the later leaf comes first.
        std::stable_sort(byShare.begin(), byShare.end(), [&](size_t a, size_t b) { return shares[a] < shares[b]; });

        step = 12;
        const char* name = names != nullptr && c < classes->entryCount() ? names[c].c_str() : "";
        titles.push_back(className + " = " + name);
        // Built anew for each chart with all titles so far, since the push_back above may move the
        // strings and leave older pointers dangling.
        ZELArray<const char*> titleLines(nullptr, static_cast<long>(titles.size()));
        for (const std::string& title : titles) titleLines.addAsLast(title.c_str());
        if (sample->setTitle(0, &titleLines) < 0) return chartFailure(8622, 1);
        // The fields are handed over once, after the first title is set; later charts go into the
        // same sample.
        if (!initialized) {
            step = 13;
            if (sample->initialize(fields.get()) < 0) return chartFailure(8622, 2);
            initialized = true;
        }
        if (addPoint(0.0, 0.0, 3) < 0) return -2;
        step = 14;
        double x = 0.0;
        double y = 0.0;
        // Testing before the decrement lets the unsigned index reach 0 and copes with an empty
        // list.
        for (size_t k = byShare.size(); k-- > 0;) {
            const Leaf& leaf = leaves[byShare[k]];
            // With leaf totals 50, 30, 20 and class counts 10, 27, 3, the second leaf comes first
            // and gives (0.3, 0.675), then (0.8, 0.925) and (1, 1).
            x += total > 0 ? static_cast<double>(leaf.total) / total : 0.0;
            y += classTotal > 0 ? static_cast<double>(leaf.node->counts[c]) / classTotal : 0.0;
            if (addPoint(x, y, 4) < 0) return -2;
        }
    }
    if (initialized && sample->close() < 0) return chartFailure(8622, 5);
    return 0;
}

}  // namespace

short writeGainCharts(const TreeClassifier& classifier, const char* resultFile, int chartCount) {
    // Tested before the tree type, so a tree of another type returns 0 when no chart is asked for
    // and -3 otherwise.
    if (chartCount <= 0) return 0;
    if (!classifier.classificationTree) return -3;
    if (!classifier.root || classifier.classCount <= 0 || classifier.featureCount >= classifier.attributes.size())
        return 0;
    GainChartWriter writer(classifier, resultFile);
    try {
        return writer.write(chartCount);
    } catch (const std::bad_alloc&) {
        return chartFailure(8621, writer.currentStep());
    }
}
