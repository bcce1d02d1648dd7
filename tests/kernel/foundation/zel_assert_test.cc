/*
 * Checks the assertion handler, the diagnostic output functions and the ZELDMPI functions for a
 * program that runs as a single task. The code under test works on process-wide state: the
 * installed handler, the environment, errno and the message object. Tests therefore change the
 * handler and the environment through guards, and send files to a scratch directory whose contents
 * they can then list and read.
 */
#include "kernel/foundation/zel_assert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "kernel/foundation/zel_dmpi.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_assert_test {

// The handler is a plain function pointer that cannot carry data of its own, so what it receives
// goes into this global. Tests that read it must reset it first.
struct Seen {
    std::string expression, file;
    int line = 0;
    int calls = 0;
} gSeen;

void recordingHandler(const char* expression, const char* file, int line) {
    // The old call count is read before the assignment replaces the whole record, so the count
    // goes on while the texts and the line are overwritten.
    gSeen = {expression, file, line, gSeen.calls + 1};
}
// Does nothing; it only provides a second address to tell apart from recordingHandler.
void otherHandler(const char*, const char*, int) {}

// Restores the handler that was installed before the test.
class AssertHandlerGuard {
public:
    // Reading the current handler is only possible by setting another one, so the guard installs
    // null. Each guarded test thus starts without a handler.
    AssertHandlerGuard() : saved_(zelSetAssertHandler(nullptr)) {}
    ~AssertHandlerGuard() { zelSetAssertHandler(saved_); }

private:
    ZELAssertHandlerFunction saved_;
};

TEST(AssertHandler, SetReturnsTheHandlerInstalledBefore) {
    AssertHandlerGuard guard;
    // Null is expected because the guard has just cleared the handler.
    EXPECT_EQ(nullptr, zelSetAssertHandler(recordingHandler));
    EXPECT_EQ(recordingHandler, zelSetAssertHandler(otherHandler));
    EXPECT_EQ(otherHandler, zelSetAssertHandler(nullptr));
}

TEST(AssertHandler, FailedAssertionIsRecordedInAPrivateFileAndHandedToTheHandler) {
    AssertHandlerGuard guard;
    ScratchDir dir;
    // The assertion file is created under TMPDIR, so pointing it at the empty scratch directory
    // lets the test find the file without knowing its full name.
    EnvGuard tmp("TMPDIR", dir.path().c_str());
    zelSetAssertHandler(recordingHandler);
    gSeen = {};

    zelCatchAssertException("n > 0", "zel_sample.cc", 77);   // returns: a handler is set

    EXPECT_EQ(1, gSeen.calls);
    EXPECT_EQ("n > 0", gSeen.expression);
    EXPECT_EQ("zel_sample.cc", gSeen.file);
    EXPECT_EQ(77, gSeen.line);
    auto names = dir.entries();
    ASSERT_EQ(1u, names.size());
    // Position 0 means that the name starts with this prefix; the rest of the name is left open.
    EXPECT_EQ(0u, names[0].find("zelAssertion"));
    EXPECT_EQ("Assert failed: n > 0, file zel_sample.cc, line 77\n", readFile(dir.file(names[0])));
    struct stat info;
    ASSERT_EQ(0, stat(dir.file(names[0]).c_str(), &info));
    // The mask removes the file type bits and leaves the permissions, which must allow reading and
    // writing to the owner alone.
    EXPECT_EQ(0600u, info.st_mode & 0777u);
}

TEST(AssertHandlerDeathTest, WithoutAHandlerTheProcessEnds) {
    AssertHandlerGuard guard;
    ScratchDir dir;
    EnvGuard tmp("TMPDIR", dir.path().c_str());
    // The call runs in a child process, which must end with this text on its error output. The
    // text is matched as a regular expression, so each dot matches any character.
    EXPECT_DEATH(zelCatchAssertException("p != 0", "zel_x.cc", 5),
                 "ZEL Assertion failed: p != 0, file zel_x.cc, line 5");
}

// ----- diagnostics ----------------------------------------------------------------

