/*
 * Runs the ZELUFile helpers on real files in scratch directories and compares results, error codes
 * and bytes with fixed values. A helper that returns a new buffer hands it to the test, which
 * wraps it in OwnedChars. The removal registry is one list for the whole process, so tests that
 * count its entries start from the count they find. The record helpers leave their failures in
 * ZELUError, which is read straight after the failing call. Registry and line-seeking calls answer
 * 0 for success, 1 for a milder problem and -2 for failure.
 */
#include "kernel/foundation/zel_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_file_test {

// The helpers allocate with new[], so plain delete, the default of unique_ptr<char>, would be
// undefined behavior. A null result needs no check because unique_ptr skips the deleter for it.
struct CharsDeleter {
    void operator()(char* p) const { delete[] p; }
};
using OwnedChars = std::unique_ptr<char, CharsDeleter>;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// ----- paths -------------------------------------------------------------------

TEST(PathOperations, ConcatenateInsertsOneSeparatorOnlyWhereNeeded) {
    // A null directory counts as an empty one, and neither gets a separator, since "/f.txt" would
    // be an absolute path. A null file still gets the separator, giving "dir/".
    struct Case {
        const char* directory;
        const char* file;
        const char* expected;
    } cases[] = {
        {"dir", "f.txt", "dir/f.txt"},  {"dir/", "f.txt", "dir/f.txt"},
        {"", "f.txt", "f.txt"},         {nullptr, "f.txt", "f.txt"},
        {"dir", nullptr, "dir/"},       {"/", "f", "/f"},
    };
    for (const auto& c : cases) {
        OwnedChars made(ZELUFile::concatPathFileName(c.directory, c.file, nullptr));
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(c.expected, made.get()) << (c.directory ? c.directory : "(null)");
        // With a buffer passed in, the result is that same pointer and stays the caller's, so it
        // must not go into OwnedChars.
        char buffer[64];
        EXPECT_EQ(buffer, ZELUFile::concatPathFileName(c.directory, c.file, buffer));
        EXPECT_STREQ(c.expected, buffer);
    }
}

TEST(PathOperations, TaskFileNameGoesInsideTheClosingQuoteOfAQuotedName) {
    // The suffix goes before the last quote only when the name starts with //' and also ends with
    // a quote; without the closing quote it is appended. INT_MIN gives a suffix of 13 characters,
    // the most an int can need, so an allocation sized for small positive task numbers would be
    // too short.
    struct Case {
        const char* name;
        int task;
        const char* expected;
    } cases[] = {
        {"out", 3, "out.I3"},
        {"//'A.B'", 3, "//'A.B.I3'"},
        {"//'A.B", 3, "//'A.B.I3"},             // no closing quote: plain form
        {"out", INT_MIN, "out.I-2147483648"},   // the longest suffix
        {"//'X'", INT_MIN, "//'X.I-2147483648'"},
        {"", 0, ".I0"},
    };
    for (const auto& c : cases) {
        OwnedChars made(ZELUFile::makeTaskFileName(c.name, c.task, nullptr));
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(c.expected, made.get()) << c.name;
    }
    EXPECT_EQ(nullptr, ZELUFile::makeTaskFileName(nullptr, 1, nullptr));
}

TEST(PathOperations, BasenameIndexIgnoresATrailingSeparator) {
    // For "a/b/" the final slash is skipped and the search goes back to the one at index 1, giving
    // 2, so the name found still carries its trailing slash. A path with no earlier separator,
    // including "/", gives 0.
    struct Case {
        const char* path;
        int expected;
    } cases[] = {
        {"a/b/", 2}, {"a/b", 2}, {"/abc", 1}, {"abc", 0},
        {"/", 0},    {"", 0},    {nullptr, 0}, {"x/y/zz", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, ZELUFile::basenameIndex(c.path)) << (c.path ? c.path : "(null)");
    }
}

