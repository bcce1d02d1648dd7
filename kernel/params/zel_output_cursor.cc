// kernel/params/zel_output_cursor.cc
#include "kernel/params/zel_output_cursor.h"

#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "kernel/data/zel_data_support.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"

namespace {

// Size of the one stdio buffer each flat-file cursor allocates in its constructor and hands to
// setvbuf for every data file it opens.
constexpr size_t kStdioBufferSize = 65536;

// Null for a type outside the list; writeOutParFile2 then leaves the kind word out of the field's
// line.
const char* kindWord(ZEL_FieldType type) {
    switch (type) {
    case ZEL_CATEGORICAL: return "cat";
    case ZEL_CONTINUOUS: return "cont";
    case ZEL_DISCRETE_NUMERIC: return "discr-num";
    case ZEL_NUMERIC: return "num";
    case ZEL_BINARY: return "bin";
    default: return nullptr;
    }
}

const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// Bytes one data file may hold before putRecord2 goes on to the next. The value fits a signed
// 32-bit long, and all flat-file cursors share it.
long ZELFlatFileOutputCursor::cvDataFileLimit = 2048000000L;

// ---- ZELOutputCursor --------------------------------------------------------------

ZELOutputCursor::ZELOutputCursor()
    : name(nullptr), outParFilePath(nullptr), fieldList(nullptr), nbFields(0), state(ZEL_STATE_CLOSED) {}

ZELOutputCursor::~ZELOutputCursor() {
    delete[] name;
    delete[] outParFilePath;
    delete fieldList;
}

// A cursor in the error state is refused as well: it has to pass through close before it can be
// opened again.
short ZELOutputCursor::open(long expected) {
    if (state != ZEL_STATE_CLOSED) return zelDataReport(1, 2105, orEmpty(name));
    return open2(expected);
}

// Accepts the error state too, so close2 can release the file and write the description after a
// failed write.
short ZELOutputCursor::close() {
    if (state == ZEL_STATE_CLOSED) return zelDataReport(1, 2106, orEmpty(name));
    return close2();
}

// ---- ZELFlatFileOutputCursor ------------------------------------------------------

ZELFlatFileOutputCursor::ZELFlatFileOutputCursor(short& status, const char* outParFile,
                                                 std::istream& in, const char* cursorName,
                                                 const char* baseName)
    : cLocaleNumbers(0),
      recordLength(0),
      bufferSize(0),
      recordBuffer(nullptr),
      warned(0),
      expectedRecords(0),
      recordsWritten(0),
      bytesWritten(0),
      baseDataFileName(nullptr),
      dataFileNames(nullptr),
      nbDataFiles(1),
      currentFile(nullptr),
      stdioBuffer(new char[kStdioBufferSize]) {
    status = 0;
    name = zelNewStr(cursorName);
    outParFilePath = zelNewStr(outParFile);
    if (baseName) {
        // The name comes from the caller or, without one, from the next line of the stream. An
        // empty or unreadable line leaves it null with status still 0; open2 then refuses with
        // 2037.
        baseDataFileName = zelNewStr(baseName);
    } else {
        char* line = nullptr;
        if (ZELBuffer::getLine(in, line, 1, 1) == 0 && line && *line) {
            // Ownership of the line passes to the cursor here; the other branch frees it.
            baseDataFileName = line;
        } else {
            delete[] line;
        }
    }
}

// Closes a data file that is still open but writes no description; only close2 does that. The file
// has to be closed before stdioBuffer is freed, because stdio uses that buffer until fclose
// returns.
ZELFlatFileOutputCursor::~ZELFlatFileOutputCursor() {
    if (currentFile) std::fclose(currentFile);
    delete[] baseDataFileName;
    zelDeleteTexts(dataFileNames);
    delete[] recordBuffer;
    delete[] stdioBuffer;
}

// Gives a new string that the caller owns. Numbers of 0 or less yield the plain base name; "out"
// with 2 gives "out.2".
char* ZELFlatFileOutputCursor::makeFileName(const char* base, int number) {
    if (number <= 0) return zelNewStr(base);
    return zelNewStr((std::string(orEmpty(base)) + "." + std::to_string(number)).c_str());
}

// Copies the field pointers into the cursor's own array, so the fields themselves are shared and
// must outlive writing and closing. Call it before open, since open2 sizes the record buffer from
// this list.
short ZELFlatFileOutputCursor::initRecord(ZELArray<ZELField*>* fields) {
    if (!fields || fields->size() == 0) return zelDataReport(-2, 2037, "0");
    delete fieldList;
    fieldList = new ZELArray<ZELField*>(nullptr, fields->size());
    for (long i = 0; i < fields->size(); ++i) fieldList->addAsLast(fields->get(i));
    nbFields = fieldList->size();
    return 0;
}

// Reports nothing itself; both callers turn the -2 into messages and set the error state.
short ZELFlatFileOutputCursor::openDataFile(const char* fileName) {
    currentFile = ZELUFile::fopenFixRec(fileName, "w", static_cast<unsigned>(recordLength), 0);
    if (!currentFile) return -2;
    // setvbuf has to come before any other operation on the stream. Successive files reuse the
    // same buffer, so the previous one must be closed first.
    std::setvbuf(currentFile, stdioBuffer, _IOFBF, kStdioBufferSize);
    bytesWritten = 0;
    return 0;
}

short ZELFlatFileOutputCursor::open2(long expected) {
    if (!fieldList || nbFields == 0 || !baseDataFileName) {
        state = ZEL_STATE_CLOSED;
        return zelDataReport(-2, 2037, "0");
    }
    expectedRecords = expected;
    recordsWritten = 0;
    long widths = 0;
    for (long i = 0; i < nbFields; ++i) {
        ZELField* field = fieldList->get(i);
        if (field) widths += field->getFieldWidth();
    }
    // Widths 5 and 3 give 8 data bytes, a record length of 9 and a buffer size of 10, which is the
    // data plus CR LF. The description files state the buffer size as the record length.
    recordLength = widths + 1;
    bufferSize = recordLength + 1;
    delete[] recordBuffer;
    recordBuffer = new char[static_cast<size_t>(bufferSize) + 1];
    zelDeleteTexts(dataFileNames);
    dataFileNames = new ZELArray<char*>(nullptr, 2);
    // The list gets its own copy of the base name, because the list and baseDataFileName are freed
    // separately.
    dataFileNames->addAsLast(zelNewStr(baseDataFileName));
    nbDataFiles = 1;
    warned = 0;
    state = ZEL_STATE_OPEN;
    if (openDataFile(baseDataFileName) < 0) {
        state = ZEL_STATE_ERROR;
        // Two messages: the first passes on the file layer's error, the second names the data file
        // and supplies the returned status.
        zelDataReport(-2, ZELUError::errorId(), ZELUError::errorArg1(), ZELUError::errorArg2(),
                      ZELUError::errorArg3(), ZELUError::errorArg4());
        return zelDataReport(-2, 2000, baseDataFileName);
    }
    return 0;
}

// Returns 0, 1 when a value did not fit its field but the record was still written, or -2 on
// failure. The latter leaves the cursor in a state that refuses further records.
short ZELFlatFileOutputCursor::putRecord2() {
    if (state != ZEL_STATE_OPEN) return -2;
    short recordStatus = 0;
    char* position = recordBuffer;
    long room = bufferSize;
    for (long i = 0; i < nbFields; ++i) {
        ZELField* field = fieldList->get(i);
        if (!field) continue;
        long length = field->putValue(position, static_cast<unsigned>(room), cLocaleNumbers);
        if (length < 0) {
            // Only the first such value after an open is reported, with the number of records
            // written before this one; later ones show only in the return value.
            if (!warned) {
                ZELString width = zelArgInt(field->getFieldWidth());
                ZELString written = zelArgInt(recordsWritten);
                zelDataReport(1, 2223, orEmpty(field->name), width.c_str(),
                              orEmpty(field->getStringValue()), written.c_str());
                warned = 1;
            }
            recordStatus = 1;
            // Continues behind whatever putValue left in the buffer, looking no further than the
            // remaining room.
            length = static_cast<long>(strnlen(position, static_cast<size_t>(room)));
        }
        position += length;
        room -= length;
    }
    // Every record ends with CR LF and takes exactly the buffer size.
    std::memcpy(position, ZEL_LINE_END, ZEL_LINE_END_LENGTH);
    long size = (position - recordBuffer) + ZEL_LINE_END_LENGTH;
    if (ZELUFile::fwriteFixRecN(recordBuffer, static_cast<unsigned>(size), 1, currentFile) != 1) {
        state = ZEL_STATE_ERROR;
        return zelDataReport(-2, 1004, baseDataFileName);
    }
    bytesWritten += bufferSize;
    ++recordsWritten;
    // Rolls over as soon as another whole record would not fit. With a limit of 250 and 100-byte
    // records, 200 bytes leave 50, so the second record triggers it. The next file is opened at
    // once, so the last one can stay empty.
    if (cvDataFileLimit - bytesWritten >= bufferSize) return recordStatus;

    FILE* full = currentFile;
    // Cleared before closing so that neither close2 nor the destructor closes the same FILE again.
    currentFile = nullptr;
    if (ZELUFile::fcloseFixRec(full) != 0) {
        state = ZEL_STATE_ERROR;
        return zelDataReport(-2, 1004, dataFileNames->get(nbDataFiles - 1));
    }
    // nbDataFiles still counts the files so far, so the second file gets suffix 1 and the third 2.
    char* next = makeFileName(baseDataFileName, static_cast<int>(nbDataFiles));
    // The list owns the name from here on. Name and count grow together, before the open, because
    // the description loops index the list up to nbDataFiles.
    dataFileNames->addAsLast(next);
    ++nbDataFiles;
    if (openDataFile(next) < 0) {
        state = ZEL_STATE_ERROR;
        return zelDataReport(-2, 2000, next);
    }
    return recordStatus;
}

// The description is written even after a failed close, and the first failure determines the
// status. A failed close keeps the error state; a further close finds no file and can reach the
// closed state.
short ZELFlatFileOutputCursor::close2() {
    short status = 0;
    if (currentFile) {
        FILE* file = currentFile;
        currentFile = nullptr;
        if (ZELUFile::fcloseFixRec(file) != 0) {
            state = ZEL_STATE_ERROR;
            status = zelDataReport(-2, 1004, orEmpty(baseDataFileName));
        }
    }
    if (status == 0) state = ZEL_STATE_CLOSED;
    if (outParFilePath) {
        short written = writeOutParFile();
        if (status == 0) status = written;
    }
    return status;
}

short ZELFlatFileOutputCursor::writeOutParFile() {
    // Binary mode keeps tellp equal to the byte offset, which the header line depends on.
    std::fstream out(outParFilePath, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) return zelDataReport(-2, 2005, outParFilePath);
    // Reserves a blank first line that later receives the byte offset of the definition part; the
    // number must fit inside it so that nothing behind it is overwritten.
    out << std::string(39, ' ') << zelEndLine;
    out << orEmpty(name) << zelEndLine << "0" << zelEndLine << nbDataFiles << zelEndLine;
    for (long i = 0; i < nbDataFiles; ++i) out << orEmpty(dataFileNames->get(i)) << zelEndLine;
    out << bufferSize << zelEndLine << nbFields << zelEndLine;
    long column = 1;
    for (long i = 0; i < nbFields; ++i) {
        ZELField* field = fieldList->get(i);
        if (!field) continue;
        long width = field->getFieldWidth();
        out << orEmpty(field->name) << zelEndLine;
        field->writeFieldMnbFormat(out);
        // Columns are 1-based and inclusive: widths 5 and 3 give "1 5" and "6 8".
        out << "2 " << column << " " << column + width - 1 << zelEndLine;
        column += width;
    }
    std::streampos definition = out.tellp();
    out.seekp(0);
    out << static_cast<long>(definition);
    // Returns to the end of the first part, so that writeOutParFile2 appends there instead of
    // overwriting the name lines.
    out.seekp(definition);
    if (!out) return zelDataReport(-2, 2005, outParFilePath);
    return writeOutParFile2(out, 0, -1, 0, 0);
}

// Writes the keyword form of the description. The inline form is for data that follows in the same
// stream: it calls the first data file "this file" and adds an offset and a record limit.
short ZELFlatFileOutputCursor::writeOutParFile2(std::iostream& out, int inlineForm, long maxRecords,
                                                long lineBase, int noNameMappings) {
    out << "datatype TZXFILE" << zelEndLine;
    std::streampos offsetSlot = -1;
    if (inlineForm) {
        out << "file-offset ";
        // Remembers where the blanks start, since the offset is known only after the whole
        // definition has been written.
        offsetSlot = out.tellp();
        out << std::string(20, ' ') << zelEndLine;
        out << "max-nb-records " << maxRecords << zelEndLine;
    }
    out << "datafiles " << nbDataFiles << zelEndLine;
    for (long i = 0; i < nbDataFiles; ++i) {
        out << (inlineForm && i == 0 ? "this file" : orEmpty(dataFileNames->get(i))) << zelEndLine;
    }
    out << (inlineForm ? "recllen " : "reclen ") << bufferSize << zelEndLine;
    out << "datafields " << nbFields << zelEndLine;
    long column = 1;
    for (long i = 0; i < nbFields; ++i) {
        ZELField* field = fieldList->get(i);
        if (!field) continue;
        long width = field->getFieldWidth();
        out << orEmpty(field->name) << zelEndLine;
        if (const char* kind = kindWord(field->type)) out << kind << " ";
        out << (field->cardinality == ZEL_MULTIPLE ? "multiple" : "single") << " 1 " << column << " "
            << column + width - 1;
        field->writeFieldParFormat(out, noNameMappings);
        column += width;
    }
    if (inlineForm && out) {
        std::streampos end = out.tellp();
        // Taken while the stream stands at the end of the definition, then made relative to
        // lineBase. The position is restored afterwards so that the caller can go on writing
        // behind it.
        long lines = ZELUFile::tellpLine(out);
        out.seekp(offsetSlot);
        out << lines - lineBase;
        out.seekp(end);
    }
    const char* path = outParFilePath;
    if (!out) return zelDataReport(-2, 2005, orEmpty(path));
    return 0;
}
