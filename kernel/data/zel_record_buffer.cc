// kernel/data/zel_record_buffer.cc
#include "kernel/data/zel_record_buffer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"

namespace {

bool isNumericType(ZEL_FieldType t) {
    return t == ZEL_CONTINUOUS || t == ZEL_DISCRETE_NUMERIC || t == ZEL_NUMERIC;
}
bool isCategoricalType(ZEL_FieldType t) { return t == ZEL_CATEGORICAL || t == ZEL_BINARY; }

// Bytes a field takes in a record. A null entry or a general field takes none, so it keeps its
// place in the list without using space.
unsigned char layoutOf(const ZELField* f) {
    if (f == nullptr) return 0;
    if (isCategoricalType(f->type)) return 4;
    if (isNumericType(f->type)) return 8;
    return 0;
}

}  // namespace

// The range firstIndex = capacity + 1, lastIndex = -1 is empty and stands for "no page in memory":
// no index can pass the range test in prepareAccessToRecord.
ZELRecordBuffer::ZELRecordBuffer(ZELArray<ZELField*>* fieldList, long cap)
    : fields(fieldList),
      fieldCount(-1),
      recordSize(0),
      capacity(cap > 0 ? cap : 0),
      page(nullptr),
      saveSlot(nullptr),
      availability(nullptr),
      recordsPerPage(0),
      pageTable(nullptr),
      pageCount(0),
      firstIndex(capacity + 1),
      lastIndex(-1),
      pageSize(0),
      memoryLimit(0),
      tempSpaceDirectory(nullptr),
      pageFile(nullptr),
      dirty(0),
      classTag(cvLiveTag),
      layout(nullptr) {}

ZELRecordBuffer::~ZELRecordBuffer() {
    close();
    delete[] tempSpaceDirectory;
    tempSpaceDirectory = nullptr;
    classTag = cvDeadTag;
}

// A limit of 0 or less switches the limit off; 2 gives 2048 bytes. allocateMBuf reads the value,
// so a page that is already allocated keeps its size.
void ZELRecordBuffer::limitMemSizeKB(long n) { memoryLimit = n > 0 ? n * 1024 : 0; }
void ZELRecordBuffer::limitMemSizeMB(long n) { memoryLimit = n > 0 ? n * 1048576 : 0; }
void ZELRecordBuffer::setTempSpaceDirectory(const char* directory) {
    // A copy: the parameters that hold the text may change while pages live.
    delete[] tempSpaceDirectory;
    tempSpaceDirectory = directory ? zelNewStr(directory) : nullptr;
}

// ---- opening and closing --------------------------------------------------------

void ZELRecordBuffer::freeAll() {
    // Page files go first, because their names live in the table deleted below. Pages that were
    // never written out have no name. close() has closed pageFile before this runs.
    if (pageTable) {
        for (long p = 0; p < pageCount; ++p) {
            if (pageTable[p].fileName) {
                ZELUFile::removeTempFile(pageTable[p].fileName);
                delete[] pageTable[p].fileName;
            }
        }
    }
    delete[] pageTable;
    pageTable = nullptr;
    pageCount = 0;
    std::free(page);
    page = nullptr;
    std::free(saveSlot);
    saveSlot = nullptr;
    delete[] availability;
    availability = nullptr;
    delete[] layout;
    layout = nullptr;
    // Back to the empty range, so that no index seems to lie in the freed page.
    firstIndex = capacity + 1;
    lastIndex = -1;
    dirty = 0;
}

// Closes first, so opening again drops all earlier records and page files. The layout is then
// fixed from the constructor's list: a categorical, a numeric and a general field give 4, 8 and 0,
// a record of 12 bytes.
void ZELRecordBuffer::initialize() {
    close();
    fieldCount = fields ? fields->size() : 0;
    layout = new unsigned char[static_cast<size_t>(fieldCount > 0 ? fieldCount : 1)];
    recordSize = 0;
    for (long i = 0; i < fieldCount; ++i) {
        layout[i] = layoutOf(fields->get(i));
        recordSize += layout[i];
    }
}

