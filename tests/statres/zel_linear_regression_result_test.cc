// The linear regression result and its statistics result file.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include "statres/zel_linear_regression_result.h"
#include "tests/kernel/zel_comma_locale.h"
#include "tests/statres/zel_statres_test_support.h"

namespace zel_linear_regression_result_test {

using namespace statrestest;

// A result of two variables (a numeric "x1" and the member "red" of
// "color") with every item set; it is saved as the golden file.
void fill(ZELLinearRegressionResult& r) {
    r.setDependentVariableName("y");
    r.setRSquared(0.8125);
    r.setStandardError(1.5);
    r.setDurbinWatson(2, 0.35);
    r.setConfidenceLevel(0.95);
    r.setThroughOrigin(0);
    ZELRegressionVariables v;
    v.initialise(2);
    v.setMatrixName(0, "x1");
    v.setMatrixName(1, "color(red)");
    // Each row holds the five statistics of one variable. The values are short decimals, so they
    // come back unchanged from their text form.
    const double rows[2][5] = {{0.5, 0.1, 0.25, 25, 0.001}, {-1.25, 0.5, -0.125, 6.25, 0.02}};
    for (int i = 0; i < 2; ++i) {
        for (int c = 0; c < 5; ++c) v.setStatistic(i, c, rows[i][c]);
    }
    v.setConstants(1.5, -0.25);
    v.constantsArray->addAsLast(2);   // a third constant, as old files may hold
    v.setMean(0, 3);
    v.setMean(1, 4.5);
    v.setNumericVariable(0, "x1", 1);
    v.setCategoricalVariable(1, "color", "red");
    // The variables, the ANOVA table and the fitting table are locals of this function, while
    // callers save the result after it has returned. The result must not depend on these objects
    // staying alive.
    r.setVariables(&v);
    ZELAnovaTable anova;
    anova.setRegression(2, 120.5, 60.25, 31.5, 1e-05);
    // 23 / 12 has no finite decimal form, which makes this the element that shows how many digits
    // an array or matrix keeps in the file.
    anova.setResidual(12, 23, 23.0 / 12);
    anova.setTotal(14, 143.5);
    r.setAnovaTable(&anova);
    ZELStatTable fitting;
    fitting.initialise(3);
    fitting.setColumnName(0, "step");
    fitting.setColumnName(1, "r square");
    fitting.setColumnName(2, "note");
    fitting.setNumericColumn(0);
    fitting.setNumericColumn(1);
    fitting.setTextColumn(2);
    // Values are appended per column, and a row is complete once each of the three columns has
    // received one. The first three calls make row 0 and the next three row 1.
    fitting.appendReal(0, 1);
    fitting.appendReal(1, 0.5);
    fitting.appendText(2, "first");
    fitting.appendReal(0, 2);
    fitting.appendReal(1, 0.8125);
    // The comma also separates elements in the file, so this text checks that a cell holding one
    // is still read back as a single cell.
    fitting.appendText(2, "a,b");
    r.setModelFitting(&fitting);
}

std::string savedGolden() {
    TempFile file(".sta");
    auto r = regressionFor(file.path);
    fill(*r);
    // This is EXPECT because the fatal ASSERT macros return without a value and so can't be used
    // in a function that returns a string.
    EXPECT_EQ(0, r->save());
    return readFile(file.path);
}

TEST(LinearRegressionResult, SavesTheGoldenFile) {
    MessageScope messages;
    EXPECT_EQ(readFile(statresData("linear_regression_result.sta")), savedGolden());
}

TEST(LinearRegressionResult, SavesTheSameBytesUnderACommaLocale) {
    MessageScope messages;
    ThreadCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
    // Two settings are put to the decimal comma here: the locale held by the object above and the
    // default locale of ZELString. Number formatting that follows either one would change the
    // saved bytes.
    ASSERT_EQ(0, ZELString::setDefaultLocale("de", "DE"));
    ASSERT_EQ(',', ZELString::getDefaultLocale().decimalSeparator);
    std::string golden = readFile(statresData("linear_regression_result.sta"));
    EXPECT_EQ(golden, savedGolden());
    // and reads it back as well
    TempFile file(".sta");
    writeFile(file.path, golden);
    auto r = regressionFor(file.path);
    EXPECT_EQ(0, r->load());
    EXPECT_EQ(0.8125, r->getRSquared());
    // With a decimal comma in force, a parser that follows the locale would stop at the point and
    // read -0.125 as 0, so fractions are what this checks.
    EXPECT_EQ(-0.125, r->getVariables()->statistic(1, 2));
    // The default locale isn't held by a local object and would stay in force after the test, so
    // it is set to one with a decimal point for whatever runs next.
    ASSERT_EQ(0, ZELString::setDefaultLocale("en", "US"));
}

TEST(LinearRegressionResult, SaveThenLoadGivesEveryMemberBack) {
    MessageScope messages;
    TempFile file(".sta");
    auto saved = regressionFor(file.path);
    fill(*saved);
    // One third needs more digits than a single real gets in the file, so the loaded value differs
    // from the saved one in a known way.
    saved->setRSquared(1.0 / 3);
    // fill sets 0 here. The other value shows that the flag is read from the file and isn't just a
    // default.
    saved->setThroughOrigin(1);
    ASSERT_EQ(0, saved->save());
    // A second object is loaded from the same path, so nothing left in memory by fill can satisfy
    // the checks.
    auto r = regressionFor(file.path);
    ASSERT_EQ(0, r->load());
    EXPECT_STREQ("y", r->getDependentVariableName());
    EXPECT_EQ(0.333333, r->getRSquared());   // a single real keeps six digits
    EXPECT_EQ(1.5, r->getStandardError());
    EXPECT_EQ(0.95, r->getConfidenceLevel());
    EXPECT_EQ(1, r->getThroughOrigin());
    long lag = 0;
    double probability = 0;
    r->getDurbinWatson(lag, probability);
    EXPECT_EQ(2, lag);
    EXPECT_EQ(0.35, probability);

    const ZELRegressionVariables* v = r->getVariables();
    ASSERT_NE(nullptr, v);
    ASSERT_EQ(2, v->variableCount());
    EXPECT_STREQ("color(red)", v->matrixName(1));
    for (int i = 0; i < 2; ++i) {
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(saved->getVariables()->statistic(i, c), v->statistic(i, c)) << i << "," << c;
        }
    }
    double constant = 0, second = 0;
    v->constants(constant, second);
    EXPECT_EQ(1.5, constant);
    EXPECT_EQ(-0.25, second);
    // constants() hands out two values, but the array keeps its third element through save and
    // load.
    EXPECT_EQ(3, v->constantsArray->size());
    EXPECT_EQ(4.5, v->mean(1));
    ZELString name, member;
    // Starts at a value the file doesn't hold, so a call that leaves it unset would show.
    int exponent = -1;
    EXPECT_TRUE(v->isNumeric(0));
    v->numericVariable(0, name, exponent);
    EXPECT_STREQ("x1", name.c_str());
    EXPECT_EQ(1, exponent);
    EXPECT_TRUE(v->isCategorical(1));
    v->categoricalVariable(1, name, member);
    EXPECT_STREQ("color", name.c_str());
    EXPECT_STREQ("red", member.c_str());

