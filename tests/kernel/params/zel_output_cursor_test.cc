/*
 * Drives the flat-file output cursor through its life: initRecord fixes the fields, open starts
 * the data file, putRecord2 writes the current field values as one fixed-width line, and close
 * finishes the data file and the parameter file describing it. The fields are shared by pointer,
 * so a test sets their values and then calls putRecord2 without passing anything. Two tests read
 * the output back through a data source, which checks the data and its description together. The
 * others cover values that do not fit, calls in the wrong state, write failures and the change to
 * a further data file.
 */
#include "kernel/params/zel_output_cursor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"
#include "tests/kernel/params/zel_data_cursor_test.h"

namespace zel_output_cursor_test {

// Makes the constructor arguments shorter to write and opens two inherited members to the tests.
class FlatOut : public ZELFlatFileOutputCursor {
public:
    FlatOut(short& status, const char* parFile, const char* name, const char* base, std::istream& in)
        : ZELFlatFileOutputCursor(status, parFile, in, name, base) {}
    using ZELFlatFileOutputCursor::makeFileName;
    using ZELFlatFileOutputCursor::writeOutParFile2;
};

// Fields of widths 5, 3 and 10: a number and two texts.
struct Fields {
    ZELNumericField a{"a", 5, ZEL_CONTINUOUS};
    ZELCategoricalField b{"b", 3, ZEL_CATEGORICAL};
    ZELCategoricalField c{"c", 10, ZEL_CATEGORICAL};
    // Declared after the three fields because it stores their addresses. The tests declare Fields
    // before the cursor, so the fields outlive the cursor that was given this list.
    std::unique_ptr<ZELArray<ZELField*>> list{makeArray<ZELField*>({&a, &b, &c})};

    void set(double number, const char* t1, const char* t2) {
        a.value = number;
        a.validity = 1;
        b.setValue(t1);
        c.setValue(t2);
    }
};

// The stream and the status stand before out, since the constructor of out receives both by
// reference. An empty path is passed on as a null pointer, meaning that no such name was given.
struct Cursor {
    std::istringstream empty;
    short status = 0;
    FlatOut out;
    Cursor(const std::string& parFile, const std::string& base)
        : out(status, parFile.empty() ? nullptr : parFile.c_str(), "out",
              base.empty() ? nullptr : base.c_str(), empty) {}
};

TEST(FlatFileOutputCursor, RecordsTakeTheBufferSizeAndReadBackThroughTheParameterFile) {
    ScratchDir dir;
    Fields f;
    Cursor c(dir.file("out.par"), dir.file("data"));
    ASSERT_EQ(0, c.status);
    ASSERT_EQ(0, c.out.initRecord(f.list.get()));
    ASSERT_EQ(0, c.out.open(3));
    // The widths 5 + 3 + 10 make 18, and the carriage return and line feed bring the record to 20
    // bytes.
    EXPECT_EQ(20, c.out.getBufferSize());
    const double numbers[] = {1.5, -2, 300};
    const char* texts[] = {"x", "yy", "zzz"};
    for (int i = 0; i < 3; ++i) {
        f.set(numbers[i], texts[i], "long text");
        EXPECT_EQ(0, c.out.putRecord2());
    }
    // Closing comes before the files are read, as records may still be held in a buffer until
    // then.
    ASSERT_EQ(0, c.out.close());
    EXPECT_EQ(ZEL_STATE_CLOSED, c.out.getState());

    std::string data = readFile(dir.file("data"));
    ASSERT_EQ(60u, data.size());
    // Both numbers and texts are left-aligned and filled up with blanks to the width of their
    // field.
    EXPECT_EQ("1.5  x  long text \r\n", data.substr(0, 20));
    for (int i = 0; i < 3; ++i) EXPECT_EQ("\r\n", data.substr(i * 20 + 18, 2));

    std::string par = readFile(dir.file("out.par"));
    size_t firstEnd = par.find("\r\n");
    ASSERT_EQ(39u, firstEnd);
    // The first line starts with a number, the byte offset at which the description begins; stol
    // stops at the first character after it.
    long offset = std::stol(par.substr(0, firstEnd));
    EXPECT_EQ("datatype TZXFILE\r\n", par.substr(offset, 18));
    EXPECT_NE(std::string::npos, par.find("\r\nreclen 20\r\n"));
    EXPECT_NE(std::string::npos, par.find("cont single 1 1 5"));
    // Columns are counted from 1 and include the last one: a takes 1 to 5, b takes 6 to 8 and c
    // takes 9 to 18.
    EXPECT_NE(std::string::npos, par.find("cat single 1 6 8"));
    EXPECT_NE(std::string::npos, par.find("cat single 1 9 18"));
    EXPECT_NE(std::string::npos, par.find("2 9 18\r\n"));
    // The first line feed is at position 40, after 39 characters and a carriage return, so p - 1
    // stays within the text.
    for (size_t p = par.find('\n'); p != std::string::npos; p = par.find('\n', p + 1)) {
        ASSERT_EQ('\r', par[p - 1]) << "line end at " << p;
    }

    // The source is given the parameter file just written, not the data file, so the description
    // must be good enough to find and split the records.
    ReadSource back("again\noutput-parameter-file " + dir.file("out.par") +
                        "\ncomputed-fields 0\nrecord-filter-disjunctions 0\n",
                    ZEL_CURSOR_MAIN);
    ASSERT_EQ(0, back.status);
    ASSERT_EQ(0, back->open());
    EXPECT_EQ(3, back->getInputSize());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(1, back->getNextRecord());
        EXPECT_EQ(numbers[i], back.number("a"));
        EXPECT_EQ(texts[i], back.text("b"));
        EXPECT_EQ("long text", back.text("c"));
    }
    EXPECT_EQ(0, back->getNextRecord());
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, back->getState());
}

