// engines/cluster/kohonen/zel_segmentation_results.cc
// SegmentationAgent::writeResults: every record through the map into its
// unit's partition and, with an output, the output record; then the old
// result file with the serialised agent appended.
#include <memory>
#include <sstream>
#include <string>

#include "engines/cluster/kohonen/zel_segmentation_agent.h"
#include "engines/cluster/kohonen/zel_segmentation_trace.h"
#include "engines/neural/zel_neural_import.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_dmpi.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_replace_file.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_clustering_parameters.h"
#include "kernel/params/zel_data_cursor.h"
#include "kernel/params/zel_output_cursor.h"
#include "kernel/results/zel_clustering_result.h"

namespace {

using zelsegtrain::progressDue;
using zelsegtrain::realNLS;
using zelsegtrain::status;
using zelsegtrain::trace;


// The output fields of a run (owned here), in the record's order.
struct OutputFields {
    // The output record holds raw pointers to these fields, so this object has to stay alive for
    // as long as the cursor writes records.
    std::unique_ptr<ZELCategoricalField> cluster, secondCluster;
    std::unique_ptr<ZELNumericField> score, secondScore, confidence;
    // A field name that was not configured is null and becomes an empty string, so the field
    // constructors do not receive a null name.
    void make() {
        auto name = [](const char* n) { return n != nullptr ? n : ""; };
        cluster = std::make_unique<ZELCategoricalField>(name(ZELClusteringParameters::pcvClusterOutputField), 6,
                                                        ZEL_CATEGORICAL);
        score = std::make_unique<ZELNumericField>(name(ZELClusteringParameters::pcvScoreField), 10, ZEL_NUMERIC);
        secondCluster = std::make_unique<ZELCategoricalField>(name(ZELClusteringParameters::pcvSecondClusterField),
                                                              6, ZEL_CATEGORICAL);
        secondScore =
            std::make_unique<ZELNumericField>(name(ZELClusteringParameters::pcvSecondScoreField), 10, ZEL_NUMERIC);
        confidence =
            std::make_unique<ZELNumericField>(name(ZELClusteringParameters::pcvConfidenceField), 10, ZEL_NUMERIC);
    }
};

// The value is assigned directly to the member, so the field is marked valid in the same step.
void setNumber(ZELNumericField& field, double v) {
    field.value = v;
    field.setValidity(1);
}

}  // namespace

