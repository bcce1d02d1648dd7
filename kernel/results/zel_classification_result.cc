// kernel/results/zel_classification_result.cc
// ZELDClassificationResult: setters, the old result file (version 2.0 and
// the test-result form 1.0) and its writer. Numbers go through the
// result-file number helpers (C convention whatever the locale); nothing
// switches a locale. Lines end with CR LF; LF and CR LF are read alike.
#include "kernel/results/zel_classification_result.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_clustering_result.h"
#include "kernel/results/zel_result_text.h"

namespace {

// Written as a single token followed by a blank and the version, and compared as a single token
// when read, so it must contain no blank.
constexpr char kKeyword[] = "ZEL-CLASSIFICATION-RESULTS";
// Compared as text, not as a number: a file that says "2" is refused with 2001.
constexpr char kVersion[] = "2.0";
// The test-result form's keyword, misspelt in the files themselves.
constexpr char kTestKeyword[] = "ZEL-CLASSIFCATION-TEST-RESULTS";
constexpr char kTestVersion[] = "1.0";

// The sections named in the 2038 report of a read that fails there.
constexpr long kSectionClassField = 1;
// These numbers end up in the reports through failedRead, so renumbering them changes what a
// report says.
constexpr long kSectionLabels = 2;
constexpr long kSectionRows = 3;
constexpr long kSectionSensitivityFields = 4;
constexpr long kSectionSensitivityValues = 5;
constexpr long kSectionTestForm = 6;

// Least bytes of the items a count announces, as the writer writes them: a
// label with its line end and its row ("0" and a line end, since more
// sections follow); a row entry and its blank; a sensitivity name and its
// line end; a sensitivity value (the last one may end the file).
constexpr long kLabelBytes = 4;
// The smallest entry is one digit and its blank, so a row that announces 1000 entries needs at
// least 2000 more bytes.
constexpr long kEntryBytes = 2;
constexpr long kNameBytes = 2;
constexpr long kValueBytes = 1;

// Severity -2 is used for refusals and 1 for warnings. Callers test for status < 0, so a warning
// lets the work go on.
short report(short severity, long number, const char* arg1 = nullptr, const char* arg2 = nullptr) {
    return ZELMsg::getInstance().iexception(severity, ZEL_DATA_ACCESS_API, number, arg1, arg2);
}

const char* text(const char* s) { return s != nullptr ? s : ""; }

bool hasLineBreak(const char* s) { return s != nullptr && std::strpbrk(s, "\r\n") != nullptr; }

// The copy keeps the default value as well as the entries. Null in gives null out, which lets
// setPredictions clear a row.
ZELArray<long>* copyRow(const ZELArray<long>* row) {
    if (row == nullptr) return nullptr;
    auto* copy = new ZELArray<long>(row->defaultValue, row->size());
    for (long i = 0; i < row->size(); ++i) copy->addAsLast(row->get(i));
    return copy;
}

// The next line that is not empty, without leading and trailing blanks.
bool readNonEmptyLine(std::istream& in, std::string& line) {
    // After a count has been read, the rest of its line is still in the stream; this loop passes
    // over that empty remainder before the first real line.
    do {
        if (!zelReadResultLine(in, line, true)) return false;
    } while (line.empty());
    return true;
}

}  // namespace

// ---- construction --------------------------------------------------------------

void ZELDClassificationResult::initClassificationMembers() {
    // Each constructor calls this before any loading, because loadResults begins by releasing
    // these pointers and they must not be indeterminate then.
    labelIndex = nullptr;
    classFieldName = nullptr;
    classLabels = nullptr;
    predictions = nullptr;
    sensitivityValues = nullptr;
    sensitivityFields = nullptr;
}

ZELDClassificationResult::ZELDClassificationResult() { initClassificationMembers(); }

ZELDClassificationResult::ZELDClassificationResult(short& status, const char* resultName,
                                                   const char* resultFile)
    : ZELDBasicDescrStatsResult(status, resultName, resultFile) {
    initClassificationMembers();
}

ZELDClassificationResult::ZELDClassificationResult(short& status, const char* resultFile)
    : ZELDBasicDescrStatsResult(status, resultFile) {
    initClassificationMembers();
    // Runs in this constructor's body, after the base part is built and the members are null, and
    // is skipped if the base constructor reported an error.
    if (status >= 0) status = loadResultFile([this](std::istream& in) { return loadResults(in); });
}

