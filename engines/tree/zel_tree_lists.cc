// engines/tree/zel_tree_lists.cc
#include "engines/tree/zel_tree_lists.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

#include "engines/tree/zel_tree_settings.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"

namespace {

// Keeps one entry per training record, in pool slots or as fixed-size records in a temporary file,
// and scans, filters and sorts such lists within a memory budget. Appends end in appendEntry,
// which picks the storage. Scans go through a cursor, which shares the list's count, slots and
// file position and shrinks the list once removals complete. A disk sort cuts the list into sorted
// runs with fill, then merges them through small buffers into a new file; chunk storage must
// return to the pool before those buffers are sized. Errors leave through fail, which does not
// return.
constexpr int64_t entryBytes = 12;
constexpr int64_t pathBufferBytes = 2000;

// Reports the message first, then stops the run. Callers rely on it not returning and carry on
// without a check. Text made by intText for an argument lives until the call ends, so its pointer
// is valid here.
[[noreturn]] void fail(long number, const char* a1 = nullptr, const char* a2 = nullptr, const char* a3 = nullptr,
                       const char* a4 = nullptr) {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, number, a1, a2, a3, a4);
    stopRun(-2);
}

std::string intText(int64_t value) { return ZELString::fromInt(static_cast<long>(value)).c_str(); }

// Set by each external sort that gets as far as writing its result; an in-memory sort leaves the
// former number standing. It is 0 before the first one.
int externalRuns = 0;

// A new temporary file in the space directory, opened "w+b" and registered
// for removal; the name comes back through name. Null when no name could be
// made (the file could then not be created).
std::FILE* newTemporaryFile(std::string& name) {
    const std::string& directory = treeSettings().spaceDirectory;
    char* made = ZELUFile::newTempDirFileName(directory.empty() ? nullptr : directory.c_str(), "SLIQ");
    if (made == nullptr) return nullptr;
    // The name is handed back before the open, so a caller that gets null can tell a failed open
    // (name set) from a failed naming (name empty).
    name = made;
    delete[] made;
    ZELUFile::atTheEndRemove(name.c_str());
    return std::fopen(name.c_str(), "w+b");
}

// newTemporaryFile, or a stop: 8511 (step) without a name, else 8514 for
// the merged file (step "4") or 8512 (path, mode, attribute, step).
std::FILE* openTemporaryFile(std::string& name, int attribute, const char* step) {
    name.clear();
    std::FILE* file = newTemporaryFile(name);
    if (file != nullptr) return file;
    if (name.empty()) fail(8511, step);
    ZELUFile::removeTempFile(name.c_str());
    // The message needs the name, but the caller's copy must be empty before the stop: the
    // destructors of lists and cursors remove the file of any name still set, which would repeat
    // the removal above.
    const std::string failed = name;
    name.clear();
    if (std::string(step) == "4") fail(8514, failed.c_str(), "w+b");
    fail(8512, failed.c_str(), "w+b", intText(attribute).c_str(), step);
}

// Writes the three fields one by one, so a record is 12 bytes whatever the layout of the struct;
// entryBytes and the offsets in moveFileTo use the same size. A null file, as after closeFile,
// counts as a failed write.
bool writeEntry(std::FILE* file, const AttributeListEntry& entry) {
    return file != nullptr && std::fwrite(&entry.value, 4, 1, file) == 1 &&
           std::fwrite(&entry.recordId, 4, 1, file) == 1 && std::fwrite(&entry.target, 4, 1, file) == 1;
}

// On failure step tells which field was missing: 0 value, 1 record id, 3 target. The cursor takes
// 0 as the end of a short file, while the later steps mean that a record broke off inside and stop
// the run.
bool readRecord(std::FILE* file, AttributeListEntry& entry, int& step) {
    step = 0;
    if (std::fread(&entry.value, 4, 1, file) != 1) return false;
    step = 1;
    if (std::fread(&entry.recordId, 4, 1, file) != 1) return false;
    step = 3;
    if (std::fread(&entry.target, 4, 1, file) != 1) return false;
    step = -1;
    return true;
}

}  // namespace

