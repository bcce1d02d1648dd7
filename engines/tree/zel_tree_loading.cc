// engines/tree/zel_tree_loading.cc
// Loading of the training records into the attribute lists: a record buffer
// cut from the memory budget is filled from the run's data input (sampled,
// converted, rejected records skipped) and distributed to the lists, until
// the input is exhausted.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engines/tree/zel_tree_classifier.h"
#include "engines/tree/zel_tree_lists.h"
#include "engines/tree/zel_tree_search.h"
#include "engines/tree/zel_tree_settings.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_msg.h"

namespace {

// Rows of converted records: capacity × columns floats, one row pointer and
// one auxiliary int per row, all counted.
class TrainingRecordBuffer {
public:
    TrainingRecordBuffer(int capacity, int columns)
        : capacity(capacity),
          columns(columns),
          charge(int64_t{4} * capacity * (columns + 2)),
          values(static_cast<size_t>(capacity) * columns, 0.0f) {}

    float* row(int i) { return values.data() + static_cast<size_t>(i) * columns; }

    int count = 0;
    const int capacity;
    const int columns;

private:
    TreeMemoryCharge charge;
    std::vector<float> values;
};

}  // namespace

TreeInductionClassifier::~TreeInductionClassifier() = default;

void TreeInductionClassifier::loadTrainingData(double sampleFraction) {
    TreeSettings& s = treeSettings();
    const int expected = s.trainingRecordCount > 0 ? s.trainingRecordCount : 50000;
    const bool disk = listsOnDisk() || s.onDisk;
    attributeLists.clear();
    attributeLists.resize(attributes.size() + 1);
    for (int c = 0; c < featureCount; ++c) attributeLists[c] = std::make_unique<AttributeList>(expected, c, disk);
    fillLists(sampleFraction, expected);
    if (recordsLoaded == 0) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8454);
        stopRun(-2);
    }
    s.trainingRecordCount = recordsLoaded;
    if (!classificationTree) return;
    const ValueDictionary* classes = valueDictionaryOf(attributes[featureCount]);
    if (classes != nullptr && classes->entryCount() >= 2) return;
    const char* first = classes != nullptr ? classes->nameOf(0) : nullptr;
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8452, first != nullptr ? first : "", "2");
    stopRun(-2);
}

void TreeInductionClassifier::fillLists(double sampleFraction, int expected) {
    TreeTrainingRun& run = this->run();
    // The missing-value rules of a training load, read once per run.
    runState.rejectRowOnMissing = std::getenv("ZEL_MISS_VAL_X_ROW") != nullptr;
    runState.missingStaysUnknown = std::getenv("ZEL_MISS_VAL_X_COL") != nullptr;
    runState.runPhase = 0;
    const int columns = attributes.size();
    const int64_t room = memoryRemaining() / (int64_t{4} * columns + 8);
    if (room < 1) memoryLimitError();
    TrainingRecordBuffer buffer(static_cast<int>(std::min<int64_t>(std::max(expected, 1), room)), columns);
    TreeRecord record;
    record.resize(columns);
    const int step = std::max(1, expected / 100);
    recordsLoaded = 0;
    bool exhausted = false;
    while (!exhausted) {
        buffer.count = 0;
        while (buffer.count < buffer.capacity) {
            if (run.input->getNextRecord() != 1) {
                exhausted = true;
                break;
            }
            if (buffer.count > 0 && buffer.count % step == 0)
                ZELMsg::incrementStatusProgress(static_cast<double>(step) / expected);
            if (uniformRandom() > sampleFraction) continue;
            if (record.setFromFields(columns, 1, attributes, nullptr, run.inputFields.get(), runState,
                                     classificationTree, classCount) != 0)
                continue;
            std::copy(record.data(), record.data() + columns, buffer.row(buffer.count));
            ++buffer.count;
        }
        if (exhausted) {
            ZELMsg::updateStatusProgress(1.0);
            if (run.input->rewind() < 0) stopRun(-2);
        }
        for (int c = 0; c <= featureCount && c < columns; ++c) {
            TreeAttribute* attribute = attributes[c];
            AttributeList* list = attributeLists[c].get();
            const bool listed = attribute->featureType == FEATURE_CONTINUOUS ||
                                attribute->featureType == FEATURE_CATEGORICAL;
            for (int r = 0; r < buffer.count; ++r) {
                const float* row = buffer.row(r);
                attribute->updateStatistics(row[c]);
                if (listed && list != nullptr)
                    list->append(AttributeListEntry{row[c], list->length(), row[featureCount]});
            }
        }
        recordsLoaded += buffer.count;
        ZELMsg::updateStatusProgress(static_cast<double>(recordsLoaded) / expected);
    }
}

void TreeInductionClassifier::prepare() {
    TreeClassifier::prepare();
    prepareLists();
}
