// bstat/zel_bstatistic_passes.cc
// The passes of the basic statistics model over its record input, the
// extreme values of the quantile fields and the saving of the result.
#include <cfloat>
#include <cstring>
#include <memory>
#include <string>

#include "bstat/zel_bstat_internal.h"
#include "bstat/zel_bstatistic_model.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_sample_filter.h"
#include "kernel/data/zel_sort_filter.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_data_sample.h"
#include "kernel/params/zel_output_cursor.h"
#include "kernel/results/zel_descr_stats_quant_result.h"
#include "kernel/results/zel_partition.h"
#include "kernel/results/zel_statistics_filter.h"

namespace {

using M = ZELBStatisticModel;

constexpr const char* kInvalidValues = "Invalid Values";
constexpr long kSeenRoom = 10;

// Hands back what the message call returns, so a caller can raise a message and leave with its
// status in one return statement.
short report(short severity, long number, const char* argument = nullptr) {
    return ZELMsg::getInstance().iexception(severity, ZEL_KERNEL, number, argument);
}

// The statistics filter's view of the coming pass; without a filter every
// pass is the last.
int completesStatistics() {
    return M::pivStatFilter == nullptr || M::pivStatFilter->completeStatsInNextPass();
}

// "%g" in the C convention.
std::string realText(double value) {
    // The length limit passed on is one less than the buffer, and a failed conversion gives "?",
    // so a partition name can still be built.
    char text[64];
    if (!zelRealToStringC(value, 6, sizeof text - 1, text)) return "?";
    return text;
}

// The split values seen in the last pass and the partition each selects.
class SplitPartitions {
public:
    SplitPartitions() {
        // The room differs by kind of split field: a continuous one with 10 buckets asks for 12
        // places, any other starts with kSeenRoom. The constructor reads pivSplitField and its
        // statistics, so retrieveFields() must have run before.
        long room = kSeenRoom;
        if (M::pivSplitField != nullptr && M::pivSplitField->type == ZEL_CONTINUOUS) {
            const auto* numeric = static_cast<const ZELNumericField*>(M::pivSplitField);
            if (numeric->contStatistics != nullptr) room = numeric->contStatistics->numberOfBuckets + 2;
        }
        seen = std::make_unique<ZELArray<long>>(-1L, room);
    }

    // Counts the current record into its partition; creates the partitions
    // as they are needed.
    short count(long recordNumber) {
        // The partition for invalid values is made on the first record, ahead of those for real
        // values, so the caller has to number records from 1 in each pass. A pass without records
        // creates none.
        if (recordNumber == 1) {
            short status = 0;
            invalid = new ZELDPartition(status, kInvalidValues, M::pivResult);
            if (status < 0) {
                delete invalid;
                invalid = nullptr;
                return status;
            }
        }
        ZELField* field = M::pivSplitField;
        long value = -1;
        bool valid = false;
        if (field != nullptr && field->type == ZEL_CONTINUOUS) {
            auto* numeric = static_cast<ZELNumericField*>(field);
            double real = 0;
            // For a continuous split field the bucket number stands in for the value, so all
            // records of one bucket share a partition. A record without a real value, or a field
            // without statistics, goes to the invalid partition.
            if (numeric->getRealValue(real) && numeric->contStatistics != nullptr) {
                numeric->contStatistics->getHistoBucket(real, value);
                valid = true;
            }
        } else if (field != nullptr) {
            value = field->getIndexValue();
            valid = value >= 0 && field->isValidValue();
        }
        ZELDPartition* selected = invalid;
        if (valid) {
            // Linear search in which a position in seen is also the position in pivSegments. With
            // split values 7, 3, 7 the first two records append at 0 and 1, and the third finds 7
            // at 0 and reuses that partition. This holds only if pivSegments is empty when the
            // pass starts.
            long at = 0;
            while (at < seen->size() && seen->get(at) != value) ++at;
            if (at < seen->size()) {
                selected = M::pivSegments->get(at);
            } else {
                short status = 0;
                auto* partition = new ZELDPartition(status, nameOf(field, value).c_str(), M::pivResult);
                // A partition whose construction failed is deleted before either list knows it, so
                // seen and pivSegments stay equally long.
                if (status < 0) {
                    delete partition;
                    return status;
                }
                // These two appends belong together: adding to one list without the other would
                // send later records to the wrong partition.
                seen->addAsLast(value);
                M::pivSegments->addAsLast(partition);
                selected = partition;
            }
        } else {
            invalidSeen = true;
        }
        if (selected != nullptr) selected->updateStatistics();
        return 0;
    }

