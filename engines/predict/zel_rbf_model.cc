// engines/predict/zel_rbf_model.cc
#include "engines/predict/zel_rbf_model.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_sort_filter.h"

// Holds the state of an RBF run or a loaded model: fields, options, filters and the values of the
// current record. To score with a stored model, initialise() sets the defaults, loadPMML() reads
// the text and adoptResult() sorts the result's fields into three lists; countDimensions() then
// lays out the dimensions. After that markMissingFields() copies a record's values into flat
// arrays that sizeRecord() has sized. With a loaded result the fields belong to it and the lists
// only point to them. zelRBFTrace writes its message when the current level reaches the given
// minimum, and returns that minimum.
int zelRBFTrace(int minLevel, ZEL_Component component, long number, int currentLevel, const char* arg1,
                const char* arg2, const char* arg3, const char* arg4, const char* arg5, const char* arg6) {
    if (currentLevel >= minLevel) ZELMsg::getInstance().itrace(component, 0, number, arg1, arg2, arg3, arg4, arg5, arg6);
    return minLevel;
}

// The field and dimension counts start at -1 until countDimensions() sets them. The pointers start
// null, so the destructor and the renewing methods can delete them without a test. ownsRunFields
// starts at 1: a model without a prediction result deletes the fields on its lists.
ZELRBFModel::ZELRBFModel()
    : continuousFields(nullptr),
      discreteNumericFields(nullptr),
      categoricalFields(nullptr),
      predictionResult(nullptr),
      predictedValues(nullptr),
      numberOfPredictedValues(1),
      targetOffset(0.0),
      outlierTreatment(0),
      numberOfContinuous(-1),
      numberOfDiscreteNumeric(-1),
      numberOfCategorical(-1),
      numberOfDimensions(-1),
      categoryCounts(nullptr),
      categoryOffsets(nullptr),
      missingFields(nullptr),
      dimensionsWithValue(-1),
      defaultDistanceUnits(nullptr),
      errorField(nullptr),
      traceLevel(-1),
      useMode(0),
      activeFieldNames(nullptr),
      statusPhase(0),
      statusIteration(0),
      statusQualityId(0),
      statusInfo(0),
      progressCount(0),
      progressTotal(0),
      progress(0.0),
      qualityValue(0.0),
      suppContinuousFields(nullptr),
      suppDiscreteNumericFields(nullptr),
      suppCategoricalFields(nullptr),
      outlierCheckFields(nullptr),
      predictedField(nullptr),
      predictedNumericField(nullptr),
      predictedCategoricalField(nullptr),
      predictedFieldName(nullptr),
      valueFieldName(nullptr),
      regionNbFieldName(nullptr),
      resultFile(nullptr),
      inputResultFile(nullptr),
      lowerQuantileFieldName(nullptr),
      upperQuantileFieldName(nullptr),
      workingDirectory(nullptr),
      settingsName(nullptr),
      suppFieldNames(nullptr),
      outputFieldNames(nullptr),
      produceGainChart(0),
      computeQuantiles(0),
      parameterResult(nullptr),
      passCount(1),
      maxPasses(-1),
      minPasses(-1),
      maxNumberOfCentres(-1),
      minRegionSize(-1),
      inFraction(-1),
      outFraction(-1),
      currentInput(nullptr),
      sourceInput(nullptr),
      rbfFilter(nullptr),
      statisticsFilter(nullptr),
      lookasideBuffer(nullptr),
      sampleFilter(nullptr),
      sortFilter(nullptr),
      targetMinimum(DBL_MAX),
      targetMaximum(DBL_MIN),
      accuracy(0.0),
      quantileField(nullptr),
      outliersOptionGiven(0),
      quantileLimits(nullptr),
      ownsRunFields(1),
      ownActiveNames(nullptr),
      ownSuppNames(nullptr) {}

namespace {

// Frees the fields but not the list that names them, so it has to run before deleteFieldLists().
template <class F>
void deleteFields(ZELArray<F*>* list) {
    for (long i = 0; list != nullptr && i < list->size(); ++i) delete list->get(i);
}

}  // namespace