ZELDClassificationResult::ZELDClassificationResult(short& status, const char* resultFile,
                                                   std::ifstream& in)
    : ZELDBasicDescrStatsResult(status, resultFile, in) {
    initClassificationMembers();
    // Reads from the stream's present position; the caller has opened and placed it.
    if (status >= 0) status = loadResults(in);
}

ZELDClassificationResult::ZELDClassificationResult(short& status, std::istream& in,
                                                   const char* resultFile)
    : ZELDBasicDescrStatsResult(status, in, resultFile) {
    initClassificationMembers();
    if (status >= 0) status = loadResults(in);
}

ZELDClassificationResult::~ZELDClassificationResult() {
    releaseLabels();
    releaseSensitivity();
    delete[] classFieldName;
}

// labelIndex, classLabels and predictions are created together and go together. A null labelIndex
// is what the other methods take to mean "no labels", so none of the three may be released alone.
void ZELDClassificationResult::releaseLabels() {
    delete labelIndex;
    labelIndex = nullptr;
    deleteStringvalArray(classLabels);
    classLabels = nullptr;
    if (predictions != nullptr) {
        for (long i = 0; i < predictions->size(); ++i) delete predictions->get(i);
        delete predictions;
        predictions = nullptr;
    }
}

void ZELDClassificationResult::releaseSensitivity() {
    delete sensitivityValues;
    sensitivityValues = nullptr;
    deleteStringvalArray(sensitivityFields);
    sensitivityFields = nullptr;
}

// ---- setters and queries ---------------------------------------------------------

void ZELDClassificationResult::setClassFieldName(const char* fieldName) {
    // Setting the present pointer again changes nothing. Otherwise the copy is made before the old
    // name is freed, so an argument that points inside the old name is still readable.
    if (fieldName == classFieldName) return;
    char* copy = zelNewStr(fieldName);
    delete[] classFieldName;
    classFieldName = copy;
}

// Overwrites the three pointers without freeing them. Callers make sure that there is nothing to
// lose: setLabels and addLabel test labelIndex, and loadResults calls releaseLabels first.
void ZELDClassificationResult::createLabels(long indexSlots, long capacity) {
    labelIndex = new ZELHashTable(indexSlots, 0.6);
    classLabels = new ZELArray<char*>(nullptr, capacity);
    predictions = new ZELArray<ZELArray<long>*>(nullptr, capacity);
}

// The number that the hash table gives a label is also its position in classLabels and its row in
// predictions. Returns false for a label already present and changes nothing then.
bool ZELDClassificationResult::storeLabel(const char* label) {
    if (labelIndex->lookup(label) >= 0) return false;
    long index = labelIndex->convert(label);
    // replaceAtPosition hands back the entry it displaced, which is freed here.
    delete[] classLabels->replaceAtPosition(index, zelNewStr(label));
    return true;
}

short ZELDClassificationResult::setLabels(const ZELArray<char*>* labels) {
    // Labels can be set as a list once; after an earlier setLabels or addLabel the call is refused
    // with 2039. A null list creates nothing, so a later call still works.
    if (labelIndex != nullptr) return report(-2, 2039, text(name));
    if (labels == nullptr) return 0;
    const long n = labels->size();
    createLabels(2 * n, n);
    bool skipped = false;
    for (long i = 0; i < n; ++i) {
        const char* label = labels->get(i);
        // Skipped labels take no index: {"a", "", "b", "a"} stores a at 0 and b at 1 and returns
        // the 2042 warning. Positions in the given list may therefore differ from label indexes.
        if (label == nullptr || *label == '\0' || !storeLabel(label)) skipped = true;
    }
    return skipped ? report(1, 2042, text(name)) : short(0);
}

short ZELDClassificationResult::addLabel(const char* label) {
    if (label == nullptr || *label == '\0' ||
        (labelIndex != nullptr && labelIndex->lookup(label) >= 0)) {
        return report(1, 2042, text(name));
    }
    // The first label creates the tables with fixed starting sizes, as the final number of labels
    // is not known here.
    if (labelIndex == nullptr) createLabels(100, 50);
    storeLabel(label);
    return 0;
}