    // Without an invalid split value the "Invalid Values" partition goes.
    void dropUnusedInvalidPartition() {
        if (invalid != nullptr && !invalidSeen) {
            delete invalid;   // leaves the result's list
            invalid = nullptr;
        }
    }

private:
    // Called for valid values only, which is why contStatistics is used without a test. A bucket
    // from 0.5 to 1.5 is named "[0.5 ; 1.5]"; a discrete value without text gets an empty name.
    static std::string nameOf(ZELField* field, long value) {
        if (field->type == ZEL_CONTINUOUS) {
            double lower = 0, upper = 0;
            static_cast<ZELNumericField*>(field)->contStatistics->getBucketLimits(value, lower, upper);
            return "[" + realText(lower) + " ; " + realText(upper) + "]";
        }
        const char* text = nullptr;
        field->getStringValue(text);
        return text != nullptr ? text : "";
    }

    std::unique_ptr<ZELArray<long>> seen;   // freed on every way out
    ZELDPartition* invalid = nullptr;       // belongs to the result
    bool invalidSeen = false;
};

// Clears the extreme-value switch on every way out of doPrepass.
struct ExtremeValuesOnce {
    // The switch is shared state outside the model class. Clearing it here means that extremes are
    // gathered in one doPrepass() at most per setting of the switch, even if that pass ends early
    // with an error.
    ~ExtremeValuesOnce() { zel_bstat_detail::collectExtremeValues = 0; }
};

// Inserts value into values kept in order (descending for the high values)
// and keeps at most n of them.
void keepOrdered(ZELArray<double>* values, double value, long n, bool descending) {
    // Compares with the weakest kept value first, so most records cost one comparison. Position n
    // - 1 is read, so n must be at least 1. The negated tests also turn away NaN and a value equal
    // to the last one.
    double last = values->get(n - 1);
    if (descending ? !(value > last) : !(value < last)) return;
    // Example for high values with n = 3 and 9, 7, 5 kept: 8 beats 5, stops at position 1, gives
    // 9, 8, 7, 5, and the entry at position 3 is removed. Duplicates are kept: 7 instead of 8
    // would leave 9, 7, 7.
    long at = 0;
    while (at < values->size() &&
           (descending ? values->get(at) > value : values->get(at) < value)) {
        ++at;
    }
    values->addAtPosition(at, value);
    if (values->size() > n) values->removeAtPosition(n);
}

}  // namespace

void ZELBStatisticModel::handleProgressIndication() {
    // A total of 0 switches progress off and avoids the division by zero.
    if (ivTotalNumRecords == 0) return;
    double p = static_cast<double>(ivRecNumber) / static_cast<double>(ivTotalNumRecords);
    // Reports only after a gain of more than one percent; with 1000 records the first report comes
    // at record 11.
    if (p - ivProgress > 0.01) {
        ivProgress = p;
        ZELMsg::updateStatusProgress(p);
    }
}

short ZELBStatisticModel::checkState() {
    switch (pivDataInput->getState()) {
        // ivRecNumber counts the pass just ended, so this must be called before another pass
        // resets it. An input that ended normally but delivered nothing is an error too.
        case ZEL_STATE_END_OF_DATA: return ivRecNumber == 0 ? report(-2, 7614) : 0;
        case ZEL_STATE_ERROR: return report(-2, 7600);
        case ZEL_STATE_CLOSED: return report(-2, 7601);
        default: return 0;
    }
}

