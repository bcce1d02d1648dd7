// Helpers for the tests of the algorithm parameter holders: a run directory
// that holds a parameter file made of a common header, the shared matrix
// data source and a section fixture from tests/data/params ("@DIR@" in a
// fixture stands for the run directory), and the numbers of the messages the
// read wrote to the run's message file.
#ifndef ZEL_PARAM_FILE_TEST_UTIL_H
#define ZEL_PARAM_FILE_TEST_UTIL_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/foundation/zel_msg.h"
#include "tests/kernel/foundation/zel_test_scratch.h"
#include "tests/kernel/params/zel_param_file_test.h"

class ParamRun {
public:
    ParamRun() = default;
    // Messaging was started by the read into this directory: end it first.
    ~ParamRun() { ZELMsg::exit(); }
    ParamRun(const ParamRun&) = delete;
    ParamRun& operator=(const ParamRun&) = delete;

    const std::string& dir() const { return scratch.path(); }

    // A fixture of tests/data/params with "@DIR@" replaced by the run
    // directory.
    std::string fixture(const std::string& name) const {
        return replaceAll(fixtureText(name), "@DIR@", scratch.path());
    }

    // The required header keywords for the algorithm; extra follows them
    // (optional common keywords and sections). Without a status file name
    // the common part warns (2187).
    std::string header(const std::string& algorithm, const std::string& extra = "",
                       bool statusFile = true) const {
        return "Version 6.0\nsettings-name run-settings\nalgorithm " + algorithm +
               "\nmessage-file " + scratch.file("msg.txt") + "\nlast-message-file " +
               scratch.file("last.txt") + "\ntrace-file\ntrace-level 0\nstatus-file " +
               (statusFile ? scratch.file("status.txt") : std::string()) + "\n" + extra;
    }

    // The "data-source" section over the shared matrix source "shop".
    std::string source() const { return "data-source\n" + fixture("shop_source.def"); }

    // Writes the parameter file; argv() then names it.
    const std::string& file() const { return path; }
    void write(const std::string& text) {
        scratch.write("run.par", text);
        path = scratch.file("run.par");
        args = {const_cast<char*>("prog"), path.data(), nullptr};
    }
    char** argv() { return args.data(); }

    // Message numbers in the run's message file, in order.
    std::vector<long> messages() const { return logNumbers(scratch.file("msg.txt")); }
    // The last line of the message file that holds number.
    std::string messageLine(long number) const {
        std::ifstream in(scratch.file("msg.txt"));
        std::string line, last;
        std::string prefix = std::to_string(number) + " (";
        while (std::getline(in, line)) {
            if (line.rfind(prefix, 0) == 0) last = line;
        }
        return last;
    }

    // text with the run directory replaced by "@DIR@".
    std::string withoutDir(const std::string& text) const {
        return replaceAll(text, scratch.path(), "@DIR@");
    }

    // Compares the show text (run directory as "@DIR@") with the golden file
    // tests/data/params/<name>; with ZEL_REGENERATE_PARAMS_GOLDEN set it
    // writes the file instead.
    void expectGolden(const std::string& name, const std::string& shown) const {
        std::string golden = std::string(ZEL_TEST_DATA_DIR) + "/params/" + name;
        if (std::getenv("ZEL_REGENERATE_PARAMS_GOLDEN") != nullptr) {
            std::ofstream(golden, std::ios::binary) << withoutDir(shown);
            return;
        }
        EXPECT_EQ(readFile(golden), withoutDir(shown)) << name;
    }

private:
    ScratchDir scratch;
    std::string path;
    std::vector<char*> args;
};

// 1 when this process holds a descriptor open on the file (to see that a
// read closed its parameter stream).
inline bool fileIsOpen(const std::string& path) {
    std::error_code ignored;
    std::filesystem::path target = std::filesystem::canonical(path, ignored);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        std::filesystem::path linked = std::filesystem::read_symlink(entry.path(), ignored);
        if (!ignored && linked == target) return true;
    }
    return false;
}

#endif
