// tests/kernel/data/zel_data_source_input_test.cc
#include "kernel/data/zel_data_source_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_array.h"
#include "tests/kernel/zel_comma_locale.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/data/zel_test_source.h"

namespace zel_data_source_input_test {

// A computed field that logs the computation states it is told and counts
// the records it saw (its value).
class CountingField : public ZELNumericField {
public:
    // The set flag alone tells the two kinds of CountingField apart, and it is what makes
    // skipRecord() read record by record in the skip test's third case.
    struct NonLocal : ZELFieldDescr {
        NonLocal() { nonLocal = 1; }
    };
    // With nullptr the field has no description and counts as local, so it does not keep a source
    // from skipping at once.
    CountingField(const char* n, bool nonLocal)
        : ZELNumericField(n, ZEL_CONTINUOUS, nonLocal ? new NonLocal : nullptr) {}
    // Appends the state as one digit, so states reads as a trace of the calls; this holds only
    // while the state values stay below 10. A rejected record is reported twice, first as a record
    // and then as rejected, so the -1 takes back the +1 and value ends as the number of accepted
    // records.
    int updateComputedValue(ZEL_ComputationState s) override {
        states += static_cast<char>('0' + s);
        if (s == ZEL_COMPUTE_RECORD) value += 1;
        if (s == ZEL_COMPUTE_REJECTED) value -= 1;
        return 1;
    }
    std::string states;
};

// Rows 1, 3 and 5 pass the filter. With a limit of 2 the calls deliver rows 1 and 3; a limit that
// counted the rows read would stop after row 2 and fail the second call. getRecordNumber()
// likewise gives 2, not the 3 rows read.
TEST(DataSourceInput, LimitCountsDeliveredRecordsOnly) {
    MessageLog log;
    // The filter accepts records whose x is 1: every other record.
    TestSource source({"x"}, {{1}, {0}, {1}, {0}, {1}, {0}});
    ASSERT_EQ(0, source.filter(1, "conjunctions 1\n+ equal 2\nFx\nCnum1\n"));
    source.limit(2);
    ASSERT_EQ(0, source.open());
    EXPECT_EQ(1, source.getNextRecord());
    EXPECT_EQ(1, source.getNextRecord());
    EXPECT_EQ(2, source.getRecordNumber());
    // Row 5 would still pass the filter, so an unchanged read count shows that the limit is tested
    // before the source is asked for another record.
    int readsBefore = source.reads;
    EXPECT_EQ(0, source.getNextRecord());
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, source.getState());
    EXPECT_EQ(readsBefore, source.reads);   // nothing more was read
    EXPECT_EQ(0, source.skipRecord(1));
}

// A skip may be passed to the source as one jump only if no record has to be looked at. A filter
// must see each record to know whether it counts, and a non-local computed field must be told of
// each one, so both turn skipRecord(5) into five reads.
TEST(DataSourceInput, SkipsAtOnceOnlyWithoutFilterAndNonLocalFields) {
    // Every x is 1, so the filter accepts every row and five skipped records cost exactly five
    // reads.
    std::vector<std::vector<double>> rows(10, std::vector<double>{1});
    struct Case {
        bool filter;
        bool nonLocal;
        int sourceSkips;
        int reads;
    } cases[] = {
        {false, false, 1, 0},
        {true, false, 0, 5},
        {false, true, 0, 5},
    };
    for (const auto& c : cases) {
        TestSource source({"x"}, rows);
        CountingField computed("n", c.nonLocal);
        // Added in all three cases: the first case thereby shows that a local computed field does
        // not prevent the jump.
        source.addComputedField(&computed);
        if (c.filter) {
            ASSERT_EQ(0, source.filter(1, "conjunctions 1\n+ = 2\nFx\nCnum1\n"));
        }
        ASSERT_EQ(0, source.open());
        EXPECT_EQ(1, source.skipRecord(5));
        EXPECT_EQ(5, source.getRecordNumber());
        EXPECT_EQ(c.sourceSkips, source.skips);
        EXPECT_EQ(c.reads, source.reads);
        // The jump is one call with the whole count of 5, not five calls with 1.
        if (c.sourceSkips) {
            EXPECT_EQ(std::vector<long>{5}, source.skipped);
        }
        // A count of zero or less succeeds without moving. Five of the ten rows are left here; had
        // -3 moved back to row 2, eight would be left and the skip of 6 below would succeed.
        EXPECT_EQ(1, source.skipRecord(0));
        EXPECT_EQ(1, source.skipRecord(-3));
        // Past the end: the source ends and so does the skip.
        EXPECT_EQ(0, source.skipRecord(6));
        EXPECT_EQ(ZEL_STATE_END_OF_DATA, source.getState());
    }
}