short ZELDClassificationResult::setPredictions(const char* label, const ZELArray<long>* row) {
    if (label == nullptr || *label == '\0') return report(-2, 2041, text(name));
    if (labelIndex == nullptr) return report(-2, 2046, text(name));
    long index = labelIndex->lookup(label);
    if (index < 0) return report(-2, 2040, label, text(name));
    // The copy is made before the displaced row is deleted, so a row obtained from getPredictions
    // can be passed back in. A null row clears the label's entry.
    delete predictions->replaceAtPosition(index, copyRow(row));
    return 0;
}

short ZELDClassificationResult::updatePrediction(long actualIndex, long predictedIndex) {
    if (labelIndex == nullptr) return report(-2, 2046, text(name));
    const long n = classLabels->size();
    // Both indexes are checked against the upper bound before anything is changed or ignored. With
    // 3 labels, (-1, 3) is reported as 2047, while (-1, 1) returns 0 and counts nothing.
    for (long index : {actualIndex, predictedIndex}) {
        if (index >= n) return report(-2, 2047, ZELString::fromInt(index).c_str(), text(name));
    }
    if (actualIndex < 0 || predictedIndex < 0) return 0;
    ZELArray<long>* row = predictions->get(actualIndex);
    if (row == nullptr) {
        // Rows are created when first needed, with 0 as the default value that the increment below
        // starts from. The room asked for is at least 2, even with a single label.
        row = new ZELArray<long>(0, std::max(n, 2L));
        predictions->replaceAtPosition(actualIndex, row);
    }
    // The actual class selects the row and the predicted class the position in it: three calls
    // with (0, 2) leave 3 at position 2 of row 0.
    row->replaceAtPosition(predictedIndex, row->get(predictedIndex) + 1);
    return 0;
}

// The row stays the property of this result and is valid until it is replaced or the labels are
// released. Null can mean no labels, an unknown label or a label without a row.
const ZELArray<long>* ZELDClassificationResult::getPredictions(const char* label) const {
    if (labelIndex == nullptr || label == nullptr) return nullptr;
    long index = labelIndex->lookup(label);
    return index >= 0 ? predictions->get(index) : nullptr;
}

short ZELDClassificationResult::setSensitivity(const ZELArray<char*>* fields,
                                               const ZELArray<double>* values) {
    // The old lists go before the new ones are checked, so after a 2065 report the result has no
    // sensitivity data. All names are checked before the first is copied, so no partial list is
    // stored.
    releaseSensitivity();
    for (long i = 0; fields != nullptr && i < fields->size(); ++i) {
        const char* field = fields->get(i);
        if (field == nullptr || *field == '\0') return report(-2, 2065);
    }
    if (fields != nullptr) {
        sensitivityFields = new ZELArray<char*>(nullptr, fields->size());
        for (long i = 0; i < fields->size(); ++i) sensitivityFields->addAsLast(zelNewStr(fields->get(i)));
    }
    if (values != nullptr) {
        sensitivityValues = new ZELArray<double>(values->defaultValue, values->size());
        for (long i = 0; i < values->size(); ++i) sensitivityValues->addAsLast(values->get(i));
    }
    return 0;
}

// ---- reading ------------------------------------------------------------------------

short ZELDClassificationResult::failedRead(long section) {
    return exceptionRead(text(resultFileName), section);
}

