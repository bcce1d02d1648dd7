// bench/zel_flat_file_cursor_bench.cc
// Reads a main data source (cursor type 0) of fixed records, 10 fields (7
// numeric, 3 categorical, 100 bytes a record with CR LF), from a warm file
// through getNextRecord, rewinding at its end. Reports records per second
// and the heap allocations per record after open.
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

// Columns: 7 numbers of 10 characters, 3 texts of 9 characters, CR LF.
std::string record(int i) {
    char text[128];
    std::snprintf(text, sizeof text, "%10d%10.2f%10d%10.4f%10d%10.1f%10d%-9s%-9s%-9s\r\n", i,
                  i * 1.25, i % 97, i / 7.0, -i, i * 0.5, i % 13, i % 2 ? "north" : "south",
                  i % 3 ? "retail" : "trade", i % 5 ? "A" : "B");
    return text;
}

std::string definition(const std::string& file) {
    std::string d = "bench\ndatatype TZXFILE datafiles 1\n" + file + "\nreclen 99 datafields 10\n";
    for (int f = 0; f < 7; ++f) {
        d += "n" + std::to_string(f) + "\ncont single 1 " + std::to_string(f * 10 + 1) + " " +
             std::to_string(f * 10 + 10) + "\n";
    }
    for (int f = 0; f < 3; ++f) {
        d += "c" + std::to_string(f) + "\ncat single 1 " + std::to_string(70 + f * 9 + 1) + " " +
             std::to_string(70 + f * 9 + 9) + "\n";
    }
    return d + "computed-fields 0\nrecord-filter-disjunctions 0\n";
}

void readRecords(benchmark::State& state) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    char path[] = "/tmp/zel_flat_benchXXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < kRecords; ++i) out << record(i);
    }
    std::istringstream in(definition(path));
    ZELDataSourceInput* input = nullptr;
    ZELBuffer::clearAuxBuffer();
    short status = ZELDataCursorAux::createDataSourceInput(in, input, ZEL_CURSOR_MAIN);
    if (status != 0 || input->open() != 0) {
        state.SkipWithError("the source cannot be opened");
    } else {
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

}  // namespace

BENCHMARK(readRecords);