short ZELBStatisticModel::writeOutputFields() {
    // Any negative cursor status becomes -2, and a warning is treated as success.
    return pivOutputCursor->putRecord2() < 0 ? -2 : 0;
}

short ZELBStatisticModel::doPass(long /*passNumber*/) {
    ivRecNumber = 0;
    ivProgress = 0;
    // The filter is asked before the first record is read, because its answer concerns the coming
    // pass. No pass sets ivLastStatPass back to 0.
    if (completesStatistics()) ivLastStatPass = 1;
    while (pivDataInput->getNextRecord()) {
        ++ivRecNumber;
        handleProgressIndication();
    }
    short status = checkState();
    if (status >= 0) pivDataInput->rewind();
    return status;
}

short ZELBStatisticModel::doPrepass() {
    ExtremeValuesOnce once;
    ivRecNumber = 0;
    ivProgress = 0;
    // Both the task switch and a result object are needed; otherwise the pass runs as if no sample
    // had been asked for.
    bool sampling = ivSampl && pivSampleResult != nullptr;
    std::unique_ptr<SplitPartitions> split;
    short status = 0;
    if (completesStatistics()) {
        ivLastStatPass = 1;
        // The order matters: retrieveFields() supplies the lists that initializeResult() hands on
        // and the split field that SplitPartitions reads. All of this waits for the last pass,
        // since earlier passes only feed the statistics and the extreme values.
        retrieveFields();
        if ((status = initializeResult()) < 0) return status;
        if (sampling && (status = pivSampleResult->initialize(pivSampleFields)) < 0) return status;
        if (pivSplitFldName != nullptr && pivSegments != nullptr) split = std::make_unique<SplitPartitions>();
        if (ivOutput) {
            short one = pivOutputCursor->initRecord(pivOutputFields);
            if (one < 0) return one;
            if ((one = pivOutputCursor->open(ivTotalNumRecords)) < 0) return one;
        }
    }
    // Read once into a local, independently of ivLastStatPass: extremes can be gathered in an
    // earlier pass than the one that prints them.
    bool extremes = ivQuant && zel_bstat_detail::collectExtremeValues;
    while (pivDataInput->getNextRecord()) {
        ++ivRecNumber;
        handleProgressIndication();
        if (ivLastStatPass) {
            // Partitions count every record, also those outside the sample; only output and sample
            // records are restricted below.
            if (split && (status = split->count(ivRecNumber)) < 0) return status;
            bool inSample = sampling && pivSampleFilter->recordIsInSample();
            // Without sampling every record is written, with sampling only the sampled ones. The
            // filter's answer is kept in inSample, so it is asked once per record and both writers
            // agree.
            if ((!sampling || inSample) && ivOutput && writeOutputFields() < 0) return -2;
            if (inSample && !pivSampleResult->putRecord()) return -2;
        }
        if (extremes) keepExtremeValues();
    }
    if ((status = checkState()) < 0) return status;
    // Every pass ends with the input rewound, so that the next pass reads it again.
    if (ivOutput && ivLastStatPass) {
        short closed = pivOutputCursor->close();
        if (closed < 0) return closed;
    }
    short rewound = pivDataInput->rewind();
    if (rewound < 0) return rewound;
    if (ivLastStatPass) {
        // The unused partition has to go before the statistics are completed and saved, or it
        // would appear in the result.
        if (split) split->dropUnusedInvalidPartition();
        pivResult->completeStatistics();
        if ((status = printResult()) < 0) return status;
        if (sampling) {
            // The sample is closed only after printResult() has saved the result, because its data
            // is appended to that file.
            short closed = pivSampleResult->close();
            if (closed < 0) return closed;
        }
    }
    return status;
}

