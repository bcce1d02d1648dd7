// kernel/params/zel_output_cursor.h
// Output cursors: ZELOutputCursor writes the current values of a fixed list
// of fields as one record per putRecord2; ZELFlatFileOutputCursor writes
// fixed-width text records into flat data files and, when closed, an output
// parameter file that a data definition can name after
// "output-parameter-file" to read the records back.
//
// Records: each field's text in exactly its width (left-aligned, blanks for a
// missing value or one that does not fit), then "\r\n". The record length is
// the sum of the widths + 1, the buffer size the sum + 2: the bytes a record
// takes on disk and the "reclen" of the definition. Numbers are written with
// the thread's ZELLocale, or with '.' when cLocaleNumbers is set (data
// samples). A data file that would pass cvDataFileLimit bytes is continued in
// base.1, base.2, ...
//
// Output parameter file (every line ends with CR LF): the byte offset of the
// "datatype" line in a line of 39 characters, the cursor's name, "0", the
// number of data files and their names, the buffer size, the number of
// fields and per field its name, its summary (writeFieldMnbFormat) and
// "2 <first column> <last column>"; then the data definition.
//
// States: closed (3) after construction and close, open (0), error (2) after
// a failed open, write or file switch. open on a cursor that is not closed
// and close on a closed one change nothing and warn (2105, 2106).
//
// Ownership: the cursor owns its name, paths, file-name list and a copy of
// the field list, not the fields. Threads: a cursor is used by one thread at
// a time.
#ifndef ZEL_OUTPUT_CURSOR_H
#define ZEL_OUTPUT_CURSOR_H

#include <cstdio>
#include <fstream>
#include <iosfwd>

#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELOutputCursor {
public:
    virtual ~ZELOutputCursor();
    ZELOutputCursor(const ZELOutputCursor&) = delete;
    ZELOutputCursor& operator=(const ZELOutputCursor&) = delete;

    // Opens a closed cursor for the expected number of records (open2); on
    // another state warning 2105 (the name) and its status.
    short open(long expectedRecords);
    // Closes a cursor that is not closed (close2); on a closed one warning
    // 2106 (the name) and its status.
    short close();

    // Writes the fields' current values as one record: 0, 1 when a value did
    // not fit its width, -2 on failure or when the cursor is not open.
    virtual short putRecord2() = 0;
    // Takes a copy of the field list (the fields stay the caller's).
    virtual short initRecord(ZELArray<ZELField*>* fields) = 0;
    virtual ZEL_State getState() = 0;

    const char* getName() const { return name; }

protected:
    ZELOutputCursor();
    virtual short open2(long expectedRecords) = 0;
    virtual short close2() = 0;

    char* name;                     // owned; may be null
    char* outParFilePath;           // owned; null: no output parameter file
    ZELArray<ZELField*>* fieldList; // owned copy; the fields are not owned
    long nbFields;
    ZEL_State state;
};

class ZEL_EXPORT ZELFlatFileOutputCursor : public ZELOutputCursor {
public:
    ~ZELFlatFileOutputCursor() override;

    short putRecord2() override;
    // An empty or null list: 2037 ("0") and -2.
    short initRecord(ZELArray<ZELField*>* fields) override;
    ZEL_State getState() override { return state; }
    // The base data-file name (owned by the cursor).
    char* getFirstDataFileName() const { return baseDataFileName; }
    long getRecordsWritten() const { return recordsWritten; }
    long getNbDataFiles() const { return nbDataFiles; }
    const ZELArray<char*>* getDataFileNames() const { return dataFileNames; }
    long getBufferSize() const { return bufferSize; }

    // Most bytes a data file takes (2,048,000,000); tests lower it.
    static long cvDataFileLimit;

    int cLocaleNumbers;   // 1: numbers with '.'; 0: the thread's ZELLocale

protected:
    // Copies the texts; without a base name, the next non-blank line of in,
    // trimmed, is the base name. Status 0.
    ZELFlatFileOutputCursor(short& status, const char* outParFile, std::istream& in,
                            const char* cursorName, const char* baseName);

    short open2(long expectedRecords) override;
    short close2() override;

    // Writes the output parameter file; 0 or -2 (2005).
    short writeOutParFile();
    // Writes the data definition of the data files to out (see the header of
    // kernel/params/zel_data_cursor.h). Inline (data samples): "file-offset"
    // with the line of the first record less lineBase, "max-nb-records",
    // "this file" for the first data file, and line records. 0, or -2 with
    // 2005 when the stream failed.
    short writeOutParFile2(std::iostream& out, int inlineForm, long maxRecords, long lineBase,
                           int noNameMappings);
    // A copy of base (number <= 0) or "base.number"; new[] text.
    static char* makeFileName(const char* base, int number);

    long recordLength;        // sum of the widths + 1
    long bufferSize;          // record length + 1
    char* recordBuffer;       // owned
    int warned;               // 2223 was given
    long expectedRecords;
    long recordsWritten;
    long bytesWritten;        // to the current data file
    char* baseDataFileName;   // owned
    ZELArray<char*>* dataFileNames;   // owned with the texts
    long nbDataFiles;
    FILE* currentFile;
    char* stdioBuffer;        // owned, 65536 bytes, given to every data file

    friend class ZELDDataSample;
    friend class ZELMiningParameters;

private:
    short openDataFile(const char* fileName);
};

#endif
