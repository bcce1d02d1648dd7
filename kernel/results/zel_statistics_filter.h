// kernel/results/zel_statistics_filter.h
// ZELInStatisticsFilter: an input filter that gathers the statistics of
// chosen fields while records pass through it. The gathering lives in
// ZELStatisticsMethods: the lists of fields whose statistics are gathered
// (continuous fields, and discrete ones: categorical, discrete numeric and
// not yet classified numeric), the pass counter and when the statistics are
// complete.
//
// Passes: the first pass counts totals, extremes, sums and, for absolute
// bucket layouts, the histograms; rewind or close ends it. A histogram whose
// layout depends on the first pass is counted in a second pass, and
// statsComplete is set by the rewind or close that ends it (unless a field
// asks for one more). completeStatsInNextPass tells a caller whether the
// coming pass is the last. A not yet classified field that turns continuous
// in the first pass moves to the continuous list and is counted there from
// the next record on.
//
// Layout: the statistics and engine libraries construct filters themselves
// (the constructor is inline), so the member order of both classes is shared
// with them. The per-record loops use the cached element buffers and counts
// of the two lists, refreshed whenever a list changes.
// Ownership: the lists are owned, the fields are not; the lower input is not
// owned.
// Threads: a filter is used by one thread (training and statistics runs are
// single-threaded); it touches only its fields and the thread's messages.
#ifndef ZEL_STATISTICS_FILTER_H
#define ZEL_STATISTICS_FILTER_H

#include "kernel/data/zel_input_filter.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"

class ZELField;
class ZELNumericField;
class ZELFieldsStatistics;

class ZEL_EXPORT ZELStatisticsMethods {
public:
    ZELStatisticsMethods();
    ~ZELStatisticsMethods();
    ZELStatisticsMethods(const ZELStatisticsMethods&) = delete;
    ZELStatisticsMethods& operator=(const ZELStatisticsMethods&) = delete;

    // New copies of the lists (the caller deletes them, not the fields), or
    // null when no list is set.
    ZELArray<ZELField*>* getDiscrStatisticsFields() const;
    ZELArray<ZELNumericField*>* getContStatisticsFields() const;
    // 1 when the statistics are complete at the end of the coming pass.
    int completeStatsInNextPass() const;
    void setStatsAreInitialized(int flag) { statsAreInitialized = flag; }

    // Moves the discrete-list fields that are continuous now to the end of
    // the continuous list (statsComplete := 0 for incomplete statistics).
    void cleanupChangesToCont();
    // Moves one field from the discrete to the continuous list; 0.
    short stateChangedToCont(ZELNumericField* field);
    // Writes the set's statistics into the lists' fields, then moves the
    // fields that turned continuous (also after a failure: the fields
    // written before it keep their statistics). The write-back's status.
    short updateStatsFields(ZELFieldsStatistics* set);

    // Task exchange: nothing to exchange with in a single task.
    ZELFieldsStatistics* gatherMergeStatsFromSlaves(int, int, int);
    short sendStatsToMaster(int);
    ZELFieldsStatistics* allgatherMergeStats(int, int, int);
    static ZELFieldsStatistics* receiveMergedStats(int) { return nullptr; }
    short broadcastMergedStats(int, ZELFieldsStatistics* set);

    int withStatistics;
    int statsFieldsDefined;
    ZELArray<ZELNumericField*>* contStatsFields;   // owned list
    ZELNumericField** contStatsFieldItems;
    long nbContStatsFields;
    ZELArray<ZELField*>* discrStatsFields;         // owned list
    ZELField** discrStatsFieldItems;
    long nbDiscrStatsFields;
    int statsAreInitialized;
    int statsComplete;
    long passNumber;

protected:
    // Takes the arrays over (the previous ones are freed).
    void defineStatsFields(ZELArray<ZELNumericField*>* contFields, ZELArray<ZELField*>* discrFields);
    void initStatistics();     // start of the first pass
    void updateStatistics();   // per record
    void gatherStats();        // end of a pass

private:
    void refreshItems();
    ZELFieldsStatistics* newSet(short& status);
};

class ZEL_EXPORT ZELInStatisticsFilter : public ZELInputFilter, public ZELStatisticsMethods {
public:
    static const long cvLiveTag = 700988;

    explicit ZELInStatisticsFilter(ZELDataInput* lower) : ZELInputFilter(lower), statisticsTag(cvLiveTag) {}
    ~ZELInStatisticsFilter() override;

    // Gathers the statistics of the input's fields with these names.
    void setWithStatistics(const ZELArray<char*>* names);

    // Without lists set: every discrete and continuous field of the input.
    short open() override;
    int getNextRecord() override;   // counts the record
    int skipRecord(long n) override;   // counts nothing
    short rewind() override;        // ends a pass
    void close() override;          // ends a pass

    long statisticsTag;   // 700988
};

#endif