TEST(Diagnostics, EnvironmentVariablesAreShownWithSecretsMasked) {
    EnvGuard plain("ZEL_TEST_PLAIN", "visible");
    EnvGuard secret("ZEL_DB_Password", "hunter2");
    EnvGuard apiKey("ZEL_API_KEY", "k-123");
    EnvGuard unset("ZEL_TEST_UNSET", nullptr);
    // Masking goes by the name of the variable: "Password" in mixed case and "KEY" both hide the
    // value, while an unset variable shows NULL without quotes.
    struct Case {
        const char* name;
        const char* line;
    } cases[] = {
        {"ZEL_TEST_PLAIN", "ZEL_TEST_PLAIN = 'visible'\n"},
        {"ZEL_DB_Password", "ZEL_DB_Password = '****'\n"},
        {"ZEL_API_KEY", "ZEL_API_KEY = '****'\n"},
        {"ZEL_TEST_UNSET", "ZEL_TEST_UNSET = NULL\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        zelTraceShowEnvVar(c.name, out);
        EXPECT_EQ(c.line, out.str());
    }

    std::ostringstream all;
    zelTraceEnvironment(all);
    EXPECT_NE(std::string::npos, all.str().find("ZEL_TEST_PLAIN=visible\n"));
    EXPECT_NE(std::string::npos, all.str().find("ZEL_DB_Password=****\n"));
    // The full listing must hide the values too, not only the output for a single variable.
    EXPECT_EQ(std::string::npos, all.str().find("hunter2"));
    EXPECT_EQ(std::string::npos, all.str().find("k-123"));
    EXPECT_TRUE(all.str().ends_with("EOF\n"));
}

TEST(Diagnostics, ErrnoCheckWritesOnlyWhenSetAndClearsIt) {
    std::ostringstream out;
    // An earlier library call may have left errno set, so it is cleared first. With errno 0
    // nothing is written.
    errno = 0;
    zelTraceErrnoCheck("quiet", out);
    EXPECT_EQ("", out.str());
    errno = ENOENT;
    zelTraceErrnoCheck("label", out);
    EXPECT_EQ(std::string("label errno=2 ") + strerror(ENOENT) + "\n", out.str());
    EXPECT_EQ(0, errno);
}

TEST(Diagnostics, TrialWriteWritesAndRemovesTheFile) {
    ScratchDir dir;
    // Size 0 covers a file that is created but gets no data; both sizes must report their count.
    for (int n : {0, 3000}) {
        std::string path = dir.file("try" + std::to_string(n));
        std::ostringstream out;
        errno = 0;
        EXPECT_EQ(0, zelTraceTryWrite(path.c_str(), n, out));
        EXPECT_EQ("successfully wrote " + std::to_string(n) + " bytes to temporary file '" +
                      path + "'\n",
                  out.str());
        // A result other than 0 from access shows that the file is gone.
        EXPECT_NE(0, access(path.c_str(), F_OK));
    }
}

TEST(Diagnostics, TrialWriteNeverFollowsAPlantedLink) {
    ScratchDir dir;
    dir.write("victim", "precious");
    std::string link = dir.file("zelTry");
    // The path for the trial write is a symbolic link to an existing file. The open must fail,
    // with -1 and both messages, and the text of the target must stay the same.
    ASSERT_EQ(0, symlink(dir.file("victim").c_str(), link.c_str()));
    std::ostringstream out;
    EXPECT_EQ(-1, zelTraceTryWrite(link.c_str(), 10, out));
    EXPECT_NE(std::string::npos,
              out.str().find("could not open temporary file '" + link + "'\n"));
    EXPECT_NE(std::string::npos, out.str().find("tryWrite:open errno="));
    EXPECT_EQ("precious", readFile(dir.file("victim")));
}

TEST(Diagnostics, EnvironmentCheckStartsNoShellAndLeavesNoFile) {
    ScratchDir dir;
    EnvGuard tmp("TMPDIR", dir.path().c_str());
    EnvGuard token("ZEL_TEST_TOKEN", "t0ps3cret");
    std::ostringstream out;
    zelEnvChecks(out);
    std::string text = out.str();
    // Only the start of the path is compared, as the name continues after "zelTry". The trial file
    // must be gone again at the end, which the empty directory shows.
    EXPECT_NE(std::string::npos, text.find("successfully wrote 10000 bytes to temporary file '" +
                                           dir.path() + "/zelTry"));
    EXPECT_NE(std::string::npos, text.find("PATH = '"));
    EXPECT_NE(std::string::npos, text.find("ZEL_TEST_TOKEN=****\n"));
    EXPECT_EQ(std::string::npos, text.find("t0ps3cret"));
    EXPECT_TRUE(dir.entries().empty());

    std::ostringstream other;
    // The command text is only written out, with a note that it was not run.
    zelTraceSystemCall("rm -rf /", other);
    EXPECT_EQ("shellCmd: 'rm -rf /' not run\n", other.str());
}

// ----- single-task facade -----------------------------------------------------------

TEST(SingleTask, IsTaskZeroAndTheMasterBeforeAndAfterInitialize) {
    // The first round asks before initialize and the second after it. The second round also
    // repeats the initialization, which must again return 0.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(1, ZELDMPI::isMaster());
        EXPECT_EQ(0, ZELDMPI::myRank());
        EXPECT_EQ(0, ZELDMPI::myTaskId());
        EXPECT_EQ(0, ZELDMPI::initialize(nullptr, nullptr));
    }
    EXPECT_STREQ("", ZELDMPI::myProcessorName());
    // The zeroed buffer is one byte longer than the size passed, so the name is terminated even if
    // gethostname cuts it off.
    char host[257] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_STREQ(host, ZELDMPI::myHostName());
}

TEST(SingleTask, MasterStreamReadsTheFile) {
    ScratchDir dir;
    dir.write("params", "trace-level 2\n");
    std::istream* in = ZELDMPI::openMasterStream(dir.file("params").c_str());
    ASSERT_NE(in, nullptr);
    std::string word;
    *in >> word;
    EXPECT_EQ("trace-level", word);
    // A stream from openMasterStream is handed back here; closing a null stream is accepted and
    // also returns 0.
    EXPECT_EQ(0, ZELDMPI::closeMasterStream(in));
    EXPECT_EQ(0, ZELDMPI::closeMasterStream(nullptr));
}

TEST(SingleTask, MissingMasterFileIsReportedWithTheHostName) {
    ScratchDir dir;
    std::string messages = dir.file("messages.log");
    ZELMsg::init(nullptr, messages.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
    std::string missing = dir.file("missing.par");
    EXPECT_EQ(nullptr, ZELDMPI::openMasterStream(missing.c_str()));
    // The message carries the path as its first argument and the host name as its second. Its
    // worst code -2 goes with the letter E in the message file.
    EXPECT_EQ(2217, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(-2, ZELMsg::worstExceptionCode());
    EXPECT_STREQ(missing.c_str(), ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ(ZELDMPI::myHostName(), ZELMsg::getLastMessageArg2().c_str());
    ZELMsg::exit();
    EXPECT_NE(std::string::npos, readFile(messages).find("2217 (E)"));
}

}  // namespace zel_assert_test
