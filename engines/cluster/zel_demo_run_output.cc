// engines/cluster/zel_demo_run_output.cc
// What a run driven by the mining parameters writes: the output fields and
// records of an application run, the per-field report of a pass, and the
// data sample of the clusters' typical records.
//
// The run's output state (the cursor opened by the first record, the texts
// of the two cluster fields) belongs to the kernel, so every run in the
// process opens its own cursor.
#include <cstring>
#include <memory>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_lists.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_data_sample.h"
#include "kernel/params/zel_output_cursor.h"
#include "kernel/results/zel_clustering_result.h"

namespace {

using zeldemo::sizeOf;

// Turns scoring results and cluster contents into output through field objects that the kernel and
// the cursor share. createOutputFields builds the field list and hands it to the cursor; after
// that, writeOutputRecord fills those fields from the best and second-best values the kernel holds
// for the current record, so the record must be scored first. reportPass only reads field
// statistics. writeTypicalRecords, in contrast, writes stored values into the kernel's active
// fields and so overwrites the record they held.
ZELNumericField* numberField(const char* name) {
    auto* field = new ZELNumericField(name, 12, ZEL_NUMERIC);
    field->precision = 6.0;
    return field;
}

void setNumber(ZELField* field, double value) {
    // Optional output fields stay null when no name was given for them, so callers can pass them
    // without a test.
    if (field == nullptr) return;
    auto* number = static_cast<ZELNumericField*>(field);
    number->value = value;
    number->validity = 1;
}

// Score and cluster text of a cluster with Condorcet value a and similarity
// b: b / (2b - a) and the cluster's number, or -1 and a blank.
double clusterScore(double a, double b, long index, char (&text)[24]) {
    // With a = 3 and b = 4, d is 5 and the score 0.8. For a record without such a cluster both
    // values are 0, so d is 0 and the blank with -1 results.
    const double d = 2.0 * b - a;
    if (d > 0) {
        const ZELString number = ZELString::fromInt(index);
        std::strncpy(text, number.c_str(), sizeof(text) - 1);
        // strncpy writes no terminator when the source fills the space.
        text[sizeof(text) - 1] = '\0';
        return b / d;
    }
    std::strcpy(text, " ");
    return -1.0;
}

const char* nameOf(const ZELField* field) { return field->name != nullptr ? field->name : ""; }

short putFailed(const ZELOutputCursor* cursor) {
    const char* name = cursor != nullptr && cursor->getName() != nullptr ? cursor->getName() : "";
    return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3144, name);
}

}  // namespace

short ZELDemoClusteringKernel::createOutputFields(const char* scoreName, const char* clusterName,
                                                  const char* secondScoreName, const char* secondClusterName,
                                                  const char* confidenceName) {
    // Without output names there is nothing to build, which is an error in mode 2 and accepted in
    // the other modes.
    if (sizeOf(outputFieldNames) == 0) {
        return mode == 2 ? ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3116) : short(0);
    }
    delete outputFields;
    // The kernel deletes these five itself, apart from the list that refers to them. Setting them
    // to null also matters for names not given this time: writeOutputRecord skips a null field.
    for (ZELField** field : {&scoreField, &clusterField, &secondScoreField, &secondClusterField, &confidenceField}) {
        delete *field;
        *field = nullptr;
    }
    outputFields = currentInput != nullptr ? currentInput->getFields(*outputFieldNames) : new ZELArray<ZELField*>(nullptr, 2);
    clusterField = new ZELCategoricalField(clusterName, 5, ZEL_CATEGORICAL);
    // The order of these calls sets the order of the record: the input's fields, cluster, score,
    // second cluster, second score, confidence.
    outputFields->addAsLast(clusterField);
    if (scoreName != nullptr) outputFields->addAsLast(scoreField = numberField(scoreName));
    if (secondClusterName != nullptr) {
        outputFields->addAsLast(secondClusterField = new ZELCategoricalField(secondClusterName, 5, ZEL_CATEGORICAL));
    }
    if (secondScoreName != nullptr) outputFields->addAsLast(secondScoreField = numberField(secondScoreName));
    if (confidenceName != nullptr) outputFields->addAsLast(confidenceField = numberField(confidenceName));
    if (outputCursor == nullptr) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3118);
    return outputCursor->initRecord(outputFields);
}

short ZELDemoClusteringKernel::writeOutputRecord() {
    if (outputCursor == nullptr) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3118);
    // The cursor is opened by the first record. The mark is set after a successful open, so a
    // failed one is tried again at the next call.
    if (!outputOpened) {
        const short opened = outputCursor->open(currentInput != nullptr ? currentInput->getInputSize() : -1);
        if (opened < 0) return opened;
        outputOpened = 1;
    }
    // The same denominators as in clusterScore, needed again because the confidence divides the
    // Condorcet values by them, not the similarities.
    const double d1 = 2.0 * bestSimilarity - bestCondorcetValue;
    const double d2 = 2.0 * secondSimilarity - secondCondorcetValue;
    const double score = clusterScore(bestCondorcetValue, bestSimilarity, bestClusterIndex, clusterText);
    const double secondScore =
        clusterScore(secondCondorcetValue, secondSimilarity, secondClusterIndex, secondClusterText);
    // Half the lead of the best cluster over the second, shifted by one half: ratios 0.6 and 0.2
    // give (0.6 - 0.2 + 1) * 0.5 = 0.7, and equal ratios give 0.5. If either denominator is not
    // positive the value is -1.
    const double confidence = d1 > 0 && d2 > 0
                                  ? (bestCondorcetValue / d1 - secondCondorcetValue / d2 + 1.0) * 0.5
                                  : -1.0;
    setNumber(scoreField, score);
    setNumber(secondScoreField, secondScore);
    setNumber(confidenceField, confidence);
    for (auto [field, text] : {std::pair{clusterField, clusterText}, std::pair{secondClusterField, secondClusterText}}) {
        if (field == nullptr) continue;
        static_cast<ZELCategoricalField*>(field)->setValue(text);
        // The blank text of a record without a cluster is marked valid too.
        field->validity = 1;
    }
    const short put = outputCursor->putRecord2();
    // A negative status of the cursor is replaced by -2 with message 3144; other values go back
    // unchanged.
    return put < 0 ? putFailed(outputCursor) : put;
}

