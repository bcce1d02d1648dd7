// kernel/results/zel_basic_descr_stats_result.h
// ZELDBasicDescrStatsResult, the common base of every mining result whose
// fields carry descriptive statistics (clustering, classification, value
// prediction, quantile statistics, and the neural results of the engines).
//
// It holds the model's fields, discrete and continuous, each with a usage
// indicator, the result name, the mining settings, the outlier treatment and
// the partitions (clusters, regions, quantile partitions) with their
// statistics. Engines that open a model call
// readDataDictionaryMiningSchemaModelStats and then checkFieldsForApplication
// (or checkPredictedField), which match their input fields by name and type
// to the model's fields and hand them the model's value ranges and
// statistics.
//
// Usage indicators (one long per field, parallel to the field lists):
//   0 or more active, -1 supplementary, -2 predicted, -3 group, -4 class.
// A missing indicator list reads as "every field active".
//
// PMML (written and read by the members of the "PMML common sections" group
// below, in zel_pmml_sections.cc):
//   DataDictionary  numberOfFields; DataField name, optype ("categorical" with
//                   x-isNumeric="1" for a discrete numeric field, or
//                   "continuous"); Value value [displayValue]
//   MiningSchema    MiningField name [usageType] [outliers lowValue highValue]
//   ModelStats      UnivariateStats field: Counts, then DiscrStats/Array or
//                   NumericInfo, ContStats with Interval and Array elements
//   Partition       name size; PartitionFieldStats field: Counts, Arrays
//
// Ownership: the result owns its name, mining settings, indicator lists,
// partitions, the owned-fields list and the fields in it (fields it created
// itself when reading a file or PMML). The two field lists are owned as lists
// only: fields handed in by initialize stay the caller's.
// Field names are compared byte for byte. A result is used by one thread at a
// time.
#ifndef ZEL_BASIC_DESCR_STATS_RESULT_H
#define ZEL_BASIC_DESCR_STATS_RESULT_H

#include <fstream>
#include <istream>

#include "kernel/foundation/zel_array.h"
#include "kernel/results/zel_result.h"
#include "kernel/foundation/zel_export.h"

class ZELField;
class ZELNumericField;
class ZELDiscreteStatistics;
class ZELContinuousStatistics;
class ZELDNormalizedField;
class ZELDBasicPartition;

// How outliers of the continuous fields are treated (MiningField "outliers").
enum ZEL_OutlierTreatment : int {
    ZEL_OUTLIERS_AS_IS = 0,
    ZEL_OUTLIERS_AS_MISSING_VALUES = 2,   // "asMissingValues"
    ZEL_OUTLIERS_AS_EXTREME_VALUES = 3,   // "asExtremeValues"
};

// Usage indicators of a result's fields.
enum : long {
    ZEL_USAGE_ACTIVE = 0,
    ZEL_USAGE_SUPPLEMENTARY = -1,
    ZEL_USAGE_PREDICTED = -2,
    ZEL_USAGE_GROUP = -3,
    ZEL_USAGE_CLASS = -4,
};

// Marks a literal passed as a message or attribute text; no effect.
inline char* ZELTEXT(char* text) { return text; }
inline const char* ZELTEXT(const char* text) { return text; }

// Write a PMML Array of type "int", "real" or "string": n, type, and one
// blank before each entry. A string entry is written between double quotes,
// a double quote inside it as \" (which the reader turns back into a quote).
// An entry that ends with a backslash, or holds one before a double quote,
// cannot be quoted so: it is written bare when it is one word of visible
// ASCII characters without quotes. 0, or -2 (nothing is written) for a null
// array or an entry that cannot be written in a form that reads back.
ZEL_EXPORT short writeArray(ZELUXMLostream& out, const ZELArray<long>* array);
ZEL_EXPORT short writeArray(ZELUXMLostream& out, const ZELArray<double>* array);
ZEL_EXPORT short writeArray(ZELUXMLostream& out, const ZELArray<char*>* array);

class ZEL_EXPORT ZELDBasicDescrStatsResult : public ZELDResult {
public:
    // Empty result bound to a name (may be null) and a result file name; a
    // null or empty file name gives message 2024 and status -2. Not
    // initialized; partition list empty.
    ZELDBasicDescrStatsResult(short& status, const char* name, const char* resultFileName);
    // Bound to a result file that a derived class reads: initialized at once,
    // no partition list. 2024 for a null or empty file name.
    ZELDBasicDescrStatsResult(short& status, const char* resultFileName);
    // The same, and opens the stream on the file for reading.
    ZELDBasicDescrStatsResult(short& status, const char* resultFileName, std::ifstream& in);
    // The same as the file-name form; reading the stream is the derived
    // class's work.
    ZELDBasicDescrStatsResult(short& status, std::istream& in, const char* resultFileName);
    ~ZELDBasicDescrStatsResult() override;

