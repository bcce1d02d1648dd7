// The table of the system's own variables: a value set in it wins over the
// environment, the environment is never written, and lookups and sets on
// many threads at once stay consistent.
#include "kernel/foundation/zel_system_variables.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zel_system_variables_test {

constexpr const char* kName = "ZEL_SYSTEM_VARIABLES_TEST";

class SystemVariables : public testing::Test {
protected:
    void SetUp() override {
        zelClearSystemVariables();
        unsetenv(kName);
    }
    void TearDown() override {
        zelClearSystemVariables();
        unsetenv(kName);
    }
};

TEST_F(SystemVariables, TheTableWinsOverTheEnvironmentWhichStaysAsItWas) {
    std::string value = "stale";
    EXPECT_FALSE(zelSystemVariable(kName, value));
    EXPECT_EQ("", value);

    setenv(kName, "from-environment", 1);
    EXPECT_TRUE(zelSystemVariable(kName, value));
    EXPECT_EQ("from-environment", value);

    // An empty value is a value: it hides the environment's.
    for (const char* set : {"", "DEFAULT"}) {
        zelSetSystemVariable(kName, set);
        EXPECT_TRUE(zelSystemVariable(kName, value));
        EXPECT_EQ(set, value);
        EXPECT_STREQ("from-environment", std::getenv(kName));
    }

    zelClearSystemVariables();
    EXPECT_TRUE(zelSystemVariable(kName, value));
    EXPECT_EQ("from-environment", value);
    EXPECT_FALSE(zelSystemVariable(nullptr, value));
}

TEST_F(SystemVariables, ThreadsSetAndReadAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::string value;
            for (int i = 0; i < 2000; ++i) {
                zelSetSystemVariable(kName, t % 2 == 0 ? "0" : "1");
                ASSERT_TRUE(zelSystemVariable(kName, value));
                ASSERT_TRUE(value == "0" || value == "1") << value;
            }
        });
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace zel_system_variables_test