void ZELDemoClusteringKernel::reportPass() {
    const long n = currentInput != nullptr ? currentInput->getInputSize() : 0;
    ZELMsg& msg = ZELMsg::getInstance();
    // Generic because the categorical and the discrete numeric lists have different element types.
    auto discrete = [&](const auto* fields) {
        for (long i = 0; i < sizeOf(fields); ++i) {
            const ZELField* field = fields->get(i);
            const ZELDiscreteStatistics* statistics = field->getDiscrStatistics();
            const long counted = statistics != nullptr ? statistics->totalFrequency : 0;
            // Missing values are the input's records less those the statistics counted; a field
            // without statistics has all its records reported as missing.
            const ZELString missing = ZELString::fromInt(n - counted);
            msg.iexception(0, ZEL_KERNEL, 3119, nameOf(field), missing.c_str());
        }
    };
    discrete(categoricalFields);
    discrete(discreteNumericFields);
    for (long i = 0; i < sizeOf(continuousFields); ++i) {
        const ZELNumericField* field = continuousFields->get(i);
        const ZELContinuousStatistics* statistics = field->contStatistics;
        const long counted = statistics != nullptr ? statistics->totalFrequency : 0;
        const long inBuckets = statistics != nullptr ? statistics->getSumOfFrequencies(0) : 0;
        const ZELString missing = ZELString::fromInt(n - counted);
        // Counted values that fell into no bucket. Of 1000 records with 990 counted and 985 in
        // buckets, 10 are missing and 5 invalid.
        const ZELString invalid = ZELString::fromInt(counted - inBuckets);
        msg.iexception(0, ZEL_KERNEL, 3120, nameOf(field), missing.c_str(), invalid.c_str());
    }
}

short ZELDemoClusteringKernel::writeTypicalRecords() {
    short status = 0;
    auto sample = std::make_unique<ZELDDataSample>(status, result != nullptr ? result->name : nullptr,
                                                   result != nullptr ? result->resultFileName : nullptr);
    if (status < 0) return status;
    // The active fields of the input, as the kernel's lists hold them.
    ZELArray<ZELField*> fields(nullptr, 2);
    for (long i = 0; i < sizeOf(categoricalFields); ++i) fields.addAsLast(categoricalFields->get(i));
    for (long i = 0; i < sizeOf(discreteNumericFields); ++i) fields.addAsLast(discreteNumericFields->get(i));
    for (long i = 0; i < sizeOf(continuousFields); ++i) fields.addAsLast(continuousFields->get(i));
    // The sample gets the very field objects that the loops below fill before each putRecord.
    status = sample->initialize(&fields);
    if (status < 0) return status;
    // An entry without stored values gives 0, and one without validity flags gives fields marked
    // as not valid.
    auto setNumbers = [](const ZELArray<ZELNumericField*>* list, const ZELArray<double>* values,
                         const ZELArray<long>* valid) {
        for (long i = 0; i < sizeOf(list); ++i) {
            list->get(i)->value = values != nullptr ? values->get(i) : 0.0;
            list->get(i)->validity = valid != nullptr ? static_cast<int>(valid->get(i)) : 0;
        }
    };
    for (long c = 0; c < sizeOf(clusters); ++c) {
        const ZELDemoTopRecords& top = clusters->get(c)->topRecords;
        for (long e = 0; e < top.getCount(); ++e) {
            const ZELDemoTopRecords::Entry* entry = top.at(e);
            // The stored values are addressed by position in the kernel's field lists, so those
            // lists must still be the ones the entries were recorded with.
            for (long i = 0; i < sizeOf(categoricalFields); ++i) {
                auto* field = static_cast<ZELCategoricalField*>(categoricalFields->get(i));
                const char* text = entry->categoricalValues != nullptr ? entry->categoricalValues->get(i) : nullptr;
                // A text counts only if it is present and flagged valid; otherwise the field is
                // emptied, so that nothing of the entry before it remains.
                const bool valid = text != nullptr && entry->categoricalValid != nullptr && entry->categoricalValid->get(i);
                field->setValue(valid ? text : "");
                field->validity = valid ? 1 : 0;
            }
            setNumbers(discreteNumericFields, entry->discreteNumericValues, entry->discreteNumericValid);
            setNumbers(continuousFields, entry->continuousValues, entry->continuousValid);
            if (!sample->putRecord()) return putFailed(sample->outputCursor);
        }
    }
    return sample->close();
}