// Frees the six lists, not the fields on them. The pointers become null so that a later call, or
// renewActiveFieldLists(), does not delete a list twice.
void ZELRBFModel::deleteFieldLists() {
    delete continuousFields;
    delete discreteNumericFields;
    delete categoricalFields;
    delete suppContinuousFields;
    delete suppDiscreteNumericFields;
    delete suppCategoricalFields;
    continuousFields = discreteNumericFields = suppContinuousFields = suppDiscreteNumericFields = nullptr;
    categoricalFields = suppCategoricalFields = nullptr;
}

// Replaces the three active lists with empty ones. The fields they named are left alone, and so
// are the supplementary lists.
void ZELRBFModel::renewActiveFieldLists() {
    delete continuousFields;
    delete discreteNumericFields;
    delete categoricalFields;
    continuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
    discreteNumericFields = new ZELArray<ZELNumericField*>(nullptr, 2);
    categoricalFields = new ZELArray<ZELField*>(nullptr, 2);
}

// The fields have one of two owners. With a prediction result they are left to it; without one the
// model frees them itself, provided ownsRunFields is set. sourceInput and currentInput are not
// freed here, and currentInput may point to a filter that is, as evaluationPass() sets it to
// sampleFilter.
ZELRBFModel::~ZELRBFModel() {
    if (predictionResult != nullptr) {
        delete predictionResult;
        predictionResult = nullptr;
    } else if (ownsRunFields) {
        deleteFields(continuousFields);
        deleteFields(discreteNumericFields);
        deleteFields(categoricalFields);
        deleteFields(suppContinuousFields);
        deleteFields(suppDiscreteNumericFields);
        deleteFields(suppCategoricalFields);
        // Deleted on its own, so the target must not also stand on one of the six lists, or it
        // would be freed twice.
        delete predictedField;
    }
    deleteFieldLists();
    delete outlierCheckFields;
    delete errorField;
    delete quantileField;
    delete rbfFilter;
    delete lookasideBuffer;
    delete sampleFilter;
    delete statisticsFilter;
    delete sortFilter;
    delete categoryCounts;
    delete categoryOffsets;
    delete missingFields;
    delete ownActiveNames;
    delete ownSuppNames;
}

// Belongs before loadPMML(): the application mode set here makes adoptResult() take the result's
// own outlier treatment. A second call replaces the error field instead of leaking it.
short ZELRBFModel::initialise() {
    targetOffset = 0.0;
    delete errorField;
    errorField = new ZELNumericField("<Error>", 0, ZEL_CONTINUOUS);
    errorField->setStatistics(ZELContinuousStatistics());
    traceLevel = 10;
    useMode = ZEL_USE_APPLICATION;
    activeFieldNames = nullptr;
    zelRBFTrace(1, ZEL_KERNEL, 3251, traceLevel);
    return 0;
}

// The counters are cleared before the write, so the first status of a phase shows no progress left
// over from the one before.
void ZELRBFModel::beginStatus(long phase) {
    statusPhase = phase;
    statusIteration = 1;
    progress = 0.0;
    progressCount = 0;
    progressTotal = -1;
    ZELMsg::writeStatus(statusPhase, statusIteration, progress, statusQualityId, qualityValue, statusInfo);
}

// The result stays in a unique_ptr until it has loaded, so a failed read frees it and leaves the
// model's earlier result in place. A reader status of 0 or more is passed on to the caller.
short ZELRBFModel::loadPMML(const ZELDMemData& block, const ZELLangContext* context) {
    beginStatus(3288);
    auto result = std::make_unique<ZELDPredictionResult>();
    const short status = result->loadResultXML(block, context);
    if (status < 0) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3226, "RBFModel");
    adoptResult(result.release());
    return status;
}

