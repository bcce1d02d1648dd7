/*
 * Drives the data cursors from definition text to record values. Most tests write small files into
 * a scratch directory, build a definition over them and hand it to ReadSource, which parses it at
 * construction. The test then checks the status, opens the source, steps through records and reads
 * the current values by field name. Status must be 0 before the source is opened, and a record
 * must have been fetched before values mean anything. Expected failures are checked three ways: by
 * return code, by the numbers collected in a MessageLog created before the failing call, and by
 * the state the source is left in.
 */
#include "kernel/params/zel_data_cursor.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/foundation/zel_string.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"
#include "tests/kernel/params/zel_data_cursor_test.h"
#include "tests/kernel/zel_comma_locale.h"

namespace zel_data_cursor_test {

// Both counts close a definition. The grammar cases cut this tail off by its length to build texts
// with a different ending, so flatDefinition() must keep it as the very last part.
const char* kTail = "computed-fields 0\nrecord-filter-disjunctions 0\n";

// A TZXFILE definition over the given files (one line each) and layout.
std::string flatDefinition(const std::vector<std::string>& files, const std::string& layout,
                           const std::string& options = "") {
    // The options go between the datatype and the file count, so a non-empty options string has to
    // bring its own line end. The count comes from the vector and therefore agrees with the file
    // lines that follow.
    std::string d = "source\ndatatype TZXFILE\n" + options + "datafiles " +
                    std::to_string(files.size()) + "\n";
    for (const std::string& f : files) d += f + "\n";
    return d + layout + kTail;
}

// Fixed records of 6 bytes with CR LF: a number in columns 1-3, a text in 4.
const char* kFixedLayout = "reclen 6 datafields 2\nn\nnum single 1 1 3\nc\ncat single 1 4 4\n";
// Same fields as kFixedLayout, but recllen makes each line a record of at most 6 characters, where
// reclen cuts the file into blocks of exactly 6 bytes.
const char* kLineLayout = "recllen 6 datafields 2\nn\nnum single 1 1 3\nc\ncat single 1 4 4\n";

// Record i holds the number 100 + i, so a value tells which record was read: fixedRecords(2) is
// "100a\r\n101a\r\n". The number must keep three digits for the records to stay 6 bytes long,
// which limits count to 900.
std::string fixedRecords(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += std::to_string(100 + i) + "a\r\n";
    return s;
}

// Counts from the current position, so records fetched earlier are not included. getNextRecord()
// also returns 0 when it stops on an error, so a caller that cares about the difference has to
// look at getState() afterwards.
int countRecords(ZELDataSourceInput* input) {
    int n = 0;
    while (input->getNextRecord()) ++n;
    return n;
}

// The count includes the entries "." and ".." and the descriptor opendir() itself holds, so only
// the difference between two calls means something. It returns 0 if the directory cannot be
// opened.
long openDescriptors() {
    long n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// ---- grammar ------------------------------------------------------------------

TEST(DataDefinition, GrammarCasesGiveTheirStatusAndMessages) {
    ScratchDir dir;
    dir.write("f", fixedRecords(1));
    std::string f = dir.file("f");
    // An empty message list means the definition is read silently. The cases show the pattern:
    // 2001 where another keyword was due, 2002 where a kind, cardinality or count cannot be used,
    // 2006 where the text ends before a name. In the huge field count case flatDefinition() still
    // appends kTail, so "computed-fields 0" is taken as the first field name and the next word is
    // no kind, which gives 2002 and not 2006.
    struct Case {
        const char* what;
        std::string text;
        short status;
        std::vector<long> messages;
    } cases[] = {
        {"plain definition, look-ahead serves datatype", flatDefinition({f}, kFixedLayout), 0, {}},
        {"both options in order", flatDefinition({f}, kFixedLayout, "file-offset 0 max-nb-records 3\n"), 0, {}},
        {"file-offset after max-nb-records", flatDefinition({f}, kFixedLayout, "max-nb-records 3 file-offset 0\n"), -2, {2001}},
        {"unknown datatype", "source\ndatatype CSV\n" + std::string(kTail), -2, {2002}},
        {"missing datatype", "source\nformat TZXFILE\n", -2, {2001}},
        {"unknown kind", flatDefinition({f}, "reclen 6 datafields 1\nn\nint single 1 1 3\n"), -2, {2002}},
        {"unknown cardinality", flatDefinition({f}, "reclen 6 datafields 1\nn\nnum many 1 1 3\n"), -2, {2002}},
        {"no data files", "source\ndatatype TZXFILE datafiles 0\n" + std::string(kFixedLayout) + kTail, -2, {2004}},
        {"record length 0", flatDefinition({f}, "reclen 0 datafields 0\n"), -2, {2037}},
        {"neither recllen nor reclen", flatDefinition({f}, "length 6 datafields 0\n"), -2, {2001}},
        {"count that is no number", "source\ndatatype TZXFILE datafiles two\n", -2, {2002}},
        {"count beyond 32 bits", "source\ndatatype TZXFILE datafiles 4294967296\n", -2, {2002}},
        {"input ends in the file list", "source\ndatatype TZXFILE datafiles 3\na\n", -2, {2006}},
        {"huge field count, input ends", flatDefinition({f}, "reclen 6 datafields 2000000000\n"), -2, {2002}},
        {"missing computed-fields", flatDefinition({f}, kFixedLayout).substr(0, flatDefinition({f}, kFixedLayout).size() - strlen(kTail)) + "record-filter-disjunctions 0\n", -2, {2001}},
        {"computed field without kind", flatDefinition({f}, kFixedLayout).substr(0, flatDefinition({f}, kFixedLayout).size() - strlen(kTail)) + "computed-fields 1\nx\n", -2, {2002}},
        {"piece from column 0", flatDefinition({f}, "reclen 6 datafields 1\nn\nnum single 1 0 3\n"), -2, {2055}},
        {"piece ending before it starts", flatDefinition({f}, "reclen 6 datafields 1\nn\nnum single 2 1 3 5 4\n"), -2, {2055}},
        {"empty text", "", -2, {2006}},
    };
    for (const Case& c : cases) {
        // The log has to exist before the source, because parsing, and with it every message,
        // happens in the ReadSource constructor. A new log for each case keeps the numbers apart.
        MessageLog log;
        ReadSource source(c.text, ZEL_CURSOR_TABLE);
        EXPECT_EQ(c.status, source.status) << c.what;
        EXPECT_EQ(c.messages, log.takeNumbers()) << c.what;
    }
}

TEST(DataDefinition, NamesKeepInnerBlanksAndReadTheNextLineWhenTheRestIsBlank) {
    ScratchDir dir;
    dir.write("my data", "12 x\r\n");
    // The blanks after "datafiles 1" leave nothing on that line, so the file name comes from the
    // next one. Outer blanks are dropped from all three names, while the one blank in "my data"
    // and the two in "first  name" must survive, or the file and the field would not be found.
    std::string text = "  the source  \ndatatype TZXFILE datafiles 1   \n   " + dir.file("my data") +
                       "   \nreclen 6 datafields 1\n first  name \nnum single 1 1 3\n" + kTail;
    ReadSource source(text, ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    EXPECT_STREQ("the source", zelDataInputName(source.input));
    ASSERT_EQ(0, source->open());
    ASSERT_EQ(1, source->getNextRecord());
    EXPECT_EQ(12, source.number("first  name"));
}

TEST(DataDefinition, FieldsGoIntoTheirListsInDefinitionOrder) {
    ScratchDir dir;
    dir.write("f", fixedRecords(1));
    // A categorical field comes first on purpose: a list sorted by kind would start with n. The
    // matrix cursor does sort that way, see its test below.
    ReadSource source(flatDefinition({dir.file("f")}, "reclen 6 datafields 3\nc\ncat single 1 4 4\n"
                                                      "n\ncont single 1 1 3\nb\nbin single 1 4 4\n"),
                      ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    // The caller deletes the array that getFields() returns. The fields in it are deleted by the
    // ReadSource destructor, which runs after this pointer's because source is declared first.
    std::unique_ptr<ZELArray<ZELField*>> all(source->getFields());
    ASSERT_EQ(3, all->size());
    EXPECT_STREQ("c", all->get(0)->name);
    EXPECT_STREQ("n", all->get(1)->name);
    EXPECT_EQ(ZEL_CONTINUOUS, all->get(1)->type);
    EXPECT_EQ(ZEL_BINARY, all->get(2)->type);
    EXPECT_EQ(ZEL_TABLE_FLAT_FILE, source->getBaseTableType());
    EXPECT_EQ(ZELDataInput::ZEL_FILE_CURSOR_INPUT, source->getInputType());
    EXPECT_EQ(ZEL_STATE_CLOSED, source->getState());
}

TEST(DataDefinition, RecordFilterSkipsRejectedRecordsAndZeroDisjunctionsAddNone) {
    ScratchDir dir;
    dir.write("f", "1  \r\n2  \r\n1  \r\n");
    std::string layout = "reclen 5 datafields 1\nx\nnum single 1 1 3\n";
    // The text stops before the filter so that each source can add its own.
    std::string base = "source\ndatatype TZXFILE datafiles 1\n" + dir.file("f") + "\n" + layout +
                       "computed-fields 0\n";
    // The filter keeps records whose x equals 1. Of the values 1, 2, 1 the second is passed over
    // inside getNextRecord(), so the caller counts 2.
    ReadSource filtered(base + "record-filter-disjunctions 1\nconjunctions 1\n+ equal 2\nFx\nCnum1\n",
                        ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, filtered.status);
    ASSERT_EQ(0, filtered->open());
    EXPECT_EQ(2, countRecords(filtered.input));
    // A negative count acts like 0: no filter is read and all 3 records come through.
    ReadSource unfiltered(base + "record-filter-disjunctions -1\n", ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, unfiltered.status);
    ASSERT_EQ(0, unfiltered->open());
    EXPECT_EQ(3, countRecords(unfiltered.input));
}

TEST(DataDefinition, OutputParameterFileIsReadFromItsByteOffset) {
    ScratchDir dir;
    dir.write("data", "7  \r\n8  \r\n");
    // This part starts at the datatype and ends with the layout. The source name before it and the
    // closing counts after it stay in the outer definition.
    std::string part = "datatype TZXFILE datafiles 1\n" + dir.file("data") +
                       "\nreclen 5 datafields 1\nx\nnum single 1 1 3\n";
    std::string junk = "not a definition\n";
    // The first line gives the byte at which the part starts, counted from the beginning of the
    // file and so including this line itself. The header takes 4 bytes and the junk 17, then '#'
    // fills up to 100, so reading straight on after the header would hit text that is no
    // definition.
    std::string header = std::to_string(100) + "\n";
    std::string content = header + junk;
    content.resize(100, '#');
    dir.write("params", content + part);
    // The file name stands on its own line here and on the keyword's line in the cases below; both
    // forms are accepted.
    ReadSource source("source\noutput-parameter-file\n" + dir.file("params") + "\n" + kTail,
                      ZEL_CURSOR_MAIN);
    ASSERT_EQ(0, source.status);
    ASSERT_EQ(0, source->open());
    // The data file has 10 bytes and the record length is 5, hence 2.
    EXPECT_EQ(2, source->getInputSize());
    ASSERT_EQ(1, source->getNextRecord());
    EXPECT_EQ(7, source.number("x"));

    // Every way of failing to reach the part gives the same single message 2087, and so does a
    // file that does not exist, which is tried after the loop.
    struct Bad {
        const char* what;
        std::string content;
    } bad[] = {{"offset beyond the end", "5000\n" + part},
               {"offset that is no number", "start\n" + part},
               {"negative offset", "-3\n" + part}};
    for (const Bad& b : bad) {
        MessageLog log;
        dir.write("bad", b.content);
        ReadSource refused("source\noutput-parameter-file " + dir.file("bad") + "\n" + kTail,
                           ZEL_CURSOR_MAIN);
        EXPECT_EQ(-2, refused.status) << b.what;
        EXPECT_EQ(std::vector<long>{2087}, log.takeNumbers()) << b.what;
    }
    MessageLog log;
    ReadSource missing("source\noutput-parameter-file " + dir.file("none") + "\n" + kTail,
                       ZEL_CURSOR_MAIN);
    EXPECT_EQ(-2, missing.status);
    EXPECT_EQ(std::vector<long>{2087}, log.takeNumbers());
}

// ---- pieces -------------------------------------------------------------------

TEST(FlatFileFieldDescr, PiecesAreJoinedInOrderAndColumnsPastTheRecordAreBlank) {
    // A blank stands for each column past the record: piece 4-8 of "ABCDE" is D, E and three
    // blanks. A NUL stops the copying of its own piece only: piece 1-4 of "AB\0DEF" gives A, B and
    // two NULs, and piece 6-6 still adds F. That expected value needs an explicit length because
    // it contains NULs.
    struct Case {
        const char* what;
        std::vector<std::pair<long, long>> pieces;   // from, to
        const char* record;
        long recordLength;
        std::string value;
    } cases[] = {
        {"three pieces", {{1, 2}, {10, 12}, {5, 5}}, "ABCDEFGHIJKL", 12, "ABJKLE"},
        {"piece past the record length", {{4, 8}}, "ABCDE", 5, "DE   "},
        {"piece wholly past the record", {{7, 8}, {1, 1}}, "ABCDE", 5, "  A"},
        {"a NUL ends the piece", {{1, 4}, {6, 6}}, "AB\0DEF", 6, std::string("AB\0\0F", 5)},
    };
    for (const Case& c : cases) {
        auto* offsets = new ZELArray<long>(0, 2);
        auto* lengths = new ZELArray<long>(0, 2);
        auto* positions = new ZELArray<long>(0, 2);
        // positions has one entry more than there are pieces: the start of each piece in the
        // joined value, then the total width. The pieces 1-2, 10-12 and 5-5 give 0, 2, 5, 6.
        // Columns count from 1 and include both ends, so the offset is from - 1 and the length to
        // - from + 1.
        long position = 0;
        positions->addAsLast(0);
        for (auto [from, to] : c.pieces) {
            offsets->addAsLast(from - 1);
            lengths->addAsLast(to - from + 1);
            position += to - from + 1;
            positions->addAsLast(position);
        }
        ZELFlatFileFieldDescr descr(offsets, lengths, positions);
        EXPECT_EQ(static_cast<long>(c.value.size()), descr.width) << c.what;
        descr.readValue(c.record, c.recordLength);
        EXPECT_EQ(c.value, std::string(descr.buffer, descr.width)) << c.what;
        // The terminator lies behind the width characters, so the buffer needs width + 1 bytes.
        EXPECT_EQ('\0', descr.buffer[descr.width]) << c.what;
    }
}

TEST(FlatFileCursor, ThreePieceFieldReadsItsColumnsInOrder) {
    ScratchDir dir;
    dir.write("f", "ABCDEFGHIJKL\n");
    // The same three pieces as above, now through the parser: the 3 is the number of pieces,
    // followed by one pair of first and last column for each.
    ReadSource source(flatDefinition({dir.file("f")}, "recllen 12 datafields 1\nv\ncat single 3 1 2 10 12 5 5\n"),
                      ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    ASSERT_EQ(0, source->open());
    ASSERT_EQ(1, source->getNextRecord());
    EXPECT_EQ("ABJKLE", source.text("v"));
}

// ---- records over files ---------------------------------------------------------

TEST(FlatFileCursor, FixedRecordsOverSeveralFilesInOrder) {
    ScratchDir dir;
    dir.write("a", fixedRecords(10));
    // An empty file in the middle must neither end the reading nor add a record.
    dir.write("b", "");
    dir.write("c", fixedRecords(5));
    for (ZEL_CursorType type : {ZEL_CURSOR_MAIN, ZEL_CURSOR_TABLE, ZEL_CURSOR_SAMPLE}) {
        MessageLog log;
        ReadSource source(flatDefinition({dir.file("a"), dir.file("b"), dir.file("c")}, kFixedLayout),
                          type);
        ASSERT_EQ(0, source.status);
        ASSERT_EQ(0, source->open());
        // Only the main source measures its files: 60, 0 and 30 bytes at 6 a record make 15. The
        // other types report -1 for an unknown size.
        EXPECT_EQ(type == ZEL_CURSOR_MAIN ? 15 : -1, source->getInputSize()) << type;
        std::vector<double> values;
        while (source->getNextRecord()) values.push_back(source.number("n"));
        ASSERT_EQ(15u, values.size()) << type;
        // 109 is the last record of the first file and 100 the first of the third, so this pair
        // checks the step over the empty file.
        EXPECT_EQ(109, values[9]);
        EXPECT_EQ(100, values[10]);
        EXPECT_EQ(ZEL_STATE_END_OF_DATA, source->getState());
        EXPECT_TRUE(log.takeNumbers().empty());
        // The ReadSource destructor calls close() again, so closing a closed source has to be
        // harmless.
        source->close();
        EXPECT_EQ(ZEL_STATE_CLOSED, source->getState());
    }
}

TEST(FlatFileCursor, IncompleteFixedRecordWarnsAndReadingGoesOn) {
    ScratchDir dir;
    // 21 bytes are three whole records and a rest of 3 bytes. The rest is dropped with a warning
    // and reading continues in the next file, so both the input size and the count are 3 + 2 = 5.
    dir.write("a", fixedRecords(3) + "103");
    dir.write("b", fixedRecords(2));
    MessageLog log;
    ReadSource source(flatDefinition({dir.file("a"), dir.file("b")}, kFixedLayout), ZEL_CURSOR_MAIN);
    ASSERT_EQ(0, source.status);
    ASSERT_EQ(0, source->open());
    EXPECT_EQ(5, source->getInputSize());
    EXPECT_EQ(5, countRecords(source.input));
    std::vector<MessageLog::Entry> messages = log.take();
    // Measuring the input and reading it both meet the incomplete record, yet it may be reported
    // only once.
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(2212, messages[0].number);
    EXPECT_EQ("(W)", messages[0].tag);
    EXPECT_NE(std::string::npos, messages[0].text.find("6"));
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, source->getState());
}

TEST(FlatFileCursor, FileOffsetSkipsLinesAfterOpenAndAfterRewind) {
    ScratchDir dir;
    // Both files carry the three header lines, since the offset applies to each file and not just
    // to the first.
    for (const char* name : {"a", "b"}) dir.write(name, "h1\nh2\nh3\n" + fixedRecords(2));
    for (bool lines : {false, true}) {
        ReadSource source(flatDefinition({dir.file("a"), dir.file("b")}, lines ? kLineLayout : kFixedLayout,
                                         "file-offset 3\n"),
                          ZEL_CURSOR_MAIN);
        ASSERT_EQ(0, source.status);
        for (int pass = 0; pass < 2; ++pass) {
            // Rewinding goes back to the first record, not to the first byte; otherwise the second
            // pass would read a header line as data.
            ASSERT_EQ(0, pass == 0 ? source->open() : source->rewind());
            ASSERT_EQ(1, source->getNextRecord());
            EXPECT_EQ(100, source.number("n")) << pass;
            // One record has been fetched already, so 3 of the 4 remain. A header read as data in
            // the second file would change this.
            EXPECT_EQ(3, countRecords(source.input));
        }
        // Measured from the first record on: 2 records of 6 bytes a file.
        if (!lines) {
            // With the 9 header bytes included, each file would have 21 bytes, or 3 whole records,
            // and the sum would be 6.
            EXPECT_EQ(4, source->getInputSize());
        }
    }
}

TEST(FlatFileCursor, FewerLinesThanTheOffsetFailsOpenAndLeavesItClosed) {
    ScratchDir dir;
    dir.write("short", "h1\nh2\n");
    MessageLog log;
    ReadSource source(flatDefinition({dir.file("short")}, kFixedLayout, "file-offset 3\n"), ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    // Taken after parsing and right before open(), so a difference later can only come from the
    // open.
    long before = openDescriptors();
    EXPECT_EQ(-2, source->open());
    EXPECT_EQ(std::vector<long>{2088}, log.takeNumbers());
    // Too few lines leave the source closed, unlike a file that cannot be opened, which leads to
    // the error state in the next test.
    EXPECT_EQ(ZEL_STATE_CLOSED, source->getState());
    EXPECT_EQ(before, openDescriptors());
}

TEST(FlatFileCursor, FailedOpenClosesTheFilesItOpened) {
    ScratchDir dir;
    dir.write("a", fixedRecords(2));
    dir.write("b", fixedRecords(2));
    MessageLog log;
    // The missing file is last, so two files are already open when the failure occurs and have to
    // be closed again.
    ReadSource source(flatDefinition({dir.file("a"), dir.file("b"), dir.file("missing")}, kFixedLayout),
                      ZEL_CURSOR_MAIN);
    ASSERT_EQ(0, source.status);
    long before = openDescriptors();
    EXPECT_EQ(-2, source->open());
    std::vector<MessageLog::Entry> messages = log.take();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(2000, messages[0].number);
    EXPECT_NE(std::string::npos, messages[0].text.find(dir.file("missing")));
    EXPECT_EQ(ZEL_STATE_ERROR, source->getState());
    EXPECT_EQ(before, openDescriptors());
    EXPECT_EQ(-2, source->rewind());   // from the error state
    // take() has emptied the log above, so only the message of the refused rewind is left.
    EXPECT_EQ(std::vector<long>{2049}, log.takeNumbers());
}

TEST(FlatFileCursor, LineRecordsWithLfAndCrLfGiveTheSameValues) {
    ScratchDir dir;
    dir.write("lf", "1.5 ab\n22  c\n3\n");
    dir.write("crlf", "1.5 ab\r\n22  c\r\n3\r\n");
    // The last line has no line end at all and must still count as a record.
    dir.write("nolast", "1.5 ab\r\n22  c\r\n3");
    std::string layout = "recllen 6 datafields 2\nn\nnum single 1 1 3\nc\ncat single 1 4 6\n";
    for (const char* name : {"lf", "crlf", "nolast"}) {
        MessageLog log;
        ReadSource source(flatDefinition({dir.file(name)}, layout), ZEL_CURSOR_TABLE);
        ASSERT_EQ(0, source.status);
        ASSERT_EQ(0, source->open());
        ASSERT_EQ(1, source->getNextRecord()) << name;
        EXPECT_EQ(1.5, source.number("n")) << name;
        EXPECT_EQ(" ab", source.text("c")) << name;   // leading blanks stay
        ASSERT_EQ(1, source->getNextRecord()) << name;
        EXPECT_EQ(22, source.number("n")) << name;
        // The line ends after column 5. Column 6 is blank and trimmed off, and in the CR LF files
        // the CR that sits there must not become part of the value.
        EXPECT_EQ(" c", source.text("c")) << name;
        // A short line: the columns past its end are blank, not the last record's.
        ASSERT_EQ(1, source->getNextRecord()) << name;
        EXPECT_EQ(3, source.number("n")) << name;
        EXPECT_EQ("<missing>", source.text("c")) << name;
        EXPECT_EQ(0, source->getNextRecord()) << name;
        EXPECT_EQ(ZEL_STATE_END_OF_DATA, source->getState()) << name;
        EXPECT_TRUE(log.takeNumbers().empty()) << name;
    }
}

TEST(FlatFileCursor, EmptyOrTooLongLineEndsInTheErrorStateWithoutMessage) {
    ScratchDir dir;
    // The three files fail on their second line: an empty one, one of 9 characters where 6 are
    // allowed, and one holding only a CR, which counts as empty.
    dir.write("empty", "1  a\n\n2  b\n");
    dir.write("long", "1  a\n2  bcdefg\n");
    dir.write("crlfonly", "1  a\r\n\r\n");
    for (const char* name : {"empty", "long", "crlfonly"}) {
        MessageLog log;
        ReadSource source(flatDefinition({dir.file(name)}, kLineLayout), ZEL_CURSOR_TABLE);
        ASSERT_EQ(0, source.status);
        ASSERT_EQ(0, source->open());
        EXPECT_EQ(1, source->getNextRecord()) << name;
        EXPECT_EQ(0, source->getNextRecord()) << name;
        // The return value 0 is the same as at a normal end, so the state is the only sign that
        // reading stopped early.
        EXPECT_EQ(ZEL_STATE_ERROR, source->getState()) << name;
        EXPECT_TRUE(log.takeNumbers().empty()) << name;
    }
}

TEST(FlatFileCursor, LineOfExactlyTheRecordLengthWithCrLfIsARecord) {
    ScratchDir dir;
    // The CR is the seventh byte of the line but belongs to the line end. Counted as data, it
    // would make the line too long for recllen 6.
    dir.write("f", "123abc\r\n456def\r\n");
    ReadSource source(flatDefinition({dir.file("f")}, "recllen 6 datafields 1\nc\ncat single 1 1 6\n"),
                      ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    ASSERT_EQ(0, source->open());
    ASSERT_EQ(1, source->getNextRecord());
    EXPECT_EQ("123abc", source.text("c"));
    ASSERT_EQ(1, source->getNextRecord());
    EXPECT_EQ("456def", source.text("c"));
    EXPECT_EQ(0, source->getNextRecord());
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, source->getState());
}

TEST(FlatFileCursor, MaxNbRecordsLimitsEveryTypeAndTheInputSizeOfTheMainSource) {
    ScratchDir dir;
    dir.write("f", fixedRecords(15));
    for (ZEL_CursorType type : {ZEL_CURSOR_MAIN, ZEL_CURSOR_TABLE, ZEL_CURSOR_SAMPLE}) {
        ReadSource source(flatDefinition({dir.file("f")}, kFixedLayout, "max-nb-records 4\n"), type);
        ASSERT_EQ(0, source.status);
        ASSERT_EQ(0, source->open());
        // The limit caps the measured size too: the smaller of 15 and 4.
        EXPECT_EQ(type == ZEL_CURSOR_MAIN ? 4 : -1, source->getInputSize()) << type;
        EXPECT_EQ(4, countRecords(source.input)) << type;
        EXPECT_EQ(ZEL_STATE_END_OF_DATA, source->getState());
    }
}

TEST(FlatFileCursor, SkipRecordPassesOverRecordsAcrossFiles) {
    ScratchDir dir;
    dir.write("a", fixedRecords(2));
    dir.write("b", fixedRecords(3));
    ReadSource source(flatDefinition({dir.file("a"), dir.file("b")}, kFixedLayout), ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    ASSERT_EQ(0, source->open());
    // Passes over 100 and 101 of the first file and 100 of the second, so the next record is the
    // second file's 101.
    EXPECT_EQ(1, source->skipRecord(3));
    ASSERT_EQ(1, source->getNextRecord());
    EXPECT_EQ(101, source.number("n"));
    // Only 102 is left, so a skip of 2 cannot be completed: it returns 0 and leaves the source at
    // the end of the data.
    EXPECT_EQ(0, source->skipRecord(2));
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, source->getState());
}

TEST(FlatFileCursor, AbsurdRecordLengthFailsTheOpenWithAMessage) {
    ScratchDir dir;
    dir.write("f", fixedRecords(1));
    MessageLog log;
    ReadSource source(flatDefinition({dir.file("f")}, "reclen 2000000000 datafields 0\n"), ZEL_CURSOR_MAIN);
    // The parser accepts any positive 32-bit length such as this one; the refusal comes from
    // open(), with the number that a length of 0 gets while parsing.
    ASSERT_EQ(0, source.status);
    EXPECT_EQ(-2, source->open());
    EXPECT_EQ(std::vector<long>{2037}, log.takeNumbers());
    EXPECT_EQ(ZEL_STATE_ERROR, source->getState());
}

// ---- values and the decimal separator --------------------------------------------

struct ValueCase {
    const char* column;   // 6 characters
    double dot;           // type 2, and types 0 and 1 with a '.' locale
    double comma;         // types 0 and 1 with a ',' locale
    const char* text;     // the categorical value of the same column
};

// A separator that does not fit the locale makes the whole value missing: "12,5" with '.' is not
// cut to 12 or joined to 125. An inner blank does the same. Texts lose their trailing blanks only.
// Each column must be exactly 6 characters, because readValues() expects records of 6 plus CR LF.
const ValueCase kValues[] = {
    {" 12.5 ", 12.5, NAN, " 12.5"},
    {"12,5  ", NAN, 12.5, "12,5"},
    {"      ", NAN, NAN, "<missing>"},
    {"abc   ", NAN, NAN, "abc"},
    {"  -3  ", -3, -3, "  -3"},
    {"1e2   ", 100, 100, "1e2"},
    {"12 5  ", NAN, NAN, "12 5"},
};

// Reads every case as one record of a numeric and a categorical field over
// the same columns; returns the numbers.
std::vector<double> readValues(const std::string& file, ZEL_CursorType type, std::vector<std::string>* texts) {
    ReadSource source(flatDefinition({file}, "reclen 8 datafields 2\nn\nnum single 1 1 6\nc\ncat single 1 1 6\n"),
                      type);
    std::vector<double> numbers;
    // A source that cannot be read gives an empty vector, which expectNumbers() then reports as a
    // wrong size. The status is tested first because the source may only be used after a
    // successful parse.
    if (source.status != 0 || source->open() != 0) return numbers;
    while (source->getNextRecord()) {
        numbers.push_back(source.number("n"));
        if (texts) texts->push_back(source.text("c"));
    }
    return numbers;
}

void expectNumbers(const std::vector<double>& got, bool comma, const char* what) {
    // Stops this helper before the loop could index past kValues; the calling test goes on.
    ASSERT_EQ(std::size(kValues), got.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        double want = comma ? kValues[i].comma : kValues[i].dot;
        // NaN compares unequal to itself, so missing values need a test of their own.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " '" << kValues[i].column << "'";
        } else {
            EXPECT_EQ(want, got[i]) << what << " '" << kValues[i].column << "'";
        }
    }
}

TEST(FlatFileCursor, ValuesFollowTheThreadsDecimalSeparatorExceptForDataSamples) {
    ScratchDir dir;
    std::string content;
    for (const ValueCase& c : kValues) content += std::string(c.column) + "\r\n";
    dir.write("values", content);
    std::string file = dir.file("values");

    std::vector<std::string> texts;
    expectNumbers(readValues(file, ZEL_CURSOR_MAIN, &texts), false, "type 0, '.' locale");
    ASSERT_EQ(std::size(kValues), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(kValues[i].text, texts[i]);
    expectNumbers(readValues(file, ZEL_CURSOR_SAMPLE, nullptr), false, "type 2, '.' locale");

    // The locale is set inside a separate thread, and the results are compared after join(), when
    // that thread no longer writes to the vectors. Data samples keep '.' there, so " 12.5 " is
    // still 12.5 for them and missing for the other two types.
    std::vector<double> comma0, comma1, comma2;
    std::thread t([&] {
        ZELString::setDefaultLocale(ZELString("de"), ZELString("DE"));
        comma0 = readValues(file, ZEL_CURSOR_MAIN, nullptr);
        comma1 = readValues(file, ZEL_CURSOR_TABLE, nullptr);
        comma2 = readValues(file, ZEL_CURSOR_SAMPLE, nullptr);
    });
    t.join();
    expectNumbers(comma0, true, "type 0, ',' locale");
    expectNumbers(comma1, true, "type 1, ',' locale");
    expectNumbers(comma2, false, "type 2, ',' locale");
}

TEST(FlatFileCursor, TheCLibrarysThreadLocaleChangesNothing) {
    // This changes the C library's locale, not the ZELString default that the test above sets.
    // Number reading must not depend on it, so all values are expected as with '.'.
    ThreadCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
    ScratchDir dir;
    std::string content;
    for (const ValueCase& c : kValues) content += std::string(c.column) + "\r\n";
    dir.write("values", content);
    expectNumbers(readValues(dir.file("values"), ZEL_CURSOR_SAMPLE, nullptr), false, "type 2");
    expectNumbers(readValues(dir.file("values"), ZEL_CURSOR_MAIN, nullptr), false, "type 0");
}

// ---- matrix ----------------------------------------------------------------------

const char* kMatrixFields = "datafields 3\nx\nnum single 1\nname\ncat single 2\nbeyond\ncat single 7\n";

TEST(MatrixCursor, DeliversRowsAndMissingValuesOutsideTheMatrix) {
    // After the row and column counts the cells follow one per line, row by row: (1.5, red), (2,
    // blue), (x, blank). The third row gives two missing values, x because it is no number and the
    // other because it is blank.
    ReadSource source(std::string("m\ndatatype MATRIX\n3 2 0\n1.5\nred  \n2\nblue\nx\n \n") +
                          kMatrixFields + kTail,
                      ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    EXPECT_EQ(ZELDataInput::ZEL_MATRIX_CURSOR_INPUT, source->getInputType());
    EXPECT_EQ(ZEL_TABLE_MATRIX, source->getBaseTableType());
    // The row count is known from the definition, so the size is available for a table source and
    // before the open, unlike with flat files.
    EXPECT_EQ(3, source->getInputSize());
    ZELCategoricalField* beyond = nullptr;
    ASSERT_TRUE(source->getDiscreteNonNumericField("beyond", beyond));
    // Column 7 lies outside the 2 columns, which is no error: the field gets width 0 and is
    // missing in every row.
    EXPECT_EQ(0, beyond->getFieldWidth());
    // Numeric fields first, then categorical ones.
    std::unique_ptr<ZELArray<ZELField*>> all(source->getFields());
    ASSERT_EQ(3, all->size());
    EXPECT_STREQ("x", all->get(0)->name);
    ASSERT_EQ(0, source->open());
    ASSERT_EQ(1, source->getNextRecord());
    EXPECT_EQ(1.5, source.number("x"));
    EXPECT_EQ("red", source.text("name"));
    EXPECT_EQ("<missing>", source.text("beyond"));
    ASSERT_EQ(1, source->getNextRecord());
    ASSERT_EQ(1, source->getNextRecord());
    EXPECT_TRUE(std::isnan(source.number("x")));
    EXPECT_EQ("<missing>", source.text("name"));
    EXPECT_EQ(0, source->getNextRecord());
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, source->getState());
    ASSERT_EQ(0, source->rewind());
    EXPECT_EQ(1, source->skipRecord(2));
    // The first skip leaves one of the three rows, too few for another 2.
    EXPECT_EQ(0, source->skipRecord(2));
}

TEST(MatrixCursor, EmptyMatrixEndsAtOnceAndFilterMovesPastRejectedRows) {
    ReadSource empty(std::string("m\ndatatype MATRIX\n0 0 0\n\n") + kMatrixFields + kTail, ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, empty.status);
    ASSERT_EQ(0, empty->open());
    EXPECT_EQ(0, empty->getNextRecord());
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, empty->getState());

    // Only the second of the rows 1, 2, 1, 1 passes. The first call moves past row 1 to reach it,
    // and the second call runs through rows 3 and 4 to the end.
    ReadSource filtered(std::string("m\ndatatype MATRIX\n4 1 0\n1\n2\n1\n1\ndatafields 1\nx\nnum single 1\n") +
                            "computed-fields 0\nrecord-filter-disjunctions 1\nconjunctions 1\n+ equal 2\nFx\nCnum2\n",
                        ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, filtered.status);
    ASSERT_EQ(0, filtered->open());
    ASSERT_EQ(1, filtered->getNextRecord());
    EXPECT_EQ(2, filtered.number("x"));
    EXPECT_EQ(0, filtered->getNextRecord());
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, filtered->getState());
}

TEST(MatrixCursor, CountsTheInputCannotHoldAreRefused) {
    MessageLog log;
    ReadSource source(std::string("m\ndatatype MATRIX\n2000000000 2000000000 0\na\nb\n") + kMatrixFields + kTail,
                      ZEL_CURSOR_TABLE);
    EXPECT_EQ(-2, source.status);
    std::vector<long> numbers = log.takeNumbers();
    ASSERT_FALSE(numbers.empty());
    // Either number is accepted as the first message. What matters is that the huge counts are
    // refused instead of being used for storage.
    EXPECT_TRUE(numbers[0] == 1035 || numbers[0] == 1003) << numbers[0];
    // A failed parse can still leave an object behind. It reports no rows, and ReadSource deletes
    // it.
    ASSERT_NE(nullptr, source.input);
    EXPECT_EQ(0, source->getInputSize());
}

// ---- pipe ------------------------------------------------------------------------

class PipeProbe : public ZELPipeDataCursor {
public:
    PipeProbe(short& status, std::istream& in, const char* name, ZEL_CursorType type)
        : ZELPipeDataCursor(status, in, name, type) {}
    // Sets the inherited record count before the call so that the test can recognise it
    // afterwards: getInputSize() must still give the 7 after rewind2() has failed.
    short callRewind2(long records) {
        recordNumber = records;
        return rewind2();
    }
};

TEST(PipeCursor, NeverStartsItsCommand) {
    ScratchDir dir;
    // The command would create this file, so its absence at the end shows that neither open() nor
    // rewind2() ran it.
    std::string marker = dir.file("started");
    std::string command = "touch " + marker;
    MessageLog log;
    ReadSource source("p\ndatatype PIPE command\n" + command + "\nrecllen 10 datafields 1\nx\nnum single 1 1 3\n" + kTail,
                      ZEL_CURSOR_MAIN);
    ASSERT_EQ(0, source.status);
    EXPECT_EQ(ZEL_TABLE_PIPE, source->getBaseTableType());
    EXPECT_EQ(-2, source->open());
    std::vector<MessageLog::Entry> messages = log.take();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(2000, messages[0].number);
    EXPECT_NE(std::string::npos, messages[0].text.find(command));
    EXPECT_EQ(ZEL_STATE_ERROR, source->getState());
    EXPECT_EQ(0, source->getNextRecord());

    // The probe is constructed directly, so its text starts behind the source name and the
    // datatype, at the first word the pipe cursor reads itself.
    std::istringstream in("command\n" + command + "\nreclen 4 datafields 0\n");
    // The look-ahead buffer is shared static state; ReadSource clears it before each definition,
    // and a cursor built by hand needs the same.
    ZELBuffer::clearAuxBuffer();
    short status = 0;
    PipeProbe probe(status, in, "p", ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, status);
    EXPECT_EQ(-2, probe.callRewind2(7));
    EXPECT_EQ(7, probe.getInputSize());
    EXPECT_EQ(std::vector<long>{2000}, log.takeNumbers());
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace zel_data_cursor_test
