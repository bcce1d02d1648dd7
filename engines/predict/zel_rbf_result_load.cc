// engines/predict/zel_rbf_result_load.cc
// ZELRBFModel: the set-up of a test or application run from an old
// prediction result file.
#include <memory>

#include "engines/predict/zel_rbf_model.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/results/zel_statistics_filter.h"

namespace {

// The supplementary fields take the result's statistics.
template <class F>
short checkForStatistic(const ZELDPredictionResult& result, const ZELArray<F*>* list) {
    // An array of derived field pointers is not an array of ZELField pointers, so the entries are
    // copied into one. A null list becomes an empty one, and the fields themselves are not owned
    // here.
    ZELArray<ZELField*> fields(nullptr, 2);
    for (long i = 0; list != nullptr && i < list->size(); ++i) fields.addAsLast(list->get(i));
    return result.checkFieldsForStatistic(&fields);
}

bool categorical(const ZELField* field) {
    // Binary fields count as categorical throughout this set-up. Null gives false, so a target
    // that was not found can be passed in.
    return field != nullptr && (field->type == ZEL_CATEGORICAL || field->type == ZEL_BINARY);
}

}  // namespace

// Reads the result, matches the run's fields against it, then takes over its settings and rebuilds
// the model's field lists and dimensions. The caller owns loaded, which stays null on every
// negative return. Codes that are not negative are merged into one status. A failure after the
// field lists are renewed leaves the model partly changed.
short ZELRBFModel::loadResultFile(ZELDPredictionResult*& loaded) {
    ZELMsg& msg = ZELMsg::getInstance();
    loaded = nullptr;
    beginStatus(3288);

    const char* path = inputResultFile != nullptr ? inputResultFile : "";
    short status = 0;
    auto result = std::make_unique<ZELDPredictionResult>(status, path);
    if (status < 0) return msg.iexception(-2, ZEL_KERNEL, 3226, path);

    const bool test = useMode == ZEL_USE_TEST;
    ZELArray<char*> none(nullptr, 2);
    std::unique_ptr<ZELArray<ZELField*>> fields(currentInput->getFields(activeFieldNames != nullptr ? *activeFieldNames
                                                                                                   : none));
    // Only a test run compares predictions with a known target, so only there is the predicted
    // field checked against the result.
    if (test && predictedField != nullptr) {
        const short checked = result->checkPredictedField(predictedField, 1, 0);
        if (checked < 0) return checked;
        status = zelWorseStatus(status, checked);
    }
    ZELArray<ZELField*>* discreteOut = nullptr;
    ZELArray<ZELNumericField*>* continuousOut = nullptr;
    const short matched = result->checkFieldsForApplication(fields.get(), discreteOut, continuousOut, 1, 0);
    // Both lists are taken into ownership before the return code is looked at, so they are freed
    // on failure as well.
    std::unique_ptr<ZELArray<ZELField*>> discrete(discreteOut);
    std::unique_ptr<ZELArray<ZELNumericField*>> continuous(continuousOut);
    if (matched < 0) return matched;
    status = zelWorseStatus(status, matched);
    if (test && statisticsFilter != nullptr) static_cast<ZELInStatisticsFilter*>(statisticsFilter)->cleanupChangesToCont();

    // The model's active fields by kind (the lists are freed, not the fields).
    renewActiveFieldLists();
    for (long i = 0; continuous != nullptr && i < continuous->size(); ++i) continuousFields->addAsLast(continuous->get(i));
    for (long i = 0; discrete != nullptr && i < discrete->size(); ++i) {
        ZELField* field = discrete->get(i);
        // Everything that is neither categorical nor binary is cast to a numeric field without a
        // check, so the discrete list must hold no other kind.
        if (categorical(field)) {
            categoricalFields->addAsLast(field);
        } else {
            discreteNumericFields->addAsLast(static_cast<ZELNumericField*>(field));
        }
    }

    // All three checks run before the loop looks at the first code, so a failure in one does not
    // keep the others from running.
    for (const short s : {checkForStatistic(*result, suppCategoricalFields),
                          checkForStatistic(*result, suppDiscreteNumericFields),
                          checkForStatistic(*result, suppContinuousFields)}) {
        if (s < 0) return s;
        status = zelWorseStatus(status, s);
    }

    if (test && predictedField != nullptr) {
        ZELNumericField* numeric = categorical(predictedField) ? nullptr : static_cast<ZELNumericField*>(predictedField);
        // The set-up ran before the target had statistics: the result's give its range.
        if (numeric != nullptr && !(targetMinimum < targetMaximum) && numeric->contStatistics != nullptr) {
            // Done before setErrorLimits is called, so that the limits are set with the target's
            // range in place.
            targetMinimum = numeric->contStatistics->minimumValue;
            targetMaximum = numeric->contStatistics->maximumValue;
        }
        status = zelWorseStatus(status, setErrorLimits(1));
    }
    // An application run may have no predicted field of its own; the result then names it through
    // its usage indicator.
    const ZELField* target = predictedField != nullptr ? predictedField : result->findFieldByIndicator(ZEL_USAGE_PREDICTED);
    if (categorical(target)) {
        // The number of predicted values sits in a different member depending on the version of
        // the result, so older files need the second branch.
        numberOfPredictedValues = result->version >= 6.1 ? static_cast<int>(result->nbCategoricalPredictedValues)
                                                         : static_cast<int>(result->statisticsValue);
    }
    targetOffset = result->meanPredictedValue;
    // A test run keeps its own outlier treatment if the option was given. An application run
    // always follows the result.
    if (!(outliersOptionGiven && useMode != ZEL_USE_APPLICATION)) outlierTreatment = result->outlierTreatment;

    delete categoryCounts;
    delete categoryOffsets;
    // The pointers are cleared because countDimensions runs next and must not meet freed arrays.
    // It comes after the field lists are filled.
    categoryCounts = categoryOffsets = nullptr;
    countDimensions();
    delete missingFields;
    const long active = continuousFields->size() + discreteNumericFields->size() + categoricalFields->size();
    // One zero per active field, whatever its kind; the minimum of 2 concerns only the initial
    // capacity.
    missingFields = new ZELArray<int>(0, active > 2 ? active : 2);
    for (long i = 0; i < active; ++i) missingFields->addAsLast(0);
    // Ownership passes to the caller only here, once nothing can fail any more.
    loaded = result.release();
    return status;
}
