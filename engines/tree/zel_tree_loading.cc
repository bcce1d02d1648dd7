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
#include "engines/tree/zel_tree_record_buffer.h"
#include "engines/tree/zel_tree_search.h"
#include "engines/tree/zel_tree_settings.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_msg.h"

// Turns the run's input into one attribute list per feature column. loadTrainingData sizes the
// lists, then fillLists has fillBuffer refill one record buffer until the input ends and spreads
// each filling column by column over statistics and lists. readRecords uses fillBuffer too, but
// hands out a single buffer and leaves the lists alone. Both callers read the missing-value rules
// into runState first, because the record conversion is given runState.
TreeInductionClassifier::~TreeInductionClassifier() = default;

void TreeInductionClassifier::loadTrainingData(double sampleFraction) {
    TreeSettings& s = treeSettings();
    const int expected = s.trainingRecordCount > 0 ? s.trainingRecordCount : 50000;
    const bool disk = listsOnDisk() || s.onDisk;
    attributeLists.clear();
    attributeLists.resize(attributes.size() + 1);
    // Only feature columns get a list; the slots from featureCount on stay null, which fillLists
    // tests before it appends.
    for (int c = 0; c < featureCount; ++c) attributeLists[c] = std::make_unique<AttributeList>(expected, c, disk);
    fillLists(sampleFraction, expected);
    if (recordsLoaded == 0) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8454);
        stopRun(-2);
    }
    // The actual count replaces the estimate, so a later load sizes its lists from it.
    s.trainingRecordCount = recordsLoaded;
    if (!classificationTree) return;
    const ValueDictionary* classes = valueDictionaryOf(attributes[featureCount]);
    // A classification tree needs at least two distinct class labels; with fewer, message 8452
    // names the first one, or gives an empty text.
    if (classes != nullptr && classes->entryCount() >= 2) return;
    const char* first = classes != nullptr ? classes->nameOf(0) : nullptr;
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8452, first != nullptr ? first : "", "2");
    stopRun(-2);
}

// Only the presence of a variable counts: one set to 0 or to nothing still switches its rule on.
void TreeInductionClassifier::readMissingValueRules() {
    // The missing-value rules of a training load, read once per run.
    runState.rejectRowOnMissing = std::getenv("ZEL_MISS_VAL_X_ROW") != nullptr;
    runState.missingStaysUnknown = std::getenv("ZEL_MISS_VAL_X_COL") != nullptr;
    runState.runPhase = 0;
}

// Returns true once the input has ended and been rewound, false when the buffer filled first.
// Input that ends exactly with a full buffer therefore costs one more call, which adds no record
// and returns true.
bool TreeInductionClassifier::fillBuffer(TrainingRecordBuffer& buffer, double sampleFraction, int expected) {
    TreeTrainingRun& run = this->run();
    const int columns = attributes.size();
    TreeRecord record;
    record.resize(columns);
    // Progress moves in steps of about one percent: 50000 expected records give a step of 500, and
    // fewer than 200 give 1.
    const int step = std::max(1, expected / 100);
    while (!buffer.full()) {
        if (run.input->getNextRecord() != 1) {
            ZELMsg::updateStatusProgress(1.0);
            if (run.input->rewind() < 0) stopRun(-2);
            return true;
        }
        if (buffer.count() > 0 && buffer.count() % step == 0)
            ZELMsg::incrementStatusProgress(static_cast<double>(step) / expected);
        if (uniformRandom() > sampleFraction) continue;
        if (record.setFromFields(columns, 1, attributes, nullptr, run.inputFields.get(), runState,
                                 classificationTree, classCount) != 0)
            continue;
        // Rejected records have already left through continue, so a row is taken only for a record
        // that is kept.
        std::copy(record.data(), record.data() + std::min(columns, buffer.columns()), buffer.nextRow());
        buffer.add();
    }
    return false;
}

std::unique_ptr<TrainingRecordBuffer> TreeInductionClassifier::readRecords(int capacity) {
    readMissingValueRules();
    auto buffer = std::make_unique<TrainingRecordBuffer>(capacity, attributes.size());
    fillBuffer(*buffer, 1.0, std::max(capacity, 1));
    return buffer;
}

void TreeInductionClassifier::fillLists(double sampleFraction, int expected) {
    readMissingValueRules();
    const int columns = attributes.size();
    // A record is budgeted at 4 bytes per column plus 8: with 9 columns that is 44 bytes, so 4400
    // remaining bytes give room for 100 records. An overdrawn budget also ends below 1 and stops
    // the run.
    const int64_t room = memoryRemaining() / (int64_t{4} * columns + 8);
    if (room < 1) memoryLimitError();
    TrainingRecordBuffer buffer(static_cast<int>(std::min<int64_t>(std::max(expected, 1), room)), columns);
    recordsLoaded = 0;
    bool exhausted = false;
    while (!exhausted) {
        buffer.clear();
        exhausted = fillBuffer(buffer, sampleFraction, expected);
        // The class column at featureCount is included for its statistics, though it has no list.
        for (int c = 0; c <= featureCount && c < columns; ++c) {
            TreeAttribute* attribute = attributes[c];
            AttributeList* list = attributeLists[c].get();
            const bool listed = attribute->featureType == FEATURE_CONTINUOUS ||
                                attribute->featureType == FEATURE_CATEGORICAL;
            for (int r = 0; r < buffer.count(); ++r) {
                const float* row = buffer.row(r);
                attribute->updateStatistics(row[c]);
                // The length is taken before the append, so numbering continues across buffers:
                // after 3 entries the next one carries 3.
                if (listed && list != nullptr)
                    list->append(AttributeListEntry{row[c], list->length(), row[featureCount]});
            }
        }
        recordsLoaded += buffer.count();
        ZELMsg::updateStatusProgress(static_cast<double>(recordsLoaded) / expected);
    }
}

void TreeInductionClassifier::prepare() {
    TreeClassifier::prepare();
    prepareLists();
}
