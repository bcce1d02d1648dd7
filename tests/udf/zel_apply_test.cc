// Tests of the apply functions' call protocol and of the classification
// binding, with the test engine of zel_fake_engines.h, run through the
// stand-in's statement driver.
#include "udf/zel_apply.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_msg.h"
#include "tests/udf/zel_apply_test_util.h"
#include "tests/udf/zel_fake_engines.h"
#include "tests/udf/zel_udf_test_util.h"
#include "udf/zel_apply_scratchpad.h"
#include "udf/zel_binding.h"
#include "udf/zel_result_getters.h"
#include "stored/zel_stored_model.h"
#include "udf/zel_udf_messages.h"

namespace zel_apply_test {

// Runs whole statements of the classification apply functions against a test engine and checks
// what each call leaves behind. An ApplyStatement holds models, rows, null indicators and hooks;
// runApply or runApplyF turns it into one call per row plus a final call, and returns one record
// per call. The helpers here build the model bytes and read a record back through the result
// getters. The calls of a statement share one scratchpad: the first call that has both a model and
// a row opens the engine there, later calls score with it, and the final call releases it.
std::u16string units(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A stored model of the kind with a text of its own (the engine reads any).
std::string stored(int16_t kind, const std::string& text = "<PMML/>", const std::string& name = "m",
                   uint32_t time = 7) {
    std::u16string n = units(name), t = units(text);
    size_t length = 0;
    unsigned char* bytes = zelNewStoredModel(kind, time, n.data(), n.size(), t.data(), t.size(), length);
    // The bytes hold binary header fields and UTF-16 text, so zero bytes occur inside them; the
    // length must be given, or the copy would end at the first zero.
    std::string model(reinterpret_cast<char*>(bytes), length);
    // The array belongs to the caller and was handed out as an array, so it is freed with delete[]
    // once the string has its copy.
    delete[] bytes;
    return model;
}

// Reads the class out of a result string with the getter itself, so apply and getter are tested as
// a pair. The record's result indicator goes in as the getter's input indicator: a null apply
// result comes back as the text NULL. The getter's own SQLSTATE is not checked here.
std::string label(const NBXCallRecord& r) {
    char text[NBX_GETTER_TEXT_SIZE] = "";
    sqludf_nullind in = r.resultIndicator, out = 0;
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
    udf_getPredClass(r.result.c_str(), text, &in, &out, sqlstate, "f", "s", message);
    return out == NBX_NULL ? "NULL" : text;
}

// Works like label() for the confidence, with -1 standing for a null; the value also starts at -1,
// so a getter that wrote nothing cannot pass for a real confidence.
double confidence(const NBXCallRecord& r) {
    double value = -1;
    sqludf_nullind in = r.resultIndicator, out = 0;
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
    udf_getClassifConf(r.result.c_str(), &value, &in, &out, sqlstate, "f", "s", message);
    return out == NBX_NULL ? -1 : value;
}

class Apply : public UdfTest {
protected:
    // Runs after every test, so an engine handle left open by a statement fails the test that
    // leaked it. Injected runtime failures are cleared as well, or they would strike in the next
    // test.
    void TearDown() override {
        EXPECT_EQ(0, gFakeOpenHandles.load());
        nbxClearFaults();
        UdfTest::TearDown();
    }
    // Each record must have an empty fault text. This is separate from the SQLSTATE: a call that
    // properly reports an error, such as 38900, still has to pass here.
    static void expectClean(const std::vector<NBXCallRecord>& records) {
        for (const NBXCallRecord& r : records) EXPECT_EQ("", r.fault);
    }
};

TEST_F(Apply, ScoresEveryRowAndReleasesEverythingAtTheFinalCall) {
    // Counted before runApply makes its own locators. runApply drops those again, so an equal
    // count at the end shows that the apply function kept none of the locators it made itself.
    size_t before = nbxLiveLocators();
    ApplyStatement s;
    s.models = {stored(4, "<PMML version=\"1.1\"/>")};
    s.rows = {"a", "bb", "ccc"};
    bool closed = false;
    // The hook sees the scratchpad between calls. With three rows the indexes run from 0, the
    // first call, to 3, the final call, which is why release is looked for at 3.
    s.afterCall = [&](int i, NBXCallFrame& f) {
        ZELApply_Scratchpad* pad = zelApplyScratchpad(f.scratchpad());
        if (i == 0) {
            EXPECT_EQ(4, pad->engineKind);
            EXPECT_NE(nullptr, pad->treeHandle);
            EXPECT_NE(nullptr, pad->langContext);
            EXPECT_EQ(static_cast<int32_t>(36 + 2 + 22), pad->savedLength);
        }
        if (i == 3) {
            // The result is carried out in a flag that starts false, so the test also fails if the
            // final call never happens.
            closed = pad->langContext == nullptr && pad->savedModel == nullptr &&
                     pad->treeHandle == nullptr;
        }
    };
    auto records = runApply(udf_applyClassifMdl, s);
    ASSERT_EQ(4u, records.size());
    expectClean(records);
    // The test engine answers a row with the row's own text as the class, and the confidences
    // expected are 0.01, 0.02 and 0.03. A result left over from an earlier row would therefore
    // differ in both.
    const char* rows[] = {"a", "bb", "ccc"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("00000", records[i].sqlstate) << records[i].message;
        EXPECT_EQ("", records[i].message);
        EXPECT_EQ(0, records[i].resultIndicator);
        EXPECT_EQ(rows[i], label(records[i]));
        EXPECT_DOUBLE_EQ(0.01 * (i + 1), confidence(records[i]));
    }
    EXPECT_EQ(0, records[3].resultIndicator);
    EXPECT_TRUE(closed);
    // The engine must have been given exactly the text that was put into the stored model, without
    // header or name.
    EXPECT_EQ("<PMML version=\"1.1\"/>", fakeLastOpenedText());
    EXPECT_EQ(before, nbxLiveLocators());
}

TEST_F(Apply, ValueFormScoresLikeTheLocatorForm) {
    ApplyStatement s;
    s.models = {stored(4)};
    // The warning row is included so that the two forms are compared on a warning SQLSTATE too,
    // not just on plain successes.
    s.rows = {"a", "warn", "bb"};
    auto byLocator = runApply(udf_applyClassifMdl, s);
    auto byValue = runApplyF(udf_applyClassifMdlF, s);
    // The sizes must agree before the loop, since it indexes both vectors with one counter.
    ASSERT_EQ(byLocator.size(), byValue.size());
    expectClean(byValue);
    for (size_t i = 0; i < byValue.size(); ++i) {
        EXPECT_EQ(byLocator[i].result, byValue[i].result) << i;
        EXPECT_EQ(byLocator[i].sqlstate, byValue[i].sqlstate) << i;
        EXPECT_EQ(byLocator[i].resultIndicator, byValue[i].resultIndicator) << i;
    }
}

TEST_F(Apply, GivesOneWarningPerStatement) {
    ApplyStatement s;
    s.models = {stored(4)};
    // The second row would raise the same warning again. It has to come back with 00000 and no
    // message, because the statement has already given its warning on the first row.
    s.rows = {"warn", "warn", "a"};
    auto records = runApply(udf_applyClassifMdl, s);
    expectClean(records);
    EXPECT_EQ("01H00", records[0].sqlstate);
    EXPECT_EQ("W8651 ", records[0].message.substr(0, 6));
    // A warning does not cost the row its result: the indicator stays 0 and the class can be read.
    EXPECT_EQ(0, records[0].resultIndicator);
    EXPECT_EQ("warn", label(records[0]));
    for (int i : {1, 2}) {
        EXPECT_EQ("00000", records[i].sqlstate) << i;
        EXPECT_EQ("", records[i].message) << i;
        EXPECT_EQ(0, records[i].resultIndicator) << i;
    }
}

TEST_F(Apply, NullModelOrRowGivesANullResultAndTheFinalCallStillCloses) {
    const sqludf_nullind N = NBX_NULL;
    struct Case {
        const char* what;
        // Indexed by call, then model before row. An empty entry leaves that call without nulls,
        // so {{}, {0, N}} makes only the row of the second call null.
        std::vector<std::vector<sqludf_nullind>> nulls;
        std::vector<std::string> labels;   // per scoring call
    } cases[] = {
        {"null model on the first call", {{N, 0}}, {"NULL", "b", "c"}},
        {"null row on the first call", {{0, N}}, {"NULL", "b", "c"}},
        {"null row in the middle", {{}, {0, N}}, {"a", "NULL", "c"}},
        {"nulls on the final call", {{}, {}, {}, {N, N}}, {"a", "b", "c"}},
        {"every call null", {{N, N}, {N, 0}, {0, N}, {N, N}}, {"NULL", "NULL", "NULL"}},
    };
    for (const Case& c : cases) {
        ApplyStatement s;
        s.models = {stored(4)};
        s.rows = {"a", "b", "c"};
        s.nulls = c.nulls;
        bool untouched = false;
        s.afterCall = [&](int i, NBXCallFrame& f) {
            // The scratchpad is only expected to be untouched where the first call has a null. In
            // the other cases that call opens the engine and fills it.
            if (i != 0 || c.nulls[0].empty()) return;
            // Compared byte by byte over the whole structure. A first call that saved anything
            // despite the null would leave a half-open state, and the next call with both
            // arguments could no longer open the engine from scratch.
            const char* data = f.scratchpad()->data;
            untouched = std::all_of(data, data + sizeof(ZELApply_Scratchpad),
                                    [](char b) { return b == 0; });
        };
        auto records = runApply(udf_applyClassifMdl, s);
        expectClean(records);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(c.labels[i], label(records[i])) << c.what << " " << i;
            EXPECT_EQ("00000", records[i].sqlstate) << c.what << " " << i;
        }
        // The final call returns no row, so its indicator stays 0 even when both of its arguments
        // are null.
        EXPECT_EQ(0, records[3].resultIndicator) << c.what;
        if (!c.nulls[0].empty()) {
            EXPECT_TRUE(untouched) << c.what;
        }
        // Checked per case as well as in TearDown, so that a leaked handle is reported with the
        // case that caused it.
        EXPECT_EQ(0, gFakeOpenHandles.load()) << c.what;
    }
}

TEST_F(Apply, RefusesWhatIsNotAStoredModelOfThisLibrary) {
    std::string bad = stored(4);
    // Only the first four bytes change, so the length and all other header fields are still valid
    // and the magic alone causes the refusal.
    bad.replace(0, 4, "XXXX");
    struct Case {
        const char* what;
        std::string model;
        const char* sqlstate;
    } cases[] = {
        {"header magic", bad, "38914"},
        {"too short", "ZEL", "38914"},
        {"clustering kind", stored(10), "38902"},
        {"neural kind, engine not in this build", stored(7), "38902"},
        // The failed open's handle is freed at the final call, never fetched with.
        {"engine open fails", stored(4, "<PMML fail-open/>"), "38900"},
    };
    for (const Case& c : cases) {
        ApplyStatement s;
        s.models = {c.model};
        s.rows = {"a", "b"};
        bool released = false;
        s.afterCall = [&](int i, NBXCallFrame& f) {
            // With two rows, index 2 is the final call. It has to leave no language context even
            // though the statement never had a working engine.
            if (i == 2) released = zelApplyScratchpad(f.scratchpad())->langContext == nullptr;
        };
        auto records = runApply(udf_applyClassifMdl, s);
        expectClean(records);
        // The first call tells the reason, a different SQLSTATE by case; the row after it gets
        // 38905 in every case, because there is no engine to score with.
        EXPECT_EQ(c.sqlstate, records[0].sqlstate) << c.what;
        EXPECT_EQ(NBX_NULL, records[0].resultIndicator) << c.what;
        EXPECT_FALSE(records[0].message.empty()) << c.what;
        // No engine opened: later rows of the statement are refused.
        EXPECT_EQ("38905", records[1].sqlstate) << c.what;
        EXPECT_EQ(NBX_NULL, records[1].resultIndicator) << c.what;
        EXPECT_EQ(0, records[2].resultIndicator) << c.what;
        EXPECT_TRUE(released) << c.what;
    }
}

TEST_F(Apply, TellsAChangedModelApartByItsHeaderOnly) {
    std::string model = stored(4, "<PMML a=\"1\"/>");
    std::string sameHeader = stored(4, "<PMML a=\"2\"/>");   // same name, kind, time, lengths
    std::string otherTime = stored(4, "<PMML a=\"1\"/>", "m", 8);
    ApplyStatement s;
    // Model i goes with row i here, so the stored model changes in the middle of the statement.
    // The third has time 8 instead of 7, and that difference in the header is enough for 38916.
    s.models = {model, sameHeader, otherTime, model};
    s.rows = {"a", "b", "c", "d"};
    auto records = runApply(udf_applyClassifMdl, s);
    expectClean(records);
    EXPECT_EQ("a", label(records[0]));
    EXPECT_EQ("b", label(records[1]));   // not told apart
    EXPECT_EQ("38916", records[2].sqlstate);
    EXPECT_EQ(NBX_NULL, records[2].resultIndicator);
    // The same model again scores, but the thread has reported an error in
    // this statement: its later statuses are that error.
    EXPECT_EQ("38900", records[3].sqlstate);
    EXPECT_EQ(NBX_NULL, records[3].resultIndicator);

    // A later model value shorter than the saved bytes is a changed model,
    // never read past its end.
    s.models = {model, model.substr(0, 40), model};
    s.rows = {"a", "b", "c"};
    auto values = runApplyF(udf_applyClassifMdlF, s);
    expectClean(values);
    EXPECT_EQ("38916", values[1].sqlstate);
    EXPECT_EQ(NBX_NULL, values[1].resultIndicator);
}

TEST_F(Apply, ReportsFailuresOfTheEngineAndAnOverlongResult) {
    ApplyStatement s;
    s.models = {stored(4)};
    s.rows = {"a", "fail", "b"};
    auto records = runApply(udf_applyClassifMdl, s);
    expectClean(records);
    EXPECT_EQ("a", label(records[0]));
    EXPECT_EQ("38900", records[1].sqlstate);
    EXPECT_EQ("E8651 ", records[1].message.substr(0, 6));
    EXPECT_EQ(NBX_NULL, records[1].resultIndicator);
    // Once the thread has reported an error, later rows of the statement
    // carry it too.
    EXPECT_EQ("38900", records[2].sqlstate);
    EXPECT_EQ("E8651 ", records[2].message.substr(0, 6));

    // A new run has its own frame and scratchpad, so the error of the statement before does not
    // carry over and its first row can score.
    s.rows = {"a", "long:5000"};
    records = runApply(udf_applyClassifMdl, s);
    expectClean(records);
    EXPECT_EQ("38919", records[1].sqlstate);
    EXPECT_NE(std::string::npos, records[1].message.find("4000")) << records[1].message;
    EXPECT_NE(std::string::npos, records[1].message.find("50")) << records[1].message;
    EXPECT_EQ(NBX_NULL, records[1].resultIndicator);
    // An overlong result is not cut to fit: the row has no result text at all.
    EXPECT_EQ("", records[1].result);
    // A result that just fits is written whole.
    std::string fits = "long:" + std::to_string(NBX_APPLY_RESULT_LEN - 60);
    // The number after the colon is the length of the class the engine returns. Leaving 60
    // characters for the markup around it fills the result up to its limit, and label() must give
    // back every character.
    s.rows = {fits};
    auto whole = runApply(udf_applyClassifMdl, s);
    expectClean(whole);
    EXPECT_EQ(0, whole[0].resultIndicator) << whole[0].sqlstate << whole[0].message;
    EXPECT_EQ(NBX_APPLY_RESULT_LEN - 60, label(whole[0]).size());
}

TEST_F(Apply, ReportsInjectedLargeObjectFailuresOnTheFirstAndANormalCall) {
    struct Case {
        const char* what;
        // The failure is armed just before the call with this index, and k then counts the runtime
        // calls of that kind from there. On the first call the model's length is asked first and
        // the row's second, hence k = 2 for the row. An added or reordered large object call in
        // the apply code shifts these numbers.
        int beforeCall;
        NBXRuntimeCall call;
        int k;
        // The SQLSTATE depends on both the code and the runtime call: -3 gives 38801 from a length
        // call but 38802 from a read.
        int code;
        const char* sqlstate;
    } cases[] = {
        {"model length, first call", 0, NBXRuntimeCall::length, 1, -3, "38801"},
        {"model read, first call", 0, NBXRuntimeCall::substr, 1, -3, "38802"},
        {"row length, first call", 0, NBXRuntimeCall::length, 2, -2, "38800"},
        {"header read, first call", 0, NBXRuntimeCall::substr, 3, -4, "38806"},
        {"header read, normal call", 1, NBXRuntimeCall::substr, 1, -3, "38802"},
        {"row length, normal call", 1, NBXRuntimeCall::length, 1, -1, "38806"},
    };
    for (const Case& c : cases) {
        ApplyStatement s;
        s.models = {stored(4)};
        s.rows = {"a", "b", "c"};
        s.beforeCall = [&](int i) {
            if (i == c.beforeCall) nbxInjectResult(c.call, c.k, c.code);
        };
        auto records = runApply(udf_applyClassifMdl, s);
        // Cleared inside the loop so that a failure which was not reached cannot hit the next
        // case.
        nbxClearFaults();
        expectClean(records);
        size_t failed = static_cast<size_t>(c.beforeCall);
        EXPECT_EQ(c.sqlstate, records[failed].sqlstate) << c.what;
        EXPECT_EQ(NBX_NULL, records[failed].resultIndicator) << c.what;
        EXPECT_EQ(0, records[3].resultIndicator) << c.what;
        // Only a failure on a normal call leaves a scored row before it. The row after it carries
        // 38900, since the thread has already reported an error in this statement.
        if (failed == 1) {
            EXPECT_EQ("a", label(records[0])) << c.what;
            EXPECT_EQ("38900", records[2].sqlstate)
                << c.what;
        }
    }
}

TEST_F(Apply, OtherCallTypesDoNothing) {
    NBXCallFrame frame;
    // The pad must be zero as at the start of a statement, because this test makes its single call
    // without the statement driver.
    frame.zeroScratchpad();
    sqludf_locator model = nbxMakeLocator(stored(4)), row = nbxMakeLocator("a");
    auto record = nbxRunOneCall(frame, {0, 0}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                   sqludf_call_type, int) {
        // Replaces the call type that the driver passes in, which the lambda leaves unnamed. With
        // type 2 the function must neither open an engine nor change the SQLSTATE or the
        // indicator.
        sqludf_call_type type = 2;
        udf_applyClassifMdl(&model, &row, f.result(), &ind[0], &ind[1], &f.resultIndicator,
                            f.sqlstate(), f.functionName, f.specificName, f.message(),
                            f.scratchpad(), &type, f.dbinfo());
    });
    EXPECT_EQ(0, record.resultIndicator);
    EXPECT_EQ("00000", record.sqlstate);
    EXPECT_EQ(0, gFakeOpenHandles.load());
    nbxDropLocator(model);
    nbxDropLocator(row);
}

