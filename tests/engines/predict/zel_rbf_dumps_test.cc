// tests/engines/predict/zel_rbf_dumps_test.cc
// The training code's diagnostic dumps and bounded number texts.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "engines/predict/zel_rbf_dumps.h"
#include "kernel/foundation/zel_diagnostics.h"

namespace zel_rbf_dumps_test {

// Pins down the exact text of the diagnostic dumps and the limits of the two number formatters.
// The formatters write into a caller's buffer and are checked with sizes that cut the text. The
// dumps are read back through a capture, which also counts them, so that a dump split into several
// messages would fail.
const std::string kStars(78, '*');

TEST(RBFDumps, NumberTextsStayInTheirBuffer) {
    char small[8];
    EXPECT_STREQ("-42", zelRBFIntText(-42, small, sizeof small));
    // Eight bytes hold seven characters and the terminator, so longer texts are cut to their first
    // seven.
    EXPECT_STREQ("2.500", zelRBFRealText(2.5, small, sizeof small));
    // "%.3f" of the largest double needs some 310 characters.
    EXPECT_STREQ("1797693", zelRBFRealText(DBL_MAX, small, sizeof small));
    // With a size of 1 only the terminator fits, and it replaces the x.
    char one[1] = {'x'};
    EXPECT_STREQ("", zelRBFRealText(1.0, one, 1));
}

TEST(RBFDumps, EachDumpIsOneTextBetweenBanners) {
    int ints[20];
    double doubles[20];
    for (int i = 0; i < 20; ++i) {
        // Element 1 is -1 so that the hexadecimal row shows a negative number as 0xffffffff;
        // element 2 is 32, or 0x20.
        ints[i] = i == 1 ? -1 : i * 16;
        doubles[i] = i / 4.0;
    }
    ZELDiagnosticCapture capture;
    zelRBFDumpInts(ints);
    EXPECT_EQ(1, capture.count());
    const std::string& text = capture.text();
    // 81 characters are one newline, 78 stars and two newlines; the closing 79 are the stars and
    // one newline.
    EXPECT_EQ("\n" + kStars + "\n\n", text.substr(0, 81));
    EXPECT_EQ(kStars + "\n", text.substr(text.size() - 79));
    EXPECT_NE(std::string::npos, text.find("           0\t           1\t           2\t           3\t           4\n"));
    EXPECT_NE(std::string::npos, text.find("         0x0\t  0xffffffff\t        0x20"));
    EXPECT_NE(std::string::npos, text.find("           0\t          -1\t          32"));
    // Five columns to a row: the 20 elements end with the row that starts at index 15.
    EXPECT_NE(std::string::npos, text.find("\n\n          15\t          16"));
    capture.clear();
    zelRBFDumpDoubles(doubles);
    EXPECT_EQ(1, capture.count());
    EXPECT_NE(std::string::npos, capture.text().find("    0.000000\t    0.250000\t    0.500000"));
    capture.clear();
    // Room for 4 with one element added, so the dump has to tell the number of elements from the
    // size.
    ZELArray<char*> names(nullptr, 4);
    names.addAsLast(const_cast<char*>("x"));
    zelRBFDumpStrings(names);
    EXPECT_NE(std::string::npos,
              capture.text().find("\n\tNumber of Elements :\t\t1\n\tSize of Array :\t\t\t4\n\n\t0 : x\n"));
}

}  // namespace zel_rbf_dumps_test