    // Writes the result as a stand-alone PMML document: declaration, PMML
    // version 1.1 holding Header, DataDictionary and BivariateStats (modelName)
    // holding MiningSchema and ModelStats. 0, or the worse of the
    // DataDictionary's and the ModelStats' statuses (-2 for incomplete
    // statistics: the document is finished without ModelStats), or -2 when the
    // file cannot be written.
    virtual short saveModelXML(const char* fileName) const;

    void updateName(const char* newName);       // a copy; null clears it
    short updateResultFile(const char* fileName);   // 0, or -2 with 2024
    short setMiningSettings(const char* text);  // a copy; null clears it; 0

    // Hands the result the fields of a mining run. Null entries are dropped
    // together with their indicators; a null indicator list gives every field
    // indicator 0. Fails with -2, leaving the result unchanged: 2115 when
    // already initialized; 2068 without any field; 2111/2114 for a discrete
    // field without (complete) statistics; 2112/2113 for a continuous field
    // without (basic) statistics.
    short initialize(const ZELArray<ZELNumericField*>* continuousFields,
                     const ZELArray<ZELField*>* discreteFields,
                     const ZELArray<long>* continuousIndicators,
                     const ZELArray<long>* discreteIndicators);

    // Sets the usage indicator of each named field; 0, or the status of the
    // last name that failed.
    short setFieldIndicators(const ZELArray<char*>* fieldNames, long indicator);
    // 0, or -2 with 2118 (nothing changes) for a name in neither list.
    short setFieldIndicator(const char* fieldName, long indicator);

    // The first continuous field with that indicator, else the first discrete
    // one; null when none.
    const ZELField* findFieldByIndicator(int indicator) const;
    // The discrete field of that name, else the continuous one; null when none.
    const ZELField* findFieldByName(const char* fieldName) const;

    // 1 when every field has complete statistics; else 0, with message 2025
    // naming the first incomplete field when report is set.
    int basicStatsComplete(int report) const;

    // Adds the current record to the statistics of a partition; -2 with 2027
    // for an index out of range.
    short updateStatistics(long partitionIndex);
    // Completes the statistics of every partition; 0.
    short completeStatistics();
    // The largest total count among the fields' statistics; 0 without fields.
    long getTotalFrequency() const;
    // An estimate, in bytes, of the statistics text of the result.
    long getResultSize() const;

    // Gives each field the value range and statistics of the result's field
    // of the same name and type; 0 or the status of the last failing field
    // (2117 type mismatch, 2118 not in the result).
    short checkFieldsForStatistic(const ZELArray<ZELField*>* fields) const;

    // Matches the input fields to the active model fields by name and type.
    // Matched input fields get the model field's value range and statistics
    // (setStatistics; resetStatistics empties the copied continuous counts,
    // keeping the layout) and go into the new output lists, which the caller
    // owns (not the fields in them); a list is null when the result has no
    // field of that kind. Errors: 2116 not initialized, 2120 an active model
    // field missing among the inputs, 2117 type mismatch. Warnings: 2118 an
    // input that is no continuous model field (also an inactive discrete
    // one), 2119 an inactive continuous model field, 2216 a duplicate input
    // name. Answers the worst of them.
    short checkFieldsForApplication(ZELArray<ZELField*>* inputFields,
                                    ZELArray<ZELField*>*& discreteFields,
                                    ZELArray<ZELNumericField*>*& numericFields,
                                    int setStatistics, int resetStatistics);
    // Matches a field to the result's predicted or class field (indicator -2
    // or -4) of that name; -2 with 2125 when there is none.
    short checkPredictedField(ZELField* field, int setStatistics, int resetStatistics);

    // Opens an old result file, recognises its result type and builds the
    // result of that family, which the caller owns. A type of no family known
    // here leaves result null and answers 0. -2 with 2024 (no file name) or
    // 2038 (the file cannot be opened).
    static short load(const char* fileName, ZELDBasicDescrStatsResult*& result,
                      ZEL_ResultType& type);

    // Writes the NormDiscrete or NormContinuous element of a normalized
    // field; 1 (nothing written) when it has no field.
    short writeNormalizedField(ZELUXMLostream& out, const ZELDNormalizedField* field) const;
    short writeDataDictionary(ZELUXMLostream& out) const;   // 0, or -2 (2213, stream failed)
    short writeMiningSchema(ZELUXMLostream& out) const;     // 0

    // ---- members, read and written directly by the engines --------------------

