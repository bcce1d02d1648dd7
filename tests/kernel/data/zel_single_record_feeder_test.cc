// tests/kernel/data/zel_single_record_feeder_test.cc
#include "kernel/data/zel_single_record_feeder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_row_string.h"
#include "kernel/foundation/zel_array.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_single_record_feeder_test {

// A model of two fields, A (numeric) and B (categorical), fed as an engine
// does: setFields, then allValuesAreValid(0).
struct Model {
    // The fields belong to the model and not to the feeder. Standing ahead of it, they are
    // destroyed after it.
    ZELNumericField a{"A", 10, ZEL_CONTINUOUS};
    ZELCategoricalField b{"B", 10, ZEL_CATEGORICAL};
    ZELDSingleRecordFeeder feeder;

    Model() {
        // This array ends with the constructor while the feeder is used long after, so the tests
        // rely on setFields keeping no pointer to the array itself.
        ZELArray<ZELField*> fields(nullptr, 2);
        fields.addAsLast(&a);
        fields.addAsLast(&b);
        feeder.setFields(&fields);
        feeder.allValuesAreValid(0);
    }
    // Feeds a first row that sets both fields, so later rows are not first.
    void feedFirstRow() {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // run on with a feeder that is still at its first row.
        ASSERT_EQ(0, feeder.setRecordValues(
                         "<row><column name=\"A\">7</column><column name=\"B\">x</column></row>"));
        // Takes the record off the feeder, so that a later getNextRecord answers for the row under
        // test and not for this one.
        ASSERT_EQ(1, feeder.getNextRecord());
    }
    // A std::string must not be built from a null pointer, so a null text is turned into a marker
    // that can be compared and printed.
    std::string text() const {
        const char* t = b.getStringValue();
        return t ? t : "<null>";
    }
};

// The value goes in as it is, without escaping. Cases can therefore pass entities such as &lt; or
// deliberately odd text such as a</columnx>b.
std::string col(const char* name, const char* value) {
    return std::string("<column name=\"") + name + "\">" + value + "</column>";
}

// The cases fix the reading rules. A decimal comma counts as a point, so "1,5" is 1.5, but "12abc"
// and an empty text are no numbers. Five named entities are decoded; "&x;" stays as text and
// "&#49;" is not read as 1. Trailing blanks of a string are cut. An empty element is a valid 0 or
// "", unless null="true" makes it missing, and "TRUE" in capitals does not.
TEST(SingleRecordFeeder, SetsValuesFromColumnText) {
    struct Case {
        std::string columns;   // the row's columns; the other field is absent
        // Validity and value are expected separately: with null="true" and the text 7 the field is
        // missing, yet its value is 7.
        bool aValid;
        double a;
        bool bValid;
        const char* b;
    } cases[] = {
        {col("A", "1.5") + col("B", "x"), true, 1.5, true, "x"},
        {col("A", " -2e3 ") + col("B", "1&lt;2 &amp; 3&gt;0"), true, -2000, true, "1<2 & 3>0"},
        {col("A", "1,5") + col("B", "&x; &apos;&quot;"), true, 1.5, true, "&x; '\""},
        {col("A", "12abc") + col("B", "a>b<c"), false, 0, true, "a>b<c"},
        {col("A", "") + col("B", "   "), false, 0, true, ""},
        {col("A", "&#49;") + col("B", "ab  "), false, 0, true, "ab"},
        {"<column name=\"A\"/><column name=\"B\"/>", true, 0, true, ""},
        {"<column name=\"A\" null=\"true\"/><column null=\"true\" name=\"B\"/>", false, 0, false, ""},
        {"<column name=\"A\" null=\"true\">7</column><column name=\"B\" null=\"true\">q</column>",
         false, 7, false, "q"},
        {"<column name=\"A\" null=\"TRUE\">7</column><column name=\"B\" null=\"false\">q</column>",
         true, 7, true, "q"},
        {"<column name=\"A\" >3</column \t><column\nname=\"B\"\n>y</column>", true, 3, true, "y"},
        {col("B", "b") + col("A", "4"), true, 4, true, "b"},
        {col("A", "1") + col("A", "2") + col("B", "b"), true, 2, true, "b"},   // last one wins
        {"<column name=\"B\" name=\"A\">5</column>" + col("B", "c"), true, 5, true, "c"},
        {col("A", "+.5e1") + col("B", "a</columnx>b"), true, 5, true, "a</columnx>b"},
        {col("C", "1") + col("B", "\xc3\xa9t\xc3\xa9") + col("A", "0x1"), false, 0, true, "\xc3\xa9t\xc3\xa9"},
    };
    // As a first row every form goes through the general reader; as a later
    // row the writer's form is read in one pass and the others fall back.
    for (const auto& c : cases) {
        // Each case runs four times, with and without the row tags and as first and as later row,
        // and all four must give the same fields.
        for (const std::string& row : {"<row>" + c.columns + "</row>", c.columns})
        for (bool later : {false, true}) {
            // Being the first row is a state of the feeder, so each run needs a feeder of its own.
            Model m;
            if (later) m.feedFirstRow();
            // The status is left aside because cases with unknown or repeated columns are here for
            // their values; statuses and messages have tests of their own below.
            m.feeder.setRecordValues(row.c_str());
            SCOPED_TRACE(row + (later ? " (later row)" : " (first row)"));
            EXPECT_EQ(c.aValid, m.a.isValidValue() != 0);
            // For a missing field the value is compared only where the case names one. An expected
            // 0 on a missing field means "not checked".
            if (c.aValid || c.a != 0) {
                EXPECT_DOUBLE_EQ(c.a, m.a.value);
            }
            EXPECT_EQ(c.bValid, m.b.isValidValue() != 0);
            // The same rule for the text: "" on a missing field stands for "not checked", since
            // text() may then return its null marker.
            if (c.bValid || std::strcmp(c.b, "") != 0) {
                EXPECT_EQ(c.b, m.text());
            }
        }
    }
}

