// Tests of the shared library nbclassify as the database loads it: with
// dlopen, its entry points found by name with dlsym.
#include <dlfcn.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/udf/zel_library_test_util.h"

namespace nbclassify_library_test {

TEST(NbclassifyLibrary, ExportsEveryEntryPointUnmangled) {
    void* library = dlopen(ZEL_NBCLASSIFY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    const std::vector<std::string> names = librarytest::layerEntryPoints();
    ASSERT_EQ(6u + 11u + 26u, names.size());
    for (const std::string& name : names) {
        EXPECT_NE(nullptr, dlsym(library, name.c_str())) << name;
    }
    // The layer's own functions stay inside.
    for (const char* hidden : {"ZELModelOpen", "zelImportResultFile", "zelModelGenericApply"}) {
        EXPECT_EQ(nullptr, dlsym(library, hidden)) << hidden;
    }
    // The neural classification engine's entry points are exported; its
    // hooks and agent stay inside.
    for (const char* name : {"zelNeuralClassifModelOpen", "zelNeuralClassifModelFetch",
                             "zelNeuralClassifModelFree", "zelNeuralClassifImportResultFile"}) {
        EXPECT_NE(nullptr, dlsym(library, name)) << name;
    }
    for (const char* hidden : {"zelNeuralClassificationHooks", "_ZN19ClassificationAgentD0Ev"}) {
        EXPECT_EQ(nullptr, dlsym(library, hidden)) << hidden;
    }
    EXPECT_EQ(0, dlclose(library));
}

}  // namespace nbclassify_library_test