short ZELDClassificationResult::loadResults(std::istream& in) {
    if (in.fail()) return report(-2, 2038, text(resultFileName));
    ZELBuffer::clearAuxBuffer();
    // Loading replaces what the result held: createLabels expects no earlier tables, and a section
    // missing from the data must not leave old values behind.
    releaseLabels();
    releaseSensitivity();
    setClassFieldName(nullptr);

    // The first token decides between the two forms. The 2.0 form starts with the common header,
    // which has to be read from its beginning, so the position is kept for going back.
    std::streampos start = in.tellg();
    std::string token;
    if (!zelReadResultToken(in, token)) return report(-2, 2038, text(resultFileName));
    if (token == kTestKeyword) {
        if (!zelReadResultToken(in, token) || token != kTestVersion) {
            return report(-2, 2001, token.c_str(), kTestVersion);
        }
        return loadResultsV1(in);
    }
    // Drops any end-of-file state left by the token read before the stream is moved back.
    in.clear();
    in.seekg(start);
    short status = readCommonHeader(in);
    if (status < 0) return status;
    if (!zelReadResultToken(in, token) || token != kKeyword) return report(-2, 2001, token.c_str(), kKeyword);
    if (!zelReadResultToken(in, token) || token != kVersion) return report(-2, 2001, token.c_str(), kVersion);
    version = 2.0;

    double realValue = 0;
    {
        // A classification result keeps no partitions: their statistics go at once.
        SectionLists lists;
        status = ZELDBasicDescrStatsResult::loadResults(in, 2, realValue, lists);
    }
    if (status < 0) return status;

    long classFlag = 0;
    // The flag must be 0 or 1; 1 means that the field name follows on the same line.
    if (!zelReadResultInteger(in, classFlag) || classFlag < 0 || classFlag > 1) {
        return failedRead(kSectionClassField);
    }
    if (classFlag == 1) {
        // Drops the blank after the flag, so that "1 species" gives the name "species".
        in.get();
        std::string field;
        if (!zelReadResultLine(in, field, true)) return failedRead(kSectionClassField);
        // An empty name is stored as null, the same state as flag 0.
        setClassFieldName(field.empty() ? nullptr : field.c_str());
    }
    long nbLabels = 0;
    if (!zelReadResultInteger(in, nbLabels) || nbLabels < 0) return failedRead(kSectionLabels);
    status = readClassSections(in, nbLabels);
    if (status >= 0) zelSkipResultLineEnd(in);   // what follows starts on the next line
    return status;
}

// Reads the test-result form after its keyword and version: the name line, an optional class
// field, the sections shared with the 2.0 form, and a flag for an embedded clustering result.
short ZELDClassificationResult::loadResultsV1(std::istream& in) {
    version = 1.0;
    zelSkipResultLine(in, 100);
    std::string line;
    if (!zelReadResultLine(in, line, true)) return failedRead(kSectionTestForm);
    updateName(line.c_str());

    long count = 0;
    if (!zelReadResultInteger(in, count)) return failedRead(kSectionLabels);
    // A negative first number is a marker, not a count: the class field name follows it and then
    // the real count. "-1 species" followed by "3" gives the field species and 3 labels; a second
    // negative number is an error.
    if (count < 0) {
        in.get();
        if (!zelReadResultLine(in, line, true)) return failedRead(kSectionClassField);
        setClassFieldName(line.empty() ? nullptr : line.c_str());
        if (!zelReadResultInteger(in, count)) return failedRead(kSectionLabels);
    }
    if (count < 0) return failedRead(kSectionLabels);
    short status = readClassSections(in, count);
    if (status < 0) return status;

    long embedded = 0;
    if (!zelReadResultInteger(in, embedded)) return failedRead(kSectionTestForm);
    if (embedded == 1) return readEmbeddedClustering(in);   // it reads through its last line end
    zelSkipResultLineEnd(in);   // what follows starts on the next line
    return status;
}

// Common to both forms. The order is that of the file: labels, their rows, then sensitivity names
// and values.
short ZELDClassificationResult::readClassSections(std::istream& in, long nbLabels) {
    short status = readLabelsAndRows(in, nbLabels);
    if (status < 0) return status;
    return readSensitivity(in);
}

short ZELDClassificationResult::readLabelsAndRows(std::istream& in, long nbLabels) {
    // Without labels no tables are created, so setLabels and addLabel can still be used on the
    // loaded result.
    if (nbLabels == 0) return 0;
    // Checked before createLabels sizes its tables from the count, so that a damaged count is
    // refused before memory is asked for.
    if (!zelResultCountFits(in, nbLabels, kLabelBytes)) return failedRead(kSectionLabels);
    createLabels(2 * nbLabels, nbLabels);
    // Finishes the line that held the count; the labels start on the next one.
    zelSkipResultLine(in, 100);
    std::string label;
    for (long i = 0; i < nbLabels; ++i) {
        // Blanks around a label are kept here, unlike in the field names, since they are part of
        // the text that is looked up.
        if (!zelReadResultLine(in, label, false)) return failedRead(kSectionLabels);
        // A label given twice would hand the rows that follow to the wrong labels.
        if (!storeLabel(label.c_str())) return exceptionRead(label.c_str(), i + 1);
    }
    for (long i = 0; i < nbLabels; ++i) {
        long entries = 0;
        if (!zelReadResultInteger(in, entries) || entries < 0 ||
            !zelResultCountFits(in, entries, kEntryBytes)) {
            return failedRead(kSectionRows);
        }
        // The row stays null. The writer puts "0" for a null row, so this state survives saving
        // and loading.
        if (entries == 0) continue;
        auto* row = new ZELArray<long>(0, entries);
        // Stored before it is filled, so that releaseLabels frees it if a later entry cannot be
        // read.
        predictions->replaceAtPosition(i, row);
        for (long j = 0; j < entries; ++j) {
            long value = 0;
            if (!zelReadResultInteger(in, value)) return failedRead(kSectionRows);
            row->addAsLast(value);
        }
    }
    return 0;
}

