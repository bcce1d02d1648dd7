// The deliverable libraries unload: a database server may close a function
// library and open a new build of it without a restart. After dlclose the
// library and the libraries it pulled in are no longer mapped, a library
// opened again works as the first time, and open-use-close cycles leave
// neither mappings nor allocated memory behind beyond a small bound.
#include <stdlib.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "engines/cluster/zel_demo_clustering_engine.h"
#include "engines/predict/zel_neural_prediction_engine.h"
#include "engines/predict/zel_rbf_engine.h"
#include "engines/predict/zel_regression_engine.h"
#include "kernel/data/zel_data_input.h"
#include "platform/nbx/nbx_udf.h"
#include "platform/oci/oci_host.h"
#include "platform/oci/oci_procedures.h"
#include "tests/libs/zel_unload_support.h"

namespace zel_library_unload_test {

using namespace zel_unload_support;

constexpr int kCycles = 20;
// Growth allowed over the cycles after the first (allocator and loader
// bookkeeping), far below what a library left behind would take.
constexpr long kMappedBound = 512L << 10;
constexpr long kAllocatedBound = 128L << 10;

// Our libraries whose every mapping must be gone after the close.
const std::vector<std::string> kOurLibraries = {"libnbclassify.so", "libzelkernel.so",
                                                 "libtvkcore.so",    "libnbxrds.so",
                                                 "libnbsegment.so",  "libzelstats.so",
                                                 "libociext.so",     "libnbpredict.so",
                                                 "liboraappdata.so", "liborapredict.so",
                                                 "liboraclassify.so", "liborasegment.so"};

std::vector<std::string> stillMapped(const std::vector<std::string>& names) {
    std::vector<std::string> mapped;
    for (const std::string& name : names) {
        if (isMapped(name)) mapped.push_back(name);
    }
    return mapped;
}

// Opens the library, uses it, closes it and finds it and our other libraries
// unmapped, kCycles times; every cycle's results are those of the first, and
// mapped and allocated memory grow within the bounds after the second cycle.
// The results of the first cycle.
template <class Use>
std::vector<std::string> useInCycles(const char* path, Use use) {
    LeakCheckPause pause;
    std::vector<std::string> first;
    long mapped = 0, allocated = 0;
    std::string growth;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        {
            Library library(path);
            EXPECT_TRUE(library.loaded()) << library.loadError();
            if (!library.loaded()) return {"not loaded"};
            std::vector<std::string> results = use(library);
            if (cycle == 0) {
                first = results;
            } else {
                EXPECT_EQ(first, results) << path << " cycle " << cycle;
            }
            EXPECT_EQ(0, library.close()) << path;
        }
        const std::vector<std::string> left = stillMapped(kOurLibraries);
        EXPECT_EQ(std::vector<std::string>{}, left) << path << " cycle " << cycle;
        if (!left.empty()) return first;
        growth += " " + std::to_string(mappedBytes()) + "/" + std::to_string(allocatedBytes());
        if (cycle == 1) {
            mapped = mappedBytes();
            allocated = allocatedBytes();
        }
    }
    if (kSanitized) return first;
    EXPECT_LT(mappedBytes() - mapped, kMappedBound) << path << " mapped/allocated per cycle:" << growth;
    EXPECT_LT(allocatedBytes() - allocated, kAllocatedBound) << path << " mapped/allocated per cycle:" << growth;
    return first;
}

// Every deliverable library (ZEL_UNLOADED_LIBRARIES: paths separated by '|',
// set by CMake) opens and closes alone without staying mapped.
TEST(LibraryUnload, EveryDeliverableLibraryUnmapsAfterItsClose) {
    LeakCheckPause pause;
    std::string all = ZEL_UNLOADED_LIBRARIES;
    size_t from = 0;
    while (from <= all.size()) {
        size_t end = all.find('|', from);
        if (end == std::string::npos) end = all.size();
        const std::string path = all.substr(from, end - from);
        from = end + 1;
        if (path.empty()) continue;
        const std::string name = path.substr(path.rfind('/') + 1);
        for (int cycle = 0; cycle < 2; ++cycle) {
            Library library(path.c_str());
            ASSERT_TRUE(library.loaded()) << library.loadError();
            EXPECT_TRUE(isMapped(name)) << name;
            EXPECT_EQ(0, library.close()) << name;
            EXPECT_EQ(std::vector<std::string>{}, stillMapped(kOurLibraries)) << "after closing " << name;
        }
    }
}

// ---- nbclassify: import the Iris tree and score rows, as the database does ----

using FileImportValue = void (*)(const char*, sqludf_lob*, const sqludf_nullind*, sqludf_nullind*,
                                 char*, const char*, const char*, char*, const sqludf_dbinfo*);
using ApplyValue = void (*)(const sqludf_lob*, const sqludf_lob*, char*, const sqludf_nullind*,
                            const sqludf_nullind*, sqludf_nullind*, char*, const char*, const char*,
                            char*, sqludf_scratchpad*, const sqludf_call_type*, const sqludf_dbinfo*);

// A large-object value with room for `capacity` bytes.
struct LobValue {
    explicit LobValue(size_t capacity) : storage(sizeof(int32_t) + capacity + 8, 0) {
        get()->length = static_cast<int32_t>(capacity);
    }
    explicit LobValue(const std::string& bytes) : LobValue(bytes.size()) {
        std::memcpy(get()->data, bytes.data(), bytes.size());
    }
    sqludf_lob* get() { return reinterpret_cast<sqludf_lob*>(storage.data()); }
    std::string bytes() { return std::string(get()->data, static_cast<size_t>(get()->length)); }
    std::vector<char> storage;
};