// Status 0 means that a column was found for both fields, 1 that one was absent and -2 that the
// row could not be used. A bad number does not change the status: A with the text "abc" gives 0
// and the warning 2501. Nor does an unknown column, which gives 2502, or a repeated one, which
// gives 2504.
TEST(SingleRecordFeeder, ReportsOnTheFirstRow) {
    MessageLog log;
    using E = MessageLog::Entry;
    const std::string ab = col("A", "1") + col("B", "x");
    struct Case {
        std::string row;
        short status;
        std::vector<E> messages;
        // What getNextRecord returns afterwards. It does not follow from the status: "<row/>" and
        // a row of blanks both give 1, but only the blanks leave a record to fetch.
        int recordAvailable;
    } cases[] = {
        {"<row>" + ab + "</row>", 0, {}, 1},
        {"  <row >\n" + ab + "\t</row>  \r\n", 0, {}, 1},
        {"<row>" + col("A", "1") + "</row>", 1, {{2503, "(W)", ""}}, 1},
        {"<row/>", 1, {{2503, "(W)", ""}}, 0},
        {"<row />  ", 1, {{2503, "(W)", ""}}, 0},
        // An empty row followed by more is not the empty row.
        {"<row/> junk", -2, {{2500, "(E)", ""}}, 0},
        {"<row/><row>" + ab + "</row>", -2, {{2500, "(E)", ""}}, 0},
        {"", -2, {{2503, "(E)", ""}}, 0},
        {"<row>" + ab + "</row><row>", -2, {{2500, "(E)", ""}}, 0},
        {ab + "x", -2, {{2500, "(E)", ""}}, 0},
        {"<column type=\"x\" name=\"A\">1</column>" + col("B", "x"), -2, {{2500, "(E)", ""}}, 0},
        {"<row>" + ab + col("Z", "q") + "</row>", 0, {{2502, "(W)", ""}}, 1},
        {"<row>" + col("A", "abc") + col("B", "x") + "</row>", 0, {{2501, "(W)", ""}}, 1},
        {"<row>" + ab + col("A", "2") + "</row>", 0, {{2504, "(I)", ""}}, 1},
        {"<column>5</column>" + ab, 0, {}, 1},
        {col("Z", "1") + col("A", "1"), 1, {{2502, "(W)", ""}, {2503, "(W)", ""}}, 1},
        {"   ", 1, {{2503, "(W)", ""}}, 1},
    };
    for (const auto& c : cases) {
        // A new model per case, because these reports are made for the first row of a feeder only.
        Model m;
        EXPECT_EQ(c.status, m.feeder.setRecordValues(c.row.c_str())) << c.row;
        // Taking the entries also empties the log, so each comparison sees the messages of its own
        // row alone.
        EXPECT_EQ(c.messages, log.take()) << c.row;
        EXPECT_EQ(c.recordAvailable, m.feeder.getNextRecord()) << c.row;
    }
    Model m;
    // A null pointer is answered like the empty string, with -2 and message 2503.
    EXPECT_EQ(-2, m.feeder.setRecordValues(nullptr));
    EXPECT_EQ(std::vector<long>{2503}, log.takeNumbers());
}

