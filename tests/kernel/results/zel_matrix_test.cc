// Tests of the text matrices ZELMatrix and ZELMatrix0.
#include "kernel/results/zel_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

#include "kernel/foundation/zel_diagnostics.h"

namespace zel_matrix_test {

// A stream locale whose numbers would carry a comma and group thousands.
struct CommaPunct : std::numpunct<char> {
    // With the two overrides below, a number formatted through this facet changes visibly: 1234.5
    // would come out as 1.234,5. Matrix text that still shows 1234.5 was therefore written without
    // the stream's locale.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character value 3 is a group size, not the digit '3'; the last size in the string
    // repeats for the higher groups.
    std::string do_grouping() const override { return "\3"; }
};

// Both matrices get the same shape, default and values at their own first and last cells, so a
// single table of positions can show how the base shifts the valid range: 1..2 by 1..3 against
// 0..1 by 0..2.
TEST(TextMatrix, SizedMatrixAnswersItsDefaultOutsideInEitherBase) {
    long status = -1;
    // The last two arguments are the default value and the symmetry flag. The default answers for
    // cells never set as well as for positions outside.
    ZELMatrix<double> one(status, 2, 3, 0.5, 0);
    ASSERT_EQ(0, status);
    ZELMatrix0<double> zero(status, 2, 3, 0.5, 0);
    ASSERT_EQ(0, status);
    EXPECT_EQ(0, one.setValue(1, 1, 7.0));
    EXPECT_EQ(0, one.setValue(2, 3, 8.0));
    EXPECT_EQ(0, zero.setValue(0, 0, 7.0));
    EXPECT_EQ(0, zero.setValue(1, 2, 8.0));
    struct Case { long row, col; double base1, base0; } cases[] = {
        {1, 1, 7.0, 0.5},   // base 0: (1,1) is inside, never set
        {2, 3, 8.0, 0.5},   // base 0: column 3 is outside
        {0, 0, 0.5, 7.0},   // base 1: outside
        {0, 1, 0.5, 0.5},
        {3, 1, 0.5, 0.5},
        {1, 2, 0.5, 8.0},
        {-1, 0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.base1, one.getValue(c.row, c.col)) << c.row << "," << c.col;
        EXPECT_EQ(c.base0, zero.getValue(c.row, c.col)) << c.row << "," << c.col;
    }
    EXPECT_EQ(2, one.getNbRows());
    EXPECT_EQ(3, one.getNbColumns());
}

// One store at (1,2) must be readable at (2,1) too, while the diagonal cell (2,2) keeps the
// default. Symmetry needs equal dimensions; unequal ones are refused with 1034.
TEST(TextMatrix, SymmetricStoreIsMirrored) {
    long status = -1;
    ZELMatrix<double> m(status, 3, 3, 0.0, 1);
    ASSERT_EQ(0, status);
    EXPECT_EQ(0, m.setValue(1, 2, 4.5));
    EXPECT_EQ(4.5, m.getValue(2, 1));
    EXPECT_EQ(4.5, m.getValue(1, 2));
    EXPECT_EQ(0.0, m.getValue(2, 2));
}

TEST(TextMatrix, SizedConstructionRefusesBadDimensionsAndStaysEmpty) {
    // The table also fixes the order of the checks. 0 x 0 gives 1030, so rows are tested before
    // columns; 3 x -2 with the symmetry flag gives 1031, so columns are tested before symmetry.
    // 2^40 x 2^40 is 2^80 elements, more than a 64-bit long can count, and gives 1003.
    struct Case { long rows, cols; int symmetric; long status; } cases[] = {
        {2, 3, 1, 1034}, {0, 3, 0, 1030}, {-1, 3, 0, 1030}, {0, 0, 0, 1030},
        {3, 0, 0, 1031}, {3, -2, 1, 1031}, {1L << 40, 1L << 40, 0, 1003},
    };
    for (const Case& c : cases) {
        long status = -1;
        ZELMatrix<long> m(status, c.rows, c.cols, 9, c.symmetric);
        EXPECT_EQ(c.status, status) << c.rows << " x " << c.cols;
        EXPECT_EQ(0, m.getNbRows());
        EXPECT_EQ(0, m.getNbColumns());
        EXPECT_FALSE(m.hasElements());
        // The default passed in survives the refusal, so reading such a matrix still yields 9
        // rather than a zero value.
        EXPECT_EQ(9, m.getValue(1, 1));
        // With no rows, row 1 is already outside, hence the row status and not the column one.
        EXPECT_EQ(1032, m.setValue(1, 1, 3));
    }
}

TEST(TextMatrix, SetValueChecksTheRowFirst) {
    long status = -1;
    ZELMatrix0<long> m(status, 2, 2, 0, 0);
    // In base 0 the valid indices of a 2 x 2 matrix are 0 and 1. (2,5) is wrong in both and
    // reports 1032, the row's status; 1033 appears only when the row is valid.
    struct Case { long row, col, status; } cases[] = {
        {2, 5, 1032}, {-1, 0, 1032}, {0, 2, 1033}, {1, -1, 1033}, {1, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, m.setValue(c.row, c.col, 5)) << c.row << "," << c.col;
    }
    EXPECT_EQ(5, m.getValue(1, 1));
    // The refused stores must leave the other cells alone, so (0,0) still holds the default.
    EXPECT_EQ(0, m.getValue(0, 0));
}

TEST(TextMatrix, DefaultConstructedMatrixIsEmptyWithAValueInitialisedDefault) {
    // Without an explicit default the element type's value-initialised value answers: 0.0, 0, a
    // null pointer or an empty string. Callers of the char* form must therefore expect null.
    EXPECT_EQ(0.0, ZELMatrix<double>().getValue(1, 1));
    EXPECT_EQ(0, ZELMatrix0<long>().getValue(0, 0));
    EXPECT_EQ(nullptr, ZELMatrix<char*>().getValue(1, 1));
    EXPECT_STREQ("", ZELMatrix0<IString>().getValue(0, 0).c_str());
    ZELMatrix<double> m;
    EXPECT_EQ(0, m.getNbRows());
    EXPECT_EQ(1, m.getBase());
    EXPECT_EQ(0, ZELMatrix0<double>().getBase());
}

TEST(TextMatrix, LongMatrixSavesItsTextFormAndReadsItBack) {
    long status = -1;
    ZELMatrix<long> m(status, 2, 2, 0, 0);
    m.setValue(1, 1, 1);
    m.setValue(1, 2, 2);
    m.setValue(2, 1, 3);
    m.setValue(2, 2, 4);
    std::ostringstream out;
    // The locale object takes ownership of the facet, so the test must not delete it.
    out.imbue(std::locale(out.getloc(), new CommaPunct));
    m.save(out);
    EXPECT_EQ("2 2 0\r\n1 2 3 4\r\n", out.str());

    // The extra line stands for whatever follows a matrix in a larger stream; it must still be
    // there after the read.
    std::istringstream in(out.str() + "next\r\n");
    ZELMatrix<long> back(status, in);
    ASSERT_EQ(0, status);
    EXPECT_EQ(2, back.getNbRows());
    EXPECT_EQ(2, back.getNbColumns());
    EXPECT_EQ(0, back.isSymmetrical());
    for (long r = 1; r <= 2; ++r) {
        // Elements are stored row by row, so 1 2 3 4 means (1,1), (1,2), (2,1), (2,2).
        for (long c = 1; c <= 2; ++c) EXPECT_EQ(m.getValue(r, c), back.getValue(r, c));
    }
    std::string rest;
    std::getline(in, rest);
    // getline drops only the LF, which is why the CR is still part of the text.
    EXPECT_EQ("next\r", rest);   // the reader stops right after the element line
}

TEST(TextMatrix, DoublesAreWrittenInTheCConventionAtTheStreamPrecision) {
    long status = -1;
    ZELMatrix0<double> m(status, 1, 3, 0.0, 0);
    m.setValue(0, 0, 1234.56789);
    m.setValue(0, 1, -0.5);
    m.setValue(0, 2, 1e-9);
    std::ostringstream out;
    out.imbue(std::locale(out.getloc(), new CommaPunct));
    m.save(out);
    // A stream's default precision is six significant digits, so 1234.56789 is rounded to 1234.57.
    // Written through the stream's own locale it would read 1.234,57.
    EXPECT_EQ("1 3 0\r\n1234.57 -0.5 1e-09\r\n", out.str());

    m.setValue(0, 1, -HUGE_VAL);   // what the writer writes reads back
    m.setValue(0, 2, std::nan(""));
    std::ostringstream special;
    m.save(special);
    EXPECT_EQ("1 3 0\r\n1234.57 -inf nan\r\n", special.str());
    std::istringstream specialIn(special.str());
    ZELMatrix0<double> specialBack;
    ASSERT_EQ(0, specialBack.load(specialIn));
    EXPECT_EQ(-HUGE_VAL, specialBack.getValue(0, 1));
    // NaN compares unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(specialBack.getValue(0, 2)));
    m.setValue(0, 1, -0.5);
    m.setValue(0, 2, 1e-9);

    std::ostringstream precise;
    // Six digits would read back as 1234.57; sixteen are enough to restore both values compared
    // below exactly.
    precise.precision(16);
    m.save(precise);
    std::istringstream in(precise.str());
    // Reading must ignore the locale as well: under this facet the point in 1234.56789 would be a
    // thousands separator instead of the decimal mark.
    in.imbue(std::locale(in.getloc(), new CommaPunct));
    ZELMatrix0<double> back;
    ASSERT_EQ(0, back.load(in));
    EXPECT_EQ(1234.56789, back.getValue(0, 0));
    EXPECT_EQ(1e-9, back.getValue(0, 2));
}

// Text elements may contain blanks, as "south east" does, so a blank cannot separate them as it
// does numbers; the line end does. The char* and IString forms must produce identical text.
TEST(TextMatrix, TextMatrixOfTwoRowsHasOneLinePerElement) {
    long status = -1;
    char first[] = "north";
    char second[] = "south east";
    ZELMatrix<char*> texts(status, 2, 1, nullptr, 0);
    texts.setValue(1, 1, first);
    texts.setValue(2, 1, second);
    std::ostringstream out;
    texts.save(out);
    EXPECT_EQ("2 1 0\r\nnorth\r\nsouth east\r\n", out.str());

    std::istringstream in(out.str());
    ZELMatrix<char*> back;
    ASSERT_EQ(0, back.load(in));
    EXPECT_STREQ("north", back.getValue(1, 1));
    EXPECT_STREQ("south east", back.getValue(2, 1));
    // The matrix does not free these arrays when it is destroyed. Leaving out the deletes would
    // leak them, and a matrix that freed them itself would free them twice.
    delete[] back.getValue(1, 1);   // the texts read are the caller's
    delete[] back.getValue(2, 1);

    ZELMatrix0<IString> strings(status, 2, 1, IString("none"), 0);
    strings.setValue(0, 0, IString("north"));
    strings.setValue(1, 0, IString("south east"));
    std::ostringstream out2;
    strings.save(out2);
    EXPECT_EQ(out.str(), out2.str());
    std::istringstream in2("2 1 0\nnorth\r\nsouth east\n");   // LF and CR LF mixed
    ZELMatrix0<IString> back2;
    ASSERT_EQ(0, back2.load(in2));
    EXPECT_STREQ("north", back2.getValue(0, 0).c_str());
    EXPECT_STREQ("south east", back2.getValue(1, 0).c_str());
}

// 0 x 0 is refused by the sized constructor but accepted from text, because it is what an empty
// matrix writes. The blank element line belongs to the form and must be consumed, or the next read
// would see it instead of "after".
TEST(TextMatrix, EmptyMatrixRoundTrips) {
    ZELMatrix<double> empty;
    std::ostringstream out;
    empty.save(out);
    EXPECT_EQ("0 0 0\r\n\r\n", out.str());
    std::istringstream in(out.str() + "after\r\n");
    long status = -1;
    ZELMatrix<double> back(status, in);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0, back.getNbRows());
    EXPECT_FALSE(back.hasElements());
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ("after\r", rest);

