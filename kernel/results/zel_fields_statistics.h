// kernel/results/zel_fields_statistics.h
// ZELFieldsStatistics: the statistics of a list of fields as one set that can
// be merged with the sets of other tasks and written back into the fields.
// The set keeps its fields in a descriptive-statistics result: the discrete
// fields (categorical, discrete numeric, not yet classified numeric) and the
// numeric fields with their continuous statistics, each numeric field with a
// usage indicator that carries its first-pass flag (1 when its histogram was
// counted in the first pass).
//
// A set made from fields works on those fields (they stay the caller's):
// merging changes them, and may make a discrete numeric field continuous.
// A set loaded from a buffer owns the fields it read.
//
// Buffer forms: saveToBuffer writes the ModelStats element (PMML), while the
// buffer constructor reads the old statistics text sections. The two forms do
// not round-trip; this single-task system exchanges no sets, so nothing needs
// them to.
//
// Single task: the task-exchange operations report that no other task exists
// (-2 or null).
// Errors have component 0: 2057 a set without statistics, 2058 and 2059
// different numbers of discrete or numeric fields, 2093 a caller's list of
// another size, 2094 and 2095 statistics a field cannot hold, 2096 a field
// missing from the caller's list, 2185 task exchange. Information 2089 and
// 2092 report fields made continuous.
// Threads: a set is used by one thread (training and statistics runs are
// single-threaded); it touches only its fields and the thread's messages.
#ifndef ZEL_FIELDS_STATISTICS_H
#define ZEL_FIELDS_STATISTICS_H

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"

class ZELDBasicDescrStatsResult;
class ZELField;
class ZELNumericField;

class ZEL_EXPORT ZELFieldsStatistics {
public:
    // A set over the fields; the numeric fields' first-pass flags become
    // their indicators. On a negative status (the result's initialize) the
    // set stays empty.
    ZELFieldsStatistics(short& status, const ZELArray<ZELNumericField*>* numericFields,
                        const ZELArray<ZELField*>* fields);
    // A set read from old statistics text sections; each numeric field's
    // indicator becomes the first-pass flag of its statistics.
    ZELFieldsStatistics(short& status, const char* buffer);
    ~ZELFieldsStatistics();
    ZELFieldsStatistics(const ZELFieldsStatistics&) = delete;
    ZELFieldsStatistics& operator=(const ZELFieldsStatistics&) = delete;

    // The ModelStats text of the set; without statistics buffer null, length 0, 0.
    short saveToBuffer(char*& buffer, long& length);

    // Merges the sets in order; the first error empties this set and is
    // returned; else the last status (0 for none). 2057 without statistics.
    short merge(const ZELArray<ZELFieldsStatistics*>* others, int secondPass);
    // Merges one set (null: 0). In the first pass a discrete numeric field
    // that is continuous in the other set becomes continuous in both (2092)
    // at the other's position first, and a not yet classified field whose
    // dictionary passes the value limit becomes continuous (2089). The second
    // pass merges only the numeric fields not counted in the first pass.
    short mergeWith(ZELFieldsStatistics* other, int secondPass);

    // Writes the set's statistics into the caller's fields, matched by name
    // (numeric list first). Fields written before an error keep their new
    // statistics. 2093 for a list of another size is reported and the
    // writing goes on, but the status is then -2.
    short updateFields(const ZELArray<ZELNumericField*>* numericFields, const ZELArray<ZELField*>* fields);
    short updateFields(const ZELArray<ZELField*>* fields);

    const ZELArray<ZELField*>* getDiscreteFields() const;
    const ZELArray<ZELNumericField*>* getContinuousFields() const;
    long numberOfDiscreteFields() const;
    long numberOfContinuousFields() const;

    // Task exchange: nothing to exchange with in a single task.
    short gatherMergeStatsFromSlaves(int, int, int) { return -2; }
    static ZELFieldsStatistics* gatherMergeNewStatsFromSlaves(int, int, int) { return nullptr; }
    static ZELFieldsStatistics* receiveMergedStats(int) { return nullptr; }
    static ZELFieldsStatistics* allgatherMergeStatsNew(ZELFieldsStatistics*, int, int, int) { return nullptr; }
    short sendStatsToMaster(int) { return -2; }
    short broadcastMergedStats(int) { return -2; }

    ZELDBasicDescrStatsResult* result;   // owned, or null

private:
    ZELFieldsStatistics();
    short loadFromBuffer(const char* buffer);
    void moveToContinuous(ZELFieldsStatistics* other);
    short updateFields2(ZELArray<ZELField*>* fields);
    // -2 after error 2185 with both numbers.
    static short exceptionMessageMPI(int a, int b);
};

#endif