// Allocates the availability bits and the page. It starts with one page for the whole capacity,
// cuts that down to the memory limit, then halves it while memory is refused.
short ZELRecordBuffer::allocateMBuf() {
    // Rounded up to whole 32-bit words: 33 records need 2 words. The trailing () below zeroes
    // them, so every record starts as unavailable.
    long words = (capacity + 31) / 32;
    availability = new uint32_t[static_cast<size_t>(words > 0 ? words : 1)]();
    recordsPerPage = capacity;
    unsigned long size = 0;
    bool overflow = __builtin_mul_overflow(static_cast<unsigned long>(recordsPerPage), recordSize,
                                           &size);
    if (memoryLimit > 0 && (overflow || size > static_cast<unsigned long>(memoryLimit))) {
        // With a limit of 1024 bytes and records of 12 bytes a page holds 85 records.
        recordsPerPage = recordSize > 0 ? static_cast<long>(memoryLimit / recordSize) : 2147483647;
        if (recordsPerPage < 1) recordsPerPage = 1;   // one record per page at least
    }
    if (capacity > 0) {
        for (;;) {
            overflow = __builtin_mul_overflow(static_cast<unsigned long>(recordsPerPage),
                                              recordSize, &size);
            // A product that overflows counts as a refused allocation: page stays null and the
            // halving goes on.
            pageSize = overflow ? static_cast<unsigned long>(-1) : size;
            // At least one byte is requested, so that records of size 0 still give a page that is
            // not null; null means "not open" elsewhere.
            if (!overflow) page = static_cast<unsigned char*>(std::calloc(size > 0 ? size : 1, 1));
            if (page != nullptr) break;
            // Halve while a page still holds about a thousandth of the capacity.
            if (recordsPerPage / 2 < 1 || capacity / recordsPerPage > 1000) break;
            // With a capacity of 1000000 the last size tried is 976 records: 1000000 / 1953 is 512
            // and allows one more halving, 1000000 / 976 is 1024 and ends the loop.
            recordsPerPage /= 2;
        }
    }
    // Page 0 counts as loaded from the start, so a buffer that fits in one page never touches a
    // file.
    firstIndex = 0;
    lastIndex = recordsPerPage - 1;
    dirty = 0;
    if (capacity > 0 && page == nullptr) {
        ZELString kb = ZELString::fromInt(static_cast<long>(pageSize / 1024));
        ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2201, kb.c_str());
        firstIndex = capacity + 1;
        lastIndex = -1;
        return -2;
    }
    return 0;
}

short ZELRecordBuffer::open() {
    initialize();
    return allocateMBuf();
}

// The file is closed before freeAll removes it by name. Changes still in memory are not written,
// since the page files are deleted anyway. Everything is freed even when closing fails, and a
// second call finds nothing left to do.
short ZELRecordBuffer::close() {
    short status = 0;
    if (pageFile) {
        if (ZELUFile::fcloseFixRec(pageFile) < 0) {
            tellUFileError();
            status = -2;
        }
        pageFile = nullptr;
    }
    freeAll();
    return status;
}

// Only the bits are cleared; pages, files and the stored bytes stay as they are until overwritten.
void ZELRecordBuffer::clearData() {
    if (availability) {
        long words = (capacity + 31) / 32;
        std::memset(availability, 0, sizeof(uint32_t) * static_cast<size_t>(words));
    }
}

int ZELRecordBuffer::isConsistentAndOpen() {
    return capacity == 0 || (page != nullptr && availability != nullptr);
}

int ZELRecordBuffer::isAvailable(long index) const {
    if (index < 0 || index >= capacity || availability == nullptr) return 0;
    // Index 37 is bit 5 of word 1.
    return (availability[index / 32] >> (index % 32)) & 1u;
}

// Null when memory runs out, so callers must test the result.
ZELRecBufCursor* ZELRecordBuffer::newCursor() const {
    return new (std::nothrow) ZELRecBufCursor(this);
}

// ---- paging ---------------------------------------------------------------------

void ZELRecordBuffer::tellUFileError() const {
    ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, ZELUError::errorId(),
                                     ZELUError::errorArg1(), ZELUError::errorArg2(),
                                     ZELUError::errorArg3());
}

void ZELRecordBuffer::allocatePageMap() {
    // Rounded up: 10 records at 4 per page make 3 pages. The last one covers 8..11, beyond the
    // capacity; checkIndex keeps callers out of those extra slots.
    pageCount = capacity > 0 ? (capacity - 1) / recordsPerPage + 1 : 1;
    pageTable = new PageEntry[static_cast<size_t>(pageCount)];
    for (long p = 0; p < pageCount; ++p) {
        pageTable[p].firstIndex = p * recordsPerPage;
        pageTable[p].lastIndex = (p + 1) * recordsPerPage - 1;
        pageTable[p].fileName = nullptr;
    }
}

