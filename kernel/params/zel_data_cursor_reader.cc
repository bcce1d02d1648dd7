// kernel/params/zel_data_cursor_reader.cc
// The reader of data-source definitions and the construction of the cursors
// from their definition text.
#include <climits>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <unordered_set>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_record_filter.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/params/zel_data_cursor.h"
#include "kernel/params/zel_term.h"

namespace {

using Text = std::unique_ptr<char[]>;

// A name line (see the header); -2 when the input ended first (the
// tokenizer has reported 2006).
short readNameLine(std::istream& in, Text& name) {
    // The line pointer starts null, so the reset below is well defined even when getLine delivers
    // nothing.
    char* line = nullptr;
    short status = ZELBuffer::getLine(in, line, 1, 1);
    // The name takes the text over before the status is looked at, so whatever getLine handed out
    // is freed on the failure path too.
    name.reset(line);
    return status != 0 ? -2 : 0;
}

// A signed 32-bit whole number token; -2 with the tokenizer's 2002 when it
// is missing or not a number.
short readCount(std::istream& in, long& value) {
    double v = 0;
    short status = zelReadNumberToken(in, v, true);
    // Only a negative status leaves here; any other status ends in 0, so callers never see a
    // warning from a count.
    if (status < 0) return status;
    // The range is tested on the double, before it is narrowed: 2147483647 passes and 2147483648
    // is refused with 2002. Negative numbers pass, so each caller has to decide what zero or a
    // negative count means for it.
    if (v < static_cast<double>(INT32_MIN) || v > static_cast<double>(INT32_MAX)) {
        ZELString text = zelArgInt(static_cast<long>(v));
        return zelDataReport(-2, 2002, text.c_str(), "a whole number of 32 bits");
    }
    value = static_cast<long>(v);
    return 0;
}

// This test and isCategoricalKind together cover the five kinds that readFieldParams can deliver,
// and no kind satisfies both. A new kind has to be added to one of them, or the cursor
// constructors refuse it with 2003, while readComputedField would treat it as numeric.
bool isNumericKind(ZEL_FieldType kind) {
    return kind == ZEL_CONTINUOUS || kind == ZEL_DISCRETE_NUMERIC || kind == ZEL_NUMERIC;
}

bool isCategoricalKind(ZEL_FieldType kind) { return kind == ZEL_CATEGORICAL || kind == ZEL_BINARY; }

// The first number of an output parameter file (a byte offset); false when
// it is missing, negative or beyond the file's end.
bool readByteOffset(std::ifstream& file, std::streamoff& offset) {
    // The size is measured by seeking to the end, as the upper bound for the offset. A failed
    // tellg gives -1, which the test below catches.
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (!file || size < 0) return false;
    std::string token;
    char c = 0;
    // Skips leading white space and leaves the first other character in c, which the next loop
    // then stores before it reads on.
    while (file.get(c) && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {}
    while (file && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
        token += c;
        if (!file.get(c)) break;
    }
    int ok = 0;
    // An empty token leaves ok at 0, so a file without a number fails in the test below rather
    // than giving offset 0.
    long value = token.empty() ? 0 : zelStringToInteger(token.c_str(), ok);
    // An offset equal to the size is accepted. In a file of 100 bytes, 100 passes and 101 fails;
    // with 100 the reader then finds no "datatype" there.
    if (!ok || value < 0 || value > size) return false;
    // When the number ends the file, the last get has set the end and fail bits, and seekg would
    // not move a failed stream. The offset counts from the start of the file, so the bytes of the
    // number itself are included.
    file.clear();
    file.seekg(value, std::ios::beg);
    offset = value;
    return static_cast<bool>(file);
}

// One computed-field definition: a name line, the kind and cardinality, the
// term and the field's attributes. The new field is added to the input; on
// failure nothing is added and the partial field (with its term) is deleted.
short readComputedField(std::istream& in, ZELDataSourceInput* input) {
    // The parts must be read in the order of the definition: name, kind and cardinality, term,
    // then the attributes, which the field constructor takes from the stream. On an early return
    // the stream stays where reading stopped; nothing is put back.
    Text name;
    if (readNameLine(in, name) < 0) return -2;
    ZEL_FieldType kind = ZEL_CATEGORICAL;
    ZEL_Cardinality cardinality = ZEL_SINGLE;
    short status = zelReadFieldParams(in, kind, cardinality);
    if (status < 0) return status;
    short fieldStatus = 0;
    std::unique_ptr<ZELField> field;
    // The kind selects the value type of the term: text for cat and bin, double for every other
    // kind. The field constructor receives the finished term.
    if (isCategoricalKind(kind)) {
        ZELTerm<char*>* term = nullptr;
        status = ZELTerm<char*>::readTerm(in, name.get(), kind, cardinality, input, term);
        if (status < 0) return status;
        field.reset(new ZELCategoricalField(fieldStatus, in, name.get(), kind, term));
    } else {
        ZELTerm<double>* term = nullptr;
        status = ZELTerm<double>::readTerm(in, name.get(), kind, cardinality, input, term);
        if (status < 0) return status;
        field.reset(new ZELNumericField(fieldStatus, in, name.get(), kind, term));
    }
    if (fieldStatus < 0) return fieldStatus;
    field->computed = 1;
    // The input takes the field only after every part has been read. Computed fields are added one
    // at a time, so the input passed to readTerm for the third one already holds the first two.
    input->addComputedField(field.release());
    // A warning from the term or from the attributes survives: statuses 1 and 0 give 1.
    return zelWorseStatus(status, fieldStatus);
}

}  // namespace

// ---- ZELDataCursorAux -------------------------------------------------------

short ZELDataCursorAux::readFieldParams(std::istream& in, ZEL_FieldType& kind,
                                        ZEL_Cardinality& cardinality) {
    // Words and values are parallel arrays: the word at a position stands for the value at the
    // same position. The counts 5 and 2 in the calls must change along with them.
    static const char* const kKinds[] = {"cont", "num", "cat", "discr-num", "bin"};
    static const long kKindValues[] = {ZEL_CONTINUOUS, ZEL_NUMERIC, ZEL_CATEGORICAL,
                                       ZEL_DISCRETE_NUMERIC, ZEL_BINARY};
    static const char* const kCardinalities[] = {"single", "multiple"};
    static const long kCardinalityValues[] = {ZEL_SINGLE, ZEL_MULTIPLE};
    long value = 0;
    if (!ZELBuffer::checkTokens(in, 5, kKinds, kKindValues, value, -2)) return -2;
    kind = static_cast<ZEL_FieldType>(value);
    // When the cardinality word is wrong, kind has already been set and cardinality keeps the
    // caller's value.
    if (!ZELBuffer::checkTokens(in, 2, kCardinalities, kCardinalityValues, value, -2)) return -2;
    cardinality = static_cast<ZEL_Cardinality>(value);
    return 0;
}

short zelReadFieldParams(std::istream& in, ZEL_FieldType& kind, ZEL_Cardinality& cardinality) {
    return ZELDataCursorAux::readFieldParams(in, kind, cardinality);
}

// When "datatype" or the type word fails, input is left as the caller had it, so the caller sets
// it to null first. Once a constructor has run, input is set whatever the status, and the caller
// must delete it.
short ZELDataCursorAux::createDataSourceInput2(std::istream& in, const char* sourceName,
                                               ZELDataSourceInput*& input,
                                               ZEL_CursorType cursorType) {
    static const char* const kTypes[] = {"TZXFILE", "PIPE", "MATRIX"};
    static const long kTypeValues[] = {0, 1, 2};
    if (!ZELBuffer::checkToken(in, "datatype", -2)) return -2;
    long type = 0;
    if (!ZELBuffer::checkTokens(in, 3, kTypes, kTypeValues, type, -2)) return -2;
    short status = 0;
    switch (type) {
    case 0:
        // The null name and the line base 0 keep the data-file names and the file offset exactly
        // as the definition gives them.
        input = new ZELFlatFileDataCursor(status, in, sourceName, cursorType, nullptr, 0);
        break;
    case 1:
        // A pipe does not receive the caller's cursorType; it is built as ZEL_CURSOR_TABLE in
        // every case.
        input = new ZELPipeDataCursor(status, in, sourceName, ZEL_CURSOR_TABLE);
        break;
    default:
        input = new ZELMatrixDataCursor(status, in, sourceName, cursorType);
        break;
    }
    return status;
}

// Control runs through the source name, the cursor part, the computed fields and the record
// filter. The filter comes last, so it is read against an input that already holds all data and
// computed fields. The result is the worst non-negative status of these steps, or the first
// negative one.
short ZELDataCursorAux::createDataSourceInput(std::istream& in, ZELDataSourceInput*& input,
                                              ZEL_CursorType cursorType) {
    input = nullptr;
    Text name;
    if (readNameLine(in, name) < 0) return -2;

    short status = 0;
    if (ZELBuffer::checkOptionalToken(in, "output-parameter-file")) {
        Text path;
        if (readNameLine(in, path) < 0) return -2;
        // Binary mode keeps the stream position equal to the byte offset, with no translation of
        // line ends. The file lives only inside this block, so the cursor part must be read
        // completely here; computed fields and filter come from the main text again.
        std::ifstream file(path.get(), std::ios::in | std::ios::binary);
        std::streamoff offset = 0;
        if (!file.is_open() || !readByteOffset(file, offset)) {
            return zelDataReport(-2, 2087, path.get());
        }
        status = createDataSourceInput2(file, name.get(), input, cursorType);
        // A look-ahead token of the other file must not reach the main text.
        ZELBuffer::clearAuxBuffer();
    } else {
        status = createDataSourceInput2(in, name.get(), input, cursorType);
    }
    // Past this point input is not null, because a status that is not negative comes only from a
    // constructor that ran.
    if (status < 0) return status;

    if (!ZELBuffer::checkToken(in, "computed-fields", -2)) return -2;
    long count = 0;
    short step = readCount(in, count);
    if (step < 0) return step;
    // A count of zero or less reads no computed field and is not an error.
    for (long i = 0; i < count; ++i) {
        step = readComputedField(in, input);
        if (step < 0) return step;
        status = zelWorseStatus(status, step);
    }

    if (!ZELBuffer::checkToken(in, "record-filter-disjunctions", -2)) return -2;
    step = readCount(in, count);
    if (step < 0) return step;
    ZELRecordFilter* filter = nullptr;
    // With a count below 1 no filter text is expected, and the null pointer set below means that
    // the input has no filter.
    if (count >= 1) {
        short filterStatus = 0;
        filter = new ZELRecordFilter(filterStatus, count, in, input);
        if (filterStatus < 0) {
            // The filter has not been attached to the input yet, so it has to be freed here.
            delete filter;
            return filterStatus;
        }
        status = zelWorseStatus(status, filterStatus);
    }
    // The input owns its filter; an earlier one is freed before the pointer is replaced.
    delete input->recordFilter;
    input->recordFilter = filter;
    return status;
}

// The two lists returned by the getters are owned here and freed on return, after their fields. A
// field must stand in only one of them, or it would be deleted twice; the constructors below add
// each field to just one of the two. Call this only when nothing will use the fields again.
void zelDeleteSourceFields(ZELDataSourceInput* input) {
    if (!input) return;
    std::unique_ptr<ZELArray<ZELNumericField*>> numeric(input->getNumericFields());
    std::unique_ptr<ZELArray<ZELCategoricalField*>> categorical(input->getCategoricalFields());
    for (long i = 0; numeric && i < numeric->size(); ++i) delete numeric->get(i);
    for (long i = 0; categorical && i < categorical->size(); ++i) delete categorical->get(i);
}

// ---- descriptors ------------------------------------------------------------

ZELFlatFileFieldDescr::ZELFlatFileFieldDescr()
    : offsets(nullptr), lengths(nullptr), positions(nullptr), nbPieces(0), buffer(nullptr) {}

// Pieces 3..5 and 8..8 arrive as offsets 2, 7, lengths 3, 1 and positions 0, 3, 4; the width is 4
// and the buffer has 5 characters. Without pieces the width is 0 and the buffer holds just the
// NUL.
ZELFlatFileFieldDescr::ZELFlatFileFieldDescr(ZELArray<long>* pieceOffsets,
                                             ZELArray<long>* pieceLengths,
                                             ZELArray<long>* piecePositions)
    : offsets(pieceOffsets),
      lengths(pieceLengths),
      positions(piecePositions),
      nbPieces(pieceOffsets ? pieceOffsets->size() : 0),
      buffer(nullptr) {
    long sum = 0;
    for (long i = 0; i < nbPieces; ++i) sum += lengths->get(i);
    width = sum;
    buffer = new char[static_cast<size_t>(width) + 1];
    // Until the first record is read, the value is all blanks.
    std::memset(buffer, ' ', static_cast<size_t>(width));
    buffer[width] = '\0';
}

// A categorical field built by readCommonParameters points its value straight into this buffer, so
// that value must not be used once the descriptor is gone.
ZELFlatFileFieldDescr::~ZELFlatFileFieldDescr() {
    delete offsets;
    delete lengths;
    delete positions;
    delete[] buffer;
}

// The final NUL at the width is never overwritten, since the pieces fill exactly the characters
// before it. A piece cut short by a NUL does not stop the later pieces from being copied, but a
// reader of the buffer as a C string stops at that NUL.
void ZELFlatFileFieldDescr::readValue(const char* record, long recordLength) {
    for (long i = 0; i < nbPieces; ++i) {
        long offset = offsets->get(i);
        long length = lengths->get(i);
        char* out = buffer + positions->get(i);
        long j = 0;
        // The record length is tested before the character is read, so a piece wholly past the end
        // reads nothing from the record. For piece 3..6 and the record "abcd" of length 4, "cd" is
        // copied and two blanks follow.
        for (; j < length && offset + j < recordLength; ++j) {
            char c = record[offset + j];
            if (c == '\0') break;
            out[j] = c;
        }
        // The copy loop has three ways out. If the piece is unfinished although its column still
        // lies inside the record, a NUL stopped it; if the column lies outside, the record was too
        // short.
        if (j < length && offset + j < recordLength) {
            std::memset(out + j, '\0', static_cast<size_t>(length - j));   // a NUL ended the piece
        } else if (j < length) {
            std::memset(out + j, ' ', static_cast<size_t>(length - j));    // past the record
        }
    }
}

// ---- flat-file and pipe cursors: construction -------------------------------

ZELFilePipeDataCursor::ZELFilePipeDataCursor()
    : recordLength(0),
      lineRecords(0),
      nbDataFiles(0),
      dataFileNames(new ZELArray<char*>(nullptr, 2)),
      files(new ZELArray<FILE*>(nullptr, 2)),
      readBuffers(new ZELArray<char*>(nullptr, 2)),
      currentFileIndex(0),
      currentFile(nullptr),
      inputSize(-1),
      recordBuffer(nullptr),
      decimalSeparator('.') {}

ZELFilePipeDataCursor::~ZELFilePipeDataCursor() {
    // The files are closed while the lists that belong to them still exist; the deletes follow.
    closeFiles();
    zelDeleteTexts(dataFileNames);
    delete files;
    delete readBuffers;
}

// On failure the fields built so far stay in the cursor's lists, and the record length may already
// be set. The caller has to discard the cursor together with those fields.
short ZELFilePipeDataCursor::readCommonParameters(std::istream& in, const char* sourceName) {
    (void)sourceName;
    if (ZELBuffer::checkOptionalToken(in, "recllen")) {
        lineRecords = 1;
    } else {
        // With "recllen" ruled out, "reclen" is mandatory, so a wrong word here ends the
        // definition.
        if (!ZELBuffer::checkToken(in, "reclen", -2)) return -2;
        lineRecords = 0;
    }
    long length = 0;
    short status = readCount(in, length);
    if (status < 0) return status;
    // Only the lower bound is checked while reading; the upper limit cvMaxRecordLength belongs to
    // the open.
    if (length <= 0) {
        ZELString text = zelArgInt(length);
        return zelDataReport(-2, 2037, text.c_str());
    }
    recordLength = length;

    if (!ZELBuffer::checkToken(in, "datafields", -2)) return -2;
    long k = 0;
    status = readCount(in, k);
    if (status < 0) return status;
    for (long f = 0; f < k; ++f) {
        Text fieldName;
        if (readNameLine(in, fieldName) < 0) return -2;
        ZEL_FieldType kind = ZEL_CATEGORICAL;
        ZEL_Cardinality cardinality = ZEL_SINGLE;
        status = zelReadFieldParams(in, kind, cardinality);
        if (status < 0) return status;
        long p = 0;
        status = readCount(in, p);
        if (status < 0) return status;
        // The lists sit in smart pointers so that the early returns in the piece loop free them;
        // the descriptor takes them over once all pieces are read.
        std::unique_ptr<ZELArray<long>> offsets(new ZELArray<long>(0, 2));
        std::unique_ptr<ZELArray<long>> lengths(new ZELArray<long>(0, 2));
        std::unique_ptr<ZELArray<long>> positions(new ZELArray<long>(0, 2));
        long position = 0;
        // The leading 0 gives positions one entry more than there are pieces, so the last entry is
        // the total width.
        positions->addAsLast(0);
        for (long i = 0; i < p; ++i) {
            long from = 0;
            long to = 0;
            status = readCount(in, from);
            if (status >= 0) status = readCount(in, to);
            if (status < 0) return status;
            // This guarantees an offset of at least 0 and a length of at least 1: columns 2..4
            // become offset 1 and length 3. A piece that reaches past the record length is
            // accepted here, as readValue fills those columns with blanks.
            if (from < 1 || to < from) {
                ZELString fromText = zelArgInt(from);
                ZELString toText = zelArgInt(to);
                return zelDataReport(-2, 2055, fieldName.get(), fromText.c_str(), toText.c_str());
            }
            offsets->addAsLast(from - 1);
            lengths->addAsLast(to - from + 1);
            position += to - from + 1;
            positions->addAsLast(position);
        }
        auto* descr = new ZELFlatFileFieldDescr(offsets.release(), lengths.release(), positions.release());
        short fieldStatus = 0;
        if (isCategoricalKind(kind)) {
            auto* field = new ZELCategoricalField(fieldStatus, in, fieldName.get(), kind, descr);
            // The value shares the descriptor's buffer, so readValue changes the field's text in
            // place, without a copy or a new pointer.
            field->value = descr->buffer;
            field->indexCached = 0;
            categoricalFields->addAsLast(field);
            allFields->addAsLast(field);
        } else if (isNumericKind(kind)) {
            auto* field = new ZELNumericField(fieldStatus, in, fieldName.get(), kind, descr);
            numericFields->addAsLast(field);
            allFields->addAsLast(field);
        } else {
            // No field has taken the descriptor yet, so it is freed here.
            delete descr;
            ZELString text = zelArgInt(static_cast<long>(kind));
            return zelDataReport(-2, 2003, text.c_str());
        }
        // The status is checked after the field has entered the lists, so a field with faulty
        // attributes can still be reached and deleted through them.
        if (fieldStatus < 0) return fieldStatus;
    }
    return 0;
}

// Failures are reported through status, and the object stays complete enough to be destroyed,
// because the base constructor has already created the lists. The two optional words are tried in
// a fixed order, so "max-nb-records" before "file-offset" is not accepted.
ZELFlatFileDataCursor::ZELFlatFileDataCursor(short& status, std::istream& in,
                                             const char* sourceName, ZEL_CursorType type,
                                             const char* dataFileName, long lineBase)
    : fileOffset(0) {
    status = 0;
    baseTableType = ZEL_TABLE_FLAT_FILE;
    cursorType = type;
    name = zelNewStr(sourceName);

    long n = 0;
    if (ZELBuffer::checkOptionalToken(in, "file-offset")) {
        status = readCount(in, n);
        if (status < 0) return;
        // An offset of 2 with a line base of 3 skips 5 lines; without the "file-offset" word the
        // line base alone applies.
        fileOffset = n + lineBase;
    } else {
        fileOffset = lineBase;
    }
    if (ZELBuffer::checkOptionalToken(in, "max-nb-records")) {
        status = readCount(in, n);
        if (status < 0) return;
        maxNbRecords = n;
    }
    if (!ZELBuffer::checkToken(in, "datafiles", -2)) {
        status = -2;
        return;
    }
    status = readCount(in, n);
    if (status < 0) return;
    // A flat-file source needs at least one data file, so zero is refused here, unlike a zero
    // count of data fields.
    if (n <= 0) {
        ZELString text = zelArgInt(n);
        status = zelDataReport(-2, 2004, text.c_str());
        return;
    }
    for (long i = 0; i < n; ++i) {
        Text line;
        // The name line is read even when dataFileName replaces it, since otherwise the stream
        // would stand at the wrong place for the layout. The unused line is then freed by its
        // smart pointer.
        if (readNameLine(in, line) < 0) {
            status = -2;
            return;
        }
        dataFileNames->addAsLast(dataFileName ? zelNewStr(dataFileName) : line.release());
        // Updated with each name, so the count matches the list even when a later name line fails.
        nbDataFiles = i + 1;
    }
    status = readCommonParameters(in, sourceName);
}

// Builds a pipe cursor without a definition: no name, no command and an empty layout.
ZELPipeDataCursor::ZELPipeDataCursor() { baseTableType = ZEL_TABLE_PIPE; }

ZELPipeDataCursor::ZELPipeDataCursor(short& status, std::istream& in, const char* sourceName,
                                     ZEL_CursorType type) {
    status = 0;
    baseTableType = ZEL_TABLE_PIPE;
    cursorType = type;
    name = zelNewStr(sourceName);
    if (!ZELBuffer::checkToken(in, "command", -2)) {
        status = -2;
        return;
    }
    Text command;
    if (readNameLine(in, command) < 0) {
        status = -2;
        return;
    }
    // The command is kept as the only entry of the data-file names, so the base class frees it
    // with them.
    dataFileNames->addAsLast(command.release());
    nbDataFiles = 1;
    status = readCommonParameters(in, sourceName);
}

// ---- matrix cursor: construction ----------------------------------------------

ZELMatrixDataCursor::ZELMatrixDataCursor() : rowPosition(0) { baseTableType = ZEL_TABLE_MATRIX; }

ZELMatrixDataCursor::ZELMatrixDataCursor(short& status, std::istream& in, const char* sourceName,
                                         ZEL_CursorType type)
    : rowPosition(0) {
    status = 0;
    baseTableType = ZEL_TABLE_MATRIX;
    cursorType = type;
    name = zelNewStr(sourceName);
    // The matrix text starts on the rest of the "MATRIX" line when that holds
    // more than blanks, else on the next line.
    while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\r') in.get();
    // At most one line end is skipped; anything after it, a further blank line included, goes to
    // the matrix loader.
    if (in.peek() == '\n') in.get();
    long loaded = matrix.load(in);
    short loadStatus = 0;
    // A load failure is reported at once but does not stop the constructor. The field part is
    // still read, so its errors are reported as well, and the failure is returned at the end.
    if (loaded != 0) loadStatus = zelDataReport(-2, loaded);

    if (!ZELBuffer::checkToken(in, "datafields", -2)) {
        status = -2;
        return;
    }
    long k = 0;
    status = readCount(in, k);
    if (status < 0) return;
    for (long f = 0; f < k; ++f) {
        Text fieldName;
        if (readNameLine(in, fieldName) < 0) {
            status = -2;
            return;
        }
        ZEL_FieldType kind = ZEL_CATEGORICAL;
        ZEL_Cardinality cardinality = ZEL_SINGLE;
        status = zelReadFieldParams(in, kind, cardinality);
        if (status < 0) return;
        long column = 0;
        status = readCount(in, column);
        if (status < 0) return;
        long width = 0;
        for (long row = 1; row <= matrix.getNbRows(); ++row) {
            const char* element = matrix.getValue(row, column);
            // The width is the longest element of the column, with a missing element counting as
            // 0: "7", "125" and a missing one give 3. An empty matrix gives width 0.
            long length = element ? static_cast<long>(std::strlen(element)) : 0;
            if (length > width) width = length;
        }
        auto* descr = new ZELMatrixFieldDescr(width, column);
        short fieldStatus = 0;
        if (isNumericKind(kind)) {
            // A matrix field goes only into the list of its kind; readCommonParameters also adds
            // its fields to allFields.
            numericFields->addAsLast(new ZELNumericField(fieldStatus, in, fieldName.get(), kind, descr));
        } else if (isCategoricalKind(kind)) {
            categoricalFields->addAsLast(
                new ZELCategoricalField(fieldStatus, in, fieldName.get(), kind, descr));
        } else {
            delete descr;
            ZELString text = zelArgInt(static_cast<long>(kind));
            status = zelDataReport(-2, 2003, text.c_str());
            return;
        }
        if (fieldStatus < 0) {
            status = fieldStatus;
            return;
        }
    }
    // Reached when the field part is in order; a matrix that failed to load still makes the whole
    // construction fail here.
    status = loadStatus < 0 ? -2 : 0;
}

// The matrix member is destroyed only after this body has run, so its elements can still be read
// here. The texts are released with delete[], so each element must come from new[].
ZELMatrixDataCursor::~ZELMatrixDataCursor() {
    // A symmetric matrix may hold one text at two places: free each once.
    std::unordered_set<char*> texts;
    for (long row = 1; row <= matrix.getNbRows(); ++row) {
        for (long column = 1; column <= matrix.getNbColumns(); ++column) {
            char* element = matrix.getValue(row, column);
            if (element) texts.insert(element);
        }
    }
    for (char* text : texts) delete[] text;
}
