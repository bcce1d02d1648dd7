// tests/kernel/params/zel_param_file_test.h
// Helpers of the parameter-file tests: fixture texts with "@DIR@" replaced by
// a scratch directory, a run of a public reader over such a file, the
// message numbers of the file's message log, and open descriptors.
#ifndef ZEL_PARAM_FILE_TEST_H
#define ZEL_PARAM_FILE_TEST_H

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <sstream>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_value_mapping.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"
#include "tests/kernel/foundation/zel_test_text.h"

inline std::string fixtureText(const std::string& name) {
    return readFile(std::string(ZEL_TEST_DATA_DIR) + "/params/" + name);
}

// Closes a status file that an earlier read started (process-wide), so that
// descriptor counts see only what the read under test leaves.
inline void closeStatusFile() { ZELMsg::initStatus(nullptr, 0, nullptr, ZEL_MiningClass{0}); }

inline long openDescriptorCount() {
    long n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

inline std::vector<std::string> texts(const ZELArray<char*>* strings) {
    std::vector<std::string> out;
    for (long i = 0; strings != nullptr && i < strings->size(); ++i) {
        out.push_back(strings->get(i) != nullptr ? strings->get(i) : "<null>");
    }
    return out;
}

template <class T>
std::vector<T> values(const ZELArray<T>* numbers) {
    std::vector<T> out;
    for (long i = 0; numbers != nullptr && i < numbers->size(); ++i) out.push_back(numbers->get(i));
    return out;
}

// The registered value mapping of that name; registers a small one (colour
// to code) when there is none yet. Registered mappings live for the process.
inline ZELDValueMapping* ensureValueMapping(const std::string& name) {
    if (ZELDValueMapping* found = ZELDValueMapping::get(name.c_str())) return found;
    std::istringstream in(name +
                          "\ndatatype MATRIX\n2 2 0\nred\n1\nblue\n2\ndatafields 2\ncolour\ncat single 1\n"
                          "code\nnum single 2\ncomputed-fields 0\nrecord-filter-disjunctions 0\n"
                          "argument-fields 1\ncolour\nvalue-field\ncode\n");
    ZELBuffer::clearAuxBuffer();
    short status = 0;
    auto* mapping = new ZELDValueMapping(status, in);
    if (status < 0) {
        delete mapping;
        return nullptr;
    }
    return mapping;
}

// Replaces every occurrence of the directory's path by "@DIR@".
inline std::string withDirMarker(const std::string& text, const std::string& dir) {
    return replaceAll(text, dir, "@DIR@");
}

// A scratch directory for parameter files; the messaging that a read starts
// ends with the test.
class ParamFileTest : public ::testing::Test {
protected:
    void TearDown() override { ZELMsg::exit(); }

    // Writes text (with @DIR@ replaced) as a file of the scratch directory
    // and returns its path.
    std::string writeFile(const std::string& name, const std::string& text) {
        dir.write(name, replaceAll(text, "@DIR@", dir.path()));
        return dir.file(name);
    }

    // Runs a public reader (argc 2) on the file.
    template <class Reader>
    short run(Reader reader, const std::string& path) {
        std::string program = "zelparams";
        std::string file = path;
        char* argv[] = {program.data(), file.data(), nullptr};
        return reader(2, argv);
    }

    std::vector<long> messages() const { return logNumbers(dir.file("msg.log")); }

    ScratchDir dir;
};

#endif