    double df = 0, ss = 0, ms = 0, f = 0, p = 0;
    r->getAnovaTable()->getRegression(df, ss, ms, f, p);
    EXPECT_EQ(2, df);
    EXPECT_EQ(1e-05, p);
    r->getAnovaTable()->getResidual(df, ss, ms);
    // The literal is 23 / 12 rounded to fifteen significant digits. It isn't the same double as
    // 23.0 / 12, so comparing with the computed quotient would fail.
    EXPECT_EQ(1.91666666666667, ms);   // elements keep fifteen digits

    const ZELStatTable* t = r->getModelFitting();
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(3, t->columnCount());
    EXPECT_EQ(2, t->rowCount());
    EXPECT_STREQ("r square", t->columnName(1));
    EXPECT_TRUE(t->isNumericColumn(1));
    EXPECT_EQ(0.8125, t->getReal(1, 1));
    EXPECT_STREQ("a,b", t->getText(1, 2));
    EXPECT_EQ(0, messages.worst());
}

TEST(LinearRegressionResult, ItemsInAnyOrderWithUnknownKeysBetween) {
    MessageScope messages;
    // The matrix stands before its names, so the two can be compared only after the whole file is
    // read. Unknown items still have to be passed over by their stated size: the 1 x 1 table takes
    // three lines, and a wrong count would make the next item's header look like data.
    LoadedRegression l(
        "LINR matrix,matrix,real,1,5\n9,8,7,6,5\n"
        "SOME other item,array,real,2\n1,2\n"
        "LINR r squared,real,0.25\n"
        "LINR unknown,table,1,1\nq\n1\n7\n"
        "LINR matrix names,array,string,1\nx\n"
        "LINR dependent variable name,string,target\n");   // and no end item
    ASSERT_EQ(0, l.status);
    EXPECT_EQ(0.25, l.result->getRSquared());
    EXPECT_STREQ("target", l.result->getDependentVariableName());
    EXPECT_EQ(1, l.result->getVariables()->variableCount());
    // Column 3 is the fourth value of the row 9,8,7,6,5.
    EXPECT_EQ(6, l.result->getVariables()->statistic(0, 3));
    EXPECT_EQ(nullptr, l.result->getModelFitting());
    EXPECT_EQ(0, messages.worst());
}