short ZELDClassificationResult::readSensitivity(std::istream& in) {
    long nbFields = 0;
    if (!zelReadResultInteger(in, nbFields) || nbFields < 0 ||
        !zelResultCountFits(in, nbFields, kNameBytes)) {
        return failedRead(kSectionSensitivityFields);
    }
    if (nbFields > 0) {
        sensitivityFields = new ZELArray<char*>(nullptr, nbFields);
        std::string field;
        for (long i = 0; i < nbFields; ++i) {
            // Skips the remainder of the count's line and strips the name, so sensitivity names
            // lose outer blanks when loaded.
            if (!readNonEmptyLine(in, field)) return failedRead(kSectionSensitivityFields);
            sensitivityFields->addAsLast(zelNewStr(field.c_str()));
        }
    }
    long nbValues = 0;
    if (!zelReadResultInteger(in, nbValues) || nbValues < 0 ||
        !zelResultCountFits(in, nbValues, kValueBytes)) {
        return failedRead(kSectionSensitivityValues);
    }
    if (nbValues > 0) {
        sensitivityValues = new ZELArray<double>(0.0, nbValues);
        for (long i = 0; i < nbValues; ++i) {
            double value = 0;
            if (!zelReadResultReal(in, value)) return failedRead(kSectionSensitivityValues);
            sensitivityValues->addAsLast(value);
        }
    }
    return 0;
}

short ZELDClassificationResult::readEmbeddedClustering(std::istream& in) {
    short status = 0;
    // The clustering result reads itself from the same stream and is temporary: the unique_ptr
    // deletes it on every return.
    std::unique_ptr<ZELDClusteringResult> clustering(new ZELDClusteringResult(status, in, resultFileName));
    if (status < 0) return status;
    // Reset first, so that initialize sets this result up afresh with the clustering result's
    // fields and indicators.
    initialized = 0;
    short initializing = initialize(clustering->continuousFields, clustering->discreteFields,
                                    clustering->continuousIndicators, clustering->discreteIndicators);
    if (initializing < 0) return initializing;
    // The fields now in this result's lists belong to the clustering result:
    // its owned-fields list moves here before it is deleted, so that they
    // live as long as this result and are freed once.
    ZELArray<ZELField*>* fields = clustering->ownedFields;
    // Without this the clustering result's destructor would free fields that this result now uses.
    clustering->ownedFields = nullptr;
    if (ownedFields == nullptr) {
        ownedFields = fields;
    } else if (fields != nullptr) {
        // Only the pointers move to the longer list; the emptied container is then deleted, not
        // the fields.
        for (long i = 0; i < fields->size(); ++i) ownedFields->addAsLast(fields->get(i));
        delete fields;
    }
    // Both values are non-negative here, so a warning from either step reaches the caller.
    return zelWorseStatus(status, initializing);
}

// ---- writing ------------------------------------------------------------------------

short ZELDClassificationResult::checkTexts() const {
    // Names and labels take one line each in the file. A label "a", line feed, "b" would be read
    // back as two labels and shift all that follows, so such texts are refused.
    if (hasLineBreak(classFieldName)) return exceptionMessageNL(classFieldName);
    for (long i = 0; classLabels != nullptr && i < classLabels->size(); ++i) {
        if (hasLineBreak(classLabels->get(i))) return exceptionMessageNL(classLabels->get(i));
    }
    for (long i = 0; sensitivityFields != nullptr && i < sensitivityFields->size(); ++i) {
        if (hasLineBreak(sensitivityFields->get(i))) return exceptionMessageNL(sensitivityFields->get(i));
    }
    return 0;
}

