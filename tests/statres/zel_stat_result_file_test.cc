// Statistics result files: the writer, the reader and the header item.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "statres/zel_linear_regression_result.h"
#include "statres/zel_stat_result_stream.h"
#include "statres/zel_stat_result_writer.h"
#include "statres/zel_stat_table.h"
#include "tests/kernel/zel_comma_locale.h"
#include "tests/statres/zel_statres_test_support.h"

namespace zel_stat_result_file_test {

using namespace statrestest;
using namespace std::string_literals;

// Writes the items that write(writer) gives into a new file and returns it.
template <class Write>
std::string writtenFile(Write write) {
    TempFile file(".sta");
    ZELStatResultWriter out;
    EXPECT_EQ(0, out.open(file.path.c_str()));
    write(out);
    // The writer is closed before the text is read back, so the comparison sees the finished file,
    // and a result of 0 here tells that closing it reported no failure.
    EXPECT_EQ(0, out.close());
    return readFile(file.path);
}

// A reader over the text, kept in a file as long as the object lives.
struct Reading {
    explicit Reading(const std::string& text) : file(".sta") {
        writeFile(file.path, text);
        // A constructor cannot use the ASSERT macros, since they return from the function. A
        // failed open is therefore only recorded, and the test goes on with the reader as it is.
        EXPECT_EQ(0, in.open(file.path.c_str()));
    }
    // Members are built in the order of declaration and destroyed in reverse. With file before in,
    // the temporary file exists before the constructor's body opens it, and the reader is gone
    // before the file object is.
    TempFile file;
    ZELStatResultStream in;
};

// A comma inside a text is written as :.: so that it cannot pass for a separator. Two commas in a
// row give two escapes back to back, as in a:.::.:b. The same holds for single strings, array
// elements, column names and text cells, and each of them has to come back with its commas.
TEST(StatResultFile, TextsEscapeTheSeparatorAndReadBack) {
    // The 2 is not a number of elements: the arrays of the next test are built the same way and
    // write a count of 0. Elements come only from addAsLast.
    ZELArray<IString> names(IString(), 2);
    names.addAsLast(IString("a,,b"));
    names.addAsLast(IString(",x,"));
    ZELStatTable table;
    table.initialise(2);
    table.setColumnName(0, "n,1");
    table.setColumnName(1, "t");
    table.setNumericColumn(0);
    table.setTextColumn(1);
    table.appendReal(0, 0.5);
    table.appendText(1, "a,,b");
    std::string text = writtenFile([&](ZELStatResultWriter& out) {
        out.writeString("s", ZELString("a,,b"));
        out.writeStringArray("names", names);
        out.writeTable("t", table);
    });
    // An array is a header with its count and then one line of elements. A table's header gives
    // rows before columns. It is followed by the column names, the column types, with 1 for
    // numeric and 0 for text, and one line for each row.
    EXPECT_EQ(
        "s,string,a:.::.:b\r\n"
        "names,array,string,2\r\na:.::.:b,:.:x:.:\r\n"
        "t,table,1,2\r\nn:.:1,t\r\n1,0\r\n0.5,a:.::.:b\r\n",
        text);

    Reading r(text);
    ZELString key, value;
    // Reading goes in pairs: readKey moves to the next item and gives its name, then the method
    // for that item's type takes the rest of its line and the lines that belong to it. The calls
    // must follow the order of the items in the file.
    ASSERT_TRUE(r.in.readKey(key));
    r.in.readString(value);
    EXPECT_STREQ("a,,b", value.c_str());
    ASSERT_TRUE(r.in.readKey(key));
    // The read methods for containers take the pointer by reference and set it to a new object. It
    // belongs to the caller, so the test deletes it.
    ZELArray<IString>* back = nullptr;
    r.in.readStringArray(back);
    ASSERT_NE(nullptr, back);
    EXPECT_STREQ("a,,b", (*back)[0].c_str());
    EXPECT_STREQ(",x,", (*back)[1].c_str());
    delete back;
    ASSERT_TRUE(r.in.readKey(key));
    ZELStatTable* t = nullptr;
    r.in.readTable(t);
    ASSERT_NE(nullptr, t);
    EXPECT_STREQ("n,1", t->columnName(0));
    EXPECT_TRUE(t->isNumericColumn(0));
    EXPECT_EQ(0.5, t->getReal(0, 0));
    EXPECT_STREQ("a,,b", t->getText(0, 1));
    delete t;
    // Running out of items and running into damage both end the reading with a false readKey. Only
    // failed() tells them apart, and it stays 0 at a regular end of file.
    EXPECT_FALSE(r.in.readKey(key));
    EXPECT_EQ(0, r.in.failed());
}

// Empty items do not share one form. The int array of no elements still writes an empty element
// line, while the string array, the matrix and the table write their header alone. The reader has
// to find the next key after either form, which the items named end and last check.
TEST(StatResultFile, EmptyFormsWriteWhatTheReaderSkips) {
    ZELArray<int> noInts(0, 2);
    ZELArray<IString> noTexts(IString(), 2);
    long status = 0;
    // This matrix is created with 3 rows and 0 columns, but its header is written as 0,0. The
    // header with 3,0 is therefore added to the text by hand further down.
    ZELMatrix0<double> noColumns(status, 3, 0, 0.0, 0);   // as empty as a matrix gets
    ZELStatTable rowsNoColumns;
    rowsNoColumns.initialise(0);
    std::string text = writtenFile([&](ZELStatResultWriter& out) {
        out.writeIntArray("i", noInts);
        out.writeStringArray("s", noTexts);
        out.writeMatrix("m", noColumns);
        out.writeTable("t", rowsNoColumns);
        out.writeInt("end", 7);
    });
    EXPECT_EQ("i,array,int,0\r\n\r\ns,array,string,0\r\nm,matrix,real,0,0\r\nt,table,0,0\r\nend,int,7\r\n", text);

    // A matrix header with rows and no columns has no row lines either.
    Reading r(text + "m2,matrix,real,3,0\r\nt2,table,4,0\r\nlast,int,1\r\n");
    ZELString key;
    ZELArray<int>* ints = nullptr;
    ZELArray<IString>* texts = nullptr;
    ZELMatrix0<double>* m = nullptr;
    ZELMatrix0<double>* m2 = nullptr;
    ZELStatTable* t = nullptr;
    ZELStatTable* t2 = nullptr;
    int value = 0;
    // No key is compared until end. If one of the four items before it took a line too many or too
    // few, the key found here would be a different one, so this single comparison covers the whole
    // sequence.
    ASSERT_TRUE(r.in.readKey(key));
    r.in.readIntArray(ints);
    ASSERT_TRUE(r.in.readKey(key));
    r.in.readStringArray(texts);
    ASSERT_TRUE(r.in.readKey(key));
    r.in.readMatrix(m);
    ASSERT_TRUE(r.in.readKey(key));
    r.in.readTable(t);
    ASSERT_TRUE(r.in.readKey(key));
    EXPECT_STREQ("end", key.c_str());
    r.in.readInt(value);
    EXPECT_EQ(7, value);
    ASSERT_TRUE(r.in.readKey(key));
    r.in.readMatrix(m2);
    ASSERT_TRUE(r.in.readKey(key));
    r.in.readTable(t2);
    ASSERT_TRUE(r.in.readKey(key));
    EXPECT_STREQ("last", key.c_str());
    // An item of size 0 gives an empty container and not a null pointer. Null is what a damaged
    // item leaves, so code using the reader can tell the two apart.
    ASSERT_TRUE(ints && texts && m && m2 && t && t2);
    EXPECT_EQ(0, ints->size());
    EXPECT_EQ(0, texts->size());
    EXPECT_EQ(0, m2->getNbColumns());
    EXPECT_EQ(0, t2->columnCount());
    EXPECT_EQ(0, r.in.failed());
    delete ints;
    delete texts;
    delete m;
    delete m2;
    delete t;
    delete t2;
}

// With a count of 1 the empty element line is data, although it looks like the blank lines that
// may stand between items. A reader that skipped it would take the header line of m as the array's
// only text, and the keys m, t and end would no longer turn up in their places.
TEST(StatResultFile, ASingleEmptyTextIsItsLineNotABlankLine) {
    ZELArray<IString> oneEmpty(IString(), 2);
    oneEmpty.addAsLast(IString());
    long status = 0;
    // The matrix has 2 rows and 1 column, filled with the empty text, and only row 1 is given a
    // value. Its rows are thus an empty line followed by b.
    ZELMatrix0<IString> column(status, 2, 1, IString(), 0);
    (void)column.setValue(1, 0, IString("b"));
    ZELStatTable table;
    table.initialise(1);
    table.setColumnName(0, "");
    table.setTextColumn(0);
    table.appendText(0, "");
    std::string text = writtenFile([&](ZELStatResultWriter& out) {
        out.writeStringArray("s", oneEmpty);
        out.writeStringMatrix("m", column);
        out.writeTable("t", table);
        out.writeInt("end", 7);
    });
    // After the header t,table,1,1 come three lines: an empty one for the column's empty name, 0
    // for its text type, and an empty one for the single cell. Two of these three look blank and
    // must still be counted.
    EXPECT_EQ("s,array,string,1\r\n\r\nm,matrix,string,2,1\r\n\r\nb\r\nt,table,1,1\r\n\r\n0\r\n\r\nend,int,7\r\n",
              text);
    Reading r(text);
    ZELString key;
    ZELArray<IString>* texts = nullptr;
    ZELMatrix0<IString>* m = nullptr;
    ZELStatTable* t = nullptr;
    int value = 0;
    ASSERT_TRUE(r.in.readKey(key));
    r.in.readStringArray(texts);
    ASSERT_TRUE(r.in.readKey(key));
    EXPECT_STREQ("m", key.c_str());
    r.in.readStringMatrix(m);
    ASSERT_TRUE(r.in.readKey(key));
    EXPECT_STREQ("t", key.c_str());
    r.in.readTable(t);
    ASSERT_TRUE(r.in.readKey(key));
    EXPECT_STREQ("end", key.c_str());
    r.in.readInt(value);
    EXPECT_EQ(7, value);
    ASSERT_TRUE(texts && m && t);
    EXPECT_EQ(1, texts->size());
    // Finding b in row 1 shows that the empty line was taken as row 0. Had it been skipped, b
    // would have landed in row 0.
    EXPECT_STREQ("b", m->getValue(1, 0).c_str());
    EXPECT_EQ(1, t->rowCount());
    EXPECT_STREQ("", t->getText(0, 0));
    EXPECT_EQ(0, r.in.failed());
    delete texts;
    delete m;
    delete t;
}

// A single real is written with six significant digits and an array element with fifteen. The loss
// is real for single items: 1234567 becomes 1.23457e+06, which reads back as 1234570. Changing
// either precision changes the files' text.
TEST(StatResultFile, RealItemsKeepSixDigitsAndElementsFifteen) {
    ZELArray<double> a(0.0, 2);
    a.addAsLast(1.0 / 3);
    a.addAsLast(-2.5e-300);
    std::string text = writtenFile([&](ZELStatResultWriter& out) {
        out.writeReal("r", 1.0 / 3);
        out.writeReal("big", 1234567.0);
        out.writeRealArray("a", a);
    });
    EXPECT_EQ("r,real,0.333333\r\nbig,real,1.23457e+06\r\na,array,real,2\r\n0.333333333333333,-2.5e-300\r\n", text);
}

TEST(StatResultFile, RecognisesTheSixKindsAndNothingElse) {
    // The position in this list fixes the expected number: the first text is kind 1 and the sixth
    // is kind 6. Reordering the entries would break the check against k + 1.
    const char* kinds[] = {"STAT Correlation matrices result", "STAT Cross correlation result",
                           "STAT Univariate curve result", "STAT Principal component analysis result",
                           "STAT Factor analysis result", "STAT Linear regression result"};
    for (int k = 0; k < 6; ++k) {
        TempFile file(".sta");
        // The blank line and the two blanks before the key must not hinder the recognition.
        writeFile(file.path, std::string("\r\n  STAT Statistic result,string,") + kinds[k] + "\r\n");
        EXPECT_EQ(k + 1, zelStatResultKindOfFile(file.path.c_str())) << kinds[k];
    }
    // Recognition needs the whole value, in the same case, with the type word string, and as the
    // first item of the file. A 2 added at the end, lower case, an int item or another item in
    // front each give 0, and so does an empty file.
    const char* others[] = {
        "STAT Statistic result,string,STAT Linear regression result2\n",
        "STAT Statistic result,string,stat linear regression result\n",
        "STAT Statistic result,int,6\n",
        "LINR r squared,real,0.5\nSTAT Statistic result,string,STAT Linear regression result\n",
        "",
    };
    for (const char* text : others) {
        TempFile file(".sta");
        writeFile(file.path, text);
        EXPECT_EQ(0, zelStatResultKindOfFile(file.path.c_str())) << text;
    }
    // A file that cannot be opened and a null path give the same 0 as an unknown kind, so the
    // result does not say why a file was not recognised.
    EXPECT_EQ(0, zelStatResultKindOfFile("/nonexistent/dir/file.sta"));
    EXPECT_EQ(0, zelStatResultKindOfFile(nullptr));
}

TEST(StatResultFile, ReaderIsLenientWithinLines) {
    // Each case gives a body and what must be loaded from it. An item whose type words do not fit
    // is passed over together with its element line, its value stays 0 or absent, and the next
    // item is still read. An array line that is too short is filled up with zeros, so a count of 3
    // with only 1.5 gives 1.5, 0, 0.
    struct Case {
        const char* name;
        std::string body;
        double rSquared;
        double standardError;
        std::vector<double> constants;
    } cases[] = {
        {"type word mismatch", "LINR r squared,int,5\nLINR standard error,real,2.5\n", 0, 2.5, {}},
        {"array header mismatch", "LINR regression constant,matrix,real,2\n1,2\nLINR standard error,real,2.5\n",
         0, 2.5, {}},
        {"short array line", "LINR regression constant,array,real,3\n1.5\nLINR r squared,real,0.5\n", 0.5, 0,
         {1.5, 0, 0}},
        // Items beyond an array's count damage the file (see below); after a
        // single item they are not read.
        {"extra tokens", "LINR r squared,real,0.5,9,9\nLINR regression constant,array,real,2\n1,2\n", 0.5, 0,
         {1, 2}},
        {"blank lines and blanks", "\n   \n\t LINR r squared,real,0.5   \n\n  LINR standard error,real,2 \n\n", 0.5,
         2, {}},
        {"CR LF", "LINR r squared,real,0.5\r\n\r\nLINR standard error,real,2\r\n", 0.5, 2, {}},
        {"no line end at the end", "LINR r squared,real,0.5\nLINR standard error,real,2", 0.5, 2, {}},
    };
    for (const auto& c : cases) {
        MessageScope messages;
        LoadedRegression l(c.body);
        EXPECT_EQ(0, l.status) << c.name;
        EXPECT_EQ(c.rSquared, l.result->getRSquared()) << c.name;
        EXPECT_EQ(c.standardError, l.result->getStandardError()) << c.name;
        std::vector<double> constants;
        const ZELArray<double>* a = l.result->getVariables()->constantsArray;
        // The array pointer may be null when the body has no constants that could be read. The
        // loop then adds nothing, and the comparison is with an empty vector.
        for (long i = 0; a && i < a->size(); ++i) constants.push_back((*a)[i]);
        EXPECT_EQ(c.constants, constants) << c.name;
        // Leniency is silent: not only the status but also the messages must show nothing for
        // these bodies.
        EXPECT_EQ(0, messages.worst()) << c.name;
    }
    // The same file with LF and with CR LF loads the same; a string value keeps
    // its inner blanks and loses those that end the line.
    std::string lf = "LINR dependent variable name,string, y 1 \nLINR matrix names,array,string,1\nx\n"
                     "LINR matrix,matrix,real,1,5\n1,2,3,4,5\n";
    LoadedRegression a(lf), b(replaceAll(lf, "\n", "\r\n"));
    EXPECT_EQ(0, a.status);
    EXPECT_EQ(0, b.status);
    EXPECT_STREQ(" y 1", a.result->getDependentVariableName());
    EXPECT_STREQ(" y 1", b.result->getDependentVariableName());
    EXPECT_EQ(5, b.result->getVariables()->statistic(0, 4));
}

// The golden result file after its header line, with the first `from`
// replaced by `to`.
std::string goldenBodyWith(const std::string& from, const std::string& to) {
    // sizeof counts the terminating zero of the header text, so one less is the length to cut.
    // This works only while kRegressionHeader is an array and not a pointer. The bodies passed to
    // LoadedRegression start directly with their items, hence the cut.
    std::string text = readFile(statresData("linear_regression_result.sta")).substr(sizeof kRegressionHeader - 1);
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    // When the text to replace is not in the golden file, the function reports it and returns the
    // body unchanged, because replace at npos would throw.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(StatResultFile, DamagedCountsAndCutFilesFailTheLoad) {
    // The bodies with a zero byte use the s suffix, which keeps the length of the literal. Built
    // from a plain character pointer, the string would end at the zero and the case would test
    // nothing. The counts cover negative values, values too large, products that overflow and
    // counts that the lines present do not fill.
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"negative array count", "LINR regression constant,array,real,-1\n1,2\n"},
        {"huge array count", "LINR regression variable means,array,real,1000000001\n1\n"},
        {"huge string array", "LINR matrix names,array,string,9223372036854775807\nx\n"},
        {"negative rows", "LINR ANOVA,matrix,real,-3,5\n"},
        {"negative columns", "LINR ANOVA,matrix,real,3,-5\n"},
        {"huge matrix", "LINR matrix,matrix,real,100000,100000\n1\n"},
        {"overflowing matrix", "LINR matrix,matrix,real,9223372036854775807,9223372036854775807\n1\n"},
        {"rows the file cannot hold", "LINR matrix,matrix,real,999999,1\n1\n"},
        {"negative table rows", "LINR model fitting,table,-1,2\na,b\n1,1\n"},
        {"huge table", "LINR model fitting,table,4611686018427387904,4\n"},
        {"too many columns", "LINR model fitting,table,0,1000001\n"},
        {"matrix cut", "LINR ANOVA,matrix,real,3,5\n1,2,3,4,5\n2,3,4,5,6\n"},
        {"table cut in the rows", "LINR model fitting,table,3,2\na,b\n1,0\n1,x\n"},
        {"table cut before the types", "LINR model fitting,table,0,2\na,b\n"},
        {"columns the file cannot hold", "LINR model fitting,table,2,500000\na\n0\n1\n1\n"},
        {"a zero byte in a line", "LINR dependent variable name,string,y\0z\n"s},
        {"a zero byte after a carriage return", "LINR dependent variable name,string,y\r\0\n"s},
        {"a carriage return inside a line", "LINR dependent variable name,string,y\r1\r\n"},
        {"a string element ending in a carriage return", readFile(statresData("fuzz/cr_in_string_array.sta"))},
        // More items than the count: the count is damaged (written back, the
        // line would lose the items beyond it, and its last one its blanks).
        {"a string array with more items than its count",
         goldenBodyWith("x1,color(red)\r\n", "x1,color(red) ,extra\r\n")},
        {"a real array with a separator after its last item", goldenBodyWith("3,4.5\r\n", "3,4.5,\r\n")},
        {"a matrix row with more items than its columns",
         goldenBodyWith("0.5,0.1,0.25,25,0.001\r\n", "0.5,0.1,0.25,25,0.001,7\r\n")},
        {"a table's names with more items than its columns",
         goldenBodyWith("step,r square,note\r\n", "step,r square,note,more\r\n")},
        {"a table's types with more items than its columns", goldenBodyWith("1,1,0\r\n", "1,1,0,1\r\n")},
        {"a table row with more items than its columns",
         goldenBodyWith("1,0.5,first\r\n", "1,0.5,first,second\r\n")},
    };
    for (const auto& c : cases) {
        MessageScope messages;
        LoadedRegression l(c.body);
        // Whatever the damage is, the load gives the one status -2 and message 2038 with the
        // file's path as its first argument.
        EXPECT_EQ(-2, l.status) << c.name;
        EXPECT_EQ(2038, messages.number()) << c.name;
        EXPECT_EQ(l.file.path, messages.arg(1)) << c.name;
    }
}