TEST(FlatFileOutputCursor, ValueTooWideWritesBlanksAndWarnsOncePerCursor) {
    ScratchDir dir;
    Fields f;
    // The empty path means that the cursor gets no parameter file name; the last check relies on
    // it.
    Cursor c("", dir.file("data"));
    ASSERT_EQ(0, c.out.initRecord(f.list.get()));
    ASSERT_EQ(0, c.out.open(0));
    MessageLog log;
    // 1e300 cannot be shown in 5 characters, so the field is left blank and the record is still
    // written with result 1.
    f.set(1e300, "abc", "d");
    EXPECT_EQ(1, c.out.putRecord2());
    std::vector<long> first = log.takeNumbers();
    EXPECT_NE(first.end(), std::find(first.begin(), first.end(), 2223));
    f.set(-1e300, "abc", "d");
    // The return code reports the second value again, but message 2223 is not repeated for the
    // same cursor.
    EXPECT_EQ(1, c.out.putRecord2());
    std::vector<long> second = log.takeNumbers();
    EXPECT_EQ(second.end(), std::find(second.begin(), second.end(), 2223));
    ASSERT_EQ(0, c.out.close());
    std::string data = readFile(dir.file("data"));
    ASSERT_EQ(40u, data.size());
    // Five blanks stand for the number, then come "abc" and "d" with nine blanks behind it, 18
    // characters before the line end.
    EXPECT_EQ("     abcd         \r\n", data.substr(0, 20));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.par")));   // no path, no parameter file
}

TEST(FlatFileOutputCursor, StateErrorsAndOpenFailures) {
    ScratchDir dir;
    Fields f;
    MessageLog log;
    {
        Cursor c("", dir.file("data"));
        // A list without entries is refused by initRecord, and open then fails as well because
        // there is still no record. Each call logs 2037.
        ZELArray<ZELField*> none(nullptr, 2);
        EXPECT_EQ(-2, c.out.initRecord(&none));
        EXPECT_EQ(-2, c.out.open(0));   // no fields yet
        EXPECT_EQ(ZEL_STATE_CLOSED, c.out.getState());
        EXPECT_EQ((std::vector<long>{2037, 2037}), log.takeNumbers());
        // Closing a cursor that is not open is a warning, not a failure, and the cursor can still
        // be set up afterwards.
        EXPECT_EQ(1, c.out.close());
        EXPECT_EQ(std::vector<long>{2106}, log.takeNumbers());
        ASSERT_EQ(0, c.out.initRecord(f.list.get()));
        ASSERT_EQ(0, c.out.open(0));
        // A second open is also just a warning and leaves the cursor open.
        EXPECT_EQ(1, c.out.open(0));
        EXPECT_EQ(std::vector<long>{2105}, log.takeNumbers());
        EXPECT_EQ(ZEL_STATE_OPEN, c.out.getState());
        EXPECT_EQ(0, c.out.close());
    }
    {
        Cursor noBase("", "");
        ASSERT_EQ(0, noBase.out.initRecord(f.list.get()));
        EXPECT_EQ(-2, noBase.out.open(0));
        // 2006: the empty stream held no base name either.
        EXPECT_EQ((std::vector<long>{2006, 2037}), log.takeNumbers());
    }
    {
        // With a null base name the cursor takes the name from the stream. It skips the empty line
        // and trims the outer blanks, but the blank inside "from stream" stays.
        std::istringstream in("\n   " + dir.file("from stream") + "  \n");
        short status = 0;
        FlatOut fromStream(status, nullptr, "s", nullptr, in);
        EXPECT_EQ(dir.file("from stream"), fromStream.getFirstDataFileName());
    }
    {
        Cursor missingDir("", dir.file("none/data"));
        ASSERT_EQ(0, missingDir.out.initRecord(f.list.get()));
        EXPECT_EQ(-2, missingDir.out.open(0));
        EXPECT_EQ((std::vector<long>{2191, 2000}), log.takeNumbers());
        EXPECT_EQ(ZEL_STATE_ERROR, missingDir.out.getState());
        // After a failed open the cursor refuses records until close takes it from the error state
        // back to closed.
        EXPECT_EQ(-2, missingDir.out.putRecord2());
        EXPECT_EQ(0, missingDir.out.close());
        EXPECT_EQ(ZEL_STATE_CLOSED, missingDir.out.getState());
    }
}

