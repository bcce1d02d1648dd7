// Tests of the shared library nbclassify as the database loads it: with
// dlopen, its entry points found by name with dlsym.
#include <dlfcn.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nbclassify_library_test {

TEST(NbclassifyLibrary, ExportsEveryEntryPointUnmangled) {
    void* library = dlopen(ZEL_NBCLASSIFY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    const std::vector<std::string> names = {
        // apply
        "udf_applyClassifMdl", "udf_applyClassifMdlF", "udf_applyClusterMdl",
        "udf_applyClusterMdlF", "udf_applyRegressMdl", "udf_applyRegressMdlF",
        // result getters
        "udf_getPredClass", "udf_getClassifConf", "udf_getPredValue", "udf_getUpperQuant",
        "udf_getLowerQuant", "udf_getRegionId", "udf_getClusterId", "udf_getClusterScore",
        "udf_getClusterId2", "udf_getClusterScore2", "udf_getClusterConf",
        // import, name and type
        "udf_impClusterFile", "udf_impClassifFile", "udf_impRegressFile",
        "udf_impClusterFileE", "udf_impClassifFileE", "udf_impRegressFileE",
        "udf_impClusterFileF", "udf_impClassifFileF", "udf_impRegressFileF",
        "udf_impClusterFileEF", "udf_impClassifFileEF", "udf_impRegressFileEF",
        "udf_impClusterModel", "udf_impClassifModel", "udf_impRegressModel",
        "udf_impClusterModelF", "udf_impClassifModelF", "udf_impRegressModelF",
        "udf_getClusterModelName", "udf_getClassifModelName", "udf_getRegressModelName",
        "udf_getClusterModelNameF", "udf_getClassifModelNameF", "udf_getRegressModelNameF",
        "udf_getClusterModelType", "udf_getClusterModelTypeF",
    };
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