// ---- entry pool -------------------------------------------------------------

EntryPool& entryPool() {
    treeSettings();  // the account outlives the pool
    static EntryPool pool;
    return pool;
}

EntryPool::~EntryPool() {
    for (Block& block : blocks) delete[] block.start;
}

// With free extents of 8 and 5, a request for 5 takes the second whole, and a request for 3 takes
// the front of the first and leaves 5 there. Reused slots still hold old entries, so the callers
// overwrite them.
AttributeListEntry* EntryPool::allocate(int n) {
    if (n <= 0) n = 1;
    for (size_t i = 0; i < extents.size(); ++i) {
        if (extents[i].count == n) {
            AttributeListEntry* start = extents[i].start;
            extents.erase(extents.begin() + static_cast<long>(i));
            return start;
        }
    }
    for (Extent& extent : extents) {
        if (extent.count > n) {
            AttributeListEntry* start = extent.start;
            extent.start += n;
            extent.count -= n;
            return start;
        }
    }
    // The budget is charged before the storage is requested. The charge then moves into the block,
    // so the two are dropped together.
    TreeMemoryCharge charge(entryBytes * n);
    AttributeListEntry* start = new (std::nothrow) AttributeListEntry[static_cast<size_t>(n)];
    if (start == nullptr) memoryLimitError();
    blocks.push_back(Block{n, start, std::move(charge)});
    return start;
}

// The search restarts after each merge, because a run that grew on one side may now touch another
// extent. Freeing slots 10 to 14 between free slots 0 to 9 and 15 to 19 takes two merges and
// leaves one extent of 20. Without this releaseAll could not recognise a block as wholly free.
void EntryPool::release(int n, AttributeListEntry* block) {
    if (n <= 0 || block == nullptr) return;
    Extent run{n, block};
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < extents.size(); ++i) {
            Extent& e = extents[i];
            if (e.start + e.count == run.start) {
                run = Extent{run.count + e.count, e.start};
            } else if (run.start + run.count == e.start) {
                run.count += e.count;
            } else {
                continue;
            }
            extents.erase(extents.begin() + static_cast<long>(i));
            merged = true;
            break;
        }
    }
    extents.insert(extents.begin(), run);
}

void EntryPool::releaseAll() {
    std::vector<Block> kept;
    for (Block& block : blocks) {
        // A block that is one free extent lends nothing.
        auto whole = std::find_if(extents.begin(), extents.end(), [&](const Extent& e) {
            return e.start == block.start && e.count == block.count;
        });
        if (whole == extents.end()) {
            kept.push_back(std::move(block));
            continue;
        }
        // The extent goes before the storage does; otherwise allocate could hand out deleted
        // slots.
        extents.erase(whole);
        delete[] block.start;
    }
    blocks = std::move(kept);
}

int64_t EntryPool::freeEntries() const {
    int64_t n = 0;
    for (const Extent& e : extents) n += e.count;
    return n;
}

// ---- lists ------------------------------------------------------------------

AttributeList::AttributeList(int n, int attributeIndex, bool onDisk, bool carriesRecordIds)
    : recordIds(carriesRecordIds), attribute(attributeIndex), disk(onDisk) {
    if (n < 0) n = 0;
    slots = n;
    if (!disk) {
        if (n > 0) {
            entries = entryPool().allocate(n);
            // Slots from the pool may hold a former list's entries, so each one is reset. The
            // list's count stays 0: these slots are capacity, not entries.
            for (int i = 0; i < n; ++i) entries[i] = AttributeListEntry{0.0f, i, -1.0f};
        }
        return;
    }
    pathCharge.grow(2 * pathBufferBytes);
    openNewFile("1");
}

// A list without slots passes 0 and null, which release ignores.
AttributeList::~AttributeList() {
    if (disk) {
        dropFile();
    } else {
        entryPool().release(slots, entries);
    }
}