TEST(SingleRecordFeeder, MessageArgumentsNameWhatWasWrong) {
    MessageLog log;
    Model m;
    // "<row></row>" is 11 characters long, 5 and 6, so 11 is the offset at which the surplus text
    // begins. The message has to give both this offset and the text found there.
    EXPECT_EQ(-2, m.feeder.setRecordValues("<row></row> junk"));
    auto entries = log.take();
    // The entries are indexed right below, so a wrong count has to stop the test here.
    ASSERT_EQ(1u, entries.size());
    EXPECT_NE(std::string::npos, entries[0].text.find("11")) << entries[0].text;
    EXPECT_NE(std::string::npos, entries[0].text.find("junk")) << entries[0].text;

    // A second model, since the feeder of the first has already had its first row.
    Model n;
    n.feeder.setRecordValues((col("A", "1x") + col("B", "b") + col("Unknown", "u")).c_str());
    entries = log.take();
    ASSERT_EQ(2u, entries.size());
    // The unreadable value is reported before the unknown column, in the order of the columns in
    // the row.
    EXPECT_EQ(2501, entries[0].number);
    EXPECT_NE(std::string::npos, entries[0].text.find("1x")) << entries[0].text;
    EXPECT_NE(std::string::npos, entries[0].text.find("A")) << entries[0].text;
    EXPECT_EQ(2502, entries[1].number);
    EXPECT_NE(std::string::npos, entries[1].text.find("Unknown")) << entries[1].text;
}

// Faults that bring a message on the first row pass silently later, and some results differ as
// well. The text "<row>...</row><row>" is refused with -2 as a first row, but gives 0 and a record
// here; "<row/>" gives 1 both times, but only here a record.
TEST(SingleRecordFeeder, LaterRowsReportOnlyAnEmptyRowString) {
    MessageLog log;
    const std::string ab = col("A", "1") + col("B", "x");
    struct Case {
        std::string row;
        short status;
        int recordAvailable;
    } cases[] = {
        {"<row>" + col("A", "1") + "</row>", 1, 1},
        {"<row>" + ab + col("Z", "q") + "</row>", 0, 1},
        {"<row>" + col("A", "abc") + col("B", "x") + "</row>", 0, 1},
        {"<row>" + ab + "</row><row>", 0, 1},
        {"<row>" + ab + col("A", "2") + "</row>", 0, 1},
        {"<row/>", 1, 1},
        {"<row/><row>" + ab + "</row>", 1, 1},
    };
    for (const auto& c : cases) {
        Model m;
        // Uses up the first row, after which the feeder reads rows without reporting on their
        // columns.
        m.feedFirstRow();
        EXPECT_EQ(c.status, m.feeder.setRecordValues(c.row.c_str())) << c.row;
        EXPECT_EQ(c.recordAvailable, m.feeder.getNextRecord()) << c.row;
        EXPECT_EQ(std::vector<long>{}, log.takeNumbers()) << c.row;
    }
    Model m;
    m.feedFirstRow();
    // Run twice to show that the report is not a one-time one: each empty string logs 2503 again
    // and leaves no record to fetch.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(-2, m.feeder.setRecordValues(""));
        EXPECT_EQ(std::vector<long>{2503}, log.takeNumbers());
        EXPECT_EQ(0, m.feeder.getNextRecord());
    }
}

