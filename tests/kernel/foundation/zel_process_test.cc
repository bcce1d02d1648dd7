#include "kernel/foundation/zel_process.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/foundation/zel_file.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_process_test {

// ----- the child process --------------------------------------------------------
// The tests below run this program again with ZEL_TEST_CHILD_MODE set. The
// child acts as a host that has its own SIGTERM and SIGSEGV handlers before the
// kernel registers its first temporary files, so that the kernel's handlers
// chain to them. It never reaches the tests.

char gEndFile[4096];

// The host's handler: exit code 42 when the kernel had already removed the
// trigger-1 file, 41 when the file was still there.
void hostHandler(int) { _exit(access(gEndFile, F_OK) != 0 ? 42 : 41); }

int runChild(const char* mode, const char* dir) {
    struct sigaction host = {};
    host.sa_handler = hostHandler;
    sigaction(SIGTERM, &host, nullptr);
    sigaction(SIGSEGV, &host, nullptr);

    char* endFile = ZELUFile::newTempDirFileName(dir, "end");
    char* exitFile = ZELUFile::newTempDirFileName(dir, "exit");
    if (endFile == nullptr || exitFile == nullptr) return 3;
    std::strncpy(gEndFile, endFile, sizeof gEndFile - 1);
    if (ZELUFile::atTheEndRemove(endFile) != 0) return 4;
    if (ZELUFile::atexitRemove(exitFile) != 0) return 5;
    delete[] endFile;
    delete[] exitFile;

    if (std::strcmp(mode, "term") == 0) {
        kill(getpid(), SIGTERM);
    } else if (std::strcmp(mode, "segv") == 0) {
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;   // a real fault
    } else if (std::strcmp(mode, "exit") == 0) {
        std::exit(0);
    }
    return 6;   // the signal did not end the process
}

const bool gIsChild = [] {
    const char* mode = std::getenv("ZEL_TEST_CHILD_MODE");
    const char* dir = std::getenv("ZEL_TEST_CHILD_DIR");
    if (mode != nullptr && dir != nullptr) _exit(runChild(mode, dir));
    return false;
}();

// Runs the child; returns its wait status.
int runChildProcess(const char* mode, const std::string& dir, bool zelDebug) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("ZEL_TEST_CHILD_MODE", mode, 1);
        setenv("ZEL_TEST_CHILD_DIR", dir.c_str(), 1);
        if (zelDebug) {
            setenv("ZEL_DEBUG", "1", 1);
        } else {
            unsetenv("ZEL_DEBUG");
        }
        execl("/proc/self/exe", "zel_process_child", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

bool hasEntryWithPrefix(const ScratchDir& dir, const std::string& prefix) {
    for (const auto& name : dir.entries()) {
        if (name.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

TEST(ProcessEnd, RegisteredFilesAreRemovedAndTheHostStillHandlesTheSignal) {
    struct Case {
        const char* mode;
        bool zelDebug;
        int exitCode;     // 42: the host's handler ran after the removal
        bool endKept;     // trigger-1 file
        bool exitKept;    // trigger-0 file
    } cases[] = {
        {"term", false, 42, false, true},
        {"segv", false, 42, false, true},
        {"exit", false, 0, false, false},
        {"term", true, 41, true, true},
        {"exit", true, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.zelDebug ? " with ZEL_DEBUG" : ""));
        ScratchDir dir;
        int status = runChildProcess(c.mode, dir.path(), c.zelDebug);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(c.exitCode, WEXITSTATUS(status));
        EXPECT_EQ(c.endKept, hasEntryWithPrefix(dir, "end"));
        EXPECT_EQ(c.exitKept, hasEntryWithPrefix(dir, "exit"));
    }
}

// ----- signal stacks in this process --------------------------------------------------

std::atomic<int> gCalls[8];
std::atomic<int> gNextCall{0};
void record(int what) { gCalls[gNextCall.fetch_add(1) % 8].store(what); }
void pushedWithSignal(int signal) { record(signal == SIGUSR1 ? 1 : -1); }
void pushedPlain() { record(2); }
void previousHandler(int) { record(3); }
void noop() {}

TEST(SignalStacks, RunLastPushedFirstThenTheSignalReachesThePreviousHandler) {
    struct sigaction previous = {};
    previous.sa_handler = previousHandler;
    ASSERT_EQ(0, sigaction(SIGUSR1, &previous, nullptr));
    ASSERT_EQ(0, ZELUProcess::atSignal(SIGUSR1, pushedWithSignal));
    ASSERT_EQ(0, ZELUProcess::atSignal(SIGUSR1, pushedPlain));

    gNextCall = 0;
    raise(SIGUSR1);
    ASSERT_EQ(3, gNextCall.load());
    EXPECT_EQ(2, gCalls[0].load());
    EXPECT_EQ(1, gCalls[1].load());
    EXPECT_EQ(3, gCalls[2].load());

    struct sigaction now;
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(reinterpret_cast<void*>(previousHandler), reinterpret_cast<void*>(now.sa_handler));
}

TEST(SignalStacks, EleventhPushAndBadSignalsAreRefused) {
    for (int i = 0; i < ZELUProcess::stackMax; ++i) {
        EXPECT_EQ(0, ZELUProcess::atSignal(SIGWINCH, noop)) << i;
    }
    EXPECT_EQ(-2, ZELUProcess::atSignal(SIGWINCH, noop));
    EXPECT_EQ(-2, ZELUProcess::atSignal(0, noop));
    EXPECT_EQ(-2, ZELUProcess::atSignal(static_cast<int>(ZELUProcess::nbSignals), noop));
    signal(SIGWINCH, SIG_DFL);
}

TEST(SignalStacks, ASignalTheHostIgnoresIsLeftAlone) {
    signal(SIGUSR2, SIG_IGN);
    EXPECT_EQ(0, ZELUProcess::atSignal(SIGUSR2, noop));
    struct sigaction now;
    sigaction(SIGUSR2, nullptr, &now);
    EXPECT_EQ(SIG_IGN, now.sa_handler);
    signal(SIGUSR2, SIG_DFL);
}

}  // namespace zel_process_test
