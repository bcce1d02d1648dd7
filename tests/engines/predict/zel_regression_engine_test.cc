// tests/engines/predict/zel_regression_engine_test.cc
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engines/predict/zel_regression_model.h"
#include "tests/engines/predict/zel_regression_test_support.h"
#include "tests/engines/zel_engine_fault.h"

namespace zel_regression_engine_test {

using namespace regressiontest;

// intercept 1.0; x: 2.0 (exponent 1, mean 4), 0.5 (exponent 2, mean 10),
// 7.0 at exponent 0; c: "A" 1.5, "B" -2.0.
const std::string kModel = pmml(
    "<DataField name=\"x\"/><DataField name=\"c\"/>",
    table("1.0",
          "<NumericPredictor name=\"x\" exponent=\"1\" coefficient=\"2.0\" mean=\"4\"/>"
          "<NumericPredictor name=\"x\" exponent=\"2\" coefficient=\"0.5\" mean=\"10\"/>"
          "<NumericPredictor name=\"x\" exponent=\"0\" coefficient=\"7.0\" mean=\"1\"/>"
          "<CategoricalPredictor name=\"c\" value=\"A\" coefficient=\"1.5\"/>"
          "<CategoricalPredictor name=\"c\" value=\"B\" coefficient=\"-2.0\"/>"));

// Holds one open model for the length of a scope. The members get their defaults before the
// constructor body runs, so handle and status are defined even if open fails, and freeing a null
// handle returns 0. Check status before calling fetch, which reads through handle.
struct Handle {
    explicit Handle(const std::string& text) { status = open(text, &handle); }
    ~Handle() { EXPECT_EQ(0, zelRegressionModelFree(handle)); }
    // Scores one row; checks the status and the untouched fields.
    ZELModelPredictedValue fetch(const std::string& rowString) {
        ZELModelPredictedValue* result = nullptr;
        EXPECT_EQ(0, zelRegressionModelFetch(handle, rowString.c_str(), &result));
        // The result lies inside the handle, and the next fetch overwrites it. That is why this
        // function returns a copy.
        EXPECT_EQ(&handle->result, result);
        // A regression fills only the predicted value. The quantiles and the region stay at -1
        // with their flags at 0.
        EXPECT_EQ(0, result->lowerQuantileSet);
        EXPECT_EQ(0, result->upperQuantileSet);
        EXPECT_EQ(0, result->regionIdSet);
        EXPECT_EQ(-1.0, result->lowerQuantile);
        EXPECT_EQ(-1.0, result->upperQuantile);
        EXPECT_EQ(-1, result->regionId);
        return *result;
    }
    ZELRegressionHandle* handle = nullptr;
    short status = -1;
};

TEST(RegressionEngine, ScoresRows) {
    MessageScope messages;
    Handle h(kModel);
    ASSERT_EQ(0, h.status);
    struct Case {
        const char* label;
        std::string row;
        // For x = 3 the sum is 1.0 + 2.0 * 3 + 0.5 * 9 = 11.5; the 7.0 at exponent 0 adds nothing.
        // If x is missing, each term takes its own mean in place of the power: 2.0 * 4 = 8 and 0.5
        // * 10 = 5, not 0.5 * 4 * 4.
        double value;
    } cases[] = {
        {"x = 3", row({{"x", "3"}}), 11.5},
        {"x missing: the mean terms", row({{"c", "A"}}), 1.0 + 8.0 + 5.0 + 1.5},
        {"x = 0 contributes 0", row({{"x", "0"}}), 1.0},
        {"A", row({{"x", "0"}, {"c", "A"}}), 2.5},
        {"B", row({{"x", "1"}, {"c", "B"}}), 1.0 + 2.5 - 2.0},
        {"case matters", row({{"x", "0"}, {"c", "a"}}), 1.0},
        {"unlisted value", row({{"x", "0"}, {"c", "Z"}}), 1.0},
        {"x = -2", row({{"x", "-2"}}), 1.0 - 4.0 + 2.0},
    };
    for (const auto& c : cases) {
        ZELModelPredictedValue r = h.fetch(c.row);
        EXPECT_EQ(1, r.predictedValueSet) << c.label;
        // Compared without a tolerance, which works because these coefficients, inputs and sums
        // have exact binary forms.
        EXPECT_EQ(c.value, r.predictedValue) << c.label;
    }
}

TEST(RegressionEngine, GivesNoValueForARowWithoutPredictorValues) {
    MessageScope messages;
    Handle h(kModel);
    ASSERT_EQ(0, h.status);
    // One row is empty and the other holds only a field the model does not know. A single known
    // field would already be enough for a value.
    for (const std::string& r : {std::string("<row></row>"), row({{"other", "1"}})}) {
        ZELModelPredictedValue v = h.fetch(r);
        EXPECT_EQ(0, v.predictedValueSet) << r;
        // DBL_MIN fills the place of the missing value, but the flag is what says that there is
        // none. The literal on the next line pins the same double in digits.
        EXPECT_EQ(DBL_MIN, v.predictedValue) << r;
        EXPECT_EQ(2.2250738585072014e-308, v.predictedValue) << r;
    }
    // A row the feeder rejects: 7504 as information, no value, status 0.
    messages.restart();
    ZELModelPredictedValue rejected = h.fetch("");
    EXPECT_EQ(0, rejected.predictedValueSet);
    EXPECT_EQ(DBL_MIN, rejected.predictedValue);
    std::vector<std::string> reported = messages.reported();
    // Stops here if nothing was reported, since back() needs an element. Only the last message is
    // compared, so others may come before it.
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ("7504 (I)", reported.back());
    // The next good row scores again.
    EXPECT_EQ(11.5, h.fetch(row({{"x", "3"}})).predictedValue);
}

TEST(RegressionEngine, InterceptOnlyModelPredictsItsIntercept) {
    MessageScope messages;
    Handle h(pmml("", table("4.25", "")));
    ASSERT_EQ(0, h.status);
    // The same empty row that gives no value above gives one here: with no predictors nothing is
    // missing, and the intercept is the whole sum.
    ZELModelPredictedValue r = h.fetch("<row></row>");
    EXPECT_EQ(1, r.predictedValueSet);
    EXPECT_EQ(4.25, r.predictedValue);
}

TEST(RegressionEngine, FailedOpenKeepsNothing) {
    struct Case {
        const char* label;
        std::string text;
        // The messages from first to last. The one before the two closing 7506 names the cause,
        // and it is compared together with the last; the 2497 at the head of the second list is
        // not.
        std::vector<std::string> messages;
    } cases[] = {
        {"no intercept",
         pmml("", "<RegressionTable><NumericPredictor name=\"x\" exponent=\"1\" coefficient=\"1\"/></RegressionTable>"),
         {"7509 (E)", "7506 (E)", "7506 (E)"}},
        {"not PMML", "<?xml version=\"1.0\"?><nothing", {"2497 (E)", "7507 (E)", "7506 (E)", "7506 (E)"}},
        {"exponent 200",
         pmml("", table("1", "<NumericPredictor name=\"x\" exponent=\"200\" coefficient=\"1\"/>")),
         {"7505 (E)", "7506 (E)", "7506 (E)"}},
    };
    for (const auto& c : cases) {
        MessageScope messages;
        // Starts as a pointer that is not null, so the null below proves that a failed open wrote
        // to it.
        ZELRegressionHandle* handle = reinterpret_cast<ZELRegressionHandle*>(&messages);   // overwritten
        EXPECT_EQ(-2, open(c.text, &handle)) << c.label;
        EXPECT_EQ(nullptr, handle) << c.label;
        std::vector<std::string> reported = messages.reported();
        ASSERT_GE(reported.size(), 2u) << c.label;
        EXPECT_EQ(c.messages.back(), reported.back()) << c.label;
        EXPECT_EQ(c.messages[c.messages.size() - 3], reported[reported.size() - 3]) << c.label;
    }
    MessageScope messages;
    ZELRegressionHandle* handle = nullptr;
    // A null document of length 0 must end like any other failed open, with -2 and a null handle.
    EXPECT_EQ(-2, zelRegressionModelOpenDefault(nullptr, 0, 0, nullptr, &handle));
    EXPECT_EQ(nullptr, handle);
    // The destructor of Handle relies on this when its open has failed.
    EXPECT_EQ(0, zelRegressionModelFree(nullptr));
}

// Failures inside open and fetch leave this call's own message and status,
// never the previous row's; memory runs out with the statistics message.
TEST(RegressionEngine, EachInjectedFailureReportsItsOwnMessage) {
    for (const EngineFaultCase& c : engineFaultCases(7219)) {
        SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.message));
        MessageScope messages;
        short status = 0;
        if (std::string(c.where) == "open") {
            // The fault acts while this object lives, and here that covers the open itself.
            InjectedFault fault(c.where, c.fault);
            ZELRegressionHandle* handle = nullptr;
            status = open(kModel, &handle);
            EXPECT_EQ(nullptr, handle);
        } else {
            Handle h(kModel);
            ASSERT_EQ(0, h.status);
            // A good fetch first leaves a value and a set flag in the handle. Only then does the 0
            // checked below show that the failing fetch cleared the earlier row's result.
            h.fetch(row({{"x", "3"}}));
            // Set after the open and the good fetch, so that neither meets the fault. Being
            // declared after h, it is also destroyed before h, and the model is freed without it.
            InjectedFault fault(c.where, c.fault);
            ZELModelPredictedValue* result = nullptr;
            status = zelRegressionModelFetch(h.handle, row({{"x", "3"}}).c_str(), &result);
            // Even a failed fetch hands out the result, so a caller can read the flag whatever the
            // status is.
            ASSERT_NE(nullptr, result);
            EXPECT_EQ(0, result->predictedValueSet);
        }
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.message, messages.number());
        // The status of the call and the severity of its gravest message share one scale and have
        // to agree.
        EXPECT_EQ(c.status, messages.worst());
    }
}