    ZELMatrix0<IString> emptyTexts;
    std::ostringstream textOut;
    emptyTexts.save(textOut);
    std::istringstream textIn(textOut.str());
    EXPECT_EQ(0, ZELMatrix0<IString>().load(textIn));
}

// Copy and assignment keep base, default, flag, dimensions and elements.
template <class T>
struct Values;
template <>
struct Values<double> {
    // In each specialisation def() and a() must differ, otherwise a lost element could not be told
    // from a kept one.
    static double def() { return 0.25; }
    static double a() { return 1.5; }
    static bool same(double x, double y) { return x == y; }
};
template <>
struct Values<long> {
    static long def() { return 7; }
    static long a() { return 42; }
    static bool same(long x, long y) { return x == y; }
};
template <>
struct Values<char*> {
    // The static array gives the same address on every call, which the pointer comparison in
    // same() relies on.
    static char* def() { static char t[] = "none"; return t; }
    static char* a() { static char t[] = "some"; return t; }
    static bool same(char* x, char* y) { return x == y; }   // pointers are copied
};
template <>
struct Values<IString> {
    static IString def() { return IString("none"); }
    static IString a() { return IString("some"); }
    static bool same(const IString& x, const IString& y) { return x == y; }
};

template <class T>
class TextMatrixCopy : public ::testing::Test {};
using ElementTypes = ::testing::Types<double, long, char*, IString>;
TYPED_TEST_SUITE(TextMatrixCopy, ElementTypes);

