// bench/zel_computed_field_bench.cc
// Reads a main data source of fixed records (4 numeric and 2 categorical
// fields) through getNextRecord, rewinding at its end, with and without five
// computed fields ("log", "sum" of four fields, "concat" of two texts,
// "stringToUpper" of that, and a non-local "movingAverage" of window 10).
// The "Filtered" variant adds a record filter that rejects every other
// record, so the moving average is undone for each rejected one. Reports
// records per second and heap allocations per record after open.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_flat_file.h"

namespace {

constexpr int kRecords = 20000;

// Columns: 4 numbers of 10 characters, 2 texts of 9 characters, CR LF.
std::string record(int i) {
    char text[96];
    std::snprintf(text, sizeof text, "%10d%10.2f%10d%10.4f%-9s%-9s\r\n", i + 1, i * 1.25, i % 97,
                  i / 7.0, i % 2 ? "north" : "south", i % 3 ? "retail" : "trade");
    return text;
}

const char* kComputed =
    "computed-fields 5\n"
    "lg\ncont single\nfunction log 1\nFn0\n"
    "total\ncont single\nfunction sum 4\nFn0\nFn1\nFn2\nFn3\n"
    "joined\ncat single\nfunction concat 2\nFc0\nFc1\n"
    "upper\ncat single\nfunction stringToUpper 1\nFjoined\n"
    "avg\ncont single\nfunction movingAverage 2\nCnum10\nFn1\n";

std::string definition(const std::string& file, bool computed, bool filtered) {
    std::string d = "bench\ndatatype TZXFILE datafiles 1\n" + file + "\nreclen 60 datafields 6\n" +
                    zelBenchFixedFields(4, 2);
    d += computed ? kComputed : "computed-fields 0\n";
    // c0 is "south" for every other record.
    return d + (filtered ? "record-filter-disjunctions 1\nconjunctions 1\n+ = 2\nFc0\nCcat south\n"
                         : "record-filter-disjunctions 0\n");
}

void readRecords(benchmark::State& state, bool computed, bool filtered) {
    zelBenchReadFlatFile(
        state, kRecords, record,
        [computed, filtered](const std::string& path) { return definition(path, computed, filtered); }, true);
}

void BM_ReadPlain(benchmark::State& state) { readRecords(state, false, false); }
void BM_ReadComputed(benchmark::State& state) { readRecords(state, true, false); }
void BM_ReadComputedFiltered(benchmark::State& state) { readRecords(state, true, true); }

}  // namespace

BENCHMARK(BM_ReadPlain);
BENCHMARK(BM_ReadComputed);
BENCHMARK(BM_ReadComputedFiltered);