// Follows one source through closed, open, end of data, rewind and closed again, checking at each
// step both the state and what the computed field was told.
TEST(DataSourceInput, StatesAndComputedFieldsFollowTheInput) {
    MessageLog log;
    TestSource source({"x"}, {{1}, {0}, {1}});
    CountingField computed("n", true);
    source.addComputedField(&computed);

    // Closed: no records, rewind fails with 2049, close does nothing.
    EXPECT_EQ(ZEL_STATE_CLOSED, source.getState());
    EXPECT_EQ(0, source.getNextRecord());
    EXPECT_EQ(0, source.skipRecord(1));
    EXPECT_EQ(-2, source.rewind());
    // takeNumbers() also moves the log's read position, so the last check of this test sees only
    // messages written after this point.
    EXPECT_EQ(std::vector<long>{2049}, log.takeNumbers());
    source.close();
    EXPECT_EQ(0, source.closes);
    // The failed calls on a closed source, close() included, must not reach the computed fields.
    EXPECT_EQ("", computed.states);

    ASSERT_EQ(0, source.filter(1, "conjunctions 1\n+ = 2\nFx\nCnum1\n"));
    ASSERT_EQ(0, source.open());
    EXPECT_EQ(1, source.getNextRecord());
    // The call reads row 2, updates the computed field, finds that the filter rejects the row, has
    // the field undo it and goes on to row 3. The update comes before the filter's decision, which
    // is why an undo is needed.
    EXPECT_EQ(1, source.getNextRecord());   // the second record is rejected and undone
    EXPECT_EQ(0, source.getNextRecord());
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, source.getState());
    // Traced over the three rows: +1, then +1 and -1 for the rejected one, then +1, which gives 2.
    EXPECT_EQ(2.0, computed.value);         // records accepted
    EXPECT_EQ(0, source.rewind());          // allowed at the end of data
    EXPECT_EQ(0, source.getRecordNumber());
    EXPECT_EQ(1, source.getNextRecord());
    source.close();
    EXPECT_EQ(ZEL_STATE_CLOSED, source.getState());
    // A second close must neither reach the source again nor add a second 4 to the trace.
    source.close();
    EXPECT_EQ(1, source.closes);
    // open, record, rejected record and its undo, record, rewind, record, close
    EXPECT_EQ("01121314", computed.states);
    EXPECT_EQ(std::vector<long>{}, log.takeNumbers());
}

// An error is final for reading: later calls return 0 without leaving the error state, and
// rewind(), which is allowed at the end of data, fails here with the same 2049 as on a closed
// source.
TEST(DataSourceInput, ASourceErrorEndsReading) {
    TestSource source({"x"}, {{1}, {2}, {3}});
    source.failAt(1);
    ASSERT_EQ(0, source.open());
    EXPECT_EQ(1, source.getNextRecord());
    EXPECT_EQ(0, source.getNextRecord());
    EXPECT_EQ(ZEL_STATE_ERROR, source.getState());
    EXPECT_EQ(0, source.getNextRecord());
    // The log starts after the failed read, so it holds the message of rewind() alone.
    MessageLog log;
    EXPECT_EQ(-2, source.rewind());
    EXPECT_EQ(std::vector<long>{2049}, log.takeNumbers());
    source.close();                          // not from the error state
    EXPECT_EQ(0, source.closes);
}

