// kernel/params/zel_data_cursor.cc
// Record reading of the flat-file, pipe and matrix cursors.
#include "kernel/params/zel_data_cursor.h"

#include <cstring>
#include <new>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_string.h"

namespace {

// Size in bytes of the stdio buffer that open2 gives to each file of a main cursor; files of other
// cursors keep the library's default buffer.
constexpr size_t kReadBufferSize = 65536;

// Makes text, whose decimal separator is sep, readable by the C-convention
// reader: sep and '.' swap places, so that a '.' is no decimal mark where
// the locale uses another.
void toCDecimal(char* text, char sep) {
    // With a comma as separator, 1.234,5 becomes 1,234.5 and 1.5 becomes 1,5. A dot or an unset
    // separator needs no change, and the text is then left untouched.
    if (sep == '.' || sep == '\0') return;
    for (char* p = text; *p; ++p) {
        if (*p == sep) {
            *p = '.';
        } else if (*p == '.') {
            *p = sep;
        }
    }
}

// Converts the text in place, so the caller's buffer may be altered. A null text gives value 0
// with validity 0; otherwise the validity is what stringToReal reports.
void setNumeric(ZELField* field, char* text, char sep) {
    auto* numeric = static_cast<ZELNumericField*>(field);
    int ok = 0;
    if (text) {
        toCDecimal(text, sep);
        numeric->value = ZELDataSourceInput::stringToReal(text, ok);
    } else {
        numeric->value = 0;
    }
    numeric->validity = ok;
}

// The field keeps the pointer and makes no copy, so its value lasts only as long as the buffer
// behind it is unchanged.
void setCategorical(ZELField* field, char* text) {
    auto* categorical = static_cast<ZELCategoricalField*>(field);
    if (text) {
        // Trailing blanks are padding and are cut off in place. A text of blanks only shrinks to
        // an empty one, which counts as invalid below.
        size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == ' ') --n;
        text[n] = '\0';
    }
    categorical->value = text;
    // An index cached for the previous value must not be used for the new one.
    categorical->indexCached = 0;
    categorical->stableIndexMode = 0;
    categorical->validity = text != nullptr && text[0] != '\0';
}

}  // namespace

// ---- flat-file and pipe cursors -------------------------------------------------

void ZELFilePipeDataCursor::closeFiles() {
    // The files are closed before their buffers are freed, because stdio may use a buffer given to
    // setvbuf until fclose. Fresh empty arrays replace the old ones, so closing twice is harmless
    // and open2 can start by calling this.
    for (long i = 0; i < files->size(); ++i) {
        if (FILE* f = files->get(i)) std::fclose(f);
    }
    delete files;
    files = new ZELArray<FILE*>(nullptr, 2);
    for (long i = 0; i < readBuffers->size(); ++i) delete[] readBuffers->get(i);
    delete readBuffers;
    readBuffers = new ZELArray<char*>(nullptr, 2);
    currentFile = nullptr;
    delete[] recordBuffer;
    recordBuffer = nullptr;
    slots.clear();
}

void ZELFilePipeDataCursor::close2() { closeFiles(); }

// Sample files are read with a dot whatever the locale; other sources follow the default locale,
// with a dot as fallback when it names no separator.
void ZELFilePipeDataCursor::takeDecimalSeparator() {
    decimalSeparator = '.';
    if (cursorType != ZEL_CURSOR_SAMPLE) {
        char sep = ZELString::getDefaultLocale().decimalSeparator;
        if (sep != '\0') decimalSeparator = sep;
    }
}