// The matrix is symmetrical and set only at (0,1), so finding the value at (1,0) of a copy shows
// that flag and elements both came across. The position (5,5) is outside and shows that the
// default did.
TYPED_TEST(TextMatrixCopy, CopyAndAssignmentCopyEverything) {
    using V = Values<TypeParam>;
    long status = -1;
    ZELMatrix0<TypeParam> m(status, 2, 2, V::def(), 1);
    ASSERT_EQ(0, status);
    m.setValue(0, 1, V::a());
    ZELMatrix0<TypeParam> copy(m);
    // Starting from a default-constructed matrix makes the assignment replace dimensions, flag and
    // default, not just the elements.
    ZELMatrix0<TypeParam> assigned;
    assigned = m;
    for (const ZELMatrix0<TypeParam>* c : {&copy, &assigned}) {
        EXPECT_EQ(2, c->getNbRows());
        EXPECT_EQ(2, c->getNbColumns());
        EXPECT_EQ(1, c->isSymmetrical());
        EXPECT_EQ(0, c->getBase());
        EXPECT_TRUE(V::same(V::a(), c->getValue(1, 0)));
        EXPECT_TRUE(V::same(V::def(), c->getValue(0, 0)));
        EXPECT_TRUE(V::same(V::def(), c->getValue(5, 5)));
    }
    m.setValue(0, 0, V::a());   // the copies have storage of their own
    EXPECT_TRUE(V::same(V::def(), copy.getValue(0, 0)));
    ZELMatrix0<TypeParam>& same = assigned;
    // An assignment that released its own elements before copying would lose them here.
    assigned = same;   // self-assignment keeps the elements
    EXPECT_TRUE(V::same(V::a(), assigned.getValue(0, 1)));
    ZELMatrix<TypeParam> empty;
    ZELMatrix<TypeParam> assignedEmpty(status, 1, 1, V::a(), 0);
    // Assigning an empty matrix must also drop the elements already held.
    assignedEmpty = empty;
    EXPECT_EQ(0, assignedEmpty.getNbRows());
    EXPECT_FALSE(assignedEmpty.hasElements());
}