TEST(LinearRegressionResult, DurbinWatsonFromTheFile) {
    struct Case {
        const char* name;
        const char* body;
        long lag;
        double probability;
    } cases[] = {
        {"lag and probability", "LINR regression durbin-watson probability,array,real,2\n2.0,0.35\n", 2, 0.35},
        {"lag only", "LINR regression durbin-watson probability,array,real,1\n2.9\n", 2, 0},
        {"negative lag", "LINR regression durbin-watson probability,array,real,2\n-3.7,1\n", -3, 1},
        {"huge lag", "LINR regression durbin-watson probability,array,real,2\n1e300,1\n", LONG_MAX, 1},
        {"not a number", "LINR regression durbin-watson probability,array,real,2\nnan,1\n", 0, 1},
        {"no item", "", 0, 0},
    };
    for (const auto& c : cases) {
        MessageScope messages;
        LoadedRegression l(c.body);
        ASSERT_EQ(0, l.status) << c.name;
        // No case expects -99, so an output the call doesn't write makes the comparison fail.
        long lag = -99;
        double probability = -99;
        l.result->getDurbinWatson(lag, probability);
        EXPECT_EQ(c.lag, lag) << c.name;
        EXPECT_EQ(c.probability, probability) << c.name;
    }
    LoadedRegression none("");
    none.result->setDurbinWatson(4, 0.5);   // creates the array the file lacked
    long lag = 0;
    double probability = 0;
    none.result->getDurbinWatson(lag, probability);
    EXPECT_EQ(4, lag);
    EXPECT_EQ(0.5, probability);
}

TEST(LinearRegressionResult, FittingTableWithoutColumnsIsDropped) {
    MessageScope messages;
    // The header announces five rows of no columns and no data lines follow. The r squared item
    // after it shows that the reader goes straight on to the next header and that dropping the
    // table doesn't fail the load.
    LoadedRegression l("LINR model fitting,table,5,0\nLINR r squared,real,0.5\n");
    ASSERT_EQ(0, l.status);
    EXPECT_EQ(nullptr, l.result->getModelFitting());
    EXPECT_EQ(0.5, l.result->getRSquared());
}

