// bench/zel_flat_file_cursor_bench.cc
// Reads a main data source (cursor type 0) of fixed records, 10 fields (7
// numeric, 3 categorical, 100 bytes a record with CR LF), from a warm file
// through getNextRecord, rewinding at its end. Reports records per second
// and the heap allocations per record after open.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/zel_bench_allocations.h"
#include "bench/zel_bench_flat_file.h"

namespace {

constexpr int kRecords = 20000;

// Columns: 7 numbers of 10 characters, 3 texts of 9 characters, CR LF.
std::string record(int i) {
    char text[128];
    std::snprintf(text, sizeof text, "%10d%10.2f%10d%10.4f%10d%10.1f%10d%-9s%-9s%-9s\r\n", i,
                  i * 1.25, i % 97, i / 7.0, -i, i * 0.5, i % 13, i % 2 ? "north" : "south",
                  i % 3 ? "retail" : "trade", i % 5 ? "A" : "B");
    return text;
}

std::string definition(const std::string& file) {
    return "bench\ndatatype TZXFILE datafiles 1\n" + file + "\nreclen 99 datafields 10\n" +
           zelBenchFixedFields(7, 3) + "computed-fields 0\nrecord-filter-disjunctions 0\n";
}

void readRecords(benchmark::State& state) { zelBenchReadFlatFile(state, kRecords, record, definition, false); }

}  // namespace

BENCHMARK(readRecords);