TEST_F(Apply, FetchWithoutAnOpenEngineIsSevere) {
    // Kind 0 is a pad in which no engine was ever set, and 10 is the clustering kind; neither has
    // an open handle. The functions are called directly, so messaging has to be initialized first.
    for (int32_t kind : {0, 10}) {
        ZELApply_Scratchpad pad{};
        pad.engineKind = kind;
        char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
        char result[NBX_APPLY_RESULT_SIZE] = "";
        ASSERT_EQ(0, ZELInitializeMessagingAndTrace("f", &pad, nullptr, nullptr, sqlstate,
                                                    message, nullptr));
        EXPECT_EQ(-3, ZELModelFetch("a", &pad, sqlstate, message, result, sizeof result));
        EXPECT_STREQ("38905", sqlstate);
        EXPECT_EQ(-3, ZELMsg::worstExceptionCode());
        // Closing must succeed without an engine too, since the final call also runs after a
        // failed open.
        EXPECT_EQ(0, ZELModelClose(&pad, sqlstate, message));
        EXPECT_EQ(nullptr, pad.langContext);
    }
}

TEST_F(Apply, StatementsOnEightThreadsScoreAsOne) {
    ApplyStatement s;
    s.models = {stored(4)};
    // Rows 3, 10, 17 and so on up to 45 warn, seven in all, and just the first of them may report
    // it. Warning state shared between threads would move or drop that report and show up in the
    // SQLSTATEs.
    for (int i = 0; i < 50; ++i) s.rows.push_back(i % 7 == 3 ? "warn" : "row" + std::to_string(i));
    auto expected = runApply(udf_applyClassifMdl, s);
    // Sized before the threads start, so each thread writes its own element and no lock is needed.
    // The statement itself is only read.
    std::vector<std::vector<NBXCallRecord>> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads use the value form and even ones the locator form, so both run at the
            // same time and are held to the same expected results.
            got[t] = t % 2 ? runApplyF(udf_applyClassifMdlF, s) : runApply(udf_applyClassifMdl, s);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) {
        ASSERT_EQ(expected.size(), got[t].size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].result, got[t][i].result) << t << " " << i;
            EXPECT_EQ(expected[i].sqlstate, got[t][i].sqlstate) << t << " " << i;
        }
    }
}

