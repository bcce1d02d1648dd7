// What escapes a function's code at the database boundary: memory
// exhaustion keeps SQLSTATE 38920; any other exception gives 38900 with
// message 2530 (the function's name and the exception's text) in the message
// text and the error log, and a null result.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_diagnostics.h"
#include "platform/nbx/nbx_driver.h"
#include "platform/nbx/nbx_host.h"
#include "tests/engines/zel_engine_fault.h"
#include "tests/udf/zel_apply_test_util.h"
#include "tests/udf/zel_fake_engines.h"
#include "tests/udf/zel_udf_test_util.h"
#include "udf/zel_apply.h"
#include "udf/zel_model_import.h"
#include "udf/zel_result_getters.h"
#include "stored/zel_stored_model.h"

namespace zel_boundary_failures_test {

// Makes one call of each kind of database function while a failure is injected at the boundary,
// and checks what the caller and the error log get to see. boundaries() only builds the calls; the
// test runs each one three times, under an exception, under memory exhaustion and without a
// failure, so every call has to set up its own frame and arguments anew. Two more tests call the
// boundary wrapper directly and let the engine throw in the middle of a statement. The model text
// here is what the file import reads.
const char* const kTreeModel =
    "<?xml version=\"1.0\"?><PMML version=\"1.1\"><DataDictionary><DataField name=\"c\" "
    "optype=\"categorical\"/></DataDictionary><TreeModel modelName=\"t\"><MiningSchema>"
    "<MiningField name=\"c\" usageType=\"predicted\"/></MiningSchema></TreeModel></PMML>";

std::string storedModel() {
    std::u16string name = u"m", text = u"<PMML/>";
    size_t length = 0;
    unsigned char* bytes = zelNewStoredModel(4, 7, name.data(), name.size(), text.data(), text.size(), length);
    std::string model(reinterpret_cast<char*>(bytes), length);
    // The caller owns the array; the string above has its own copy by now.
    delete[] bytes;
    return model;
}

class BoundaryFailures : public UdfTest {
protected:
    // Clears injected runtime failures before the next test and requires that no engine handle is
    // still open, which also covers the statements whose calls threw.
    void TearDown() override {
        nbxClearFaults();
        EXPECT_EQ(0, gFakeOpenHandles.load());
        UdfTest::TearDown();
    }
};

// One call of each kind of function, with the name that its reports carry.
struct Boundary {
    const char* function;
    // Expected inside message 2530 and in the log. The apply, import and model name functions
    // report a fixed DM_ name; the two getters report NBXTEST.FUNCTION.
    const char* name;
    // Run later by the test, while its InjectedFault is alive. A call made while the list is being
    // built would miss the failure.
    std::function<NBXCallRecord()> call;
};

std::vector<Boundary> boundaries() {
    std::vector<Boundary> all;
    all.push_back({"apply (locators)", "DM_applyClasModel", [] {
                       ApplyStatement s;
                       s.models = {storedModel()};
                       s.rows = {"a"};
                       // The statement runs to its final call, so its engine is closed, but only
                       // the record of the first call is returned.
                       return runApply(udf_applyClassifMdl, s).front();
                   }});
    all.push_back({"apply (values)", "DM_applyClusModel", [] {
                       ApplyStatement s;
                       // The clustering function gets the same kind 4 model, and without a failure
                       // it must give a result for it.
                       s.models = {storedModel()};
                       s.rows = {"a"};
                       return runApplyF(udf_applyClusterMdlF, s).front();
                   }});
    all.push_back({"file import", "DM_impClasFile", [] {
                       // TMPDIR is read when the call runs, not when the list is built. The stream
                       // is a temporary and closes at the end of its statement, so the file is
                       // complete before the import opens it.
                       const std::string path = std::string(std::getenv("TMPDIR")) + "/tree.pmml";
                       std::ofstream(path) << kTreeModel;
                       NBXCallFrame frame;
                       sqludf_locator result = -1;
                       // The path is given and the encoding is null, which matches the null
                       // pointer passed for it below.
                       NBXCallRecord r = nbxRunOneCall(frame, {0, NBX_NULL}, [&](NBXCallFrame& f,
                                                                                const sqludf_nullind* ind,
                                                                                sqludf_call_type, int) {
                           udf_impClassifFileE(path.c_str(), nullptr, &result, &ind[0], &ind[1], &f.resultIndicator,
                                               f.sqlstate(), f.functionName, f.specificName, f.message(),
                                               f.dbinfo());
                       });
                       // A locator exists only after a successful import. After a failure there is
                       // nothing to drop.
                       if (r.resultIndicator == NBX_NOT_NULL) nbxDropLocator(result);
                       return r;
                   }});
    all.push_back({"model name", "DM_impRegFile", [] {
                       // The frame is made with the size of a model name, because the function
                       // writes the name straight into the frame's result buffer.
                       NBXCallFrame frame(NBX_MODEL_NAME_SIZE);
                       NBXLobValue model(storedModel());
                       return nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                            sqludf_call_type, int) {
                           udf_getRegressModelNameF(model.get(), f.result(), &ind[0], &f.resultIndicator,
                                                    f.sqlstate(), f.functionName, f.specificName, f.message(),
                                                    f.dbinfo());
                       });
                   }});
    all.push_back({"text getter", "NBXTEST.FUNCTION", [] {
                       NBXCallFrame frame(NBX_GETTER_TEXT_SIZE);
                       return nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                            sqludf_call_type, int) {
                           udf_getPredClass("<ClassID>a</ClassID>", f.result(), &ind[0], &f.resultIndicator,
                                            f.sqlstate(), f.functionName, f.specificName, f.message());
                       });
                   }});
    all.push_back({"number getter", "NBXTEST.FUNCTION", [] {
                       NBXCallFrame frame;
                       double value = -1;
                       // Read before the call, while the hook still shows whether the test has a
                       // failure in force; the expected value depends on it.
                       const bool faulty = zelEngineFaultHook.load() != nullptr;
                       NBXCallRecord r = nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                                       sqludf_call_type, int) {
                           udf_getClassifConf("<Confidence>0.5</Confidence>", &value, &ind[0], &f.resultIndicator,
                                              f.sqlstate(), f.functionName, f.specificName, f.message());
                       });
                       // The value starts at -1, so 0.0 after a failure shows that the function
                       // set its output instead of leaving the caller's old number there.
                       EXPECT_EQ(faulty ? 0.0 : 0.5, value);
                       return r;
                   }});
    return all;
}