// A null field is ignored, which leaves two fields: x from the source and n after it.
// findComputedField() looks only among the added fields and so does not find x, while
// getNumericField() covers both kinds.
TEST(DataSourceInput, ComputedFieldsJoinTheListsAndAreFoundByName) {
    TestSource source({"x"}, {});
    CountingField computed("n", false);
    source.addComputedField(&computed);
    source.addComputedField(nullptr);
    EXPECT_EQ(&computed, source.findComputedField("n"));
    EXPECT_EQ(nullptr, source.findComputedField("x"));
    EXPECT_EQ(nullptr, source.findComputedField(nullptr));
    // getFields() makes a new array that the caller must delete; the fields in it are not the
    // caller's.
    std::unique_ptr<ZELArray<ZELField*>> all(source.getFields());
    ASSERT_EQ(2, all->size());
    EXPECT_EQ(&computed, all->get(1));
    ZELNumericField* found = nullptr;
    EXPECT_EQ(1, source.getNumericField("n", found));
    EXPECT_EQ(&computed, found);
}

// ---- Field lookups of any input -------------------------------------------------------

class ListInput : public TestSource {
public:
    // The body runs after the members are built, so their addresses can be handed over. The order
    // of these calls is the order in which getFields() lists them, which the tests below rely on.
    ListInput() : TestSource({}, {}) {
        add(&a);
        add(&b);
        add(&c);
        add(&d);
        add(&e);
    }
    ZELNumericField a{"a", 10, ZEL_CONTINUOUS};   // continuous
    // The lookups treat this type as discrete: b appears beside e, never beside a.
    ZELNumericField b{"b", 10, ZEL_NUMERIC};   // not yet classified
    ZELCategoricalField c{"c", 10, ZEL_CATEGORICAL};
    ZELCategoricalField d{"d", 10, ZEL_BINARY};   // binary
    ZELNumericField e{"e", 10, ZEL_DISCRETE_NUMERIC};   // discrete numeric

private:
    void add(ZELField* f) { addComputedField(f); }
};

// Takes over the list and deletes it, but not its fields, so the result of a getter can be passed
// straight in. The list must not be null.
template <class T>
std::vector<std::string> names(ZELArray<T*>* list) {
    std::vector<std::string> result;
    for (long i = 0; i < list->size(); ++i) result.push_back(list->get(i)->name);
    delete list;
    return result;
}

using Names = std::vector<std::string>;

// Without wanted names a list keeps the order in which the fields were added, except
// getDiscreteFields(), which puts the non-numeric fields before the numeric ones: c, d, b, e.
TEST(DataInput, ListsFieldsByKind) {
    ListInput in;
    EXPECT_EQ((Names{"a", "b", "c", "d", "e"}), names(in.getFields()));
    EXPECT_EQ((Names{"a", "b", "e"}), names(in.getNumericFields()));
    EXPECT_EQ((Names{"a"}), names(in.getContinuousFields()));
    EXPECT_EQ((Names{"b", "e"}), names(in.getDiscreteNumericFields()));
    EXPECT_EQ((Names{"c", "d"}), names(in.getCategoricalFields()));
    EXPECT_EQ((Names{"c", "d"}), names(in.getDiscreteNonNumericFields()));
    EXPECT_EQ((Names{"d"}), names(in.getBinaryFields()));
    EXPECT_EQ((Names{"c", "d", "b", "e"}), names(in.getDiscreteFields()));

    // With wanted names the result follows their order instead, so the discrete fields come as e,
    // c, b. The unknown name x is left out without an error. The array only points to the
    // literals.
    ZELArray<char*> wanted(nullptr, 2);
    for (const char* n : {"e", "x", "a", "c", "b"}) wanted.addAsLast(const_cast<char*>(n));
    EXPECT_EQ((Names{"e", "a", "c", "b"}), names(in.getFields(wanted)));
    EXPECT_EQ((Names{"e", "a", "b"}), names(in.getNumericFields(wanted)));
    EXPECT_EQ((Names{"a"}), names(in.getContinuousFields(wanted)));
    EXPECT_EQ((Names{"e", "b"}), names(in.getDiscreteNumericFields(wanted)));
    EXPECT_EQ((Names{"c"}), names(in.getDiscreteNonNumericFields(wanted)));
    EXPECT_EQ((Names{"e", "c", "b"}), names(in.getDiscreteFields(wanted)));
}

