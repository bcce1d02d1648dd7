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
#include <ostream>
#include <string>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/results/zel_result.h"

class ZELField;
class ZELNumericField;
class ZELDiscreteStatistics;
class ZELContinuousStatistics;
class ZELDNormalizedField;
class ZELDBasicPartition;
class ZELDFTestResult;
class ZELDChiSquareResult;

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
namespace zelpmml {
ZEL_EXPORT short writeArray(ZELUXMLostream& out, const ZELArray<long>* array);
ZEL_EXPORT short writeArray(ZELUXMLostream& out, const ZELArray<double>* array);
ZEL_EXPORT short writeArray(ZELUXMLostream& out, const ZELArray<char*>* array);
}  // namespace zelpmml

class ZEL_EXPORT ZELDBasicDescrStatsResult : public ZELDResult {
public:
    // Empty result bound to a name (may be null) and a result file name; a
    // null or empty file name gives message 2024 and status -2. Not
    // initialized; partition list empty.
    ZELDBasicDescrStatsResult(short& status, const char* name, const char* resultFileName);
    // Bound to a result file that a derived class reads: initialized at once,
    // no partition list. 2024 for a null or empty file name.
    ZELDBasicDescrStatsResult(short& status, const char* resultFileName);
    // The same, and opens the stream on the file for reading; its lines are
    // checked first (checkResultLines: -2 after 2038 for a damaged line).
    ZELDBasicDescrStatsResult(short& status, const char* resultFileName, std::ifstream& in);
    // The same as the file-name form, and the stream's lines are checked when
    // it stands at the start of its file (checkResultLines); reading the
    // stream is the derived class's work.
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
    // result of that family, which reads the whole file: 4 to 9
    // ZELDClassificationResult, 10 to 15 ZELDClusteringResult, 20 and 29
    // ZELDDescrStatsQuantResult. The caller owns the result. Callers test
    // the pointer: any other type (16 to 19 among them, whose prediction
    // result is not built here yet, and 0 for files without a common header,
    // such as version-1 files) leaves it null and answers 0. A negative
    // status always comes with a null result: a result whose reading failed
    // is deleted here. -2 with 2024 (no file name) or 2038 (the file cannot
    // be opened), else the status of the family's reader.
    static short load(const char* fileName, ZELDBasicDescrStatsResult*& result,
                      ZEL_ResultType& type);

    // Writes the NormDiscrete or NormContinuous element of a normalized
    // field; 1 (nothing written) when it has no field.
    short writeNormalizedField(ZELUXMLostream& out, const ZELDNormalizedField* field) const;
    short writeDataDictionary(ZELUXMLostream& out) const;   // 0, or -2 (2213, stream failed)
    short writeMiningSchema(ZELUXMLostream& out) const;     // 0

    // ---- field-pair tests (zel_field_pair_tests.cc) ----------------------------
    // Tests from the statistics the result holds, without a pass over the
    // data. A field is numeric for the F tests when it is continuous or a
    // discrete field of type 1, 2 or 4. Fields are numbered continuous
    // first, then discrete. The numbers of fields and partitions are taken
    // at the first call of numberOf..., getFirstFTestResult or
    // getFirstChiSquareResult and kept: fields and partitions added later are
    // not seen by the iterations. Errors have component 8 (Result API).

    // The F test of two numeric fields (the same name twice is allowed).
    // -2 with 2170 for a null name, 2171 (name, result name) for a name of
    // no numeric field; else the test's status.
    short fTest(const char* firstName, const char* secondName, ZELDFTestResult& result);
    long numberOfFTestResults();   // a x (a - 1) / 2 over the a numeric fields
    // Each unordered pair once, in the order (0,1), (0,2), ..., (1,2), ...:
    // 1 with the test's status in status; 0 when no pair is left (status
    // unchanged).
    int getFirstFTestResult(short& status, ZELDFTestResult& result);
    int getNextFTestResult(short& status, ZELDFTestResult& result);