    ZELArray<ZELField*>* ownedFields;           // fields the result created; owned with them
    char* name;                                 // result (model) name
    double version;                             // format version of the old result file read
    int initialized;
    ZELArray<ZELField*>* discreteFields;        // types 0, 5 and discrete numeric, model order
    ZELArray<ZELNumericField*>* continuousFields;
    ZELArray<long>* discreteIndicators;         // parallel to discreteFields
    ZELArray<long>* continuousIndicators;       // parallel to continuousFields
    ZELArray<ZELDBasicPartition*>* partitions;  // owned, in insertion order
    // Field and partition counts and iteration state of the field-pair tests.
    long testNbContinuousFields;
    long testNbDiscreteFields;
    long testNbPartitions;
    long testContinuousCursor;
    long testDiscreteCursor;
    long testPartitionCursor;
    ZEL_OutlierTreatment outlierTreatment;
    char* miningSettings;

protected:
    ZELDBasicDescrStatsResult();

    void resetMembers();    // frees everything the result owns; all becomes null
    short resetResults();   // resetMembers, then new empty lists; 0

    long findFirstIndexOfField(const ZELArray<ZELField*>* fields, const char* fieldName) const;
    long findFirstIndexOfField(const ZELArray<ZELNumericField*>* fields,
                               const char* fieldName) const;

    short checkTypeAndSetDiscrStats(ZELField* field, const ZELField* modelField,
                                    int setStatistics, int withoutCounts) const;
    short checkTypeAndSetContStats(ZELField* field, const ZELNumericField* modelField,
                                   int setStatistics, int resetStatistics) const;

    // The ModelStats element as text in a new buffer (delete[] by the caller),
    // after a line break and ended by a zero byte; length counts the buffer's
    // bytes. The status of saveResultsXML; the buffer is made in any case.
    short saveToBuffer(char*& buffer, long& length) const;

    // -2 after message 2038 with "<text>  (<position>)".
    short exceptionRead(const char* text, long position);
    // -2 after message 2213 with the text (a line break cannot be written).
    short exceptionMessageNL(const char* text) const;

    // ---- PMML common sections -------------------------------------------------
    short writeFieldUsageType(ZELUXMLostream& out, long indicator) const;
    short writeOutlierTreatment(ZELUXMLostream& out, ZEL_OutlierTreatment treatment) const;
    long cvtFieldUsageType(const char* usageType, const char* qualifier) const;
    ZEL_OutlierTreatment cvtOutlierTreatment(const char* text);

    short readDataDictionary(ZELDOMDocument& doc, DOM_Element element);
    short readMiningSchema(ZELDOMDocument& doc, DOM_Element element);
    short readDataDictionaryMiningSchemaModelStats(ZELDOMDocument& doc);

    short saveResultsXML(ZELUXMLostream& out) const;
    short writeUnivarStatsDiscr(ZELUXMLostream& out, const ZELField* field,
                                const ZELDiscreteStatistics* statistics) const;
    short writeUnivarStatsCont(ZELUXMLostream& out, const ZELNumericField* field,
                               const ZELContinuousStatistics* statistics) const;
    short writeAggregateXML(ZELUXMLostream& out, const ZELDiscreteStatistics* statistics) const;
    short writeAggregateXML(ZELUXMLostream& out, const ZELContinuousStatistics* statistics) const;
    short saveNumericInfoXML(ZELUXMLostream& out, const ZELContinuousStatistics* statistics) const;
    short saveContStatsXML(ZELUXMLostream& out, const ZELContinuousStatistics* statistics) const;
    long writeBucketLimitIntervals(ZELUXMLostream& out,
                                   const ZELContinuousStatistics* statistics) const;
    short saveContStatsMoments(ZELUXMLostream& out, long lastInterval,
                               const ZELContinuousStatistics* statistics) const;
    short writeDiscrFreqXML(ZELUXMLostream& out, const ZELDiscreteStatistics* statistics) const;
    short writeContFreqXML(ZELUXMLostream& out, const ZELContinuousStatistics* statistics) const;
    void savePartitionXML(ZELUXMLostream& out, const ZELDBasicPartition* partition) const;

    short readModelStats(ZELDOMDocument& doc, DOM_Element element);
    ZELDiscreteStatistics* readUnivariateStatsDiscr(ZELDOMDocument& doc, DOM_Element element) const;
    ZELContinuousStatistics* readUnivariateStatsCont(ZELDOMDocument& doc, DOM_Element element) const;
    short readInterval(ZELDOMDocument& doc, DOM_Element element, double& leftMargin,
                       double& rightMargin) const;
    short readPartitionXML(ZELDOMDocument& doc, DOM_Element element,
                           ZELArray<ZELDiscreteStatistics*>* discreteStatistics,
                           ZELArray<ZELContinuousStatistics*>* continuousStatistics);

private:
    void initMembers();
    const char* nameText() const { return name != nullptr ? name : ""; }
    long discreteIndicator(long index) const;
    long continuousIndicator(long index) const;
    short reportFieldNotInResult(short severity, const char* fieldName) const;
    short reportMissingElement(const char* tag) const;
    short reportUnreadableArray(const char* what, const char* fieldName) const;
};

#endif
