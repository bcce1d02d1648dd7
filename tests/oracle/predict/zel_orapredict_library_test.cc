// The shared library orapredict: what it exports, and its procedures beside
// those of oraappdata in one process.
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "libs/oraappdata/oraappdata.h"
#include "tests/oracle/predict/zel_orapredict_test_util.h"

namespace zel_orapredict_library_test {

using namespace orapredicttest;

// Checks the library from two sides. The export test compares this list with the library in both
// directions: each listed name must resolve through dlsym, and the names nm prints must equal the
// list. The session test then runs scoring, row building and freeing as successive calls of one
// session. That order matters, since the final check that the session object is gone means
// something only after scoring has used the session.
const std::set<std::string>& procedures() {
    static const std::set<std::string> names = {
        "impClusFileE", "impClasFileE", "impRegFileE", "impClusModel", "impClasModel",
        "impRegModel", "getClusMdlName", "getClasMdlName", "getRegMdlName", "getClusterModelType",
        "applyClusModel", "applyClasModel", "applyRegModel", "applyClusModelAppAsChar",
        "applyClasModelAppAsChar", "applyRegModelAppAsChar", "getClusterID", "getClusterID2",
        "getRBFRegionID", "getClusScore", "getClusScore2", "getClusConf", "getConfidence",
        "getPredValue", "getUpperQuant", "getLowerQuant", "getPredClass", "apply",
    };
    return names;
}

TEST(OrapredictLibrary, ExportsExactlyTheProcedures) {
    // RTLD_NOW resolves undefined functions at load, so a missing one fails here with a dlerror
    // text rather than at a later call.
    void* lib = dlopen(ZEL_ORAPREDICT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    // A set drops duplicates, so a name entered twice in place of another would make the count
    // fall below 28.
    ASSERT_EQ(28u, procedures().size());
    for (const std::string& name : procedures()) EXPECT_NE(nullptr, dlsym(lib, name.c_str())) << name;
    // A lookup by handle searches the library and its dependencies, not the whole program, so
    // memoryFree must be absent here although oraappdata, linked into this program, provides it.
    for (const char* hidden : {"zelApplyAnyModel", "zelModelOpen", "zelModelFetch", "zelPredictEngines",
                               "zelRegressionModelOpen", "zelOraReleaseEngines", "memoryFree",
                               "zelGetIntResult"}) {
        EXPECT_EQ(nullptr, dlsym(lib, hidden)) << hidden;
    }
    EXPECT_EQ(0, dlclose(lib));
    // The dynamic symbol table defines nothing else (nm -D, where installed).
    FILE* nm = popen("nm -D --defined-only " ZEL_ORAPREDICT_PATH " 2>/dev/null", "r");
    // popen starts a shell, so the pipe exists even when nm does not; that shows only in the exit
    // status from pclose.
    ASSERT_NE(nullptr, nm);
    std::set<std::string> defined;
    char line[512];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // The name is what follows the last blank: "0000000000001a20 T applyRegModel" gives
        // applyRegModel.
        const size_t blank = text.rfind(' ');
        const std::string name = blank == std::string::npos ? text : text.substr(blank + 1);
        // _init and _fini come from the toolchain's start files, not from the library's sources.
        if (name.rfind("_init", 0) == 0 || name.rfind("_fini", 0) == 0 || name.empty()) continue;
        defined.insert(name);
    }
    // Skips only when nm failed and printed no usable name; the dlsym checks above have run by
    // then.
    if (pclose(nm) != 0 && defined.empty()) GTEST_SKIP() << "nm is not installed";
    EXPECT_EQ(procedures(), defined);
}

class OrapredictBesideOraappdata : public zel_ora_test::OraTest {};

TEST_F(OrapredictBesideOraappdata, EachLibraryOfTheProcessAnswersWithItsOwnBinding) {
    ASSERT_NE(nullptr, library().applyRegModel) << dlerror();
    const std::string model =
        importClob(library().impRegModel, fileText(ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml"));
    ASSERT_FALSE(model.empty());
    OCITestSession session;
    OCILobLocator* blob = session.makeBlob(model);
    const std::string row = irisRow("5.1", "3.5", "1.4", "Iris-setosa");
    OCICallRecord scored = session.runOneCall([&](OCIExtProcContext* c, int) {
        return applyText(c, blob, row.c_str());
    });
    EXPECT_EQ("<predVal>0.2396860931318309</predVal>", scored.text);
    // oraappdata (linked into this program) builds a row and frees what
    // orapredict made, with orapredict's release.
    OCILobLocator* out = session.makeClob("");
    OCICallRecord built = session.runOneCall([&](OCIExtProcContext* c, int) {
        // Starts at a value that is neither 0 (not null) nor -1 (null), so either one in the
        // result was set by the call.
        OCIInd indicator = -5;
        OCILobLocator* r = impApplData_1(c, row.c_str(), static_cast<int>(row.size()), 0, out, 0,
                                         &indicator);
        return OCIProcedureResult{OCIProcedureResult::Kind::locator, r, 0, indicator};
    });
    EXPECT_EQ(row, built.lobBytes);
    // Runs after scoring and building, in the same session, so that there is an object to free;
    // the session must then hold none.
    OCICallRecord freed = session.runOneCall([](OCIExtProcContext* c, int) {
        memoryFree(c);
        return OCIProcedureResult{};
    });
    EXPECT_TRUE(freed.raised.empty());
    EXPECT_EQ(nullptr, sessionObject(session));
    EXPECT_EQ("", session.end());
}

}  // namespace zel_orapredict_library_test
