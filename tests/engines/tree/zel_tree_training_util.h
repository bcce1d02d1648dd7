// A tree-growing run as a user drives it: a parameter file (a fixture of
// tests/data/tree, or a text made by the test) in a run directory, read by
// the tree-classification reader, its name set as the run's parameter file,
// the kernel parameters applied and a training classifier built from them.
// The guard puts the option variables back and, at the end, checks that the
// memory account is where it was and that no temporary list file is left.
#ifndef ZEL_TREE_TRAINING_UTIL_H
#define ZEL_TREE_TRAINING_UTIL_H

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_classifier.h"
#include "engines/tree/zel_tree_kernel_params.h"
#include "engines/tree/zel_tree_lists.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_classification_parameters.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

inline std::string treeDataDir() { return std::string(ZEL_TEST_DATA_DIR) + "/tree"; }

inline std::string replaceEvery(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The header and data source of a training file over a flat file of line
// records; fields are (name, "cont" or "cat", from, to) and the class field
// is the last; extra follows the class field (the tree keywords).
struct FlatField {
    std::string name;
    std::string kind;
    int from;
    int to;
};

// The tree keywords of a training file.
inline std::string treeTail(int depth = 0, int minRecords = 0, const std::string& weights = "0") {
    return "treetype unpruned-tree\nproduce-distribution 0\nproduce-unpruned-tree 1\nmax-tree-depths " +
           std::to_string(depth) + "\npurity 0\nmin-nb-records-per-node " + std::to_string(minRecords) +
           "\nattribute-weights " + weights + "\n";
}

class TrainingRun {
public:
    TrainingRun() {
        savedRecords = treeSettings().trainingRecordCount;
        savedFile = treeSettings().parameterFileName;
        entryPool().releaseAll();
        base = memoryInUse();
    }
    ~TrainingRun() {
        classifier.reset();
        entryPool().releaseAll();
        EXPECT_EQ(base, memoryInUse()) << "memory account after the run";
        EXPECT_EQ(0, listFiles()) << "temporary files left in the run directory";
        ZELMsg::exit();
        treeSettings().trainingRecordCount = savedRecords;
        treeSettings().parameterFileName = savedFile;
    }
    TrainingRun(const TrainingRun&) = delete;
    TrainingRun& operator=(const TrainingRun&) = delete;

    const std::string& dir() const { return scratch.path(); }

    // The fixture with "@DIR@" and "@DATA@" replaced.
    std::string fixture(const std::string& name) const {
        return replaceEvery(replaceEvery(readFile(treeDataDir() + "/" + name), "@DIR@", dir()), "@DATA@",
                            treeDataDir());
    }

    std::string flatSource(const std::string& dataFile, const std::vector<FlatField>& fields,
                           const std::string& valueMappings = "") const {
        std::string text = "Version 6.0\nsettings-name test run\nalgorithm tree-classification\nmessage-file " +
                           scratch.file("msg.log") + "\nlast-message-file\ntrace-file\ntrace-level 0\nstatus-file " +
                           scratch.file("status.txt") + "\ntemp-directory " + dir() + "\n" + valueMappings +
                           "data-source\nflat\ndatatype TZXFILE datafiles 1\n" + dataFile + "\nrecllen 80 datafields " +
                           std::to_string(fields.size()) + "\n";
        for (const FlatField& f : fields)
            text += f.name + "\n" + f.kind + " single 1 " + std::to_string(f.from) + " " + std::to_string(f.to) + "\n";
        text += "computed-fields 0\nrecord-filter-disjunctions 0\nuse-mode training\ninput-fields " +
                std::to_string(fields.size() - 1) + "\n";
        for (size_t i = 0; i + 1 < fields.size(); ++i) text += fields[i].name + "\n";
        text += "class-field " + fields.back().name + "\noutput-fields 0\nresult-file " + scratch.file("run.res") + "\n";
        return text;
    }

    // Reads the parameter text as the run's parameter file: the reader's
    // status.
    short read(const std::string& text) {
        std::ofstream(scratch.file("run.par"), std::ios::binary) << text;
        path = scratch.file("run.par");
        args = {const_cast<char*>("sliq"), path.data(), nullptr};
        return ZELTreeClassifParameters::readParameterFile(2, args.data(), nullptr);
    }

    // Sets the parameter file, applies the kernel parameters and builds the
    // training classifier (a stop during construction gives its status).
    // A positive budget limits the memory to what is in use plus budget
    // bytes before the classifier is built.
    short construct(int64_t budget = 0) {
        setRunParameterFileName(path);
        applyMiningParameters();
        if (budget > 0) treeSettings().memory.memoryLimit = memoryInUse() + budget;
        return stopStatusOf([this] { classifier = std::make_unique<SPRINTClassifier>(false); }) == 1 ? 0 : -2;
    }

    // prepareTraining and buildTree; the status of a stop, else buildTree's.
    short grow() {
        short built = 0;
        short stop = stopStatusOf([this, &built] {
            (void)classifier->prepareTraining();
            built = classifier->buildTree(2, args.data());
        });
        return stop == 1 ? built : stop;
    }

    // The whole run on a parameter text: read, construct, grow.
    short run(const std::string& text) {
        short status = read(text);
        if (status < 0) return status;
        status = construct();
        if (status < 0) return status;
        return grow();
    }

    std::string tree() const {
        std::ostringstream out;
        if (classifier && classifier->root) classifier->root->writeTree(classifier->attributes, 0, out);
        return out.str();
    }

    void writeData(const std::string& name, const std::string& text) const {
        std::ofstream(scratch.file(name), std::ios::binary) << text;
    }

    int listFiles() const {
        int n = 0;
        for (const std::string& name : scratch.entries())
            if (name.rfind("SLIQ", 0) == 0) ++n;
        return n;
    }

    std::unique_ptr<SPRINTClassifier> classifier;

private:
    ScratchDir scratch;
    TreeOptionsGuard options;
    std::string path;
    std::vector<char*> args;
    int savedRecords;
    std::string savedFile;
    int64_t base;
};

#endif