// Takes ownership of the result and frees a different one held before. The field lists point into
// the result, so they are valid only as long as it lives. Passing the result already held is
// allowed and rebuilds the lists. The category lists are left empty here; countDimensions() has to
// fill them.
void ZELRBFModel::adoptResult(ZELDPredictionResult* result) {
    if (predictionResult != result) delete predictionResult;
    predictionResult = result;
    renewActiveFieldLists();
    const ZELArray<ZELField*>* discrete = result->discreteFields;
    for (long i = 0; discrete != nullptr && i < discrete->size(); ++i) {
        ZELField* field = discrete->get(i);
        const long indicator = result->discreteIndicators != nullptr ? result->discreteIndicators->get(i) : 0;
        // A negative indicator keeps the field off the active lists. Without an indicator list the
        // value is 0, which lets the field in.
        if (field == nullptr || indicator < 0) continue;
        // The type alone picks the list, so even a continuous field found among the discrete ones
        // is handled as discrete numeric. The cast needs fields of these numeric types to be
        // ZELNumericField objects.
        switch (field->type) {
            case ZEL_CATEGORICAL:
            case ZEL_BINARY:
                categoricalFields->addAsLast(field);
                break;
            case ZEL_CONTINUOUS:
            case ZEL_DISCRETE_NUMERIC:
            case ZEL_NUMERIC:
                discreteNumericFields->addAsLast(static_cast<ZELNumericField*>(field));
                break;
            default:
                break;
        }
    }
    const ZELArray<ZELNumericField*>* continuous = result->continuousFields;
    for (long i = 0; continuous != nullptr && i < continuous->size(); ++i) {
        const long indicator = result->continuousIndicators != nullptr ? result->continuousIndicators->get(i) : 0;
        if (continuous->get(i) != nullptr && indicator >= 0) continuousFields->addAsLast(continuous->get(i));
    }
    const long active = categoricalFields->size() + discreteNumericFields->size() + continuousFields->size();
    delete categoryCounts;
    delete categoryOffsets;
    delete missingFields;
    categoryCounts = new ZELArray<int>(0, categoricalFields->size());
    categoryOffsets = new ZELArray<int>(0, categoricalFields->size());
    missingFields = new ZELArray<int>(0, active);
    // One flag per active field is added now, because markMissingFields() replaces entries and
    // does not add them.
    for (long i = 0; i < active; ++i) missingFields->addAsLast(0);
    if (suppContinuousFields == nullptr) suppContinuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
    if (suppDiscreteNumericFields == nullptr) suppDiscreteNumericFields = new ZELArray<ZELNumericField*>(nullptr, 2);
    if (suppCategoricalFields == nullptr) suppCategoricalFields = new ZELArray<ZELField*>(nullptr, 2);

    // This is the offset that fetchRow() adds to the network's output.
    targetOffset = result->meanPredictedValue;
    const ZELArray<char*>* values = result->categoricalPredictedValues;
    if (values != nullptr && values->size() > 0) {
        predictedValues = values;
        numberOfPredictedValues = static_cast<int>(values->size());
    } else {
        numberOfPredictedValues = 0;
    }
    // An outlier option given for a training or test run wins over the result; in application mode
    // the result's treatment is taken in either case.
    if (!(outliersOptionGiven && useMode != ZEL_USE_APPLICATION)) outlierTreatment = result->outlierTreatment;
    sizeRecord();
}

// Numeric fields take one dimension each, followed by one for each value of a categorical field.
// With 2 continuous fields, 1 discrete numeric field and two categorical fields of 3 and 4 values,
// the offsets are 3 and 6 and the total is 10. Offsets and counts are appended, so both lists must
// be empty on entry, as adoptResult() leaves them.
void ZELRBFModel::countDimensions() {
    numberOfCategorical = categoricalFields != nullptr ? static_cast<int>(categoricalFields->size()) : 0;
    numberOfDiscreteNumeric = discreteNumericFields != nullptr ? static_cast<int>(discreteNumericFields->size()) : 0;
    numberOfContinuous = continuousFields != nullptr ? static_cast<int>(continuousFields->size()) : 0;
    numberOfDimensions = numberOfContinuous + numberOfDiscreteNumeric;
    if (categoryCounts == nullptr) categoryCounts = new ZELArray<int>(0, 2);
    if (categoryOffsets == nullptr) categoryOffsets = new ZELArray<int>(0, 2);
    for (int k = 0; k < numberOfCategorical; ++k) {
        const ZELField* field = categoricalFields->get(k);
        const long values = field->valueTable != nullptr ? field->getNbValues() : -1;
        categoryOffsets->addAsLast(numberOfDimensions);
        categoryCounts->addAsLast(static_cast<int>(values));
        numberOfDimensions += static_cast<int>(values);
    }
    sizeRecord();
}

