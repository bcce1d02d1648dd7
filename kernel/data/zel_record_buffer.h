// kernel/data/zel_record_buffer.h
// ZELRecordBuffer keeps the values of a fixed list of fields for up to
// `capacity` records, addressed by an index 0..capacity-1: storeRecord copies
// the fields' current values in, retrieveRecord copies them back out. The
// records live in one page of memory; when the page cannot hold them all,
// pages are written to and read from temporary files, one page at a time.
// ZELRecordBufferFIFO uses a buffer as a ring of the last records put in;
// ZELRecBufCursor walks over the records a buffer holds.
//
// Record layout, fixed at open from the field list given to the constructor:
// per field, categorical (types 0, 5) 4 bytes of stable index, numeric
// (types 1, 2, 4) an 8-byte double, other types nothing. A numeric value that
// is not valid is stored as 2.2250738585072014e-308 and reads back with
// validity 0 and the value 0.0 when the field's allValuesValid is set, else
// the marker itself (a genuine value equal to the marker reads back missing).
// Store and retrieve take a field list that must match the list of the
// constructor; the layout is always that of the constructor's list, so a
// different list never reaches outside a record.
//
// Memory: the page is allocated once per open with std::malloc (never the
// new-handler), halving while it fails as long as a page holds at least a
// thousandth of the capacity (else 2201). A memory limit below one record's
// size still gives one record per page.
// Page files: "zeldr" files made exclusively (mode 0600) by
// ZELUFile::newTempDirFileName in the temp-space directory (null: the
// system's temporary directory), registered for removal at exit and on a
// terminating signal, removed by close.
//
// Status: 0 success; -2 when the index is outside 0..capacity-1 (2355,
// nothing touched) or the record's page cannot be written out or brought in
// (the file error is reported; nothing is stored or retrieved).
// Threads: a buffer belongs to one training or statistics run on one thread.
#ifndef ZEL_RECORD_BUFFER_H
#define ZEL_RECORD_BUFFER_H

#include <cstdint>
#include <cstdio>

#include "kernel/foundation/zel_export.h"

template <class T> class ZELArray;
class ZELField;
class ZELRecBufCursor;

class ZEL_EXPORT ZELRecordBuffer {
public:
    static const long cvLiveTag = 8388;
    static const long cvDeadTag = -5;

    // Stores both; nothing is allocated before open.
    ZELRecordBuffer(ZELArray<ZELField*>* fields, long capacity);
    virtual ~ZELRecordBuffer();            // close, then tag -5
    virtual void clearData();              // every record becomes unavailable
    // 1 when the capacity is 0 or the page and availability bits exist.
    virtual int isConsistentAndOpen();
    // 1 when 0 <= index < capacity and a record was stored there since the
    // last clearData.
    virtual int isAvailable(long index) const;
    // A new cursor over all indexes from 0 (the caller deletes it).
    virtual ZELRecBufCursor* newCursor() const;

    ZELRecordBuffer(const ZELRecordBuffer&) = delete;
    ZELRecordBuffer& operator=(const ZELRecordBuffer&) = delete;

    // Largest page in bytes (n KB or MB; 0: no limit); applies at the next open.
    void limitMemSizeKB(long n);
    void limitMemSizeMB(long n);
    // Directory of the page files (a copy is kept); null: the temporary directory.
    void setTempSpaceDirectory(const char* directory);

    short open();    // 0, or -2 with 2201 when no page can be allocated
    // Removes every page file and frees all memory; -2 when closing the open
    // page file failed (reported).
    short close();

    short storeRecord(long index, ZELArray<ZELField*>* fields);
    short retrieveRecord(long index, ZELArray<ZELField*>* fields) const;
    short saveRecord(long index);                                  // into the save slot
    short retrieveSavedRecord(ZELArray<ZELField*>* fields) const;   // -2 when none saved

    long getCapacity() const { return capacity; }
    long getRecordsPerPage() const { return recordsPerPage; }
    unsigned long getRecordSize() const { return recordSize; }
    // Raw access for readers that gather records page by page: copies the
    // record's bytes (getRecordSize()) out, and sets fields from such bytes.
    short copyRecordOut(long index, unsigned char* destination) const;
    void retrieveFromBytes(const unsigned char* record, ZELArray<ZELField*>* fields) const {
        retrieveRec(record, fields);
    }

    static constexpr double cvMissingMarker = 2.2250738585072014e-308;

protected:
    struct PageEntry {
        long firstIndex;
        long lastIndex;
        char* fileName;     // owned; null until the page was first written out
    };

    void initialize();
    short allocateMBuf();
    void allocatePageMap();
    short prepareAccessToRecord(long index) const;
    short dumpMBuf() const;
    short loadMBuf(long index) const;
    void tellUFileError() const;
    void retrieveRec(const unsigned char* record, ZELArray<ZELField*>* fields) const;
    void storeRec(unsigned char* record, ZELArray<ZELField*>* fields) const;
    short checkIndex(long index) const;
    void freeAll();

    ZELArray<ZELField*>* fields;        // not owned
    long fieldCount;                    // -1 until opened
    unsigned long recordSize;
    long capacity;
    unsigned char* page;                // owned (malloc)
    unsigned char* saveSlot;            // owned (malloc), made by the first saveRecord
    uint32_t* availability;             // owned, one bit per index
    long recordsPerPage;
    mutable PageEntry* pageTable;       // owned
    mutable long pageCount;
    mutable long firstIndex;            // indexes of the page in memory
    mutable long lastIndex;
    unsigned long pageSize;
    long memoryLimit;                   // bytes; 0: no limit
    char* tempSpaceDirectory;           // owned copy, or null
    mutable std::FILE* pageFile;
    mutable int dirty;
    long classTag;
    unsigned char* layout;              // owned: bytes per field (0, 4 or 8)
};

class ZEL_EXPORT ZELRecordBufferFIFO : public ZELRecordBuffer {
public:
    ZELRecordBufferFIFO(ZELArray<ZELField*>* fields, long capacity);
    // -1 when the capacity is not above 0; else the index the next putRecord
    // uses.
    long getNextFIFOIndex() const;
    // Stores the fields at the next ring index and returns it; -1 for a
    // capacity of 0 or when storing failed.
    long putRecord(ZELArray<ZELField*>* fields);
    void clearData() override;
    // A cursor from the oldest record over the records put in.
    ZELRecBufCursor* newCursor() const override;

protected:
    long head;      // oldest record once the ring is full
    long filled;    // records put in, up to the capacity
    long fifoTag;   // 438388
};

class ZEL_EXPORT ZELRecBufCursor {
public:
    explicit ZELRecBufCursor(const ZELRecordBuffer* buffer);
    void setRange(long first, long count);
    int setToFirst();       // current := first; the records left stay
    // Retrieves the next available record into the fields: 1, or 0 when no
    // record is left to visit (or retrieving failed).
    int getNextAvailableRecord(ZELArray<ZELField*>* fields);

private:
    const ZELRecordBuffer* buffer;
    long firstIndex;
    long currentIndex;
    long recordsLeft;
};

#endif