TEST(PathOperations, DirnameCutsBeforeTheLastSeparator) {
    // Unlike in basenameIndex, a trailing separator counts here: "a/b/" is cut at its last slash
    // to "a/b", not to "a". The root keeps its slash, and a path without one gives ".".
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"a/b/c", "a/b"}, {"/abc", "/"}, {"abc", "."}, {"a/b/", "a/b"}, {"/", "/"},
    };
    for (const auto& c : cases) {
        std::string copy(c.path);
        EXPECT_STREQ(c.expected, ZELUFile::dirname(copy.data())) << c.path;
    }
    EXPECT_EQ(nullptr, ZELUFile::dirname(nullptr));
}

TEST(FileAttributes, AnswerForFilesDirectoriesAndMissingPaths) {
    ScratchDir dir;
    dir.write("f", "x");
    EXPECT_EQ(1, ZELUFile::exists(dir.file("f").c_str()));
    EXPECT_EQ(0, ZELUFile::exists(dir.file("missing").c_str()));
    EXPECT_EQ(1, ZELUFile::isDirectory(dir.path().c_str()));
    EXPECT_EQ(0, ZELUFile::isDirectory(dir.file("f").c_str()));
    EXPECT_EQ(1, ZELUFile::isWritableDir(dir.path().c_str()));
    EXPECT_EQ(0, ZELUFile::isWritableDir(dir.file("missing").c_str()));
    EXPECT_EQ(0, ZELUFile::isWritableDir(dir.file("f").c_str()));
    // Asking about a missing file creates it, a side effect that callers must expect. The answer
    // is 0 when the parent directory is missing, as with "no/such" below.
    EXPECT_EQ(1, ZELUFile::isWritableFile(dir.file("new").c_str()));
    EXPECT_EQ(1, ZELUFile::exists(dir.file("new").c_str()));   // created
    EXPECT_EQ("x", readFile(dir.file("f")));
    EXPECT_EQ(1, ZELUFile::isWritableFile(dir.file("f").c_str()));
    EXPECT_EQ("x", readFile(dir.file("f")));                   // not truncated
    EXPECT_EQ(0, ZELUFile::isWritableFile(dir.file("no/such").c_str()));
}

TEST(FileAttributes, ReadOnlyDirectoryIsNotWritable) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    ScratchDir dir;
    std::string locked = dir.file("locked");
    ASSERT_EQ(0, mkdir(locked.c_str(), 0500));
    EXPECT_EQ(0, ZELUFile::isWritableDir(locked.c_str()));
    chmod(locked.c_str(), 0700);
}

// ----- temporary files -----------------------------------------------------------

TEST(TempDirectory, IsTmpdirElseTmpEndingInASeparator) {
    {
        EnvGuard tmp("TMPDIR", "/var/scratch");
        EXPECT_STREQ("/var/scratch/", ZELUFile::getTempDirectory().c_str());
    }
    {
        EnvGuard tmp("TMPDIR", "/var/scratch/");
        EXPECT_STREQ("/var/scratch/", ZELUFile::getTempDirectory().c_str());
    }
    {
        EnvGuard tmp("TMPDIR", nullptr);
        EXPECT_STREQ("/tmp/", ZELUFile::getTempDirectory().c_str());
    }
    {
        EnvGuard tmp("TMPDIR", "");
        EXPECT_STREQ("/tmp/", ZELUFile::getTempDirectory().c_str());
    }
}

// The name comes with a file already created, which reserves it: a later call cannot be given the
// same one. The strcat that ends each round needs 13 bytes beyond the name, so the buffer must be
// allocated longer than the name itself.
TEST(TempFiles, NameIsOfANewPrivateEmptyFileWithThePrefix) {
    ScratchDir dir;
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        OwnedChars name(ZELUFile::newTempDirFileName(dir.path().c_str(), "zeldr"));
        ASSERT_NE(name, nullptr);
        std::string text(name.get());
        EXPECT_TRUE(startsWith(text, dir.path() + "/zeldr")) << text;
        EXPECT_TRUE(seen.insert(text).second) << "name given twice: " << text;
        struct stat info;
        // lstat looks at the name itself, so a symbolic link would show up as a link and not as
        // the file it points to.
        ASSERT_EQ(0, lstat(name.get(), &info)) << text;
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(0600u, info.st_mode & 0777u);
        EXPECT_EQ(0, info.st_size);
        // Room for a task suffix after the name.
        std::strcat(name.get(), ".I-2147483648");
    }
}

