// engines/tree/zel_tree_lists.h
// Attribute lists of a tree-growing run: per attribute, one (value, record
// id, target) entry per training record, in memory (blocks of the process-
// wide EntryPool) or in a temporary file of 12-byte records in machine byte
// order. A cursor scans a list once and can remove entries while it goes.
// Continuous lists are sorted once: in memory by quicksort, on disk by an
// external merge sort whose chunk and buffers are cut from the memory budget
// that remains.
//
// Temporary files: a list on disk takes its file from
// ZELUFile::newTempDirFileName (prefix "SLIQ") in the space directory of the
// run (treeSettings().spaceDirectory; empty means the system's temporary
// directory). That call creates the file, so the list opens a file that is
// already its own ("w+b"); the name is registered for removal (trigger 1) and
// removed with ZELUFile::removeTempFile when the list is destroyed, also when
// a stopped run unwinds. Paths have no fixed length; the memory account still
// counts 2000 bytes per path buffer (4000 per list on disk).
//
// Memory: the pool counts 12 bytes per entry of every block it holds. The
// sort chunk takes what the budget has left; before a merge of several runs
// the chunk's storage goes back to the system, and the merge buffers share
// what is left then. A budget that leaves less than one entry for a chunk or
// a merge buffer stops the run with 8505.
//
// Failures report their message (severity -2, component Kernel) and stop the
// run with -2: 8511 (no temporary file: "1" list, "4" merge), 8512 (a list's
// file cannot be opened), 8514 (the merged file cannot be opened), 8503 (a
// record cannot be written), 8508 (the merged file cannot be written), 8509
// (a record id or target cannot be read), 8515 (insert into a list on disk),
// 8516 (an append to a list on disk that carries no record ids: "1" entry or
// value, "2" value and record id), 8502 (the file cannot be opened again).
//
// A cursor that removes entries of a list on disk compacts the list through
// a second temporary file (same naming and registration; 8511 and 8512 with
// step "2"): the kept entries go there and replace the first file when the
// scan ends. A cursor that goes (or seeks) before its scan ends drops the
// second file and leaves the list as it was. In memory the removals are done
// in place, so such a cursor completes them instead (the list never keeps a
// half-moved run of entries).
//
// Training is single-threaded by contract; nothing here runs while scoring.
#ifndef ZEL_TREE_LISTS_H
#define ZEL_TREE_LISTS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engines/tree/zel_tree_arrays.h"
#include "engines/tree/zel_tree_memory.h"

// The free extents and the blocks of the entry storage of in-memory lists.
class EntryPool {
public:
    EntryPool() = default;
    ~EntryPool();
    EntryPool(const EntryPool&) = delete;
    EntryPool& operator=(const EntryPool&) = delete;

    // n entries: a free extent of exactly n is taken whole, else the front of
    // the first larger one, else a new block of n default entries (12 × n
    // bytes counted; 8505 and a stop when the budget is exceeded).
    AttributeListEntry* allocate(int n);
    // Returns n entries; the run merges with the free extents that touch it.
    void release(int n, AttributeListEntry* block);
    // Gives the blocks back to the system. A block that still lends entries
    // to a list stays (so no list is left with freed storage).
    void releaseAll();

    int64_t freeEntries() const;
    int blockCount() const { return static_cast<int>(blocks.size()); }
    int freeExtentCount() const { return static_cast<int>(extents.size()); }

private:
    struct Extent {
        int count;
        AttributeListEntry* start;
    };
    struct Block {
        int count;
        AttributeListEntry* start;
        TreeMemoryCharge charge;
    };
    std::vector<Extent> extents;
    std::vector<Block> blocks;
};

// The one pool of the process.
EntryPool& entryPool();

class AttributeListCursor;

class AttributeList {
public:
    // In memory: n entries from the pool, each record id preset to its
    // position. On disk: a new temporary file, capacity n.
    AttributeList(int n, int attributeIndex, bool onDisk, bool carriesRecordIds = true);
    ~AttributeList();
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;

