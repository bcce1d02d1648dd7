// tests/oracle/zel_ora_test_util.h
// Helpers of the Oracle layer's tests: the handles of a call, a temporary
// directory for the error log and trace, and the session's object.
#ifndef ZEL_ORA_TEST_UTIL_H
#define ZEL_ORA_TEST_UTIL_H

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_system_variables.h"
#include "libs/oraappdata/oraappdata.h"
#include "oracle/zel_ora_context.h"
#include "platform/oci/oci_host.h"

namespace zel_ora_test {

inline ocictx handlesOf(OCIExtProcContext* context) {
    ocictx h;
    EXPECT_EQ(OCI_SUCCESS, getOCIHandles(context, h));
    return h;
}

// Frees the session's object at the session's end as the installation's
// logoff trigger does: through memoryFree of the application-data library.
inline void freeAtLogoff(OCITestSession& session) {
    session.setLogoffAction([](OCIExtProcContext* context) { memoryFree(context); });
}

// Runs every test with its own TMPDIR (error log and default trace file),
// no trace variables (environment or the kernel's table), and no injected fault; ends the thread's messaging.
class OraTest : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("zel_ora_test_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const char* old = std::getenv("TMPDIR");
        hadTmp = old != nullptr;
        if (hadTmp) oldTmp = old;
        setenv("TMPDIR", dir.c_str(), 1);
        unsetenv("ZEL_MX_TRACE");
        unsetenv("ZEL_MX_TRACELEVEL");
    }
    void TearDown() override {
        ociClearFaults();
        ZELMsg::exit();
        ZELMsg::cvTraceLevel.store(0);
        zelClearSystemVariables();
        unsetenv("ZEL_MX_TRACE");
        unsetenv("ZEL_MX_TRACELEVEL");
        if (hadTmp) {
            setenv("TMPDIR", oldTmp.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::filesystem::remove_all(dir);
    }
    // The files of the test's temporary directory whose names start "ZEL"
    // (the temporary files of old-result imports).
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            if (name.rfind("ZEL", 0) == 0) found.push_back(name);
        }
        return found;
    }
    std::filesystem::path dir;
    bool hadTmp = false;
    std::string oldTmp;
};

}  // namespace zel_ora_test

#endif
