// bench/zel_computed_field_bench.cc
// Reads a main data source of fixed records (4 numeric and 2 categorical
// fields) through getNextRecord, rewinding at its end, with and without five
// computed fields ("log", "sum" of four fields, "concat" of two texts,
// "stringToUpper" of that, and a non-local "movingAverage" of window 10).
// The "Filtered" variant adds a record filter that rejects every other
// record, so the moving average is undone for each rejected one. Reports
// records per second and heap allocations per record after open.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_data_cursor.h"
#include "bench/zel_bench_allocations.h"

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
    std::string d = "bench\ndatatype TZXFILE datafiles 1\n" + file + "\nreclen 60 datafields 6\n";
    for (int f = 0; f < 4; ++f) {
        d += "n" + std::to_string(f) + "\ncont single 1 " + std::to_string(f * 10 + 1) + " " +
             std::to_string(f * 10 + 10) + "\n";
    }
    for (int f = 0; f < 2; ++f) {
        d += "c" + std::to_string(f) + "\ncat single 1 " + std::to_string(40 + f * 9 + 1) + " " +
             std::to_string(40 + f * 9 + 9) + "\n";
    }
    d += computed ? kComputed : "computed-fields 0\n";
    // c0 is "south" for every other record.
    return d + (filtered ? "record-filter-disjunctions 1\nconjunctions 1\n+ = 2\nFc0\nCcat south\n"
                         : "record-filter-disjunctions 0\n");
}

void readRecords(benchmark::State& state, bool computed, bool filtered) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    char path[] = "/tmp/zel_computed_benchXXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < kRecords; ++i) out << record(i);
    }
    std::istringstream in(definition(path, computed, filtered));
    ZELDataSourceInput* input = nullptr;
    ZELBuffer::clearAuxBuffer();
    short status = ZELDataCursorAux::createDataSourceInput(in, input, ZEL_CURSOR_MAIN);
    if (status != 0 || input->open() != 0) {
        state.SkipWithError("the source cannot be opened");
    } else {
        input->allValuesAreValid(0);
        long records = 0;
        long before = zelBenchAllocations();
        for (auto _ : state) {
            if (!input->getNextRecord()) {
                input->rewind();
                input->getNextRecord();
            }
            ++records;
        }
        state.counters["allocs/record"] =
            records ? static_cast<double>(zelBenchAllocations() - before) / records : 0.0;
        state.SetItemsProcessed(records);
        input->close();
    }
    zelDeleteSourceFields(input);
    delete input;
    std::remove(path);
    ZELMsg::exit();
}

void BM_ReadPlain(benchmark::State& state) { readRecords(state, false, false); }
void BM_ReadComputed(benchmark::State& state) { readRecords(state, true, false); }
void BM_ReadComputedFiltered(benchmark::State& state) { readRecords(state, true, true); }

}  // namespace

BENCHMARK(BM_ReadPlain);
BENCHMARK(BM_ReadComputed);
BENCHMARK(BM_ReadComputedFiltered);