TEST(DataInput, FindsFieldsByKind) {
    ListInput in;
    ZELField* field = nullptr;
    // The pointers start out set, so the null checks below prove that a lookup clears the outputs
    // that do not apply.
    ZELNumericField* numeric = &in.a;
    ZELNumericField* numeric2 = &in.a;
    ZELCategoricalField* categorical = &in.c;

    EXPECT_EQ(1, in.getField("c", field));
    EXPECT_EQ(&in.c, field);
    // Names are case-sensitive, and a failed lookup clears its output.
    EXPECT_EQ(0, in.getField("C", field));
    EXPECT_EQ(nullptr, field);

    // With two outputs, a continuous field goes to the first and any other kind to the second; the
    // unused one becomes null.
    EXPECT_EQ(1, in.getField("a", numeric, field));
    EXPECT_EQ(&in.a, numeric);
    EXPECT_EQ(nullptr, field);
    EXPECT_EQ(1, in.getField("b", numeric, field));
    EXPECT_EQ(nullptr, numeric);
    EXPECT_EQ(&in.b, field);

    // With three outputs the order is continuous, discrete numeric, categorical. The binary field
    // d counts as categorical here.
    EXPECT_EQ(1, in.getField("d", numeric, numeric2, categorical));
    EXPECT_EQ(nullptr, numeric);
    EXPECT_EQ(nullptr, numeric2);
    EXPECT_EQ(&in.d, categorical);
    EXPECT_EQ(1, in.getField("e", numeric, numeric2, categorical));
    EXPECT_EQ(&in.e, numeric2);
    EXPECT_EQ(nullptr, categorical);

    EXPECT_EQ(0, in.getContinuousField("b", numeric));
    EXPECT_EQ(1, in.getDiscreteNumericField("b", numeric));
    EXPECT_EQ(0, in.getDiscreteNumericField("c", numeric));
    EXPECT_EQ(1, in.getDiscreteField("c", field));
    EXPECT_EQ(1, in.getDiscreteField("e", numeric, categorical));
    EXPECT_EQ(&in.e, numeric);
    EXPECT_EQ(0, in.getDiscreteField("a", field));
    EXPECT_EQ(0, in.getDiscreteNonNumericField("a", categorical));
    EXPECT_EQ(0, in.getNumericField(nullptr, numeric));

    // The setting must reach both kinds of field, so it is checked once on a categorical field and
    // once on a numeric one.
    in.allValuesAreValid(1);
    EXPECT_EQ(1, in.d.allValuesValid);
    in.allValuesAreValid(0);
    EXPECT_EQ(0, in.e.allValuesValid);
}

// An input that shares another input's fields, as input filters do.
class SharingInput : public TestSource {
public:
    // The second call shows that a null input is ignored and leaves the lists just copied as they
    // were.
    explicit SharingInput(ZELDataInput* lower) : TestSource({}, {}) {
        copyFieldArraysFrom(lower);
        copyFieldArraysFrom(nullptr);
    }
};

// The copied lists hold pointers to the fields of in, so in must outlive the inputs that share
// them. Sharing can be chained: twice copies from an input that itself owns none of these fields.
TEST(DataInput, CopyFieldArraysSharesTheKindListsButNotTheOrder) {
    ListInput in;
    SharingInput sharing(&in);
    // The all-fields list is not copied: numeric fields come first.
    EXPECT_EQ((Names{"a", "b", "e", "c", "d"}), names(sharing.getFields()));
    ZELField* field = nullptr;
    EXPECT_EQ(1, sharing.getField("d", field));
    EXPECT_EQ(&in.d, field);
    SharingInput twice(&sharing);
    EXPECT_EQ((Names{"a", "b", "e"}), names(twice.getNumericFields()));
}

// ---- Argument names ------------------------------------------------------------------