sqludf_dbinfo utf8Database() {
    sqludf_dbinfo info{};
    info.codepg = {1208, 0, 1208};
    return info;
}

std::string irisRow(const char* petalLength, const char* petalWidth) {
    return std::string("<row><column name=\"sepal_length\">5.0</column>"
                       "<column name=\"sepal_width\">3.0</column><column name=\"petal_length\">") +
           petalLength + "</column><column name=\"petal_width\">" + petalWidth + "</column></row>";
}

// A statement of an NBX library: the import and apply functions (value
// forms), the model file and the rows.
struct NbxStatement {
    const char* importFunction;
    const char* applyFunction;
    const char* modelFile;
    std::vector<std::string> rows;
};

// Imports the model from its file and scores the rows in one statement; the
// result strings, or the SQLSTATE and message of the first failure.
std::vector<std::string> importAndScore(const Library& library, const NbxStatement& statement) {
    auto import = library.entry<FileImportValue>(statement.importFunction);
    auto apply = library.entry<ApplyValue>(statement.applyFunction);
    if (import == nullptr || apply == nullptr) return {"entry points missing"};
    const sqludf_dbinfo info = utf8Database();
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000";
    char message[NBX_MESSAGE_TEXT_SIZE] = "";
    const sqludf_nullind notNull = NBX_NOT_NULL;
    sqludf_nullind resultIndicator = NBX_NULL;

    LobValue model(size_t{1} << 20);
    import(statement.modelFile, model.get(), &notNull, &resultIndicator,
           sqlstate, "IMPORT", "IMPORT", message, &info);
    if (resultIndicator != NBX_NOT_NULL) return {std::string("import: ") + sqlstate + " " + message};
    LobValue storedModel(model.bytes());

    const std::vector<std::string>& rows = statement.rows;
    std::vector<std::string> results;
    sqludf_scratchpad pad{};
    pad.length = static_cast<int32_t>(NBX_SCRATCHPAD_CAPACITY);
    std::vector<char> result(NBX_APPLY_RESULT_SIZE);
    for (size_t call = 0; call <= rows.size(); ++call) {
        const sqludf_call_type type = call == 0 ? NBX_FIRST_CALL
                                      : call == rows.size() ? NBX_FINAL_CALL
                                                            : NBX_NORMAL_CALL;
        LobValue row(call < rows.size() ? rows[call] : std::string());
        std::strcpy(sqlstate, "00000");
        message[0] = '\0';
        resultIndicator = NBX_NULL;
        apply(storedModel.get(), row.get(), result.data(), &notNull, &notNull, &resultIndicator,
              sqlstate, "APPLY", "APPLY", message, &pad, &type, &info);
        if (std::strcmp(sqlstate, "00000") != 0) return {std::string("apply: ") + sqlstate + " " + message};
        if (type != NBX_FINAL_CALL) results.push_back(result.data());
    }
    return results;
}

TEST(LibraryUnload, NbclassifyScoresUnloadsAndScoresTheSameAfterLoadingAgain) {
    const NbxStatement tree{"udf_impClassifFileF", "udf_applyClassifMdlF", ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml",
                            {irisRow("1.4", "0.2"), irisRow("4.5", "1.5"), irisRow("6.0", "2.5")}};
    std::vector<std::string> first =
        useInCycles(ZEL_NBCLASSIFY_PATH, [&](const Library& library) { return importAndScore(library, tree); });
    ASSERT_EQ(3u, first.size()) << first.front();
    EXPECT_NE(std::string::npos, first[0].find("Iris-setosa")) << first[0];
    EXPECT_NE(std::string::npos, first[2].find("Iris-virginica")) << first[2];
}

// ---- nbsegment and nbpredict: open a stored model, score rows, free it ------

// The stored form of a PMML file of ASCII text, as the database holds it:
// UTF-16 big-endian, with the declaration saying so.
std::string storedModel(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string body = text.str();
    const size_t declarationEnd = body.find("?>");
    if (body.compare(0, 5, "<?xml") == 0 && declarationEnd != std::string::npos) {
        body = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body.substr(declarationEnd + 2);
    }
    std::string bytes;
    for (char c : body) {
        bytes += '\0';
        bytes += c;
    }
    return bytes;
}