// Sizes the record arrays by the current field lists, so it must run again when these change. A
// category of -1 stands for no value.
void ZELRBFModel::sizeRecord() {
    const size_t numeric = static_cast<size_t>((continuousFields != nullptr ? continuousFields->size() : 0) +
                                               (discreteNumericFields != nullptr ? discreteNumericFields->size() : 0));
    recordValues.assign(numeric, 0.0);
    recordValued.assign(numeric, 0);
    recordCategories.assign(static_cast<size_t>(categoricalFields != nullptr ? categoricalFields->size() : 0), -1);
    recordValuedNumeric.clear();
    recordValuedNumeric.reserve(numeric);
    if (missingFields == nullptr) missingFields = new ZELArray<int>(0, 2);
}

// Answers 0 when the value is to count as missing. The value argument may then still hold the
// outlier, so callers must go by the answer. Limits are applied only to continuous fields with
// statistics.
int ZELRBFModel::getNumericValue(const ZELNumericField* field, double& value) const {
    if (!field->getRealValue(value)) return 0;
    if (field->type != ZEL_CONTINUOUS || field->contStatistics == nullptr) return 1;
    const double low = field->contStatistics->lowestLimit;
    const double high = field->contStatistics->highestLimit;
    // The two treatments differ at the upper limit. With limits 0 and 100, a value of 100 is
    // missing under the first but stays 100 under the second, which turns 120 into 100 and -5 into
    // 0.
    if (outlierTreatment == ZEL_OUTLIERS_AS_MISSING_VALUES) {
        if (value < low || !(value < high)) return 0;
    } else if (outlierTreatment == ZEL_OUTLIERS_AS_EXTREME_VALUES) {
        if (value < low) value = low;
        if (value > high) value = high;
    }
    return 1;
}

// Starts from the full number of dimensions and takes away those without a value. Flags run over
// continuous, discrete numeric and categorical fields in that order, slots over the numeric ones
// only. countDimensions() must have run, since the total and the category counts come from it.
void ZELRBFModel::markMissingFields() {
    // A numeric field's validity is what getIndexValue answers; asking the
    // field itself spares formatting and looking up its value.
    dimensionsWithValue = numberOfDimensions;
    recordValuedNumeric.clear();   // within its reserved room: no allocation
    long flag = 0;
    size_t slot = 0;
    const long nc = continuousFields != nullptr ? continuousFields->size() : 0;
    for (long i = 0; i < nc; ++i, ++flag, ++slot) {
        const ZELNumericField* field = continuousFields->items[i];
        double x = 0.0;
        const bool valued = field->isValidValue() && getNumericValue(field, x) != 0;
        recordValued[slot] = valued ? 1 : 0;
        // Stored even when the field counts as missing, and x can then be an outlier, so
        // recordValued has to be checked before this number is used.
        recordValues[slot] = x;
        // Gathers the valued slots in rising order: with slots 0 and 2 valued and 1 missing, the
        // list reads 0, 2.
        if (valued) recordValuedNumeric.push_back(static_cast<long>(slot));
        if (!valued) --dimensionsWithValue;
        missingFields->replaceAtPosition(flag, valued ? 0 : 1);
    }
    const long nd = discreteNumericFields != nullptr ? discreteNumericFields->size() : 0;
    // Flag and slot carry on from the loop above: after 2 continuous fields the first discrete
    // numeric one gets slot 2. No outlier treatment is applied to these fields.
    for (long j = 0; j < nd; ++j, ++flag, ++slot) {
        const ZELNumericField* field = discreteNumericFields->items[j];
        const bool valued = field->isValidValue() != 0;
        recordValued[slot] = valued ? 1 : 0;
        recordValues[slot] = valued ? field->getRealValue() : 0.0;
        if (valued) recordValuedNumeric.push_back(static_cast<long>(slot));
        if (!valued) --dimensionsWithValue;
        missingFields->replaceAtPosition(flag, valued ? 0 : 1);
    }
    const long nk = categoricalFields != nullptr ? categoricalFields->size() : 0;
    for (long k = 0; k < nk; ++k, ++flag) {
        long category = -1;
        const bool valued = categoricalFields->items[k]->getIndexValue(category) != 0;
        recordCategories[static_cast<size_t>(k)] = valued ? category : -1;
        // A missing category takes away all its dimensions at once: with 10 in total and 4 values
        // in this field, 6 remain.
        if (!valued) dimensionsWithValue -= categoryCounts->get(k);
        missingFields->replaceAtPosition(flag, valued ? 0 : 1);
    }
}
