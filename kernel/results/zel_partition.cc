// kernel/results/zel_partition.cc
#include "kernel/results/zel_partition.h"

#include "kernel/results/zel_descr_stats_quant_result.h"

// Constructors for quantile-result partitions: the two with arguments hand everything to
// ZELDBasicPartition, which reports through status, while this one takes no owner.
ZELDPartition::ZELDPartition() = default;

ZELDPartition::ZELDPartition(short& status, const char* partitionName,
                             ZELDDescrStatsQuantResult* owner)
    : ZELDBasicPartition(status, partitionName, owner) {}

// The lists go on unchecked; the base constructor compares them with the owner's fields.
ZELDPartition::ZELDPartition(short& status, const char* partitionName,
                             ZELDDescrStatsQuantResult* owner,
                             const ZELArray<ZELContinuousStatistics*>* continuousStatistics,
                             const ZELArray<ZELDiscreteStatistics*>* discreteStatistics)
    : ZELDBasicPartition(status, partitionName, owner, continuousStatistics, discreteStatistics) {}
