// The program nbxrun as a user runs it: its standard output against the
// golden Iris output, and what it shows on standard error of the reasons
// that the functions wrote to their error log, its usage and exit statuses.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/tools/nbxrun/zel_nbxrun_test_util.h"

namespace nbxrun_test {

// Compares complete runs of nbxrun with stored output, and checks how reasons and warnings are
// reported on standard error. Tests pass a command line to run(), then examine the status and the
// two streams of the result; text() reads a golden file and occurrences() shows that a message is
// not repeated. A warning leaves the status at 0, a run that cannot score its input ends with 1,
// and a wrong call ends with 2.
std::string text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The needle must not be empty: the search resumes after the match, so an empty one would be found
// at the same place for ever.
size_t occurrences(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

class Nbxrun : public NbxrunTest {
protected:
    // The first rows of the Iris data with the first row's petal_length replaced.
    std::string irisRowsWithFirstPetalLength(const char* value) {
        // The value goes in without quotes, so it must not contain a comma, or the row would have
        // more cells than the header. The second row is always good, which lets a test tell a
        // warning about one row from a warning about both.
        std::string path = file("iris_head.csv");
        std::ofstream(path) << "sepal_length,sepal_width,petal_length,petal_width,species\n"
                            << "5.1,3.5," << value << ",0.2,Iris-setosa\n"
                            << "4.9,3.0,1.4,0.2,Iris-setosa\n";
        return path;
    }
};

TEST_F(Nbxrun, ScoresTheIrisExampleAsItsGoldenOutputSaysAndNamesTheWarningOnce) {
    NbxrunOutput r = run(iris("iris_tree.pmml") + " " + iris("iris.csv"));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(text(ZEL_TEST_DATA_DIR "/nbx/iris_nbxrun.txt"), r.out);
    // The 150 rows give the same warning, which is expected as one line with their count.
    std::string warning =
        "nbxrun: warning (150 rows): 2502 (W): The row string has a column species that names no "
        "input field of the model.\n";
    EXPECT_EQ(1u, occurrences(r.err, warning)) << r.err;
    // Searches for a shorter text than the line above, so a second copy in another form, such as a
    // raw line of the error log, would be noticed too.
    EXPECT_EQ(1u, occurrences(r.err, "column species")) << r.err;
    // The log itself still holds the reports, as inside a database server.
    EXPECT_NE(std::string::npos, readFile(errorLog()).find("2502 (W)"));

    // --quiet removes the warnings from standard error but must not alter the scores.
    NbxrunOutput quiet = run("--quiet " + iris("iris_tree.pmml") + " " + iris("iris.csv"));
    EXPECT_EQ(0, quiet.status);
    EXPECT_EQ(r.out, quiet.out);
    EXPECT_EQ("", quiet.err);
}

TEST_F(Nbxrun, AModelThatIsNotXmlShowsTheParsersLineAndColumn) {
    std::string model = file("cut.pmml");
    std::ofstream(model) << "<PMML>\n";
    NbxrunOutput r = run(model + " " + iris("iris.csv"));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    size_t own = r.err.find("cut.pmml: the model does not import: SQLSTATE 38904");
    size_t reason = r.err.find("2497 (E): The XML text cannot be parsed: ");
    // Both positions have to be real before they are compared, because npos is the largest size_t
    // and would make the order check pass or fail for the wrong reason.
    ASSERT_NE(std::string::npos, own) << r.err;
    ASSERT_NE(std::string::npos, reason) << r.err;
    EXPECT_LT(own, reason) << "the reason follows the program's own line";
    // The search starts at the reason, so the position found belongs to that message or to text
    // after it.
    EXPECT_NE(std::string::npos, r.err.find("(line 2, column 1)", reason)) << r.err;
    EXPECT_EQ(1u, occurrences(r.err, "2497 (E)")) << r.err;
}

TEST_F(Nbxrun, ARowWhoseValueCannotBeReadShowsItsNumberAndTheMessageOnce) {
    // A value that cannot be read as a number is a warning and not a failure, so the row still
    // counts as scored and the status is 0.
    NbxrunOutput r = run(iris("iris_tree.pmml") + " " + irisRowsWithFirstPetalLength("abc"));
    EXPECT_EQ(0, r.status) << r.err;
    // Counted without the prefix, so the message may not appear a second time in any other form;
    // the next check then demands the prefix with the row number.
    EXPECT_EQ(1u, occurrences(r.err, "2501 (W): The value abc of the column petal_length")) << r.err;
    EXPECT_NE(std::string::npos,
              r.err.find("nbxrun: warning (row 1): 2501 (W): The value abc of the column petal_length"))
        << r.err;
    // Both rows have the species column, so this warning is counted over two rows while the one
    // about abc names row 1.
    EXPECT_NE(std::string::npos, r.err.find("warning (2 rows): 2502 (W)")) << r.err;
}

TEST_F(Nbxrun, ARowThatFailsShowsItsNumberAndTheReason) {
    std::string rows = file("rows.txt");
    // The row itself is well formed; the text after its end tag is what makes it fail. It is the
    // first row, so the status is 1 and not the one for a run in which some rows fail.
    std::ofstream(rows) << "<row><column name=\"petal_length\">1</column></row> trailing\n";
    NbxrunOutput r = run("--rows " + iris("iris_tree.pmml") + " " + rows);
    EXPECT_EQ(1, r.status) << r.err;   // a failed first row ends the statement
    EXPECT_NE(std::string::npos, r.out.find("1 NULL SQLSTATE 38900")) << r.out;
    EXPECT_EQ(1u, occurrences(r.err, "nbxrun: row 1: ")) << r.err;
    EXPECT_EQ(1u, occurrences(r.err, "2500 (E): ")) << r.err;
}

TEST_F(Nbxrun, HelpAndWrongCallsGiveTheUsageAndTheirStatus) {
    NbxrunOutput help = run("--help");
    EXPECT_EQ(0, help.status);
    for (const char* option : {"--rows", "--quiet", "--library PATH", "--help", "MODEL_FILE"}) {
        EXPECT_NE(std::string::npos, help.out.find(option)) << option;
    }
    EXPECT_EQ("", help.err);

    // The cases cover too few files, too many files, an unknown option, and --library as the last
    // word, where no path is left for it to take.
    struct Case {
        std::string arguments, problem;
    } cases[] = {
        {iris("iris_tree.pmml"), "a model file and a data file are needed"},
        {"", "a model file and a data file are needed"},
        {"--frobnicate " + iris("iris_tree.pmml") + " " + iris("iris.csv"), "unknown option --frobnicate"},
        {iris("iris_tree.pmml") + " " + iris("iris.csv") + " --library", "--library needs a path"},
        {iris("iris_tree.pmml") + " " + iris("iris.csv") + " extra", "too many files: extra"},
    };
    for (const Case& c : cases) {
        NbxrunOutput r = run(c.arguments);
        EXPECT_EQ(2, r.status) << c.arguments;
        // The usage of a wrong call belongs on standard error, so a caller that redirects standard
        // output does not take it for results.
        EXPECT_EQ("", r.out) << c.arguments;
        EXPECT_NE(std::string::npos, r.err.find(c.problem)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("usage: nbxrun")) << r.err;
    }
}

TEST_F(Nbxrun, NamesTheFileAndLineOfWhatItCannotUse) {
    std::string ragged = file("nbxrun_ragged.csv");
    std::ofstream(ragged) << "petal_length,petal_width\n1,2\n\"x,y\"\n";
    struct Case {
        std::string model, data, expected;
    } cases[] = {
        {iris("iris_tree.pmml"), ragged, "nbxrun_ragged.csv: line 3: 1 cells"},
        {file("missing.pmml"), iris("iris.csv"), "missing.pmml"},
        {iris("iris.csv"), iris("iris.csv"), "iris.csv: the model does not import: SQLSTATE 38904"},
    };
    // The calls themselves are correct and the files are at fault, so the status is 1 and not 2.
    for (const Case& c : cases) {
        NbxrunOutput r = run(c.model + " " + c.data);
        EXPECT_EQ(1, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.expected)) << r.err;
    }
}

}  // namespace nbxrun_test