TEST(ArgumentField, ResolvesFieldsAndMakesConstants) {
    // F or # leads to a field of the input, which must exist. Cnum and Ccont make a numeric
    // constant from the leading number, 0 if there is none. Ccat makes a text constant and needs
    // one separator character after it: "Ccat " gives an empty text, while "Ccat" alone is
    // refused.
    ListInput in;
    struct Case {
        const char* argument;
        int found;
        const char* fieldName;   // a field of the input, or null for a constant
        int constantType;        // 1 numeric, 0 categorical
        double number;
        const char* text;
    } cases[] = {
        {"Fa", 1, "a", 0, 0, nullptr},
        {"#c", 1, "c", 0, 0, nullptr},
        {"Fx", 0, nullptr, 0, 0, nullptr},
        {"Cnum3.5", 1, nullptr, 1, 3.5, nullptr},
        {"Ccont-2e2", 1, nullptr, 1, -200, nullptr},
        {"Cnum1,5", 1, nullptr, 1, 1, nullptr},      // the C locale's leading number
        {"Cnumabc", 1, nullptr, 1, 0, nullptr},
        {"Ccat:ab", 1, nullptr, 0, 0, "ab"},
        {"Ccat ", 1, nullptr, 0, 0, ""},
        {"Ccat", 0, nullptr, 0, 0, nullptr},
        {"Cx", 0, nullptr, 0, 0, nullptr},
        {"C", 0, nullptr, 0, 0, nullptr},
        {"", 0, nullptr, 0, 0, nullptr},
        {nullptr, 0, nullptr, 0, 0, nullptr},
    };
    // Starts as null: the first constant creates the array and later ones are appended to it.
    ZELArray<ZELField*>* constants = nullptr;
    long made = 0;
    for (const auto& c : cases) {
        // Preset to a real field so that a refused argument is seen to clear it.
        ZELField* field = &in.a;
        EXPECT_EQ(c.found, zelGetArgumentField(&in, c.argument, constants, field)) << c.argument;
        if (!c.found) {
            EXPECT_EQ(nullptr, field) << c.argument;
            continue;
        }
        ASSERT_NE(nullptr, field) << c.argument;
        if (c.fieldName) {
            EXPECT_STREQ(c.fieldName, field->name) << c.argument;
            continue;
        }
        // Arguments that name a field add nothing to the array, so its final size must equal this
        // count, 6 for the table above.
        ++made;
        ASSERT_NE(nullptr, constants);
        EXPECT_EQ(field, constants->get(constants->size() - 1)) << c.argument;
        if (c.constantType == 1) {
            EXPECT_EQ(c.number, field->getRealValue()) << c.argument;
        } else {
            EXPECT_STREQ(c.text, field->getStringValue()) << c.argument;
        }
    }
    ASSERT_NE(nullptr, constants);
    EXPECT_EQ(made, constants->size());
    // The caller owns both the constants and their array. Fields of the input are never put in it,
    // so deleting every element is right.
    for (long i = 0; i < constants->size(); ++i) delete constants->get(i);
    delete constants;
}

// Cnum1 is refused here although zelGetArgumentField() accepts it; Ccont4 is accepted. Refused
// arguments leave constants null, so no array has to be deleted for them.
TEST(ArgumentField, NumericArgumentsAcceptOnlyNumbers) {
    ListInput in;
    ZELArray<ZELField*>* constants = nullptr;
    ZELNumericField* field = nullptr;
    EXPECT_EQ(1, zelGetNumericField(&in, "Fb", constants, field));
    EXPECT_EQ(&in.b, field);
    EXPECT_EQ(0, zelGetNumericField(&in, "Fc", constants, field));
    EXPECT_EQ(0, zelGetNumericField(&in, "Cnum1", constants, field));
    EXPECT_EQ(0, zelGetNumericField(&in, "Ccat:a", constants, field));
    EXPECT_EQ(nullptr, constants);
    EXPECT_EQ(1, zelGetNumericField(&in, "Ccont4", constants, field));
    ASSERT_NE(nullptr, constants);
    EXPECT_EQ(4.0, field->value);
    // This is the array's only element, so it is deleted once, here, and then the array itself.
    delete field;
    delete constants;
}