TEST(RegressionModel, ReversesThePredictorOrderOfTheDocument) {
    MessageScope messages;
    std::string text = pmml("", table("0", "<NumericPredictor name=\"p\" exponent=\"1\" coefficient=\"1\"/>"
                                           "<NumericPredictor name=\"q\" exponent=\"1\" coefficient=\"1\"/>"));
    std::string bytes = stored(text);
    // The block points into bytes, which has to outlive the load.
    ZELDMemData block{bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr};
    ZELRegressionModel model;
    ASSERT_EQ(0, model.load(&block, nullptr));
    ASSERT_EQ(2, model.predictorCount());
    EXPECT_STREQ("q", model.predictorName(0).c_str());
    // Field and predictor share one index: both give "q" at 0, the last predictor of the document.
    EXPECT_STREQ("q", model.field(0)->name);
    EXPECT_STREQ("p", model.field(1)->name);
}

TEST(RegressionEngine, HandlesOnManyThreadsGiveTheSingleThreadResults) {
    const std::string second = pmml("<DataField name=\"x\"/><DataField name=\"c\"/>", table("-1", "<NumericPredictor name=\"x\" exponent=\"3\" coefficient=\"0.25\"/>"
                                                     "<CategoricalPredictor name=\"c\" value=\"B\" coefficient=\"8\"/>"));
    const std::string models[2] = {kModel, second};
    std::vector<std::string> rows;
    for (int i = 0; i < 50; ++i) {
        // x runs from -3.5 to 3.5 in seven values, and c is "B" in every third row. Since 7 and 3
        // have no common factor, the 50 rows meet all 21 combinations.
        rows.push_back(row({{"x", std::to_string(i % 7 - 3) + ".5"}, {"c", i % 3 ? "A" : "B"}}));
    }
    rows.push_back("<row></row>");
    std::vector<double> expected[2];
    for (int m = 0; m < 2; ++m) {
        MessageScope messages;
        Handle h(models[m]);
        // The expected values come from this thread alone, before the others start, and through
        // the same calls they will use.
        for (const auto& r : rows) expected[m].push_back(h.fetch(r).predictedValue);
    }
    // One slot for each thread, so no lock is needed. The threads only count, and the checks are
    // made on the main thread after the joins.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and stays alive until the joins.
        threads.emplace_back([&, t] {
            ZELRegressionHandle* handle = nullptr;
            if (open(models[t % 2], &handle) != 0) {
                // A failed open is marked with -1, which no count of wrong values can equal.
                failures[t] = -1;
                return;
            }
            for (int pass = 0; pass < 200; ++pass) {
                for (size_t i = 0; i < rows.size(); ++i) {
                    ZELModelPredictedValue* r = nullptr;
                    zelRegressionModelFetch(handle, rows[i].c_str(), &r);
                    // Exact comparison is right here, as the same inputs go through the same
                    // arithmetic. The last row has no value and must give DBL_MIN on both sides.
                    if (r->predictedValue != expected[t % 2][i]) ++failures[t];
                }
            }
            zelRegressionModelFree(handle);
        });
    }
    // The slots may be read only after the joins, which make the threads' writes visible here.
    for (auto& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(0, failures[t]) << t;
}

