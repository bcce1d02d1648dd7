// kernel/params/zel_data_cursor.h
// Data cursors: the record sources behind a data-source input, and the
// reader of data-source definitions that builds them.
//
// A definition names the source, says where its records come from and lays
// out its fields:
//   <source name line>
//   [output-parameter-file <path line>]     the next part is read from that
//                                           file, from the byte offset given
//                                           by the first number in the file
//   datatype TZXFILE [file-offset n] [max-nb-records n] datafiles n <n lines>
//                    <layout>
//          | PIPE command <line> <layout>
//          | MATRIX <matrix text> datafields k { <name line> <kind> <cardinality>
//                                                <column> <field attributes> }
//   computed-fields n { <name line> <kind> <cardinality> <term>
//                       <field attributes> }   (terms: kernel/params/zel_term.h)
//   record-filter-disjunctions m [<record filter>]
// layout: (recllen | reclen) n datafields k
//         { <name line> <kind> <cardinality> p {from to}^p <field attributes> }
// kinds: cont 1, num 4, cat 0, discr-num 2, bin 5; cardinality: single,
// multiple. Names are lines: the rest of the current line when it holds more
// than blanks, else the next such line, without surrounding blanks. Numbers
// are whole tokens in the C convention. One token of look-ahead: optional
// keywords only in the order shown.
//
// Flat data files: "recllen" gives line records (a line of at most n
// characters; a CR right before the LF is dropped and does not count),
// "reclen" fixed records of exactly n bytes, line end included. Piece i of a
// field covers the columns from_i..to_i (from 1, both included); a field's
// value is its pieces in order. Columns past the end of a short line record,
// or past the record length, read as blanks. A numeric value is missing when
// its text is blank or not a whole number; a categorical value loses its
// trailing blanks and is missing when blank. Flat files of cursor types 0 and
// 1 read numbers with the decimal separator of the calling thread's default
// locale (ZELLocale, taken when the cursor opens or rewinds); data samples
// (type 2) and matrices with '.'. No process or thread locale is changed.
//
// Reading stops with the error state, and no message, at an empty line, at a
// line longer than the record length and at a read failure. An incomplete
// fixed record at a file's end is dropped with warning 2212, and reading goes
// on in the next file. The record count of a main source (type 0) is
// measured at open from the first record on (the file-offset lines do not
// count); for line records it is an estimate, the size divided by the
// record length.
//
// Pipe sources are accepted in definitions and never run: open always fails
// with 2000 naming the command; no command is ever started.
//
// Ownership: a cursor owns its names, files, buffers and matrix texts, not
// its fields (the caller deletes the fields it gets from the lists; see
// zelDeleteSourceFields). The definition reader's caller owns the cursor,
// also when the status is negative.
// Threads: a definition is read by one thread at a time, and a source is
// read by one thread at a time. Each flat-file cursor reads into a record
// buffer of its own (allocated at open), so cursors of different threads do
// not share record storage. Nothing here touches scoring state.
#ifndef ZEL_DATA_CURSOR_H
#define ZEL_DATA_CURSOR_H

#include <cstdio>
#include <iosfwd>
#include <vector>

#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_field_descr.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/params/zel_cursor_type.h"
#include "kernel/results/zel_matrix.h"

// Reader of data-source definitions (static operations only).
class ZEL_EXPORT ZELDataCursorAux {
public:
    // Reads a whole definition and sets input to the new cursor (null when
    // not even the source name could be read). The status is 0, 1 when a
    // step warned, or the negative status of the first failure; input may be
    // set even then, and the caller deletes it.
    static short createDataSourceInput(std::istream& in, ZELDataSourceInput*& input,
                                       ZEL_CursorType cursorType);
    // Reads "datatype" and the cursor part and sets input to the cursor.
    static short createDataSourceInput2(std::istream& in, const char* sourceName,
                                        ZELDataSourceInput*& input, ZEL_CursorType cursorType);
    // Reads a kind word and a cardinality word (2002 and -2 for others).
    static short readFieldParams(std::istream& in, ZEL_FieldType& kind, ZEL_Cardinality& cardinality);
};

ZEL_EXPORT short zelReadFieldParams(std::istream& in, ZEL_FieldType& kind,
                                    ZEL_Cardinality& cardinality);

// Deletes every field in the input's all-fields list (falling back to the
// numeric and categorical lists), the definition's fields included. For
// callers that own the fields a definition made.
ZEL_EXPORT void zelDeleteSourceFields(ZELDataSourceInput* input);

// Descriptor of a flat-file or pipe field: where its pieces lie in a record.
class ZEL_EXPORT ZELFlatFileFieldDescr : public ZELFieldDescr {
public:
    ZELArray<long>* offsets;     // owned: from - 1 per piece
    ZELArray<long>* lengths;     // owned: to - from + 1 per piece
    ZELArray<long>* positions;   // owned: start of each piece in the value; last = width
    long nbPieces;
    char* buffer;                // owned: width + 1 characters, NUL at the width