TEST_F(BoundaryFailures, AnExceptionIsMessage2530AndMemoryKeeps38920) {
    for (const Boundary& b : boundaries()) {
        SCOPED_TRACE(b.function);
        NBXCallRecord failed;
        {
            InjectedFault fault("boundary", EngineFault::exception);
            failed = b.call();
        }
        EXPECT_EQ("", failed.fault);
        EXPECT_EQ(NBX_NULL, failed.resultIndicator);
        EXPECT_EQ("38900", failed.sqlstate);
        const std::string text = std::string("E2530 %1=") + b.name + " %2=injected failure ";
        // The expected text is cut at the length the message can hold, so a longer function name
        // would still compare equal.
        EXPECT_EQ(text.substr(0, NBX_MESSAGE_TEXT_LEN), failed.message);
        const std::string log = readFile(errorLog());
        // The log has the finished sentence with name and exception text filled in, while the
        // message text above carries the number and the bare parameters.
        EXPECT_NE(std::string::npos, log.find(std::string("The call ") + b.name + " failed: injected failure."))
            << log;

        NBXCallRecord exhausted;
        {
            InjectedFault fault("boundary", EngineFault::memory);
            exhausted = b.call();
        }
        EXPECT_EQ(NBX_NULL, exhausted.resultIndicator);
        EXPECT_EQ("38920", exhausted.sqlstate);

        // Without a fault the same call succeeds: nothing of the failure stays.
        EXPECT_EQ(NBX_NOT_NULL, b.call().resultIndicator);
        ZELMsg::exit();
        // Removed after each kind of function. Both getters report the same name, so an entry left
        // by the first would satisfy the search made for the second.
        std::remove(errorLog().c_str());
    }
}

// The boundary routes what the body writes for a person watching to the
// trace, so no function that uses it can write to the server's streams; the
// thread's route is back when it ends, after an exception too.
TEST_F(BoundaryFailures, TheBoundaryRoutesNotesToTheTraceWhileTheBodyRuns) {
    ZELDiagnosticCapture capture;   // where the thread's notes go outside
    for (bool throws : {false, true}) {
        sqludf_nullind indicator = NBX_NOT_NULL;
        char sqlstate[NBX_SQLSTATE_SIZE] = "00000";
        char message[NBX_MESSAGE_TEXT_SIZE] = "";
        // Called directly with a small body, so the test depends on no particular database
        // function. The exception must not leave this call: it arrives as SQLSTATE 38900 instead.
        zelNbxBoundary("DM_noted", &indicator, sqlstate, message, [&] {
            zelDiagnostic("note of the body");
            if (throws) throw std::runtime_error("after the note");
        });
        EXPECT_EQ(throws ? "38900" : "00000", std::string(sqlstate));
    }
    // Neither run may have reached the capture, including the one that threw after writing its
    // note.
    EXPECT_EQ("", capture.text());
    // A note written now has to arrive in the capture, which shows that the thread's former route
    // was put back after both runs.
    zelDiagnostic("outside");
    EXPECT_EQ("outside", capture.text());
    ZELMsg::exit();
}

// An engine that throws while scoring: that row fails with 2530, the
// statement still closes its engine.
TEST_F(BoundaryFailures, AnEngineThatThrowsFailsItsRowWithItsText) {
    ApplyStatement s;
    s.models = {storedModel()};
    // The row in the middle throws, so the engine is already open from a good row and must still
    // be closed at the final call; TearDown counts the handles.
    s.rows = {"a", "throw", "b"};
    auto records = runApply(udf_applyClassifMdl, s);
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ("00000", records[0].sqlstate);
    EXPECT_EQ("38900", records[1].sqlstate);
    EXPECT_EQ(NBX_NULL, records[1].resultIndicator);
    EXPECT_EQ("E2530 %1=DM_applyClasModel %2=the test engine threw ", records[1].message);
    EXPECT_EQ("", records[3].fault);
}

}  // namespace zel_boundary_failures_test