// A field must not keep the value of the row before. Each case follows a row with A = 7 and B =
// "x", and whatever the new row lacks has to end as missing, even when the row is refused with -2.
TEST(SingleRecordFeeder, AColumnAbsentFromARowIsMissingForThatRow) {
    struct Case {
        const char* row;
        short status;
    } cases[] = {
        {"<row><column name=\"A\">2</column></row>", 1},
        {"<column name=\"A\">2</column>", 1},
        {"<row/>", 1},
        {"   ", 1},
        // A broken column: neither the row nor the bare columns parse.
        {"<row><column name=\"B\">y</column><column type=\"t\" name=\"A\">2</column></row>", 1},
        {"", -2},
    };
    for (const auto& c : cases) {
        Model m;
        m.feedFirstRow();
        // This call makes the field look up and keep the index 0 for "x". Without it, the check
        // for -2 below could not show that a kept index is dropped along with the value.
        ASSERT_EQ(0, m.b.getIndexValue());   // "x" is known and its index cached
        EXPECT_EQ(c.status, m.feeder.setRecordValues(c.row)) << c.row;
        // B is missing in every case, also for the broken row that holds a readable B: if one
        // column cannot be parsed, none of the row's values is used.
        EXPECT_FALSE(m.b.isValidValue()) << c.row;
        EXPECT_EQ(-2, m.b.getIndexValue()) << c.row;
        EXPECT_EQ(nullptr, m.b.getStringValue()) << c.row;
        // Picks the rows in which A carries a readable 2. The row with the type attribute contains
        // the same text, but its column does not parse, so it belongs to the other branch.
        if (std::strstr(c.row, "\">2<") && !std::strstr(c.row, "type")) {
            EXPECT_TRUE(m.a.isValidValue()) << c.row;
            EXPECT_EQ(2.0, m.a.value) << c.row;
        } else {
            EXPECT_FALSE(m.a.isValidValue()) << c.row;
        }
    }
}

// Three fields, so that a change of column order moves entries of the cache.
struct ThreeFields {
    ZELNumericField a{"A", 10, ZEL_CONTINUOUS};
    ZELCategoricalField b{"B", 10, ZEL_CATEGORICAL};
    ZELNumericField c{"C", 10, ZEL_CONTINUOUS};
    // A member rather than a local, so that its address stays good for as long as a test uses the
    // feeder or cache built on it.
    ZELArray<ZELField*> fields{nullptr, 3};
    ThreeFields() {
        fields.addAsLast(&a);
        fields.addAsLast(&b);
        fields.addAsLast(&c);
    }
};

// The rows put the columns in the orders ABC, CAB, CAB, BCA and ABC. The repeated order lets the
// feeder find each field where the row before left it; the others make it move entries again.
TEST(SingleRecordFeeder, ColumnOrderDoesNotChangeTheValues) {
    ThreeFields f;
    ZELNumericField& a = f.a;
    ZELCategoricalField& b = f.b;
    ZELNumericField& c = f.c;
    ZELDSingleRecordFeeder feeder;
    feeder.setFields(&f.fields);
    feeder.allValuesAreValid(0);
    const char* rows[] = {
        "<column name=\"A\">1</column><column name=\"B\">b1</column><column name=\"C\">3</column>",
        "<column name=\"C\">3</column><column name=\"A\">1</column><column name=\"B\">b1</column>",
        "<column name=\"C\">3</column><column name=\"A\">1</column><column name=\"B\">b1</column>",
        "<column name=\"B\">b1</column><column name=\"C\">3</column><column name=\"A\">1</column>",
        "<column name=\"A\">1</column><column name=\"B\">b1</column><column name=\"C\">3</column>",
    };
    for (const char* row : rows) {
        // Status 0 in each order means that all three fields were found, on the first row and on
        // the later ones.
        EXPECT_EQ(0, feeder.setRecordValues(row)) << row;
        EXPECT_EQ(1.0, a.value) << row;
        EXPECT_STREQ("b1", b.getStringValue()) << row;
        EXPECT_EQ(3.0, c.value) << row;
        EXPECT_TRUE(a.isValidValue() && b.isValidValue() && c.isValidValue()) << row;
    }
}

