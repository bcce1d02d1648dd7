// kernel/results/zel_partition.h
// ZELDPartition: a partition of a quantile statistics result
// (ZELDDescrStatsQuantResult): one per value of the split field, or a single
// one. It adds nothing to ZELDBasicPartition (see there for registration,
// ownership and the errors of construction); its constructors take the
// quantile result.
#ifndef ZEL_PARTITION_H
#define ZEL_PARTITION_H

#include "kernel/foundation/zel_export.h"
#include "kernel/results/zel_basic_partition.h"

class ZELDDescrStatsQuantResult;

class ZEL_EXPORT ZELDPartition : public ZELDBasicPartition {
public:
    ZELDPartition();
    // Empty statistics shaped like the result's fields (2069, 2116).
    ZELDPartition(short& status, const char* name, ZELDDescrStatsQuantResult* result);
    // Copies of given statistics checked against the result's fields (2069,
    // 2026, 2070 to 2075).
    ZELDPartition(short& status, const char* name, ZELDDescrStatsQuantResult* result,
                  const ZELArray<ZELContinuousStatistics*>* continuousStatistics,
                  const ZELArray<ZELDiscreteStatistics*>* discreteStatistics);
};

#endif