// Statements open one model at the same time: every open on every thread
// succeeds and scores as on one thread (ScoresRows: x 1 and c "B"), with its
// own messaging and without.
TEST(RegressionEngine, OpensTheSameDocumentOnEightThreadsAtOnce) {
    const std::string row0 = row({{"x", "1"}, {"c", "B"}});
    // x = 1 gives 2.0 + 0.5 and "B" takes 2.0 away, so the sum is 1.5.
    const double expected = 1.0 + 2.5 - 2.0;
    constexpr int kThreads = 8, kOpens = 40;
    // A thread's text stays empty as long as it succeeds; otherwise it describes its first
    // failure.
    std::vector<std::string> failures(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // A pointer, because only threads with an even number get a scope, and it has to be
            // made on the thread it serves.
            std::unique_ptr<MessageScope> messages;
            if (t % 2 == 0) messages = std::make_unique<MessageScope>();
            // Each thread reports in and then waits until all eight have done so. Without this the
            // early ones could finish their opens before the last had started.
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            // Ends at the first failure, so that its text is not overwritten by a later one.
            for (int i = 0; i < kOpens && failures[t].empty(); ++i) {
                ZELRegressionHandle* handle = nullptr;
                const short opened = open(kModel, &handle);
                ZELModelPredictedValue* r = nullptr;
                // Tested before the fetch, which is thus never called with a null handle.
                if (opened != 0 || handle == nullptr) {
                    failures[t] = "open " + std::to_string(opened) + " at " + std::to_string(i) +
                                  (messages ? " message " + std::to_string(messages->number()) : "");
                } else if (zelRegressionModelFetch(handle, row0.c_str(), &r) != 0 || r->predictedValue != expected) {
                    failures[t] = "fetch at " + std::to_string(i);
                }
                // Also frees the handle after a failed fetch; a failed open leaves nothing to
                // free.
                if (handle != nullptr) (void)zelRegressionModelFree(handle);
            }
        });
    }
    for (auto& t : threads) t.join();
    // Comparing whole vectors shows the texts of all threads at once when one of them fails.
    EXPECT_EQ(std::vector<std::string>(kThreads), failures);
}