short ZELFilePipeDataCursor::prepareRecords() {
    // The limit is tested before the allocation; exceeding it and running out of memory give the
    // same message.
    if (recordLength > cvMaxRecordLength) {
        ZELString text = zelArgInt(recordLength);
        return zelDataReport(-2, 2037, text.c_str());
    }
    // Room for a line of recordLength characters, its CR, its LF and a NUL.
    recordBuffer = new (std::nothrow) char[static_cast<size_t>(recordLength) + 3];
    if (!recordBuffer) {
        ZELString text = zelArgInt(recordLength);
        return zelDataReport(-2, 2037, text.c_str());
    }
    std::memset(recordBuffer, ' ', static_cast<size_t>(recordLength));
    recordBuffer[recordLength] = '\0';
    slots.clear();
    for (long i = 0; i < numericFields->size(); ++i) {
        ZELField* field = numericFields->get(i);
        // Computed fields and fields with another kind of descriptor get no slot. The type test is
        // also what makes the downcast below valid.
        if (field && !field->computed && field->descriptor &&
            field->descriptor->fieldDescrType() == ZEL_FLAT_FILE_DESCR) {
            slots.push_back({field, static_cast<ZELFlatFileFieldDescr*>(field->descriptor), true});
        }
    }
    for (long i = 0; i < categoricalFields->size(); ++i) {
        ZELField* field = categoricalFields->get(i);
        if (field && !field->computed && field->descriptor &&
            field->descriptor->fieldDescrType() == ZEL_FLAT_FILE_DESCR) {
            slots.push_back({field, static_cast<ZELFlatFileFieldDescr*>(field->descriptor), false});
        }
    }
    return 0;
}

// Returns 1 for a record in recordBuffer, 0 at the end of the file and -1 on a failure. Both kinds
// of record end up blank-padded or full at recordLength characters, followed by a NUL.
int ZELFilePipeDataCursor::readRecord(FILE* file) {
    if (lineRecords) {
        // The limit equals the buffer size. For a record length of 5, fgets can take five
        // characters, CR, LF and the NUL, which makes 8.
        if (!std::fgets(recordBuffer, static_cast<int>(recordLength) + 3, file)) {
            return std::feof(file) && !std::ferror(file) ? 0 : -1;
        }
        size_t n = std::strlen(recordBuffer);
        bool lineEnd = n > 0 && recordBuffer[n - 1] == '\n';
        if (lineEnd) {
            --n;
            // A last line without a line end is accepted, since fgets then stopped at the end of
            // the file.
            if (n > 0 && recordBuffer[n - 1] == '\r') --n;
        } else if (!std::feof(file)) {
            return -1;   // longer than the record length
        }
        // An empty line is a failure, not a blank record. The upper bound catches a line that fits
        // the buffer only by using the room meant for CR and LF.
        if (n == 0 || static_cast<long>(n) > recordLength) return -1;
        // Columns past a short line read as blanks.
        std::memset(recordBuffer + n, ' ', static_cast<size_t>(recordLength) - n);
        recordBuffer[recordLength] = '\0';
        return 1;
    }
    // Records without line ends are fixed blocks. An incomplete block at the end of a file is
    // dropped with a warning, and the file counts as finished.
    size_t n = std::fread(recordBuffer, 1, static_cast<size_t>(recordLength), file);
    if (static_cast<long>(n) == recordLength) {
        recordBuffer[recordLength] = '\0';
        return 1;
    }
    if (std::ferror(file)) return -1;
    if (n > 0) {
        ZELString text = zelArgInt(recordLength);
        zelDataReport(1, 2212, text.c_str());
    }
    return 0;
}

// Treats the files as one sequence: when one is used up it goes on to the next, so files without
// records are passed over. On 0 the state tells the end of the data from an error.
int ZELFilePipeDataCursor::nextRecord() {
    for (;;) {
        if (!currentFile) {
            state = ZEL_STATE_ERROR;
            return 0;
        }
        int r = readRecord(currentFile);
        if (r > 0) return 1;
        if (r < 0) {
            state = ZEL_STATE_ERROR;
            return 0;
        }
        if (currentFileIndex + 1 >= nbDataFiles) {
            state = ZEL_STATE_END_OF_DATA;
            return 0;
        }
        ++currentFileIndex;
        currentFile = files->get(currentFileIndex);
    }
}

