// What escapes a procedure's code: memory exhaustion is raised as
// ORA-20022; any other exception as ORA-20001 with message 2530 (the SQL
// name and the exception's text), also in the error log; the result is NULL.
// The stand-in throws from one of its functions (ociInjectThrow).
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/oraappdata/oraappdata.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "oracle/zel_ora_errors.h"
#include "oracle/zel_ora_procedures.h"
#include "platform/oci/oci_host.h"
#include "tests/oracle/zel_ora_test_util.h"

namespace zel_ora_boundary_test {

using zel_ora_test::OraTest;

class OraBoundary : public OraTest {
protected:
    // Reads the whole log at the moment of the call. If the file can't be opened, the result is an
    // empty string, so a search in it finds nothing and the test fails there instead of in the
    // reading.
    std::string errorLog() const {
        std::ifstream in(dir / "zelMXError.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// One procedure of each kind with its name in reports; each starts with
// ociepgoe, the first call that the stand-in makes throw.
struct Procedure {
    const char* name;
    std::function<OCIProcedureResult(OCITestSession&, OCIExtProcContext*)> call;
};

// The names must match the reports letter for letter, since the test builds its expected texts
// from them; getClusterID therefore stands without the DM_ of the others.
std::vector<Procedure> procedures() {
    std::vector<Procedure> all;
    all.push_back({"DM_applyClasModel", [](OCITestSession& s, OCIExtProcContext* c) {
                       OCILobLocator* model = s.makeBlob("model");
                       // Starts at 0, so the -1 checked below can only come from the procedure
                       // itself: it proves that the indicator is set to NULL on the way out of the
                       // exception too.
                       OCIInd ind = 0;
                       int length = 0;
                       char* r = applyClasModelAppAsChar(c, model, 0, "<row/>", 6, 0, &ind, &length);
                       EXPECT_EQ(-1, ind);
                       return OCIProcedureResult{OCIProcedureResult::Kind::text, r, length, ind};
                   }});
    all.push_back({"DM_impClasModel", [](OCITestSession& s, OCIExtProcContext* c) {
                       OCILobLocator* pmml = s.makeClob("<PMML/>");
                       OCIInd ind = 0;
                       OCILobLocator* r = impClasModel(c, pmml, 0, &ind);
                       EXPECT_EQ(-1, ind);
                       return OCIProcedureResult{OCIProcedureResult::Kind::locator, r, 0, ind};
                   }});
    all.push_back({"DM_getClasMdlName", [](OCITestSession& s, OCIExtProcContext* c) {
                       OCILobLocator* model = s.makeBlob("model");
                       OCIInd ind = 0;
                       int length = 0;
                       char* r = getClasMdlName(c, model, 0, &ind, &length);
                       EXPECT_EQ(-1, ind);
                       return OCIProcedureResult{OCIProcedureResult::Kind::text, r, length, ind};
                   }});
    all.push_back({"getClusterID", [](OCITestSession&, OCIExtProcContext* c) {
                       OCIInd ind = 0;
                       OCINumber* r = getClusterID(c, "<ClusID1>3</ClusID1>", 20, 0, &ind);
                       EXPECT_EQ(-1, ind);
                       return OCIProcedureResult{OCIProcedureResult::Kind::number, r, 0, ind};
                   }});
    all.push_back({"DM_applData_1", [](OCITestSession& s, OCIExtProcContext* c) {
                       OCILobLocator* row = s.makeClob("");
                       OCIInd ind = 0;
                       OCILobLocator* r = applData_1(c, row, 0, "a", 1, 0, "1", 1, 0, &ind);
                       return OCIProcedureResult{OCIProcedureResult::Kind::locator, r, 0, ind};
                   }});
    all.push_back({"DM_memoryFree", [](OCITestSession&, OCIExtProcContext* c) {
                       // Has no return value and no indicator, so an empty result is handed back
                       // and the raised error is the one sign of the failure.
                       memoryFree(c);
                       return OCIProcedureResult{};
                   }});
    return all;
}

TEST_F(OraBoundary, AnExceptionIsRaisedAs2530AndMemoryAs20022) {
    for (const Procedure& p : procedures()) {
        SCOPED_TRACE(p.name);
        OCITestSession session;
        // The last argument chooses the kind of exception: false throws one with a text, true
        // (further down) throws memory exhaustion. The fault is set after the session is made and
        // hits the first ociepgoe of the call.
        ociInjectThrow(OCIFunction::ociepgoe, 1, false);
        OCICallRecord failed = session.runOneCall([&](OCIExtProcContext* c, int) { return p.call(session, c); });
        EXPECT_EQ("", failed.fault);
        // For DM_memoryFree this is "ORA-20001: E2530 %1=DM_memoryFree %2=injected exception in
        // ociepgoe " with the blank at the end, because a blank follows each argument of a
        // message. The comparison below is exact, so that blank matters.
        const std::string text =
            std::string("ORA-20001: E2530 %1=") + p.name + " %2=injected exception in ociepgoe ";
        EXPECT_EQ(std::vector<OCIRaisedError>({{29400, text}}), failed.raised);
        // The log carries the same failure as a full sentence, whereas the raised text lists only
        // the number and the arguments; the two forms have to be searched for separately.
        EXPECT_NE(std::string::npos,
                  errorLog().find(std::string("The call ") + p.name + " failed: injected exception in ociepgoe."))
            << errorLog();

        // The second failure runs in the same session, so it also shows that the first one left
        // the session usable.
        ociInjectThrow(OCIFunction::ociepgoe, 1, true);
        OCICallRecord exhausted = session.runOneCall([&](OCIExtProcContext* c, int) { return p.call(session, c); });
        EXPECT_EQ(std::vector<OCIRaisedError>({{29400, "ORA-20022: Memory is exhausted"}}), exhausted.raised);
        // Neither failure may leave a session object behind under the session's key; one left here
        // would be taken up by the next statement.
        EXPECT_EQ(nullptr, session.contextValue("01234567"));
        EXPECT_EQ("", session.end());
        // Messaging is ended before its log is removed, so the next procedure starts with a fresh
        // log and the search above can't be met by older reports.
        ZELMsg::exit();
        std::filesystem::remove(dir / "zelMXError.log");
    }
}

// The boundary of every procedure routes what the body writes for a person
// watching to the trace; the thread's route is back when it ends, after an
// exception too.
TEST_F(OraBoundary, TheBoundaryRoutesNotesToTheTraceWhileTheBodyRuns) {
    ZELDiagnosticCapture capture;   // where the thread's notes go outside
    OCITestSession session;
    std::vector<bool> ended;
    // The normal run comes first and the throwing one last, so the check after the loop sees the
    // route as an exception left it.
    for (bool throws : {false, true}) {
        OCICallRecord r = session.runOneCall([&](OCIExtProcContext* c, int) {
            // The boundary answers true when the body runs to its end and false when it caught an
            // exception. The exception stops there: the lambda goes on and returns its result
            // normally.
            ended.push_back(zelOraBoundary(c, "DM_noted", [&] {
                zelDiagnostic("note of the body");
                if (throws) throw std::runtime_error("after the note");
            }));
            return OCIProcedureResult{};
        });
        EXPECT_EQ(throws ? 1u : 0u, r.raised.size());
    }
    EXPECT_EQ((std::vector<bool>{true, false}), ended);
    // The capture belongs to this thread and was in place during both calls, so an empty text
    // means that both notes of the body went elsewhere.
    EXPECT_EQ("", capture.text());
    // Exactly "outside" must arrive: the route is restored after the throwing call, and the
    // earlier notes don't turn up late.
    zelDiagnostic("outside");
    EXPECT_EQ("outside", capture.text());
    EXPECT_EQ("", session.end());
    ZELMsg::exit();
}

}  // namespace zel_ora_boundary_test