TEST(FieldCache, FindsFieldsAndMovesThemToWhereTheyCame) {
    ThreeFields f;
    ZELNumericField& a = f.a;
    ZELCategoricalField& b = f.b;
    ZELNumericField& c = f.c;
    // The cache starts in the order of the list: A, B, C.
    ZELFieldCache cache(&f.fields);

    EXPECT_EQ(&c, cache.findField("C", 0));     // moved to position 0
    EXPECT_EQ(&a, cache.findField("A", 1));     // moved to position 1
    // Now C, A, B: each name is at the position it is asked for.
    EXPECT_EQ(&c, cache.findField("C", 0));
    EXPECT_EQ(&a, cache.findField("A", 1));
    // B was never asked for before; the two moves above have pushed it to position 2.
    EXPECT_EQ(&b, cache.findField("B", 2));
    // Positions out of range and prefixes of names.
    EXPECT_EQ(&b, cache.findField("B", 7));
    // The position is only a hint where to look first. One outside the list, such as 7 or -1, must
    // still lead to the field by its name.
    EXPECT_EQ(&b, cache.findField("B", -1));
    EXPECT_EQ(nullptr, cache.findField("", 0));
    // Names must match in full and in case: "AB" does not find A, and neither does "a".
    EXPECT_EQ(nullptr, cache.findField("AB", 0));
    EXPECT_EQ(nullptr, cache.findField("a", 1));
    // With the length given as 1, only the "A" of "AB" counts. A name can so be looked up inside a
    // longer text without being copied out first.
    EXPECT_EQ(&a, cache.findField("AB", 1, 1));   // a name that is not NUL-terminated
    EXPECT_EQ(nullptr, cache.findField(nullptr, 0));

    // A cache without a field list is allowed and finds nothing.
    ZELFieldCache empty(nullptr);
    EXPECT_EQ(nullptr, empty.findField("A", 0));
}

// The feeder holds at most one record, the row set last. Fetching or skipping uses it up, and the
// next setRecordValues supplies a new one.
TEST(SingleRecordFeeder, DeliversEachRecordOnce) {
    Model m;
    EXPECT_EQ(ZEL_STATE_CLOSED, m.feeder.getState());
    ZELDataInput* opened = nullptr;
    EXPECT_EQ(0, m.feeder.openO(opened));
    // The feeder hands out itself as the opened input; no other object is put in between.
    EXPECT_EQ(&m.feeder, opened);
    EXPECT_EQ(ZEL_STATE_OPEN, m.feeder.getState());
    // Open, but no row has been set yet, so there is nothing to deliver.
    EXPECT_EQ(0, m.feeder.getNextRecord());
    const std::string row = col("A", "1") + col("B", "x");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, m.feeder.setRecordValues(row.c_str()));
        // Asked to skip five, it can skip only the one row it holds and returns 1. The
        // getNextRecord that follows finds nothing left.
        EXPECT_EQ(1, m.feeder.skipRecord(5));
        EXPECT_EQ(0, m.feeder.getNextRecord());
    }
    // The number of rows to come is not known to the feeder, which it reports as -1.
    EXPECT_EQ(-1, m.feeder.getInputSize());
    // Still 1 after three rows: the record number does not add up over the rows.
    EXPECT_EQ(1, m.feeder.getRecordNumber());
    EXPECT_EQ(0, m.feeder.rewind());
    EXPECT_EQ(nullptr, m.feeder.getLowerLevelInput());
    EXPECT_EQ(ZELDataInput::ZEL_PLAIN_INPUT, m.feeder.getInputType());
    // Closing changes nothing here: the state stays open.
    m.feeder.close();
    EXPECT_EQ(ZEL_STATE_OPEN, m.feeder.getState());
}