// Overwrites the file pointer and the name, so a list that already has a file must call dropFile
// first, as the sort does.
void AttributeList::openNewFile(const char* step) {
    file = openTemporaryFile(fileName, attribute, step);
    filePosition = 0;
}

// Clearing both fields makes a repeated call do nothing. The destructor depends on this when a
// sort has dropped the old file and stops before the new one is open.
void AttributeList::dropFile() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    if (!fileName.empty()) ZELUFile::removeTempFile(fileName.c_str());
    fileName.clear();
}

// The name and the count stay, so reopenFile and the destructor still find the file. Until it is
// reopened, a cursor gets null from this list and an append stops with 8503.
void AttributeList::closeFile() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    filePosition = -1;
}

void AttributeList::reopenFile() {
    if (!disk) return;
    closeFile();
    // The list's own file again, truncated: O_NOFOLLOW and no O_CREAT, so a
    // name that was replaced by a link or removed is refused, not followed.
    const int fd = fileName.empty() ? -1 : ::open(fileName.c_str(), O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        // The stream takes over the descriptor only when fdopen succeeds, so after a failure it
        // must be closed here.
        if (fd >= 0) ::close(fd);
        fail(8502, intText(attribute).c_str());
    }
    count = 0;
    filePosition = 0;
}

void AttributeList::writeRecord(std::FILE* out, const AttributeListEntry& entry, const std::string& name) {
    if (!writeEntry(out, entry)) fail(8503, name.c_str());
}

void AttributeList::growTo(int needed) {
    int grown = treedetail::grownCapacity(slots, count, needed - count);
    // The new slots are taken while the old ones are still held. If the old ones were released
    // first, allocate could return storage that overlaps them and the copy would overwrite its own
    // source. Pointers to entries from before the call no longer belong to the list afterwards.
    AttributeListEntry* fresh = entryPool().allocate(grown);
    for (int i = 0; i < count; ++i) fresh[i] = entries[i];
    for (int i = count; i < grown; ++i) fresh[i] = defaultEntry;
    entryPool().release(slots, entries);
    entries = fresh;
    slots = grown;
}

// Record 5 starts at byte 60. Setting filePosition to -1 beforehand forces the seek, since no
// record number equals it.
void AttributeList::moveFileTo(int record) {
    if (filePosition == record || file == nullptr) return;
    std::clearerr(file);
    std::fseek(file, static_cast<long>(record) * 12, SEEK_SET);
    filePosition = record;
}

void AttributeList::refuseAppendWithoutRecordIds(const char* form) {
    if (disk && !recordIds) fail(8516, intText(attribute).c_str(), form);
}

void AttributeList::append(const AttributeListEntry& entry) {
    refuseAppendWithoutRecordIds("1");
    appendEntry(entry);
}

// On disk the entry goes to record count, not to the end of the file, so records that truncate
// dropped are overwritten. The position counts as unknown until the write has succeeded.
void AttributeList::appendEntry(const AttributeListEntry& entry) {
    if (disk) {
        moveFileTo(count);
        filePosition = -1;
        writeRecord(file, entry, fileName);
        filePosition = count + 1;
    } else {
        if (count == slots) growTo(count + 1);
        entries[count] = entry;
    }
    ++count;
}

void AttributeList::append(float value, int recordId) {
    refuseAppendWithoutRecordIds("2");
    appendEntry(AttributeListEntry{value, recordId, defaultEntry.target});
}

// The record id is the entry's position: the fourth value appended gets 3.
void AttributeList::append(float value) {
    refuseAppendWithoutRecordIds("1");
    appendEntry(AttributeListEntry{value, count, defaultEntry.target});
}

// With 5 entries, truncate(2) leaves 3 and returns 2, while truncate(5) and truncate(-1) empty the
// list and return 5. Storage does not shrink: slots stay with the list, and dropped records stay
// in the file beyond count.
int AttributeList::truncate(int n) {
    if (n >= 0 && n < count) {
        count -= n;
        if (disk) {
            filePosition = -1;
            moveFileTo(count);
        }
        return n;
    }
    int old = count;
    if (disk && file != nullptr) {
        std::rewind(file);
        filePosition = 0;
    }
    count = 0;
    return old;
}

