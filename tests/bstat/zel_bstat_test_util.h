// tests/bstat/zel_bstat_test_util.h
// Helpers of the basic statistics tests: a parameter file with a
// "desc-quant-sample" section over a generated flat file of numbered
// records, read through the parameter holder; runs of the model as a
// statistics driver makes them; the messages of the run.
#ifndef ZEL_BSTAT_TEST_UTIL_H
#define ZEL_BSTAT_TEST_UTIL_H

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bstat/zel_bstatistic_model.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/params/zel_data_sample.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_desc_quant_sample_parameters.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_bstat_test {

struct Holder : ZELDescQuantSampleParameters {
    using ZELDescQuantSampleParameters::reinitStaticVars;
};

// What the parameter file asks for. The data file has `records` records of
// the fields n (continuous: the record number), x (continuous), c
// (categorical: red, green, blue), s (the split field: categorical a, b, c,
// or continuous 0 to 9 with splitContinuous) and e (continuous, always
// missing); `invalidSplitAt` makes that record's s missing.
struct RunSpec {
    std::vector<std::string> stats{"x", "c"};
    std::string split;
    bool splitContinuous = false;
    long invalidSplitAt = 0;
    std::vector<std::string> quant;
    std::vector<double> limits{25, 50, 75};
    long extremes = 3;
    std::vector<std::string> output;
    bool outputSection = true;
    std::vector<std::string> sample;
    long sampleSize = 10;
    int sampleType = 0;
    int complement = 0;
    std::string options;
    long records = 200;
};

inline double xOf(long n) { return static_cast<double>((n * 37) % 101) / 4.0; }
inline const char* colourOf(long n) {
    static const char* const colours[] = {"red", "green", "blue"};
    return colours[n % 3];
}

class BstatTest : public ::testing::Test {
protected:
    void TearDown() override {
        ZELBStatisticModel::release();
        Holder::reinitStaticVars();
        ZELMsg::exit();
    }

    static std::string list(const char* keyword, const std::vector<std::string>& names) {
        std::string text = std::string(keyword) + " " + std::to_string(names.size()) + "\n";
        for (const std::string& n : names) text += n + "\n";
        return text;
    }

    void writeData(const RunSpec& spec) {
        std::string data;
        char line[64];
        for (long n = 1; n <= spec.records; ++n) {
            std::string split = spec.splitContinuous ? std::to_string(n % 10)
                                                     : std::string(1, static_cast<char>('a' + n % 3));
            if (n == spec.invalidSplitAt) split = "";
            std::snprintf(line, sizeof line, "%4ld %6.2f %-5s %-5s      \n", n, xOf(n), colourOf(n),
                          split.c_str());
            data += line;
        }
        dir.write("data.txt", data);
    }

    std::string parameterText(const RunSpec& spec) const {
        std::string d = dir.path();
        std::string text = "Version 6.0\nsettings-name bstat run\nalgorithm desc-quant-sample\n"
                           "message-file " + d + "/msg.log\nlast-message-file\ntrace-file\n"
                           "trace-level 0\nstatus-file " + d + "/status.txt\ntemp-directory " + d +
                           "\n";
        if (!spec.options.empty()) text += "options 0\n" + spec.options + "\n";
        text += "result-type 20\ndata-source\nnumbers\ndatatype TZXFILE datafiles 1\n" + d +
                "/data.txt\nrecllen 40 datafields 5\nn\ncont single 1 1 4\nx\ncont single 1 6 11\n"
                "c\ncat single 1 13 17\ns\n" +
                (spec.splitContinuous ? "cont" : "cat") +
                " single 1 19 23\ne\ncont single 1 25 29\ncomputed-fields 0\n"
                "record-filter-disjunctions 0\n";
        if (spec.outputSection) {
            text += "output\nout\ndatatype TZXFILE\noutput-parameter-file " + d + "/out.par\n" + d +
                    "/out.dat\n";
        }
        text += list("statistics-fields", spec.stats);
        if (!spec.split.empty()) text += "bivar-stat-field " + spec.split + "\n";
        text += list("quantile-fields", spec.quant);
        text += "quantiles " + std::to_string(spec.limits.size());
        for (double l : spec.limits) text += " " + std::to_string(l);
        text += "\nnb-extreme-values " + std::to_string(spec.extremes) + "\n";
        text += list("output-fields", spec.output);
        text += list("sample-fields", spec.sample);
        static const char* const types[] = {
            "no-sampling", "first-records", "last-records", "first-last-records",
            "every-nth-record", "random-percent-rep", "random-percent-nonrep", "random-nth-rep",
            "random-nth-nonrep", "random-fixed-size-rep", "random-fixed-size-nonrep",
            "browse-sample", "explore-sample"};
        text += "sample-size " + std::to_string(spec.sampleSize) + "\nsample-type " +
                types[spec.sampleType] + "\nsample-complement " + std::to_string(spec.complement) +
                "\nresult-file " + d + "/stats.res\n";
        return text;
    }

    // Writes the data and the parameter file and reads it; 0 or the reader's status.
    short read(const RunSpec& spec) {
        ZELBStatisticModel::release();
        Holder::reinitStaticVars();
        writeData(spec);
        dir.write("run.par", parameterText(spec));
        std::string program = "zelstats", file = dir.file("run.par");
        char* argv[] = {program.data(), file.data(), nullptr};
        return ZELDescQuantSampleParameters::readParameterFile(2, argv);
    }

    // read, then initialize.
    short setUp(const RunSpec& spec) {
        short status = read(spec);
        if (status < 0) return status;
        return ZELBStatisticModel::initialize();
    }

    // A whole run as a driver makes it: initialize, open, doPrepass until
    // the statistics are complete (at most 5 passes), close.
    short runAll(const RunSpec& spec) {
        short status = setUp(spec);
        if (status < 0) return status;
        return passes();
    }
    short passes() {
        ZELBStatisticModel::ivTotalNumRecords = ZELBStatisticModel::pivDataInput->getInputSize();
        short status = ZELBStatisticModel::pivDataInput->open();
        passCount = 0;
        for (int pass = 0; status >= 0 && pass < 5; ++pass) {
            status = ZELBStatisticModel::doPrepass();
            ++passCount;
            if (ZELBStatisticModel::ivLastStatPass) break;
        }
        ZELBStatisticModel::pivDataInput->close();
        return status;
    }

    std::vector<long> messages() const { return logNumbers(dir.file("msg.log")); }
    bool reported(long number) const {
        std::vector<long> m = messages();
        return std::find(m.begin(), m.end(), number) != m.end();
    }
    // The text of the last message with that number, or "".
    std::string messageText(long number) const {
        std::ifstream in(dir.file("msg.log"));
        std::string line, found;
        std::string prefix = std::to_string(number) + " (";
        while (std::getline(in, line)) {
            if (line.compare(0, prefix.size(), prefix) == 0) found = line;
        }
        return found;
    }

    ScratchDir dir;
    int passCount = 0;   // doPrepass calls of the last passes()
    ZELDiagnosticCapture diagnostics;   // the model's notices, kept off the terminal
};

}  // namespace zel_bstat_test

#endif