// A number with every digit that tells two scores apart.
std::string exact(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Opens the model of `path` through the library's Open entry point, scores
// each row with Fetch and frees the handle; per row the fields of the result
// that `describe` writes, or the status of the first failure.
template <class Handle, class Record, class Describe>
std::vector<std::string> openScoreFree(const Library& library, const char* prefix, const std::string& path,
                                       const std::vector<std::string>& rows, Describe describe,
                                       short freeStatus = 0) {
    using Open = short (*)(const void*, long, int, const char*, ZELLangContext*, Handle**);
    using Fetch = short (*)(Handle*, const char*, Record**);
    using Free = short (*)(Handle*);
    const std::string name = prefix;
    auto open = library.entry<Open>((name + "Open").c_str());
    auto fetch = library.entry<Fetch>((name + "Fetch").c_str());
    auto release = library.entry<Free>((name + "Free").c_str());
    if (open == nullptr || fetch == nullptr || release == nullptr) return {"entry points missing"};
    const std::string model = storedModel(path);
    // No language context: the text's declaration names its encoding (a
    // context holds kernel objects, which this program does not link).
    Handle* handle = nullptr;
    const short opened = open(model.data(), static_cast<long>(model.size()), 0, "", nullptr, &handle);
    if (opened < 0 || handle == nullptr) return {"open: " + std::to_string(opened)};
    std::vector<std::string> results;
    for (const std::string& row : rows) {
        Record* record = nullptr;
        const short status = fetch(handle, row.c_str(), &record);
        results.push_back(status < 0 || record == nullptr ? "fetch: " + std::to_string(status) : describe(*record));
    }
    const short freed = release(handle);
    if (freed != freeStatus) results.push_back("free: " + std::to_string(freed));
    return results;
}

std::vector<std::string> scoreRegression(const Library& library) {
    return openScoreFree<ZELRegressionHandle, ZELModelPredictedValue>(
        library, "zelRegressionModel", ZEL_TEST_DATA_DIR "/engines/predict/linear.pmml",
        {"<row><column name=\"x\">3</column></row>", "<row><column name=\"x\">-1.5</column></row>",
         "<row><column name=\"z\">1</column></row>"},
        [](const ZELModelPredictedValue& r) {
            return exact(r.predictedValue) + " set=" + std::to_string(r.predictedValueSet);
        });
}

std::string describeCluster(const ZELModelAssignedCluster& r) {
    return std::to_string(r.clusterId1Set) + ":" + std::to_string(r.clusterId1) + " " +
           std::to_string(r.clusterId2Set) + ":" + std::to_string(r.clusterId2) + " " + exact(r.score1) + " " +
           exact(r.score2) + " " + exact(r.confidence);
}

std::vector<std::string> scoreClustering(const Library& library) {
    return openScoreFree<ZELDemoClusteringHandle, ZELModelAssignedCluster>(
        library, "zelDemoClusteringModel", ZEL_TEST_DATA_DIR "/results/clustering_type10.pmml",
        {"<column name=\"color\">red</column><column name=\"size\">1</column>"
         "<column name=\"age\">20</column><column name=\"income\">2</column>",
         "<column name=\"color\">blue</column><column name=\"size\">3</column>"
         "<column name=\"age\">80</column><column name=\"income\">9</column>",
         "<column name=\"unknown\">1</column>"},
        describeCluster);
}

// The Kohonen test model: rows at units 2 and 1 of its map.
std::vector<std::string> scoreKohonen(const Library& library) {
    return openScoreFree<ZELNeuralClusteringHandle, ZELModelAssignedCluster>(
        library, "zelNeuralClusteringModel", ZEL_TEST_DATA_DIR "/engines/cluster/kohonen_colours.pmml",
        {"<column name=\"x1\">2.5</column><column name=\"x2\">3</column><column name=\"colour\">blue</column>",
         "<column name=\"x1\">8.75</column><column name=\"x2\">1</column><column name=\"colour\">green</column>"},
        describeCluster);
}

// The neural prediction test model: its network restored from the stream in
// the document (the neural library loaded with the library); free gives 1.
std::vector<std::string> scoreNeuralPrediction(const Library& library) {
    return openScoreFree<ZELNeuralPredictionHandle, ZELModelPredictedValue>(
        library, "zelNeuralPredictionModel", ZEL_TEST_DATA_DIR "/engines/predict/neural_prediction_colours.pmml",
        {"<row><column name=\"x1\">5</column><column name=\"x2\">2</column><column name=\"colour\">green</column></row>",
         "<row><column name=\"x1\">0</column><column name=\"x2\">4</column><column name=\"colour\">blue</column></row>"},
        [](const ZELModelPredictedValue& r) {
            return exact(r.predictedValue) + " set=" + std::to_string(r.predictedValueSet);
        },
        1);
}

// The RBF test model: rows in its leaf regions 4 and 3.
std::vector<std::string> scoreRBF(const Library& library) {
    return openScoreFree<ZELRBFPredictionHandle, ZELModelPredictedValue>(
        library, "zelRBFPredictionModel", ZEL_TEST_DATA_DIR "/engines/predict/rbf_twin.pmml",
        {"<row><column name=\"x\">70</column><column name=\"c\">blue</column><column name=\"d\">3</column></row>",
         "<row><column name=\"x\">10</column><column name=\"c\">red</column><column name=\"d\">1</column></row>"},
        [](const ZELModelPredictedValue& r) {
            return exact(r.predictedValue) + " set=" + std::to_string(r.predictedValueSet) +
                   " region=" + std::to_string(r.regionId);
        });
}

TEST(LibraryUnload, NbpredictScoresUnloadsAndScoresTheSameAfterLoadingAgain) {
    const std::vector<std::string> first = useInCycles(ZEL_NBPREDICT_PATH, [](const Library& library) {
        std::vector<std::string> results = scoreRegression(library);
        for (const std::string& r : scoreNeuralPrediction(library)) results.push_back(r);
        for (const std::string& r : scoreRBF(library)) results.push_back(r);
        return results;
    });
    // y = 2x - 3; a row without x has no prediction.
    ASSERT_EQ(7u, first.size()) << first.front();
    const std::vector<std::string> regression = {"3 set=1", "-6 set=1", exact(DBL_MIN) + " set=0"};
    EXPECT_EQ(regression, std::vector<std::string>(first.begin(), first.begin() + 3));
    // Two rows, two predictions.
    for (size_t row = 3; row < 5; ++row) EXPECT_NE(std::string::npos, first[row].find(" set=1")) << first[row];
    EXPECT_NE(first[3], first[4]);
    EXPECT_NE(std::string::npos, first[5].find(" set=1 region=4")) << first[5];
    EXPECT_NE(std::string::npos, first[6].find(" set=1 region=3")) << first[6];
}

TEST(LibraryUnload, NbpredictImportsAndAppliesUnloadsAndDoesTheSameAfterLoadingAgain) {
    const NbxStatement regression{
        "udf_impRegressFileF", "udf_applyRegressMdlF", ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml",
        {irisRow("1.4", "0.2"), "<row><column name=\"species\">Iris-virginica</column></row>"}};
    // The old result files of the RBF and the neural engine, converted on
    // import.
    const NbxStatement rbf{
        "udf_impRegressFileF", "udf_applyRegressMdlF", ZEL_TEST_DATA_DIR "/engines/predict/rbf_twin_v61.res",
        {"<row><column name=\"x\">70</column><column name=\"c\">blue</column><column name=\"d\">3</column></row>"}};
    const NbxStatement neural{
        "udf_impRegressFileF", "udf_applyRegressMdlF",
        ZEL_TEST_DATA_DIR "/engines/predict/neural_prediction_colours.res",
        {"<row><column name=\"x1\">5</column><column name=\"x2\">2</column><column name=\"colour\">green</column></row>"}};
    const std::vector<std::string> first = useInCycles(ZEL_NBPREDICT_PATH, [&](const Library& library) {
        std::vector<std::string> results = importAndScore(library, regression);
        for (const NbxStatement* s : {&rbf, &neural}) {
            for (const std::string& r : importAndScore(library, *s)) results.push_back(r);
        }
        return results;
    });
    ASSERT_EQ(4u, first.size()) << first.front();
    EXPECT_EQ(0u, first[0].find("<predVal>")) << first[0];
    EXPECT_EQ(0u, first[1].find("<predVal>")) << first[1];
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(std::string::npos, first[2].find("<RegionID>4</RegionID>")) << first[2];
    EXPECT_EQ(0u, first[3].find("<predVal>")) << first[3];
}

TEST(LibraryUnload, NbsegmentScoresUnloadsAndScoresTheSameAfterLoadingAgain) {
    const std::vector<std::string> first = useInCycles(ZEL_NBSEGMENT_PATH, scoreClustering);
    ASSERT_EQ(3u, first.size()) << first.front();
    for (size_t row = 0; row < 2; ++row) EXPECT_EQ(0u, first[row].find("1:")) << first[row];
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(0u, first[2].find("0:-1 0:-1 ")) << first[2];   // no known field: no cluster
}

TEST(LibraryUnload, NbsegmentScoresKohonenModelsUnloadsAndScoresTheSameAgain) {
    const std::vector<std::string> first = useInCycles(ZEL_NBSEGMENT_PATH, scoreKohonen);
    ASSERT_EQ(3u, first.size()) << first.front();
    EXPECT_EQ(0u, first[0].find("1:2 1:")) << first[0];
    EXPECT_EQ(0u, first[1].find("1:1 1:")) << first[1];
    EXPECT_EQ("free: 1", first[2]);   // the neural engines' free answers 1
}

TEST(LibraryUnload, NbsegmentImportsAndAppliesUnloadsAndDoesTheSameAfterLoadingAgain) {
    const NbxStatement kohonen{"udf_impClusterFileF", "udf_applyClusterMdlF", ZEL_EXAMPLES_DIR "/iris/iris_kohonen.pmml",
                               {irisRow("1.4", "0.2"), irisRow("6.0", "2.5")}};
    const std::vector<std::string> first =
        useInCycles(ZEL_NBSEGMENT_PATH, [&](const Library& library) { return importAndScore(library, kohonen); });
    ASSERT_EQ(2u, first.size()) << first.front();
    EXPECT_EQ(0u, first[0].find("<ClusID1>0</ClusID1>")) << first[0];
    EXPECT_EQ(0u, first[1].find("<ClusID1>2</ClusID1>")) << first[1];
}

// ---- ociext: a session reads a large object through the OCI functions -------

// The session class's members as the library exports them, called with the
// session's address first.
using SessionConstruct = void (*)(void* session, OCISessionSettings* settings);
using SessionDestroy = void (*)(void* session);
using SessionMakeBlob = OCILobLocator* (*)(void* session, std::string_view bytes);
using SessionCallContext = OCIExtProcContext* (*)(void* session);
using SessionEndCallContext = void (*)(void* session, OCIExtProcContext* context);
using SessionEnd = std::string (*)(void* session);
using GetHandles = OCIStatus (*)(OCIExtProcContext*, OCIEnv**, OCISvcCtx**, OCIError**);
using LobGetLength = OCIStatus (*)(OCISvcCtx*, OCIError*, OCILobLocator*, OCILen*);
using LobRead = OCIStatus (*)(OCISvcCtx*, OCIError*, OCILobLocator*, OCILen*, OCILen, void*, OCILen, void*,
                              OCICallbackLob, uint16_t, uint8_t);

// Opens a session, makes a BLOB, reads its length and its bytes in a call as a
// procedure does, and ends the session; what each step gave.
// The members of the stand-in's session class that the tests call, found in
// the library or in what it pulled in.
struct SessionEntries {
    explicit SessionEntries(const Library& library)
        : construct(library.entry<SessionConstruct>("_ZN14OCITestSessionC1E18OCISessionSettings")),
          destroy(library.entry<SessionDestroy>("_ZN14OCITestSessionD1Ev")),
          callContext(library.entry<SessionCallContext>("_ZN14OCITestSession14newCallContextEv")),
          endCallContext(library.entry<SessionEndCallContext>(
              "_ZN14OCITestSession14endCallContextEP17OCIExtProcContext")),
          end(library.entry<SessionEnd>("_ZN14OCITestSession3endB5cxx11Ev")) {}
    bool found() const { return construct && destroy && callContext && endCallContext && end; }
    SessionConstruct construct;
    SessionDestroy destroy;
    SessionCallContext callContext;
    SessionEndCallContext endCallContext;
    SessionEnd end;
};

std::vector<std::string> readLargeObject(const Library& library) {
    const SessionEntries entries(library);
    auto construct = entries.construct;
    auto destroy = entries.destroy;
    auto makeBlob = library.entry<SessionMakeBlob>(
        "_ZN14OCITestSession8makeBlobESt17basic_string_viewIcSt11char_traitsIcEE");
    auto callContext = entries.callContext;
    auto endCallContext = entries.endCallContext;
    auto end = entries.end;
    auto handles = library.entry<GetHandles>("ociepgoe");
    auto length = library.entry<LobGetLength>("OCILobGetLength");
    auto read = library.entry<LobRead>("OCILobRead");
    if (!construct || !destroy || !makeBlob || !callContext || !endCallContext || !end || !handles || !length ||
        !read) {
        return {"entry points missing"};
    }
    alignas(OCITestSession) unsigned char session[sizeof(OCITestSession)];
    {
        OCISessionSettings settings;
        construct(session, &settings);
    }
    std::vector<std::string> results;
    const std::string bytes(3000, 'z');
    OCILobLocator* blob = makeBlob(session, bytes);
    OCIExtProcContext* context = callContext(session);
    OCIEnv* env = nullptr;
    OCISvcCtx* svc = nullptr;
    OCIError* err = nullptr;
    results.push_back("handles " + std::to_string(handles(context, &env, &svc, &err)));
    OCILen size = 0;
    const OCIStatus measured = length(svc, err, blob, &size);
    results.push_back("length " + std::to_string(measured) + " " + std::to_string(size));
    std::string buffer(4096, '\0');
    OCILen amount = size;
    const OCIStatus status = read(svc, err, blob, &amount, 1, buffer.data(), static_cast<OCILen>(buffer.size()),
                                  nullptr, nullptr, 0, 0);
    buffer.resize(amount);
    results.push_back("read " + std::to_string(status) + " " + std::to_string(amount) + " " +
                      (buffer == bytes ? "same" : "different"));
    endCallContext(session, context);
    results.push_back("live at end: " + end(session));
    destroy(session);
    return results;
}

TEST(LibraryUnload, OciextServesASessionUnloadsAndServesItAgain) {
    const std::vector<std::string> first = useInCycles(ZEL_OCIEXT_PATH, readLargeObject);
    const std::vector<std::string> expected = {"handles 0", "length 0 3000", "read 0 3000 same", "live at end: "};
    EXPECT_EQ(expected, first);
}

// ---- oraappdata: row strings built into a CLOB, as SQL builds them ----------

using SessionMakeClob = OCILobLocator* (*)(void* session, std::string_view text);
using SessionReadLob = bool (*)(const void* session, const OCILobLocator* locator, std::string& bytes);
using SetNumber = void (*)(OCINumber* number, double value);

// A session of the stand-in (which oraappdata pulled in) in which the
// procedures build a row from a text, append a number column to it, and free
// a session that holds nothing; what each step gave.
std::vector<std::string> buildRowString(const Library& library) {
    const SessionEntries session(library);
    auto makeClob = library.entry<SessionMakeClob>(
        "_ZN14OCITestSession8makeClobESt17basic_string_viewIcSt11char_traitsIcEE");
    auto readLob = library.entry<SessionReadLob>(
        "_ZNK14OCITestSession7readLobEPK13OCILobLocatorRNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
    auto setNumber = library.entry<SetNumber>("_Z12ociSetNumberP9OCINumberd");
    auto fromText = library.entry<ZELOraRowFromTextProc>("impApplData_1");
    auto appendNumber = library.entry<ZELOraAppendNumberProc>("applData_2");
    auto memoryFree = library.entry<ZELOraMemoryFreeProc>("memoryFree");
    if (!session.found() || !makeClob || !readLob || !setNumber || !fromText || !appendNumber ||
        !memoryFree) {
        return {"entry points missing"};
    }
    alignas(OCITestSession) unsigned char state[sizeof(OCITestSession)];
    {
        OCISessionSettings settings;
        session.construct(state, &settings);
    }
    std::vector<std::string> results;
    OCILobLocator* clob = makeClob(state, std::string(100, 'x'));
    const std::string text = "<row><column name=\"a\">x&lt;y</column></row>";
    OCIExtProcContext* context = session.callContext(state);
    OCIInd returned = 7;
    fromText(context, text.data(), static_cast<int>(text.size()), 0, clob, 0, &returned);
    results.push_back("text " + std::to_string(returned));
    OCINumber number;
    setNumber(&number, 2.5);
    appendNumber(context, clob, 0, "b", 1, 0, &number, 0, &returned);
    results.push_back("number " + std::to_string(returned));
    memoryFree(context);   // nothing to free: raised, and nothing else happens
    session.endCallContext(state, context);
    std::string bytes;
    results.push_back(readLob(state, clob, bytes) ? bytes : "unreadable");
    results.push_back("live at end: " + session.end(state));
    session.destroy(state);
    return results;
}

TEST(LibraryUnload, OraappdataBuildsRowsUnloadsAndBuildsThemTheSameAgain) {
    const std::vector<std::string> first = useInCycles(ZEL_ORAAPPDATA_PATH, buildRowString);
    const std::vector<std::string> expected = {
        "text 0", "number 0", "<column name=\"a\">x&lt;y</column><column name=\"b\">2.5</column>",
        "live at end: "};
    EXPECT_EQ(expected, first);
}

// ---- orapredict, oraclassify, orasegment: a model imported into a BLOB, its name, a getter ----

using DescriptorFree = OCIStatus (*)(void* descriptor, uint32_t type);
using NumberValue = double (*)(const OCINumber* number);

// The procedures of one Oracle library's family and what they are given.
struct OracleFamily {
    const char* import;      // a CLOB import
    const char* name;        // the model name attribute
    const char* getter;      // a number getter
    const char* applyText;   // apply...AppAsChar
    const char* pmml;        // the model file
    const char* result;      // a result string for the getter
};

// A session of the stand-in (which the library pulled in) in which the
// procedures import the family's model, read its name back, take a value
// out of a result string, give the constant of `apply`, and pass a NULL row
// by (nothing is kept for the session); what each step gave.
std::vector<std::string> importAndReadBack(const Library& library, const OracleFamily& family) {
    const SessionEntries session(library);
    auto makeClob = library.entry<SessionMakeClob>(
        "_ZN14OCITestSession8makeClobESt17basic_string_viewIcSt11char_traitsIcEE");
    auto makeBlob = library.entry<SessionMakeBlob>(
        "_ZN14OCITestSession8makeBlobESt17basic_string_viewIcSt11char_traitsIcEE");
    auto readLob = library.entry<SessionReadLob>(
        "_ZNK14OCITestSession7readLobEPK13OCILobLocatorRNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
    auto freeDescriptor = library.entry<DescriptorFree>("OCIDescriptorFree");
    auto numberValue = library.entry<NumberValue>("_Z14ociNumberValuePK9OCINumber");
    auto import = library.entry<ZELOraImportClobProc>(family.import);
    auto name = library.entry<ZELOraModelAttributeProc>(family.name);
    auto value = library.entry<ZELOraNumberGetterProc>(family.getter);
    auto seven = library.entry<ZELOraConstantProc>("apply");
    auto applyText = library.entry<ZELOraApplyCharProc>(family.applyText);
    if (!session.found() || !makeClob || !makeBlob || !readLob || !freeDescriptor || !numberValue ||
        !import || !name || !value || !seven || !applyText) {
        return {"entry points missing"};
    }
    std::ifstream in(family.pmml, std::ios::binary);
    std::stringstream pmml;
    pmml << in.rdbuf();
    alignas(OCITestSession) unsigned char state[sizeof(OCITestSession)];
    {
        OCISessionSettings settings;
        session.construct(state, &settings);
    }
    std::vector<std::string> results;
    OCILobLocator* clob = makeClob(state, pmml.str());
    OCIExtProcContext* context = session.callContext(state);
    OCIInd indicator = 7;
    OCILobLocator* blob = import(context, clob, 0, &indicator);
    std::string stored;
    results.push_back("import " + std::to_string(indicator) + " " +
                      (blob != nullptr && readLob(state, blob, stored) ? "read" : "unread"));
    if (blob != nullptr) freeDescriptor(blob, OCI_DTYPE_LOB);
    session.endCallContext(state, context);

    OCILobLocator* model = makeBlob(state, stored);
    context = session.callContext(state);
    int length = 0;
    const char* modelName = name(context, model, 0, &indicator, &length);
    results.push_back(modelName != nullptr ? std::string(modelName, length) : "NULL");
    const std::string result = family.result;
    OCINumber* number = value(context, result.c_str(), static_cast<int>(result.size()), 0, &indicator);
    results.push_back("value " + std::to_string(numberValue(number)));
    results.push_back("apply " + std::to_string(numberValue(seven(context))));
    applyText(context, model, 0, nullptr, 0, -1, &indicator, &length);
    results.push_back("null row " + std::to_string(indicator));
    session.endCallContext(state, context);
    results.push_back("live at end: " + session.end(state));
    session.destroy(state);
    return results;
}

TEST(LibraryUnload, OracleScoringLibrariesImportUnloadAndImportTheSameAgain) {
    struct Case {
        const char* path;
        OracleFamily family;
        const char* modelName;
    } cases[] = {
        {ZEL_ORAPREDICT_PATH,
         {"impRegModel", "getRegMdlName", "getPredValue", "applyRegModelAppAsChar",
          ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml", "<predVal>2.5</predVal>"},
         "iris petal width"},
        {ZEL_ORACLASSIFY_PATH,
         {"impClasModel", "getClasMdlName", "getConfidence", "applyClasModelAppAsChar",
          ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml", "<ClassId>a</ClassId><Confidence>2.5</Confidence>"},
         "iris_tree"},
        {ZEL_ORASEGMENT_PATH,
         {"impClusModel", "getClusMdlName", "getClusScore", "applyClusModelAppAsChar",
          ZEL_TEST_DATA_DIR "/engines/cluster/kohonen_colours.pmml", "<ClusID1>1</ClusID1><Score1>2.5</Score1>"},
         "colours"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> first =
            useInCycles(c.path, [&](const Library& library) { return importAndReadBack(library, c.family); });
        const std::vector<std::string> expected = {"import 0 read", c.modelName,    "value 2.500000",
                                                   "apply 7.000000", "null row -1", "live at end: "};
        EXPECT_EQ(expected, first) << c.path;
    }
}

// ---- zelstats: the statistics model's members, and a run over the shop data ---

// Resolves the members that the clustering libraries import and runs a set-up
// without parameters: it refuses (no data source) and releases.
std::vector<std::string> setUpStatistics(const Library& library) {
    using Initialize = short (*)();
    using Release = void (*)();
    std::vector<std::string> results;
    for (const char* member : {"_ZN18ZELBStatisticModel6doPassEl", "_ZN18ZELBStatisticModel9doPrepassEv",
                               "_ZN18ZELBStatisticModel12pivDataInputE", "_ZN18ZELBStatisticModel6ivStatE"}) {
        if (library.entry<void*>(member) == nullptr) results.push_back(std::string("missing ") + member);
    }
    auto initialize = library.entry<Initialize>("_ZN18ZELBStatisticModel10initializeEv");
    auto release = library.entry<Release>("_ZN18ZELBStatisticModel7releaseEv");
    if (initialize == nullptr || release == nullptr) return {"entry points missing"};
    results.push_back("initialize " + std::to_string(initialize()));
    release();
    return results;
}

TEST(LibraryUnload, ZelstatsSetsUpUnloadsAndSetsUpTheSameAgain) {
    const std::vector<std::string> first = useInCycles(ZEL_ZELSTATS_PATH, setUpStatistics);
    EXPECT_EQ(std::vector<std::string>{"initialize -2"}, first);
}


std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A folder of its own for the run's parameter, message, output and result
// files; removed at the end.
struct RunFolder {
    RunFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zel_unload_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~RunFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    std::string path;
};

// Work the kernel registers for the process's exit (the removal of registered
// temporary files) runs when the kernel unloads, not at an exit where its
// code is gone.
TEST(LibraryUnload, TheKernelsExitWorkRunsWhenTheKernelUnloads) {
    LeakCheckPause pause;
    RunFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string file = folder.path + "/registered";
    std::ofstream(file) << "row data";
    {
        Library kernel(ZEL_ZELKERNEL_PATH);
        ASSERT_TRUE(kernel.loaded()) << kernel.loadError();
        using Register = int (*)(const char*, int);
        auto removeAtExit = kernel.entry<Register>("_ZN8ZELUFile15onTriggerRemoveEPKci");
        ASSERT_NE(nullptr, removeAtExit);
        ASSERT_EQ(0, removeAtExit(file.c_str(), 0));
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(0, kernel.close());
    }
    EXPECT_FALSE(isMapped("libzelkernel.so"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Exit work that a library other than the kernel registers through the
// kernel runs when that library unloads, while the kernel stays loaded (an
// Oracle scoring library keeps the kernel while oraappdata comes and goes):
// work tied to the kernel would run at the kernel's close, after its code is
// gone. In a child process, since that would crash it. Exit status 0, or
// what failed: 10 + n the step n, 20 + runs when the work did not run once at
// its library's close.
int exitWorkAtItsLibrarysClose() {
    int runs = 0;
    Library kernel(ZEL_ZELKERNEL_PATH);
    Library work(ZEL_EXIT_WORK_LIBRARY_PATH);
    if (!kernel.loaded() || !work.loaded()) return 11;
    auto registerWork = work.entry<void (*)(int*)>("zelTestRegisterExitWork");
    if (registerWork == nullptr) return 12;
    registerWork(&runs);
    if (work.close() != 0) return 13;
    if (runs != 1) return 20 + runs;
    if (isMapped("libzel_exit_work_library.so")) return 14;
    if (kernel.close() != 0) return 15;
    return runs == 1 ? 0 : 20 + runs;
}

TEST(LibraryUnload, ExitWorkRegisteredThroughTheKernelRunsWhenItsLibraryUnloads) {
    LeakCheckPause pause;
    EXPECT_EXIT(std::_Exit(exitWorkAtItsLibrarysClose()), ::testing::ExitedWithCode(0), "");
}

// Opens the data input, makes passes until the statistics are complete (at
// most 5), closes it. The checker of dynamic types stays off here: the input's
// type information is in the kernel, which this program does not link.
__attribute__((no_sanitize("vptr"))) std::string passOver(ZELDataInput& input, long* records, const int* lastPass,
                                                         short (*prepass)()) {
    *records = input.getInputSize();
    short status = input.open();
    int passes = 0;
    while (status >= 0 && passes < 5 && (passes == 0 || *lastPass == 0)) {
        status = prepass();
        ++passes;
    }
    input.close();
    return "passes " + std::to_string(passes) + " status " + std::to_string(status);
}

// A whole statistics run as a driver makes it, with the members of the
// library (zelstats) and the parameter reader of the kernel it loaded: read
// the parameter file, initialize, open the data, passes until the statistics
// are complete, close, release. What each step gave, whether the output
// cursor wrote the golden output and whether the result file was saved.
std::vector<std::string> runStatistics(const Library& library, const std::string& folder) {
    using ReadParameters = short (*)(long, char**, const char*);
    using Initialize = short (*)();
    using Release = void (*)();
    auto readParameters = library.entry<ReadParameters>("_ZN28ZELDescQuantSampleParameters17readParameterFileElPPcPKc");
    auto initialize = library.entry<Initialize>("_ZN18ZELBStatisticModel10initializeEv");
    auto prepass = library.entry<Initialize>("_ZN18ZELBStatisticModel9doPrepassEv");
    auto release = library.entry<Release>("_ZN18ZELBStatisticModel7releaseEv");
    auto input = library.entry<ZELDataInput**>("_ZN18ZELBStatisticModel12pivDataInputE");
    auto records = library.entry<long*>("_ZN18ZELBStatisticModel17ivTotalNumRecordsE");
    auto lastPass = library.entry<int*>("_ZN18ZELBStatisticModel14ivLastStatPassE");
    if (!readParameters || !initialize || !prepass || !release || !input || !records || !lastPass) {
        return {"entry points missing"};
    }
    const std::string data = ZEL_TEST_DATA_DIR "/bstat";
    const std::string parameters = folder + "/run.par";
    std::ofstream(parameters) << replaced(replaced(fileText(data + "/run.par"), "@DIR@", folder), "@DATA@", data);
    std::remove((folder + "/output.dat").c_str());
    std::remove((folder + "/shop.res").c_str());
    std::string program = "zelstats", file = parameters;
    char* argv[] = {program.data(), file.data(), nullptr};
    std::vector<std::string> results;
    results.push_back("read " + std::to_string(readParameters(2, argv, nullptr)));
    const short initialized = initialize();
    results.push_back("initialize " + std::to_string(initialized));
    if (initialized >= 0 && *input != nullptr) results.push_back(passOver(**input, records, lastPass, prepass));
    release();
    results.push_back(fileText(folder + "/output.dat") == fileText(data + "/shop_output.golden")
                          ? "output as golden"
                          : "output differs");
    results.push_back(fileText(folder + "/shop.res").empty() ? "no result file" : "result file saved");
    return results;
}

TEST(LibraryUnload, ZelstatsRunsTheStatisticsUnloadsAndRunsThemTheSameAgain) {
    RunFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::vector<std::string> first =
        useInCycles(ZEL_ZELSTATS_PATH, [&](const Library& library) { return runStatistics(library, folder.path); });
    ASSERT_EQ(5u, first.size()) << first.front();
    EXPECT_EQ("read 0", first[0]);
    EXPECT_EQ("initialize 0", first[1]);
    EXPECT_EQ(0u, first[2].find("passes ")) << first[2];
    EXPECT_NE(std::string::npos, first[2].find(" status 0")) << first[2];
    EXPECT_EQ("output as golden", first[3]);
    EXPECT_EQ("result file saved", first[4]);
}

// ---- nbxrds: the runtime's locator functions ----------------------------------

using CreateLocator = int (*)(int, sqludf_locator*);
using Append = int (*)(const sqludf_locator*, const unsigned char*, int32_t, int32_t*);
using Length = int (*)(const sqludf_locator*, int32_t*);
using FreeLocator = int (*)(const sqludf_locator*);

TEST(LibraryUnload, NbxrdsServesLocatorsUnloadsAndServesThemAgain) {
    LeakCheckPause pause;
    long mapped = 0, allocated = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        {
            Library library(ZEL_NBXRDS_PATH);
            ASSERT_TRUE(library.loaded()) << library.loadError();
            auto create = library.entry<CreateLocator>("sqludf_create_locator");
            auto append = library.entry<Append>("sqludf_append");
            auto length = library.entry<Length>("sqludf_length");
            auto release = library.entry<FreeLocator>("sqludf_free_locator");
            ASSERT_TRUE(create && append && length && release);
            sqludf_locator locator = -1;
            ASSERT_EQ(0, create(NBX_BLOB_TYPE, &locator));
            const unsigned char bytes[] = "a large object";
            int32_t written = 0, size = 0;
            EXPECT_EQ(0, append(&locator, bytes, 14, &written));
            EXPECT_EQ(0, length(&locator, &size));
            EXPECT_EQ(14, size);
            EXPECT_EQ(0, release(&locator));
            EXPECT_EQ(0, library.close());
        }
        ASSERT_FALSE(isMapped("libnbxrds.so")) << "cycle " << cycle;
        if (cycle == 1) {
            mapped = mappedBytes();
            allocated = allocatedBytes();
        }
    }
    if (kSanitized) return;
    EXPECT_LT(mappedBytes() - mapped, kMappedBound);
    EXPECT_LT(allocatedBytes() - allocated, kAllocatedBound);
}

}  // namespace zel_library_unload_test
