// kernel/params/zel_data_sample.h
// ZELDDataSample: a small table of records kept for display (chart points,
// a sample of input records) with a title and charting information, stored
// as a section appended to a text result file (result type 27 when the
// sample starts the file).
//
// Use: construct with a sample name and a result-file name; optionally
// setTitle and setChartingInfo; initialize with the fields of a record;
// putRecord per record; close appends the section. loadDataSamples reads
// every sample of a file back; a loaded sample reads its records through a
// flat-file cursor (type 2, '.' numbers) over the result file itself.
//
// Result file: the common header of the text result files
// (kernel/results/zel_result.h), whose offsets line lists the first line of
// each sample (from 0, less the offset base). A section, every line ending
// with CR LF:
//   "ZEL-DATA-SAMPLE-RESULT 2.0", the sample name, the title mode, the count
//   t and t title lines, the charting type, the count c and c charting
//   texts, the inline data definition ("datatype TZXFILE", "file-offset",
//   "max-nb-records", "datafiles 1", "this file", "recllen", the fields
//   without name mappings), then the records, one line each.
//
// close never leaves the file half-written: it checks the room in the
// offsets line first (2181), appends the section and the records, and only
// then writes the offsets line in place at its length. On any failure the
// file is cut back to its length before close (removed when close created
// it) and the header stays as it was.
//
// The records are collected in a temporary file of the kernel (created
// atomically, registered for removal). The sample removes it (and any
// continuation files) once close has appended the records, when initialize
// starts again, and when it is destroyed; after a successful close the
// sample has no records until it is initialized again (close gives 2180).
// Only the first data file of the cursor is copied: a sample of more than
// 2,048,000,000 bytes is cut there.
//
// Loading treats the file as untrusted: counts of lines and records, the
// record length and the offsets are checked against the file's size before
// anything is allocated; a section that cannot be read ends the load with
// 2038 (or the tokenizer's 2001/2002) and -2.
//
// getTableAsMatrix takes its row count from the sample's "max-nb-records"
// (a type-2 cursor does not measure its records) and stores at most that
// many rows.
//
// Threads: a sample is used by one thread at a time.
#ifndef ZEL_DATA_SAMPLE_H
#define ZEL_DATA_SAMPLE_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "kernel/data/zel_data_input.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/results/zel_matrix.h"
#include "kernel/results/zel_result.h"

class ZELField;
class ZELNumericField;
class ZELCategoricalField;
class ZELFlatFileOutputCursor;

// What a sample's chart shows; chosen by the caller, not interpreted here.
enum ZEL_ChartingType : int32_t {
    ZEL_CHART_NONE = 0,
    ZEL_CHART_GAIN = 1,   // the classification gain chart; 2 and 3 are prediction charts
};

class ZEL_EXPORT ZELDDataSample : public ZELDResult {
public:
    ZELDDataSample();   // empty, result type 27
    // Copies both texts. Without a result-file name: 2024, status -2.
    ZELDDataSample(short& status, const char* sampleName, const char* resultFile);
    ~ZELDDataSample() override;

    // Stores the mode and copies of the lines; no lines (null or empty)
    // removes earlier ones. 0.
    short setTitle(long mode, const ZELArray<const char*>* lines);
    // The message numbered by the title mode, formatted with the first five
    // title lines; valid until the thread's next message or title.
    const char* getTitle();
    short setChartingInfo(ZEL_ChartingType type, const ZELArray<const char*>* texts);
    // The type and the sample's own list (null when none; not a copy).
    void getChartingInfo(ZEL_ChartingType& type, ZELArray<char*>*& texts) const;

    // Starts collecting records of the fields (not owned). 0, or the
    // failure's status.
    short initialize(ZELArray<ZELField*>* fields);
    // 1 when the current values were written as a record, else 0.
    int putRecord();
    // Appends the sample to its result file (see the top).
    short close();

    // Reads every sample of the file into samples (emptied first; the
    // caller owns the new samples). 0, or the first failure's status.
    static short loadDataSamples(const char* fileName, ZELArray<ZELDDataSample*>& samples);

    // The loaded sample's fields: new lists (not the fields); null without
    // a data input.
    ZELArray<ZELCategoricalField*>* getCategoricalFields() const;
    ZELArray<ZELNumericField*>* getNumericFields() const;
    // Reads a loaded sample into two new matrices (null when the sample has
    // no field of that kind); text elements are new[] copies that the caller
    // frees with the matrix.
    short getTableAsMatrix(ZELMatrix0<char*>*& texts, ZELMatrix0<double>*& numbers);

    long titleMode;
    ZELArray<char*>* titleLines;     // owned; null when none
    ZEL_ChartingType chartingType;
    ZELArray<char*>* chartingTexts;  // owned; null when none
    char* sampleName;                // owned
    ZELDataInput* dataInput;         // owned; the cursor of a loaded sample
    ZELFlatFileOutputCursor* outputCursor;   // owned; collects the records

private:
    ZELDDataSample(short& status, std::istream& file, long fileSize, long offset, long base,
                   const char* fileName);
    short appendSection(std::fstream& file, long offset, long base);
    // Deletes the output cursor and removes its data files.
    void discardRecords();
    std::string titleText;
};

#endif
