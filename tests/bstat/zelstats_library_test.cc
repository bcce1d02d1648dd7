// The shared library zelstats as the clustering libraries load it: it
// resolves against the kernel alone, offers the members they import and
// exports nothing but the model's members.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace zelstats_library_test {

// Loads the built library by path and looks its members up by name, as a program that links
// against it would need to find them.
TEST(ZelstatsLibrary, OffersWhatTheClusteringLibrariesImport) {
    // RTLD_NOW binds every undefined symbol during the load, so a dependency that cannot be
    // resolved fails here and not at a later call.
    void* handle = dlopen(ZELSTATS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    const char* imported[] = {
        "_ZN18ZELBStatisticModel6doPassEl",             // doPass(long)
        "_ZN18ZELBStatisticModel17ivTotalNumRecordsE",
        "_ZN18ZELBStatisticModel12pivDataInputE",
        "_ZN18ZELBStatisticModel13pivStatFilterE",
        "_ZN18ZELBStatisticModel15pivStatFldNamesE",
        "_ZN18ZELBStatisticModel6ivStatE",
        "_ZN18ZELBStatisticModel14ivLastStatPassE",
        "_ZN18ZELBStatisticModel10initializeEv",
        "_ZN18ZELBStatisticModel9doPrepassEv",
        "_ZN18ZELBStatisticModel7releaseEv",
    };
    // dlsym knows only linker names, hence the mangled spellings; changing a parameter type
    // changes the name and fails this lookup.
    for (const char* name : imported) EXPECT_NE(nullptr, dlsym(handle, name)) << name;
    EXPECT_EQ(nullptr, dlsym(handle, "_ZN16zel_bstat_detail20collectExtremeValuesE"));
    EXPECT_EQ(0, dlclose(handle));
}

TEST(ZelstatsLibrary, ExportsOnlyTheModelsMembers) {
    std::string command = std::string("nm -D --defined-only -C ") + ZELSTATS_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    char line[1024];
    int members = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text = line;
        // The name follows the second space: in "0000000000001234 T
        // ZELBStatisticModel::doPass(long)" the spaces are at 16 and 18, so the symbol starts at
        // 19.
        size_t name = text.find(' ', text.find(' ') + 1);
        ASSERT_NE(std::string::npos, name) << text;
        std::string symbol = text.substr(name + 1);
        EXPECT_EQ(0u, symbol.find("ZELBStatisticModel::")) << symbol;
        ++members;
    }
    EXPECT_EQ(0, pclose(pipe));
    // A floor on the count, so that a nearly empty listing cannot pass.
    EXPECT_LE(50, members);
}

}  // namespace zelstats_library_test
