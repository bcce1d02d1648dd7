// Our libraries that others link carry the build's version in their DT_SONAME,
// and every library needs them by that versioned name: a host that loads two
// builds of different versions binds each deliverable to its own kernel, not
// to the first build's. The deliverables, which a database loads by file
// name, keep unversioned names.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zel_library_names_test {

// The libraries of ours that other libraries and programs link.
const char* const kLinkedLibraries[] = {"libzelkernel.so", "libtvkcore.so", "libzelstats.so", "libnbxrds.so",
                                        "libociext.so"};

struct DynamicNames {
    std::string soname;
    std::vector<std::string> needed;
};

// DT_SONAME and DT_NEEDED of a shared library (readelf -d); empty when
// readelf is not available.
DynamicNames dynamicNames(const std::string& library) {
    DynamicNames names;
    FILE* pipe = popen(("readelf -d '" + library + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // " 0x...1 (NEEDED)   Shared library: [libzelkernel.so.1]"
        std::string text = line;
        size_t open = text.find('['), close = text.rfind(']');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::string name = text.substr(open + 1, close - open - 1);
        if (text.find("(NEEDED)") != std::string::npos) names.needed.push_back(name);
        if (text.find("(SONAME)") != std::string::npos) names.soname = name;
    }
    pclose(pipe);
    return names;
}

// "libzelkernel.so" when `name` is one of the linked libraries, versioned or
// not; else empty.
std::string linkedLibraryOf(const std::string& name) {
    for (const char* library : kLinkedLibraries) {
        const std::string base = library;
        if (name == base || name.compare(0, base.size() + 1, base + ".") == 0) return base;
    }
    return "";
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

TEST(LibraryNames, OurLinkedLibrariesAreNeededByTheirVersionedNames) {
    const std::string suffix = std::string(".") + ZEL_SOVERSION;
    int deliverablesNeedingTheKernel = 0;
    for (const std::string& path : split(ZEL_UNLOADED_LIBRARIES, '|')) {
        SCOPED_TRACE(path);
        const DynamicNames names = dynamicNames(path);
        if (names.soname.empty()) GTEST_SKIP() << "readelf cannot read " << path;
        const std::string linked = linkedLibraryOf(names.soname);
        if (linked.empty()) {
            EXPECT_EQ(std::string::npos, names.soname.find(".so.")) << "a deliverable: " << names.soname;
        } else {
            EXPECT_EQ(linked + suffix, names.soname);
        }
        for (const std::string& needed : names.needed) {
            const std::string library = linkedLibraryOf(needed);
            if (!library.empty()) {
                EXPECT_EQ(library + suffix, needed);
            }
            if (linked.empty() && needed == "libzelkernel.so" + suffix) ++deliverablesNeedingTheKernel;
        }
    }
    EXPECT_EQ(7, deliverablesNeedingTheKernel);
}

}  // namespace zel_library_names_test
