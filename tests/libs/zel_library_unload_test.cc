// The deliverable libraries unload: a database server may close a function
// library and open a new build of it without a restart. After dlclose the
// library and the libraries it pulled in are no longer mapped, a library
// opened again works as the first time, and open-use-close cycles leave
// neither mappings nor allocated memory behind beyond a small bound.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nbx/nbx_udf.h"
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
                                                 "libociext.so"};

std::vector<std::string> stillMapped(const std::vector<std::string>& names) {
    std::vector<std::string> mapped;
    for (const std::string& name : names) {
        if (isMapped(name)) mapped.push_back(name);
    }
    return mapped;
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

// Imports the Iris tree from its file and scores three rows in one statement;
// the result strings, or the SQLSTATE and message of the first failure.
std::vector<std::string> importAndScore(const Library& library) {
    auto import = library.entry<FileImportValue>("udf_impClassifFileF");
    auto apply = library.entry<ApplyValue>("udf_applyClassifMdlF");
    if (import == nullptr || apply == nullptr) return {"entry points missing"};
    const sqludf_dbinfo info = utf8Database();
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000";
    char message[NBX_MESSAGE_TEXT_SIZE] = "";
    const sqludf_nullind notNull = NBX_NOT_NULL;
    sqludf_nullind resultIndicator = NBX_NULL;

    LobValue model(size_t{1} << 20);
    import(ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml", model.get(), &notNull, &resultIndicator,
           sqlstate, "IMPORT", "IMPORT", message, &info);
    if (resultIndicator != NBX_NOT_NULL) return {std::string("import: ") + sqlstate + " " + message};
    LobValue storedModel(model.bytes());

    const std::vector<std::string> rows = {irisRow("1.4", "0.2"), irisRow("4.5", "1.5"),
                                           irisRow("6.0", "2.5")};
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
    LeakCheckPause pause;
    std::vector<std::string> first;
    long mapped = 0, allocated = 0;
    std::string growth;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        {
            Library library(ZEL_NBCLASSIFY_PATH);
            ASSERT_TRUE(library.loaded()) << library.loadError();
            std::vector<std::string> results = importAndScore(library);
            if (cycle == 0) {
                first = results;
                ASSERT_EQ(3u, first.size()) << first.front();
                EXPECT_NE(std::string::npos, first[0].find("Iris-setosa")) << first[0];
                EXPECT_NE(std::string::npos, first[2].find("Iris-virginica")) << first[2];
            } else {
                EXPECT_EQ(first, results) << "cycle " << cycle;
            }
            EXPECT_EQ(0, library.close());
        }
        ASSERT_EQ(std::vector<std::string>{}, stillMapped(kOurLibraries)) << "cycle " << cycle;
        growth += " " + std::to_string(mappedBytes()) + "/" + std::to_string(allocatedBytes());
        if (cycle == 1) {
            mapped = mappedBytes();
            allocated = allocatedBytes();
        }
    }
    if (kSanitized) return;
    EXPECT_LT(mappedBytes() - mapped, kMappedBound) << "mapped/allocated per cycle:" << growth;
    EXPECT_LT(allocatedBytes() - allocated, kAllocatedBound) << "mapped/allocated per cycle:" << growth;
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