// Cuts each field out of the record into its descriptor's buffer and converts it there. Null
// buffers are accepted by both setters.
void ZELFilePipeDataCursor::setFieldValues() {
    for (const FieldSlot& slot : slots) {
        slot.descr->readValue(recordBuffer, recordLength);
        if (slot.numeric) {
            setNumeric(slot.field, slot.descr->buffer, decimalSeparator);
        } else {
            setCategorical(slot.field, slot.descr->buffer);
        }
    }
}

int ZELFilePipeDataCursor::getNextRecord2() {
    if (!nextRecord()) return 0;
    setFieldValues();
    return 1;
}

// Reads the records but converts nothing, so the fields keep the values of the last record
// delivered. Returns 0 when the data ends or fails before n records are passed.
int ZELFilePipeDataCursor::skipRecord2(long n) {
    for (long i = 0; i < n; ++i) {
        if (!nextRecord()) return 0;
    }
    return 1;
}

// ---- flat-file cursor -----------------------------------------------------------

bool ZELFlatFileDataCursor::skipOffset(FILE* file) {
    // Skips fileOffset lines. It fails only if a line to be skipped has no character at all; a
    // last line without a line end still counts as one.
    for (long line = 0; line < fileOffset; ++line) {
        int c = std::getc(file);
        if (c == EOF) return false;
        while (c != '\n' && c != EOF) c = std::getc(file);
    }
    return true;
}

short ZELFlatFileDataCursor::failOpen(long number, const char* fileName, const char* arg2) {
    // Closing also covers files opened earlier in the same loop, so a failed open keeps none. Only
    // message 2088, for a file shorter than its offset, leaves the state closed instead of error.
    closeFiles();
    state = number == 2088 ? ZEL_STATE_CLOSED : ZEL_STATE_ERROR;
    return zelDataReport(-2, number, fileName, arg2);
}

short ZELFlatFileDataCursor::open2() {
    closeFiles();
    takeDecimalSeparator();
    currentFileIndex = 0;
    short status = prepareRecords();
    if (status < 0) {
        closeFiles();
        state = ZEL_STATE_ERROR;
        return status;
    }
    long count = 0;
    for (long i = 0; i < nbDataFiles; ++i) {
        const char* fileName = dataFileNames->get(i);
        FILE* file = fileName ? std::fopen(fileName, "rb") : nullptr;
        if (!file) return failOpen(2000, fileName ? fileName : "", nullptr);
        files->addAsLast(file);
        // setvbuf must come before any other operation on the stream, hence before the offset is
        // skipped. The block goes into readBuffers first, so that closeFiles frees it.
        if (cursorType == ZEL_CURSOR_MAIN) {
            char* block = new char[kReadBufferSize];
            readBuffers->addAsLast(block);
            std::setvbuf(file, block, _IOFBF, kReadBufferSize);
        }
        if (!skipOffset(file)) {
            ZELString text = zelArgInt(fileOffset);
            return failOpen(2088, fileName, text.c_str());
        }
        if (cursorType == ZEL_CURSOR_MAIN) {
            // The position after the offset is where the records begin. Going to the end gives the
            // size; the rewind and second skip then bring the file back to its first record.
            long first = std::ftell(file);
            if (first < 0 || std::fseek(file, 0, SEEK_END) != 0) return failOpen(2036, fileName, nullptr);
            long size = std::ftell(file);
            if (size < 0) return failOpen(2036, fileName, nullptr);
            std::rewind(file);
            skipOffset(file);
            if (std::ferror(file)) return failOpen(2048, fileName, nullptr);
            // The count comes from bytes, not from reading records: 1040 bytes with the records
            // starting at 40 and a record length of 10 give 100. The division drops a remainder.
            count += (size - first) / recordLength;
        }
    }
    if (cursorType == ZEL_CURSOR_MAIN) {
        // A negative maxNbRecords means no limit. With 1200 counted, a limit of 500 gives 500 and
        // a limit of -1 gives 1200.
        inputSize = (maxNbRecords >= 0 && maxNbRecords < count) ? maxNbRecords : count;
    }
    currentFile = files->get(0);
    state = ZEL_STATE_OPEN;
    return 0;
}

