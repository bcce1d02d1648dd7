// engines/cluster/zel_demo_cluster.h
// ZELDemoCluster: one cluster of a demographic clustering model, held by
// its kernel: per field the statistics of the values of its records
// (zel_demo_field_stats.h), parallel to the kernel's field lists.
//
// condorcetScore compares the record whose values are in the kernel's
// fields with the cluster: with t the kernel's similarity threshold and w
// the field weights, B = sum w s and A = 2 sum w (s - t (s + d)) over the
// compared fields. It writes only lastCondorcetValue and lastSimilarity and
// allocates nothing.
//
// ZELDemoTopRecords keeps the (at most five) records of a training run
// with the highest Condorcet values, in descending order; an equal value
// goes before the held one.
//
// A cluster owns its statistics objects, their lists, the Condorcet value
// lists and the top records. It belongs to one kernel and is used by one
// thread at a time.
#ifndef ZEL_DEMO_CLUSTER_H
#define ZEL_DEMO_CLUSTER_H

#include <vector>

#include "kernel/foundation/zel_array.h"

class ZELField;
class ZELNumericField;
class ZELDiscreteStatistics;
class ZELContinuousStatistics;
class ZELDemoClusteringKernel;
class ZELDemoCategoricalStats;
class ZELDemoDiscreteNumericStats;

// The current record's values of the compared fields, read from the fields
// once for all clusters of a row: per field whether it can be compared and
// its value (continuous) or index (discrete), as the statistics' similarity
// would read them. Reading allocates only when the field lists grow.
struct ZELDemoRecordValues {
    std::vector<double> continuous;
    std::vector<int> continuousValid;
    std::vector<long> discreteNumeric;
    std::vector<int> discreteNumericValid;
    std::vector<long> categorical;
    std::vector<int> categoricalValid;

    void read(const ZELArray<ZELNumericField*>* continuousFields,
              const ZELArray<ZELNumericField*>* discreteNumericFields,
              const ZELArray<ZELField*>* categoricalFields);
};
class ZELDemoContinuousStats;

class ZELDemoTopRecords {
public:
    static constexpr int maxEntries = 5;

    struct Entry {
        double value;
        ZELArray<char*>* categoricalValues;      // copies (new[]), null for invalid
        ZELArray<double>* discreteNumericValues;
        ZELArray<double>* continuousValues;
        ZELArray<long>* categoricalValid;
        ZELArray<long>* discreteNumericValid;
        ZELArray<long>* continuousValid;
        long previous;
        long next;
    };

    ZELDemoTopRecords();
    ~ZELDemoTopRecords();
    ZELDemoTopRecords(const ZELDemoTopRecords&) = delete;
    ZELDemoTopRecords& operator=(const ZELDemoTopRecords&) = delete;

    // Offers the current record with its value (see the top).
    void offer(double value, const ZELArray<ZELField*>* categorical,
               const ZELArray<ZELNumericField*>* discreteNumeric,
               const ZELArray<ZELNumericField*>* continuous);

    long getCount() const { return count; }
    // The i-th entry in descending order (0-based), or null.
    const Entry* at(long i) const;

    long count;
    // Slot 0 the head mark (+HUGE_VAL), 6 the tail mark (-HUGE_VAL), 1..5
    // entries or null.
    Entry* slots[maxEntries + 2];

private:
    void fill(Entry* entry, double value, const ZELArray<ZELField*>* categorical,
              const ZELArray<ZELNumericField*>* discreteNumeric, const ZELArray<ZELNumericField*>* continuous);
    void unlink(long slot);
    void linkBefore(long slot, long before);
    static void freeValues(Entry* entry);
};

class ZELDemoCluster {
public:
    // From statistics (loaded clusters, the population cluster): copies of
    // the statistics, the kernel's value weights when it uses them.
    ZELDemoCluster(short& status, const ZELArray<ZELContinuousStatistics*>* continuousStatistics,
                   const ZELArray<ZELDiscreteStatistics*>* discreteNumericStatistics,
                   const ZELArray<ZELDiscreteStatistics*>* categoricalStatistics,
                   const ZELArray<ZELContinuousStatistics*>* suppContinuousStatistics,
                   const ZELArray<ZELDiscreteStatistics*>* suppDiscreteNumericStatistics,
                   const ZELArray<ZELDiscreteStatistics*>* suppCategoricalStatistics,
                   const ZELArray<ZELNumericField*>* discreteNumericFields,
                   const ZELArray<ZELNumericField*>* suppDiscreteNumericFields,
                   const ZELArray<double>* continuousDistanceUnits, const ZELArray<double>* discreteDistanceUnits,
                   ZELDemoClusteringKernel* kernel);
    // A new, empty cluster of a training run, shaped like the fields' own
    // statistics.
    ZELDemoCluster(short& status, const ZELArray<ZELNumericField*>* continuousFields,
                   const ZELArray<ZELNumericField*>* discreteNumericFields,
                   const ZELArray<ZELField*>* categoricalFields,
                   const ZELArray<ZELNumericField*>* suppContinuousFields,
                   const ZELArray<ZELNumericField*>* suppDiscreteNumericFields,
                   const ZELArray<ZELField*>* suppCategoricalFields,
                   const ZELArray<double>* continuousDistanceUnits, const ZELArray<double>* discreteDistanceUnits,
                   ZELDemoClusteringKernel* kernel);
    ~ZELDemoCluster();
    ZELDemoCluster(const ZELDemoCluster&) = delete;
    ZELDemoCluster& operator=(const ZELDemoCluster&) = delete;

