/*
 * Loads the scoring library at run time and calls it through pointers looked up by name, so a call
 * succeeds only if that name is exported. The handle made by open passes through fetch to release,
 * and a file conversion is then compared with a stored fixture. Unloading comes last because the
 * pointers lead into the library.
 */
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_diagnostics.h"
#include "tests/engines/tree/zel_tree_engine_util.h"

namespace zel_tree_exports_test {

TEST(NbclassifyLibrary, ExportsTheUnmangledEntryPointsOnly) {
    // RTLD_NOW resolves function symbols at load, so an unresolved one fails here with a dlerror
    // text, not at a later call.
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
    // Mangled C++ names, stopRun(short) and treeSettings(): a null lookup means they cannot be
    // reached by name.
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
    // Free takes the handle variable after a refused open too, and still returns 0.
    EXPECT_EQ(-2, open("junk", 4, 0, nullptr, nullptr, &failed));
    EXPECT_EQ(0, release(failed));

    using Convert = short (*)(const char*, const char*);
    auto convert = reinterpret_cast<Convert>(dlsym(library, "zelTreeClassConvertV6XML"));
    ASSERT_NE(nullptr, convert);
    std::string output = std::string(::testing::TempDir()) + "zel_nbclassify_converted.xml";
    ZELDiagnosticCapture capture;   // the fixture has no model name
    EXPECT_EQ(0, convert((std::string(ZEL_TEST_DATA_DIR) + "/tree/convert/root_only.txt").c_str(), output.c_str()));
    std::ifstream in(output, std::ios::binary);
    std::ostringstream converted;
    converted << in.rdbuf();
    // Both sides are read in binary mode, so line endings count in the comparison.
    EXPECT_EQ(readFixture("convert/root_only.xml"), converted.str());
    std::remove(output.c_str());
    dlclose(library);
}

}  // namespace zel_tree_exports_test
