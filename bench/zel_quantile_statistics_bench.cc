// bench/zel_quantile_statistics_bench.cc
// Counts records into the partitions of a quantile statistics result with
// updateStatsWithCreate, as the basic statistics run does: 4 partitions,
// records of 10 fields (3 categorical, 3 discrete numeric, 2 continuous with
// 10 buckets and 2 with 50 buckets). Reports records per second and the heap
// allocations per record once the partitions exist.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_descr_stats_quant_result.h"
#include "bench/zel_bench_allocations.h"

namespace {

// Divisible by kPartitions, so each partition gets 256 of the records.
constexpr int kRecords = 1024;
constexpr int kPartitions = 4;
// Indexed by Record::partition; count passes the name and its index together, so the order here
// fixes which number each name goes with.
const char* const kPartitionNames[kPartitions] = {"north", "south", "east", "west"};
const char* const kTexts[] = {"red", "green", "blue", "yellow", "black"};

// A deterministic sequence of pseudo-random numbers.
struct Sequence {
    // The fixed seed gives every Fixture the same records, also when the library calls the
    // benchmark again with another iteration count.
    unsigned long state = 12345;
    unsigned long next() {
        // Relies on unsigned wraparound, and the multiplier needs a 64-bit unsigned long.
        state = state * 6364136223846793005UL + 1442695040888963407UL;
        // The low bits of such a generator repeat after short cycles (the lowest three after 8
        // steps), which % 8 would expose, so only the upper 31 bits are returned.
        return state >> 33;
    }
};

struct Record {
    const char* texts[3];
    double discrete[3];
    double continuous[4];
    long partition;
};

// fields owns the field objects; the three typed arrays point to the same objects, so that count
// can set values without casts.
struct Fixture {
    std::vector<std::unique_ptr<ZELField>> fields;
    ZELCategoricalField* categorical[3];
    ZELNumericField* discrete[3];
    ZELNumericField* continuous[4];
    std::unique_ptr<ZELDDescrStatsQuantResult> result;
    std::vector<Record> records;

    Fixture() {
        ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        // Takes the 3 categorical fields and then the 3 discrete numeric ones.
        ZELArray<ZELField*> discreteList(nullptr, 6);
        ZELArray<ZELNumericField*> continuousList(nullptr, 4);
        for (int i = 0; i < 3; ++i) {
            auto* field = new ZELCategoricalField(("colour" + std::to_string(i)).c_str(), 20,
                                                  ZEL_CATEGORICAL);
            ZELArray<char*> values(nullptr, 5);
            for (const char* t : kTexts) values.addAsLast(const_cast<char*>(t));
            field->setValueRange(&values);
            ZELArray<long> frequencies(0, 5);
            for (int v = 0; v < 5; ++v) frequencies.addAsLast(1);
            field->setStatistics(&frequencies, 0, 5);
            categorical[i] = field;
            fields.emplace_back(field);
            discreteList.addAsLast(field);
        }
        for (int i = 0; i < 3; ++i) {
            auto* field = new ZELNumericField(("count" + std::to_string(i)).c_str(), 12,
                                              ZEL_DISCRETE_NUMERIC);
            ZELArray<double> values(0.0, 8);
            ZELArray<long> frequencies(0, 8);
            // The range 1 to 8 matches the discrete values generated below, so every record hits a
            // listed value.
            for (int v = 1; v <= 8; ++v) {
                values.addAsLast(v);
                frequencies.addAsLast(1);
            }
            field->setValueRange(&values);
            field->setStatistics(&frequencies, 0, 8);
            discrete[i] = field;
            fields.emplace_back(field);
            discreteList.addAsLast(field);
        }
        for (int i = 0; i < 4; ++i) {
            auto* field = new ZELNumericField(("amount" + std::to_string(i)).c_str(), 12,
                                              ZEL_CONTINUOUS);
            // amount0 and amount1 get 10 buckets, amount2 and amount3 get 50.
            ZELContinuousStatistics statistics(i < 2 ? 10 : 50, 0.0, 0.0, 100.0, ZEL_ABSOLUTE);
            statistics.update(0.0, 1, 1);
            statistics.update(99.0, 1, 1);
            statistics.complete1();
            field->setStatistics(statistics);
            continuous[i] = field;
            fields.emplace_back(field);
            continuousList.addAsLast(field);
        }
        short status = 0;
        result.reset(new ZELDDescrStatsQuantResult(status, "bench", "/nonexistent/bench.res"));
        result->initialize(&continuousList, &discreteList, nullptr, nullptr);

        Sequence random;
        for (int r = 0; r < kRecords; ++r) {
            Record record;
            for (int i = 0; i < 3; ++i) record.texts[i] = kTexts[random.next() % 5];
            for (int i = 0; i < 3; ++i) record.discrete[i] = 1 + static_cast<double>(random.next() % 8);
            // Gives 0.00 to 99.99 in steps of 0.01: 1234 becomes 12.34.
            for (int i = 0; i < 4; ++i) record.continuous[i] = static_cast<double>(random.next() % 10000) / 100.0;
            // Round robin: records 0 to 3 already touch all four partitions, and neighbouring
            // records never share one.
            record.partition = r % kPartitions;
            records.push_back(record);
        }
    }

    ~Fixture() {
        // The result was initialised with pointers to the fields, so it goes first. Both are
        // released here because members would otherwise be destroyed only after the body, and so
        // after ZELMsg::exit.
        result.reset();
        fields.clear();
        ZELMsg::exit();
    }

    // The update call receives only the partition; the record's values reach the result through
    // the field objects registered in initialize, so they must be set before it.
    short count(const Record& record) {
        for (int i = 0; i < 3; ++i) categorical[i]->setValue(record.texts[i]);
        for (int i = 0; i < 3; ++i) discrete[i]->value = record.discrete[i];
        for (int i = 0; i < 4; ++i) continuous[i]->value = record.continuous[i];
        return result->updateStatsWithCreate(kPartitionNames[record.partition], record.partition);
    }
};

void BM_UpdateStatsWithCreate(benchmark::State& state) {
    Fixture f;
    // The first records create the partitions; the steady path starts after.
    for (const Record& record : f.records) {
        // SkipWithError does not return: the remaining records are still counted, and the timed
        // loop then runs no iterations.
        if (f.count(record) != 0) state.SkipWithError("record not counted");
    }
    // Read after the warm-up pass, so that creating the partitions is not counted.
    long before = zelBenchAllocations();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.count(f.records[i]));
        // Cycles through the prepared records, which keeps their generation out of the timing.
        i = (i + 1) % f.records.size();
    }
    // Taken before the counters are set, so that their own allocations stay out.
    const long made = zelBenchAllocations() - before;
    state.SetItemsProcessed(state.iterations());
    zelBenchCountAllocations(state, "allocs_per_record", made);
}

}  // namespace

BENCHMARK(BM_UpdateStatsWithCreate);
