/*
 * Checks the status file that ZELMsg rewrites on each update, by comparing its bytes and the
 * values getStatus returns. initStatus opens the file, stores the call stack and mining class and
 * writes a first status; the update calls then change some values and write again. Those values
 * belong to the messaging layer and not to the file, so they exist without one and the fixture has
 * to reset them. Each test gets its own directory and message file.
 */
#include "kernel/foundation/zel_msg.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zel_msg_status_test {

// A status file in a fresh directory, with messaging of the calling thread
// into a message file there.
class StatusFixture : public testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zelstatusXXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // mkdtemp replaces the six X in place, so it needs a writable, terminated buffer; c_str()
        // of the pattern would not do.
        dir = mkdtemp(buffer.data());
        status = dir + "/status.txt";
        messages = dir + "/messages.log";
        ASSERT_EQ(0, ZELMsg::init(nullptr, messages.c_str(), nullptr, 0, nullptr, nullptr, nullptr));
    }
    void TearDown() override {
        ZELMsg::initStatus(nullptr, 0, nullptr, ZEL_MiningClass(0));   // closes the file
        // With the file closed this only resets the kept values to zero, so that the next test
        // starts from them.
        ZELMsg::writeStatus(0, 0, 0.0, 0, 0.0, 0);
        ZELMsg::exit();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Opens the file anew each time, so it sees only what the status writer has flushed.
    std::string contents() const {
        std::ifstream in(status);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::vector<std::string> messageLines() const {
        std::ifstream in(messages);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string dir, status, messages;
};

const char* const kStack[] = {"train", "settings.par"};

TEST_F(StatusFixture, FileHoldsTheLayoutLineByLine) {
    ASSERT_EQ(0, ZELMsg::initStatus(status.c_str(), 2, kStack, ZEL_MiningClass(3)));
    EXPECT_EQ("2\ntrain\nsettings.par\n3\n0\n0\n0\n0\n0\n0\n\n\n\n\n\n\n\n\n\n", contents());

    // After the six values come nine argument lines; the null argument and the six not given leave
    // empty ones. Doubles are written with six significant digits, hence 0.123457.
    ZELMsg::writeStatus(8631, 12, 0.25, 4425, 0.123456789, 8632, "level", nullptr, "x");
    EXPECT_EQ("2\ntrain\nsettings.par\n3\n8631\n12\n0.25\n4425\n0.123457\n8632\n"
              "level\n\nx\n\n\n\n\n\n\n", contents());
}

TEST_F(StatusFixture, TheCallStackIsCopied) {
    char first[] = "train";
    char second[] = "settings.par";
    const char* stack[] = {first, second};
    ASSERT_EQ(0, ZELMsg::initStatus(status.c_str(), 2, stack, ZEL_MiningClass(1)));
    std::strcpy(first, "xxxxx");
    stack[1] = nullptr;
    // This rewrites the file after the caller's strings and pointers have changed, so the old
    // stack can come only from a copy.
    ZELMsg::updateStatusPhase(8630, 1, 0.5);
    EXPECT_EQ(0u, contents().find("2\ntrain\nsettings.par\n1\n8630\n1\n0.5\n"));
}

TEST_F(StatusFixture, AShorterStatusLeavesTheOldTailBehind) {
    ASSERT_EQ(0, ZELMsg::initStatus(status.c_str(), 0, nullptr, ZEL_MiningClass(0)));
    ZELMsg::writeStatus(1, 2, 0.5, 3, 4.5, 6, "a long argument");
    std::string longer = contents();
    ZELMsg::updateStatusMessage(7, "b");
    std::string shorter = "0\n0\n1\n2\n0.5\n3\n4.5\n7\nb\n\n\n\n\n\n\n\n\n";
    ASSERT_EQ(longer.size(), contents().size());
    // Writing starts again at the first byte without cutting the file. "b" is 14 characters
    // shorter than "a long argument", so 14 old bytes remain at the end, and a reader must go by
    // the number of lines.
    EXPECT_EQ(shorter, contents().substr(0, shorter.size()));
    EXPECT_EQ(longer.substr(shorter.size()), contents().substr(shorter.size()));
}

TEST_F(StatusFixture, UpdatesSetTheirValues) {
    ASSERT_EQ(0, ZELMsg::initStatus(status.c_str(), 0, nullptr, ZEL_MiningClass(0)));
    struct Case {
        const char* name;
        void (*update)();
        long iteration;
        double progress;
    } cases[] = {
        {"progress above 1", [] { ZELMsg::updateStatusProgress(1.5); }, 3, 1.0},
        {"progress below 0", [] { ZELMsg::updateStatusProgress(-0.2); }, 3, 0.0},
        {"progress NaN", [] { ZELMsg::updateStatusProgress(std::nan("")); }, 3, 0.0},
        {"progress in range", [] { ZELMsg::updateStatusProgress(0.3); }, 3, 0.3},
        {"increment clamps", [] { ZELMsg::incrementStatusProgress(0.9); }, 3, 1.0},
        {"writeStatus keeps 1.5", [] { ZELMsg::writeStatus(1, 3, 1.5, 0, 0.0, 0); }, 3, 1.5},
        {"iteration +2 resets progress", [] { ZELMsg::incrementStatusIteration(2); }, 5, 0.0},
        {"phase keeps -1", [] { ZELMsg::updateStatusPhase(2, 3, -1.0); }, 3, -1.0},
    };
    for (const Case& c : cases) {
        // Puts iteration 3 and progress 0.7 back before each case, so 0.9 more gives 1.6 and is
        // clamped to 1. The progress calls clamp to 0 through 1, while writeStatus and
        // updateStatusPhase store what they are given.
        ZELMsg::updateStatusIteration(3, 0.7);
        c.update();
        long phase, iteration, quality, info;
        double progress, value;
        ZELMsg::getStatus(phase, iteration, progress, quality, value, info);
        EXPECT_EQ(c.iteration, iteration) << c.name;
        EXPECT_DOUBLE_EQ(c.progress, progress) << c.name;
    }
    ZELMsg::updateStatusQuality(4425, 0.5);
    long phase, iteration, quality, info;
    double progress, value;
    ZELMsg::getStatus(phase, iteration, progress, quality, value, info);
    EXPECT_EQ(4425, quality);
    EXPECT_DOUBLE_EQ(0.5, value);
}

TEST_F(StatusFixture, WithoutANameNothingIsWrittenButValuesAreKept) {
    // An empty name brings a warning, 1 with message 2187, and not a failure, since the values
    // remain usable through getStatus.
    EXPECT_EQ(1, ZELMsg::initStatus("", 1, kStack, ZEL_MiningClass(0)));
    EXPECT_EQ(2187, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(1, ZELMsg::worstExceptionCode());
    ZELMsg::updateStatusPhase(8633, 9, 0.5);
    long phase, iteration, quality, info;
    double progress, value;
    ZELMsg::getStatus(phase, iteration, progress, quality, value, info);
    EXPECT_EQ(8633, phase);
    EXPECT_EQ(9, iteration);
    std::ifstream none(status);
    EXPECT_FALSE(none.is_open());
}

TEST_F(StatusFixture, AFileThatCannotBeOpenedIsReported) {
    std::string missing = dir + "/no/such/status.txt";
    EXPECT_EQ(-2, ZELMsg::initStatus(missing.c_str(), 0, nullptr, ZEL_MiningClass(0)));
    EXPECT_EQ(2186, ZELMsg::getLastMessageNumber());
    EXPECT_EQ(missing, ZELMsg::getLastMessageArg1().c_str());
    EXPECT_STREQ("2", ZELMsg::getLastMessageArg2().c_str());
    EXPECT_STREQ("No such file or directory", ZELMsg::getLastMessageArg3().c_str());
}

TEST_F(StatusFixture, AWriteFailureIsReportedThenWritingStops) {
    // /dev/full accepts the open and the positioning and fails every write.
    ASSERT_EQ(0, ZELMsg::initStatus("/dev/full", 0, nullptr, ZEL_MiningClass(0)));
    // initStatus returned 0 because the open succeeded; its failed first write shows only in the
    // last message. 28 is the Linux error number for no space left on the device.
    EXPECT_EQ(2190, ZELMsg::getLastMessageNumber());
    EXPECT_STREQ("28", ZELMsg::getLastMessageArg1().c_str());
    ZELMsg::updateStatusProgress(0.5);
    EXPECT_EQ(2188, ZELMsg::getLastMessageNumber());
    std::size_t lines = messageLines().size();
    ZELMsg::updateStatusProgress(0.6);   // no stream any more: nothing reported
    EXPECT_EQ(lines, messageLines().size());
}

// The count includes "." and ".." and the descriptor opendir itself uses, so it is good only for
// comparing two calls.
int openDescriptors() {
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++count;
        closedir(d);
    }
    return count;
}

TEST_F(StatusFixture, ReopeningClosesTheEarlierFile) {
    std::string other = dir + "/other.txt";
    ASSERT_EQ(0, ZELMsg::initStatus(status.c_str(), 0, nullptr, ZEL_MiningClass(0)));
    int open = openDescriptors();
    ASSERT_EQ(0, ZELMsg::initStatus(other.c_str(), 0, nullptr, ZEL_MiningClass(0)));
    EXPECT_EQ(open, openDescriptors());
    ZELMsg::updateStatusIteration(4, 0.0);
    std::string blank(9, '\n');
    EXPECT_EQ("0\n0\n0\n0\n0\n0\n0\n0\n" + blank, contents());   // the first file as it was
    // contents() reads the path in status, so pointing it at the second file reads that one.
    // TearDown still removes both with the directory.
    status = other;
    EXPECT_EQ("0\n0\n0\n4\n0\n0\n0\n0\n" + blank, contents());
}

}  // namespace zel_msg_status_test
