// The clustering library as the database loads it: only the engine's entry
// points are exported, and they score a model end to end.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "engines/cluster/kohonen/zel_kohonen_engine.h"
#include "engines/cluster/zel_demo_clustering_engine.h"
#include "kernel/foundation/zel_dom_document.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"
#include "tests/engines/cluster/zel_demo_old_files.h"
#include "tests/engines/cluster/zel_nbsegment_kohonen.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_nbsegment_exports_test {

using Open = short (*)(const void*, long, int, const char*, ZELLangContext*, ZELDemoClusteringHandle**);
using Fetch = short (*)(ZELDemoClusteringHandle*, const char*, ZELModelAssignedCluster**);
using Free = short (*)(ZELDemoClusteringHandle*);
using Import = short (*)(const char*, const char*);

// The library loaded as the database loads it, with its entry points.
struct Library {
    // Default member initialisers run in declaration order, so library has to stay the first
    // member: the pointers below are looked up through it. RTLD_NOW resolves undefined functions
    // at load time, so a missing dependency fails here and not in a later call. The struct has no
    // destructor, so each test calls dlclose itself.
    void* library = dlopen(ZEL_NBSEGMENT_PATH, RTLD_NOW | RTLD_LOCAL);
    Open open = reinterpret_cast<Open>(symbol("zelDemoClusteringModelOpen"));
    Fetch fetch = reinterpret_cast<Fetch>(symbol("zelDemoClusteringModelFetch"));
    Free release = reinterpret_cast<Free>(symbol("zelDemoClusteringModelFree"));
    Import import = reinterpret_cast<Import>(symbol("zelDemoClusteringImportResultFile"));
    // The null test matters because glibc defines RTLD_DEFAULT as a null handle: dlsym would then
    // search the test program itself and could find a symbol of the same name there.
    void* symbol(const char* name) const { return library != nullptr ? dlsym(library, name) : nullptr; }
    bool complete() const { return open != nullptr && fetch != nullptr && release != nullptr && import != nullptr; }
};

TEST(NbsegmentExports, OnlyTheEntryPointsAreExportedAndTheyScore) {
    Library entry;
    // A failed load makes no dlsym call, so dlerror still holds the reason dlopen gave.
    ASSERT_NE(nullptr, entry.library) << dlerror();
    ASSERT_TRUE(entry.complete());
    // The names are spelled as the C++ ABI mangles them: constructor, destructors and a free
    // function. A name must follow the signature it stands for, since dlsym also returns null for
    // a name that exists nowhere.
    for (const char* hidden : {"_ZN23ZELDemoClusteringKernelC1ERsl", "_ZN23ZELDemoClusteringKernelD1Ev",
                               "_ZN14ZELDemoClusterD1Ev", "_Z23zelDemoSimilarityTablePKddPd"}) {
        EXPECT_EQ(nullptr, dlsym(entry.library, hidden)) << hidden;
    }

    zelclustermodel::ModelBuilder b;
    // The cluster counts add up to the field totals: red 3 + 1 = 4, blue 1 + 1 = 2. Blue is 1 of 4
    // records in cluster "0" and 1 of 2 in cluster "1".
    b.categorical("color", {"red", "blue"}, {4, 2});
    b.begin();
    b.cluster("0", {{3, 1}});
    b.cluster("1", {{1, 1}});
    const std::string text = b.utf16();
    ZELLangContext context;
    // The model text is UTF-16, and the flag in the context says so to open. The length passed
    // along is in bytes, because text is a std::string.
    context.isUTF16BE = 1;
    ZELDemoClusteringHandle* handle = nullptr;
    ASSERT_EQ(0, entry.open(text.data(), static_cast<long>(text.size()), 0, "", &context, &handle));
    ZELModelAssignedCluster* record = nullptr;
    EXPECT_EQ(0, entry.fetch(handle, "<column name=\"color\">blue</column>", &record));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, record->clusterId1);
    EXPECT_DOUBLE_EQ(0.75, record->confidence);
    EXPECT_EQ(0, entry.release(handle));
    // A null handle is refused with -2 here, while the Kohonen release below answers 1 for a null
    // handle and a live one alike.
    EXPECT_EQ(-2, entry.release(nullptr));
    // Unloading comes last: the function pointers in entry point into the library and must not be
    // called afterwards.
    EXPECT_EQ(0, dlclose(entry.library));
}