TEST(ArgumentField, ReadsConstantsInTheCLocaleWhateverTheThreadsLocale) {
    ThreadCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
    // Confirms that the comma locale is in force; otherwise the checks below would pass without
    // proving anything.
    ASSERT_EQ(2.5, std::strtod("2,5", nullptr));   // the C library now reads commas
    ZELArray<ZELField*>* constants = nullptr;
    ZELField* field = nullptr;
    // A constant needs no input, so null is enough here.
    ASSERT_EQ(1, zelGetArgumentField(nullptr, "Cnum3.5", constants, field));
    EXPECT_EQ(3.5, field->getRealValue());
    int ok = 0;
    EXPECT_EQ(2.5, ZELDataSourceInput::stringToReal("2.5", ok));
    EXPECT_EQ(1, ok);
    // The comma is left over after the 2, and stringToReal() refuses text it cannot use up, unlike
    // the Cnum1,5 argument above, which yields 1.
    EXPECT_EQ(0.0, ZELDataSourceInput::stringToReal("2,5", ok));
    EXPECT_EQ(0, ok);
    delete field;
    delete constants;
}

// Blanks around a number are accepted, a tab is not, and a failure gives 0 with ok 0. Twenty nines
// do not fit a long but still make the real 1e20. 1e999 is too large for a double and is refused,
// whereas the tiny 1e-310 is kept, so a range error from the C library must not be taken as
// failure in both directions.
TEST(DataSourceInput, ConvertsWholeNumbersOnly) {
    struct Case {
        const char* text;
        int integerOk;
        long integer;
        int realOk;
        double real;
    } cases[] = {
        {"12", 1, 12, 1, 12},
        {" 12.5  ", 0, 0, 1, 12.5},
        {"-7 ", 1, -7, 1, -7},
        {"12.5x", 0, 0, 0, 0},
        {"12\t", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"   ", 0, 0, 0, 0},
        {"abc", 0, 0, 0, 0},
        {"99999999999999999999", 0, 0, 1, 1e20},
        {"-99999999999999999999", 0, 0, 1, -1e20},
        {"1e999", 0, 0, 0, 0},
        {"1e-310", 0, 0, 1, 1e-310},
        {nullptr, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Neither valid answer, so the conversion must set ok itself; it is reset below so that
        // the first result cannot stand in for the second.
        int ok = -1;
        EXPECT_EQ(c.integer, ZELDataSourceInput::stringToInteger(c.text, ok)) << c.text;
        EXPECT_EQ(c.integerOk, ok) << c.text;
        ok = -1;
        EXPECT_EQ(c.real, ZELDataSourceInput::stringToReal(c.text, ok)) << c.text;
        EXPECT_EQ(c.realOk, ok) << c.text;
    }
    // Null and empty text count as blank, although the conversions above refuse them as numbers.
    EXPECT_EQ(1, ZELDataSourceInput::onlyBlanks(nullptr));
    EXPECT_EQ(1, ZELDataSourceInput::onlyBlanks(""));
    EXPECT_EQ(1, ZELDataSourceInput::onlyBlanks("   "));
    EXPECT_EQ(0, ZELDataSourceInput::onlyBlanks(" x "));
}

// Runs one record through the free functions: the first read puts 5 in the field, the second finds
// no more rows, and closing works from the end of data. Asking a null input for its name gives
// null.
TEST(DataInput, FreeFunctionsCallTheInput) {
    TestSource source({"x"}, {{5}});
    EXPECT_STREQ("testsource", zelDataInputName(&source));
    EXPECT_EQ(nullptr, zelDataInputName(nullptr));
    EXPECT_EQ(0, zelOpen(&source));
    EXPECT_EQ(ZEL_STATE_OPEN, zelGetState(&source));
    EXPECT_EQ(1, zelGetNextRecord(&source));
    EXPECT_EQ(5.0, source.field(0)->value);
    EXPECT_EQ(0, zelGetNextRecord(&source));
    zelClose(&source);
    EXPECT_EQ(ZEL_STATE_CLOSED, zelGetState(&source));
    EXPECT_EQ(ZEL_TABLE_FLAT_FILE, source.getBaseTableType());
    EXPECT_EQ(nullptr, source.getLowerLevelInput());
    EXPECT_EQ(0, source.willHandleQueryPar(nullptr));
}

}  // namespace zel_data_source_input_test
