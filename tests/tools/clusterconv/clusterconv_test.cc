// The program clusterconv as a user runs it: its usage line and exit
// statuses, what it leaves on disk, and a model written from an old
// demographic result that the clustering engine opens and scores like the
// old file itself.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engines/cluster/zel_demo_clustering_engine.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"
#include "tests/engines/cluster/zel_demo_old_files.h"
#include "tests/engines/zel_old_result_faults.h"
#include "tests/kernel/results/zel_results_test_support.h"

extern char** environ;

namespace clusterconv_test {

using namespace zeldemofiles;
using zelclustermodel::Opened;
using zeltest::MessageScope;
using zeltest::readFile;
using zeltest::writeFile;

struct Outcome {
    int status = -1;   // the exit status, -1 when the program did not end normally
    std::string out, err;
};

// A directory of its own per test, so that "no file was touched" can be
// seen as the directory's entries; removed with its files at the end.
class Clusterconv : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/clusterconv_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        dir = pattern;
        outFile = dir + ".out";
        errFile = outFile + ".err";
    }
    void TearDown() override {
        for (const std::string& name : entries()) std::remove(path(name).c_str());
        rmdir(dir.c_str());
        std::remove(outFile.c_str());
        std::remove(errFile.c_str());
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (const dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") names.insert(name);
            }
            closedir(d);
        }
        return names;
    }
    // Runs the program with exactly these words as its argv (argv[0] first),
    // standard output and error captured (standard output to stdoutPath
    // when one is given).
    Outcome run(const std::vector<std::string>& words, const std::string& stdoutPath = "") {
        std::vector<char*> argv;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.empty() ? outFile.c_str() : stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        Outcome r;
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, ZEL_CLUSTERCONV_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return r;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readFile(outFile);
        r.err = readFile(errFile);
        return r;
    }
    std::string dir, outFile, errFile;
};

bool exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

TEST_F(Clusterconv, AWrongArgumentCountWritesTheUsageLineAndTouchesNoFile) {
    const std::string input = path("old.res");
    const std::string output = path("model.pmml");
    writeFile(input, readFile(dataPath("demo_full_62.res")));
    writeFile(output, "earlier model");
    struct Case {
        const char* name;
        std::vector<std::string> words;
    } cases[] = {
        {"no argument", {ZEL_CLUSTERCONV_PATH}},
        {"one argument", {ZEL_CLUSTERCONV_PATH, path("new.pmml")}},
        {"three arguments", {ZEL_CLUSTERCONV_PATH, input, output, path("third")}},
        {"another program name", {"conv", input}},
        {"a name with a percent sign", {"conv%s%n", input}},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.words);
        EXPECT_EQ(2, r.status) << c.name;
        EXPECT_EQ("Usage: " + c.words[0] + " InputFile OutputFile\n", r.err) << c.name;
        EXPECT_EQ("", r.out) << c.name;
        EXPECT_EQ((std::set<std::string>{"model.pmml", "old.res"}), entries()) << c.name;
        EXPECT_EQ("earlier model", readFile(output)) << c.name;
    }
}

TEST_F(Clusterconv, AFailedConversionReportsItsMessageExitsTwoAndWritesNothing) {
    const std::string existing = path("existing.pmml");
    writeFile(existing, "earlier model");
    writeFile(path("not_a_result.res"), "just some text\n");
    struct Case {
        const char* name;
        std::string input, output;
        std::vector<const char*> messages;   // in the order reported
        const char* named;                   // a path the messages name
    } cases[] = {
        {"missing input", path("missing.res"), path("new.pmml"), {"2038 (E)", "3112 (E)"}, "missing.res"},
        {"no result file", path("not_a_result.res"), path("new.pmml"), {"3112 (E)"}, nullptr},
        {"output directory missing", dataPath("demo_full_62.res"), path("none/new.pmml"), {"2023 (E)"}, "none/new.pmml"},
        {"existing output kept", path("missing.res"), existing, {"3112 (E)"}, nullptr},
    };
    for (const Case& c : cases) {
        const Outcome r = run({ZEL_CLUSTERCONV_PATH, c.input, c.output});
        EXPECT_EQ(2, r.status) << c.name << "\n" << r.err;
        EXPECT_EQ("", r.out) << c.name;
        size_t at = 0;
        for (const char* m : c.messages) {
            at = r.err.find(m, at);
            EXPECT_NE(std::string::npos, at) << c.name << ": " << m << "\n" << r.err;
        }
        if (c.named != nullptr) {
            EXPECT_NE(std::string::npos, r.err.find(c.named)) << c.name << "\n" << r.err;
        }
        EXPECT_FALSE(exists(path("new.pmml"))) << c.name;
        EXPECT_EQ((std::set<std::string>{"existing.pmml", "not_a_result.res"}), entries()) << c.name;
        EXPECT_EQ("earlier model", readFile(existing)) << c.name;
    }
}

