// engines/neural/zel_neural_import_statistics.cc
// Import::computeStatistics, the statistics pass of the training code.
#include <memory>

#include "engines/neural/zel_neural_import.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/results/zel_statistics_filter.h"

// Reads the whole input through a statistics filter and returns the number of records, making a
// second pass when the first leaves the statistics incomplete.
long Import::computeStatistics(ZELDataInput* input) {
    zelNeuralTrace(1, "Import - computeStatistics()");
    if (input == nullptr) return -1;
    std::unique_ptr<ZELInStatisticsFilter> filter;
    try {
        filter = std::make_unique<ZELInStatisticsFilter>(input);
    } catch (...) {
        return -1;
    }
    const ZELArray<char*>* names = ZELMiningParameters::pcvStatisticsFields.load();
    if (names != nullptr) filter->setWithStatistics(names);
    if (filter->open() < 0) return -1;
    long count = 0;
    while (filter->getNextRecord()) ++count;
    // Without this the second pass would start at the end of the data.
    filter->rewind();
    if (!filter->statsComplete) {
        // At least 1, so the remainder below never divides by zero: 7 records report progress
        // after each one, 250 after every 25th.
        const long step = count < 10 ? 1 : count / 10;
        long read = 0;
        while (filter->getNextRecord()) {
            ++read;
            if (read % step == 0 && count > 0)
                ZELMsg::updateStatusProgress(static_cast<double>(read) / static_cast<double>(count));
        }
        filter->rewind();
    }
    return count;
}