void AttributeList::insert(const AttributeListEntry& entry, int position) {
    if (disk) fail(8515, intText(attribute).c_str());
    if (position < 0 || position > count) {
        treedetail::reportOutOfRange();
        return;
    }
    if (count == slots) growTo(count + 1);
    // Shifting starts at the end so that no entry is overwritten before it has moved. A position
    // equal to count shifts nothing and appends.
    for (int i = count; i > position; --i) entries[i] = entries[i - 1];
    entries[position] = entry;
    ++count;
}

bool AttributeList::fill(AttributeListCursor& cursor) {
    truncate(-1);
    while (count < slots) {
        const AttributeListEntry* e = cursor.next();
        if (e == nullptr) return true;
        append(*e);
    }
    // Covers a cursor that ran out just as the list filled: 20 entries read into a list of 10 give
    // false, then true, so the sort needs no extra empty round.
    return cursor.atEnd();
}

void AttributeList::scale() {
    const TreeSettings& settings = treeSettings();
    if (!settings.scale) return;
    double factor = attribute >= 0 && attribute < static_cast<int>(settings.scaleFactors.size())
                        ? settings.scaleFactors[attribute]
                        : 1.0;
    if (factor == 0.0) factor = 1.0;
    if (!disk) {
        for (int i = 0; i < count; ++i) entries[i].value = static_cast<float>(entries[i].value / factor);
        return;
    }
    // In place, record by record: each value is read and written back.
    for (int i = 0; i < count; ++i) {
        // The position is set to unknown before both moves to force a real seek. A C stream needs
        // one between reading and writing, and the second move also goes back to the record just
        // read.
        filePosition = -1;
        moveFileTo(i);
        AttributeListEntry entry;
        int step = 0;
        if (!readRecord(file, entry, step)) fail(8509, fileName.c_str(), step == 3 ? "3" : "1");
        entry.value = static_cast<float>(entry.value / factor);
        filePosition = -1;
        moveFileTo(i);
        writeRecord(file, entry, fileName);
    }
    filePosition = -1;
}

void AttributeList::releaseSpare() {
    if (disk || slots == count) return;
    // With 10 slots and 7 entries, slots 7 to 9 go back to the pool.
    entryPool().release(slots - count, entries + count);
    slots = count;
    if (slots == 0) entries = nullptr;
}

void AttributeList::sort() {
    if (count == 0) return;
    if (!disk) {
        sortEntries(entries, 0, count - 1);
        return;
    }
    AttributeListSorter(*this).sort();
    recordIds = true;
}

// The caller owns the returned list. Until the end the smart pointer holds it, so a stop midway
// still removes its file. The cast is needed because a cursor moves the source's file position; no
// entry is removed.
AttributeList* AttributeList::copyToDisk() const {
    auto copy = std::make_unique<AttributeList>(count, attribute, true);
    AttributeListCursor cursor(const_cast<AttributeList&>(*this));
    int position = 0;
    while (const AttributeListEntry* e = cursor.next()) {
        AttributeListEntry entry = *e;
        if (!recordIds) entry.recordId = position;
        copy->append(entry);
        ++position;
    }
    return copy.release();
}

// The slots stay with the list and can be filled again.
void AttributeList::writeAll(std::FILE* out) {
    for (int i = 0; i < count && !disk; ++i) writeRecord(out, entries[i], fileName);
    count = 0;
}

// ---- cursor -----------------------------------------------------------------

AttributeListCursor::AttributeListCursor(AttributeList& list) : end(list.count), owner(&list) {}

AttributeListCursor::~AttributeListCursor() {
    dropCompaction();
    settleInMemory();
}