// The sizes must agree with each other: one matrix row per name, five columns per row, and an
// ANOVA matrix of the expected type and shape. Each case breaks one of these rules or the header
// that tells the kind of result.
TEST(LinearRegressionResult, RefusesOtherKindsAndSizesThatDoNotFitWithoutAMessage) {
    struct Case {
        const char* name;
        std::string header;
        std::string body;
    } cases[] = {
        {"another kind", "STAT Statistic result,string,STAT Correlation matrices result\n",
         "LINR r squared,real,0.5\n"},
        {"no header", "", "LINR r squared,real,0.5\n"},
        {"names without a matrix", kRegressionHeader, "LINR matrix names,array,string,2\na,b\n"},
        {"fewer rows than names", kRegressionHeader,
         "LINR matrix names,array,string,2\na,b\nLINR matrix,matrix,real,1,5\n1,2,3,4,5\n"},
        {"four columns", kRegressionHeader, "LINR matrix names,array,string,1\na\nLINR matrix,matrix,real,1,4\n1,2,3,4\n"},
        {"ANOVA of 2 x 5", kRegressionHeader, "LINR ANOVA,matrix,real,2,5\n1,2,3,4,5\n1,2,3,4,5\n"},
        {"ANOVA of another type", kRegressionHeader, "LINR ANOVA,table,3,5\n"},
    };
    for (const auto& c : cases) {
        MessageScope messages;
        // The body comes first and the header second. Tests that pass only a body get a default
        // header.
        LoadedRegression l(c.body, c.header);
        EXPECT_EQ(-2, l.status) << c.name;
        // The caller learns of the refusal from the status alone. This differs from a file that
        // can't be opened, for which load reports message 2038.
        EXPECT_EQ(0, messages.worst()) << c.name;
    }
}

TEST(LinearRegressionResult, PathAndFileFailuresAreReported) {
    MessageScope messages;
    short status = 0;
    // The constructor reports through the status reference, so an empty path is refused before any
    // load or save.
    ZELLinearRegressionResult noPath(status, "", nullptr);
    EXPECT_EQ(-2, status);
    EXPECT_EQ(2024, messages.number());

    // Clears the message of the step before, so that the number checked next can only come from
    // the load.
    messages.restart();
    auto missing = regressionFor("/nonexistent/dir/result.sta");
    EXPECT_EQ(-2, missing->load());
    EXPECT_EQ(2038, messages.number());
    EXPECT_EQ("/nonexistent/dir/result.sta", messages.arg(1));

    messages.restart();
    // The directory doesn't exist, so the file can't be created. Save has message number 2023,
    // where load has 2038.
    EXPECT_EQ(-2, missing->save());
    EXPECT_EQ(2023, messages.number());
}

TEST(LinearRegressionResult, FailedSaveLeavesTheOldFileUnchanged) {
    MessageScope messages;
    TempFile dir("");
    // The object is used for its unique path. Whatever file has that name must go first, because
    // mkdir fails on a name that exists.
    std::remove(dir.path.c_str());
    ASSERT_EQ(0, ::mkdir(dir.path.c_str(), 0700));
    // The name is as long as a name may be, so the new file beside it cannot be made.
    std::string target = dir.path + "/" + std::string(250, 'r');
    writeFile(target, "old contents\r\n");
    auto r = regressionFor(target);
    fill(*r);
    EXPECT_EQ(-2, r->save());
    EXPECT_EQ(2023, messages.number());
    // The old bytes must survive a save that fails, so the target may not be opened for writing or
    // truncated before the new contents are complete.
    EXPECT_EQ("old contents\r\n", readFile(target));
    std::remove(target.c_str());
    // rmdir succeeds only on an empty directory, so this also proves that the failed save left no
    // partial file behind. The target has to be removed first for the same reason.
    EXPECT_EQ(0, ::rmdir(dir.path.c_str()));   // nothing else was left in it
}