// Damaged texts are refused, the matrix left empty and nothing allocated
// beyond what the input held (ASan and LSan watch the text cases).
TEST(TextMatrix, DamagedTextIsRefusedAndLeavesTheMatrixEmpty) {
    // Dimension errors keep the statuses of the sized constructor, while unreadable or
    // insufficient text gives 1035. An overflowing count is 1035 here too, not 1003: 4000000000
    // squared is 1.6e19, above the 64-bit limit of about 9.2e18.
    struct Case { const char* text; long status; } cases[] = {
        {"-2 2 0\r\n1 2 3 4\r\n", 1030},
        {"0 2 0\r\n1 2\r\n", 1030},
        {"2 -1 0\r\n1 2\r\n", 1031},
        {"2 0 0\r\n\r\n", 1031},
        {"2 3 1\r\n1 2 3 4 5 6\r\n", 1034},
        {"4000000000 4000000000 0\r\n1 2\r\n", 1035},             // the count overflows
        {"9223372036854775807 2 0\r\n1\r\n", 1035},
        {"100000 100000 0\r\n1 2 3\r\n", 1035},                   // far more than the input holds
        {"2 2 0\r\n1 2 3\r\n", 1035},                             // a cut element line
        {"2 2 0\r\n1 2 x 4\r\n", 1035},                           // not a number
        {"2 2 0\r\n1 2 3,5 4\r\n", 1035},                         // a comma is no decimal mark
        {"2 x 0\r\n1 2\r\n", 1035},
        {"", 1035},
        {"2 2 0", 1035},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        long status = -1;
        ZELMatrix<double> m(status, in);
        EXPECT_EQ(c.status, status) << c.text;
        EXPECT_EQ(0, m.getNbRows()) << c.text;
        EXPECT_FALSE(m.hasElements()) << c.text;

        std::istringstream in2(c.text);
        ZELMatrix0<char*> texts;
        long textStatus = texts.load(in2);
        // A text element need not be a number, so the 1035 cases written for doubles are not
        // compared; the dimension errors do not depend on the element type.
        if (c.status != 1035) {
            EXPECT_EQ(c.status, textStatus) << c.text;
        }
        EXPECT_FALSE(texts.hasElements() && textStatus != 0) << c.text;
        // Should a text load succeed, its strings belong to the caller and are freed here. After a
        // failure there are no rows and the loop does nothing.
        for (long r = 0; r < texts.getNbRows(); ++r) {
            for (long col = 0; col < texts.getNbColumns(); ++col) delete[] texts.getValue(r, col);
        }
    }
    // A text matrix whose input ends before its last line frees the lines read.
    std::istringstream cut("3 1 0\r\none\r\ntwo\r\n");
    ZELMatrix0<char*> texts;
    EXPECT_EQ(1035, texts.load(cut));
    EXPECT_EQ(0, texts.getNbRows());

    // A failing load empties a matrix that held elements.
    long status = -1;
    ZELMatrix0<long> held(status, 2, 2, 0, 0);
    // Two of the four announced numbers are missing, so the failure comes only after the
    // dimensions were accepted.
    std::istringstream bad("2 2 0\n1 2\n");
    EXPECT_EQ(1035, held.load(bad));
    EXPECT_FALSE(held.hasElements());
}