// Use the returned entry before the next call: on disk every read reuses scratch, and in memory a
// removal lets a later entry take its slot.
const AttributeListEntry* AttributeListCursor::next() {
    AttributeList& list = *owner;
    if (list.disk) {
        // The entry returned last is settled only now, because remove() may have been called
        // since. This comes before the end test so that the final entry of the list is kept too.
        if (keptFile != nullptr) keepLastOnDisk();
        if (pos >= end) {
            if (keptFile != nullptr) finishCompaction();
            return nullptr;
        }
        if (list.file == nullptr) return nullptr;
        if (pos == 0) {
            std::rewind(list.file);
            list.filePosition = 0;
        }
        list.moveFileTo(pos);
        list.filePosition = -1;
        int step = 0;
        if (!readRecord(list.file, scratch, step)) {
            if (step == 0) {
                // A file shorter than the list: the scan ends, and a
                // compaction would lose the unread entries.
                dropCompaction();
                return nullptr;
            }
            fail(8509, list.fileName.c_str(), step == 1 ? "1" : "3");
        }
        if (!list.recordIds) scratch.recordId = pos;
        ++pos;
        list.filePosition = pos;
        return &scratch;
    }
    if (pos >= end) {
        finish();
        return nullptr;
    }
    // With entries a, b, c, d and b removed, writePosition is 1: c moves to slot 1, then d to slot
    // 2.
    if (writePosition != -1) {
        list.entries[writePosition] = list.entries[pos];
        ++writePosition;
        ++pos;
        return &list.entries[writePosition - 1];
    }
    return &list.entries[pos++];
}

void AttributeListCursor::remove() {
    if (pos == 0) return;
    if (owner->disk) {
        // The flag stays set until next() runs, so a repeated call for the same entry counts once.
        if (lastRemoved) return;
        if (keptFile == nullptr) startCompaction();
        lastRemoved = true;
        ++removed;
        return;
    }
    // The first removal opens the gap at the entry just returned, pos - 1. A later one steps back
    // over the slot that next() filled last.
    if (writePosition == -1) {
        writePosition = pos - 1;
    } else {
        --writePosition;
    }
    ++removed;
}

// The freed slots are taken from the end of the capacity: 10 slots, 8 entries and 3 removals leave
// 5 entries in 7 slots, and slots 7 to 9 return to the pool.
void AttributeListCursor::finish() {
    if (removed == 0) return;
    AttributeList& list = *owner;
    end -= removed;
    list.count -= removed;
    list.slots -= removed;
    entryPool().release(removed, list.entries + list.slots);
    if (list.slots == 0) list.entries = nullptr;
    removed = 0;
    writePosition = -1;
    pos = end;
}

void AttributeListCursor::settleInMemory() {
    if (owner->disk || removed == 0) return;
    // The kept entries already stand before the write position; the unread
    // ones move down behind them, then the removals complete as at the end.
    AttributeList& list = *owner;
    // For a to f with b removed and the scan stopped after c, writePosition is 2: d, e and f move
    // to slots 2 to 4, and finish cuts the count from 6 to 5.
    for (int i = pos; i < list.count; ++i) list.entries[writePosition++] = list.entries[i];
    pos = list.count;
    end = list.count;
    finish();
}

// Runs at the first removal only, so a scan that removes nothing makes no second file. When the
// third entry is removed, pos is 3 and records 0 and 1 are copied.
void AttributeListCursor::startCompaction() {
    AttributeList& list = *owner;
    keptFile = openTemporaryFile(keptName, list.attribute, "2");
    // The entries before the one just removed are kept.
    list.filePosition = -1;
    list.moveFileTo(0);
    AttributeListEntry entry;
    for (int i = 0; i < pos - 1; ++i) {
        int step = 0;
        if (!readRecord(list.file, entry, step)) fail(8509, list.fileName.c_str(), step == 3 ? "3" : "1");
        if (!writeEntry(keptFile, entry)) fail(8503, keptName.c_str());
    }
    // The copy left the file one record before pos, so next() must seek again.
    list.filePosition = -1;
}