// An old result whose model the engine would not open (a control byte or
// a byte that is no text in a name or value), or with a damaged line, is
// refused with the message that names the file and its line: exit status 2.
// A document that the conversion check refuses is removed, also where a file
// stood before; a file refused on reading (2038) writes nothing, so the
// earlier output stays, as for any input that cannot be read.
TEST_F(Clusterconv, AnOldResultWhoseModelWouldNotOpenIsRefused) {
    using namespace oldresultfaults;
    const std::string input = path("old.res");
    const std::string output = path("model.pmml");
    for (const Fault& f : faults()) {
        if (f.family != Family::demographic) continue;
        ASSERT_TRUE(writeFault(f, input)) << f.name;
        writeFile(output, "earlier model");
        const Outcome r = run({ZEL_CLUSTERCONV_PATH, input, output});
        EXPECT_EQ(2, r.status) << f.name << "\n" << r.err;
        EXPECT_EQ("", r.out) << f.name;
        EXPECT_NE(std::string::npos, r.err.find(std::to_string(f.number) + " (E)")) << f.name << "\n" << r.err;
        if (f.line > 0) {
            EXPECT_NE(std::string::npos, r.err.find(namedLine(f, input))) << f.name << "\n" << r.err;
        }
        if (f.damagedLine) {
            EXPECT_NE(std::string::npos, r.err.find("2038 (E)")) << f.name << "\n" << r.err;
            EXPECT_EQ((std::set<std::string>{"model.pmml", "old.res"}), entries()) << f.name;
            EXPECT_EQ("earlier model", readFile(output)) << f.name;
        } else {
            EXPECT_EQ((std::set<std::string>{"old.res"}), entries()) << f.name;
        }
    }
}

TEST_F(Clusterconv, AnOldResultBecomesAModelThatScoresLikeTheOldFile) {
    const std::string input = dataPath("demo_full_62.res");
    const std::string output = path("model.pmml");
    writeFile(output, "earlier model");   // replaced whole
    const Outcome r = run({ZEL_CLUSTERCONV_PATH, input, output});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ((std::set<std::string>{"model.pmml"}), entries());

    // The same model that the engine's import writes in this process.
    MessageScope messages;
    zeltest::TempFile direct(".pmml");
    ASSERT_EQ(0, zelDemoClusteringImportResultFile(input.c_str(), direct.path.c_str())) << messages.number();
    const std::string pmml = readFile(output);
    EXPECT_EQ(readFile(direct.path), pmml);
    EXPECT_NE(std::string::npos, pmml.find("<ClusteringModel")) << pmml.substr(0, 200);

    // Opened as a database hands it over, it scores every row as the old
    // result loaded by the engine does.
    Opened model(storedText(output));
    ASSERT_EQ(0, model.status) << messages.number();
    LoadedFile old(input, 0);
    ASSERT_EQ(0, old.status) << messages.number();
    for (const std::string& text : rows()) expectSameRecord(old.fetch(text), model.fetch(text), text);
}

TEST_F(Clusterconv, AnOldVersionWarnsAndStillConverts) {
    std::string text = readFile(dataPath("demo_full_62.res"));
    const size_t version = text.find("ZEL-CLUSTERING-RESULTS 6.2");
    ASSERT_NE(std::string::npos, version);
    text.replace(version, 26, "ZEL-CLUSTERING-RESULTS 6.1");
    const std::string input = path("old61.res");
    writeFile(input, text);
    const Outcome r = run({ZEL_CLUSTERCONV_PATH, input, path("model.pmml")});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("3149 (W)")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("(E)")) << r.err;
    EXPECT_NE(std::string::npos, readFile(path("model.pmml")).find("<ClusteringModel"));
}

