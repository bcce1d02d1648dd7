// The clustering library as the database loads it: only the engine's entry
// points are exported, and they score a model end to end.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "engines/cluster/zel_demo_clustering_engine.h"
#include "kernel/foundation/zel_dom_document.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"

namespace zel_nbsegment_exports_test {

using Open = short (*)(const void*, long, int, const char*, ZELLangContext*, ZELDemoClusteringHandle**);
using Fetch = short (*)(ZELDemoClusteringHandle*, const char*, ZELModelAssignedCluster**);
using Free = short (*)(ZELDemoClusteringHandle*);

TEST(NbsegmentExports, OnlyTheEntryPointsAreExportedAndTheyScore) {
    void* library = dlopen(ZEL_NBSEGMENT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    auto open = reinterpret_cast<Open>(dlsym(library, "zelDemoClusteringModelOpen"));
    auto fetch = reinterpret_cast<Fetch>(dlsym(library, "zelDemoClusteringModelFetch"));
    auto release = reinterpret_cast<Free>(dlsym(library, "zelDemoClusteringModelFree"));
    ASSERT_NE(nullptr, open);
    ASSERT_NE(nullptr, fetch);
    ASSERT_NE(nullptr, release);
    for (const char* hidden : {"_ZN23ZELDemoClusteringKernelC1ERsl", "_ZN23ZELDemoClusteringKernelD1Ev",
                               "_ZN14ZELDemoClusterD1Ev", "_Z23zelDemoSimilarityTablePKddPd"}) {
        EXPECT_EQ(nullptr, dlsym(library, hidden)) << hidden;
    }

    zelclustermodel::ModelBuilder b;
    b.categorical("color", {"red", "blue"}, {4, 2});
    b.begin();
    b.cluster("0", {{3, 1}});
    b.cluster("1", {{1, 1}});
    const std::string text = b.utf16();
    ZELLangContext context;
    context.isUTF16BE = 1;
    ZELDemoClusteringHandle* handle = nullptr;
    ASSERT_EQ(0, open(text.data(), static_cast<long>(text.size()), 0, "", &context, &handle));
    ZELModelAssignedCluster* record = nullptr;
    EXPECT_EQ(0, fetch(handle, "<column name=\"color\">blue</column>", &record));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, record->clusterId1);
    EXPECT_DOUBLE_EQ(0.75, record->confidence);
    EXPECT_EQ(0, release(handle));
    EXPECT_EQ(-2, release(nullptr));
    EXPECT_EQ(0, dlclose(library));
}

}  // namespace zel_nbsegment_exports_test
