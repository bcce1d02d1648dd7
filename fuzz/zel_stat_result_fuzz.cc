// fuzz/zel_stat_result_fuzz.cc
// Statistics result files (the linear regression result, the one kind that
// reads and writes) on any file. A file that loads is saved; the saved file
// must load again and save the same bytes: what is accepted is written and
// read back unchanged.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/zel_fuzz_support.h"
#include "statres/zel_linear_regression_result.h"

namespace {

const std::string& path(const char* role) {
    static const std::string in = zelfuzz::tempName("zel_stat_result_fuzz", "in"),
                             once = zelfuzz::tempName("zel_stat_result_fuzz", "once"),
                             twice = zelfuzz::tempName("zel_stat_result_fuzz", "twice");
    return role[0] == 'i' ? in : role[0] == 'o' ? once : twice;
}

// The result loaded from one file and saved into another: the bytes saved,
// or "" when the load fails or the save refuses; `loaded` tells which.
std::string loadAndSave(const std::string& from, const std::string& to, bool& loaded) {
    short status = 0;
    ZELLinearRegressionResult result(status, from.c_str(), nullptr);
    zelfuzz::require(status == 0, "a result is set up for a path");
    loaded = result.load() >= 0;
    std::remove(to.c_str());
    if (!loaded || result.setFileName(to.c_str()) < 0 || result.save() < 0) return std::string();
    return zelfuzz::readFile(to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    zelfuzz::writeFile(path("in"), data, size);
    (void)zelStatResultKindOfFile(path("in").c_str());
    bool loaded = false;
    const std::string once = loadAndSave(path("in"), path("once"), loaded);
    if (once.empty()) return 0;
    const std::string twice = loadAndSave(path("once"), path("twice"), loaded);
    zelfuzz::require(loaded, "a saved result loads");
    zelfuzz::require(twice == once, "a saved result saves again the same bytes");
    return 0;
}