// The same in new processes, where the threads' opens are the process's
// first: what is made once for the process (on first use, by whichever
// thread comes first) must not disturb the others' reading.
TEST(RegressionEngine, OpensTheSameDocumentOnEightThreadsAsTheFirstOpensOfTheProcess) {
    constexpr int kProcesses = 20;
    std::vector<int> statuses;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        // The child goes straight on to execl, which replaces the process image. Nothing this
        // process has already set up is carried over, so the opens there really are the first.
        if (pid == 0) {
            // With the sharding variables inherited, the child could find its one test assigned to
            // another shard, run nothing and still exit with 0.
            unsetenv("GTEST_SHARD_INDEX");
            unsetenv("GTEST_TOTAL_SHARDS");
            // On Linux this path is the running test program itself, so the child runs the same
            // build; the name after it is only its argv[0].
            execl("/proc/self/exe", "engines_predict_tests",
                  "--gtest_filter=RegressionEngine.OpensTheSameDocumentOnEightThreadsAtOnce", "--gtest_brief=1",
                  static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers copied from the parent,
            // and 127 shows up below as a failure.
            _exit(127);
        }
        int status = -1;
        // Waits for each child before the next fork, so the processes run one after another and
        // only the threads within one compete.
        waitpid(pid, &status, 0);
        // A child ended by a signal gets 128 plus its number, as in a shell: 11 becomes 139 and
        // cannot pass for success.
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    EXPECT_EQ(std::vector<int>(kProcesses, 0), statuses);
}

TEST(NbpredictLibrary, ExportsTheEntryPointsOnly) {
    // RTLD_NOW resolves the symbols at once, so an unresolved function fails here and not at its
    // first call. RTLD_LOCAL keeps the library's names from serving other lookups.
    void* library = dlopen(ZEL_NBPREDICT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    using Open = short (*)(const void*, long, int, const char*, ZELLangContext*, ZELRegressionHandle**);
    using Fetch = short (*)(ZELRegressionHandle*, const char*, ZELModelPredictedValue**);
    using Free = short (*)(ZELRegressionHandle*);
    // The functions are called through the addresses found in the library, so its own copy is
    // tested and not the code linked into this program.
    auto openModel = reinterpret_cast<Open>(dlsym(library, "zelRegressionModelOpen"));
    auto fetch = reinterpret_cast<Fetch>(dlsym(library, "zelRegressionModelFetch"));
    auto release = reinterpret_cast<Free>(dlsym(library, "zelRegressionModelFree"));
    ASSERT_NE(nullptr, openModel);
    ASSERT_NE(nullptr, fetch);
    ASSERT_NE(nullptr, release);
    EXPECT_NE(nullptr, dlsym(library, "zelRegressionModelOpenDefault"));
    // Three mangled C++ methods and one plain function. dlsym on a handle searches the library's
    // dependencies as well, so they must not offer these names either.
    for (const char* hidden : {"_ZN18ZELRegressionTable14addNumericTermERK9ZELStringlddd",
                               "_ZN18ZELRegressionModel5scoreEPKc", "_ZN19ZELCoefficientTable3setEid",
                               "zelStatAlloc"}) {
        EXPECT_EQ(nullptr, dlsym(library, hidden)) << hidden;
    }
    {
        MessageScope messages;
        std::string bytes = stored(kModel);
        ZELRegressionHandle* handle = nullptr;
        ASSERT_EQ(0, openModel(bytes.data(), static_cast<long>(bytes.size()), 0, nullptr, nullptr, &handle));
        ZELModelPredictedValue* result = nullptr;
        EXPECT_EQ(0, fetch(handle, row({{"x", "3"}}).c_str(), &result));
        // Read before the release, because the result is part of the handle.
        EXPECT_EQ(11.5, result->predictedValue);
        EXPECT_EQ(0, release(handle));
    }
    // Comes last, since the handle had to be released by code that lives in the library.
    EXPECT_EQ(0, dlclose(library));
}

}  // namespace zel_regression_engine_test