short ZELFlatFileDataCursor::rewind2() {
    // The files stay open and are only repositioned, but the separator is taken again in case the
    // default locale has changed since.
    takeDecimalSeparator();
    for (long i = 0; i < files->size(); ++i) {
        FILE* file = files->get(i);
        if (!file) continue;
        // Rewind also clears the end-of-file and error marks, so the test below sees only errors
        // from this new skip.
        std::rewind(file);
        skipOffset(file);
        if (std::ferror(file)) {
            state = ZEL_STATE_ERROR;
            return zelDataReport(-2, 2048, dataFileNames->get(i));
        }
    }
    currentFileIndex = 0;
    currentFile = files->get(0);
    state = ZEL_STATE_OPEN;
    return 0;
}

void ZELFlatFileDataCursor::close2() { closeFiles(); }

// ---- pipe cursor ----------------------------------------------------------------

short ZELPipeDataCursor::open2() {
    // A pipe source names a command; no command is ever started.
    currentFileIndex = 0;
    // Releases whatever was held, then reports the command name with message 2000, so opening a
    // pipe source ends in the error state.
    closeFiles();
    state = ZEL_STATE_ERROR;
    const char* command = dataFileNames->get(0);
    return zelDataReport(-2, 2000, command ? command : "");
}

short ZELPipeDataCursor::rewind2() {
    // The size is taken over before closing. As open2 only reports a failure, that status is also
    // the result of a rewind.
    inputSize = recordNumber;
    close2();
    return open2();
}

// ---- matrix cursor --------------------------------------------------------------

short ZELMatrixDataCursor::open2() {
    // Nothing has to be acquired for a matrix, so opening just goes back to the start, and a
    // rewind is the same operation.
    rowPosition = 0;
    state = ZEL_STATE_OPEN;
    return 0;
}

short ZELMatrixDataCursor::rewind2() { return open2(); }

int ZELMatrixDataCursor::skipRecord2(long n) {
    // A skip past the last row is refused without moving. With 3 rows and position 2, skipping 1
    // succeeds and the next read reports the end, while skipping 2 returns 0 and leaves the
    // position at 2.
    if (rowPosition + n > matrix.getNbRows()) return 0;
    rowPosition += n;
    return 1;
}

int ZELMatrixDataCursor::getNextRecord2() {
    if (rowPosition >= matrix.getNbRows()) {
        state = ZEL_STATE_END_OF_DATA;
        return 0;
    }
    // rowPosition counts the rows already passed, while the matrix is addressed from row 1. With 3
    // rows, positions 0, 1 and 2 read rows 1, 2 and 3, and position 3 is the end.
    long row = rowPosition + 1;
    for (long i = 0; i < numericFields->size(); ++i) {
        ZELField* field = numericFields->get(i);
        if (!field || field->computed || !field->descriptor ||
            field->descriptor->fieldDescrType() != ZEL_MATRIX_DESCR) {
            continue;
        }
        long column = static_cast<ZELMatrixFieldDescr*>(field->descriptor)->column;
        // Passing a dot as separator turns the swap off, so the locale plays no part in matrix
        // values.
        setNumeric(field, matrix.getValue(row, column), '.');
    }
    for (long i = 0; i < categoricalFields->size(); ++i) {
        ZELField* field = categoricalFields->get(i);
        if (!field || field->computed || !field->descriptor ||
            field->descriptor->fieldDescrType() != ZEL_MATRIX_DESCR) {
            continue;
        }
        long column = static_cast<ZELMatrixFieldDescr*>(field->descriptor)->column;
        setCategorical(field, matrix.getValue(row, column));
    }
    ++rowPosition;
    return 1;
}
