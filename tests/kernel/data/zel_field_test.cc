// Fields: values and validity, value indexes and value ranges, stable
// indexes, cycles, fixed-width output, descriptions, computed values and the
// parameter-text writers.
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/params/zel_term.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_field_test {

// The buffer has one character more than putValue is told about and is filled with '#'. For size 0
// the first character is returned, so "#" means nothing was written. Otherwise the text is read up
// to its terminator, and stray '#' characters would show a missing one.
std::string put(const ZELField& f, unsigned size, int cLocale, long& written) {
    std::string buffer(size + 1, '#');
    written = f.putValue(buffer.data(), size, cLocale);
    return size == 0 ? buffer.substr(0, 1) : std::string(buffer.c_str());
}

TEST(NumericField, CycleFoldsTheValueButKeepsTheOriginal) {
    ZELNumericField f("angle", 10, ZEL_CONTINUOUS);
    f.cycleLength = 360;
    f.cycleBegin = 0;
    struct Case { double raw, folded; } cases[] = {
        {370, 10}, {-10, 350}, {360, 0}, {0, 0}, {725.5, 5.5}};
    // The raw value is stored and folded when read. The cycle includes its begin but not its end,
    // so 360 becomes 0; -10 becomes 350, and 725.5 loses two turns to give 5.5.
    for (const auto& c : cases) {
        f.value = c.raw;
        EXPECT_DOUBLE_EQ(c.folded, f.getRealValue()) << c.raw;
        EXPECT_DOUBLE_EQ(c.raw, f.getRealValueOriginal()) << c.raw;
    }
    // The cycle now runs from -180 up to 180, so 190 - 360 = -170.
    f.cycleBegin = -180;
    f.value = 190;
    EXPECT_DOUBLE_EQ(-170, f.getRealValue());
}

TEST(Field, MissingValuesAndValuesOutsideAClosedRangeHaveReservedIndexes) {
    ZELNumericField n("n", 10, ZEL_DISCRETE_NUMERIC);
    ZELCategoricalField c("c", 10, ZEL_CATEGORICAL);
    std::unique_ptr<ZELArray<double>> numbers(makeArray<double>({1, 2}));
    std::unique_ptr<ZELArray<char*>> texts(makeTexts({"a", "b"}));
    n.setValueRange(numbers.get());
    c.setValueRange(texts.get());
    // Validity is taken into account only once this flag is cleared; until then every value counts
    // as valid.
    n.allValuesValid = 0;
    c.allValuesValid = 0;
    long index = 0;

    n.value = 2;
    EXPECT_EQ(1, n.getIndexValue());
    n.value = 3;   // valid, outside the range
    EXPECT_EQ(-1, n.getIndexValue());
    // The numeric overload answers whether the value is valid, so it returns 1 here although the
    // index is -1. A caller must check the index too.
    EXPECT_EQ(1, n.getIndexValue(index));
    EXPECT_EQ(-1, index);
    n.validity = 0;
    EXPECT_EQ(-2, n.getIndexValue());
    // For a missing value the answer is 0, so the two cases differ in the return value.
    EXPECT_EQ(0, n.getIndexValue(index));

    c.setValue("b");
    EXPECT_EQ(1, c.getIndexValue());
    c.setValue("x");
    EXPECT_EQ(-1, c.getIndexValue());
    // The categorical overload already answers 0 for a value outside the range, unlike the numeric
    // one above.
    EXPECT_EQ(0, c.getIndexValue(index));
    EXPECT_EQ(-1, index);
    c.setValue("   ");   // blanks only: missing
    EXPECT_EQ(0, c.validity);
    EXPECT_EQ(-2, c.getIndexValue());
    EXPECT_EQ(2, c.getNbValues());
    EXPECT_EQ(2, n.getNbValues());
    // A default-constructed field has no dictionary and reports -1 values, which is distinct from
    // an empty dictionary.
    EXPECT_EQ(-1, ZELNumericField().getNbValues());
}

TEST(Field, OpenRangesAddNewValuesInOrderOfFirstSight) {
    ZELCategoricalField c("c", 10, ZEL_CATEGORICAL);
    std::vector<long> indexes;
    // Asking for the index is what enters a new text. The second "red" finds the first entry, so
    // "blue" gets 2, not 3.
    for (const char* v : {"red", "green", "red", "blue"}) {
        c.setValue(v);
        indexes.push_back(c.getIndexValue());
    }
    EXPECT_EQ((std::vector<long>{0, 1, 0, 2}), indexes);
    ZELNumericField n("n", 10, ZEL_NUMERIC);
    indexes.clear();
    for (double v : {1.5, 7.0, 1.5}) {
        n.value = v;
        indexes.push_back(n.getIndexValue());
    }
    EXPECT_EQ((std::vector<long>{0, 1, 0}), indexes);
    // The caller owns the returned array.
    std::unique_ptr<ZELArray<double>> values(n.getAllRealValues());
    EXPECT_EQ((std::vector<double>{1.5, 7}), toVector(values.get()));
    // Closing keeps the two known values. The 9 would have become index 2, but now gets -1 and
    // leaves the dictionary unchanged.
    n.closeValueRange();
    n.value = 9;
    EXPECT_EQ(-1, n.getIndexValue());
    EXPECT_EQ(2, n.getNbValues());
}

// Numeric value indexes are remembered by value; what is remembered must
// follow every change of the dictionary and of the range.
TEST(Field, NumericIndexesFollowDictionaryChanges) {
    ZELNumericField n("n", 10, ZEL_DISCRETE_NUMERIC);
    // Assigns the member directly, so the field has to notice the changed value when the index is
    // asked for.
    auto index = [&](double v) {
        n.value = v;
        return n.getIndexValue();
    };
    EXPECT_EQ(0, index(4));
    EXPECT_EQ(1, index(2));
    EXPECT_EQ(0, index(4));
    n.closeValueRange();
    // In the closed range 3 is absent. After reopening, the same value has to be entered, so this
    // -1 must not be reused.
    EXPECT_EQ(-1, index(3));
    n.openValueRange();
    EXPECT_EQ(2, index(3));   // the absent answer is not kept for an open range

    // A new value range: the same values, new indexes.
    ZELArray<double> range(0.0, 2);
    range.addAsLast(3);
    range.addAsLast(4);
    n.setValueRange(&range);
    // The answers remembered from the old dictionary were 4 at 0 and 2 at 1. In the new one 3 is
    // at 0, 4 at 1, and 2 is gone.
    EXPECT_EQ(0, index(3));
    EXPECT_EQ(1, index(4));
    EXPECT_EQ(-1, index(2));

    // A key added to the dictionary by other code is found.
    n.valueTable->convert(2.0);
    // The value 2 was answered with -1 just above, and the range is still closed. The lookup must
    // see the added key all the same.
    EXPECT_EQ(2, index(2));

    // More values than are remembered at once, twice.
    n.openValueRange();
    // The dictionary holds 3, 4 and 2 at 0 to 2. The first pass then adds 0 at 3 and 1 at 4, skips
    // the known 2, 3 and 4, and adds 5 at 5, so from there on each index equals its value.
    const long known[] = {3, 4, 2, 0, 1};   // the indexes of 0 to 4
    // The second pass asks for values whose remembered answers have since been displaced. They
    // must be found again, not entered twice, which is why the count stays at 300.
    for (int pass = 0; pass < 2; ++pass) {
        for (int v = 0; v < 300; ++v) EXPECT_EQ(v < 5 ? known[v] : v, index(v)) << v;
    }
    EXPECT_EQ(300, n.getNbValues());
}

TEST(Field, IndexOfAnotherFieldsValueNeverInserts) {
    ZELCategoricalField c("c", 10, ZEL_CATEGORICAL);
    ZELCategoricalField other("o", 10, ZEL_CATEGORICAL);
    c.setValue("a");
    // Enters "a" into the dictionary, so that the other field's "a" can be found there.
    c.getIndexValue();
    other.setValue("a");
    EXPECT_EQ(0, c.getIndexValue(&other));
    other.setValue("z");
    // Although the range is open, a value taken from another field is looked up without being
    // entered, so the count below stays 1.
    EXPECT_EQ(-1, c.getIndexValue(&other));
    EXPECT_EQ(1, c.getNbValues());
    // No field at all is treated like a missing value.
    EXPECT_EQ(-2, c.getIndexValue(nullptr));
    ZELNumericField n("n", 10, ZEL_NUMERIC);
    ZELNumericField m("m", 10, ZEL_NUMERIC);
    n.value = 4;
    n.getIndexValue();
    m.value = 4;
    EXPECT_EQ(0, n.getIndexValue(&m));
    m.allValuesValid = 0;
    m.validity = 0;
    // The validity of the other field decides; its value 4 is known here but is not looked up.
    EXPECT_EQ(-2, n.getIndexValue(&m));
}

TEST(Field, ValuesByIndex) {
    ZELNumericField n("n", 10, ZEL_NUMERIC);
    std::unique_ptr<ZELArray<double>> numbers(makeArray<double>({1.5, -2}));
    n.setValueRange(numbers.get());
    n.setValueByIndex(1);
    EXPECT_EQ(-2, n.value);
    EXPECT_EQ(1, n.validity);
    // The range has two values, so index 5 does not exist and makes the field missing.
    n.setValueByIndex(5);
    EXPECT_EQ(0, n.validity);
    // A reserved index also resets the value to 0, so the earlier -2 does not linger.
    n.setValueByIndex(-1);
    EXPECT_EQ(0, n.value);
    EXPECT_EQ(0, n.validity);

    ZELCategoricalField c("c", 10, ZEL_CATEGORICAL);
    std::unique_ptr<ZELArray<char*>> texts(makeTexts({"a", "b"}));
    c.setValueRange(texts.get());
    c.setValueByIndex(1);
    // The index given is the one returned, and the text comes from the dictionary entry.
    EXPECT_EQ(1, c.getIndexValue());
    EXPECT_STREQ("b", c.getStringValue());
    EXPECT_EQ(1, c.validity);
    // -2 stands for a missing value, so no text is left either.
    c.setValueByIndex(-2);
    EXPECT_EQ(0, c.validity);
    EXPECT_EQ(nullptr, c.getStringValue());
}

TEST(CategoricalField, SetValueCutsToTheWidthAndSetValueNWidens) {
    ZELCategoricalField c("c", 3, ZEL_CATEGORICAL);
    c.setValue("ABCDE");
    EXPECT_STREQ("ABC", c.getStringValue());
    // Instead of cutting at three characters, setValueN raises the field width to the given length
    // of 5.
    c.setValueN("ABCDE", 5, 0);
    EXPECT_STREQ("ABCDE", c.getStringValue());
    EXPECT_EQ(5, c.getFieldWidth());
    // The third argument 1 removes the trailing blanks. The text gets shorter, but the length
    // given is still 5.
    c.setValueN("xy   ", 5, 1);
    EXPECT_STREQ("xy", c.getStringValue());
    c.setValue(c.getStringValue());   // a text inside the own buffer
    EXPECT_STREQ("xy", c.getStringValue());
    // A null text is kept as null and is not turned into an empty string.
    c.setValue(nullptr);
    EXPECT_EQ(nullptr, c.getStringValue());
}

TEST(CategoricalField, BlankTextsAreMissingOnlyWhenValidityCounts) {
    ZELCategoricalField c("c", 10, ZEL_CATEGORICAL);
    c.validity = 1;
    c.setValue("   ");
    EXPECT_EQ(1, c.validity);   // all values valid: left alone
    c.allValuesValid = 0;
    c.setValue("   ");
    EXPECT_EQ(0, c.validity);
    // One character that is not blank is enough to make the value valid again.
    c.setValueN("  a ", 4, 1);
    EXPECT_EQ(1, c.validity);
    c.setValue("");
    EXPECT_EQ(0, c.validity);
    // A caller that gives the validity decides it, blank text or not.
    c.setValueN("  ", 2, 1, 1);
    EXPECT_EQ(1, c.validity);
    EXPECT_STREQ("", c.getStringValue());
    // The given validity also wins the other way round: "a" is marked as missing.
    c.setValueN("a", 1, 1, 0);
    EXPECT_EQ(0, c.validity);
    EXPECT_EQ(0, c.allValuesValid);   // the field's own flag is untouched
}

TEST(CategoricalField, FieldsWithoutDescriptorKeepTheWholeText) {
    ZELCategoricalField c;
    // Without a descriptor the width is 0, which here means no limit rather than no room.
    c.setValue("longer than any width");
    EXPECT_STREQ("longer than any width", c.getStringValue());
    // The given length of 4 still cuts the text, even where no field width applies.
    c.setValueN("abcdef", 4, 0);
    EXPECT_STREQ("abcd", c.getStringValue());
    EXPECT_EQ(0, c.getFieldWidth());
    EXPECT_EQ(-2, c.getIndexValue());   // no dictionary
}

TEST(CategoricalField, StableIndexesSurviveChangesOfTheValueRange) {
    ZELCategoricalField c("c", 10, ZEL_CATEGORICAL);
    c.setValue("x");
    // Stable indexes number the texts by first request and are kept apart from the dictionary. In
    // this first part both numberings happen to agree.
    EXPECT_EQ(0, c.getStableIndex());
    EXPECT_EQ(0, c.getIndexValue());
    c.setValue("y");
    EXPECT_EQ(1, c.getStableIndex());
    EXPECT_EQ(1, c.getIndexValue());

    std::unique_ptr<ZELArray<char*>> texts(makeTexts({"y", "z"}));
    c.setValueRange(texts.get());
    // The current text was set before the range changed, so its index must be worked out again
    // instead of keeping the old 1.
    EXPECT_EQ(0, c.getIndexValue());   // "y" moved to index 0
    c.setValue("y");
    EXPECT_EQ(1, c.getStableIndex());

    // The stable number still leads to "x". The text survives and the value is valid, but its
    // dictionary index is -1.
    c.setValueByStableIndex(0);   // "x" is outside the range now
    EXPECT_EQ(1, c.validity);
    EXPECT_EQ(-1, c.getIndexValue());
    EXPECT_STREQ("x", c.getStringValue());
    c.setValueByStableIndex(1);
    EXPECT_EQ(0, c.getIndexValue());
    EXPECT_STREQ("y", c.getStringValue());

    // The first number past the map belongs to no text, so the value becomes missing instead of
    // being read from beyond the array.
    c.setValueByStableIndex(c.indexMapSize);   // beyond the map
    EXPECT_EQ(0, c.validity);
    EXPECT_EQ(-2, c.getIndexValue());
    EXPECT_EQ(nullptr, c.getStringValue());

    c.allValuesValid = 0;
    c.setValue("");
    // A missing value gets the same reserved -2 as with ordinary indexes and does not use up a
    // stable number.
    EXPECT_EQ(-2, c.getStableIndex());
}

TEST(CategoricalField, StableIndexOfANewValueIsLookedUpOnDemand) {
    ZELCategoricalField c("c", 10, ZEL_CATEGORICAL);
    std::unique_ptr<ZELArray<char*>> texts(makeTexts({"p", "q"}));
    c.setValueRange(texts.get());
    c.setValue("q");
    // "q" is the first text to be asked for and so gets stable index 0, although its dictionary
    // index is 1.
    EXPECT_EQ(0, c.getStableIndex());
    c.setValueByStableIndex(0);   // not yet in the map: computed when asked
    EXPECT_EQ(0, c.indexCached);
    EXPECT_STREQ("q", c.getStringValue());
    // Asking for the index looks the text up and stores the result in the map, so the next use of
    // stable index 0 can take it from there.
    EXPECT_EQ(1, c.getIndexValue());
    EXPECT_EQ(1, c.indexMap[0]);
}

// Opens the replacement of the dictionary as a whole, which the test below calls directly.
struct Replaceable : ZELCategoricalField {
    using ZELCategoricalField::ZELCategoricalField;
    using ZELField::updateHashTable;
};

TEST(CategoricalField, ValueGivenByIndexKeepsItsTextWhenTheDictionaryIsReplaced) {
    Replaceable c("c", 10, ZEL_CATEGORICAL);
    std::unique_ptr<ZELArray<char*>> first(makeTexts({"a", "b"}));
    std::unique_ptr<ZELArray<char*>> second(makeTexts({"b", "c"}));
    c.setValueRange(first.get());
    // The value is given as a position in the first dictionary. Its text has to be fetched before
    // that dictionary goes, otherwise position 1 would read "c" in the second one.
    c.setValueByIndex(1);
    c.setValueRange(second.get());
    EXPECT_STREQ("b", c.getStringValue());
    // "b" has moved from position 1 to 0, so the index must follow the text.
    EXPECT_EQ(0, c.getIndexValue());

    ZELHashTable other(10, 0.6);
    other.convert("c");
    other.convert("b");
    c.setValueByIndex(1);
    EXPECT_STREQ("c", c.getStringValue());   // the text of the old dictionary
    // The new dictionary holds "c" at 0 and "b" at 1. If the field kept position 1, it would
    // change from "c" to "b".
    c.updateHashTable(other);
    EXPECT_STREQ("c", c.getStringValue());
    EXPECT_EQ(0, c.getIndexValue());
}

TEST(CategoricalField, RealValuesReadTheTextInTheCConvention) {
    ZELCategoricalField c("c", 10, ZEL_CATEGORICAL);
    struct Case { const char* text; double value; } cases[] = {
        {"3.5", 3.5}, {" -2e2 ", -200}, {"12abc", 12}, {"abc", 0}};
    // Reading skips leading blanks and stops at the first character that no longer fits a number:
    // "12abc" gives 12, and "abc" gives 0.
    for (const auto& k : cases) {
        c.setValue(k.text);
        EXPECT_DOUBLE_EQ(k.value, c.getRealValue()) << k.text;
    }
    c.setValue(nullptr);
    EXPECT_EQ(0, c.getRealValue());
    std::unique_ptr<ZELArray<char*>> texts(makeTexts({"a", "b", "c"}));
    c.setValueRange(texts.get());
    // For the list of all values the positions 0, 1 and 2 are used; reading the texts as numbers
    // would give 0 for each of them.
    std::unique_ptr<ZELArray<double>> values(c.getAllRealValues());
    EXPECT_EQ((std::vector<double>{0, 1, 2}), toVector(values.get()));
}

TEST(NumericField, TextOfTheValueIsShortestGeneralForm) {
    ZELNumericField n;
    struct Case { double value; const char* text; } cases[] = {
        {0.1, "0.1"}, {1e20, "1e+20"}, {123456789, "1.23457e+08"}, {-2.5, "-2.5"}, {0, "0"}};
    // The general form has six significant digits, so 123456789 becomes 1.23457e+08 and the text
    // does not always lead back to the exact value.
    for (const auto& c : cases) {
        n.value = c.value;
        EXPECT_STREQ(c.text, n.getStringValue()) << c.value;
    }
}

TEST(Field, ConstantFields) {
    // A constant has neither name nor dictionary. Its width of 4 matches the length of "3.25".
    ZELNumericField n(3.25);
    EXPECT_EQ(nullptr, n.name);
    EXPECT_EQ(ZEL_NUMERIC, n.type);
    EXPECT_EQ(4, n.getFieldWidth());
    EXPECT_EQ(3.25, n.getRealValue());
    EXPECT_EQ(nullptr, n.valueTable);
    ZELCategoricalField text("abc");
    EXPECT_EQ(3, text.getFieldWidth());
    EXPECT_STREQ("abc", text.getStringValue());
    // An empty text has no length to take the width from, so the field falls back to 10 instead of
    // 0, which would mean no limit.
    ZELCategoricalField empty("");
    EXPECT_EQ(10, empty.getFieldWidth());
    EXPECT_STREQ("", empty.getStringValue());
}

TEST(Field, TypesOutsideTheKindBecomeItsDefault) {
    struct Case { ZEL_FieldType given, numeric, categorical; } cases[] = {
        {ZEL_CATEGORICAL, ZEL_NUMERIC, ZEL_CATEGORICAL},
        {ZEL_CONTINUOUS, ZEL_CONTINUOUS, ZEL_CATEGORICAL},
        {ZEL_DISCRETE_NUMERIC, ZEL_DISCRETE_NUMERIC, ZEL_CATEGORICAL},
        {ZEL_GENERAL, ZEL_NUMERIC, ZEL_CATEGORICAL},
        {ZEL_NUMERIC, ZEL_NUMERIC, ZEL_CATEGORICAL},
        {ZEL_BINARY, ZEL_NUMERIC, ZEL_BINARY},
    };
    // A numeric field accepts the continuous, discrete numeric and numeric types and turns the
    // rest of the table into ZEL_NUMERIC. A categorical field accepts categorical and binary and
    // turns the rest into ZEL_CATEGORICAL.
    for (const auto& c : cases) {
        EXPECT_EQ(c.numeric, ZELNumericField("n", 5, c.given).type) << c.given;
        EXPECT_EQ(c.categorical, ZELCategoricalField("c", 5, c.given).type) << c.given;
    }
    EXPECT_EQ(ZEL_STRING_DATA, zelFieldDataType(ZEL_BINARY));
    EXPECT_EQ(ZEL_REAL_DATA, zelFieldDataType(ZEL_NUMERIC));
    EXPECT_EQ(ZEL_ANY_DATA, zelFieldDataType(ZEL_GENERAL));
    // A width of 0 asks for the default of 12, which becomes the precision too. A given width,
    // such as 7 below, sets both in the same way.
    ZELNumericField wide("w", 0, ZEL_CONTINUOUS);
    EXPECT_EQ(12, wide.getFieldWidth());
    EXPECT_EQ(12, wide.precision);
    ZELNumericField narrow("w", 7, ZEL_CONTINUOUS);
    EXPECT_EQ(7, narrow.precision);
}

TEST(Field, PutValueWritesFixedWidthText) {
    MessageLog log;
    ZELNumericField n("num", 5, ZEL_CONTINUOUS);
    n.allValuesValid = 0;
    struct Case {
        double value;
        int valid;
        unsigned size;
        const char* text;
        long written;
    } cases[] = {
        {3.25, 1, 10, "3.25 ", 5},
        {123456.7, 1, 10, "1e+05", 5},   // the formatter fits it with fewer digits
        {-123456.7, 1, 10, "     ", -1},
        {-123456.7, 1, 10, "     ", -1},  // reported once only
        {3.25, 0, 10, "     ", 5},
        {3.25, 1, 3, "3 ", 2},           // cut to the buffer
    };
    // The field width is 5, so shorter texts are padded to 5 characters. "-1e+05" would need 6,
    // which gives blanks and -1. A buffer of 3 leaves room for two characters and the terminator.
    // The cases share one field, so their order matters for the message that is logged once.
    for (const auto& c : cases) {
        n.value = c.value;
        n.validity = c.valid;
        long written = 0;
        EXPECT_EQ(c.text, put(n, c.size, 1, written)) << c.value;
        EXPECT_EQ(c.written, written) << c.value;
    }
    // Two cases fail, but a single message is logged.
    EXPECT_EQ(std::vector<long>{2215}, log.numbers());
    long written = 0;
    EXPECT_EQ("#", put(n, 0, 1, written));   // nothing written into an empty buffer
    EXPECT_EQ(-1, written);

    ZELCategoricalField c("cat", 3, ZEL_CATEGORICAL);
    c.setValue("ab");
    EXPECT_EQ("ab ", put(c, 10, 0, written));
    EXPECT_EQ(3, written);
    c.setValue("abc");
    // Unlike a number, which can be written with fewer digits, a text that does not fit is
    // replaced by blanks as a whole. The result is still 2, not -1.
    EXPECT_EQ("  ", put(c, 3, 0, written));   // does not fit two characters
    EXPECT_EQ(2, written);
    c.allValuesValid = 0;
    c.setValue("");
    // A missing value fills the full field width, so the columns after it stay in place.
    EXPECT_EQ("   ", put(c, 10, 0, written));
    EXPECT_EQ("#", put(c, 0, 0, written));
    EXPECT_EQ(-1, written);
}

TEST(NumericField, PutValueUsesTheThreadsDecimalSeparatorUnlessCLocale) {
    std::string nls, c;
    // The German locale is set inside a thread of its own, because the decimal separator belongs
    // to the thread. The results go into the captured strings, which are read only after join.
    std::thread t([&] {
        ZELString::setDefaultLocale(ZELString("de"), ZELString("DE"));
        ZELNumericField n("num", 6, ZEL_CONTINUOUS);
        n.value = 1.5;
        long written = 0;
        nls = put(n, 10, 0, written);
        // With the last flag set to 1 the same value is written with a point, whatever locale the
        // thread has.
        c = put(n, 10, 1, written);
    });
    t.join();
    EXPECT_EQ("1,5   ", nls);
    EXPECT_EQ("1.5   ", c);
}

TEST(Field, DescriptionsOfValues) {
    ZELNumericField n("n", 10, ZEL_DISCRETE_NUMERIC);
    std::unique_ptr<ZELArray<double>> numbers(makeArray<double>({7, 9}));
    n.setValueRange(numbers.get());
    // Descriptions belong to the values by position: 7 has one, while 9 is given a null entry.
    std::unique_ptr<ZELArray<char*>> texts(makeTexts({"seven", nullptr}));
    n.setDescriptions(texts.get());
    // The numeric overload returns a text that the caller must release with delete[].
    char* d = n.getDescriptionOfValue(7);
    EXPECT_STREQ("seven", d);   // found through the dictionary's numeric key
    delete[] d;
    d = n.getDescriptionOfValue(9);
    EXPECT_STREQ("9.000000000000000", d);   // no description: the value text
    delete[] d;
    // This value is not in the dictionary. It is written as a plain whole number, without the
    // decimals that the dictionary entry for 9 shows.
    d = n.getDescriptionOfValue(-12345678901L);
    EXPECT_STREQ("-12345678901", d);
    delete[] d;
    EXPECT_EQ(nullptr, n.getDescriptionOfIndex(-1));

    ZELCategoricalField c("c", 10, ZEL_CATEGORICAL);
    std::unique_ptr<ZELArray<char*>> values(makeTexts({"M", "F"}));
    std::unique_ptr<ZELArray<char*>> names(makeTexts({"male", "female"}));
    c.setValueRange(values.get());
    c.setDescriptions(names.get());
    EXPECT_STREQ("female", c.getDescriptionOfValue("F"));
    // An unknown text is its own description, so callers get something to show.
    EXPECT_STREQ("U", c.getDescriptionOfValue("U"));
    EXPECT_EQ(nullptr, c.getDescriptionOfValue(nullptr));
    ZELArray<char*>* all = c.getAllDescriptions();
    ASSERT_NE(nullptr, all);
    EXPECT_STREQ("male", all->get(0));
    // The caller owns both the array and its texts, so the texts must be released first.
    for (long i = 0; i < all->size(); i++) delete[] all->get(i);
    delete all;
    // The values are the same as before, but setting them builds a new dictionary. Descriptions go
    // by position and could no longer be relied on, so they must be set again after each such
    // call.
    c.setValueRange(values.get());   // a new dictionary drops the descriptions
    EXPECT_EQ(nullptr, c.descriptions);
    EXPECT_STREQ("F", c.getDescriptionOfValue("F"));
}

TEST(Field, AnUnregisteredNameMappingIsReportedOnce) {
    MessageLog log;
    // The descriptor and the copied name are handed over to the field; the test releases neither.
    ZELCategoricalField c("c", ZEL_CATEGORICAL, new ZELOutputFieldDescr(5), zelNewStr("genders"));
    EXPECT_STREQ("genders", c.getNameMappingName());
    c.setValue("M");
    c.getIndexValue();
    // The first request tries the mapping, fails and falls back to the value's own text.
    EXPECT_STREQ("M", c.getDescriptionOfIndex(0));
    EXPECT_STREQ("M", c.getDescriptionOfIndex(0));
    EXPECT_EQ(std::vector<long>{2018}, log.numbers());
    // The failed lookup also drops the name, so later requests have no mapping left to try and the
    // message is not repeated.
    EXPECT_EQ(nullptr, c.getNameMappingName());
    EXPECT_EQ(nullptr, c.getAllDescriptionsOnly());
}

struct Twice : ZELTerm<double> {
    ZELNumericField* source = nullptr;
    // The term touches the value only when a record is computed. It returns the validity of its
    // source, which becomes the validity of the computed field.
    int eval(double& value, ZEL_ComputationState state) override {
        if (state != ZEL_COMPUTE_RECORD) return 0;
        value = 2 * source->value;
        return source->isValidValue();
    }
};

struct Label : ZELTerm<char*> {
    // The text is part of the term, so the pointer given out by eval stays good for as long as the
    // term exists.
    char text[8] = "big";
    int eval(char*& value, ZEL_ComputationState state) override {
        if (state == ZEL_COMPUTE_RECORD) value = text;
        return 1;
    }
};

TEST(Field, ComputedFieldsAskTheirTerm) {
    ZELNumericField source("s", 10, ZEL_CONTINUOUS);
    Twice* twice = new Twice;
    twice->source = &source;
    // The term is handed over to the field, while the source field stays with the test and must
    // outlive its use by the term.
    ZELNumericField computed("t", ZEL_CONTINUOUS, twice);
    source.value = 4;
    EXPECT_EQ(1, computed.updateComputedValue(ZEL_COMPUTE_RECORD));
    EXPECT_EQ(8, computed.value);
    // Both assignments are needed: while all values count as valid, a validity of 0 would have no
    // effect on the term's answer.
    source.allValuesValid = 0;
    source.validity = 0;
    EXPECT_EQ(0, computed.updateComputedValue(ZEL_COMPUTE_RECORD));
    EXPECT_EQ(0, computed.validity);

    ZELCategoricalField label("l", ZEL_CATEGORICAL, new Label, nullptr);
    // Leaves the field with a value given by index. The computed text has to replace it and clear
    // indexCached, otherwise the old index 3 would be taken for "big".
    label.setValueByIndex(3);
    EXPECT_EQ(1, label.updateComputedValue(ZEL_COMPUTE_RECORD));
    EXPECT_STREQ("big", label.getStringValue());
    EXPECT_EQ(0, label.indexCached);

    ZELNumericField plain("p", 10, ZEL_CONTINUOUS);   // no term: nothing computed
    // Without a term the call returns the validity the field already has.
    plain.validity = 1;
    EXPECT_EQ(1, plain.updateComputedValue(ZEL_COMPUTE_RECORD));
}

TEST(Field, FieldsAreDeletedThroughTheirRoot) {
    std::unique_ptr<ZELGeneralField> n(new ZELNumericField("n", 10, ZEL_NUMERIC));
    std::unique_ptr<ZELGeneralField> c(new ZELCategoricalField("c", 10, ZEL_CATEGORICAL));
    // Starting the statistics gives both objects something more to release. They are then deleted
    // through ZELGeneralField pointers, which requires a virtual destructor there.
    static_cast<ZELField*>(c.get())->initStatistics();
    static_cast<ZELNumericField*>(n.get())->initStatistics();
    EXPECT_EQ(ZEL_NUMERIC, n->type);
}

TEST(CategoricalField, StringValuesHoldTheCurrentText) {
    ZELCategoricalField c("c", 10, ZEL_CATEGORICAL);
    c.setValue("v");
    const ZELArray<char*>* list = c.getStringValues();
    ASSERT_EQ(1, list->size());
    EXPECT_STREQ("v", list->get(0));
    c.setValue(nullptr);
    // The list belongs to the field and is refilled on each call, so a pointer from an earlier
    // call shows the new contents. Without a text it is empty rather than null.
    EXPECT_EQ(list, c.getStringValues());
    EXPECT_EQ(0, list->size());
}

// Opens the writer for the output parameter file, which the last test calls for both kinds of
// field.
struct Writable : ZELNumericField {
    using ZELNumericField::ZELNumericField;
    using ZELField::writeFieldMnbFormat;
};

struct WritableText : ZELCategoricalField {
    using ZELCategoricalField::ZELCategoricalField;
    using ZELField::writeFieldMnbFormat;
};

TEST(Field, ParameterTextOfTheOptions) {
    std::ostringstream plain;
    // Width 0 stands for the default of 12, and a default precision is not written. With no other
    // option set, just the line end remains.
    ZELNumericField("n", 0, ZEL_CONTINUOUS).writeFieldParFormat(plain, 0);
    EXPECT_EQ("\r\n", plain.str());

    ZELNumericField width("n", 10, ZEL_CONTINUOUS);
    // The width takes precedence: once it is set, the number of buckets does not appear in the
    // text.
    width.bucketWidth = 2.5;
    width.numberOfBuckets = 3;
    std::ostringstream w;
    width.writeFieldParFormat(w, 0);
    EXPECT_EQ(" precision 10 bucket-width 2.5\r\n", w.str());

    // The width of 12 equals the default, so no precision is written here either.
    ZELNumericField all("n", 12, ZEL_NUMERIC);
    all.cycleLength = 360;
    all.numberOfBuckets = 5;
    all.lowestLimit = 0;
    all.highestLimit = 10;
    all.widthUnit = ZEL_STAND_DEV;
    std::unique_ptr<ZELArray<double>> numbers(makeArray<double>({1, 2}));
    all.setValueRange(numbers.get());
    std::ostringstream a;
    // The options share one line. The value range follows with its size and one value per line,
    // and the numbers have fifteen decimals.
    all.writeFieldParFormat(a, 0);
    EXPECT_EQ(
        " cycle-length 360 cycle-begin 0 nb-buckets 5 lowest-highest-limits 0 10"
        " width-unit stand-dev\r\nvalue-range 2\r\n1.000000000000000\r\n2.000000000000000\r\n",
        a.str());

    ZELCategoricalField c("c", ZEL_CATEGORICAL, nullptr, zelNewStr("map"));
    std::unique_ptr<ZELArray<char*>> texts(makeTexts({"a", "b"}));
    c.setValueRange(texts.get());
    std::ostringstream withMapping, withoutMapping;
    c.writeFieldParFormat(withMapping, 0);
    // The second argument 1 leaves out the name mapping; the value range is written in both cases.
    c.writeFieldParFormat(withoutMapping, 1);
    EXPECT_EQ("\r\nvalue-range 2\r\na\r\nb\r\nname-mapping map\r\n", withMapping.str());
    EXPECT_EQ("\r\nvalue-range 2\r\na\r\nb\r\n", withoutMapping.str());
}

TEST(Field, SummaryForTheOutputParameterFile) {
    WritableText c("c", 10, ZEL_CATEGORICAL);
    std::ostringstream open;
    c.writeFieldMnbFormat(open);
    // The categorical field writes 0 in all ten places, even though its width is 10. The three
    // lines after it are empty lists, each reduced to its count.
    EXPECT_EQ("0 0 0 0 0 0 0 0 0 0\r\n0\r\n0\r\n0\r\n", open.str());

    Writable n("n", 8, ZEL_CONTINUOUS);
    n.bucketLimits = makeArray<double>({0, 0.5});
    std::ostringstream numeric;
    n.writeFieldMnbFormat(numeric);
    // A continuous field has 1 in the first place and its width of 8 in the seventh. The next line
    // gives the number of bucket limits and then the limits themselves.
    EXPECT_EQ("1 0 0 0 0 0 8 0 0 0\r\n2 0 0.5\r\n0\r\n0\r\n", numeric.str());
}

}  // namespace zel_field_test