TEST(FlatFileOutputCursor, WriteAndCloseFailuresGive1004) {
    // On Linux, writes to this device fail as if the disk were full, which gives a write error
    // without filling one.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Fields f;
    MessageLog log;
    {
        Cursor c("", "/dev/full");
        ASSERT_EQ(0, c.out.initRecord(f.list.get()));
        ASSERT_EQ(0, c.out.open(0));
        f.set(1, "a", "b");
        short status = 0;
        // Small records first collect in the stdio buffer, so the error shows up some calls later.
        // Up to 10000 records of 20 bytes, 200000 bytes in all, are offered to force a real write.
        for (int i = 0; i < 10000 && status == 0; ++i) status = c.out.putRecord2();
        EXPECT_EQ(-2, status);
        EXPECT_EQ(ZEL_STATE_ERROR, c.out.getState());
        std::vector<long> numbers = log.takeNumbers();
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(1004, numbers.back());
        c.out.close();
        // Drops whatever close has logged, so that the next block sees its own messages alone.
        log.takeNumbers();
    }
    {
        Cursor c("", "/dev/full");
        ASSERT_EQ(0, c.out.initRecord(f.list.get()));
        ASSERT_EQ(0, c.out.open(0));
        f.set(1, "a", "b");
        ASSERT_EQ(0, c.out.putRecord2());   // still in the stdio buffer
        // The single record is first written out here, so it is close that has to notice and
        // report the failure.
        EXPECT_EQ(-2, c.out.close());
        EXPECT_EQ(ZEL_STATE_ERROR, c.out.getState());
        EXPECT_EQ(std::vector<long>{1004}, log.takeNumbers());
    }
}

TEST(FlatFileOutputCursor, DataFilesRollOverAtTheLimit) {
    ScratchDir dir;
    Fields f;
    // The limit is a static shared by all cursors, so the old value is kept and put back after
    // close.
    long saved = ZELFlatFileOutputCursor::cvDataFileLimit;
    ZELFlatFileOutputCursor::cvDataFileLimit = 60;   // three records of 20 bytes
    Cursor c(dir.file("out.par"), dir.file("data"));
    ASSERT_EQ(0, c.out.initRecord(f.list.get()));
    ASSERT_EQ(0, c.out.open(7));
    for (int i = 0; i < 7; ++i) {
        f.set(i, "t", "u");
        ASSERT_EQ(0, c.out.putRecord2());
    }
    ASSERT_EQ(0, c.out.close());
    ZELFlatFileOutputCursor::cvDataFileLimit = saved;
    // Seven records of 20 bytes are 140 bytes, split into files of 60, 60 and 20.
    EXPECT_EQ(3, c.out.getNbDataFiles());
    EXPECT_EQ(60u, readFile(dir.file("data")).size());
    EXPECT_EQ(60u, readFile(dir.file("data.1")).size());
    EXPECT_EQ(20u, readFile(dir.file("data.2")).size());
    ReadSource back("again\noutput-parameter-file " + dir.file("out.par") +
                        "\ncomputed-fields 0\nrecord-filter-disjunctions 0\n",
                    ZEL_CURSOR_MAIN);
    ASSERT_EQ(0, back.status);
    ASSERT_EQ(0, back->open());
    // The reader has to move from file to file in the order written, since the numbers must come
    // back as 0 to 6 without a gap.
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(1, back->getNextRecord());
        EXPECT_EQ(i, back.number("a"));
    }
    EXPECT_EQ(0, back->getNextRecord());

    // The name is handed over as a new char array that the caller must free. Index 0 gives the
    // base name itself, higher ones add a dot and the index.
    std::unique_ptr<char[]> zero(FlatOut::makeFileName("base", 0));
    std::unique_ptr<char[]> two(FlatOut::makeFileName("base", 2));
    EXPECT_STREQ("base", zero.get());
    EXPECT_STREQ("base.2", two.get());
}

}  // namespace zel_output_cursor_test