    // The chi-square test of a field (columns: its buckets or values, in
    // bucket order also for hashed statistics) against the partitions that
    // hold data for it (rows, named after the partition or, without a name,
    // its position). -2 with 2170 for a null name, 2118 (name, result name)
    // for a name of no field; else the test's status.
    short chiSquareTest(const char* fieldName, ZELDChiSquareResult& result);
    long numberOfChiSquareResults();   // the number of fields, 0 with one partition or none
    // Every field in turn: 1 with the test's status in status; 0 when no
    // field is left or there are fewer than 2 partitions.
    int getFirstChiSquareResult(short& status, ZELDChiSquareResult& result);
    int getNextChiSquareResult(short& status, ZELDChiSquareResult& result);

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
    // Field and partition counts (-1 until taken) and iteration state of the
    // field-pair tests: first and second index of the F-test pairs
    // (testContinuousCursor, testDiscreteCursor), the chi-square field index
    // (testPartitionCursor).
    long testNbContinuousFields;
    long testNbDiscreteFields;
    long testNbPartitions;
    long testContinuousCursor;
    long testDiscreteCursor;
    long testPartitionCursor;
    ZEL_OutlierTreatment outlierTreatment;
    char* miningSettings;

protected:
    // The neural layer's model containers write the ModelStats of their
    // result into the NeuralNetwork element.
    friend class ZELNeuralModel;

    ZELDBasicDescrStatsResult();

    // Takes the field and partition counts that are still negative.
    void initFTestChiSquareVars();
    // The names of the next pair of numeric fields; 0 when none is left.
    int getNextFTestFields(const char*& firstName, const char*& secondName);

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

    // Reads the statistics sections of the old text format (version 2) from
    // a zero-terminated text, as loadResults does from a file (the text
    // starts as the sections do after a family header line: with that line's
    // line end, then the name line), numbers in the C convention, and builds a
    // ZELDBasicPartition per partition read. This reads the text sections,
    // not the ModelStats element that saveToBuffer writes. The status of the
    // reading or of the first partition that fails.
    short loadFromBuffer(const char* text);

    // ---- old statistics result sections (zel_statistics_sections.cc) ------
    // The sections every family's old result file carries after its family
    // header line: name, counts, the family's real value, usage indicators,
    // partition names and frequencies, the fields with their values and
    // statistics in total and per partition, the outlier treatment (format
    // version 6 or more) and the mining settings. Lines end with "\r\n";
    // the readers take LF and CR LF. Numbers are in the C convention (see
    // kernel/results/zel_result_text.h), reals with the stream's precision.
    //
    // Per-partition statistics as the readers return them: slot p holds
    // partition p's list (or null when the partition has no field of that
    // kind), entry i the statistics of the i-th field of that kind.
    using ContinuousStatisticsLists = ZELArray<ZELArray<ZELContinuousStatistics*>*>;
    using DiscreteStatisticsLists = ZELArray<ZELArray<ZELDiscreteStatistics*>*>;

    // Writes the version-2 sections. Everything is checked before anything is
    // written: -2 with 2025 for incomplete statistics, -2 with 2213 for a
    // name, partition name, value or description holding a line break. -2
    // when the stream fails; else 0. The outlier treatment line is written
    // when formatVersion is 6 or more.
    short saveResultsV6(std::ostream& out, double realValue, double formatVersion) const;
    // Reads the version-2 sections (version: the callers pass 2) into the
    // result, which is emptied first (resetResults); the lists are new and
    // the caller's, to be freed with cleanup in every case, also after a
    // failure. 0 or -2: 2003 for an unknown field type, 2038 for a damaged
    // or cut input or a count the rest of the input cannot hold (with the
    // position of the step where one is defined), the statistics' own
    // messages for refused values. The format version member decides
    // whether an outlier treatment line is read.
    short loadResults(std::istream& in, long version, double& realValue,
                      ZELArray<char*>*& partitionNames,
                      ContinuousStatisticsLists*& continuousStatistics,
                      DiscreteStatisticsLists*& discreteStatistics, long& fieldCount);
    // Reads the version-1 sections (version 0 for 1.0, 1 for 1.1): fields in
    // any order, totals from the frequencies line (1.0) or from each
    // statistics line (1.1), no outlier treatment and no mining settings.
    short loadResultsV1(std::istream& in, long version, double& realValue,
                        ZELArray<char*>*& partitionNames,
                        ContinuousStatisticsLists*& continuousStatistics,
                        DiscreteStatisticsLists*& discreteStatistics, long& fieldCount);
    // Frees the lists a reader returned (null entries and lists allowed) and
    // sets the pointers to null.
    static void cleanup(long fieldCount, ZELArray<char*>*& partitionNames,
                        ContinuousStatisticsLists*& continuousStatistics,
                        DiscreteStatisticsLists*& discreteStatistics);
    // The lists a section reader returns, freed (cleanup) with the object:
    // the partition names and each partition's statistics lists.
    struct SectionLists {
        ZELArray<char*>* names = nullptr;
        ContinuousStatisticsLists* continuous = nullptr;
        DiscreteStatisticsLists* discrete = nullptr;
        long fieldCount = 0;