// Writes the page in memory back to its file if it has changed, and closes the file, so that
// loadMBuf may reuse the page memory. After a failed write the page stays current and dirty, so
// its records are kept and the next page change tries again.
short ZELRecordBuffer::dumpMBuf() const {
    // An unchanged page needs no writing; only the file that loadMBuf left open has to be closed.
    if (!dirty) {
        if (pageFile) {
            std::FILE* f = pageFile;
            pageFile = nullptr;
            if (ZELUFile::fcloseFixRec(f) < 0) {
                tellUFileError();
                return -2;
            }
        }
        return 0;
    }
    // The table is made at the first write-out, so buffers that never change pages do without it.
    if (!pageTable) const_cast<ZELRecordBuffer*>(this)->allocatePageMap();
    long p = firstIndex / recordsPerPage;
    if (!pageFile) {
        char* name = ZELUFile::newTempDirFileName(tempSpaceDirectory, "zeldr");
        if (name == nullptr) {
            // Read before any other call can change errno.
            int error = errno;
            if (error != 0) {
                std::string where = tempSpaceDirectory && *tempSpaceDirectory
                                        ? tempSpaceDirectory
                                        : ZELUFile::getTempDirectory().c_str();
                where += "/zeldrXXXXXX";
                ZELUError::error(-2, 2191, where.c_str(), ZELString::fromInt(error).c_str(),
                                 zelSystemErrorText(error).c_str(), nullptr);
            }
            tellUFileError();
            return -2;
        }
        // The file exists and is ours: open it without creating it again.
        pageFile = ZELUFile::fopenFixRec(name, "rb+", static_cast<unsigned>(recordSize), 0);
        if (pageFile == nullptr) {
            tellUFileError();
            ZELUFile::removeTempFile(name);
            delete[] name;
            return -2;
        }
        ZELUFile::atTheEndRemove(name);
        // A page whose earlier file could not be read gets a new one.
        if (pageTable[p].fileName) {
            // The table can still hold a name while pageFile is null, for instance after closing
            // the file failed in an earlier call.
            ZELUFile::removeTempFile(pageTable[p].fileName);
            delete[] pageTable[p].fileName;
        }
        // From here on the table owns the name, and freeAll deletes both file and text.
        pageTable[p].fileName = name;
    } else if (ZELUFile::rewindFixRec(pageFile) < 0) {
        tellUFileError();
        return -2;
    }
    // Always a full page, even for the last one, because loadMBuf expects to read this same number
    // of records.
    unsigned n = static_cast<unsigned>(recordsPerPage);
    if (ZELUFile::fwriteFixRecN(page, static_cast<unsigned>(recordSize), n, pageFile) != n) {
        tellUFileError();
        return -2;
    }
    // Cleared before closing, so that a failed close is not repeated on the same handle by
    // close().
    std::FILE* f = pageFile;
    pageFile = nullptr;
    if (ZELUFile::fcloseFixRec(f) < 0) {
        tellUFileError();
        return -2;
    }
    // Reached only when both writing and closing succeeded.
    dirty = 0;
    return 0;
}

// Makes the page holding index current. The file stays open so that dumpMBuf can rewind and
// overwrite it. A page without a file has had nothing stored in it: only the range moves, and the
// availability bits tell that its slots hold no records.
short ZELRecordBuffer::loadMBuf(long index) const {
    long p = index / recordsPerPage;
    if (pageTable && p < pageCount && pageTable[p].fileName) {
        pageFile = ZELUFile::fopenFixRec(pageTable[p].fileName, "rb+",
                                         static_cast<unsigned>(recordSize), 0);
        unsigned n = static_cast<unsigned>(recordsPerPage);
        if (pageFile == nullptr ||
            ZELUFile::freadFixRecN(page, static_cast<unsigned>(recordSize), n, pageFile) != n) {
            tellUFileError();
            if (pageFile) ZELUFile::fcloseFixRec(pageFile);
            pageFile = nullptr;
            // No page is current: the next access tries again.
            firstIndex = capacity + 1;
            lastIndex = -1;
            return -2;
        }
    }
    firstIndex = p * recordsPerPage;
    lastIndex = firstIndex + recordsPerPage - 1;
    dirty = 0;
    return 0;
}