TEST(TempFiles, NoDirectoryMeansTheTemporaryDirectory) {
    ScratchDir dir;
    EnvGuard tmp("TMPDIR", dir.path().c_str());
    // The cast gives both list elements the type const char*; a bare nullptr beside "" would leave
    // the element type undeducible.
    for (const char* directory : {static_cast<const char*>(nullptr), ""}) {
        OwnedChars name(ZELUFile::newTempDirFileName(directory, "LB"));
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(startsWith(name.get(), dir.path() + "/LB")) << name.get();
    }
    OwnedChars name(ZELUFile::newTempFileName("zelAssertion"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(startsWith(name.get(), dir.path() + "/zelAssertion")) << name.get();
}

TEST(TempFiles, FailsWithoutCreatingAnythingOutsideTheDirectory) {
    ScratchDir dir;
    EXPECT_EQ(nullptr, ZELUFile::newTempDirFileName(dir.file("missing").c_str(), "LB"));
    EXPECT_EQ(nullptr, ZELUFile::newTempDirFileName(dir.path().c_str(), "../LB"));
    EXPECT_TRUE(dir.entries().empty());
}

TEST(TempFiles, PlantedSymbolicLinksAreNeverFollowed) {
    ScratchDir dir;
    dir.write("victim", "precious");
    std::string victim = dir.file("victim");
    // Links at the names a naive generator would choose.
    for (const char* planted : {"LB", "LBXXXXXX", "LB000000", "LBaaaaaa"}) {
        ASSERT_EQ(0, symlink(victim.c_str(), dir.file(planted).c_str()));
    }
    for (int i = 0; i < 50; ++i) {
        OwnedChars name(ZELUFile::newTempDirFileName(dir.path().c_str(), "LB"));
        ASSERT_NE(name, nullptr);
        struct stat info;
        ASSERT_EQ(0, lstat(name.get(), &info));
        ASSERT_TRUE(S_ISREG(info.st_mode)) << name.get() << " is not a plain file";
        // Opening with "wb+" follows links and truncates, so a returned name that was a link would
        // change the victim. The record has 8 bytes like "precious", so only a comparison of
        // contents can tell the two apart.
        FILE* file = ZELUFile::fopenFixRec(name.get(), "wb+", 8, 0);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(1u, ZELUFile::fwriteFixRecN("overwrit", 8, 1, file));
        ASSERT_EQ(0, ZELUFile::fcloseFixRec(file));
    }
    EXPECT_EQ("precious", readFile(victim));
}

// ----- registry -----------------------------------------------------------------------

class Registry : public ::testing::Test {
protected:
    std::string make(const char* prefix) {
        OwnedChars name(ZELUFile::newTempDirFileName(dir.path().c_str(), prefix));
        return name ? std::string(name.get()) : std::string();
    }
    bool present(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    // With ZEL_DEBUG set in the calling environment removeRegisteredFiles would delete nothing, so
    // the fixture starts each test without it.
    EnvGuard noDebug{"ZEL_DEBUG", nullptr};
    ScratchDir dir;
};

TEST_F(Registry, RemovalAtTheEndTakesOnlyTriggerOneFilesAndForgetsThem) {
    std::string atExit = make("exit");
    std::string atEnd = make("end");
    int before = ZELUFile::registeredCount();
    ASSERT_EQ(0, ZELUFile::atexitRemove(atExit.c_str()));
    ASSERT_EQ(0, ZELUFile::atTheEndRemove(atEnd.c_str()));
    EXPECT_EQ(before + 2, ZELUFile::registeredCount());

    // Argument 1 takes only files registered with atTheEndRemove; those from atexitRemove wait for
    // another call.
    ZELUFile::removeRegisteredFiles(1);
    EXPECT_FALSE(present(atEnd));
    EXPECT_TRUE(present(atExit));
    EXPECT_EQ(before + 1, ZELUFile::registeredCount());

    // Argument 0 takes the remaining entries whatever their trigger, so the count falls to 0 and
    // not to before.
    ZELUFile::removeRegisteredFiles(0);
    EXPECT_FALSE(present(atExit));
    EXPECT_EQ(0, ZELUFile::registeredCount());
}

TEST_F(Registry, NullNameRegistersNothing) {
    int before = ZELUFile::registeredCount();
    EXPECT_EQ(1, ZELUFile::atTheEndRemove(nullptr));
    EXPECT_EQ(before, ZELUFile::registeredCount());
}

TEST_F(Registry, ZelDebugKeepsEveryFile) {
    std::string kept = make("end");
    ASSERT_EQ(0, ZELUFile::atTheEndRemove(kept.c_str()));
    {
        EnvGuard debug("ZEL_DEBUG", "1");
        testing::internal::CaptureStderr();
        ZELUFile::removeRegisteredFiles(0);
        EXPECT_EQ("ZEL_DEBUG is set, no tmp-file removed\n",
                  testing::internal::GetCapturedStderr());
    }
    EXPECT_TRUE(present(kept));
    // The skipped call kept its entries, so once ZEL_DEBUG is unset again the same call deletes
    // the file.
    ZELUFile::removeRegisteredFiles(0);
    EXPECT_FALSE(present(kept));
}

TEST_F(Registry, AnOwnerThatRemovesItsFileTakesItOutOfTheRegistry) {
    std::string removed = make("gone");
    std::string forgotten = make("kept");
    int before = ZELUFile::registeredCount();
    ASSERT_EQ(0, ZELUFile::atTheEndRemove(removed.c_str()));
    ASSERT_EQ(0, ZELUFile::atexitRemove(removed.c_str()));   // twice: both entries go
    ASSERT_EQ(0, ZELUFile::atTheEndRemove(forgotten.c_str()));

    EXPECT_EQ(0, ZELUFile::removeTempFile(removed.c_str()));
    EXPECT_FALSE(present(removed));
    EXPECT_EQ(0, ZELUFile::unregister(forgotten.c_str()));
    EXPECT_EQ(1, ZELUFile::unregister(forgotten.c_str()));
    // Three entries were added: removeTempFile dropped the two for the first file and unregister
    // the one for the second, which brings the count back to before.
    EXPECT_EQ(before, ZELUFile::registeredCount());

    // A later file under the reused name is not the registry's to delete.
    dir.write(removed.substr(dir.path().size() + 1), "new owner");
    // A stale entry for the removed name would make this call delete the new owner's file.
    ZELUFile::removeRegisteredFiles(0);
    EXPECT_TRUE(present(removed));
    EXPECT_TRUE(present(forgotten));
    EXPECT_EQ(-2, ZELUFile::removeTempFile(dir.file("never-there").c_str()));
}

TEST_F(Registry, ThreadsRegisterAndRemoveConcurrently) {
    int before = ZELUFile::registeredCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            // Each thread registers 150 files and removes those with even i, 75 of them, so 75
            // stay on disk and in the registry. Four threads leave 300, and a lost or doubled
            // update would show in the counts.
            for (int i = 0; i < 150; ++i) {
                OwnedChars name(ZELUFile::newTempDirFileName(dir.path().c_str(), "mt"));
                if (!name) continue;
                ZELUFile::atTheEndRemove(name.get());
                if (i % 2 == 0) ZELUFile::removeTempFile(name.get());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(before + 4 * 75, ZELUFile::registeredCount());
    EXPECT_EQ(4u * 75u, dir.entries().size());
    ZELUFile::removeRegisteredFiles(1);
    EXPECT_TRUE(dir.entries().empty());
}

// ----- C files of fixed-length records -------------------------------------------------

TEST(FixedRecords, WriteCountSeekAndReadBack) {
    ScratchDir dir;
    std::string path = dir.file("records");
    FILE* file = ZELUFile::fopenFixRec(path.c_str(), "wb+", 4, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(3u, ZELUFile::fwriteFixRecN("aaaabbbbcccc", 4, 3, file));
    // A read may not directly follow a write on an update stream; flushing in between also puts
    // the buffered records into the file before they are counted.
    EXPECT_EQ(0, ZELUFile::fflushFixRec(file));
    EXPECT_EQ(3u, ZELUFile::countRecordsFixRec(file, 4));
    EXPECT_EQ(0, ZELUFile::ftellFixRec(file));   // left rewound
    EXPECT_EQ(2u, ZELUFile::countRecordsFixRec(file, 5));

    // Record numbers start at 0, so record 2 of length 4 begins at byte 8, where "cccc" is.
    EXPECT_EQ(0, ZELUFile::fseekFixRec(file, 4, 2, SEEK_SET));
    char record[5] = {};
    EXPECT_EQ(1u, ZELUFile::freadFixRecN(record, 4, 1, file));
    EXPECT_STREQ("cccc", record);
    // This variant takes its offset in bytes: after reading "cccc" the position is 12, and 12 - 8
    // = 4 is the start of "bbbb".
    EXPECT_EQ(0, ZELUFile::tfseekfixrec(file, -8, SEEK_CUR, 4));
    EXPECT_EQ(1u, ZELUFile::freadFixRecN(record, 4, 1, file));
    EXPECT_STREQ("bbbb", record);
    EXPECT_EQ(0, ZELUFile::rewindFixRec(file));
    EXPECT_EQ(1u, ZELUFile::freadFixRecN(record, 4, 1, file));
    EXPECT_STREQ("aaaa", record);
    EXPECT_EQ(0, ZELUFile::fcloseFixRec(file));
}

TEST(FixedRecords, CountWithoutAPositiveRecordLengthIsAllBits) {
    ScratchDir dir;
    dir.write("r", "12345678");
    FILE* file = ZELUFile::fopenFixRec(dir.file("r").c_str(), "rb", 0, 0);
    ASSERT_NE(file, nullptr);
    // A null stream or a length below 1 gives UINT_MAX, the value -1 has as unsigned, instead of a
    // division by zero. Callers must test for it before using the count.
    EXPECT_EQ(UINT_MAX, ZELUFile::countRecordsFixRec(file, 0));
    EXPECT_EQ(UINT_MAX, ZELUFile::countRecordsFixRec(file, -4));
    EXPECT_EQ(UINT_MAX, ZELUFile::countRecordsFixRec(nullptr, 4));
    EXPECT_EQ(0, ZELUFile::fcloseFixRec(file));
}

TEST(FixedRecords, FailuresAreRecordedWithTheirTexts) {
    ScratchDir dir;
    std::string missing = dir.file("no/such/file");
    EXPECT_EQ(nullptr, ZELUFile::fopenFixRec(missing.c_str(), "rb", 4, 0));
    EXPECT_EQ(2191, ZELUError::errorId());
    EXPECT_STREQ(missing.c_str(), ZELUError::errorArg1());
    EXPECT_STREQ(std::to_string(ENOENT).c_str(), ZELUError::errorArg2());
    EXPECT_STREQ(strerror(ENOENT), ZELUError::errorArg3());

    // A short read at the end of the file: no error number, sizes in kilobytes.
    dir.write("short", std::string(2048, 'x'));
    FILE* file = ZELUFile::fopenFixRec(dir.file("short").c_str(), "rb", 2048, 0);
    ASSERT_NE(file, nullptr);
    std::vector<char> buffer(4 * 2048);
    // Four records of 2048 bytes ask for 8 KB and the file holds one record, so the texts say 2
    // read and 8 wanted, each padded to 8 characters.
    EXPECT_EQ(1u, ZELUFile::freadFixRecN(buffer.data(), 2048, 4, file));
    EXPECT_EQ(2200, ZELUError::errorId());
    EXPECT_STREQ("       2", ZELUError::errorArg1());
    EXPECT_STREQ("       8", ZELUError::errorArg2());
    EXPECT_EQ(nullptr, ZELUError::errorArg3());

    // Writing to a file opened for reading fails with an error number.
    EXPECT_EQ(0u, ZELUFile::fwriteFixRecN(buffer.data(), 1024, 3, file));
    EXPECT_EQ(2197, ZELUError::errorId());
    EXPECT_STREQ("       0", ZELUError::errorArg1());
    EXPECT_STREQ("       3", ZELUError::errorArg2());
    EXPECT_STREQ(strerror(EBADF), ZELUError::errorArg3());
    EXPECT_EQ(0, ZELUFile::fcloseFixRec(file));

    EXPECT_EQ(-2, ZELUFile::fcloseFixRec(nullptr));
    EXPECT_EQ(2194, ZELUError::errorId());
    EXPECT_EQ(-2, ZELUFile::fflushFixRec(nullptr));
}

TEST(FileErrors, AreKeptPerThread) {
    // Puts an error on this thread first, so the new thread would see 2192 if the record were
    // shared.
    ZELUError::error(-2, 2192, "main", nullptr, nullptr, nullptr);
    std::thread other([] {
        EXPECT_EQ(0, ZELUError::errorId());
        EXPECT_EQ(-2, ZELUError::error(-2, 2203, "other", nullptr, nullptr, nullptr));
        EXPECT_STREQ("other", ZELUError::errorArg1());
    });
    other.join();
    EXPECT_EQ(2192, ZELUError::errorId());
    EXPECT_STREQ("main", ZELUError::errorArg1());
}

TEST(FileErrors, ARecordMayReuseTheTextsOfTheOneBefore) {
    ZELUError::error(-2, 2191, "a.dat", "2", "No such file", nullptr);
    // The arguments point into the record being replaced. Writing the first text over "a.dat"
    // before the others were copied would lose it, though the second and fourth texts still need
    // it.
    ZELUError::error(-2, 2193, ZELUError::errorArg3(), ZELUError::errorArg1(),
                     ZELUError::errorArg2(), ZELUError::errorArg1());
    EXPECT_EQ(2193, ZELUError::errorId());
    EXPECT_STREQ("No such file", ZELUError::errorArg1());
    EXPECT_STREQ("a.dat", ZELUError::errorArg2());
    EXPECT_STREQ("2", ZELUError::errorArg3());
    EXPECT_STREQ("a.dat", ZELUError::errorArg4());
}

// ----- lines ----------------------------------------------------------------------------

class Lines : public ::testing::Test {
protected:
    // Keeps the stream in the fixture so that TearDown closes it even when an ASSERT leaves the
    // test early. A test that opens again must close the stream and reset file first.
    FILE* open(const std::string& content) {
        dir.write("lines", content);
        file = std::fopen(dir.file("lines").c_str(), "rb");
        return file;
    }
    void TearDown() override {
        if (file != nullptr) std::fclose(file);
    }
    ScratchDir dir;
    FILE* file = nullptr;
};

TEST_F(Lines, ScanLineStopsAtTheLimitAndLeavesTheRestUnread) {
    ASSERT_NE(open("12345678\n\nabcde\nxyz"), nullptr);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(-1, ZELUFile::fscanLine(file, buffer, 5));
    EXPECT_STREQ("12345", buffer);
    EXPECT_EQ('#', buffer[6]);                      // limit + 1 bytes used, no more
    EXPECT_EQ(3, ZELUFile::fscanLine(file, buffer, 5));
    EXPECT_STREQ("678", buffer);
    EXPECT_EQ(0, ZELUFile::fscanLine(file, buffer, 5));   // empty line
    EXPECT_STREQ("", buffer);
    // The limit is reached before the newline is seen, so -1 does not prove that more text
    // follows; the next call returns an empty line.
    EXPECT_EQ(-1, ZELUFile::fscanLine(file, buffer, 5));  // exactly the limit
    EXPECT_EQ(0, ZELUFile::fscanLine(file, buffer, 5));   // its newline
    EXPECT_EQ(3, ZELUFile::fscanLine(file, buffer, 5));   // last line, no newline
    EXPECT_STREQ("xyz", buffer);
}

TEST_F(Lines, SeekLineOfFiles) {
    struct Case {
        const char* content;
        long line;
        short rc;
        int next;   // character read after positioning
    } cases[] = {
        {"one", 0, 0, 'o'},    {"one", 1, -2, EOF},   {"one", 2, -2, EOF},
        {"a\nb\n", 1, 0, 'b'}, {"a\nb\n", 2, 0, EOF}, {"a\nb\n", -1, 1, 'a'},
        {"a\nb", 2, -2, EOF},
    };
    for (const auto& c : cases) {
        ASSERT_NE(open(c.content), nullptr);
        EXPECT_EQ(c.rc, ZELUFile::fseekLine(file, c.line)) << c.content << " " << c.line;
        EXPECT_EQ(c.next, std::getc(file)) << c.content << " " << c.line;
        std::fclose(file);
        file = nullptr;
    }
}

TEST_F(Lines, TellLineCountsNewlinesBeforeThePositionAndKeepsIt) {
    ASSERT_NE(open("ab\ncd\nef\n"), nullptr);
    struct Case {
        long position;
        long line;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {9, 3}};
    for (const auto& c : cases) {
        std::fseek(file, c.position, SEEK_SET);
        EXPECT_EQ(c.line, ZELUFile::ftellLine(file)) << c.position;
        EXPECT_EQ(c.position, std::ftell(file));
    }
}

TEST(StreamLines, SeekAndTellOnAReadStream) {
    std::istringstream in("ab\ncd\nef");
    EXPECT_EQ(0, ZELUFile::seekgLine(in, 2));
    EXPECT_EQ('e', in.peek());
    EXPECT_EQ(2, ZELUFile::tellgLine(in));
    EXPECT_EQ('e', in.peek());                  // position kept

    std::string rest;
    in >> rest;                                  // reaches the end of the stream
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(0, ZELUFile::seekgLine(in, 1));    // state cleared by the rewind
    EXPECT_EQ('c', in.peek());
    EXPECT_EQ(-2, ZELUFile::seekgLine(in, 3));
    EXPECT_EQ(1, ZELUFile::seekgLine(in, -4));
    EXPECT_EQ('a', in.peek());
}

TEST(StreamLines, SeekAndTellTheWritePosition) {
    std::stringstream io;
    io << "one\ntwo\nthree\n";
    EXPECT_EQ(3, ZELUFile::tellpLine(io));
    EXPECT_EQ(0, ZELUFile::seekpLine(io, 1));
    io << "TWO";
    EXPECT_EQ("one\nTWO\nthree\n", io.str());
    EXPECT_EQ(1, ZELUFile::tellpLine(io));
    EXPECT_EQ(-2, ZELUFile::seekpLine(io, 4));
}

TEST(StreamLines, ReadLinesAndTheRestIntoNewBuffers) {
    std::string longLine(250, 'x');   // longer than the first buffer
    std::istringstream in("a\n" + longLine + "\nc\nd");
    OwnedChars two(ZELUFile::getnewLines(in, 2));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ("a\n" + longLine + "\n", std::string(two.get()));
    OwnedChars rest(ZELUFile::getnewUntilEOF(in));
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ("c\nd", rest.get());

    std::istringstream big(std::string(1000, 'y'));
    // Taking one character first shows that reading starts at the current position: 999 of 1000
    // remain.
    big.get();
    OwnedChars all(ZELUFile::getnewUntilEOF(big));
    EXPECT_EQ(std::string(999, 'y'), std::string(all.get()));

    std::istringstream few("only\n");
    OwnedChars upToEnd(ZELUFile::getnewLines(few, 5));
    EXPECT_STREQ("only\n", upToEnd.get());
}

}  // namespace zel_file_test
