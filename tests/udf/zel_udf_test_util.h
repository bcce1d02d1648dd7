// Helpers for the tests of the NBX layer: a private temporary directory as
// TMPDIR (where the error log and the default trace go), no trace variables,
// and the thread's messaging and default converter put back afterwards.
#ifndef ZEL_UDF_TEST_UTIL_H
#define ZEL_UDF_TEST_UTIL_H

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"

class UdfTest : public testing::Test {
protected:
    void SetUp() override {
        saveVariable("TMPDIR", savedTmp);
        saveVariable("ZEL_MX_TRACE", savedTrace);
        saveVariable("ZEL_MX_TRACELEVEL", savedLevel);
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zeludfXXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(nullptr, mkdtemp(buffer.data()));
        dir = buffer.data();
        setenv("TMPDIR", dir.c_str(), 1);
        unsetenv("ZEL_MX_TRACE");
        unsetenv("ZEL_MX_TRACELEVEL");
    }
    void TearDown() override {
        ZELMsg::exit();
        ZELMsg::cvTraceLevel.store(0);
        ZELString::setDefaultConverter(0);
        restoreVariable("TMPDIR", savedTmp);
        restoreVariable("ZEL_MX_TRACE", savedTrace);
        restoreVariable("ZEL_MX_TRACELEVEL", savedLevel);
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string file(const char* name) const { return dir + "/" + name; }
    std::string errorLog() const { return file("zelMXError.log"); }
    // Names of files in the test's TMPDIR that start with "ZEL" (the
    // temporary files of imports).
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> found;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                if (std::strncmp(e->d_name, "ZEL", 3) == 0) found.push_back(e->d_name);
            }
            closedir(d);
        }
        return found;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir;

private:
    static void saveVariable(const char* name, std::optional<std::string>& saved) {
        const char* value = std::getenv(name);
        if (value != nullptr) saved = value;
    }
    static void restoreVariable(const char* name, const std::optional<std::string>& saved) {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    std::optional<std::string> savedTmp, savedTrace, savedLevel;
};

#endif