short ZELBStatisticModel::doPassWithoutStats() {
    ivRecNumber = 0;
    ivProgress = 0;
    short status = 0;
    if (ivOutput) {
        if ((status = pivOutputCursor->initRecord(pivOutputFields)) < 0) return status;
        if ((status = pivOutputCursor->open(ivTotalNumRecords)) < 0) return status;
    }
    bool sampling = ivSampl && pivSampleResult != nullptr;
    if (sampling && (status = pivSampleResult->initialize(pivSampleFields)) < 0) return status;
    while (pivDataInput->getNextRecord()) {
        ++ivRecNumber;
        handleProgressIndication();
        // Without quantiles each record that arrives is written to the output and, when sampling,
        // to the sample, with no question to the filter. With sampling and quantiles together this
        // line and the next are skipped, and the filter decides record by record below.
        if (ivOutput && !(sampling && ivQuant) && writeOutputFields() < 0) return -2;
        if (sampling && !ivQuant && !pivSampleResult->putRecord()) return -2;
        if (sampling && ivQuant && pivSampleFilter->recordIsInSample()) {
            if (ivOutput && writeOutputFields() < 0) return -2;
            if (!pivSampleResult->putRecord()) return -2;
        }
    }
    if ((status = checkState()) < 0) return status;
    if (ivOutput) status = pivOutputCursor->close();
    if (status >= 0 && sampling) return pivSampleResult->close();
    return status;
}

void ZELBStatisticModel::keepExtremeValues() {
    long n = ivNumExtrValues;
    for (long i = 0; pivQuantFields != nullptr && i < pivQuantFields->size(); ++i) {
        double value = 0;
        if (!pivQuantFields->get(i)->getRealValue(value)) continue;
        // Set before the test for n, because printResult() needs to know whether a field had a
        // valid value even when no extremes are kept.
        pivValidValues->replaceAtPosition(i, 1);
        if (n == 0) continue;
        keepOrdered(pivHighValues->get(i), value, n, true);
        keepOrdered(pivLowValues->get(i), value, n, false);
    }
}

short ZELBStatisticModel::printResult() {
    short status = 0;
    // Without a split field the whole input forms a single partition named "0", which carries the
    // statistics of all continuous and discrete fields.
    if (pivSplitFldName == nullptr) {
        ZELArray<ZELContinuousStatistics*> cont(nullptr, pivContFields->size());
        ZELArray<ZELDiscreteStatistics*> disc(nullptr, pivDiscFields->size());
        for (long i = 0; i < pivContFields->size(); ++i) {
            cont.addAsLast(pivContFields->get(i)->contStatistics);
        }
        for (long i = 0; i < pivDiscFields->size(); ++i) {
            disc.addAsLast(pivDiscFields->get(i)->discrStatistics);
        }
        short made = 0;
        auto* partition = new ZELDPartition(made, "0", pivResult, &cont, &disc);
        if (made < 0) {
            delete partition;
            return made;
        }
    }
    if (pivSortFilter != nullptr) {
        for (long i = 0; i < pivQuantFields->size(); ++i) {
            ZELNumericField* field = pivQuantFields->get(i);
            // A field that never had a valid value gets a warning and no quantiles; the other
            // fields are still handled and the result is still saved.
            if (pivValidValues->get(i) != 1) {
                status = zelWorseStatus(status, report(1, 7609, field->name));
                continue;
            }
            // The quantile array is owned here and freed at the end of each turn, while the
            // quantile result created from it stays with pivResult.
            std::unique_ptr<ZELArray<double>> values(
                pivSortFilter->sortFilter.GetQuantiles(field, pivQuantLimits));
            bool extremes = ivNumExtrValues > 0;
            short made = 0;
            auto* quantiles = new ZELDQuantileResult(
                made, pivResult, field->name, pivQuantLimits, values.get(),
                extremes ? pivLowValues->get(i) : nullptr, extremes ? pivHighValues->get(i) : nullptr);
            if (made < 0) {
                delete quantiles;
                return made;
            }
        }
    }
    if (pivSplitFldName != nullptr) {
        short set = pivResult->setBivarStatsField(pivSplitFldName);
        if (set < 0) return set;
    }
    pivResult->setMiningSettings(pivMiningSettings);
    // Saving comes last, once partitions, quantiles, split field and settings are attached. A
    // failed save overrides an earlier warning; otherwise the two statuses are combined.
    short saved = pivResult->save();
    return saved < 0 ? saved : zelWorseStatus(status, saved);
}
