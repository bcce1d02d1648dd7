// tools/common/zel_source_files.h
// The source files of the repository that the checks of the test suite read
// (tools/msgcheck/, tools/layercheck/): every .cc and .h below the root,
// except in tests/, bench/, fuzz/, build*/ and hidden folders, so that a new
// source folder is checked without an edit of a check. Header only: the
// checks need nothing but the standard library.
#ifndef ZEL_SOURCE_FILES_H
#define ZEL_SOURCE_FILES_H

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The files' paths relative to root, sorted; error tells whether the walk
// stopped early.
inline std::vector<std::filesystem::path> zelSourceFiles(const std::filesystem::path& root, std::error_code& error) {
    namespace fs = std::filesystem;
    auto skipped = [](const fs::path& relative) {
        const std::string top = relative.begin()->string();
        return top == "tests" || top == "bench" || top == "fuzz" || top.rfind("build", 0) == 0 || top[0] == '.';
    };
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path relative = fs::relative(it->path(), root);
        if (it->is_directory() && skipped(relative)) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (it->is_regular_file() && (extension == ".cc" || extension == ".h")) files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
}

#endif
