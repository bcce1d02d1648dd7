// The program nbxrun as a new user runs it, with their own data: what it
// says on standard output and standard error and its exit status, for the
// calls and files that it must refuse, stop at or report.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/nbxrun/zel_nbxrun_test_util.h"

// Runs nbxrun with good and bad command lines and data, and compares its exit status and its two
// streams with what is expected. Most tests write their input with write() or irisHead(), list
// their command lines as a table of Case, and pass what run() returns to check(). The arguments
// may hold shell redirections, which some cases use to replace standard input or output. The last
// test does not use run(): it starts the program itself with posix_spawn, handing on environ,
// because it must look at the output while the input is still open.
extern char** environ;

namespace nbxrun_cli_test {

// Counts matches that do not overlap, since the search goes on after the end of the last match:
// "aa" is found once in "aaa". The needle must not be empty, because the search would then resume
// at the same place and never end.
size_t occurrences(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

class NbxrunCli : public NbxrunTest {
protected:
    // The stream is a temporary, so the file is closed and complete before its path is returned
    // and a command line can use it. Binary mode keeps the bytes as given, which the tests with
    // line ends and stray bytes rely on.
    std::string write(const char* name, const std::string& text) {
        const std::string path = file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Gives the header and up to the given number of data rows. The loop also runs for i equal to
    // rows to take in the header, so irisHead(3) holds four lines; it stops early if the file
    // ends.
    static std::string irisHead(size_t rows) {
        std::ifstream in(iris("iris.csv"));
        std::string text, line;
        for (size_t i = 0; i <= rows && std::getline(in, line); ++i) text += line + "\n";
        return text;
    }
};

// One command line: the exit status and what the streams hold.
struct Case {
    // The lists default to empty, so a case can leave out the trailing ones. A string in onceInErr
    // must occur exactly once, which inErr does not demand; use it where a repeated message would
    // be wrong.
    const char* name;
    std::string arguments;
    int status;
    std::vector<std::string> inErr = {}, inOut = {}, notInOut = {}, onceInErr = {};
};

// Uses EXPECT throughout, so one failed case does not hide those after it in the table; the name
// of the case in each message tells which one it was. Standard output is cut to 2000 characters in
// the message because a run can print many rows.
void check(const Case& c, const NbxrunOutput& r) {
    EXPECT_EQ(c.status, r.status) << c.name << "\n" << r.err;
    for (const std::string& s : c.inErr) EXPECT_NE(std::string::npos, r.err.find(s)) << c.name << ": " << s << "\n" << r.err;
    for (const std::string& s : c.inOut) EXPECT_NE(std::string::npos, r.out.find(s)) << c.name << ": " << s << "\n" << r.out.substr(0, 2000);
    for (const std::string& s : c.notInOut) EXPECT_EQ(std::string::npos, r.out.find(s)) << c.name << ": " << s;
    for (const std::string& s : c.onceInErr) EXPECT_EQ(1u, occurrences(r.err, s)) << c.name << ": " << s << "\n" << r.err;
}

// Tells two outcomes apart. If the first row fails, the run ends there with status 1 and prints no
// second row; if a later row fails, the run goes on and ends with status 3. In some_fail.txt rows
// 2 and 4 hold "fail", hence "2 of 4 rows failed", while row 3 is still scored.
TEST_F(NbxrunCli, FailingRowsAreCountedNamedOnceAndGiveTheirOwnExitStatus) {
    const std::string tree = iris("iris_tree.pmml");
    const std::string fake = "--library " + std::string(ZEL_NBXRUN_FAKE_LIBRARY);
    const std::string someFail = write("some_fail.txt", "ok 1\nfail 2\nok 3\nfail 4\n");
    const std::string firstFails = write("first_fails.txt", "fail 1\nok 2\nok 3\n");
    const std::string garbageFirst = write("garbage_first.txt",
                                           "garbage\n<row><column name=\"petal_length\">1.4</column></row>\n");
    // The fake library returns just "E8651" and writes nothing to the error log, so the wording
    // after the number has to be supplied by nbxrun itself.
    const char* parseText = "8651 (E): The row string cannot be parsed for the tree model.";
    const Case cases[] = {
        {"some rows fail", "--rows " + fake + " " + tree + " " + someFail, 3,
         {"nbxrun: 2 of 4 rows failed\n"},
         {"1 <ClassID>ok</ClassID>", std::string("2 NULL SQLSTATE 38900 ") + parseText, "3 <ClassID>ok", "4 NULL"},
         {},
         {std::string("nbxrun: row 2: SQLSTATE 38900 ") + parseText, "nbxrun: row 4: ", "rows failed"}},
        {"the first row fails", "--rows " + fake + " " + tree + " " + firstFails, 1,
         {"ends at its failed first row"}, {"1 NULL SQLSTATE 38900 8651 (E)"}, {"\n2 "}, {"nbxrun: row 1: "}},
        {"a CSV file given as row strings", "--rows " + tree + " " + iris("iris.csv"), 1,
         {std::string("nbxrun: row 1: SQLSTATE 38900 ") + parseText, "ends at its failed first row"},
         {},
         {"\n2 "}},
        {"garbage in the first row", "--rows " + tree + " " + garbageFirst, 1,
         {"2500 (E): Unexpected text after character 0 of the row string: garbage"}, {}, {"\n2 ", "%1="}},
    };
    for (const Case& c : cases) check(c, run(c.arguments));
}

// /dev/full can be opened, but writing to it fails with ENOSPC. Buffered output may meet that
// error as late as the final flush, so the program has to check its output up to the end, for the
// help text as well as for the scores.
TEST_F(NbxrunCli, OutputThatCannotBeWrittenFailsTheRun) {
    const Case cases[] = {
        {"scoring", iris("iris_tree.pmml") + " " + iris("iris.csv") + " >/dev/full", 1,
         {"nbxrun: standard output: No space left on device"}},
        {"help", "--help >/dev/full", 1, {"nbxrun: standard output: No space left on device"}},
    };
    for (const Case& c : cases) check(c, run(c.arguments));
}

TEST_F(NbxrunCli, DataThatDoesNotFitTheModelIsRefusedBeforeAnyRowIsPrinted) {
    std::string semicolons = irisHead(3);
    // Without commas the header is one long cell, and so is each data row. The cell counts
    // therefore agree, and only the comparison of the header's names with the model's input fields
    // can reveal the wrong separator.
    for (char& ch : semicolons) ch = ch == ',' ? ';' : ch;
    const std::string semicolon = write("semicolon.csv", semicolons);
    const Case cases[] = {
        {"semicolon separated", iris("iris_tree.pmml") + " " + semicolon, 1,
         {"semicolon.csv: the header names no input field of the model; its input fields: petal_length, "
          "petal_width"}},
        {"another model's fields", "--family cluster " + std::string(ZEL_TEST_DATA_DIR) +
                                       "/engines/cluster/demo_small_62.res " + iris("iris.csv"),
         1, {"iris.csv: the header names no input field of the model; its input fields: "}},
    };
    for (const Case& c : cases) {
        const NbxrunOutput r = run(c.arguments);
        check(c, r);
        // The refusal must come before the first result, and the per-row warning 2502 about
        // unknown columns must not appear beside it.
        EXPECT_EQ("", r.out) << c.name;
        EXPECT_EQ(std::string::npos, r.err.find("2502")) << c.name << "\n" << r.err;
    }
}

// The three bytes EF BB BF are the UTF-8 byte order mark. Were they kept, the first column would
// no longer be called sepal_length, and the predictions or the warnings would differ from those of
// the same data without the mark.
TEST_F(NbxrunCli, AByteOrderMarkBeforeTheHeaderIsNotPartOfTheFirstName) {
    const std::string plain = write("plain.csv", irisHead(3));
    const std::string marked = write("marked.csv", "\xEF\xBB\xBF" + irisHead(3));
    const std::string model = iris("iris_regression.pmml");
    const NbxrunOutput expected = run("--family predict " + model + " " + plain);
    // An ASSERT, because the comparison below means nothing if the reference run has failed.
    ASSERT_EQ(0, expected.status) << expected.err;
    const NbxrunOutput r = run("--family predict " + model + " " + marked);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(expected.out, r.out);
    EXPECT_EQ(std::string::npos, r.err.find("sepal_length")) << r.err;
}

TEST_F(NbxrunCli, ACsvErrorFurtherOnEndsTheRunAfterTheRowsBeforeIt) {
    const std::string late = write("late.csv", irisHead(2) + "5.0,3.4\n" + irisHead(10).substr(irisHead(3).size()));
    check({"short line 4", iris("iris_tree.pmml") + " " + late, 1,
           {"late.csv: line 4: 2 cells, the header has 5"},
           {"1 <ClassID>Iris-setosa", "2 <ClassID>Iris-setosa"},
           {"\n3 "}},
          run(iris("iris_tree.pmml") + " " + late));
}

TEST_F(NbxrunCli, MessagesSayWhatWentWrongAndWhere) {
    // A Latin-1 byte on line 14 of a model that declares UTF-8.
    std::ifstream in(iris("iris_tree.pmml"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t line14 = 0;
    for (int n = 1; n < 14; ++n) line14 = text.find('\n', line14) + 1;
    const size_t quote = text.find('"', line14);
    text.insert(quote + 1, "\xE9");
    const std::string latin1 = write("latin1.pmml", text);
    const std::string cut = write("cut.pmml", "<PMML>\n");
    const std::string tree = iris("iris_tree.pmml");
    // Lacks most of the model's fields. Its case expects a warning and not a failure: the row is
    // printed with NULL values and the status stays 0.
    const std::string shortRow = write("short_row.txt", "<row><column name=\"petal_width\">1</column></row>\n");
    const Case cases[] = {
        {"missing data file", tree + " " + file("nothere.csv"), 1,
         {"nothere.csv: cannot be read: No such file or directory"}},
        {"a directory as data", tree + " " + dir, 1, {": cannot be read: is a directory"}},
        {"missing model", file("nothere.pmml") + " " + iris("iris.csv"), 1,
         {"nothere.pmml: cannot be read: No such file or directory"}},
        {"an empty library", "--library /dev/null " + tree + " " + iris("iris.csv"), 1,
         {"nbxrun: /dev/null: cannot be loaded: "}, {}, {}, {"/dev/null"}},
        {"a byte that is not UTF-8", latin1 + " " + iris("iris.csv"), 1,
         {"latin1.pmml: line 14, column " + std::to_string(quote + 1 - line14 + 1) + " (byte " +
          std::to_string(quote + 1) + "): the byte 0xE9 is not UTF-8"}},
        {"the parser's reason", cut + " " + iris("iris.csv"), 1,
         {"2497 (E): The XML text cannot be parsed: " + cut + " (line 2, column 1)"}},
        {"a regression model as classify", iris("iris_regression.pmml") + " " + iris("iris.csv"), 1,
         {"iris_regression.pmml is a predict model: use --family predict"}},
        {"a tree as predict", "--family predict " + tree + " " + iris("iris.csv"), 1,
         {"iris_tree.pmml is a classify model: use --family classify"}},
        {"a tree through the predict library", "--library " + std::string(ZEL_NBPREDICT_PATH) + " " + tree + " " +
                                                   iris("iris.csv"),
         1, {"is a classify model: use --family classify", "ends at its failed first row"}},
        {"a warning of a scored row", "--rows --family predict " + iris("iris_rbf.pmml") + " " + shortRow, 0,
         {},
         {"1  value=NULL region=NULL SQLSTATE 01H00 2503 (W): The row string is empty or has fewer columns than the "
          "model has fields: <row>"},
         {"W2503", "%1="}},
        {"the column warning", tree + " " + iris("iris.csv"), 0,
         {"warning (150 rows): 2502 (W): The row string has a column species that names no input field of the "
          "model."}},
    };
    for (const Case& c : cases) check(c, run(c.arguments));
}

// Help goes to standard output with status 0, whereas a wrong call gives status 2 with the usage
// on standard error. A "-" is accepted for the data file but not for the model file.
TEST_F(NbxrunCli, TheDocumentedCallsAreAcceptedAndMisuseGivesTheUsage) {
    const std::string tree = iris("iris_tree.pmml");
    const std::string data = iris("iris.csv");
    const Case cases[] = {
        {"-h", "-h", 0,
         {},
         {"usage: nbxrun", "<row><column name=", "N NULL SQLSTATE", "separator", "first row only", "Exit status: 0",
          " 3 some rows"}},
        {"--family=predict", "--family=predict " + iris("iris_regression.pmml") + " " + data, 0, {}, {"150 <predVal>"}},
        {"--library=PATH", "--library=" + std::string(ZEL_NBPREDICT_PATH) + " --family predict " +
                               iris("iris_regression.pmml") + " " + data,
         0, {}, {"value="}},
        {"-- before the files", "-- " + tree + " " + data, 0, {}, {"150 <ClassID>"}},
        {"- for standard input", tree + " - <" + data, 0, {}, {"1 <ClassID>Iris-setosa", "150 <ClassID>"}},
        {"unknown family", "--family bogus " + tree + " " + data, 2, {"unknown family bogus", "usage: nbxrun"}},
        {"the model from standard input", "- " + data + " <" + tree, 2, {"usage: nbxrun"}},
        {"--family without a name", "--family", 2, {"--family needs a name", "usage: nbxrun"}},
    };
    for (const Case& c : cases) check(c, run(c.arguments));
}

// The rows go through as a stream: the first results reach standard output
// while the data (a named pipe here) is still being written.
TEST_F(NbxrunCli, TheFirstResultsArriveBeforeTheDataEnds) {
    const std::string fifo = file("rows.fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    int out[2];
    ASSERT_EQ(0, pipe(out));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe. The child does not need the
    // read end, which stays with the test.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string model = iris("iris_tree.pmml");
    std::vector<std::string> words = {ZEL_NBXRUN_PATH, "--quiet", model, fifo};
    std::vector<char*> argv;
    // The pointers refer to the strings inside words, so words must not change until posix_spawn
    // has returned. The closing null pointer marks the end of the argument list.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, ZEL_NBXRUN_PATH, &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    // As long as the test held its own copy of the write end, the read loop below would never see
    // the end of the output.
    close(out[1]);
    // Opening a named pipe for writing blocks until a reader opens it, so this line also waits for
    // the program to reach its data file.
    const int in = open(fifo.c_str(), O_WRONLY);
    ASSERT_LE(0, in);

    // Enough rows for a block of output, and the data not ended.
    std::string rows = irisHead(150);
    const std::string body = rows.substr(rows.find('\n') + 1);
    // The header is kept once and the 150 rows are repeated: 150 + 20 * 150 = 3150 rows, the
    // number looked for at the end.
    for (int i = 0; i < 20; ++i) rows += body;
    ASSERT_EQ(static_cast<ssize_t>(rows.size()), ::write(in, rows.data(), rows.size()));
    pollfd ready = {out[0], POLLIN, 0};
    // Waits up to 20 seconds while the data is still open; closing it earlier would make the test
    // prove nothing. poll also returns 1 when the program has ended without output, but then the
    // read gives 0 bytes and the check of n fails.
    const int seen = poll(&ready, 1, 20000);
    char first[2] = {};
    const ssize_t n = seen == 1 ? read(out[0], first, 1) : -1;
    // Ends the data, so the program can finish. The output is then read to its end before waitpid,
    // since a program blocked on a full pipe would never exit.
    close(in);
    std::string rest;
    char buffer[4096];
    for (ssize_t m; (m = read(out[0], buffer, sizeof buffer)) > 0;) rest.append(buffer, static_cast<size_t>(m));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The checks stand after the clean-up, so a failed one leaves no child process or open
    // descriptor behind.
    EXPECT_EQ(1, seen) << "no output while the data was open";
    EXPECT_EQ(1, n);
    EXPECT_EQ('1', first[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(std::string::npos, rest.find("\n3150 <ClassID>")) << rest.size();
}

}  // namespace nbxrun_cli_test
