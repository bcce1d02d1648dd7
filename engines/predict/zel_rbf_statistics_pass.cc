// engines/predict/zel_rbf_statistics_pass.cc
// ZELRBFModel: progress and input-state helpers of the passes, the
// statistics pass of a training run and the preliminary pass that fixes the
// limits of the outlier treatment "as missing values".
#include <cfloat>
#include <memory>

#include "engines/predict/zel_rbf_model.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_sample_filter.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_statistics_filter.h"

namespace {

// Reads the input to its end with the model's progress; the records
// delivered. count: each record advances progressCount (an input below
// the model's input filter, which does not count them itself).
long readAll(ZELRBFModel& model, ZELDataInput* input, bool count) {
    long delivered = 0;
    while (input->getNextRecord()) {
        ++delivered;
        if (count) model.progressCount += 1;
        model.updateProgress();
    }
    return delivered;
}

// The values of the field's dictionary (all, in index order) that occurred
// in its discrete statistics, in that order.
template <class K>
void keepOccurred(const ZELField* field, const ZELArray<K>* all, ZELArray<K>& seen) {
    const ZELDiscreteStatistics* stats = field->getDiscrStatistics();
    const ZELArray<long>* counts = stats != nullptr ? stats->frequencies : nullptr;
    for (long i = 0; all != nullptr && counts != nullptr && i < all->size() && i < counts->size(); ++i) {
        if (counts->get(i) > 0) seen.addAsLast(all->get(i));
    }
}

}  // namespace

short zelRBFRewind(ZELDataInput* input) {
    const short status = input->rewind();
    if (status < 0) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3212, ZELString::fromInt(status).c_str());
    }
    return status;
}

void ZELRBFModel::updateProgress() {
    if (progressTotal == 0) return;
    const double x = static_cast<double>(progressCount) / progressTotal;
    if (x > progress + 0.01) {
        progress = x;
        ZELMsg::updateStatusProgress(x);
    }
}

int ZELRBFModel::checkInputState(ZELDataInput* input) {
    ZELDataInput* checked = input != nullptr ? input : currentInput;
    switch (checked->getState()) {
        case ZEL_STATE_END_OF_DATA:
            return 1;
        case ZEL_STATE_ERROR:
            ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3203);
            return 2;
        case ZEL_STATE_CLOSED:
            ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3204);
            return 2;
        default:
            return 0;
    }
}

short ZELRBFModel::outlierLimitsPass() {
    auto sample = std::make_unique<ZELInSampleFilter>(sourceInput);
    short status = sample->setSampleAlternate(inFraction, outFraction);
    if (status < 0) return status;
    ZELArray<char*> names(nullptr, 4);
    ZELNumericField* field = nullptr;
    for (const ZELArray<char*>* list : {activeFieldNames, suppFieldNames}) {
        for (long i = 0; list != nullptr && i < list->size(); ++i) {
            if (sample->getNumericField(list->get(i), field)) names.addAsLast(list->get(i));
        }
    }
    if (predictedFieldName != nullptr && sample->getNumericField(predictedFieldName, field)) {
        names.addAsLast(const_cast<char*>(predictedFieldName));
    }
    auto statistics = std::make_unique<ZELInStatisticsFilter>(sample.get());
    statistics->setWithStatistics(&names);
    status = statistics->open();
    if (status < 0) return status;
    // Without a treatment the pass sees every value as it is.
    const int treatment = outlierTreatment;
    outlierTreatment = 0;
    const long delivered = readAll(*this, statistics.get(), true);
    outlierTreatment = treatment;
    // The two filters are deleted, never closed: a close would close the
    // source below them, which the statistics pass reads next.
    const int state = checkInputState(statistics.get());
    if (state == 2) return 2;
    if (delivered == 0) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3270);
    // A rewind and a record more close the statistics with their limits.
    status = zelRBFRewind(statistics.get());
    if (status >= 0) {
        statistics->getNextRecord();
        status = zelRBFRewind(statistics.get());
    }
    if (status < 0) return status;
    for (long i = 0; i < names.size(); ++i) {
        if (sample->getNumericField(names.get(i), field) && field->contStatistics != nullptr) {
            field->contStatistics->resetAll();
        }
    }
    return 0;
}

