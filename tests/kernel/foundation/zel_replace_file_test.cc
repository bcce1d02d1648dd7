/*
 * Checks that zelReplaceFile puts new contents in place of a file as a whole or leaves the old
 * file as it was. The function is given a path and a callback that writes to a stream; the
 * callback's result decides whether the target changes. The tests run in a temporary directory of
 * their own and then look at the target's bytes, its mode and the names left beside it.
 */
#include "kernel/foundation/zel_replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zel_replace_file_test {

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/zelReplaceXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
        target = dir + "/result.txt";
    }
    // unlink removes files, links and pipes but not directories, and rmdir needs an empty
    // directory. A test that makes a subdirectory must therefore remove it itself.
    void TearDown() override {
        for (const auto& name : entries()) ::unlink((dir + "/" + name).c_str());
        ::rmdir(dir.c_str());
    }
    // readdir gives no particular order, so a caller expecting more than one name has to sort the
    // result.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
        return names;
    }
    std::string contents() const {
        // Binary mode keeps "\r\n" as it is, so the comparison is byte for byte.
        std::ifstream in(target, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void writeTarget(const std::string& text, mode_t mode) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its mode is set.
        std::ofstream(target, std::ios::binary) << text;
        ::chmod(target.c_str(), mode);
    }
    std::string dir, target;
};

TEST_F(ReplaceFile, SuccessReplacesTheTargetAndKeepsItsMode) {
    writeTarget("old\r\n", 0640);
    EXPECT_TRUE(zelReplaceFile(target.c_str(), [](std::ostream& out) {
        out << "new " << 1.5 << "\r\n";
        return true;
    }));
    EXPECT_EQ("new 1.5\r\n", contents());
    struct stat st;
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    // The mask drops the file type bits and keeps the permission bits.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    // The target being the only entry shows that no working file was left behind.
    EXPECT_EQ(std::vector<std::string>{"result.txt"}, entries());
}

TEST_F(ReplaceFile, NewFileGetsThePlainCreateMode) {
    // The umask belongs to the whole process, so it is put back right after the call. With 027 a
    // plain create gives 0666 & ~027 = 0640.
    mode_t old = ::umask(027);
    EXPECT_TRUE(zelReplaceFile(target.c_str(), [](std::ostream& out) { return bool(out << "x"); }));
    ::umask(old);
    struct stat st;
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
}

TEST_F(ReplaceFile, FailureLeavesTheTargetByteForByteAndNoStrayFile) {
    writeTarget("old\r\n", 0644);
    EXPECT_FALSE(zelReplaceFile(target.c_str(), [](std::ostream& out) {
        out << "half";
        return false;
    }));
    // An exception from the writer reaches the caller, but the old contents must survive it just
    // as they survive a false result.
    EXPECT_THROW(zelReplaceFile(target.c_str(), [](std::ostream&) -> bool {
        throw std::runtime_error("writer failed");
    }), std::runtime_error);
    EXPECT_EQ("old\r\n", contents());
    EXPECT_EQ(std::vector<std::string>{"result.txt"}, entries());
}

TEST_F(ReplaceFile, MissingDirectoryFailsWithoutWriting) {
    std::string path = dir + "/no/such/file";
    bool called = false;
    // The callback would report success if it ran, so the false result must come from the path,
    // before anything is written.
    EXPECT_FALSE(zelReplaceFile(path.c_str(), [&](std::ostream&) { return called = true; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(zelReplaceFile(nullptr, [](std::ostream&) { return true; }));
}

// A result file name that names a device, a pipe or a directory must never be
// renamed over: the host's /dev/null or a directory would be lost.
TEST_F(ReplaceFile, OnlyARegularFileIsReplacedAndALinkKeepsPointing) {
    std::string fifo = dir + "/pipe", sub = dir + "/sub";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    ASSERT_EQ(0, ::mkdir(sub.c_str(), 0755));
    auto write = [](std::ostream& out) { return bool(out << "new"); };
    EXPECT_FALSE(zelReplaceFile(fifo.c_str(), write));
    EXPECT_FALSE(zelReplaceFile(sub.c_str(), write));
    struct stat st;
    // lstat looks at the name itself and does not follow a link, which matters for the link check
    // further down.
    ASSERT_EQ(0, ::lstat(fifo.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(0, ::lstat(sub.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ::rmdir(sub.c_str());

    writeTarget("old", 0600);
    std::string link = dir + "/link";
    // The link text is relative, so it is resolved from the link's own directory. The new contents
    // must land in result.txt while the link stays a link.
    ASSERT_EQ(0, ::symlink("result.txt", link.c_str()));
    EXPECT_TRUE(zelReplaceFile(link.c_str(), write));
    ASSERT_EQ(0, ::lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ("new", contents());
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"link", "pipe", "result.txt"}), names);
}

}  // namespace zel_replace_file_test
