// The sampler of the model fitting table.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "statres/zel_fitting_table.h"
#include "statres/zel_linear_regression_result.h"
#include "tests/statres/zel_statres_test_support.h"

namespace zel_fitting_table_test {

using namespace statrestest;

// Names "f0".."f<n-1>" for define; the texts live as long as the object.
struct Names {
    explicit Names(int n) : list(nullptr, n > 2 ? n : 2) {
        // All texts are in place before the first pointer is taken, because a growing vector moves
        // its strings and a short string keeps its characters inside itself. Merging the two loops
        // would leave dangling pointers in the list.
        for (int i = 0; i < n; ++i) texts.push_back("f" + std::to_string(i));
        for (auto& t : texts) list.addAsLast(t.data());
    }
    std::vector<std::string> texts;
    ZELArray<char*> list;
};

// The record numbers of the rows after a pass over `records` records.
std::vector<long> sampledRecords(int announced, int records) {
    Names names(0);
    ZELArray<ZELField*> fields(nullptr, 2);
    ZELFittingTable t;
    EXPECT_EQ(1, t.define("y", "fit", names.list, 0, 0, announced));
    // The dependent value is the zero-based i, while column 0 of the table numbers the records
    // from one, so i = 0 comes back as record 1.
    for (int i = 0; i < records; ++i) t.addRecord(i, 2.0 * i, fields);
    std::vector<long> rows;
    for (long r = 0; r < t.rowCount(); ++r) rows.push_back(static_cast<long>(t.getReal(r, 0)));
    return rows;
}

TEST(FittingTable, SamplesAbout150RowsOverTheAnnouncedRecords) {
    std::vector<long> rows = sampledRecords(3000, 3000);
    ASSERT_EQ(150u, rows.size());
    // 3000 records over 150 rows give a step of 20. Record 1 is taken in place of record 20, then
    // 40, 60 and so on: 149 multiples from 40 to 3000 and the first record make 150.
    EXPECT_EQ((std::vector<long>{1, 40, 60, 80}), std::vector<long>(rows.begin(), rows.begin() + 4));
    EXPECT_EQ(3000, rows.back());

    std::vector<long> every = sampledRecords(100, 100);
    ASSERT_EQ(100u, every.size());
    for (long i = 0; i < 100; ++i) EXPECT_EQ(i + 1, every[i]);

    // Nothing announced: every record is a row.
    EXPECT_EQ(5u, sampledRecords(0, 5).size());
    // A negative announcement counts as none, just like zero.
    EXPECT_EQ(5u, sampledRecords(-3, 5).size());
}

TEST(FittingTable, ColumnsForAtMostFiftyFieldsAfterTheFirstIndex) {
    // Three fixed columns come first, so {5, 2} gives 3 + (5 - 2) = 6, and {62, 2} gives 3 + 50 =
    // 53 once the cap applies.
    struct Case { int names; int first; long columns; } cases[] = {
        {62, 2, 53},   // 60 fields after the first index: the first 50
        {5, 2, 6},
        {2, 4, 3},     // fewer names than the first index
    };
    for (const auto& c : cases) {
        Names names(c.names);
        ZELFittingTable t;
        EXPECT_EQ(1, t.define("y", "fit", names.list, c.first, 1, 10));
        EXPECT_EQ(c.columns, t.columnCount()) << c.names << " " << c.first;
        EXPECT_STREQ("", t.columnName(0));
        EXPECT_STREQ("fit", t.columnName(2));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(t.isNumericColumn(i));
        // The case with three columns has no field column to ask about. In the others define is
        // given 1 after the first index, and one numeric column is followed by text.
        if (c.columns > 4) {
            EXPECT_STREQ(("f" + std::to_string(c.first)).c_str(), t.columnName(3));
            EXPECT_TRUE(t.isNumericColumn(3));
            EXPECT_TRUE(t.isTextColumn(4));
        }
    }
}

TEST(FittingTable, MissingValuesKeepTheColumnsAligned) {
    Names names(3);
    ZELNumericField x(1.5);
    ZELCategoricalField c("c", 5, ZEL_CATEGORICAL);
    ZELArray<ZELField*> fields(nullptr, 3);
    // The first index given to define below is 1, so this slot is skipped and may be null. It
    // still has to be there, since fields and names are matched by index.
    fields.addAsLast(nullptr);   // the dependent field, before the first index
    fields.addAsLast(&x);
    fields.addAsLast(&c);
    x.allValuesValid = 0;   // missing values count
    c.allValuesValid = 0;
    ZELFittingTable t;
    ASSERT_EQ(1, t.define("y", "fit", names.list, 1, 1, 2));
    c.setValue("red");
    t.addRecord(1, 2, fields);
    // A missing numeric value is stored as DBL_MAX and a missing category as an empty text.
    // Leaving the cell out instead would shift later values of that column into the wrong rows.
    x.setValidity(0);
    c.setValidity(0);
    t.addRecord(3, 4, fields);
    ASSERT_EQ(2, t.rowCount());
    EXPECT_EQ(1.5, t.getReal(0, 3));
    EXPECT_STREQ("red", t.getText(0, 4));
    EXPECT_EQ(DBL_MAX, t.getReal(1, 3));
    EXPECT_STREQ("", t.getText(1, 4));
    EXPECT_EQ(4, t.getReal(1, 2));
}

TEST(FittingTable, StoreIntoReplacesTheResultsTableByACopy) {
    MessageScope messages;
    TempFile file(".sta");
    auto result = regressionFor(file.path);
    ZELStatTable earlier;
    earlier.initialise(1);
    earlier.setNumericColumn(0);
    // The earlier table has one numeric column, so the three columns found at the end can't come
    // from it.
    result->setModelFitting(&earlier);
    Names names(0);
    ZELArray<ZELField*> fields(nullptr, 2);
    const ZELStatTable* stored = nullptr;
    {
        ZELFittingTable t;
        ASSERT_EQ(1, t.define("y", "fit", names.list, 0, 0, 10));
        t.addRecord(7, 8, fields);
        t.storeInto(*result);
        // The pointer is used again after the block, when t has been destroyed. The reads below
        // therefore hold only if the result keeps a table of its own.
        stored = result->getModelFitting();
        ASSERT_NE(nullptr, stored);
        EXPECT_NE(static_cast<const ZELStatTable*>(&t), stored);
    }
    EXPECT_EQ(3, stored->columnCount());
    EXPECT_EQ(1, stored->rowCount());
    EXPECT_EQ(8, stored->getReal(0, 2));
}

}  // namespace zel_fitting_table_test