// Must run before each use of page, and can replace its whole content. With 4 records per page and
// page 0 in memory, index 9 writes page 0 out if it is dirty, then loads page 2 with the range
// 8..11. The order matters, as both pages share the same memory.
short ZELRecordBuffer::prepareAccessToRecord(long index) const {
    if (index >= firstIndex && index <= lastIndex) return 0;
    if (dumpMBuf() < 0) return -2;
    return loadMBuf(index);
}

short ZELRecordBuffer::checkIndex(long index) const {
    // A valid index on a buffer without a page gives -2 with no message; only an index out of
    // range is reported.
    if (index >= 0 && index < capacity) return page != nullptr ? 0 : -2;
    ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2355,
                                     ZELString::fromInt(index).c_str(),
                                     ZELString::fromInt(capacity).c_str());
    return -2;
}

// ---- records ----------------------------------------------------------------------

void ZELRecordBuffer::storeRec(unsigned char* record, ZELArray<ZELField*>* list) const {
    // The constructor's layout drives the walk and the list only supplies values. A null list or
    // entry is stored as missing: the marker for numeric fields, -2 for categorical ones.
    for (long i = 0; i < fieldCount; ++i) {
        ZELField* f = list ? list->get(i) : nullptr;
        if (layout[i] == 8) {
            double v = cvMissingMarker;
            // Set again, so that nothing a failed getRealValue left in v gets stored.
            if (f == nullptr || !f->getRealValue(v)) v = cvMissingMarker;
            // Copied bytewise, because a double that follows a 4-byte index need not be aligned.
            std::memcpy(record, &v, 8);
        } else if (layout[i] == 4) {
            int32_t s = -2;
            if (f && isCategoricalType(f->type))
                s = static_cast<int32_t>(static_cast<ZELCategoricalField*>(f)->getStableIndex());
            std::memcpy(record, &s, 4);
        }
        record += layout[i];
    }
}

void ZELRecordBuffer::retrieveRec(const unsigned char* record, ZELArray<ZELField*>* list) const {
    for (long i = 0; i < fieldCount; ++i) {
        ZELField* f = list ? list->get(i) : nullptr;
        if (layout[i] == 8) {
            double v;
            std::memcpy(&v, record, 8);
            // The type is tested before the cast, since the caller's list may differ from the
            // constructor's. A field that does not fit is left alone, and its bytes are still
            // skipped below.
            if (f && isNumericType(f->type)) {
                auto* n = static_cast<ZELNumericField*>(f);
                if (v == cvMissingMarker) {
                    n->value = n->allValuesValid ? 0.0 : v;
                    n->setValidity(0);
                } else {
                    n->value = v;
                    n->setValidity(1);
                }
            }
        } else if (layout[i] == 4) {
            int32_t s;
            std::memcpy(&s, record, 4);
            if (f && isCategoricalType(f->type))
                static_cast<ZELCategoricalField*>(f)->setValueByStableIndex(s);
        }
        record += layout[i];
    }
}

// The bit and the dirty flag are set only after the page is in place: loading a page resets dirty,
// so setting it earlier would lose the change at the next page switch.
short ZELRecordBuffer::storeRecord(long index, ZELArray<ZELField*>* list) {
    if (checkIndex(index) < 0 || prepareAccessToRecord(index) < 0) return -2;
    // Offset within the page: index 9 in the page 8..11 with 12-byte records starts at byte 12.
    storeRec(page + static_cast<unsigned long>(index - firstIndex) * recordSize, list);
    availability[index / 32] |= 1u << (index % 32);
    dirty = 1;
    return 0;
}

// Does not look at the availability bit; callers that need a stored record ask isAvailable first,
// as the cursor does.
short ZELRecordBuffer::retrieveRecord(long index, ZELArray<ZELField*>* list) const {
    if (checkIndex(index) < 0 || prepareAccessToRecord(index) < 0) return -2;
    retrieveRec(page + static_cast<unsigned long>(index - firstIndex) * recordSize, list);
    return 0;
}

