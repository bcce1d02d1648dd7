// kernel/data/zel_data_source_input.h
// Base of the inputs that read a data source (flat-file, pipe and matrix
// cursors). It adds computed fields, recomputed for every record; an
// optional limit on the number of records; an optional record filter; and
// splits each record operation into the common part here and the source's
// part (open2, getNextRecord2, skipRecord2, rewind2, close2).
//
// A concrete source implements getInputSize and the five source operations
// and keeps `state`: open2 sets open (0) or error (2); getNextRecord2 reads
// the next record into the fields and returns 1, or sets end of data (1) or
// error (2) and returns 0.
//
// States: closed -> open by open; open -> end of data when the source is
// exhausted or maxNbRecords records were delivered; -> error on a source
// failure; back to closed by close from open or end of data. rewind is
// allowed when open or at the end of data (else error 2049).
// The input owns its record filter, not its fields (computed ones included).
#ifndef ZEL_DATA_SOURCE_INPUT_H
#define ZEL_DATA_SOURCE_INPUT_H

#include "kernel/data/zel_data_input.h"
#include "kernel/params/zel_cursor_type.h"
#include "kernel/foundation/zel_export.h"

class ZELRecordFilter;

class ZEL_EXPORT ZELDataSourceInput : public ZELDataInput {
public:
    ZELDataSourceInput();
    ~ZELDataSourceInput() override;   // deletes the record filter and the lists

    ZEL_TableType getBaseTableType() override;
    ZELDataInput* getLowerLevelInput() override;   // null
    short open() override;
    // The next record that the record filter accepts, within the limit.
    int getNextRecord() override;
    // Without a filter and without non-local computed fields the source
    // skips n records at once; otherwise records are read one by one.
    int skipRecord(long n) override;
    ZEL_State getState() override;
    short rewind() override;
    void close() override;
    long getRecordNumber() const override;

    // Adds a field computed for every record (nothing for null). The field
    // joins its kind list, the computed list and the all-fields list; it is
    // not owned.
    virtual void addComputedField(ZELField* field);
    ZELField* findComputedField(const char* name) const;   // null when absent

    // 1 for null, empty or spaces only.
    static int onlyBlanks(const char* text);
    // Base-10 integer / C-locale real: ok 1 only when a number was read,
    // nothing but spaces follows and it is in range; otherwise ok 0 and 0.
    static long stringToInteger(const char* text, int& ok);
    static double stringToReal(const char* text, int& ok);

protected:
    virtual short open2() = 0;
    virtual int skipRecord2(long n) = 0;
    virtual int getNextRecord2() = 0;
    virtual short rewind2() = 0;
    virtual void close2() = 0;

    int nonLocalComputed;            // a computed field depends on other records
    ZEL_TableType baseTableType;     // 0 unless the source sets it
    ZEL_State state;                 // closed after construction
    long recordNumber;               // records delivered since open or rewind
    long maxNbRecords;               // -1: no limit
    ZEL_CursorType cursorType;       // 1 after construction
    ZELRecordFilter* recordFilter;   // owned; null for none
    ZELArray<ZELField*>* computedFields;   // in the order added; not owned

    // The reader of data-source definitions sets the record filter.
    friend class ZELDataCursorAux;

private:
    void tellComputedFields(ZEL_ComputationState state);
};

#endif
