// The statistics table and its PMML extension X-StatTable.
#include <gtest/gtest.h>

#include <memory>

#include "statres/zel_stat_table.h"
#include "tests/statres/zel_statres_test_support.h"

namespace zel_stat_table_test {

using namespace statrestest;

// Numeric columns "a" and "b" and a text column "c" over two rows.
void fill(ZELStatTable& table) {
    // The number of columns is set first, then names and types, and only then the values, because
    // an append depends on the type of its column. Each append lengthens one column, so a row is
    // complete once all three have had their call.
    table.initialise(3);
    table.setColumnName(0, "a");
    table.setColumnName(1, "b");
    table.setColumnName(2, "c");
    table.setNumericColumn(0);
    table.setNumericColumn(1);
    table.setTextColumn(2);
    table.appendReal(0, 1);
    table.appendReal(1, 2.5);
    // The text holds characters that XML has to escape, so the round trip also covers the
    // escaping.
    table.appendText(2, "x & <y>");
    table.appendReal(0, 1.0 / 3);
    table.appendReal(1, -12);
    table.appendText(2, "");
}

std::string inFittingTable(const std::string& inner) {
    // readPMML is given the parent element and looks for X-StatTable inside it, so the tests wrap
    // the table's XML in a parent.
    return "<X-fittingTable>" + inner + "</X-fittingTable>";
}

std::string written(const ZELStatTable& table) {
    return xmlOf([&](ZELUXMLostream& out) { table.writePMML(out); });
}

std::vector<std::string> columnTexts(const ZELStatTable& table, long column) {
    std::vector<std::string> texts;
    // The loop goes one row beyond the last, so the lists also show what getText gives there: the
    // empty text. A null is turned into a visible word, because a std::string must not be built
    // from a null pointer.
    for (long r = 0; r < table.rowCount() + 1; ++r) {
        const char* t = table.getText(r, column);
        texts.push_back(t ? t : "<null>");
    }
    return texts;
}

TEST(StatTable, WritesTheGoldenElementAndReadsItBackAsTexts) {
    ZELStatTable table;
    fill(table);
    std::string xml = written(table);
    EXPECT_EQ(readFile(statresData("stat_table.xml")), xml);

    Parsed doc(inFittingTable(xml));
    MessageScope messages;
    ZELStatTable back;
    ASSERT_EQ(0, back.readPMML(doc.document, doc.root));
    ASSERT_EQ(3, back.columnCount());
    ASSERT_EQ(2, back.rowCount());
    EXPECT_STREQ("a", back.columnName(0));
    EXPECT_STREQ("b", back.columnName(1));
    EXPECT_STREQ("c", back.columnName(2));
    // The element does not carry the column types back. Every column is read as text, so the
    // numbers of a and b are available through getText and not as reals.
    for (long i = 0; i < 3; ++i) EXPECT_TRUE(back.isTextColumn(i)) << i;
    EXPECT_EQ((std::vector<std::string>{"1", "0.3333333333333333", ""}), columnTexts(back, 0));
    EXPECT_EQ((std::vector<std::string>{"2.5", "-12", ""}), columnTexts(back, 1));
    // The two empty texts at the end differ in origin: the first is the empty cell of row 1, the
    // second is the default beyond the rows.
    EXPECT_EQ((std::vector<std::string>{"x & <y>", "", ""}), columnTexts(back, 2));
    EXPECT_EQ(0, messages.worst());
}

TEST(StatTable, ReadsTheHeaderCellsAndRowsAsTheyCome) {
    // The number of columns comes from the header cells when the attribute is absent or not a
    // number. A valid smaller count cuts both the names and the cells of each row. Blanks around a
    // text are dropped and inner ones kept. In the short row case the last column got only one
    // value, so the table has one row.
    struct Case {
        const char* name;
        const char* xml;
        long columns;
        long rows;
        const char* names;      // the column names, joined by "|"
        const char* lastCells;  // the last column's texts, joined by "|"
    } cases[] = {
        {"count from the header",
         "<X-StatTable><X-TH><X-THD>p</X-THD><X-THD>q</X-THD><X-THD>r</X-THD></X-TH>"
         "<X-TR><X-TRD>1</X-TRD><X-TRD>2</X-TRD><X-TRD>3</X-TRD></X-TR></X-StatTable>",
         3, 1, "p|q|r", "3"},
        {"count not a number",
         "<X-StatTable x-numberOfColumns='two'><X-TH><X-THD>p</X-THD><X-THD>q</X-THD></X-TH></X-StatTable>",
         2, 0, "p|q", ""},
        {"no rows",
         "<X-StatTable x-numberOfRows='0' x-numberOfColumns='2'><X-TH><X-THD>p</X-THD><X-THD>q</X-THD></X-TH>"
         "</X-StatTable>",
         2, 0, "p|q", ""},
        {"empty cells and blanks",
         "<X-StatTable x-numberOfColumns='2'><X-TH><X-THD> p </X-THD><X-THD/></X-TH>"
         "<X-TR><X-TRD> x </X-TRD><X-TRD/></X-TR><X-TR><X-TRD/><X-TRD>  y z </X-TRD></X-TR></X-StatTable>",
         2, 2, "p|", "|y z"},
        {"short row",
         "<X-StatTable x-numberOfColumns='2'><X-TH><X-THD>p</X-THD><X-THD>q</X-THD></X-TH>"
         "<X-TR><X-TRD>1</X-TRD><X-TRD>2</X-TRD></X-TR><X-TR><X-TRD>3</X-TRD></X-TR></X-StatTable>",
         2, 1, "p|q", "2"},
        {"cells and names beyond the count",
         "<X-StatTable x-numberOfColumns='1'><X-TH><X-THD>p</X-THD><X-THD>q</X-THD></X-TH>"
         "<X-TR><X-TRD>1</X-TRD><X-TRD>2</X-TRD><X-TRD>3</X-TRD></X-TR></X-StatTable>",
         1, 1, "p", "1"},
    };
    for (const auto& c : cases) {
        Parsed doc(inFittingTable(c.xml));
        MessageScope messages;
        ZELStatTable table;
        ASSERT_EQ(0, table.readPMML(doc.document, doc.root)) << c.name;
        EXPECT_EQ(c.columns, table.columnCount()) << c.name;
        EXPECT_EQ(c.rows, table.rowCount()) << c.name;
        std::string names;
        for (long i = 0; i < table.columnCount(); ++i) names += (i ? "|" : "") + std::string(table.columnName(i));
        EXPECT_EQ(c.names, names) << c.name;
        std::string cells;
        for (long r = 0; r < table.rowCount(); ++r) {
            // Only the last column is compared, because it is the one that sets the row count and
            // so has a value for each row counted.
            cells += (r ? "|" : "") + std::string(table.getText(r, table.columnCount() - 1));
        }
        EXPECT_EQ(c.lastCells, cells) << c.name;
        EXPECT_EQ(0, messages.worst()) << c.name;
    }
}

TEST(StatTable, ShortRowLeavesLaterColumnsShorter) {
    Parsed doc(inFittingTable(
        "<X-StatTable><X-TH><X-THD>p</X-THD><X-THD>q</X-THD></X-TH>"
        "<X-TR><X-TRD>1</X-TRD></X-TR><X-TR><X-TRD>3</X-TRD><X-TRD>4</X-TRD></X-TR></X-StatTable>"));
    MessageScope messages;
    ZELStatTable table;
    ASSERT_EQ(0, table.readPMML(doc.document, doc.root));
    // No placeholder is stored for a missing cell, so the columns drift apart. Column p holds 1
    // and 3, but q holds only 4, which moved up from the second row to row 0. Row 1 of p can still
    // be read although rowCount() is 1.
    EXPECT_EQ(1, table.rowCount());   // the row count follows the last column
    EXPECT_STREQ("3", table.getText(1, 0));
    EXPECT_STREQ("4", table.getText(0, 1));
}

TEST(StatTable, RefusesMissingElementsAndBadColumnCounts) {
    struct Case {
        const char* name;
        const char* xml;
        // The first argument of the message names the element that was missing or the attribute
        // that was refused. A count above the number of header cells is an error, here 3 for two
        // names, while a smaller one is accepted, as the cases of the reading test show.
        const char* missing;
    } cases[] = {
        {"no table", "<X-other/>", "X-StatTable"},
        {"no header", "<X-StatTable><X-TR><X-TRD>1</X-TRD></X-TR></X-StatTable>", "X-TH"},
        {"empty header", "<X-StatTable><X-TH/></X-StatTable>", "X-THD"},
        {"row without cells", "<X-StatTable><X-TH><X-THD>p</X-THD></X-TH><X-TR/></X-StatTable>", "X-TRD"},
        {"negative count", "<X-StatTable x-numberOfColumns='-1'><X-TH><X-THD>p</X-THD></X-TH></X-StatTable>",
         "x-numberOfColumns"},
        {"huge count",
         "<X-StatTable x-numberOfColumns='1000000000'><X-TH><X-THD>p</X-THD></X-TH></X-StatTable>",
         "x-numberOfColumns"},
        {"one more than the header",
         "<X-StatTable x-numberOfColumns='3'><X-TH><X-THD>p</X-THD><X-THD>q</X-THD></X-TH></X-StatTable>",
         "x-numberOfColumns"},
    };
    for (const auto& c : cases) {
        Parsed doc(inFittingTable(c.xml));
        MessageScope messages;
        ZELStatTable table;
        EXPECT_EQ(-2, table.readPMML(doc.document, doc.root)) << c.name;
        EXPECT_EQ(7500, messages.number()) << c.name;
        EXPECT_EQ(c.missing, messages.arg(1)) << c.name;
    }
}

TEST(StatTable, ColumnKindsDecideWhatAppendsAndReadsDo) {
    ZELStatTable table;
    fill(table);
    table.appendText(0, "not a number");
    // A real for a text column is dropped. Had it been stored, the last column would have three
    // values and rowCount() would be 3.
    table.appendReal(2, 7);
    table.appendReal(9, 7);      // no such column
    EXPECT_EQ(2, table.rowCount());
    EXPECT_EQ(2.5, table.getReal(0, 1));
    EXPECT_EQ(0.0, table.getReal(0, 2));
    // Asking for the wrong kind gives 0 for a real but a null pointer for a text. Text columns
    // give an empty text beyond their values, so null is the sign of a numeric column here.
    EXPECT_EQ(nullptr, table.getText(0, 0));
    EXPECT_STREQ("", table.getText(5, 2));   // beyond the values: the default
    EXPECT_EQ(0.0, table.getReal(5, 0));
    // Numeric is also the answer for a column that does not exist, so this call cannot be used to
    // check an index.
    EXPECT_TRUE(table.isNumericColumn(7));   // never typed
    long rows = -1, columns = -1;
    table.dimensions(rows, columns);
    EXPECT_EQ(2, rows);
    EXPECT_EQ(3, columns);
    // Clearing removes the columns as well as the values, so the table has to be initialised again
    // before it can be filled.
    table.clear();
    EXPECT_EQ(0, table.columnCount());
    EXPECT_EQ(0, table.rowCount());
}

TEST(StatTable, CopyIsIndependentOfItsSource) {
    auto source = std::make_unique<ZELStatTable>();
    fill(*source);
    // The source is changed after the copy was made and then destroyed. The first text shows that
    // the changes do not reach the copy. The second is written when the source is gone and would
    // use freed memory if the two shared their columns.
    ZELStatTable copy(*source);
    source->appendReal(0, 5);
    source->setColumnName(0, "changed");
    std::string before = written(copy);
    source.reset();
    EXPECT_EQ(readFile(statresData("stat_table.xml")), before);
    EXPECT_EQ(readFile(statresData("stat_table.xml")), written(copy));
    EXPECT_TRUE(copy.isTextColumn(2));
    ZELStatTable empty;
    // Copying must also work for a table that was never initialised and has no columns.
    ZELStatTable emptyCopy(empty);
    EXPECT_EQ(0, emptyCopy.columnCount());
}

}  // namespace zel_stat_table_test
