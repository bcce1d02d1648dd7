// tests/bindings/predict/zel_orapredict_test_util.h
// Helpers of the Oracle value-prediction tests: the library orapredict as
// the agent loads it, its procedures, and calls of them through the
// stand-in's statement driver.
#ifndef ZEL_ORAPREDICT_TEST_UTIL_H
#define ZEL_ORAPREDICT_TEST_UTIL_H

#include <dlfcn.h>

#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oracle/zel_ora_context.h"
#include "platform/oci/oci_host.h"
#include "platform/oci/oci_procedures.h"
#include "tests/oracle/zel_ora_test_util.h"

namespace orapredicttest {

// The procedures of an Oracle scoring library that the tests call (every
// such library exports them all); all null when the library does not load.
struct Library {
    void* handle = nullptr;
    ZELOraImportFileProc impRegFileE = nullptr;
    ZELOraImportClobProc impRegModel = nullptr;
    ZELOraImportFileProc impClasFileE = nullptr;
    ZELOraImportClobProc impClasModel = nullptr;
    ZELOraImportFileProc impClusFileE = nullptr;
    ZELOraImportClobProc impClusModel = nullptr;
    ZELOraApplyProc applyRegModel = nullptr;
    ZELOraApplyCharProc applyRegModelAppAsChar = nullptr;
    ZELOraApplyProc applyClasModel = nullptr;
    ZELOraApplyCharProc applyClasModelAppAsChar = nullptr;
    ZELOraApplyCharProc applyClusModelAppAsChar = nullptr;
    ZELOraModelAttributeProc getClusterModelType = nullptr;
    ZELOraNumberGetterProc getPredValue = nullptr;
    ZELOraNumberGetterProc getRBFRegionID = nullptr;
    ZELOraNumberGetterProc getUpperQuant = nullptr;
    ZELOraNumberGetterProc getLowerQuant = nullptr;
    ZELOraNumberGetterProc getClusterID = nullptr;
    ZELOraNumberGetterProc getClusScore = nullptr;
    ZELOraNumberGetterProc getClusterID2 = nullptr;
    ZELOraNumberGetterProc getClusScore2 = nullptr;
    ZELOraNumberGetterProc getClusConf = nullptr;
    ZELOraNumberGetterProc getConfidence = nullptr;
    ZELOraTextGetterProc getPredClass = nullptr;
    ZELOraConstantProc apply = nullptr;
};

template <class T>
T symbol(void* handle, const char* name) {
    return reinterpret_cast<T>(dlsym(handle, name));
}

template <class T>
void findProcedure(void* handle, T& procedure, const char* name) {
    procedure = symbol<T>(handle, name);
}

// Opens the Oracle library at path as the agent loads it, RTLD_GLOBAL beside
// oraappdata which the test programs link, and finds its procedures.
inline Library loadLibrary(const char* path) {
    Library l;
    l.handle = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    if (l.handle == nullptr) return l;
    findProcedure(l.handle, l.impRegFileE, "impRegFileE");
    findProcedure(l.handle, l.impRegModel, "impRegModel");
    findProcedure(l.handle, l.impClasFileE, "impClasFileE");
    findProcedure(l.handle, l.impClasModel, "impClasModel");
    findProcedure(l.handle, l.impClusFileE, "impClusFileE");
    findProcedure(l.handle, l.impClusModel, "impClusModel");
    findProcedure(l.handle, l.applyRegModel, "applyRegModel");
    findProcedure(l.handle, l.applyRegModelAppAsChar, "applyRegModelAppAsChar");
    findProcedure(l.handle, l.applyClasModel, "applyClasModel");
    findProcedure(l.handle, l.applyClasModelAppAsChar, "applyClasModelAppAsChar");
    findProcedure(l.handle, l.applyClusModelAppAsChar, "applyClusModelAppAsChar");
    findProcedure(l.handle, l.getClusterModelType, "getClusterModelType");
    findProcedure(l.handle, l.getPredValue, "getPredValue");
    findProcedure(l.handle, l.getRBFRegionID, "getRBFRegionID");
    findProcedure(l.handle, l.getUpperQuant, "getUpperQuant");
    findProcedure(l.handle, l.getLowerQuant, "getLowerQuant");
    findProcedure(l.handle, l.getClusterID, "getClusterID");
    findProcedure(l.handle, l.getClusScore, "getClusScore");
    findProcedure(l.handle, l.getClusterID2, "getClusterID2");
    findProcedure(l.handle, l.getClusScore2, "getClusScore2");
    findProcedure(l.handle, l.getClusConf, "getClusConf");
    findProcedure(l.handle, l.getConfidence, "getConfidence");
    findProcedure(l.handle, l.getPredClass, "getPredClass");
    findProcedure(l.handle, l.apply, "apply");
    return l;
}

// orapredict, loaded once for the process.
inline const Library& library() {
    static const Library lib = loadLibrary(ZEL_ORAPREDICT_PATH);
    return lib;
}

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string column(const char* name, const std::string& value) {
    return "<column name=\"" + std::string(name) + "\">" + value + "</column>";
}

// A row of the Iris regression's predictors; a null value leaves its column out.
inline std::string irisRow(const char* sepalLength, const char* sepalWidth,
                           const char* petalLength, const char* species) {
    std::string text;
    if (sepalLength) text += column("sepal_length", sepalLength);
    if (sepalWidth) text += column("sepal_width", sepalWidth);
    if (petalLength) text += column("petal_length", petalLength);
    if (species) text += column("species", species);
    return text;
}

// A number getter's value as text, "NULL" when it gives none.
inline std::string numberOf(ZELOraNumberGetterProc getter, OCITestSession& session,
                            const std::string& result, OCIInd resultInd = 0) {
    OCICallRecord r = session.runOneCall([&](OCIExtProcContext* c, int) {
        OCIInd indicator = -5;
        OCINumber* n = getter(c, result.c_str(), static_cast<int>(result.size()), resultInd,
                              &indicator);
        return OCIProcedureResult{OCIProcedureResult::Kind::number, n, 0, indicator};
    });
    EXPECT_EQ("", r.fault);
    EXPECT_TRUE(r.raised.empty()) << r.raised.front().text;
    if (r.indicator == -1) return "NULL";
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(17);
    text << r.number;
    return text.str();
}

// The stored model of a PMML text imported with impRegModel (or another
// import of a CLOB); "" after a failure.
inline std::string importClob(ZELOraImportClobProc import, const std::string& pmml,
                              OCICallRecord* record = nullptr) {
    OCITestSession session;
    OCILobLocator* clob = session.makeClob(pmml);
    OCICallRecord r = session.runOneCall([&](OCIExtProcContext* c, int) {
        OCIInd indicator = -5;
        OCILobLocator* blob = import(c, clob, 0, &indicator);
        return OCIProcedureResult{OCIProcedureResult::Kind::locator, blob, 0, indicator};
    });
    EXPECT_EQ("", r.fault);
    if (record != nullptr) *record = r;
    return r.indicator == 0 ? r.lobBytes : std::string();
}

// The stored model of a file imported with impRegFileE (or another file
// import); "" after a failure.
inline std::string importFile(ZELOraImportFileProc import, const std::string& path,
                              OCICallRecord* record = nullptr) {
    OCITestSession session;
    OCICallRecord r = session.runOneCall([&](OCIExtProcContext* c, int) {
        OCIInd indicator = -5;
        OCILobLocator* blob =
            import(c, path.c_str(), static_cast<int>(path.size()), 0, nullptr, 0, -1, &indicator);
        return OCIProcedureResult{OCIProcedureResult::Kind::locator, blob, 0, indicator};
    });
    EXPECT_EQ("", r.fault);
    if (record != nullptr) *record = r;
    return r.indicator == 0 ? r.lobBytes : std::string();
}

// One call of an apply...AppAsChar procedure with a model locator and a row
// text (null row: a NULL row).
inline OCIProcedureResult applyTextWith(ZELOraApplyCharProc apply, OCIExtProcContext* c, OCILobLocator* model,
                                        const char* row, OCIInd modelInd = 0) {
    OCIInd indicator = -5;
    int length = -5;
    char* text = apply(c, model, modelInd, row, row == nullptr ? 0 : static_cast<int>(std::strlen(row)),
                       row == nullptr ? -1 : 0, &indicator, &length);
    return OCIProcedureResult{OCIProcedureResult::Kind::text, text, length, indicator};
}

// One call of applyRegModelAppAsChar.
inline OCIProcedureResult applyText(OCIExtProcContext* c, OCILobLocator* model,
                                    const char* row, OCIInd modelInd = 0) {
    return applyTextWith(library().applyRegModelAppAsChar, c, model, row, modelInd);
}

// A statement of one call of the apply procedure per row, with one model.
inline std::vector<OCICallRecord> applyRowsWith(ZELOraApplyCharProc apply, OCITestSession& session,
                                                OCILobLocator* model, const std::vector<std::string>& rows) {
    return session.runStatement(static_cast<int>(rows.size()), [&](OCIExtProcContext* c, int i) {
        return applyTextWith(apply, c, model, rows[i].c_str());
    });
}

// The procedures that every Oracle scoring library exports, and nothing else.
inline const std::set<std::string>& procedures() {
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

// The names that a shared library's dynamic symbol table defines (nm -D),
// _init and _fini left out; listed false when nm gave nothing.
inline std::set<std::string> definedDynamicSymbols(const std::string& path, bool& listed) {
    std::set<std::string> defined;
    listed = false;
    FILE* nm = popen(("nm -D --defined-only " + path + " 2>/dev/null").c_str(), "r");
    if (nm == nullptr) return defined;
    char line[512];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        listed = true;
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t blank = text.rfind(' ');
        const std::string name = blank == std::string::npos ? text : text.substr(blank + 1);
        if (name.rfind("_init", 0) == 0 || name.rfind("_fini", 0) == 0 || name.empty()) continue;
        defined.insert(name);
    }
    pclose(nm);
    return defined;
}

// Checks that the library at path exports every procedure, none of the
// hidden names, and (where nm is installed) nothing else.
inline void expectExportsExactlyTheProcedures(const char* path, std::initializer_list<const char*> hidden) {
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    ASSERT_EQ(28u, procedures().size());
    for (const std::string& name : procedures()) EXPECT_NE(nullptr, dlsym(lib, name.c_str())) << name;
    for (const char* name : hidden) EXPECT_EQ(nullptr, dlsym(lib, name)) << name;
    EXPECT_EQ(0, dlclose(lib));
    bool listed = false;
    const std::set<std::string> defined = definedDynamicSymbols(path, listed);
    if (listed) {
        EXPECT_EQ(procedures(), defined) << path;
    }
}

// The session's object (made by whichever library of the session).
inline const ContextObject* sessionObject(const OCITestSession& session) {
    return static_cast<const ContextObject*>(session.contextValue(CTX_KEY_SESSION));
}

// memoryFree of the application-data library frees the session's object and
// every engine in it: nothing is raised and nothing stays live at the end.
inline void expectMemoryFreeEndsTheSession(OCITestSession& session) {
    OCICallRecord freed = session.runOneCall([](OCIExtProcContext* c, int) {
        memoryFree(c);
        return OCIProcedureResult{};
    });
    EXPECT_TRUE(freed.raised.empty());
    EXPECT_EQ(nullptr, sessionObject(session));
    EXPECT_EQ("", session.end());
}

// A statement of two calls with a model of another family: the first call
// raises the library's wrong-family error (its "ORA-2000n: " prefix), the
// second finds no engine (20007); both give NULL.
inline void expectWrongFamilyThenNoEngine(const std::vector<OCICallRecord>& records, const char* wrongFamily) {
    ASSERT_EQ(2u, records.size());
    const char* expected[] = {wrongFamily, "ORA-20007: "};
    for (int i : {0, 1}) {
        ASSERT_EQ(1u, records[i].raised.size()) << i;
        EXPECT_EQ(0u, records[i].raised[0].text.rfind(expected[i], 0)) << records[i].raised[0].text;
        EXPECT_EQ(-1, records[i].indicator) << i;
    }
}

// The file import refuses the old result file with the error of the prefix.
inline void expectImportRefused(ZELOraImportFileProc import, const std::string& path, const char* error) {
    OCICallRecord refused;
    EXPECT_EQ("", importFile(import, path, &refused)) << path;
    ASSERT_EQ(1u, refused.raised.size()) << path;
    EXPECT_EQ(0u, refused.raised[0].text.rfind(error, 0)) << refused.raised[0].text;
}

// The file import refuses the old result file: one error raised, its text
// ("E<number> %1=<file> %2=<line> ...") holding `number` and, for a line
// above 0, the file and that line.
inline void expectOldResultRefused(ZELOraImportFileProc import, const std::string& path, long number, long line,
                                   const char* what) {
    OCICallRecord refused;
    EXPECT_EQ("", importFile(import, path, &refused)) << what;
    ASSERT_EQ(1u, refused.raised.size()) << what;
    const std::string& text = refused.raised[0].text;
    EXPECT_NE(std::string::npos, text.find("E" + std::to_string(number) + " ")) << what << ": " << text;
    // The conversion check names the line as its second argument, a damaged
    // line's 2038 after the file.
    const std::string named = number == 2038 ? "%1=" + path + "  (line " + std::to_string(line) + ")"
                                             : "%1=" + path + " %2=" + std::to_string(line) + " ";
    if (line > 0) {
        EXPECT_NE(std::string::npos, text.find(named)) << what << ": " << text;
    }
}

}  // namespace orapredicttest

#endif