TEST_F(Clusterconv, HelpSaysWhatItConvertsAndWhatNot) {
    for (const char* option : {"--help", "-h"}) {
        const Outcome r = run({ZEL_CLUSTERCONV_PATH, option});
        EXPECT_EQ(0, r.status) << option << "\n" << r.err;
        EXPECT_EQ("", r.err) << option;
        for (const char* part : {"usage: clusterconv OLD_RESULT_FILE OUTPUT_MODEL", "old demographic clustering result",
                                 "PMML ClusteringModel", "Kohonen", "NBX or the Oracle clustering library",
                                 "Exit status"}) {
            EXPECT_NE(std::string::npos, r.out.find(part)) << option << ": " << part;
        }
    }
    const Outcome full = run({ZEL_CLUSTERCONV_PATH, "--help"}, "/dev/full");
    EXPECT_EQ(1, full.status);
    EXPECT_EQ("clusterconv: standard output: No space left on device\n", full.err);
}

// What cannot be converted is refused before anything is written, in a
// line that starts with the program's name and names the file; the
// engine's messages come without the message stream's time lines.
TEST_F(Clusterconv, WhatItCannotConvertIsRefusedInLinesThatNameTheFile) {
    const std::string input = path("old.res");
    writeFile(input, readFile(dataPath("demo_full_62.res")));
    const std::string kohonen = path("kohonen.res");
    writeFile(kohonen, readFile(dataPath("kohonen_colours.res")));
    mkdir(path("folder").c_str(), 0700);
    struct Case {
        const char* name;
        std::string input, output, expected;
    } cases[] = {
        {"a directory", path("folder"), path("new.pmml"),
         "clusterconv: " + path("folder") + ": is a directory, not an old clustering result file\n"},
        {"an old Kohonen result", kohonen, path("new.pmml"),
         "clusterconv: " + kohonen + ": is an old Kohonen clustering result; clusterconv converts old "
         "demographic clustering results only: import this file with the NBX or the Oracle clustering library, "
         "which converts it\n"},
        {"the input as output", input, input,
         "clusterconv: " + input + ": the output model is the input file itself; name another output file\n"},
        {"the input as output by another path", input, dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/old.res",
         "clusterconv: " + dir + "/../" + dir.substr(dir.rfind('/') + 1) +
             "/old.res: the output model is the input file itself; name another output file\n"},
        {"an output that cannot be written", input, path("none/new.pmml"),
         "clusterconv: " + path("none/new.pmml") + ": 2023 (E): The output model cannot be written.\n"},
        {"a missing input", path("missing.res"), path("new.pmml"),
         "clusterconv: " + path("missing.res") + ": 2038 (E): The result file " + path("missing.res") +
             " cannot be read.\nclusterconv: " + path("missing.res") +
             ": 3112 (E): The clustering model cannot be read or built.\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run({ZEL_CLUSTERCONV_PATH, c.input, c.output});
        EXPECT_EQ(2, r.status) << c.name;
        EXPECT_EQ(c.expected, r.err) << c.name;
        EXPECT_EQ("", r.out) << c.name;
        EXPECT_EQ((std::set<std::string>{"folder", "kohonen.res", "old.res"}), entries()) << c.name;
        EXPECT_EQ(readFile(dataPath("demo_full_62.res")), readFile(input)) << c.name;
    }
    rmdir(path("folder").c_str());
}

// The program is the demographic engine over the kernel: nothing neural and
// no database layer is linked in or needed at run time.
// Symbols and needed libraries; the search path names the build folder,
// which may hold any of the names below, and a sanitizer's runtime linked
// into the program has names of its own.
TEST(ClusterconvProgram, HoldsNoNeuralOrDatabaseLayerName) {
    const std::string command = std::string("nm -C ") + ZEL_CLUSTERCONV_PATH +
                                " 2>/dev/null | grep -v -e __sanitizer -e __asan -e __ubsan -e __lsan"
                                " -e __interception -e __interceptor -e __sancov; readelf -d " +
                                ZEL_CLUSTERCONV_PATH +
                                " 2>/dev/null | grep -v -e RUNPATH -e RPATH";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string listing;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) listing.append(buffer, n);
    pclose(pipe);
    if (listing.find("zelDemoClusteringImportResultFile") == std::string::npos) {
        GTEST_SKIP() << "nm or readelf is not available";
    }
    EXPECT_NE(std::string::npos, listing.find("libzelkernel.so"));
    for (const char* name : {"Neural", "neural", "Kohonen", "kohonen", "tvk", "KMap", "ZELOra", "zelOra", "OCI",
                             "ociext", "ContextObject", "nbx", "Nbx", "NBX", "udf_", "zelUdf", "ZELUdf"}) {
        EXPECT_EQ(std::string::npos, listing.find(name)) << name;
    }
}

}  // namespace clusterconv_test
