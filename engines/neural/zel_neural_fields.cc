// engines/neural/zel_neural_fields.cc
#include "engines/neural/zel_neural_fields.h"

#include <cstring>
#include <memory>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_string.h"

namespace {

// Translates between a field's values and the class numbers and label texts used by the neural
// code. The type tests at the top choose the path: categorical and discrete fields answer from
// their own values and value index, continuous ones from the histogram buckets of their
// statistics. Index -2 stands for a missing value, both when an index is read and when one is set
// on a categorical or discrete field. Label lists come with texts allocated by new[], so a list
// and its texts are deleted together.
bool isCategoricalKind(ZEL_FieldType t) { return t == ZEL_CATEGORICAL || t == ZEL_BINARY; }
bool isDiscreteKind(ZEL_FieldType t) {
    return isCategoricalKind(t) || t == ZEL_DISCRETE_NUMERIC || t == ZEL_NUMERIC;
}
bool isDiscreteNumeric(ZEL_FieldType t) { return t == ZEL_DISCRETE_NUMERIC || t == ZEL_NUMERIC; }

void deleteTexts(ZELArray<char*>* texts) {
    if (texts == nullptr) return;
    for (long i = 0; i < texts->size(); i++) delete[] texts->get(i);
    delete texts;
}

// Null both for a field that is not a ZELNumericField and for a numeric field without statistics,
// so callers need one test for the two cases.
const ZELContinuousStatistics* statisticsOf(const ZELField* field) {
    const auto* numeric = dynamic_cast<const ZELNumericField*>(field);
    return numeric != nullptr ? numeric->contStatistics : nullptr;
}

}   // namespace

ZELArray<char*>* zelNeuralTargetLabels(const ZELField* field) {
    if (field->type != ZEL_CONTINUOUS) {
        ZELArray<char*>* labels = field->getAllStringValues();
        // A null list becomes an empty one, so callers can loop over the result or append to it
        // without a test.
        return labels != nullptr ? labels : new ZELArray<char*>(nullptr, 0);
    }
    const ZELContinuousStatistics* stats = statisticsOf(field);
    // With -1 the case without statistics needs no branch of its own: the capacity becomes 0 and
    // the loop has no pass, so stats is not read when it is null. Four buckets give five limits, i
    // = 0 to 4.
    long n = stats != nullptr ? stats->numberOfBuckets : -1;
    auto labels = std::make_unique<ZELArray<char*>>(nullptr, n + 1 > 0 ? n + 1 : 0);
    const ZELArray<double>* limits = stats != nullptr ? stats->bucketLimits : nullptr;
    long explicitCount = limits != nullptr ? limits->size() : 0;
    for (long i = 0; i <= n; i++) {
        // With lowest limit 10, bucket width 5 and two explicit limits, i = 0 and 1 come from the
        // list, and i = 3 gives 10 + 3 x 5 = 25.
        double limit = i < explicitCount ? limits->get(i)
                                         : stats->lowestLimit + i * stats->bucketWidth;
        int ok = 0;
        ZELString text = ZELString::fromRealNLS(limit, ok, ZELString::getDefaultLocale(), 15, 100);
        labels->addAsLast(zelNewStr(text.c_str()));
    }
    return labels.release();
}

long zelNeuralClassIndex(const ZELField* field) {
    if (isDiscreteKind(field->type)) return field->getIndexValue();
    // Every type outside the discrete kinds arrives here, so a field that is not numeric leaves
    // with -2 through its null statistics.
    const ZELContinuousStatistics* stats = statisticsOf(field);
    double value = 0;
    if (stats == nullptr || !field->getRealValue(value)) return -2;
    long bucket = 0;
    stats->getHistoBucket(value, bucket);
    return bucket;
}

long zelNeuralCategoryCount(const ZELField* field) {
    if (field->type == ZEL_CONTINUOUS) {
        const ZELContinuousStatistics* stats = statisticsOf(field);
        return stats != nullptr ? stats->numberOfBuckets : 0;
    }
    if (isDiscreteNumeric(field->type)) {
        std::unique_ptr<ZELArray<double>> values(field->getAllRealValues());
        return values ? values->size() : 0;
    }
    ZELArray<char*>* texts = field->getAllStringValues();
    long count = texts != nullptr ? texts->size() : 0;
    // The list was fetched just for its size, which must be read before this call deletes it.
    deleteTexts(texts);
    return count;
}

