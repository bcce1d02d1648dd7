// kernel/data/zel_lookaside_buffer.h
// ZELLookasideBuffer: an input filter that makes repeated passes over a slow
// lower input cheap. In the first pass it reads the lower input and appends
// the values of chosen fields of every record to a temporary file of
// fixed-length records (the input buffer); every later pass reads those
// values back from the file and does not read the lower input. A second
// file, the updatable buffer, keeps values of further fields per record that
// the caller writes (writeRecordToUpdatableBuffer) after each record of the
// first pass and may overwrite in later passes.
//
// Calling order: construct over the input; setInputBufferFields and, when
// needed, setUpdatableBufferFields; open; per pass getNextRecord until 0
// (with writeRecordToUpdatableBuffer after each record when an updatable
// buffer is in use), then rewind; finally close.
//
// Files: "LB" files made by ZELUFile::newTempDirFileName (created
// exclusively, mode 0600) in ZELMiningParameters::pcvWorkingDirectory, read
// each time a file is created (null: the system's temporary directory, after
// information message 2345). They are registered for removal at process exit
// and on a terminating signal, and removed when a buffer is discarded
// (close, useBuffer(0), closeUpdatableBuffer, destruction).
//
// Record format: one 8-byte double per numeric field, then one 4-byte stable
// index per categorical field, native byte order, no header. A numeric value
// that is not valid is stored as the marker 2.2250738585072014e-308 and reads
// back with validity 0 and the value 0.0 when the field's allValuesValid is
// set, else the marker; a genuine value equal to the marker reads back as
// missing.
//
// Errors: any error code makes getState return 2 until destruction.
// Leaving the first pass early while an updatable buffer is written is an
// error at rewind (2352): the two files could not be paired later.
// Threads: the buffer belongs to one training or statistics run on one
// thread.
#ifndef ZEL_LOOKASIDE_BUFFER_H
#define ZEL_LOOKASIDE_BUFFER_H

#include <cstdio>

#include "kernel/data/zel_input_filter.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELLookasideBuffer : public ZELInputFilter {
public:
    enum LABbuffertype { LAB_INPUT_BUFFER = 0, LAB_UPDATABLE_BUFFER = 1 };
    enum LABerrwarn : unsigned long {
        // error codes (low 8 bits)
        LAB_FIELDS_SET_TWICE = 1,
        LAB_FILE_NOT_CREATED = 4,
        LAB_READ_FAILED = 5,
        LAB_WRITE_FAILED = 6,
        LAB_POSITIONING_FAILED = 7,
        LAB_COUNTS_DISAGREE = 8,
        // warning flags
        LAB_UNEXPECTED_STATE = 256,
        LAB_SET_DURING_PASS = 512,
        LAB_NO_FIELDS = 768,
        LAB_SIZE_NOT_AVAILABLE = 1024,
        LAB_NO_WORKING_DIRECTORY = 1280,
        LAB_MORE_THAN_ANNOUNCED = 1536,
    };
    // Buffer states.
    enum { LAB_NO_FIELDS_SET = 0, LAB_FIELDS_SET = 1, LAB_FILE_CREATED = 2,
           LAB_WRITING = 3, LAB_READING = 5 };

    struct LABdata {
        char* fileName;                                  // owned; null when no file
        std::FILE* file;
        ZELArray<ZELNumericField*>* numericFields;       // owned lists, fields not owned
        ZELArray<ZELCategoricalField*>* categoricalFields;
        long numericCount;
        long categoricalCount;
        long recordsRead;                                // in the current pass
        long recordsWritten;                             // in the current pass
        long recordSize;                                 // 8 x numeric + 4 x categorical
        long bufferState;
        unsigned char* record;                           // into the record area
    };

    explicit ZELLookasideBuffer(ZELDataInput* lower);
    ~ZELLookasideBuffer() override;

    // Define a buffer's fields (either list may be null). 0; 1 when the file
    // waits for open (input size unknown) or the buffer is set up during a
    // pass; -2 when set twice (2333/2334) or the file cannot be made (2338).
    short setInputBufferFields(ZELArray<ZELNumericField*>* numeric,
                               ZELArray<ZELCategoricalField*>* categorical);
    // The two numeric lists are joined, the first list's fields first.
    short setInputBufferFields(ZELArray<ZELNumericField*>* numeric1,
                               ZELArray<ZELNumericField*>* numeric2,
                               ZELArray<ZELCategoricalField*>* categorical);
    short setUpdatableBufferFields(ZELArray<ZELNumericField*>* numeric,
                                   ZELArray<ZELCategoricalField*>* categorical);
    // Stores the updatable buffer's fields for the current record: appended
    // in the first pass, written over the record just read in later passes.
    short writeRecordToUpdatableBuffer();
    short closeUpdatableBuffer();      // discards the updatable buffer; 0
    // use != 1 discards both buffers; use = 1 only warns about their states.
    short useBuffer(int use);

    short open() override;
    long getInputSize() override;
    int getNextRecord() override;
    int skipRecord(long n) override;
    ZEL_State getState() override;
    short rewind() override;
    void close() override;
    long getRecordNumber() const override;

    static constexpr double cvMissingMarker = 2.2250738585072014e-308;

private:
    void copyFields(LABdata& b, ZELArray<ZELNumericField*>* numeric,
                    ZELArray<ZELCategoricalField*>* categorical);
    void calcRecsize(LABdata& b);
    const char* getWorkdir();
    short createBuffer(LABdata& b, LABbuffertype type);
    short createBufferFile(LABdata& b);
    void killBuffer(LABdata& b);
    void getBufInfo();
    int readBuffer(LABdata& b, LABbuffertype type);
    short writeBuffer(LABdata& b, LABbuffertype type);
    void resetPassCounters();
    short rewindBufferFiles();
    void setError(unsigned long code);
    void setWarning(unsigned long flags);
    short defineBuffer(LABdata& b, LABbuffertype type, ZELArray<ZELNumericField*>* numeric,
                       ZELArray<ZELCategoricalField*>* categorical);
    void reportFileError(long number, const char* fileName, int error);

    unsigned long errorState;
    LABdata inputBuffer;
    LABdata updatableBuffer;
    const char* workingDirectory;     // not owned
    unsigned char* recordArea;        // owned
    long recordAreaSize;
    long inputSize;                   // -2 not asked, -1 unknown, -3 empty input read
    long recordsDelivered;            // in the current pass, skipped ones included
};

#endif