// The destination must have room for recordSize bytes.
short ZELRecordBuffer::copyRecordOut(long index, unsigned char* destination) const {
    if (checkIndex(index) < 0 || prepareAccessToRecord(index) < 0) return -2;
    std::memcpy(destination, page + static_cast<unsigned long>(index - firstIndex) * recordSize,
                recordSize);
    return 0;
}

short ZELRecordBuffer::saveRecord(long index) {
    if (checkIndex(index) < 0 || prepareAccessToRecord(index) < 0) return -2;
    // One slot, made once and reused; each save replaces the one before. It lies outside the page,
    // so it survives page changes and the overwriting of the record, until close.
    if (saveSlot == nullptr) {
        saveSlot = static_cast<unsigned char*>(std::malloc(recordSize > 0 ? recordSize : 1));
        if (saveSlot == nullptr) {
            ZELString kb = ZELString::fromInt(static_cast<long>(recordSize / 1024));
            ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2201, kb.c_str());
            return -2;
        }
    }
    std::memcpy(saveSlot, page + static_cast<unsigned long>(index - firstIndex) * recordSize,
                recordSize);
    return 0;
}

short ZELRecordBuffer::retrieveSavedRecord(ZELArray<ZELField*>* list) const {
    if (saveSlot == nullptr) return -2;
    retrieveRec(saveSlot, list);
    return 0;
}

// ---- FIFO -------------------------------------------------------------------------

ZELRecordBufferFIFO::ZELRecordBufferFIFO(ZELArray<ZELField*>* fieldList, long cap)
    : ZELRecordBuffer(fieldList, cap), head(0), filled(0), fifoTag(438388) {}

// While the ring fills, head is 0 and the result equals filled, the index putRecord takes. Once
// full, the oldest record is next to be replaced.
long ZELRecordBufferFIFO::getNextFIFOIndex() const {
    if (capacity <= 0) return -1;
    return filled < capacity ? (filled + head) % capacity : head;
}

// With a capacity of 3, successive calls return 0, 1, 2, 0, 1. After the fourth, head is 1, the
// oldest record left.
long ZELRecordBufferFIFO::putRecord(ZELArray<ZELField*>* list) {
    if (capacity <= 0) return -1;
    long index = filled < capacity ? filled : head;
    // A failed store leaves head and filled unchanged, so the next call tries the same index.
    if (storeRecord(index, list) < 0) return -1;
    if (filled < capacity) {
        ++filled;
    } else {
        head = head + 1 >= capacity ? 0 : head + 1;
    }
    return index;
}

void ZELRecordBufferFIFO::clearData() {
    head = 0;
    filled = 0;
    ZELRecordBuffer::clearData();
}

// The range is taken at the time of the call: with a capacity of 3 and four records put in, the
// cursor visits 1, 2, 0. Later puts do not adjust it.
ZELRecBufCursor* ZELRecordBufferFIFO::newCursor() const {
    ZELRecBufCursor* cursor = ZELRecordBuffer::newCursor();
    if (cursor) {
        cursor->setRange(head, filled);
        // Needed because setRange does not move the current index.
        cursor->setToFirst();
    }
    return cursor;
}

// ---- cursor -----------------------------------------------------------------------

ZELRecBufCursor::ZELRecBufCursor(const ZELRecordBuffer* b)
    : buffer(b), firstIndex(0), currentIndex(0), recordsLeft(b ? b->getCapacity() : 0) {}

void ZELRecBufCursor::setRange(long first, long count) {
    firstIndex = first;
    recordsLeft = count;
}

// Does not refill the count of records left, so a second walk needs setRange first.
int ZELRecBufCursor::setToFirst() {
    currentIndex = firstIndex;
    return 1;
}

// The count covers indexes visited, not records found. With a capacity of 4 and records at 0 and
// 2, the first call returns record 0, the second passes 1 and returns 2, the third passes 3 and
// returns 0.
int ZELRecBufCursor::getNextAvailableRecord(ZELArray<ZELField*>* list) {
    long cap = buffer ? buffer->getCapacity() : 0;
    while (recordsLeft > 0) {
        --recordsLeft;
        long index = currentIndex;
        // Wraps at the capacity, which lets a ring's range run past the last index. The step is
        // taken before retrieving, so a record that fails to load is not visited again.
        currentIndex = currentIndex + 1 >= cap ? 0 : currentIndex + 1;
        if (buffer->isAvailable(index)) return buffer->retrieveRecord(index, list) == 0;
    }
    return 0;
}