long zelNeuralSetFieldValue(ZELField* field, const char* text) {
    if (isCategoricalKind(field->type)) {
        auto* categorical = dynamic_cast<ZELCategoricalField*>(field);
        if (categorical == nullptr) return -2;
        categorical->setValue(text);
        return categorical->getIndexValue();
    }
    if (isDiscreteNumeric(field->type)) {
        auto* numeric = dynamic_cast<ZELNumericField*>(field);
        if (numeric == nullptr) return -2;
        // Stays 0 for a null text, which therefore takes the same path as a text that is not a
        // number.
        int ok = 0;
        double v = text != nullptr ? zelStringToRealC(text, ok) : 0.0;
        if (!ok) {
            numeric->value = 0;
            numeric->validity = 0;
            return -2;
        }
        numeric->value = v;
        numeric->validity = 1;
        // The index is that of the value just stored, so value and validity have to be set before
        // this call.
        return numeric->getIndexValue();
    }
    return -2;
}

// Missing is passed on as index -2, so for categorical and discrete fields a hasValue of 0
// overrides whatever index holds.
void zelNeuralSetFieldValueByIndex(ZELField* field, int hasValue, long index) {
    if (isCategoricalKind(field->type)) {
        if (auto* categorical = dynamic_cast<ZELCategoricalField*>(field))
            categorical->setValueByIndex(hasValue ? index : -2);
        return;
    }
    auto* numeric = dynamic_cast<ZELNumericField*>(field);
    if (numeric == nullptr) return;
    if (isDiscreteNumeric(field->type)) {
        numeric->setValueByIndex(hasValue ? index : -2);
        return;
    }
    // The index itself becomes the value, 7 turning into 7.0, and hasValue is not consulted on
    // this path.
    numeric->value = static_cast<double>(index);
    numeric->validity = 1;
}

ZELField* zelNeuralCopyFieldAs(const ZELField* field, const char* name) {
    long width = field->getFieldWidth();
    ZELField* copy = nullptr;
    if (field->type == ZEL_CONTINUOUS || isDiscreteNumeric(field->type)) {
        auto numeric = std::make_unique<ZELNumericField>(name, width <= 2 ? 10 : width, field->type);
        if (isDiscreteNumeric(field->type)) {
            std::unique_ptr<ZELArray<double>> values(field->getAllRealValues());
            numeric->setValueRange(values.get());
        }
        copy = numeric.release();
    } else {
        ZELArray<char*>* texts = field->getAllStringValues();
        long longest = zelNeuralMaxLabelLength(texts);
        // With width 8 and a longest label of 12 the copy gets width 13. The replacement by 10
        // comes after this step, so labels of one character, which need just 2, also end at 10.
        if (longest + 1 > width) width = longest + 1;
        if (width <= 2) width = 10;
        auto categorical = std::make_unique<ZELCategoricalField>(
            name, width, field->type == ZEL_BINARY ? ZEL_BINARY : ZEL_CATEGORICAL);
        categorical->setValueRange(texts);
        deleteTexts(texts);
        copy = categorical.release();
    }
    copy->allValuesValid = 0;
    return copy;
}

// Lengths are in bytes without the terminating zero; an empty list or one of null entries gives 0.
long zelNeuralMaxLabelLength(const ZELArray<char*>* labels) {
    if (labels == nullptr) return 0;
    long longest = 0;
    for (long i = 0; i < labels->size(); i++) {
        const char* t = labels->get(i);
        if (t != nullptr && static_cast<long>(std::strlen(t)) > longest)
            longest = static_cast<long>(std::strlen(t));
    }
    return longest;
}

ZELArray<char*>* zelNeuralLabelsWithUnknown(const ZELField* field) {
    ZELArray<char*>* labels = field != nullptr ? zelNeuralTargetLabels(field) : nullptr;
    if (labels == nullptr) labels = new ZELArray<char*>(nullptr, 1);
    // Allocated with new[] because zelNeuralDeleteLabels frees each text with delete[]; a string
    // literal would break that. After three class labels the "?" has index 3.
    char* unknown = new char[2];
    unknown[0] = '?';
    unknown[1] = '\0';
    labels->addAsLast(unknown);
    return labels;
}

// The texts go first because their pointers are read from the list; null entries do no harm, as
// delete[] ignores null.
void zelNeuralDeleteLabels(ZELArray<char*>* labels) {
    if (labels == nullptr) return;
    for (long i = 0; i < labels->size(); ++i) delete[] labels->get(i);
    delete labels;
}
