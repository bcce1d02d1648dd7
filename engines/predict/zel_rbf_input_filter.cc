// engines/predict/zel_rbf_input_filter.cc
#include "engines/predict/zel_rbf_input_filter.h"

#include "engines/predict/zel_rbf_model.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_numeric_field.h"

// Passes on from the lower input only the records that an RBF run can use. attachModel() must come
// before reading, since without a model getNextRecord() returns 0 at once. Each record is counted,
// then its outliers are made invalid if the model asks for it, and only after that is it judged,
// so a value lost as an outlier no longer counts as present.
ZELRBFInputFilter::ZELRBFInputFilter(ZELDataInput* lower)
    : ZELInputFilter(lower), fields(nullptr), fieldCount(0), model(nullptr) {}

ZELRBFInputFilter::~ZELRBFInputFilter() { delete fields; }

// May be called again, since the earlier list is freed first. When the owner, its input or its
// names are null, the list stays empty and usable() refuses training and test records.
void ZELRBFInputFilter::attachModel(ZELRBFModel* owner) {
    model = owner;
    delete fields;
    fields = nullptr;
    fieldCount = 0;
    if (owner == nullptr || owner->sourceInput == nullptr || owner->activeFieldNames == nullptr) return;
    fields = owner->sourceInput->getFields(*owner->activeFieldNames);
    fieldCount = fields->size();
}

short ZELRBFInputFilter::open() {
    if (lowerInput == nullptr) return -2;
    const ZEL_State state = lowerInput->getState();
    if (state == ZEL_STATE_OPEN || state == ZEL_STATE_END_OF_DATA) return lowerInput->rewind();
    return lowerInput->open();
}

void ZELRBFInputFilter::invalidateOutliers() {
    const ZELArray<ZELNumericField*>* checked = model->outlierCheckFields;
    for (long i = 0; checked != nullptr && i < checked->size(); ++i) {
        ZELNumericField* field = checked->get(i);
        // A test keeps the target as it is: its error is measured on it.
        if (model->useMode == ZEL_USE_TEST && static_cast<ZELField*>(field) == model->predictedField) continue;
        const ZELContinuousStatistics* stats = field->contStatistics;
        double value = 0.0;
        if (stats == nullptr || !field->isValidValue() || !field->getRealValue(value)) continue;
        // The upper limit lies outside the range: with limits 0 and 100, 0 stays valid and 100
        // becomes invalid, as does NaN.
        if (value < stats->lowestLimit || !(value < stats->highestLimit)) field->setValidity(0);
    }
}

int ZELRBFInputFilter::usable() const {
    if (model->useMode == ZEL_USE_APPLICATION) return 1;
    if (model->useMode != ZEL_USE_TRAINING && model->useMode != ZEL_USE_TEST) return 0;
    if (model->predictedField == nullptr || !model->predictedField->isValidValue()) return 0;
    long valued = 0;
    for (long i = 0; i < fieldCount; ++i) {
        if (fields->get(i)->isValidValue()) ++valued;
    }
    // Strictly more than a quarter: 2 valued fields of 8 fail, 3 pass. Testing the count first
    // avoids a division by zero.
    return fieldCount > 0 && static_cast<double>(valued) / static_cast<double>(fieldCount) > 0.25;
}

int ZELRBFInputFilter::getNextRecord() {
    if (lowerInput == nullptr || model == nullptr) return 0;
    while (lowerInput->getNextRecord()) {
        // Dropped records count too, so progress follows the records read and not those passed on.
        ++model->progressCount;
        if (model->outlierTreatment == ZEL_OUTLIERS_AS_MISSING_VALUES) invalidateOutliers();
        if (usable()) return 1;
    }
    return 0;
}

int ZELRBFInputFilter::skipRecord(long n) {
    int result = 1;
    // Steps are usable records: skipping 2 may read more than 2 from the lower input.
    for (long i = 0; i < n; ++i) {
        result = getNextRecord();
        if (!result) break;
    }
    return result;
}