short ZELRBFModel::statisticsPass() {
    ZELMsg& msg = ZELMsg::getInstance();
    progressCount = 0;
    statusPhase = 3281;
    progressTotal = static_cast<int>(currentInput->getInputSize());
    ZELMsg::writeStatus(statusPhase, statusIteration, progress, statusQualityId, qualityValue, statusInfo);
    if (outlierTreatment == ZEL_OUTLIERS_AS_MISSING_VALUES) {
        (void)outlierLimitsPass();
        // The preliminary pass counted its own records: the records of this
        // pass size the progress of the later passes (and the limits of an
        // input that cannot tell its size), so they count from 0.
        progressCount = 0;
        progress = 0;
    }

    const long delivered = readAll(*this, currentInput, false);
    const int state = checkInputState(nullptr);
    progressTotal = progressCount;
    if (state == 2) return 2;
    if (delivered == 0) return msg.iexception(-2, ZEL_KERNEL, 3270);
    const short rewound = zelRBFRewind(currentInput);
    if (rewound < 0) return rewound;

    getFieldLists();
    short status = screenFields();
    if (status < 0) return status;

    // The value ranges close to what the data held: a category or a listed
    // number that never occurred takes no input dimension.
    for (long k = 0; categoricalFields != nullptr && k < categoricalFields->size(); ++k) {
        auto* field = static_cast<ZELCategoricalField*>(categoricalFields->get(k));
        std::unique_ptr<ZELArray<char*>> all(field->getAllStringValues());
        ZELArray<char*> seen(nullptr, 8);
        keepOccurred(field, all.get(), seen);
        field->setValueRange(&seen);
        for (long i = 0; all != nullptr && i < all->size(); ++i) delete[] all->get(i);
    }
    for (long j = 0; discreteNumericFields != nullptr && j < discreteNumericFields->size(); ++j) {
        ZELNumericField* field = discreteNumericFields->get(j);
        if (!field->valueRangeIsClosed()) {
            field->closeValueRange();
            continue;
        }
        std::unique_ptr<ZELArray<double>> all(field->getAllRealValues());
        ZELArray<double> seen(0.0, 8);
        keepOccurred(field, all.get(), seen);
        field->setValueRange(&seen);
    }

    const short derived = deriveTrainingDefaults();
    if (derived < 0) return derived;
    status = zelWorseStatus(status, derived);
    countDimensions();
    return zelWorseStatus(status, setErrorLimits(0));
}

short ZELRBFModel::setErrorLimits(int asTheyStand) {
    if (predictedField == nullptr) return 0;
    double limit = 0.0;
    switch (predictedField->type) {
        case ZEL_CATEGORICAL:
        case ZEL_BINARY:
            limit = 1.0;
            targetOffset = 0.0;
            break;
        case ZEL_CONTINUOUS: {
            ZELContinuousStatistics* stats = static_cast<ZELNumericField*>(predictedField)->contStatistics;
            if (stats == nullptr) return 0;
            if (!asTheyStand) stats->makeAbsoluteLimits();
            limit = (stats->highestLimit - stats->lowestLimit) / 2;
            targetOffset = stats->getMean();
            break;
        }
        case ZEL_DISCRETE_NUMERIC: {
            const ZELContinuousStatistics* stats = static_cast<ZELNumericField*>(predictedField)->contStatistics;
            if (stats == nullptr) return 0;
            limit = (stats->maximumValue - stats->minimumValue) / 2;
            targetOffset = stats->getMean();
            break;
        }
        default:
            return 0;
    }
    errorField->setStatistics(ZELContinuousStatistics(20, 0.0, -limit, limit, ZEL_ABSOLUTE));
    return 0;
}