// Discrete numeric fields count as numeric like continuous ones. The kind list must keep the order
// in which the fields were given, so from B, A, E, D the numeric list is A, D.
TEST(SingleRecordFeeder, SetFieldsSortsFieldsByKind) {
    ZELNumericField a("A", 10, ZEL_CONTINUOUS), d("D", 10, ZEL_DISCRETE_NUMERIC);
    ZELCategoricalField b("B", 10, ZEL_CATEGORICAL), e("E", 10, ZEL_BINARY);
    ZELArray<ZELField*> fields(nullptr, 2);
    for (ZELField* f : std::initializer_list<ZELField*>{&b, &a, &e, &d}) fields.addAsLast(f);
    ZELDSingleRecordFeeder feeder;
    feeder.setFields(&fields);

    // The returned array belongs to the caller, so it is held in a unique_ptr; the fields it
    // points to are the locals above and are not deleted with it.
    std::unique_ptr<ZELArray<ZELField*>> all(feeder.getFields());
    ASSERT_EQ(4, all->size());
    EXPECT_EQ(&b, all->get(0));
    EXPECT_EQ(&d, all->get(3));
    std::unique_ptr<ZELArray<ZELNumericField*>> numeric(feeder.getNumericFields());
    ASSERT_EQ(2, numeric->size());
    EXPECT_EQ(&a, numeric->get(0));
    EXPECT_EQ(&d, numeric->get(1));
    // After setFields every field is missing.
    for (ZELField* f : std::initializer_list<ZELField*>{&a, &b, &d, &e}) EXPECT_EQ(0, f->validity);

    // The second form replaces the kind lists; the cache finds all fields.
    ZELDSingleRecordFeeder other;
    // This form takes the fields already separated by kind, one list for the numeric and one for
    // the categorical fields.
    ZELArray<ZELNumericField*> numbers(nullptr, 2);
    numbers.addAsLast(&a);
    ZELArray<ZELCategoricalField*> texts(nullptr, 2);
    texts.addAsLast(&b);
    other.setFields(&numbers, &texts);
    other.allValuesAreValid(0);
    // The combined list puts the numeric fields first and the categorical ones behind them.
    std::unique_ptr<ZELArray<ZELField*>> order(other.getFields());
    ASSERT_EQ(2, order->size());
    EXPECT_EQ(&a, order->get(0));
    EXPECT_EQ(&b, order->get(1));
    // The row names B before A, against the order of the combined list, so the fields have to be
    // found by name.
    EXPECT_EQ(0, other.setRecordValues((col("B", "q") + col("A", "9")).c_str()));
    EXPECT_EQ(9.0, a.value);
    EXPECT_STREQ("q", b.getStringValue());
}

TEST(SingleRecordFeeder, ReadsBackWhatTheWriterWrote) {
    Model m;
    // A null row starts a new one, and each call returns the pointer to go on with, so the result
    // must replace the old pointer. The text holds "<", "&" and even "</column>", which the writer
    // has to escape, or the reader would end the column too early.
    char* row = zelRecordDataStr(nullptr, "B", "a<b&c>d </column>");
    row = zelRecordDataNum(row, "A", 0.1);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(0, m.feeder.setRecordValues(row));
    EXPECT_EQ("a<b&c>d </column>", m.text());
    // An exact comparison on purpose: the digits written for 0.1 must read back as the very same
    // double.
    EXPECT_EQ(0.1, m.a.value);
    zelRecordDataFree(row);

    // Both fields are written as missing, the number by a function of its own and the string by a
    // null text.
    row = zelRecordDataNum0(nullptr, "A");
    row = zelRecordDataStr(row, "B", nullptr);
    // Status 0 and not 1: a column marked null is present in the row, unlike one that was left
    // out.
    EXPECT_EQ(0, m.feeder.setRecordValues(row));
    EXPECT_FALSE(m.a.isValidValue());
    EXPECT_FALSE(m.b.isValidValue());
    zelRecordDataFree(row);
}