TEST_F(Apply, TracesTheModelTextRowsAndResultsByLevel) {
    struct Case {
        const char* level;
        bool model, row, result;
    } cases[] = {{"1", true, false, false}, {"3", true, false, true}, {"4", true, true, true}};
    for (const Case& c : cases) {
        setenv("ZEL_MX_TRACE", "DEFAULT", 1);
        setenv("ZEL_MX_TRACELEVEL", c.level, 1);
        // Removed before each level, or text traced at an earlier level would be found again.
        std::remove(file("zelMXTrace.log").c_str());
        ApplyStatement s;
        s.models = {stored(4, "<PMML traced=\"yes\"/>")};
        s.rows = {"row-text"};
        auto records = runApply(udf_applyClassifMdl, s);
        std::string trace = readFile(file("zelMXTrace.log"));
        EXPECT_EQ(c.model, trace.find("<PMML traced=\"yes\"/>") != std::string::npos) << c.level;
        // The character after the row text matters: the traced result holds the same text followed
        // by a tag, so at level 3 a plain search would take the result for the row.
        EXPECT_EQ(c.row, trace.find("row-text\n") != std::string::npos ||
                         trace.find("row-text\r") != std::string::npos ||
                         trace.find("row-text ") != std::string::npos) << c.level << trace;
        EXPECT_EQ(c.result, trace.find("<ClassID>row-text</ClassID>") != std::string::npos) << c.level;
        EXPECT_EQ("00000", records[0].sqlstate);
    }
}

}  // namespace zel_apply_test