        SectionLists() = default;
        ~SectionLists() { cleanup(fieldCount, names, continuous, discrete); }
        SectionLists(const SectionLists&) = delete;
        SectionLists& operator=(const SectionLists&) = delete;
        long partitionCount() const { return names != nullptr ? names->size() : 0; }

        // While status is 0, makes a partition of type P of result (which
        // lists it) for each partition the lists hold; one whose constructor
        // fails is deleted and ends the making with its status.
        template <class P, class R>
        short makePartitions(R* result, short status) const {
            for (long p = 0; status == 0 && p < partitionCount(); ++p) {
                short built = 0;
                auto* partition = new P(built, names->get(p), result, continuous->get(p), discrete->get(p));
                if (built < 0) {
                    delete partition;
                    status = built;
                }
            }
            return status;
        }
    };
    // loadResults and loadResultsV1 into such lists.
    short loadResults(std::istream& in, long version, double& realValue, SectionLists& lists) {
        return loadResults(in, version, realValue, lists.names, lists.continuous, lists.discrete, lists.fieldCount);
    }
    short loadResultsV1(std::istream& in, long version, double& realValue, SectionLists& lists) {
        return loadResultsV1(in, version, realValue, lists.names, lists.continuous, lists.discrete,
                             lists.fieldCount);
    }
    // Each frequency followed by a blank.
    void saveFrequencies(std::ostream& out, const ZELArray<long>* frequencies) const;
    // One statistics line per entry (a null entry is written as empty
    // statistics): total, out-of-range count and valueCount frequencies.
    static void saveDiscrField(std::ostream& out, long valueCount,
                               const ZELArray<const ZELDiscreteStatistics*>* statistics);
    // One pair of statistics lines per entry, buckets 0 to nbBuckets + 1 in
    // bucket order.
    static void saveContField(std::ostream& out, long nbBuckets,
                              const ZELArray<const ZELContinuousStatistics*>* statistics);
    void saveDiscrFieldXML(std::ostream& out, long valueCount,
                           const ZELArray<const ZELDiscreteStatistics*>* statistics) const;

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
    // Statistics lists for readPartitionXML, whose items are deleted with the
    // object (the partition constructors copy them).
    struct PartitionStatistics {
        ZELArray<ZELDiscreteStatistics*> discrete{nullptr, 2};
        ZELArray<ZELContinuousStatistics*> continuous{nullptr, 2};

        PartitionStatistics() = default;
        ~PartitionStatistics();
        PartitionStatistics(const PartitionStatistics&) = delete;
        PartitionStatistics& operator=(const PartitionStatistics&) = delete;
    };
    short readPartitionXML(ZELDOMDocument& doc, DOM_Element element, PartitionStatistics& statistics) {
        return readPartitionXML(doc, element, &statistics.discrete, &statistics.continuous);
    }

private:
    friend class ZELFieldsStatistics;
    void initMembers();
    const char* nameText() const { return name != nullptr ? name : ""; }
    long discreteIndicator(long index) const;
    long continuousIndicator(long index) const;
    short reportFieldNotInResult(short severity, const char* fieldName) const;

    // The readers' helpers (zel_statistics_sections.cc).
    short checkLineBreaks() const;
    short readDiscreteBlock(std::istream& in, const char* fieldName, long type, long nbPartitions,
                            DiscreteStatisticsLists* discreteStatistics, bool& reported);
    short readContinuousBlock(std::istream& in, const char* fieldName, long nbPartitions,
                              ContinuousStatisticsLists* continuousStatistics, bool& reported);
    short readFieldBlockV1(std::istream& in, long version, const char* fieldName, long type,
                           const ZELArray<long>* frequencies,
                           ContinuousStatisticsLists* continuousStatistics,
                           DiscreteStatisticsLists* discreteStatistics);
    // Name, counts, real value, indicators, partition names and frequencies;
    // the per-partition lists are made when the frequencies were read.
    short readHeadSections(std::istream& in, bool versionOne, double& realValue,
                           ZELArray<char*>*& partitionNames,
                           ContinuousStatisticsLists*& continuousStatistics,
                           DiscreteStatisticsLists*& discreteStatistics,
                           ZELArray<long>*& frequencies, long& fieldCount);
    // The name line and the type of the next field block.
    bool readFieldHead(std::istream& in, std::string& fieldName, long& type);
    void adoptField(ZELField* field, bool continuous);
    const char* fileText() const { return resultFileName != nullptr ? resultFileName : ""; }

    short reportMissingElement(const char* tag) const;
    short reportUnreadableArray(const char* what, const char* fieldName) const;
};

#endif
