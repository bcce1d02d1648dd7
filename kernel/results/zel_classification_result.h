// kernel/results/zel_classification_result.h
// ZELDClassificationResult: the result of a classification model in the old
// text form (result types 4 to 9): the fields and statistics of the base, the
// class field's name, the class labels, a confusion table of actual against
// predicted labels, and a sensitivity list of input fields with values. The
// tree and neural engines read it from old result files or build it through
// the setters and count their confusion tables into it; the neural layer
// derives its neural classification result from it.
//
// The result file, version 2.0, as saveResultsV6 writes it (every line ends
// with "\r\n"; the readers take LF as well; numbers in the C convention,
// reals with 16 significant digits):
//   the common header of old result files
//   "ZEL-CLASSIFICATION-RESULTS 2.0"
//   the statistics sections of the base (version 2.0: no outlier treatment)
//   class field line: "1 <name>", or "0" without a class field
//   the number L of labels, then L lines of one label each (label index order)
//   L row lines, one per actual label: "0" for a missing row, else the
//     number of entries, a blank, then each entry followed by a blank
//   the number S of sensitivity fields, then S lines of one name each
//   the number V of sensitivity values, then V lines of one value each
//   the rest text and embedded data samples of the result
// The older test-result form, read only (no common header): the keyword
// "ZEL-CLASSIFCATION-TEST-RESULTS" (spelt so: it is the file's own) and
// "1.0"; the result name; the label count, preceded on its own line by a
// negative number and the class field name when there is a class field; the
// labels and rows; the sensitivity sections; then 1 when an embedded old
// clustering result follows (anything else: none). The classification
// result takes that clustering result's fields over: they stay valid for the
// classification result's whole life.
//
// Reading refuses, with -2 and message 2038, every file that is cut short
// (a read that delivers nothing; the end of the file right after a complete
// last value is no failure), holds a word where a number belongs, or gives
// a count the rest of the file cannot hold or that is negative; the
// argument is the file name and, in parentheses, the section: 1 class
// field, 2 labels, 3 rows, 4 sensitivity fields, 5 sensitivity values, 6 the
// test form's name line or embedded-result flag. A label given twice is
// refused with 2038 naming the label and its position in the list (from 1).
// A result whose reading failed keeps what was read; callers delete it.
//
// Label index invariants: the label index of a label is its position in
// classLabels; the row of a label is the entry of predictions at its index
// (null until counted or set); labelIndex, classLabels and predictions exist
// together.
//
// Ownership: the result owns every member below and frees it on
// destruction. Errors have component 0 ("Data Access API"). A result is used
// by one thread at a time.
#ifndef ZEL_CLASSIFICATION_RESULT_H
#define ZEL_CLASSIFICATION_RESULT_H

#include <fstream>
#include <istream>
#include <ostream>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/foundation/zel_hash_table.h"
#include "kernel/results/zel_basic_descr_stats_result.h"

class ZEL_EXPORT ZELDClassificationResult : public ZELDBasicDescrStatsResult {
public:
    // Empty: no labels, no class field, no sensitivity list.
    ZELDClassificationResult();
    // Empty, with a name and a result file name (2024 without a file name).
    ZELDClassificationResult(short& status, const char* name, const char* resultFile);
    // Reads the named result file, then its rest text and embedded data.
    // 2024 without a file name, 2038 when it cannot be opened or is damaged,
    // 2001 for a wrong keyword or version, and the errors of the statistics
    // sections and the embedded clustering result.
    ZELDClassificationResult(short& status, const char* resultFile);
    // Opens the file on the caller's stream and reads the result from it;
    // the stream stays open for the caller.
    ZELDClassificationResult(short& status, const char* resultFile, std::ifstream& in);
    // Reads the result from an open stream; resultFile names it in messages.
    // On success the stream stands at the start of the line after the result.
    ZELDClassificationResult(short& status, std::istream& in, const char* resultFile);
    ~ZELDClassificationResult() override;

    // ---- result file
    // Writes the result file whole: a new file in its directory, renamed over
    // the old one only when everything was written, with the rest text and
    // the embedded data when withRest is set. 2024 without a file name; the
    // writer's errors (2213, 2025); 2023 when the file cannot be written. On
    // any failure the old file is unchanged.
    short save(int withRest);
    // Writes the result (without rest text and embedded data) the same way,
    // then opens f on the new file for reading and writing, positioned at its
    // end, so that the caller can append. 2023 when f cannot be opened.
    short save(std::fstream& f);
    // Writes the file body (common header included), 16 significant digits
    // (the stream's precision is restored afterwards). Class field name,
    // labels and sensitivity field names are checked before anything is
    // written: -2 with 2213 for a line break. 2023 when the stream has failed
    // (before or after writing); the statistics sections' errors.
    short saveResultsV6(std::ostream& out) const;

    // ---- setters and queries
    // A copy; null clears it.
    void setClassFieldName(const char* fieldName);
    // Allowed once (2039 with the result's name when labels exist). Null: 0.
    // Adds each label that is not null, not empty and not yet present, in
    // order; warning 2042 (the result's name) when any was skipped.
    short setLabels(const ZELArray<char*>* labels);
    // Warning 2042 for a null, empty or present label; else the label gets
    // the next index; 0.
    short addLabel(const char* label);
    // Replaces the label's row by a copy of row (null when none is given).
    // 2041 null or empty label, 2046 no labels yet, 2040 unknown label.
    short setPredictions(const char* label, const ZELArray<long>* row);
    // Counts one record: the row of actualIndex grows by one at
    // predictedIndex (the row made, or extended, with zeros as needed).
    // 2046 without labels; 2047 (the index, the result's name) for an index
    // not below the number of labels, the actual index checked first. A
    // negative index counts nothing and answers 0.
    short updatePrediction(long actualIndex, long predictedIndex);
    // The label's row; null for an unknown label, without labels, or when
    // nothing was counted or set for it.
    const ZELArray<long>* getPredictions(const char* label) const;
    // Replaces the sensitivity list by copies of the names and values (no
    // names when fields is null, no values when values is null). 2065 for a
    // null or empty name, the list then being empty.
    short setSensitivity(const ZELArray<char*>* fields, const ZELArray<double>* values);

    // ---- members, read by the engines
    ZELHashTable* labelIndex;                  // label -> index; load factor 0.6
    char* classFieldName;
    ZELArray<char*>* classLabels;              // by label index
    ZELArray<ZELArray<long>*>* predictions;    // row per actual label; rows may be null
    ZELArray<double>* sensitivityValues;
    ZELArray<char*>* sensitivityFields;

private:
    void initClassificationMembers();
    void releaseLabels();
    void releaseSensitivity();
    // Makes the label structures: a label index of indexSlots slots and
    // arrays of the given capacity.
    void createLabels(long indexSlots, long capacity);
    // Stores a copy of a label that is new; false when it is present.
    bool storeLabel(const char* label);

    short loadFile(std::istream& in);   // the whole file, then rest and data
    short loadResults(std::istream& in);
    short loadResultsV1(std::istream& in);
    short readClassSections(std::istream& in, long nbLabels);
    short readLabelsAndRows(std::istream& in, long nbLabels);
    short readSensitivity(std::istream& in);
    short readEmbeddedClustering(std::istream& in);
    short failedRead(long section);
    short checkTexts() const;
    short writeFile(bool withRest) const;
};

#endif