    ZELFlatFileFieldDescr();
    // Takes over the three lists (positions holds one entry more than the
    // others); the width is the sum of the lengths.
    ZELFlatFileFieldDescr(ZELArray<long>* pieceOffsets, ZELArray<long>* pieceLengths,
                          ZELArray<long>* piecePositions);
    ~ZELFlatFileFieldDescr() override;
    ZELFlatFileFieldDescr(const ZELFlatFileFieldDescr&) = delete;
    ZELFlatFileFieldDescr& operator=(const ZELFlatFileFieldDescr&) = delete;

    ZEL_FieldDescrType fieldDescrType() const override { return ZEL_FLAT_FILE_DESCR; }

    // Copies the pieces from a record of recordLength characters into the
    // buffer. A NUL in the record ends the piece (the rest of its room is
    // NUL); columns at or past recordLength read as blanks.
    void readValue(const char* record, long recordLength);
};

// Descriptor of a matrix field: its column and the width of its longest
// element.
class ZEL_EXPORT ZELMatrixFieldDescr : public ZELFieldDescr {
public:
    long column;   // from 1

    ZELMatrixFieldDescr(long fieldWidth, long fieldColumn) : column(fieldColumn) { width = fieldWidth; }
    ZEL_FieldDescrType fieldDescrType() const override { return ZEL_MATRIX_DESCR; }
};

// Base of the flat-file and pipe cursors: the data files and the record
// layout.
class ZEL_EXPORT ZELFilePipeDataCursor : public ZELDataSourceInput {
public:
    ~ZELFilePipeDataCursor() override;
    InputType getInputType() override { return ZEL_FILE_CURSOR_INPUT; }
    long getInputSize() override { return inputSize; }
    long getRecordLength() const { return recordLength; }
    long getMaxNbRecords() const { return maxNbRecords; }   // -1: no limit

    // Largest record length a cursor opens with (64 MiB); a longer one fails
    // the open with 2037.
    static const long cvMaxRecordLength = 64L * 1024 * 1024;

protected:
    ZELFilePipeDataCursor();
    // Reads the record layout: "recllen"/"reclen" and the data fields.
    short readCommonParameters(std::istream& in, const char* sourceName);

    int skipRecord2(long n) override;
    int getNextRecord2() override;
    void close2() override;

    // Allocates the record buffer and collects the fields to fill; -2 with
    // 2037 when the record length is too large or memory is short.
    short prepareRecords();
    // Takes the thread's decimal separator (types 0 and 1) or '.'.
    void takeDecimalSeparator();
    // Reads the next record of the current file into the record buffer:
    // 1 a record, 0 end of that file, -1 a read failure.
    int readRecord(FILE* file);
    // The next record over all files: 1, or 0 with the state set.
    int nextRecord();
    void setFieldValues();
    void closeFiles();

    long recordLength;                 // as read after "recllen"/"reclen"
    int lineRecords;                   // 1 for "recllen"
    long nbDataFiles;
    ZELArray<char*>* dataFileNames;    // owned texts
    ZELArray<FILE*>* files;            // open files, one slot per data file
    ZELArray<char*>* readBuffers;      // 65536-byte stdio buffers (type 0)
    long currentFileIndex;
    FILE* currentFile;
    long inputSize;                    // -1 until measured
    char* recordBuffer;                // owned; allocated at open
    char decimalSeparator;             // of the numbers of the open source

    struct FieldSlot {
        ZELField* field;
        ZELFlatFileFieldDescr* descr;
        bool numeric;
    };
    std::vector<FieldSlot> slots;      // fields filled per record, set at open
};

class ZEL_EXPORT ZELFlatFileDataCursor : public ZELFilePipeDataCursor {
public:
    // Reads the TZXFILE part after "datatype TZXFILE". A dataFileName, when
    // not null, replaces every data-file name read; lineBase is added to the
    // file offset read.
    ZELFlatFileDataCursor(short& status, std::istream& in, const char* sourceName,
                          ZEL_CursorType cursorType, const char* dataFileName, long lineBase);

    long fileOffset;   // lines skipped at the start of every data file

protected:
    short open2() override;
    short rewind2() override;
    void close2() override;

private:
    // Skips fileOffset lines; false when the file has fewer.
    bool skipOffset(FILE* file);
    short failOpen(long number, const char* fileName, const char* arg2);
};

class ZEL_EXPORT ZELPipeDataCursor : public ZELFilePipeDataCursor {
protected:
    ZELPipeDataCursor();
    ZELPipeDataCursor(short& status, std::istream& in, const char* sourceName,
                      ZEL_CursorType cursorType);

    short open2() override;
    short rewind2() override;
    void close2() override {}

    friend class ZELDataCursorAux;
};

class ZEL_EXPORT ZELMatrixDataCursor : public ZELDataSourceInput {
public:
    ZELMatrixDataCursor(short& status, std::istream& in, const char* sourceName,
                        ZEL_CursorType cursorType);
    ~ZELMatrixDataCursor() override;   // frees the matrix texts
    InputType getInputType() override { return ZEL_MATRIX_CURSOR_INPUT; }
    long getInputSize() override { return matrix.getNbRows(); }

    ZELMatrix<char*> matrix;

protected:
    ZELMatrixDataCursor();
    short open2() override;
    int skipRecord2(long n) override;
    int getNextRecord2() override;
    short rewind2() override;
    void close2() override {}

    long rowPosition;   // rows delivered or passed over since open or rewind
};

#endif
