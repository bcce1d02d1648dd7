// bench/zel_bench_flat_file.h
// A main data source (cursor type 0) over a temporary flat file of fixed
// records, read through getNextRecord and rewound at its end: the benchmark
// loop of the data-source benchmarks. Include it after
// bench/zel_bench_allocations.h, in the one source file of the program.
#ifndef ZEL_BENCH_FLAT_FILE_H
#define ZEL_BENCH_FLAT_FILE_H

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_data_cursor.h"

// The field lines of a definition: numeric fields n0, n1, ... of 10
// characters from column 1, then categorical fields c0, c1, ... of 9
// characters right after them.
inline std::string zelBenchFixedFields(int numeric, int categorical) {
    std::string d;
    for (int f = 0; f < numeric; ++f) {
        d += "n" + std::to_string(f) + "\ncont single 1 " + std::to_string(f * 10 + 1) + " " +
             std::to_string(f * 10 + 10) + "\n";
    }
    for (int f = 0; f < categorical; ++f) {
        d += "c" + std::to_string(f) + "\ncat single 1 " + std::to_string(numeric * 10 + f * 9 + 1) +
             " " + std::to_string(numeric * 10 + f * 9 + 9) + "\n";
    }
    return d;
}

// Writes `records` records (record(i) for i from 0) into a new temporary
// file, opens the source that definition(path) describes and reads it for
// the benchmark's iterations. Reports records per second and the heap
// allocations per record after open. With missingValuesCount the input's
// fields count missing values, as an engine sets them.
inline void zelBenchReadFlatFile(benchmark::State& state, int records,
                                 const std::function<std::string(int)>& record,
                                 const std::function<std::string(const std::string&)>& definition,
                                 bool missingValuesCount) {
    ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    // Written through the descriptor mkstemp opened, not reopened by name.
    char path[] = "/tmp/zel_flat_benchXXXXXX";
    int fd = mkstemp(path);
    if (FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr) {
        for (int i = 0; i < records; ++i) {
            const std::string text = record(i);
            std::fwrite(text.data(), 1, text.size(), out);
        }
        std::fclose(out);
    } else if (fd >= 0) {
        close(fd);
    }
    std::istringstream in(definition(path));
    ZELDataSourceInput* input = nullptr;
    ZELBuffer::clearAuxBuffer();
    short status = ZELDataCursorAux::createDataSourceInput(in, input, ZEL_CURSOR_MAIN);
    if (status != 0 || input->open() != 0) {
        state.SkipWithError("the source cannot be opened");
    } else {
        if (missingValuesCount) input->allValuesAreValid(0);
        long read = 0;
        long before = zelBenchAllocations();
        for (auto _ : state) {
            if (!input->getNextRecord()) {
                input->rewind();
                input->getNextRecord();
            }
            ++read;
        }
        state.counters["allocs/record"] =
            read ? static_cast<double>(zelBenchAllocations() - before) / read : 0.0;
        state.SetItemsProcessed(read);
        input->close();
    }
    zelDeleteSourceFields(input);
    delete input;
    std::remove(path);
    ZELMsg::exit();
}

#endif
