// The program nbxrun run as a user runs it, for the tests of every NBX
// library's family: its exit status, standard output and standard error.
// The program's error log goes to the test's own TMPDIR (UdfTest).
#ifndef ZEL_NBXRUN_TEST_UTIL_H
#define ZEL_NBXRUN_TEST_UTIL_H

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/udf/zel_udf_test_util.h"

struct NbxrunOutput {
    int status = -1;   // the exit status
    std::string out, err;
};

class NbxrunTest : public UdfTest {
protected:
    // Runs ZEL_NBXRUN_PATH with the arguments (a shell command line).
    NbxrunOutput run(const std::string& arguments) {
        const std::string errFile = file("nbxrun.err");
        const std::string command = std::string(ZEL_NBXRUN_PATH) + " " + arguments + " 2>" + errFile;
        NbxrunOutput r;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return r;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
        const int status = pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = readFile(errFile);
        return r;
    }
    static std::string iris(const char* name) { return std::string(ZEL_EXAMPLES_DIR) + "/iris/" + name; }
};

#endif
