#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/engines/tree/zel_tree_engine_util.h"

TEST(NbclassifyLibrary, ExportsTheUnmangledEntryPointsOnly) {
    void* library = dlopen(ZEL_NBCLASSIFY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    using Open = short (*)(const void*, long, int, const char*, ZELLangContext*, TreeScoringHandle**);
    using Fetch = short (*)(TreeScoringHandle*, const char*, ZELModelPredictedClass**);
    using Free = short (*)(TreeScoringHandle*);
    auto open = reinterpret_cast<Open>(dlsym(library, "zelTreeClassifModelOpen"));
    auto fetch = reinterpret_cast<Fetch>(dlsym(library, "zelTreeClassifModelFetch"));
    auto release = reinterpret_cast<Free>(dlsym(library, "zelTreeClassifModelFree"));
    ASSERT_NE(nullptr, open);
    ASSERT_NE(nullptr, fetch);
    ASSERT_NE(nullptr, release);
    EXPECT_EQ(nullptr, dlsym(library, "_Z7stopRuns"));            // the tree code stays inside
    EXPECT_EQ(nullptr, dlsym(library, "_Z13treeSettingsv"));

    std::string pmml = readFixture("credit_tree.pmml");
    TreeScoringHandle* handle = nullptr;
    ASSERT_EQ(0, open(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle));
    ZELModelPredictedClass* result = nullptr;
    EXPECT_EQ(0, fetch(handle, row({{"AGE", "25"}, {"COLOR", "red"}}).c_str(), &result));
    EXPECT_STREQ("bad", result->classLabel);
    EXPECT_EQ(0, release(handle));
    TreeScoringHandle* failed = nullptr;
    EXPECT_EQ(-2, open("junk", 4, 0, nullptr, nullptr, &failed));
    EXPECT_EQ(0, release(failed));
    dlclose(library);
}
