// tests/engines/predict/zel_rbf_run_support.h
// An RBF run from a "value-prediction" parameter file in a scratch
// directory, over the Iris data of tests/data/tree/iris.dat (the data of
// examples/iris/): settings a test changes, the run's messages, trace and
// status in the directory, its lookaside buffer and spill files in the
// directory's "tmp", its output records in "out.dat".
#ifndef ZEL_RBF_RUN_SUPPORT_H
#define ZEL_RBF_RUN_SUPPORT_H

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engines/predict/zel_rbf_run.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace rbfrun {

struct RunSettings {
    std::string useMode = "training";
    std::string options;                 // one line of options, or none
    bool workingDirectory = true;        // a lookaside buffer in "tmp"
    bool output = true;                  // output records into out.dat
    std::vector<std::string> outputFields = {"petal_length"};
    std::string inputResult;             // input-result-file, or none
    std::string result = "iris_rbf.res"; // in the directory
    std::string predicted = "petal_length";
    std::vector<std::string> active = {"sepal_length", "sepal_width", "petal_width", "species"};
    std::string maxPasses = "0";
    std::string maxCentres = "0";
    std::string minPasses = "0";
    std::string minRegionSize = "0";
    std::string accuracy = "0";
    // Every third record held back: the Iris rows come ordered by species.
    std::string inFraction = "2";
    std::string outFraction = "1";
    std::string dataFile;                // "" the Iris data
    int traceLevel = 1;
};

class RBFRun {
public:
    RBFRun() { std::filesystem::create_directory(file("tmp")); }
    // Closes the status file the run started (its warning goes to the
    // run's message file) and ends the thread's messaging.
    ~RBFRun() {
        ZELMsg::initStatus(nullptr, 0, nullptr, ZEL_MiningClass{0});
        ZELMsg::exit();
    }
    RBFRun(const RBFRun&) = delete;
    RBFRun& operator=(const RBFRun&) = delete;

    std::string file(const std::string& name) const { return scratch.file(name); }
    const std::string& directory() const { return scratch.path(); }

    // Writes the parameter file and runs zelRBFPredictionRun over it.
    short run(const RunSettings& s) {
        write(s);
        const char* argv[] = {"rbfrun", path.c_str(), nullptr};
        return zelRBFPredictionRun(2, argv);
    }

    void write(const RunSettings& s) {
        const std::string data = s.dataFile.empty() ? std::string(ZEL_TEST_DATA_DIR "/tree/iris.dat") : s.dataFile;
        std::ostringstream p;
        p << "Version 6.0\nsettings-name iris rbf\nalgorithm value-prediction\n"
          << "message-file " << file("msg.txt") << "\nlast-message-file " << file("last.txt")
          << "\ntrace-file " << file("trace.txt") << "\ntrace-level " << s.traceLevel << "\nstatus-file "
          << file("status.txt") << "\ntemp-directory " << file("tmp") << "\n";
        if (s.workingDirectory) p << "working-directory " << file("tmp") << "\n";
        if (!s.options.empty()) p << "options\n0\n" << s.options << "\n";
        p << "result-type 16\n"
          << "data-source\niris\ndatatype TZXFILE datafiles 1\n" << data << "\nrecllen 40 datafields 5\n"
          << "sepal_length\ncont single 1 1 3\nsepal_width\ncont single 1 5 7\n"
          << "petal_length\ncont single 1 9 11\npetal_width\ncont single 1 13 15\n"
          << "species\ncat single 1 17 31\ncomputed-fields 0\nrecord-filter-disjunctions 0\n";
        if (s.output) {
            p << "output\nscored\ndatatype TZXFILE\noutput-parameter-file " << file("out.par") << "\n"
              << file("out.dat") << "\n";
        }
        p << "use-mode " << s.useMode << "\nactive-fields " << s.active.size() << "\n";
        for (const auto& a : s.active) p << a << "\n";
        p << "supplementary-fields 0\noutput-fields " << (s.output ? s.outputFields.size() : 0) << "\n";
        if (s.output) {
            for (const auto& o : s.outputFields) p << o << "\n";
        }
        p << "value-field predicted\nmax-number-of-passes " << s.maxPasses << "\nresult-file " << file(s.result)
          << "\n";
        if (!s.inputResult.empty()) p << "input-result-file " << s.inputResult << "\n";
        if (s.useMode != "application") p << "predicted-field " << s.predicted << "\n";
        p << "in-fraction " << s.inFraction << "\nout-fraction " << s.outFraction << "\nproduce-gain-chart 0\ncompute-quantiles 0\nquantiles 0\n"
          << "region-nb-field region\nmax-number-of-centers " << s.maxCentres << "\nmin-number-of-passes "
          << s.minPasses << "\nmin-region-size " << s.minRegionSize << "\naccuracy " << s.accuracy
          << "\npredicted-values 0\n";
        scratch.write("run.par", p.str());
        path = file("run.par");
    }

    std::vector<long> messages() const { return logNumbers(file("msg.txt")); }
    std::string trace() const { return readFile(file("trace.txt")); }
    // Files left in "tmp" (lookaside buffers, spill files).
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(file("tmp"))) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // The output records: one line each, fields in their widths.
    std::vector<std::string> outputLines() const {
        std::istringstream in(readFile(file("out.dat")));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // The predicted value of every output record, as written: the columns
    // of the field "predicted" in the data definition of out.par.
    std::vector<std::string> predictions() const {
        std::istringstream definition(readFile(file("out.par")));
        size_t from = 0, to = 0;
        for (std::string line, previous; std::getline(definition, line); previous = line) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::istringstream words(line);
            std::string kind, single, one;
            if (previous == "predicted" && words >> kind >> single >> one >> from >> to && single == "single") break;
        }
        std::vector<std::string> values;
        if (from < 1 || to < from) return values;
        for (const std::string& record : outputLines()) {
            std::string text = record.size() >= from ? record.substr(from - 1, to - from + 1) : "";
            while (!text.empty() && text.back() == ' ') text.pop_back();
            values.push_back(text);
        }
        return values;
    }

private:
    ScratchDir scratch;
    std::string path;
};

}  // namespace rbfrun

#endif