void AttributeListCursor::keepLastOnDisk() {
    if (pos > 0 && !lastRemoved && !writeEntry(keptFile, scratch)) fail(8503, keptName.c_str());
    lastRemoved = false;
}

void AttributeListCursor::finishCompaction() {
    AttributeList& list = *owner;
    // Flushing before the old file is dropped means that a failed buffered write stops the run
    // while the list still has its complete file.
    if (std::fflush(keptFile) != 0) fail(8503, keptName.c_str());
    list.dropFile();
    list.file = keptFile;
    list.fileName = keptName;
    list.filePosition = -1;
    // The file now belongs to the list. Clearing the pointer and the name keeps the cursor's
    // destructor from closing and removing it.
    keptFile = nullptr;
    keptName.clear();
    end -= removed;
    list.count -= removed;
    list.slots = std::max(0, list.slots - removed);
    removed = 0;
    pos = end;
}

void AttributeListCursor::dropCompaction() {
    if (keptFile != nullptr) std::fclose(keptFile);
    keptFile = nullptr;
    if (!keptName.empty()) ZELUFile::removeTempFile(keptName.c_str());
    keptName.clear();
    lastRemoved = false;
    // On disk the list's own file is untouched, so the removals can be forgotten. In memory
    // entries may already have shifted, and settleInMemory still needs the number.
    if (owner->disk) removed = 0;
}

// Pending removals are dropped or completed before the range is checked, so position is measured
// against the length that results, and this has happened even when the answer is false.
bool AttributeListCursor::seek(int position) {
    AttributeList& list = *owner;
    const bool inList = position >= 0 && position <= list.count;
    if (inList && position == pos && end == list.count && writePosition == -1 && keptFile == nullptr) return true;
    dropCompaction();
    settleInMemory();
    if (position < 0 || position > list.count) return false;
    pos = position;
    end = list.count;
    writePosition = -1;
    removed = 0;
    if (list.disk) {
        list.filePosition = -1;
        list.moveFileTo(position);
    }
    return true;
}

// ---- sorts ------------------------------------------------------------------

void sortEntries(AttributeListEntry* e, int lo, int hi) {
    while (hi - lo > 9) {
        // The median of the first, middle and last value becomes the pivot and waits at hi - 1.
        // The scans below then need no bounds check: the pivot stops i, and e[lo], which is not
        // greater, stops j.
        int mid = (lo + hi) / 2;
        if (e[lo].value > e[mid].value) std::swap(e[lo], e[mid]);
        if (e[lo].value > e[hi].value) std::swap(e[lo], e[hi]);
        if (e[mid].value > e[hi].value) std::swap(e[mid], e[hi]);
        std::swap(e[mid], e[hi - 1]);
        const float pivot = e[hi - 1].value;
        int i = lo;
        int j = hi - 1;
        for (;;) {
            // Both scans also stop at values equal to the pivot, so long stretches of duplicates
            // still split near the middle.
            while (e[++i].value < pivot) {
            }
            while (e[--j].value > pivot) {
            }
            if (i >= j) break;
            std::swap(e[i], e[j]);
        }
        // The pivot reaches its final place at i, so neither part includes it and both are shorter
        // than the range.
        std::swap(e[i], e[hi - 1]);
        // The smaller part by recursion, the larger by the loop: the stack
        // stays logarithmic.
        if (i - lo < hi - i) {
            sortEntries(e, lo, i - 1);
            lo = i + 1;
        } else {
            sortEntries(e, i + 1, hi);
            hi = i - 1;
        }
    }
    for (int i = lo + 1; i <= hi; ++i) {
        AttributeListEntry x = e[i];
        int j = i - 1;
        while (j >= lo && e[j].value > x.value) {
            e[j + 1] = e[j];
            --j;
        }
        e[j + 1] = x;
    }
}

int lastExternalSortRuns() { return externalRuns; }