short ZELDClassificationResult::saveResultsV6(std::ostream& out) const {
    if (out.fail()) return report(-2, 2023, text(resultFileName));
    // Done before the first byte is written, so a refused text produces no partial output.
    short status = checkTexts();
    if (status < 0) return status;

    // Puts the caller's precision back on every return path; out.precision(16) sets the new value
    // and yields the old one for "before".
    struct PrecisionScope {
        std::ostream& out;
        std::streamsize before;
        ~PrecisionScope() { out.precision(before); }
    } precision{out, out.precision(16)};

    writeCommonHeader(out);
    out << kKeyword << ' ' << kVersion;
    zelEndLine(out);
    if (out.fail()) return report(-2, 2023, text(resultFileName));
    status = ZELDBasicDescrStatsResult::saveResultsV6(out, 0, 2.0);
    if (status < 0) return status;

    // Matches the reader's flag: "1 species" with a name, "0" without. An empty name counts as
    // none.
    if (classFieldName != nullptr && *classFieldName != '\0') {
        out << "1 " << classFieldName;
    } else {
        out << '0';
    }
    zelEndLine(out);
    const long nbLabels = classLabels != nullptr ? classLabels->size() : 0;
    zelWriteResultInteger(out, nbLabels);
    zelEndLine(out);
    for (long i = 0; i < nbLabels; ++i) {
        out << text(classLabels->get(i));
        zelEndLine(out);
    }
    // Rows carry no label of their own. They are matched by position, so they must follow in the
    // same order as the labels above.
    for (long i = 0; i < nbLabels; ++i) {
        const ZELArray<long>* row = predictions != nullptr ? predictions->get(i) : nullptr;
        if (row == nullptr) {
            out << '0';
        } else {
            // The row is its length and then its entries, each followed by a blank: 5, 0, 2
            // becomes "3 5 0 2 ".
            zelWriteResultInteger(out, row->size());
            out << ' ';
            for (long j = 0; j < row->size(); ++j) {
                zelWriteResultInteger(out, row->get(j));
                out << ' ';
            }
        }
        zelEndLine(out);
    }
    const long nbFields = sensitivityFields != nullptr ? sensitivityFields->size() : 0;
    // The count is written even when it is 0, since the reader expects it in every file; the same
    // holds for the values below.
    zelWriteResultInteger(out, nbFields);
    zelEndLine(out);
    for (long i = 0; i < nbFields; ++i) {
        out << text(sensitivityFields->get(i));
        zelEndLine(out);
    }
    const long nbValues = sensitivityValues != nullptr ? sensitivityValues->size() : 0;
    zelWriteResultInteger(out, nbValues);
    zelEndLine(out);
    for (long i = 0; i < nbValues; ++i) {
        zelWriteResultReal(out, sensitivityValues->get(i));
        zelEndLine(out);
    }
    // A stream stays failed once a write has failed, so this one test covers all the writes since
    // the previous one.
    if (out.fail()) return report(-2, 2023, text(resultFileName));
    // Passes on a warning from the base class's writer.
    return status;
}

short ZELDClassificationResult::writeFile(bool withRest) const {
    return replaceResultFile([this](std::iostream& file) { return saveResultsV6(file); }, withRest);
}

short ZELDClassificationResult::save(int withRest) { return writeFile(withRest != 0); }

short ZELDClassificationResult::save(std::fstream& f) {
    // The file is written through writeFile, not through f; if that fails, f is left as it was.
    short status = writeFile(false);
    if (status < 0) return status;
    if (f.is_open()) f.close();
    // The stream is closed and opened again so that it refers to the file just written. Old error
    // flags are cleared first, because they would otherwise make later operations on it fail.
    f.clear();
    // Opening with in and out neither creates nor truncates the file, so the saved contents stay.
    f.open(resultFileName, std::ios::in | std::ios::out | std::ios::binary);
    if (!f) return report(-2, 2023, resultFileName);
    // Leaves the write position behind the saved result, ready for the caller to append.
    f.seekp(0, std::ios::end);
    return status;
}