// Makes one pass over the input: each record is scored by the map, counted in its unit's partition
// and optionally written to the output cursor. Only after the pass are the statistics completed
// and the result file saved, with the agent appended. Most failures after the cursor is opened
// close it before returning.
int SegmentationAgent::writeResults() {
    // The normalize filter, when there is one, must be the head, so that the map receives
    // normalised values; otherwise records come straight from the base input.
    chainHead = normalizeFilter != nullptr ? static_cast<ZELDataInput*>(normalizeFilter) : baseInput;
    status(4423, 0, 0.0, 0.0, 4423);
    ZELDClusteringResult* result = ZELClusteringParameters::pcvResult;
    if (result == nullptr || model == nullptr || chainHead == nullptr) return 1;
    result->resultType = ZELMiningParameters::cvResultType;
    // The statistics are set up before the mode is tested, so a test run does this work too and
    // then leaves with 1, before any output is opened.
    if (initResultStatistics(result, model->continuousInputs, model->otherInputs, supplementaryFields, nullptr,
                             -2) < 0 ||
        useMode == ZEL_USE_TEST) {
        return 1;
    }
    KohonenMapNetwork* map = model->getKohonenNetwork();
    Import* import = model->importObject;
    if (map == nullptr || import == nullptr) return 1;

    OutputFields out;
    out.make();
    ZELOutputCursor* cursor = nullptr;
    std::unique_ptr<ZELArray<ZELField*>> record;
    if (outputFieldNames != nullptr && outputFieldNames->size() > 0) {
        // The record starts with the requested input fields, followed by five result fields:
        // cluster, score, second cluster, second score and confidence. The order of these calls is
        // the column order.
        record.reset(baseInput->getFields(*outputFieldNames));
        record->addAsLast(out.cluster.get());
        record->addAsLast(out.score.get());
        record->addAsLast(out.secondCluster.get());
        record->addAsLast(out.secondScore.get());
        record->addAsLast(out.confidence.get());
        cursor = ZELMiningParameters::pcvOutputCursor;
        if (cursor != nullptr) {
            (void)cursor->initRecord(record.get());
            if (cursor->open(recordCount) < 0) return 2;
        }
    }

    trace(1, " Writing results - ");
    // One partition per map unit. A 3 by 3 map gives units 0 to 8, and any winner outside that
    // range, such as -1 or 9, ends the run below with 4460.
    const long units = rows * columns;
    for (long u = 0; u < units; ++u) {
        short made = 0;
        // The partition's name is its unit number as text, the same text the cluster output field
        // receives. The pointer is not kept because the result takes the object; made carries a
        // failure out of the constructor.
        new ZELDCluster(made, ZELString::fromInt(u).c_str(), result, ZEL_CLUSTER_BOTH);   // the result's
        if (made < 0) return 1;
    }

    map->applyMode = 1;
    // Training has already read the input for its own epochs, so the chain has to go back to the
    // start for this pass.
    if (useMode == ZEL_USE_TRAINING) chainHead->rewind();
    import->beginEpoch();
    map->beginEpoch();
    long n = 0;
    while (chainHead->getNextRecord()) {
        ++n;
        import->process();
        map->process();
        // Progress is a fraction of the expected record count: record 50 of 200 reports 0.25.
        if (progressDue(n, recordCount)) {
            ZELMsg::updateStatusIteration(0, static_cast<double>(n) / static_cast<double>(recordCount));
        }
        // The map has finished with the normalised values by now. Restoring the raw ones here,
        // before updateStatistics and putRecord2, lets the statistics and the output record use
        // the original scale.
        if (normalizeFilter != nullptr) normalizeFilter->restoreRawValues();
        // A record that no unit could score has no partition.
        if (map->winnerUnit < 0 || map->winnerUnit >= units) {
            if (cursor != nullptr) (void)cursor->close();
            return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 4460, std::to_string(n).c_str(),
                                                    std::to_string(map->winnerUnit).c_str(),
                                                    std::to_string(units).c_str());
        }
        // The winning unit number selects the partition, which works because the partitions were
        // created in unit order from 0.
        const short updated = result->updateStatistics(map->winnerUnit);
        if (updated < 0) {
            if (cursor != nullptr) (void)cursor->close();
            return updated;
        }
        // Derived from the two best scores and the number of inputs, not from the map directly.
        // The trace line and the output field share this one value.
        const double confidence = zelNeuralClusteringConfidence(map->winnerScore, map->secondScore, import->inputSize());
        out.cluster->setValue(ZELString::fromInt(map->winnerUnit).c_str());
        setNumber(*out.score, map->winnerScore);
        out.secondCluster->setValue(ZELString::fromInt(map->secondUnit).c_str());
        setNumber(*out.secondScore, map->secondScore);
        setNumber(*out.confidence, confidence);
        // The level is tested before the text is built, which avoids several string conversions
        // for each record at lower trace levels.
        if (traceLevel >= 5) {
            trace(5, std::to_string(n) + " 1) " + std::to_string(map->winnerUnit) + " score= " +
                         realNLS(map->winnerScore) + " 2) " + std::to_string(map->secondUnit) + " " + " score2=" +
                         realNLS(map->secondScore) + " " + " conf= " + realNLS(confidence));
        }
        // The cursor was given the field pointers in initRecord, so all five result fields must
        // hold this record's values before this call.
        if (cursor != nullptr && cursor->putRecord2() < 0) {
            (void)cursor->close();
            return -2;
        }
    }
    import->endEpoch();
    map->endEpoch();
    // The answer is held back until the input chain has been closed, so the input is closed on
    // failure as well.
    const short completed = result->completeStatistics();
    chainHead->close();
    if (completed < 0) {
        if (cursor != nullptr) (void)cursor->close();
        return completed;
    }
    // A failed close counts as a failed write, and the run stops before the result file is
    // touched.
    if (cursor != nullptr && cursor->close() < 0) return -2;

    // Only task 0 writes the result file; the other tasks go straight to the final status report.
    if (ZELDMPI::myTaskId() == 0) {
        const short accuracy = result->setAccuracy(map->quality);
        if (accuracy < 0) return accuracy;
        (void)result->setNbOfPasses(maxPasses);
        (void)result->setMiningSettings(ZELMiningParameters::pcvMiningSettings);
        result->outlierTreatment = static_cast<ZEL_OutlierTreatment>(model->outlierMode);
        const char* path = resultFileName != nullptr ? resultFileName : "";
        trace(1, std::string(" -- Writing result to ") + path);
        // Done after the statistics are complete and before saving, so units that won no record do
        // not appear in the saved file.
        result->removeEmptyClusters();
        short saved = 0;
        // The callback returns false when saving gives a negative status, which makes the
        // replacement fail and the method return 4.
        if (!zelReplaceFile(path, [&](std::ostream& file) {
                saved = result->saveResultsV6(file);
                return saved >= 0;
            })) {
            return 4;
        }
        trace(1, " -- Results written ");
        if (useMode != ZEL_USE_TEST) {
            // The agent has to follow the saved result, since restoring reads the result first and
            // then the agent from the same stream. Appending before the replacement would lose it.
            if (appendToFile(path) < 0) return 4;
            trace(1, std::string(" -- TVK model appended to ") + path);
        }
    }
    int ok = 0;
    const ZELString quality = ZELString::fromRealC(map->quality, ok, 4, 32);
    status(4423, 0, 1.0, 0.0, 4432, quality.c_str());
    return 0;
}