TEST(NbsegmentExports, ImportConvertsAnOldResultFileThatTheLibraryThenScores) {
    Library entry;
    ASSERT_NE(nullptr, entry.library) << dlerror();
    ASSERT_TRUE(entry.complete());
    zeltest::TempFile out(".pmml");
    const std::string old = zeldemofiles::dataPath("demo_full_62_part.res");
    // Import works from path to path and returns only a status, so the converted model is read
    // back from the temporary file before open gets it as text in memory.
    ASSERT_EQ(0, entry.import(old.c_str(), out.path.c_str()));
    const std::string text = zeldemofiles::storedText(out.path);
    ZELLangContext context;
    context.isUTF16BE = 1;
    ZELDemoClusteringHandle* handle = nullptr;
    ASSERT_EQ(0, entry.open(text.data(), static_cast<long>(text.size()), 0, "", &context, &handle));
    ZELModelAssignedCluster* record = nullptr;
    // The columns are joined without an enclosing row element, as in the test above; the Kohonen
    // test below wraps its columns in one.
    const std::string row = zelclustermodel::column("rooms", "4") + zelclustermodel::column("color", "blue") +
                            zelclustermodel::column("income", "88");
    EXPECT_EQ(0, entry.fetch(handle, row.c_str(), &record));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(2, record->clusterId1);
    EXPECT_EQ(0, entry.release(handle));
    EXPECT_EQ(0, dlclose(entry.library));
}

// The Kohonen engine's four entry points are there; its hooks, its agent and
// the neural layer's classes are not.
TEST(NbsegmentExports, TheKohonenEntryPointsAreExportedAndNothingNeuralElse) {
    zelnbsegment::KohonenLibrary entry;
    ASSERT_NE(nullptr, entry.library) << dlerror();
    ASSERT_TRUE(entry.complete());
    // The members are copied to locals so that the calls below read like plain function calls;
    // entry still supplies the handle that dlclose needs.
    void* library = entry.library;
    auto open = entry.open;
    auto fetch = entry.fetch;
    auto release = entry.release;
    // Besides functions the list holds a plain data name, which has no mangling, and a virtual
    // table (the _ZTV prefix). C1 and C2 are the complete and base object constructors of the ABI,
    // which are separate symbols.
    for (const char* hidden : {"zelNeuralClusteringHooks", "_ZN17SegmentationAgentC1ERK7IString",
                               "_ZN17SegmentationAgentD1Ev", "_ZTV17SegmentationAgent",
                               "_ZN10zelkohonen26zelNeuralLoadAgentFromPMMLEP14ZELNeuralAgentPKvliPK14ZELLangContext",
                               "_ZN10zelkohonen18zelNeuralBindAgentEP14ZELNeuralAgentP25ZELDBasicDescrStatsResultRSi",
                               "_ZN14ZELNeuralAgentC2ERK7IString", "_ZN14ZELNeuralAgent15buildInputChainEv",
                               "_Z29zelNeuralClusteringConfidenceddl", "_Z29zelNeuralRestoreAgentFromFileRK14ZELNeuralHooksP14ZELNeuralAgentPKc"}) {
        EXPECT_EQ(nullptr, dlsym(library, hidden)) << hidden;
    }

    const std::string pmml =
        zeltest::readFile(std::string(ZEL_TEST_DATA_DIR) + "/engines/cluster/kohonen_colours.pmml");
    ZELNeuralClusteringHandle* handle = nullptr;
    // This model is passed as the bytes of the file with a null context, where the tests above
    // pass UTF-16 text and a context with the flag set.
    ASSERT_EQ(0, open(pmml.data(), static_cast<long>(pmml.size()), 0, "", nullptr, &handle));
    ZELModelAssignedCluster* record = nullptr;
    const char* row = "<row><column name=\"x1\">2.5</column><column name=\"x2\">3</column>"
                      "<column name=\"colour\">blue</column></row>";
    EXPECT_EQ(0, fetch(handle, row, &record));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(2, record->clusterId1);
    // The comparison is exact on purpose: the score has to be zero, not merely close to it.
    EXPECT_EQ(0.0, record->score1);
    // The value 1 is the normal answer of this release, so it must not be read as an error code by
    // analogy with the 0 expected above.
    EXPECT_EQ(1, release(handle));
    EXPECT_EQ(1, release(nullptr));
    EXPECT_EQ(0, dlclose(library));
}

}  // namespace zel_nbsegment_exports_test