// Sizes are checked against the rest of the file before anything is
// allocated for them: every element but the last of a line takes at least
// its separator. A line with a zero byte cannot be written back as it was
// read (the writers write C strings) and damages the stream as well.
TEST(StatResultFile, SizesTheFileCannotHoldAndZeroBytesDamageTheStream) {
    // The five lines add 5005 bytes behind the item, so there is plenty of text left but still far
    // too little. A line of 500000 names needs at least 499999 separators. A check that only asked
    // whether more lines follow would let these sizes pass.
    auto fiveLines = [] {
        std::string rows;
        for (int i = 0; i < 5; ++i) rows += std::string(1000, '1') + "\n";
        return rows;
    };
    // The last two cases mark the lower edge. Three elements need two separators, which the line
    // has. One element needs none, so a single 1 without a line end is enough for a count of 1.
    struct Case {
        const char* name;
        std::string text;
        bool damaged;
    } cases[] = {
        {"table columns", "t,table,2,500000\na\n0\n1\n1\n" + fiveLines(), true},
        {"matrix columns", "m,matrix,real,2,400000\n1\n1\n" + fiveLines(), true},
        {"array elements", "a,array,real,900000\n1\n" + fiveLines(), true},
        {"a zero byte", "k,string,a\0b\n"s, true},
        {"elements the file holds", "a,array,real,3\n1,2,3\n", false},
        {"an array of one element at the end", "a,array,real,1\n1", false},
    };
    for (const Case& c : cases) {
        Reading r(c.text);
        ZELString key;
        // The zero byte's line gives no key.
        EXPECT_EQ(c.text[0] != 'k', r.in.readKey(key) != 0) << c.name;
        if (key == "t") {
            ZELStatTable* table = nullptr;
            r.in.readTable(table);
            // The pointer must be null exactly when the text is damaged, so a size that was
            // refused leaves nothing to delete, and deleting null does nothing.
            EXPECT_EQ(c.damaged, table == nullptr) << c.name;
            delete table;
        } else if (key == "m") {
            ZELMatrix0<double>* matrix = nullptr;
            r.in.readMatrix(matrix);
            EXPECT_EQ(c.damaged, matrix == nullptr) << c.name;
            delete matrix;
        } else if (key == "a") {
            ZELArray<double>* array = nullptr;
            r.in.readRealArray(array);
            EXPECT_EQ(c.damaged, array == nullptr) << c.name;
            delete array;
        }
        EXPECT_EQ(c.damaged, r.in.failed() != 0) << c.name;
    }
}

TEST(StatResultFile, DamageGivesTheItemNoContainerAndEndsReading) {
    Reading r("a,matrix,real,2,2\n1,2\n");
    ZELString key;
    // The pointer starts with a value that is not null and must not be followed. If readMatrix
    // returned on damage without setting it, the comparison with null would fail. One row of the
    // two announced is missing here.
    ZELMatrix0<double>* m = reinterpret_cast<ZELMatrix0<double>*>(&key);   // must be overwritten
    ASSERT_TRUE(r.in.readKey(key));
    r.in.readMatrix(m);
    EXPECT_EQ(nullptr, m);
    EXPECT_NE(0, r.in.failed());
    // Once the stream has failed, readKey keeps a loop over the items from going on. Such a loop
    // has to ask failed() afterwards, or it would take a damaged file for a complete one.
    EXPECT_FALSE(r.in.readKey(key));
}

}  // namespace zel_stat_result_file_test