// The extremes of the double range survive the writer and the feeder; a
// text beyond them is no number (2501) and the field is missing.
TEST(SingleRecordFeeder, ExtremeNumbersReadBackAndOverflowIsNoNumber) {
    MessageLog log;
    Model m;
    const double max = std::numeric_limits<double>::max();
    // The list holds both ends of the double range, a value just inside the lower end and a round
    // one. Text rounded away from zero could overflow when read back.
    for (double v : {max, -max, -1.7976931348623155e308, 1e308}) {
        char* row = zelRecordDataNum(nullptr, "A", v);
        row = zelRecordDataStr(row, "B", "b");
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(0, m.feeder.setRecordValues(row)) << row;
        EXPECT_TRUE(m.a.isValidValue()) << row;
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so an infinity is ruled out
        // separately.
        EXPECT_TRUE(std::isfinite(m.a.value)) << row;
        EXPECT_DOUBLE_EQ(v, m.a.value) << row;
        zelRecordDataFree(row);
    }
    char* row = zelRecordDataNum(nullptr, "A", -max);
    // The largest double needs all 17 significant digits, while 1e308 below is written in its
    // short form.
    EXPECT_STREQ("<column name=\"A\">-1.7976931348623157e+308</column>", row);
    zelRecordDataFree(row);
    row = zelRecordDataNum(nullptr, "A", 1e308);
    EXPECT_STREQ("<column name=\"A\">1e+308</column>", row);
    zelRecordDataFree(row);
    // Drops what the rows above may have logged, so that the loop below sees its own messages
    // only.
    log.takeNumbers();

    // The second text is the lowest double rounded to 16 digits: ...3157 became ...316, which lies
    // beyond the range. The third goes beyond it with a decimal comma.
    for (const char* text : {"1e999", "-1.797693134862316e+308", "1,8e308"}) {
        Model first;   // the first row of a feeder reports unreadable values
        EXPECT_EQ(0, first.feeder.setRecordValues((col("A", text) + col("B", "b")).c_str())) << text;
        EXPECT_FALSE(first.a.isValidValue()) << text;
        EXPECT_EQ(std::vector<long>{2501}, log.takeNumbers()) << text;
        // The same text as a later row of the long-lived model: the field is missing again, but
        // nothing is logged, or the next round would find more than its one 2501.
        EXPECT_EQ(0, m.feeder.setRecordValues((col("A", text) + col("B", "b")).c_str())) << text;
        EXPECT_FALSE(m.a.isValidValue()) << text;
    }
}

// Every prefix of a row that uses each construct of the format, in a buffer
// of exactly its size, so that the sanitizers see any read beyond its end.
TEST(SingleRecordFeeder, CutRowsNeverReadBeyondTheirEnd) {
    MessageLog log;
    const std::string row =
        " <row >\n<column name=\"A\" null=\"false\" >1,5e1</column >"
        "<column\tname=\"B\">a&amp;b&lt;&x;</column><column name=\"A\"/>"
        "<column name = \"B\" null=\"true\"/><column>z</column></row> ";
    // Runs from the empty prefix up to and including the whole row, so each construct is cut at
    // each of its characters.
    for (size_t length = 0; length <= row.size(); ++length) {
        std::unique_ptr<char[]> text(new char[length + 1]);
        std::memcpy(text.get(), row.data(), length);
        text[length] = '\0';
        Model first;
        short status = first.feeder.setRecordValues(text.get());
        // Where the cut falls decides which status is right, so any of the three known ones will
        // do; the point is that the call returns with one of them.
        EXPECT_TRUE(status == 0 || status == 1 || status == -2) << text.get();
        // A later row may take the quicker one-pass reader, so each prefix goes through that path
        // as well.
        Model later;
        later.feedFirstRow();
        status = later.feeder.setRecordValues(text.get());
        EXPECT_TRUE(status == 0 || status == 1 || status == -2) << text.get();
        long inner = 0;
        // The function returns a pointer into the text and the length of the part between the row
        // tags. Offset plus length must not pass the end of the prefix, even when a tag is cut in
        // half.
        char* start = zelRecordPruneRowTags(text.get(), &inner);
        EXPECT_LE(start - text.get() + inner, static_cast<long>(length)) << text.get();
    }
    Model m;
    // The whole row gives 0, as both names occur in it. The column z has no name and does not
    // disturb the others.
    EXPECT_EQ(0, m.feeder.setRecordValues(row.c_str()));   // the last A is 0, the last B null
    EXPECT_EQ(0.0, m.a.value);
    EXPECT_TRUE(m.a.isValidValue());
    EXPECT_FALSE(m.b.isValidValue());
    log.take();
}

