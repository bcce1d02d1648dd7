// Strict conversion of old-file texts and the control characters XML cannot
// carry.
#include "kernel/foundation/zel_strict_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/foundation/zel_string.h"

namespace zel_strict_text_test {

// Lets unique_ptr give a converter back through ZELString::deleteConverter, even when an assertion
// leaves the test early.
struct ConverterCloser {
    void operator()(UConverter* c) const { ZELString::deleteConverter(c); }
};

TEST(StrictText, RefusesBytesThatAreNoTextInsteadOfSubstituting) {
    std::unique_ptr<UConverter, ConverterCloser> utf8(ZELString::createConverter(1208));
    std::unique_ptr<UConverter, ConverterCloser> latin1(ZELString::createConverter(819));
    ASSERT_TRUE(utf8 && latin1);
    struct Case {
        UConverter* cnv;
        // A std::string carries its length, so the case with an embedded NUL is not cut after the
        // a.
        std::string bytes;
        bool converts;
        std::u16string units;
    } cases[] = {
        {utf8.get(), "", true, u""},
        {utf8.get(), "s\xC3\xAD", true, u"s\u00ED"},
        {utf8.get(), "s\xED", false, u""},            // Latin-1 byte in UTF-8
        {utf8.get(), "ab\xC3", false, u""},           // cut sequence at the end
        {latin1.get(), "s\xED", true, u"s\u00ED"},
        {utf8.get(), std::string("a\0b", 3), true, std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        std::u16string units;
        EXPECT_EQ(c.converts, zelStrictToUnits(*c.cnv, c.bytes, units)) << c.bytes;
        // The output is compared only after a success; what a refused conversion leaves in it is
        // not tested.
        if (c.converts) {
            EXPECT_EQ(c.units, units) << c.bytes;
        }
    }
    // The converter's own callback is back: a lenient conversion substitutes.
    UErrorCode status = U_ZERO_ERROR;
    UChar out[8];
    // The s gives one unit and the incomplete sequence 0xED one substitute, hence 2. A callback
    // that still stopped at bad bytes would leave a failure in status.
    const int32_t n = ucnv_toUChars(utf8.get(), out, 8, "s\xED", 2, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(2, n);
}

TEST(StrictText, FindsTheFirstControlCharacter) {
    struct Case {
        std::u16string units;
        bool whiteSpace;
        // The value of the first control unit, not its index: the tab in a\tb sits at index 1 but
        // yields 9. With whiteSpace true, tab, CR and LF pass, while 0 and 31 are still reported;
        // -1 means none.
        int control;
    } cases[] = {
        {u"plain", false, -1}, {u"a\tb", true, -1}, {u"a\tb", false, 9},
        {u"a\r\nb", true, -1}, {std::u16string(u"a\0b", 3), true, 0}, {u"a\x1f", true, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(c.control, zelFirstControlUnit(c.units, c.whiteSpace));
}

}  // namespace zel_strict_text_test