    void append(const AttributeListEntry& entry);
    void append(float value, int recordId);
    void append(float value);
    // 0 <= n < length: drops the last n entries and returns n; otherwise
    // empties the list and returns the old length (truncate(-1) empties).
    int truncate(int n);
    void sort();
    // A new list on disk with every entry (the position as record id when
    // this list carries none).
    AttributeList* copyToDisk() const;
    // Writes every in-memory entry as a record to the file; the list is empty
    // afterwards.
    void writeAll(std::FILE* file);
    // Empties the list and appends entries from the cursor until the
    // capacity is reached: true when the cursor ran out, false when the list
    // filled first and the cursor has more.
    bool fill(AttributeListCursor& cursor);
    // Inserts at position (in memory); on disk 8515 and a stop.
    void insert(const AttributeListEntry& entry, int position);
    // With the "-scale" option on, divides every value by the attribute's
    // scale factor (a missing or zero factor counts as 1).
    void scale();
    // Gives the slots after the last entry back to the pool (in memory).
    void releaseSpare();
    // Closes the file of a list on disk; the file and its entries stay.
    void closeFile();
    // Opens the file again, "w+b": the list is empty afterwards. Only the
    // list's own file is opened (no new file is created and no link is
    // followed); failure is 8502 and a stop.
    void reopenFile();

    int length() const { return count; }
    int capacity() const { return slots; }
    bool onDisk() const { return disk; }
    bool carriesRecordIds() const { return recordIds; }
    int attributeIndex() const { return attribute; }
    const std::string& path() const { return fileName; }
    // In-memory entry i (0 <= i < length), for tests and the sort.
    const AttributeListEntry& at(int i) const { return entries[i]; }

private:
    friend class AttributeListCursor;
    friend class AttributeListSorter;

    void openNewFile(const char* step);
    void dropFile();
    void refuseAppendWithoutRecordIds(const char* form);
    void appendEntry(const AttributeListEntry& entry);
    void writeRecord(std::FILE* file, const AttributeListEntry& entry, const std::string& name);
    void growTo(int needed);
    void moveFileTo(int record);

    int count = 0;
    int slots = 0;
    AttributeListEntry* entries = nullptr;
    AttributeListEntry defaultEntry;
    bool recordIds;
    int attribute;
    bool disk;
    // Record at which the file stands (-1: unknown). Reads and writes move
    // the file first when it stands elsewhere, so a read after a write (and
    // the other way round) is always separated by a positioning call.
    int filePosition = 0;
    std::FILE* file = nullptr;
    std::string fileName;
    TreeMemoryCharge pathCharge;
};

// One scan over a list; entries may be removed while it goes (in memory).
class AttributeListCursor {
public:
    explicit AttributeListCursor(AttributeList& list);
    ~AttributeListCursor();
    AttributeListCursor(const AttributeListCursor&) = delete;
    AttributeListCursor& operator=(const AttributeListCursor&) = delete;
    // The next entry, or null at the end (which completes pending removals).
    const AttributeListEntry* next();
    // Removes the entry that next() returned last.
    void remove();
    // Moves to position: false outside the list; true (and nothing changes)
    // when the cursor stands there already.
    bool seek(int position);
    int position() const { return pos; }
    bool atEnd() const { return pos >= end; }
    AttributeList& list() { return *owner; }

private:
    void finish();
    void settleInMemory();
    void startCompaction();
    void keepLastOnDisk();
    void finishCompaction();
    void dropCompaction();

    int pos = 0;
    int end;
    int writePosition = -1;
    int removed = 0;
    AttributeList* owner;
    AttributeListEntry scratch;
    // Compaction of a list on disk: the file of the kept entries, and
    // whether the entry returned last was removed.
    std::FILE* keptFile = nullptr;
    std::string keptName;
    bool lastRemoved = false;
};

// Quicksort of entries lo..hi by value (insertion sort for ranges of 10 or
// fewer entries); equal values keep no particular order.
void sortEntries(AttributeListEntry* entries, int lo, int hi);

// External merge sort of a list on disk (see the top).
class AttributeListSorter {
public:
    explicit AttributeListSorter(AttributeList& list) : list(list) {}
    void sort();

private:
    AttributeList& list;
};

// Number of runs of the last external sort (1: it fitted one chunk and was
// written back without a merge).
int lastExternalSortRuns();

#endif