TEST(LinearRegressionResult, TracesLoadAndSaveOnlyWhenTracing) {
    TempFile file(".sta"), traceFile(".trc"), messageFile(".msg");
    // Level 0 runs first because both rounds use the same trace file. In the other order, lines
    // written at level 1 could still be there when the file is searched for the absence of any.
    for (long level : {0L, 1L}) {
        ASSERT_EQ(0, ZELMsg::init(nullptr, messageFile.path.c_str(), nullptr, level,
                                  traceFile.path.c_str(), nullptr, nullptr));
        auto r = regressionFor(file.path);
        fill(*r);
        EXPECT_EQ(0, r->save());
        EXPECT_EQ(0, r->load());
        // The message session is ended before the trace file is read, so the search covers what
        // the whole session wrote.
        ZELMsg::exit();
        std::string trace = readFile(traceFile.path);
        for (const char* what : {"Save: ", "End saving: ", "Load: ", "End loading: "}) {
            // The module prefix and the path are part of the searched text, so each of the four
            // phrases has to appear as a line start of its own for this very file.
            bool traced = trace.find(std::string("Statistics: ../statres/zelsrlin: ") + what + file.path) !=
                          std::string::npos;
            EXPECT_EQ(level != 0, traced) << level << " " << what << "\n" << trace;
        }
    }
}

TEST(LinearRegressionResult, EightThreadsWithTheirOwnLocalesLoadAtOnce) {
    // Four files of different results; thread t loads file t % 4 under a
    // locale of its own and must see what one thread alone sees.
    std::vector<std::unique_ptr<TempFile>> files;
    for (int k = 0; k < 4; ++k) {
        files.push_back(std::make_unique<TempFile>(".sta"));
        // Each file differs in three values that contain its number: file 2 has r squared 2.5, the
        // name v2 and the statistic 2.75. A value that strays between threads therefore shows
        // which file it came from.
        writeFile(files.back()->path, std::string(kRegressionHeader) + "LINR r squared,real," + std::to_string(k) +
                                          ".5\nLINR matrix names,array,string,1\nv" + std::to_string(k) +
                                          "\nLINR matrix,matrix,real,1,5\n1.25," + std::to_string(k) +
                                          ".75,3,4,5\nEnd of linear regression result,int,0\n");
    }
    // Puts the load status and the three telling values into one string, for file 2 "0 2.500000 v2
    // 2.750000", so that a single comparison covers them all.
    auto summary = [&files](int k) {
        auto r = regressionFor(files[static_cast<size_t>(k)]->path);
        short status = r->load();
        return std::to_string(status) + " " + std::to_string(r->getRSquared()) + " " +
               r->getVariables()->matrixName(0) + " " + std::to_string(r->getVariables()->statistic(0, 1));
    };
    std::vector<std::string> alone;
    {
        // The expected strings are made before any thread starts, in a message scope that ends
        // before the threads open theirs.
        MessageScope messages;
        for (int k = 0; k < 4; ++k) alone.push_back(summary(k));
    }
    const char* languages[][2] = {{"de", "DE"}, {"en", "US"}, {"fr", "FR"}, {"ja", "JP"}};
    // Sized before the threads start, so each thread writes an element of its own and the vector
    // never grows. No lock is needed, and the strings are compared only after the join.
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. The other captures are
        // references, which stay valid since all threads are joined before the function ends.
        threads.emplace_back([&, t]() {
            MessageScope messages;
            (void)ZELString::setDefaultLocale(languages[t % 4][0], languages[t % 4][1]);
            // Threads t and t + 4 share both the file and the language, so the same file is also
            // read by two threads at once. The string of the last round is the one that is kept.
            for (int round = 0; round < 5; ++round) seen[static_cast<size_t>(t)] = summary(t % 4);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(alone[static_cast<size_t>(t % 4)], seen[static_cast<size_t>(t)]) << t;
}

}  // namespace zel_linear_regression_result_test
