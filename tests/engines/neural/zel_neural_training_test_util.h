// A neural classification run from a parameter file in a scratch directory:
// the file is made of settings a test changes, over a flat data file of
// line records (the Iris data of tests/data/engines/neural/iris.dat, or rows
// a test writes), with the run's messages, status and temporary files in the
// directory.
#ifndef ZEL_NEURAL_TRAINING_TEST_UTIL_H
#define ZEL_NEURAL_TRAINING_TEST_UTIL_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engines/neural/zel_neural_classif_training.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/params/zel_output_cursor.h"
#include "tests/kernel/params/zel_param_file_test.h"

namespace neuraltest {

struct RunSettings {
    std::string useMode = "training";
    std::string classField = "species";
    std::string classErrors = "90 10";
    std::string inFraction = "4";
    std::string outFraction = "1";
    std::string maxPasses = "500";
    std::string hidden = "5 0 0";
    std::string learnRate = "0.3";
    std::string momentum = "0.5";
    std::string normalize = "0";   // raw centimetres: see the Iris test
    std::string options;                    // one line of the options text
    bool output = false;                    // an output cursor writing out.dat
    int traceLevel = 0;                     // with a level, the trace goes to trace.txt
    // The data file's layout: (name, kind, first column, last column).
    struct Field {
        std::string name, kind;
        int from, to;
    };
    std::vector<Field> fields = {{"sepal_length", "cont", 1, 3},
                                 {"sepal_width", "cont", 5, 7},
                                 {"petal_length", "cont", 9, 11},
                                 {"petal_width", "cont", 13, 15},
                                 {"species", "cat", 17, 31}};
    std::vector<std::string> inputs = {"sepal_length", "sepal_width", "petal_length", "petal_width"};
};

class TrainingRun {
public:
    TrainingRun() { std::filesystem::create_directory(tempDir()); }
    // Messaging was started by the parameter read into this directory. A
    // read without an output section keeps the cursor of an earlier one, so
    // a run that had one drops it.
    ~TrainingRun() {
        if (withOutput) {
            delete ZELMiningParameters::pcvOutputCursor;
            ZELMiningParameters::pcvOutputCursor = nullptr;
        }
        ZELMsg::exit();
        ZELMsg::cvTraceLevel.store(0);
    }
    TrainingRun(const TrainingRun&) = delete;
    TrainingRun& operator=(const TrainingRun&) = delete;

    std::string file(const std::string& name) const { return scratch.file(name); }
    std::string tempDir() const { return scratch.file("tmp"); }
    std::string resultFile() const { return scratch.file("run.res"); }
    std::string dataFile() const { return scratch.file("data.dat"); }

    void useIris() {
        std::filesystem::copy_file(ZEL_TEST_DATA_DIR "/engines/neural/iris.dat", dataFile(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The Iris run of the tests: the Iris data, the default settings, seed 7.
    void writeIrisRun() {
        useIris();
        RunSettings s;
        s.options = "-seed 7";
        write(s);
    }
    void writeData(const std::string& lines) const { scratch.write("data.dat", lines); }

    // Writes the parameter file; argc and argv name it.
    void write(const RunSettings& s) {
        std::ostringstream p;
        p << "Version 6.0\nsettings-name neural run\nalgorithm neural-classification\n"
          << "message-file " << file("msg.txt") << "\nlast-message-file " << file("last.txt")
          << "\ntrace-file " << (s.traceLevel > 0 ? file("trace.txt") : std::string())
          << "\ntrace-level " << s.traceLevel << "\nstatus-file " << file("status.txt")
          << "\ntemp-directory " << tempDir() << "\n";
        if (!s.options.empty()) p << "options\n0\n" << s.options << "\n";
        p << "data-source\nsource\ndatatype TZXFILE datafiles 1\n" << dataFile()
          << "\nrecllen 40 datafields " << s.fields.size() << "\n";
        for (const auto& f : s.fields) p << f.name << "\n" << f.kind << " single 1 " << f.from << " " << f.to << "\n";
        p << "computed-fields 0\nrecord-filter-disjunctions 0\n";
        withOutput = withOutput || s.output;
        if (s.output)
            p << "output\nscored\ndatatype TZXFILE\noutput-parameter-file " << file("out.par") << "\n"
              << file("out.dat") << "\n";
        p << "use-mode " << s.useMode << "\ninput-fields " << s.inputs.size() << "\n";
        for (const auto& i : s.inputs) p << i << "\n";
        if (s.useMode != "application") p << "class-field\n" << s.classField << "\n";
        p << "output-fields 1\n" << s.classField << "\nclass-output-field predicted\n"
          << "class-strength-field confidence\nresult-file " << resultFile() << "\n"
          << "network-model back-propagation\nclassif-errors " << s.classErrors
          << "\ncompute-sensitivity 0\nnormalize-data " << s.normalize << "\nin-fraction "
          << s.inFraction << "\nout-fraction " << s.outFraction << "\nmax-number-of-passes "
          << s.maxPasses << "\nnb-hidden-units " << s.hidden << "\nlearn-rate " << s.learnRate
          << "\nmomentum " << s.momentum << "\noutlier-treatment as-valid-values\n";
        scratch.write("run.par", p.str());
        path = file("run.par");
        args = {const_cast<char*>("prog"), path.data(), nullptr};
    }
    long argc() const { return 2; }
    char** argv() { return args.data(); }

    // Message numbers of the run's message file, in order.
    std::vector<long> messages() const { return logNumbers(file("msg.txt")); }
    std::string messageText() const { return readFile(file("msg.txt")); }
    std::string traceText() const { return readFile(file("trace.txt")); }
    // Names left in the temporary directory.
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tempDir()))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    ScratchDir scratch;
    bool withOutput = false;
    std::string path;
    std::vector<char*> args;
};

}  // namespace neuraltest

#endif
