// kernel/results/zel_basic_partition.h
// ZELDBasicPartition: a named subset of the records of a descriptive-
// statistics result, with one discrete statistics object per discrete field
// and one continuous statistics object per continuous field of the result,
// in the result's field order. Clusters, regions and quantile partitions
// derive from it.
//
// A partition registers itself in its result's partition list when it is
// constructed successfully, and takes itself out of that list when it is
// deleted; the result deletes the partitions it still lists (last first)
// when it is destroyed. The partition owns its name and its statistics.
// Not thread-safe.
//
// Construction reports errors of component 0 ("Data Access API") through the
// status argument: 2069 no result, 2116 result not initialized, 2026 result
// statistics incomplete, 2070 to 2075 given statistics that do not match the
// result's fields. After an error the partition is not registered and can
// only be destroyed.
#ifndef ZEL_BASIC_PARTITION_H
#define ZEL_BASIC_PARTITION_H

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"

class ZELDBasicDescrStatsResult;
class ZELDiscreteStatistics;
class ZELContinuousStatistics;

class ZEL_EXPORT ZELDBasicPartition {
public:
    // No result, no name, no statistics.
    ZELDBasicPartition();
    // Empty statistics shaped like the result's fields: continuous statistics
    // take the bucket layout of the field's own statistics.
    ZELDBasicPartition(short& status, const char* name, ZELDBasicDescrStatsResult* result);
    // Copies of the given statistics (null entries dropped), checked against
    // the result's fields: same counts, no more value frequencies than the
    // field's, and the same number of buckets and lowest and highest limits
    // (within 1e-6) as the field's.
    ZELDBasicPartition(short& status, const char* name, ZELDBasicDescrStatsResult* result,
                       const ZELArray<ZELContinuousStatistics*>* continuousStatistics,
                       const ZELArray<ZELDiscreteStatistics*>* discreteStatistics);
    virtual ~ZELDBasicPartition();

    ZELDBasicPartition(const ZELDBasicPartition&) = delete;
    ZELDBasicPartition& operator=(const ZELDBasicPartition&) = delete;

    void updateName(const char* newName);   // a copy; null clears it
    // Adds the current record of the result's fields to the statistics.
    void updateStatistics();
    // Marks the discrete statistics complete and completes the continuous ones.
    void completeStatistics();
    // The largest total count among the partition's statistics (0 without any).
    long getFrequency() const;

    ZELDBasicDescrStatsResult* result;                         // not owned
    char* name;                                                // may be null
    ZELArray<ZELDiscreteStatistics*>* discreteStatistics;      // or null
    ZELArray<ZELContinuousStatistics*>* continuousStatistics;  // or null

private:
    // Copies the name and remembers the result; 2069 without a result.
    short bind(const char* name, ZELDBasicDescrStatsResult* result);
    void registerWithResult();
    // Copies the non-null given statistics into `statistics` after checking
    // their count against the result's fields (countMessage: 2070 or 2072)
    // and each against its field (check answers 0 or a reported error).
    template <class S, class Check>
    short copyChecked(const ZELArray<S*>* given, long fieldCount, long countMessage,
                      ZELArray<S*>*& statistics, Check check);
};

#endif
