// Statistics variables: member columns, their names and the indicator coding.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "kernel/params/zel_output_cursor.h"
#include "statres/zel_stat_variables.h"
#include "tests/kernel/data/zel_memory_input.h"
#include "tests/statres/zel_statres_test_support.h"

namespace zel_stat_variables_test {

using namespace statrestest;

// v1 with m1, m2, m3 and v2 with A, B (A given twice), numbered.
struct TwoVariables {
    TwoVariables() {
        for (const char* m : {"m1", "m2", "m3"}) EXPECT_EQ(0, list.addMember("v1", m));
        // The second A returns 0 but adds no member, so v2 keeps two. The columns are then m1 to
        // m3 at 0 to 2, A at 3 and B at 4.
        for (const char* m : {"A", "B", "A"}) EXPECT_EQ(0, list.addMember("v2", m));
        list.numberColumns();
    }
    ZELStatVariables list;
};

TEST(StatVariables, NumbersTheMembersOfAllVariablesConsecutively) {
    TwoVariables t;
    EXPECT_EQ(2, t.list.count);
    EXPECT_EQ(2, t.list.variables[1]->memberCount);
    EXPECT_EQ(5, t.list.numberOfColumns);
    // The index is the number of members in the variables before, plus the position within its
    // own: 3 + 1 = 4. An unknown member and an unknown variable both give -1.
    EXPECT_EQ(4, t.list.columnIndex("v2", "B"));
    EXPECT_EQ(1, t.list.columnIndex("v1", "m2"));
    EXPECT_EQ(-1, t.list.columnIndex("v2", "C"));
    EXPECT_EQ(-1, t.list.columnIndex("v3", "A"));
    int column = 4;
    // The caller owns the returned name. The call also moves column on by one, so a loop can go on
    // until it gets null.
    std::unique_ptr<ZELString> name(t.list.columnName(column));
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("v2(B)", name->c_str());
    EXPECT_EQ(5, column);
    EXPECT_EQ(nullptr, t.list.columnName(column));   // beyond the last member
    int index = 1;
    // The index is moved on by the call as well. One past the last variable gives -1 and stays
    // where it is.
    EXPECT_EQ(2, t.list.memberCount(index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(-1, t.list.memberCount(index));
    EXPECT_EQ(2, index);
}

TEST(StatVariables, NextColumnNameWalksTheColumns) {
    TwoVariables t;
    // A column past the last one still advances and still reports the last variable, so the null
    // member marks the end, not the column: 5 gives v2 without a member and moves to 6. From -1
    // the call names nothing and moves to column 0.
    struct Case { int column; const char* variable; const char* member; int next; } cases[] = {
        {-1, nullptr, nullptr, 0},
        {0, "v1", "m1", 1},
        {2, "v1", "m3", 3},
        {3, "v2", "A", 4},
        {5, "v2", nullptr, 6},
        {9, "v2", nullptr, 10},
    };
    for (const Case& c : cases) {
        int column = c.column;
        // Starting from non-null texts shows that a null found afterwards was written by the call.
        const char* variable = "x";
        const char* member = "x";
        t.list.nextColumnName(column, variable, member);
        EXPECT_EQ(c.next, column) << c.column;
        if (c.variable) EXPECT_STREQ(c.variable, variable) << c.column; else EXPECT_EQ(nullptr, variable) << c.column;
        if (c.member) EXPECT_STREQ(c.member, member) << c.column; else EXPECT_EQ(nullptr, member) << c.column;
    }
}

TEST(StatVariables, AVariableHoldsAtMost32Members) {
    ZELStatVariables list;
    // The names are 0 to 31. Once the variable is full, a known name must still give 0, while the
    // 33rd distinct name gives -2 and leaves the count at 32.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(0, list.addMember("v", std::to_string(i).c_str())) << i;
    EXPECT_EQ(0, list.addMember("v", "5"));   // already there
    EXPECT_EQ(-2, list.addMember("v", "32"));
    EXPECT_EQ(32, list.variables[0]->memberCount);
    // A null name is kept as an empty text, and a variable without members answers null for member
    // 0.
    ZELStatVariable v(nullptr);
    EXPECT_STREQ("", v.name.c_str());
    EXPECT_EQ(nullptr, v.memberName(0));
}

TEST(StatVariables, ManyVariablesGrowTheList) {
    ZELStatVariables list;
    // addVariable accepts a repeated name, so this gives twenty variables; addVariableIfNew finds
    // the name and adds nothing, yet also returns 0.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(0, list.addVariable("same"));
    EXPECT_EQ(0, list.addVariableIfNew("same"));
    EXPECT_EQ(20, list.count);
    // Columns come from members alone, so twenty variables without members have none.
    list.numberColumns();
    EXPECT_EQ(0, list.numberOfColumns);
}

// y (numeric) and the categories of c and d.
MemoryInput* input(std::initializer_list<double> ys) {
    auto* in = new MemoryInput({"y", "x"}, {"c", "d"});
    const char* cs[] = {"a", "b", "a", "c"};
    // The null leaves d without a value in the third record, so d contributes only the members u
    // and w.
    const char* ds[] = {"u", "u", nullptr, "w"};
    int i = 0;
    for (double y : ys) {
        in->add({y, 10.0 * i}, {cs[i % 4], ds[i % 4]});
        ++i;
    }
    return in;
}

TEST(StatVariables, AnalyseFindsTheCategoriesAndTheSpreadOfTheFirstField) {
    TraceScope tracing(1);
    std::unique_ptr<MemoryInput> in(input({1, 1, 1, 2}));
    // Here c stands before the numeric x. The analysis reorders this list in place to y, x, c, d
    // and sets categorical to 2, the index of the first categorical name.
    std::unique_ptr<ZELArray<char*>> n(nameList({"y", "c", "x", "d"}));
    ZELStatVariables list;
    int categorical = -1;
    ASSERT_EQ(0, list.analyse(*in, *n, categorical, 1));
    EXPECT_EQ(2, categorical);
    EXPECT_STREQ("y", (*n)[0]);
    EXPECT_STREQ("x", (*n)[1]);   // the numeric field moved before the categorical ones
    // The mean is (1 + 1 + 1 + 2) / 4 = 1.25. The squared deviations add up to 3 * 0.0625 + 0.5625
    // = 0.75 and are divided by 4, not by 3, which gives the variance 0.1875.
    EXPECT_DOUBLE_EQ(1.25, list.mean);
    EXPECT_DOUBLE_EQ(std::sqrt(0.1875), list.standardDeviation);
    EXPECT_EQ(1.0, list.extremeShares);   // shares 0.75 and 0.25
    EXPECT_EQ(1.0, list.extremesUnchanged);   // minimum and maximum were equal when 2 came
    EXPECT_EQ(2, list.count);
    EXPECT_EQ(5, list.numberOfColumns);   // d a b c | u w, in names order after the move
    EXPECT_EQ(1, in->closes);
    const std::string trace = tracing.trace();
    EXPECT_NE(std::string::npos, trace.find("zelsscva:  percent mincount=0.75")) << trace;
    EXPECT_NE(std::string::npos, trace.find("zelsscva:  percent maxcount=0.25")) << trace;
    EXPECT_EQ(std::string::npos, trace.find("Var member :")) << trace;   // above level 8 only
}

TEST(StatVariables, AnalyseRefusesTooFewValuesAndNoSpread) {
    // Both cases return -2, so only the message number tells them apart. The second has enough
    // records, but its y never varies.
    struct Case { std::initializer_list<double> ys; long message; } cases[] = {
        {{1, 2, 3}, 7279},   // three values for four fields
        {{2, 2, 2, 2}, 7280},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        std::unique_ptr<MemoryInput> in(input(c.ys));
        std::unique_ptr<ZELArray<char*>> n(nameList({"y", "x", "c", "d"}));
        ZELStatVariables list;
        int categorical = -1;
        EXPECT_EQ(-2, list.analyse(*in, *n, categorical, 1)) << c.message;
        EXPECT_EQ(c.message, messages.number());
        // The input must be closed exactly once when the analysis fails, just as when it succeeds.
        EXPECT_EQ(1, in->closes);
    }
}

TEST(StatVariables, SetIndicatorsMarksTheMembersOfTheRecord) {
    TwoVariables t;
    ZELCategoricalField y("y", 5, ZEL_CATEGORICAL), v1("v1", 5, ZEL_CATEGORICAL), v2("v2", 5, ZEL_CATEGORICAL);
    v1.setValue("m3");
    v2.setValue("B");
    std::unique_ptr<ZELArray<ZELField*>> fields(new ZELArray<ZELField*>(nullptr, 3));
    for (ZELField* f : {static_cast<ZELField*>(&y), static_cast<ZELField*>(&v1), static_cast<ZELField*>(&v2)})
        fields->addAsLast(f);
    // The 9s show which entries are written. Column k goes to values[1 + k]: m3 is column 2 and
    // sets values[3], B is column 4 and sets values[5]. The entries before and after the five
    // columns must stay 9.
    double values[7] = {9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(0, t.list.setIndicators(*fields, 1, values, 1));
    const double expected[7] = {9, 0, 0, 1, 0, 1, 9};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], values[i]) << i;
    // From index 2 on, one field is left for two variables.
    EXPECT_EQ(-2, t.list.setIndicators(*fields, 2, values, 1));   // v2 would be the third field's neighbour
}

class FlatOut : public ZELFlatFileOutputCursor {
public:
    FlatOut(short& status, const char* base, std::istream& in)
        : ZELFlatFileOutputCursor(status, nullptr, in, "indicators", base) {}
};

TEST(StatVariables, WritesIndicatorRecordsThroughAFlatFileCursor) {
    MessageScope messages;
    std::unique_ptr<MemoryInput> in(input({1, 1, 1, 2}));
    std::unique_ptr<ZELArray<char*>> n(nameList({"y", "c", "d"}));
    ZELStatVariables list;
    int categorical = -1;
    // The analysis has to come first: it fills the list with the members that the records are
    // coded by, and leaves c at index 1 of the names.
    ASSERT_EQ(0, list.analyse(*in, *n, categorical, 1));
    TempFile data(".dat");
    std::istringstream none;
    short status = -1;
    FlatOut cursor(status, data.path.c_str(), none);
    ASSERT_EQ(0, status);
    ASSERT_EQ(0, list.writeIndicatorRecords(*in, *n, &cursor, 1));
    // The cursor is still open here, so the records must have reached the file by the time the
    // writing call returns.
    EXPECT_EQ(readFile(statresData("indicator_records.dat")), readFile(data.path));
    // Without a cursor the call still succeeds. Starting at name 2 fails, because only d is left
    // for the two variables c and d.
    EXPECT_EQ(0, list.writeIndicatorRecords(*in, *n, nullptr, 1));
    EXPECT_EQ(-2, list.writeIndicatorRecords(*in, *n, &cursor, 2));
}

}  // namespace zel_stat_variables_test