// Row strings as a database user may hand them over, cut and mutated at
// random: the feeder never reads beyond the text, returns a known status,
// and a field whose name the row does not even contain is missing.
TEST(SingleRecordFeeder, SurvivesMutatedRows) {
    MessageLog log;
    const std::string seeds[] = {
        " <row >\n<column name=\"A\" null=\"false\" >1,5e1</column >"
        "<column\tname=\"B\">a&amp;b&lt;&x;</column></row> ",
        "<row><column name=\"A\">7</column><column name=\"B\">x</column></row>",
        "<column name=\"B\" null=\"true\">q</column><column name = \"A\"/>",
        "<row><column name=\"A\"\n>-2e3</column><column>z</column>"
        "<column name=\"B\">&quot;&apos;&gt;</column  ></row>",
        "<row/>",
    };
    // Pieces that steer the scanner into its less common states.
    const char* pieces[] = {"<", ">", "/", "\"", "=", "&", ";", " ", "\t", "</column", "<column ",
                            "name=\"", "null=\"true\"", "/>", "<row>", "</row>", "&amp", "&lt;",
                            "A", "B", "\"A\">", "</column>", "1", "e", ","};
    // A fixed seed gives the same 3000 rows on every run, so a failing row can be reproduced.
    std::mt19937 random(20240611);
    // Uses the remainder instead of a standard distribution, whose results may differ between
    // library implementations, while the output of mt19937 itself is laid down by the standard.
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    // This one feeder lives through all rounds, so whatever a damaged row leaves behind meets the
    // next one.
    Model later;
    later.feedFirstRow();
    for (int round = 0; round < 3000; ++round) {
        std::string row = seeds[pick(std::size(seeds))];
        for (int edits = 1 + static_cast<int>(pick(4)); edits > 0; --edits) {
            // The position may equal the length, which means the end of the text: an insert then
            // appends, and an erase or resize changes nothing.
            size_t at = row.empty() ? 0 : pick(row.size() + 1);
            switch (pick(4)) {
                case 0: row.insert(at, pieces[pick(std::size(pieces))]); break;
                case 1: row.erase(at, 1 + pick(6)); break;
                // The new byte is 1 to 255 and never 0, which would end the text early and leave
                // the buffer longer than it. At the end position there is no character to replace,
                // hence the check.
                case 2: if (at < row.size()) row[at] = static_cast<char>(1 + pick(255)); break;
                default: row.resize(at); break;
            }
        }
        // Exactly as large as the text, so that the sanitizers see any read
        // beyond its end.
        std::unique_ptr<char[]> text(new char[row.size() + 1]);
        std::memcpy(text.get(), row.c_str(), row.size() + 1);
        const char* t = text.get();
        // A search for the bare letter is enough, as the check goes one way only. Without an "A"
        // in the text the field cannot have been named; with one, it may or may not be valid.
        const bool hasA = std::strstr(t, "A") != nullptr;
        const bool hasB = std::strstr(t, "B") != nullptr;
        Model first;   // sees the row as its first
        for (Model* m : {&first, &later}) {
            short status = m->feeder.setRecordValues(t);
            ASSERT_TRUE(status == 0 || status == 1 || status == -2) << row;
            // For the long-lived feeder this also catches a value carried over from the round
            // before.
            ASSERT_TRUE(hasA || !m->a.isValidValue()) << row;
            ASSERT_TRUE(hasB || !m->b.isValidValue()) << row;
            ASSERT_TRUE(!m->b.isValidValue() || m->b.getStringValue() != nullptr) << row;
            // Takes the record if there is one, so that no round begins with the row of the last
            // one still waiting.
            m->feeder.getNextRecord();
        }
    }
    // Random rows log whatever they like; the messages are cleared away and not compared.
    log.take();
}

}  // namespace zel_single_record_feeder_test
