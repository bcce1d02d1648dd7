// kernel/results/zel_basic_descr_stats_result.cc
// Fields, indicators, lookups, application checks, partition statistics and
// the loader of ZELDBasicDescrStatsResult. The PMML sections are in
// zel_pmml_sections.cc.
#include "kernel/results/zel_basic_descr_stats_result.h"

#include <cstring>
#include <sstream>
#include <string>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_basic_partition.h"
#include "kernel/results/zel_classification_result.h"
#include "kernel/results/zel_clustering_result.h"
#include "kernel/results/zel_prediction_result.h"
#include "kernel/results/zel_descr_stats_quant_result.h"

namespace {

bool sameName(const char* a, const char* b) {
    // A null name matches nothing, not even another null, so unnamed fields are never found by
    // name.
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

const char* fieldName(const ZELField* field) {
    // Gives message arguments an empty text in place of null for a missing field or name.
    return field != nullptr && field->name != nullptr ? field->name : "";
}

// The three overloads treat a null list as empty, which lets the loops below run over members that
// were never set.
long countOf(const ZELArray<ZELField*>* list) { return list != nullptr ? list->size() : 0; }
long countOf(const ZELArray<ZELNumericField*>* list) { return list != nullptr ? list->size() : 0; }
long countOf(const ZELArray<long>* list) { return list != nullptr ? list->size() : 0; }

short report(short severity, ZEL_Component component, long number, const char* arg1 = nullptr,
             const char* arg2 = nullptr, const char* arg3 = nullptr,
             const char* arg4 = nullptr, const char* arg5 = nullptr) {
    // Hands back the status of the message, so callers can report and return in one statement.
    return ZELMsg::getInstance().iexception(severity, component, number, arg1, arg2, arg3, arg4,
                                            arg5);
}

// The index of the first field of the name in a list; -1 when none.
template <class F>
long indexOfField(const ZELArray<F*>* fields, const char* name) {
    if (fields == nullptr || name == nullptr) return -1;
    for (long i = 0; i < fields->size(); ++i) {
        const F* field = fields->get(i);
        // Null entries are skipped but still counted, so the result is a true position that also
        // fits the parallel indicator list.
        if (field != nullptr && sameName(field->name, name)) return i;
    }
    return -1;
}

// The non-null fields of a list with their indicators (the indicator of a
// dropped field is dropped with it). A null indicator list gives one 0 per
// field.
template <class F>
void copyWithIndicators(const ZELArray<F*>* fields, const ZELArray<long>* indicators,
                        ZELArray<F*>*& fieldsOut, ZELArray<long>*& indicatorsOut) {
    long n = countOf(fields);
    fieldsOut = new ZELArray<F*>(nullptr, n);
    // What the source list answers for position -1 is carried over as the default value of the
    // copy.
    indicatorsOut = new ZELArray<long>(indicators != nullptr ? indicators->get(-1) : 0, n);
    for (long i = 0; i < n; ++i) {
        F* field = fields->get(i);
        if (field == nullptr) continue;
        fieldsOut->addAsLast(field);
        // Both lists grow together, so positions keep matching: fields A, null, B with indicators
        // 1, 2, 3 become A, B with 1, 3.
        indicatorsOut->addAsLast(indicators != nullptr ? indicators->get(i) : 0);
    }
}

}  // namespace

// ---- construction -------------------------------------------------------------

void ZELDBasicDescrStatsResult::initMembers() {
    // Only for construction: it overwrites pointers without freeing them. The nulls matter,
    // because resetMembers deletes whatever these members hold.
    ownedFields = nullptr;
    name = nullptr;
    version = 0.0;
    initialized = 0;
    discreteFields = nullptr;
    continuousFields = nullptr;
    discreteIndicators = nullptr;
    continuousIndicators = nullptr;
    partitions = nullptr;
    testNbContinuousFields = testNbDiscreteFields = testNbPartitions = -1;
    testContinuousCursor = testDiscreteCursor = testPartitionCursor = 0;
    outlierTreatment = ZEL_OUTLIERS_AS_IS;
    miningSettings = nullptr;
}

ZELDBasicDescrStatsResult::ZELDBasicDescrStatsResult() {
    ZELMsg::setNewHandler();
    initMembers();
    partitions = new ZELArray<ZELDBasicPartition*>(nullptr, 2);
}

ZELDBasicDescrStatsResult::ZELDBasicDescrStatsResult(short& status, const char* resultName,
                                                     const char* fileName) {
    ZELMsg::setNewHandler();
    initMembers();
    // initialized stays 0 in this form, so initialize can still supply the fields.
    name = zelNewStr(resultName);
    status = updateResultFile(fileName);
    partitions = new ZELArray<ZELDBasicPartition*>(nullptr, 2);
}

ZELDBasicDescrStatsResult::ZELDBasicDescrStatsResult(short& status, const char* fileName) {
    ZELMsg::setNewHandler();
    initMembers();
    // A result that comes from a file counts as initialized from the start, so a later call of
    // initialize is refused. partitions stays null here, which is why the methods below test it
    // before use.
    initialized = 1;
    status = updateResultFile(fileName);
}

ZELDBasicDescrStatsResult::ZELDBasicDescrStatsResult(short& status, const char* fileName,
                                                     std::ifstream& in)
    : ZELDBasicDescrStatsResult(status, fileName) {
    // resultFileName may not have been set when the file name was refused, so it is tested before
    // the open. The content is read only if the delegated constructor succeeded.
    if (resultFileName != nullptr) in.open(resultFileName, std::ios::in);
    if (status >= 0) status = checkResultLines(in);
}

ZELDBasicDescrStatsResult::ZELDBasicDescrStatsResult(short& status, std::istream& in,
                                                     const char* fileName)
    : ZELDBasicDescrStatsResult(status, fileName) {
    if (status >= 0) status = checkResultLines(in);
}

ZELDBasicDescrStatsResult::~ZELDBasicDescrStatsResult() { resetMembers(); }

// Frees what the result holds and nulls each pointer, so it can run again from resetResults or the
// destructor. It leaves initialized, version and the result file name as they are.
void ZELDBasicDescrStatsResult::resetMembers() {
    delete[] name;
    name = nullptr;
    // Only the list goes here. The fields are deleted through ownedFields, and those handed to
    // initialize, which never enter that list, stay with their caller.
    delete discreteFields;
    discreteFields = nullptr;
    delete continuousFields;
    continuousFields = nullptr;
    if (ownedFields != nullptr) {
        for (long i = ownedFields->size() - 1; i >= 0; --i) delete ownedFields->get(i);
        delete ownedFields;
        ownedFields = nullptr;
    }
    delete discreteIndicators;
    discreteIndicators = nullptr;
    delete continuousIndicators;
    continuousIndicators = nullptr;
    delete[] miningSettings;
    miningSettings = nullptr;
    if (partitions != nullptr) {
        // A partition takes itself out of the list when it is deleted.
        while (partitions->size() > 0) {
            ZELDBasicPartition* last = partitions->get(partitions->size() - 1);
            // The size is compared so that the loop always advances: an entry that did not remove
            // itself, such as a null one, is removed here.
            long before = partitions->size();
            delete last;
            if (partitions->size() == before) partitions->removeAtPosition(before - 1);
        }
        delete partitions;
        partitions = nullptr;
    }
}

// Leaves empty lists rather than null ones, ready to be filled again. The name, the settings and
// the indicator lists are gone afterwards, and indicators read as 0 until new ones are set.
short ZELDBasicDescrStatsResult::resetResults() {
    resetMembers();
    partitions = new ZELArray<ZELDBasicPartition*>(nullptr, 2);
    discreteFields = new ZELArray<ZELField*>(nullptr, 2);
    continuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
    ownedFields = new ZELArray<ZELField*>(nullptr, 2);
    return 0;
}

void ZELDBasicDescrStatsResult::updateName(const char* newName) {
    delete[] name;
    name = zelNewStr(newName);
}

short ZELDBasicDescrStatsResult::updateResultFile(const char* fileName) {
    // A refused name leaves the present one in place.
    if (fileName == nullptr || *fileName == '\0') {
        return report(-2, ZEL_DATA_ACCESS_API, 2024);
    }
    delete[] resultFileName;
    resultFileName = zelNewStr(fileName);
    return 0;
}

short ZELDBasicDescrStatsResult::setMiningSettings(const char* text) {
    delete[] miningSettings;
    miningSettings = zelNewStr(text);
    return 0;
}

// ---- fields and indicators ------------------------------------------------------

short ZELDBasicDescrStatsResult::initialize(const ZELArray<ZELNumericField*>* contFields,
                                            const ZELArray<ZELField*>* discFields,
                                            const ZELArray<long>* contIndicators,
                                            const ZELArray<long>* discIndicators) {
    // Works on copies of the lists and exchanges the members only after every check has passed, so
    // a failed call leaves the result unchanged and can be repeated. A second successful call is
    // not possible, because initialized is then set.
    if (initialized) return report(-2, ZEL_DATA_ACCESS_API, 2115, nameText());

    ZELArray<ZELNumericField*>* newContinuous = nullptr;
    ZELArray<long>* newContinuousIndicators = nullptr;
    ZELArray<ZELField*>* newDiscrete = nullptr;
    ZELArray<long>* newDiscreteIndicators = nullptr;
    copyWithIndicators(contFields, contIndicators, newContinuous, newContinuousIndicators);
    copyWithIndicators(discFields, discIndicators, newDiscrete, newDiscreteIndicators);
    // Has to run on each failing return below; it drops the copied lists, not the fields in them.
    auto discard = [&] {
        delete newContinuous;
        delete newContinuousIndicators;
        delete newDiscrete;
        delete newDiscreteIndicators;
    };

    // Each step runs only when the one before passed: the last message names
    // the first group of fields that failed.
    if (newContinuous->size() == 0 && newDiscrete->size() == 0) {
        discard();
        return report(-2, ZEL_DATA_ACCESS_API, 2068, nameText());
    }
    short status = 0;
    for (long i = 0; i < newDiscrete->size(); ++i) {
        const ZELField* field = newDiscrete->get(i);
        const ZELDiscreteStatistics* stats = field->getDiscrStatistics();
        // Each discrete field needs statistics, but only type 4 also needs them to be complete.
        // The loop goes on after a failure, so each bad field of the group gets its message.
        if (stats == nullptr) {
            status = zelWorseStatus(status, report(-2, ZEL_DATA_ACCESS_API, 2111, nameText(),
                                                   fieldName(field)));
        } else if (field->type == 4 && !stats->complete) {
            status = zelWorseStatus(status, report(-2, ZEL_DATA_ACCESS_API, 2114, nameText(),
                                                   fieldName(field)));
        }
    }
    if (status < 0) {
        discard();
        return status;
    }
    for (long i = 0; i < newContinuous->size(); ++i) {
        const ZELNumericField* field = newContinuous->get(i);
        const ZELContinuousStatistics* stats = field->contStatistics;
        // Either flag is enough for a continuous field; it fails only when the statistics are
        // absent or both flags are off.
        if (stats == nullptr) {
            status = zelWorseStatus(status, report(-2, ZEL_DATA_ACCESS_API, 2112, nameText(),
                                                   fieldName(field)));
        } else if (!stats->basicStatistics && !stats->countsInFirstPass) {
            status = zelWorseStatus(status, report(-2, ZEL_DATA_ACCESS_API, 2113, nameText(),
                                                   fieldName(field)));
        }
    }
    if (status < 0) {
        discard();
        return status;
    }

    // Frees the old list objects only; the fields they pointed to are left alone.
    delete continuousFields;
    delete discreteFields;
    delete continuousIndicators;
    delete discreteIndicators;
    continuousFields = newContinuous;
    discreteFields = newDiscrete;
    continuousIndicators = newContinuousIndicators;
    discreteIndicators = newDiscreteIndicators;
    initialized = 1;
    return 0;
}

short ZELDBasicDescrStatsResult::setFieldIndicators(const ZELArray<char*>* fieldNames,
                                                    long indicator) {
    short status = 0;
    for (long i = 0; fieldNames != nullptr && i < fieldNames->size(); ++i) {
        short s = setFieldIndicator(fieldNames->get(i), indicator);
        // A failure does not stop the loop, so the remaining names are still set. The status
        // returned is the last non-zero one, not the worst, and a null list gives 0.
        if (s != 0) status = s;
    }
    return status;
}

short ZELDBasicDescrStatsResult::setFieldIndicator(const char* fieldName, long indicator) {
    // Continuous fields are searched first, so a name present in both lists changes only the
    // continuous indicator.
    long index = findFirstIndexOfField(continuousFields, fieldName);
    ZELArray<long>** list = &continuousIndicators;
    if (index < 0) {
        index = findFirstIndexOfField(discreteFields, fieldName);
        list = &discreteIndicators;
    }
    if (index < 0) return reportFieldNotInResult(-2, fieldName);
    // Created on demand with default 0, so the fields that were not named keep reading as 0.
    if (*list == nullptr) *list = new ZELArray<long>(0, 2);
    (*list)->replaceAtPosition(index, indicator);
    return 0;
}

long ZELDBasicDescrStatsResult::discreteIndicator(long index) const {
    // Without a list each field counts as having indicator 0.
    return discreteIndicators != nullptr ? discreteIndicators->get(index) : 0;
}

long ZELDBasicDescrStatsResult::continuousIndicator(long index) const {
    return continuousIndicators != nullptr ? continuousIndicators->get(index) : 0;
}

short ZELDBasicDescrStatsResult::reportFieldNotInResult(short severity,
                                                        const char* field) const {
    // The severity is left to the caller: setting an indicator passes -2 and fails, while the
    // application check passes 1 for an input the result does not know.
    return report(severity, ZEL_RESULT_API, 2118, field != nullptr ? field : "", nameText());
}

short ZELDBasicDescrStatsResult::reportMissingElement(const char* tag) const {
    return report(-2, ZEL_RESULT_API, 2509, tag);
}

short ZELDBasicDescrStatsResult::reportUnreadableArray(const char* what, const char* fieldName) const {
    return report(-2, ZEL_RESULT_API, 2511, what, fieldName != nullptr ? fieldName : "");
}

const ZELField* ZELDBasicDescrStatsResult::findFieldByIndicator(int indicator) const {
    for (long i = 0; i < countOf(continuousFields); ++i) {
        // Fields without an indicator list read as 0, so a search for 0 can return the first
        // continuous field even if no indicator was ever set.
        if (continuousIndicator(i) == indicator) return continuousFields->get(i);
    }
    for (long i = 0; i < countOf(discreteFields); ++i) {
        if (discreteIndicator(i) == indicator) return discreteFields->get(i);
    }
    return nullptr;
}

const ZELField* ZELDBasicDescrStatsResult::findFieldByName(const char* fieldName) const {
    // Discrete fields take precedence here, the reverse of setFieldIndicator, which matters only
    // for a name that is in both lists.
    long index = findFirstIndexOfField(discreteFields, fieldName);
    if (index >= 0) return discreteFields->get(index);
    index = findFirstIndexOfField(continuousFields, fieldName);
    if (index >= 0) return continuousFields->get(index);
    return nullptr;
}

long ZELDBasicDescrStatsResult::findFirstIndexOfField(const ZELArray<ZELField*>* fields,
                                                      const char* fieldName) const {
    return indexOfField(fields, fieldName);
}

long ZELDBasicDescrStatsResult::findFirstIndexOfField(const ZELArray<ZELNumericField*>* fields,
                                                      const char* fieldName) const {
    return indexOfField(fields, fieldName);
}

// ---- statistics -----------------------------------------------------------------

int ZELDBasicDescrStatsResult::basicStatsComplete(int reportIt) const {
    // Stops at the first incomplete field, so at most one message is reported. A null entry counts
    // as incomplete, and a result without fields counts as complete.
    for (long i = 0; i < countOf(discreteFields); ++i) {
        const ZELField* field = discreteFields->get(i);
        const ZELDiscreteStatistics* stats = field != nullptr ? field->getDiscrStatistics() : nullptr;
        if (stats == nullptr || !stats->complete) {
            if (reportIt) report(-2, ZEL_DATA_ACCESS_API, 2025, nameText(), fieldName(field));
            return 0;
        }
    }
    for (long i = 0; i < countOf(continuousFields); ++i) {
        const ZELNumericField* field = continuousFields->get(i);
        const ZELContinuousStatistics* stats = field != nullptr ? field->contStatistics : nullptr;
        // Stricter than initialize, which also accepts a continuous field that has only
        // countsInFirstPass.
        if (stats == nullptr || !stats->basicStatistics) {
            if (reportIt) report(-2, ZEL_DATA_ACCESS_API, 2025, nameText(), fieldName(field));
            return 0;
        }
    }
    return 1;
}

short ZELDBasicDescrStatsResult::updateStatistics(long partitionIndex) {
    long count = partitions != nullptr ? partitions->size() : 0;
    // Valid indexes run from 0 to count - 1; without a partition list count is 0 and each index is
    // refused. A null entry inside the range is skipped and still gives 0.
    if (partitionIndex < 0 || partitionIndex >= count) {
        ZELString index = ZELString::fromInt(partitionIndex);
        ZELString partitionCount = ZELString::fromInt(count);
        return report(-2, ZEL_DATA_ACCESS_API, 2027, index.c_str(), partitionCount.c_str());
    }
    ZELDBasicPartition* partition = partitions->get(partitionIndex);
    if (partition != nullptr) partition->updateStatistics();
    return 0;
}

short ZELDBasicDescrStatsResult::completeStatistics() {
    for (long i = 0; partitions != nullptr && i < partitions->size(); ++i) {
        ZELDBasicPartition* partition = partitions->get(i);
        if (partition != nullptr) partition->completeStatistics();
    }
    return 0;
}

long ZELDBasicDescrStatsResult::getTotalFrequency() const {
    long total = 0;
    for (long i = 0; i < countOf(discreteFields); ++i) {
        const ZELField* field = discreteFields->get(i);
        const ZELDiscreteStatistics* stats = field != nullptr ? field->getDiscrStatistics() : nullptr;
        // Takes the largest frequency instead of a sum: fields with 100, 98 and 100 give 100.
        // Fields without statistics are passed over, and 0 is left when none has any.
        if (stats != nullptr && stats->totalFrequency > total) total = stats->totalFrequency;
    }
    for (long i = 0; i < countOf(continuousFields); ++i) {
        const ZELNumericField* field = continuousFields->get(i);
        const ZELContinuousStatistics* stats = field != nullptr ? field->contStatistics : nullptr;
        if (stats != nullptr && stats->totalFrequency > total) total = stats->totalFrequency;
    }
    return total;
}

// Estimates the size of the result from its names, values and counts without writing it, so it is
// cheaper than saveToBuffer but not exact.
long ZELDBasicDescrStatsResult::getResultSize() const {
    auto textSize = [](const char* text) { return text != nullptr ? long(std::strlen(text)) : 0L; };
    // Width allowed for one count: the digits of the total frequency plus one, so 12345 gives 6.
    const long f = long(ZELString::fromInt(getTotalFrequency()).length()) + 1;
    const long p = partitions != nullptr ? partitions->size() : 0;

    // With 2 partitions, 3 discrete and 1 continuous indicators the fixed part is 14 * (2 + 3 + 1
    // + 3) = 126, on top of the name and 1.
    long size = textSize(name) + 1 +
                14 * (p + countOf(discreteIndicators) + countOf(continuousIndicators) + 3);
    for (long i = 0; i < p; ++i) {
        const ZELDBasicPartition* partition = partitions->get(i);
        size += (partition != nullptr ? textSize(partition->name) : 0) + 1;
    }
    // One count for the whole result and one for each partition: 2 partitions at width 6 add 18.
    size += (p + 1) * f;
    for (long i = 0; i < countOf(discreteFields); ++i) {
        const ZELField* field = discreteFields->get(i);
        if (field == nullptr) continue;
        size += textSize(field->name) + 31;
        ZELArray<char*>* values = field->getAllStringValues();
        long nbValues = values != nullptr ? values->size() : 0;
        for (long v = 0; v < nbValues; ++v) size += textSize(values->get(v)) + 1;
        // The value and description lists are handed out to this method, which must release them
        // with their texts.
        deleteStringvalArray(values);
        ZELArray<char*>* descriptions = const_cast<ZELField*>(field)->getAllDescriptionsOnly();
        for (long d = 0; descriptions != nullptr && d < descriptions->size(); ++d)
            size += textSize(descriptions->get(d)) + 1;
        deleteStringvalArray(descriptions);
        // One count per value and one extra, for the whole and each partition: 4 values, 2
        // partitions and width 6 give 5 * 3 * 6 = 90.
        size += (nbValues + 1) * (p + 1) * f;
    }
    for (long i = 0; i < countOf(continuousFields); ++i) {
        const ZELNumericField* field = continuousFields->get(i);
        if (field == nullptr) continue;
        long buckets = field->contStatistics != nullptr ? field->contStatistics->numberOfBuckets : 0;
        // With 10 buckets, 2 partitions and width 6 this adds 3 + 12 * 34 * 3 + 112 + 98 = 1437
        // and the length of the name.
        size += textSize(field->name) + 3 + (buckets + 2) * (f + 28) * (p + 1) + 56 * p + 98;
    }
    return size;
}

short ZELDBasicDescrStatsResult::saveToBuffer(char*& buffer, long& length) const {
    std::ostringstream text;
    // The classic locale keeps the decimal point and leaves out digit grouping, whatever global
    // locale the process has set.
    text.imbue(std::locale::classic());
    text.precision(16);
    text << '\n';
    short status = 0;
    {
        // The inner block ends the XML writer before the text is taken, so anything it still
        // writes on destruction is included.
        ZELUXMLostream out(text);
        status = saveResultsXML(out);
    }
    std::string written = text.str();
    // Counts the closing zero byte, so 100 characters give 101. The buffer is allocated even when
    // saving failed, and the caller has to delete[] it in either case.
    length = static_cast<long>(written.size()) + 1;
    buffer = new char[length];
    std::memcpy(buffer, written.c_str(), written.size() + 1);
    // A failed string stream turns success into -2, but does not replace a status the writer has
    // already returned.
    if (status == 0 && !text) status = -2;
    return status;
}

// ---- field checks -----------------------------------------------------------------

short ZELDBasicDescrStatsResult::checkTypeAndSetDiscrStats(ZELField* field,
                                                           const ZELField* modelField,
                                                           int setStatistics,
                                                           int withoutCounts) const {
    // Adapts the caller's field to the model before the types are compared. The change stays in
    // the field, even when setStatistics is 0.
    if (field->type == ZEL_NUMERIC && modelField->type == ZEL_DISCRETE_NUMERIC) {
        field->type = ZEL_DISCRETE_NUMERIC;
    }
    if (field->type != modelField->type) {
        return report(-2, ZEL_KERNEL, 2117, fieldName(field));
    }
    if (!setStatistics) return 0;

    short status = 0;
    // Types 0 and 5 carry their range as texts, the others as numbers; the list fetched from the
    // model is released right after the range is set.
    if (field->type == 0 || field->type == 5) {
        ZELCategoricalField* categorical = dynamic_cast<ZELCategoricalField*>(field);
        ZELArray<char*>* values = modelField->getAllStringValues();
        if (categorical != nullptr) categorical->setValueRange(values);
        deleteStringvalArray(values);
    } else {
        ZELNumericField* numeric = dynamic_cast<ZELNumericField*>(field);
        ZELArray<double>* values = modelField->getAllRealValues();
        if (numeric != nullptr) numeric->setValueRange(values);
        delete values;
    }
    const ZELDiscreteStatistics* stats = modelField->getDiscrStatistics();
    // The range is already in place when the counts arrive. With withoutCounts the field gets the
    // model's values but none of its frequencies.
    if (!withoutCounts && stats != nullptr) status = field->setStatistics(*stats);
    // Closed even if setting the statistics failed, so the field leaves here with a fixed range in
    // both cases.
    field->closeValueRange();
    return status;
}

short ZELDBasicDescrStatsResult::checkTypeAndSetContStats(ZELField* field,
                                                          const ZELNumericField* modelField,
                                                          int setStatistics,
                                                          int resetStatistics) const {
    ZELNumericField* numeric = dynamic_cast<ZELNumericField*>(field);
    // Converted before the comparison below; numeric and field are the same object, so field->type
    // already shows the new type there.
    if (numeric != nullptr && numeric->type == 4) numeric->forceContinuous();
    if (numeric == nullptr || field->type != modelField->type) {
        return report(-2, ZEL_KERNEL, 2117, fieldName(field));
    }
    if (setStatistics && modelField->contStatistics != nullptr) {
        numeric->setStatistics(*modelField->contStatistics);
        // The statistics are copied first and then reset in the copy; the model's own are const
        // here and stay untouched. The discrete check treats the same request differently and
        // skips the copy.
        if (resetStatistics && numeric->contStatistics != nullptr) numeric->contStatistics->resetAll();
    }
    return 0;
}

short ZELDBasicDescrStatsResult::checkFieldsForApplication(ZELArray<ZELField*>* inputFields,
                                                           ZELArray<ZELField*>*& discreteOut,
                                                           ZELArray<ZELNumericField*>*& numericOut,
                                                           int setStatistics,
                                                           int resetStatistics) {
    // Set first, so both outputs are defined on each return path.
    discreteOut = nullptr;
    numericOut = nullptr;
    if (!initialized) return report(-2, ZEL_DATA_ACCESS_API, 2116, nameText(), "");

    const long nbDiscrete = countOf(discreteFields);
    const long nbContinuous = countOf(continuousFields);
    // An output list exists only if the result has fields of that kind, so callers must expect
    // null. The loops below add to a list only when its count is above 0. The lists outlive a
    // failing status and hold pointers to the caller's fields.
    if (nbDiscrete > 0) discreteOut = new ZELArray<ZELField*>(nullptr, nbDiscrete);
    if (nbContinuous > 0) numericOut = new ZELArray<ZELNumericField*>(nullptr, nbContinuous);
    if (discreteIndicators == nullptr) discreteIndicators = new ZELArray<long>(nbDiscrete, 2);
    if (continuousIndicators == nullptr) continuousIndicators = new ZELArray<long>(nbContinuous, 2);

    const long nbInputs = inputFields != nullptr ? inputFields->size() : 0;
    auto firstInput = [&](const char* modelName) -> ZELField* {
        for (long j = 0; j < nbInputs; ++j) {
            ZELField* input = inputFields->get(j);
            // The first input of a name is the one used; later ones of the same name are only
            // warned about in the last loop.
            if (input != nullptr && sameName(input->name, modelName)) return input;
        }
        return nullptr;
    };

    short status = 0;
    for (long i = 0; i < nbDiscrete; ++i) {
        const ZELField* model = discreteFields->get(i);
        // A negative indicator takes the model field out of the check, so no input is required for
        // it.
        if (model == nullptr || discreteIndicators->get(i) < 0) continue;
        ZELField* input = firstInput(model->name);
        if (input == nullptr) {
            // A missing input is an error, but the loop continues so that each missing field is
            // named in a single call.
            status = zelWorseStatus(status, report(-2, ZEL_KERNEL, 2120, fieldName(model)));
            continue;
        }
        short s = checkTypeAndSetDiscrStats(input, model, setStatistics, resetStatistics);
        // Only inputs that passed are listed, so after a failure positions in the output need not
        // match those in discreteFields.
        if (s == 0) discreteOut->addAsLast(input);
        status = zelWorseStatus(status, s);
    }
    for (long i = 0; i < nbContinuous; ++i) {
        const ZELNumericField* model = continuousFields->get(i);
        if (model == nullptr || continuousIndicators->get(i) < 0) continue;
        ZELField* input = firstInput(model->name);
        if (input == nullptr) {
            status = zelWorseStatus(status, report(-2, ZEL_KERNEL, 2120, fieldName(model)));
            continue;
        }
        short s = checkTypeAndSetContStats(input, model, setStatistics, resetStatistics);
        ZELNumericField* numeric = dynamic_cast<ZELNumericField*>(input);
        if (s == 0 && numeric != nullptr) numericOut->addAsLast(numeric);
        status = zelWorseStatus(status, s);
    }

    // Now the other direction: inputs the result does not use. These messages have severity 1,
    // unlike the -2 used above for required fields.
    for (long j = 0; j < nbInputs; ++j) {
        const ZELField* input = inputFields->get(j);
        if (input == nullptr) continue;
        bool seenBefore = false;
        for (long k = 0; k < j && !seenBefore; ++k) {
            const ZELField* earlier = inputFields->get(k);
            // Compares with all earlier inputs, so for AGE, CITY, AGE only the third one is
            // reported as a repetition, and it is not examined further.
            seenBefore = earlier != nullptr && sameName(earlier->name, input->name);
        }
        if (seenBefore) {
            status = zelWorseStatus(status, report(1, ZEL_KERNEL, 2216, fieldName(input)));
            continue;
        }
        long d = findFirstIndexOfField(discreteFields, input->name);
        if (d >= 0 && discreteIndicators->get(d) >= 0) continue;
        long c = findFirstIndexOfField(continuousFields, input->name);
        if (c < 0) {
            status = zelWorseStatus(status, reportFieldNotInResult(1, fieldName(input)));
        } else if (continuousIndicators->get(c) < 0) {
            status = zelWorseStatus(status, report(1, ZEL_RESULT_API, 2119, fieldName(input)));
        }
    }
    return status;
}

short ZELDBasicDescrStatsResult::checkPredictedField(ZELField* field, int setStatistics,
                                                     int resetStatistics) {
    const char* wanted = field != nullptr ? field->name : nullptr;
    auto isTarget = [](long indicator) {
        // Being in the result is not enough: the field must also carry one of these two
        // indicators, or it ends in message 2125.
        return indicator == ZEL_USAGE_PREDICTED || indicator == ZEL_USAGE_CLASS;
    };
    long d = findFirstIndexOfField(discreteFields, wanted);
    // A discrete field that is no target does not end the search; the same name may still be found
    // among the continuous fields.
    if (d >= 0 && isTarget(discreteIndicator(d))) {
        return checkTypeAndSetDiscrStats(field, discreteFields->get(d), setStatistics,
                                         resetStatistics);
    }
    long c = findFirstIndexOfField(continuousFields, wanted);
    if (c >= 0 && continuousIndicators != nullptr && isTarget(continuousIndicators->get(c))) {
        return checkTypeAndSetContStats(field, continuousFields->get(c), setStatistics,
                                        resetStatistics);
    }
    return report(-2, ZEL_RESULT_API, 2125, wanted != nullptr ? wanted : "");
}

short ZELDBasicDescrStatsResult::checkFieldsForStatistic(const ZELArray<ZELField*>* fields) const {
    short status = 0;
    for (long i = 0; fields != nullptr && i < fields->size(); ++i) {
        ZELField* field = fields->get(i);
        if (field == nullptr) continue;
        short s;
        long d = findFirstIndexOfField(discreteFields, field->name);
        long c = d < 0 ? findFirstIndexOfField(continuousFields, field->name) : -1;
        if (d >= 0) {
            // Always copies the statistics and never resets them, so the given fields leave with
            // the result's values and counts. Discrete fields are searched first.
            s = checkTypeAndSetDiscrStats(field, discreteFields->get(d), 1, 0);
        } else if (c >= 0) {
            s = checkTypeAndSetContStats(field, continuousFields->get(c), 1, 0);
        } else {
            s = reportFieldNotInResult(-2, field->name);
        }
        // Goes on after a failure, and the last non-zero status is the one returned.
        if (s != 0) status = s;
    }
    return status;
}

// ---- loading and messages -------------------------------------------------------

short ZELDBasicDescrStatsResult::load(const char* fileName, ZELDBasicDescrStatsResult*& result,
                                      ZEL_ResultType& type) {
    // Cleared before the first check, so a failing call never leaves an old pointer with the
    // caller. type is written only once the file is open.
    result = nullptr;
    if (fileName == nullptr || *fileName == '\0') return report(-2, ZEL_DATA_ACCESS_API, 2024);
    std::ifstream in(fileName, std::ios::in | std::ios::binary);
    if (!in) return report(-2, ZEL_DATA_ACCESS_API, 2038, fileName);
    type = getResultType(in);
    // Closed before the result is built, because each constructor below is given the file name and
    // not this stream.
    in.close();
    // Each family's result builds itself from the file; a type without such
    // a class gives no result.
    short status = 0;
    // The type selects the class: 4 to 9 classification, 10 to 15 clustering, 16 to 19 prediction.
    // Any type outside these and the two quantile ones returns status 0 with a null result, so
    // callers have to test the pointer as well.
    if (type >= 4 && type <= 9) {
        result = new ZELDClassificationResult(status, fileName);
    } else if (type >= 10 && type <= 15) {
        result = new ZELDClusteringResult(status, fileName);
    } else if (type >= 16 && type <= 19) {
        result = new ZELDPredictionResult(status, fileName);
    } else if (type == ZEL_QUANTILE_STATISTICS_RESULT || type == ZEL_QUANTILE_STATISTICS_RESULT2) {
        result = new ZELDDescrStatsQuantResult(status, fileName);
    }
    // A result whose reading failed never reaches the caller half-read.
    if (status < 0) {
        delete result;
        result = nullptr;
    }
    return status;
}

short ZELDBasicDescrStatsResult::exceptionRead(const char* text, long position) {
    // Joins the text and the position into a single message argument: "abc" at 17 becomes "abc
    // (17)".
    std::string argument = std::string(text != nullptr ? text : "") + "  (" +
                           ZELString::fromInt(position).c_str() + ")";
    return report(-2, ZEL_DATA_ACCESS_API, 2038, argument.c_str());
}

short ZELDBasicDescrStatsResult::exceptionMessageNL(const char* text) const {
    // The status comes from the message itself, so a reader can return this call directly; a null
    // text is reported as an empty one.
    return report(-2, ZEL_DATA_ACCESS_API, 2213, text != nullptr ? text : "");
}