    // 1 when no field was comparable, else 0; A and B handed out and kept.
    short condorcetScore(const ZELArray<ZELNumericField*>* continuous,
                         const ZELArray<ZELNumericField*>* discreteNumeric,
                         const ZELArray<ZELField*>* categorical, double* condorcetValue, double* similarity,
                         int* comparable);
    // The same for values read beforehand from the kernel's field lists.
    short condorcetScore(const ZELDemoRecordValues& values, double* condorcetValue, double* similarity,
                         int* comparable);

    // Add or remove the current record (the kernel's six field lists).
    // addRecord: the code of the last addValue; removeRecord: the first
    // negative code, else 0.
    short addRecord(const ZELArray<ZELNumericField*>* continuous,
                    const ZELArray<ZELNumericField*>* discreteNumeric, const ZELArray<ZELField*>* categorical,
                    const ZELArray<ZELNumericField*>* suppContinuous,
                    const ZELArray<ZELNumericField*>* suppDiscreteNumeric,
                    const ZELArray<ZELField*>* suppCategorical);
    short removeRecord(const ZELArray<ZELNumericField*>* continuous,
                       const ZELArray<ZELNumericField*>* discreteNumeric, const ZELArray<ZELField*>* categorical,
                       const ZELArray<ZELNumericField*>* suppContinuous,
                       const ZELArray<ZELNumericField*>* suppDiscreteNumeric,
                       const ZELArray<ZELField*>* suppCategorical);

    // The quality operation (the member keeps the name `quality`): the
    // cluster compared with itself; sets the per-field Condorcet values and
    // both totals. A categorical (and a discrete numeric) field whose
    // statistics hold no values ends that part: it and the later fields of
    // the part keep Condorcet value 0.0 and add nothing.
    double quality1(double& totalSimilarity, double& totalComparison);
    // The six statistics lists (owned by the cluster).
    void getStatistics(ZELArray<ZELDemoContinuousStats*>*& continuous,
                       ZELArray<ZELDemoDiscreteNumericStats*>*& discreteNumeric,
                       ZELArray<ZELDemoCategoricalStats*>*& categorical,
                       ZELArray<ZELDemoContinuousStats*>*& suppContinuous,
                       ZELArray<ZELDemoDiscreteNumericStats*>*& suppDiscreteNumeric,
                       ZELArray<ZELDemoCategoricalStats*>*& suppCategorical) const;
    // New lists of new statistics copies, the caller's: continuous then
    // supplementary continuous; discrete numeric, categorical, supplementary
    // discrete numeric, supplementary categorical.
    void exportToResult(ZELArray<ZELContinuousStatistics*>*& continuous,
                        ZELArray<ZELDiscreteStatistics*>*& discrete) const;
    void startPass();
    void mergeWith(const ZELDemoCluster& other);

    long recordCount;
    long startRecordCount;
    double lastCondorcetValue;
    double lastSimilarity;
    double totalSimilarity;
    double totalComparison;
    double quality;
    ZELDemoClusteringKernel* kernel;
    ZELArray<ZELDemoDiscreteNumericStats*>* discreteNumericStats;
    ZELArray<ZELDemoCategoricalStats*>* categoricalStats;
    ZELArray<ZELDemoContinuousStats*>* continuousStats;
    ZELArray<ZELDemoDiscreteNumericStats*>* suppDiscreteNumericStats;
    ZELArray<ZELDemoCategoricalStats*>* suppCategoricalStats;
    ZELArray<ZELDemoContinuousStats*>* suppContinuousStats;
    ZELArray<double>* categoricalCondorcetValues;
    ZELArray<double>* discreteNumericCondorcetValues;
    ZELArray<double>* continuousCondorcetValues;
    ZELDemoTopRecords topRecords;

private:
    void clearMembers(ZELDemoClusteringKernel* owner);
};

#endif