void AttributeListSorter::sort() {
    // Kept aside because list.count is set to 0 before the merge buffers are sized.
    const int length = list.count;
    int64_t room = memoryRemaining() / entryBytes;
    if (room < 1) memoryLimitError();
    const int chunkSize = static_cast<int>(std::min<int64_t>(length, room));
    std::vector<std::unique_ptr<AttributeList>> runLists;
    runLists.reserve(1000);
    std::unique_ptr<AttributeList> chunk = std::make_unique<AttributeList>(chunkSize, list.attribute, false);
    {
        AttributeListCursor cursor(list);
        // With 25 entries and a chunk of 10, the fills take 10, 10 and 5 and give three runs. The
        // cursor ends with this block, before the file it reads is dropped.
        for (;;) {
            const bool exhausted = chunk->fill(cursor);
            if (chunk->count == 0) break;
            chunk->sort();
            if (exhausted && runLists.empty()) break;  // the whole file fits the chunk
            runLists.emplace_back(chunk->copyToDisk());
            chunk->truncate(-1);
            if (exhausted) break;
        }
    }
    // The source file can go now, as the entries read from it are in the chunk or in the runs.
    list.dropFile();
    list.openNewFile("4");
    list.count = 0;
    if (runLists.empty()) {
        externalRuns = 1;
        for (int i = 0; i < chunk->count; ++i) list.append(chunk->entries[i]);
    } else {
        // The chunk's storage goes back to the system before the merge
        // buffers are cut from what the budget has left.
        chunk.reset();
        entryPool().releaseAll();
        externalRuns = static_cast<int>(runLists.size());
        // Each run gets an equal part: room for 10 entries and 3 runs gives buffers of 3.
        const int64_t share = memoryRemaining() / entryBytes / static_cast<int64_t>(runLists.size());
        if (share < 1) memoryLimitError();
        struct Run {
            AttributeList* source;
            std::unique_ptr<AttributeListCursor> cursor;
            std::unique_ptr<AttributeList> buffer;
            int next = 0;
        };
        std::vector<Run> merging;
        const int bufferSize = static_cast<int>(std::min<int64_t>(share, length));
        for (auto& run : runLists) {
            Run r{run.get(), std::make_unique<AttributeListCursor>(*run),
                  std::make_unique<AttributeList>(bufferSize, list.attribute, false), 0};
            merging.push_back(std::move(r));
        }
        auto refill = [&](Run& r) {
            r.next = 0;
            r.buffer->fill(*r.cursor);
            return r.buffer->count > 0;
        };
        // The index stays put after a swap, because the run moved in from the back has not been
        // filled yet.
        for (size_t i = 0; i < merging.size();) {
            if (refill(merging[i])) {
                ++i;
            } else {
                merging[i] = std::move(merging.back());
                merging.pop_back();
            }
        }
        while (!merging.empty()) {
            // The smallest head entry is found by a linear search over the runs. With equal values
            // the lowest index wins.
            size_t best = 0;
            for (size_t i = 1; i < merging.size(); ++i)
                if (merging[i].buffer->entries[merging[i].next].value <
                    merging[best].buffer->entries[merging[best].next].value)
                    best = i;
            Run& r = merging[best];
            const AttributeListEntry& e = r.buffer->entries[r.next];
            // This bypasses append, so count is advanced by hand and filePosition is set after the
            // loop.
            if (!writeEntry(list.file, e)) fail(8508);
            ++list.count;
            // A used-up buffer is refilled from its run. When the run has no more entries, the
            // last one takes its place, as the order of the runs does not matter to the search.
            if (++r.next < r.buffer->count) continue;
            if (refill(r)) continue;
            merging[best] = std::move(merging.back());
            merging.pop_back();
        }
    }
    list.filePosition = list.count;
    // Buffered writes may fail only here, so the flush comes while the chunk or the runs still
    // exist.
    if (std::fflush(list.file) != 0) fail(8508);
    // The chunk gives its slots back first, since releaseAll frees only blocks that lend nothing.
    // Clearing the runs removes their temporary files.
    chunk.reset();
    runLists.clear();
    entryPool().releaseAll();
}