TEST(TextMatrix, ReadsLFAndCRLFAlike) {
    // Besides the line ends, the variants split the elements over two lines, add a trailing blank
    // and omit the final line end. All of them mean the rows 1 2 and 2 4.
    for (const char* text : {"2 2 1\n1 2 2 4\n", "2 2 1\r\n1 2 2 4\r\n", "2 2 1\r\n1 2\r\n2 4 \r\n", "2 2 1\n1 2 2 4"}) {
        std::istringstream in(text);
        ZELMatrix0<long> m;
        ASSERT_EQ(0, m.load(in)) << text;
        EXPECT_EQ(1, m.isSymmetrical());
        EXPECT_EQ(2, m.getValue(1, 0)) << text;
        EXPECT_EQ(4, m.getValue(1, 1)) << text;
        // Checking eof() first covers the text without a final line end, where reading the last
        // number may already have reached the end.
        EXPECT_TRUE(in.eof() || in.peek() == std::char_traits<char>::eof()) << text;
    }
}

TEST(TextMatrix, PrintWritesOneDiagnostic) {
    long status = -1;
    ZELMatrix<double> m(status, 2, 2, 0.125, 0);
    m.setValue(2, 1, -3.0);
    ZELDiagnosticCapture capture;
    m.print();
    // The whole matrix goes out as a single diagnostic, not one for each row.
    EXPECT_EQ(1, capture.count());
    // Doubles are printed with four decimals and a tab after every element, the last one included;
    // cells never set show the default, 0.1250.
    EXPECT_EQ("\nA matrix of order 2 x 2 :\n\n0.1250\t0.1250\t\n-3.0000\t0.1250\t\n", capture.text());
    capture.clear();
    ZELMatrix0<IString> texts(status, 1, 2, IString("a"), 0);
    // The layout is the same as print() gives, with the texts in place of the numbers.
    texts.show_self();
    EXPECT_EQ("\nA matrix of order 1 x 2 :\n\na\ta\t\n", capture.text());
}

}  // namespace zel_matrix_test
