// Tests of the result getters, run as the database runs them.
#include "udf/zel_result_getters.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_msg.h"
#include "platform/nbx/nbx_driver.h"
#include "tests/udf/zel_udf_test_util.h"

namespace zel_result_getters_test {

// The getters share one shape and differ only in the result type T. Unlike the import functions
// they take no dbinfo, so a call ends with the message buffer.
template <class T>
using Getter = void (*)(const char*, T*, const sqludf_nullind*, sqludf_nullind*, char*, const char*,
                        const char*, char*);
using NumberGetter = Getter<double>;
using IntegerGetter = Getter<int32_t>;

template <class T>
struct Outcome {
    // For the text getter the result is found in this record, as its buffer belongs to the frame;
    // value then keeps its start value.
    NBXCallRecord call;
    // Starts at -1 so that a getter that stores nothing is noticed: the tables expect 0 beside a
    // null result, and that 0 has to come from the getter.
    T value = -1;   // the typed result (the text result is in call.result)
};

// One call through the driver, which checks the SQLSTATE and message
// buffers and the text result for writes past their ends.
template <class T>
Outcome<T> call(Getter<T> getter, const char* input, sqludf_nullind inputIndicator = 0) {
    NBXCallFrame frame(NBX_GETTER_TEXT_SIZE);
    Outcome<T> out;
    out.call = nbxRunOneCall(frame, {inputIndicator}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                          sqludf_call_type, int) {
        T* result = &out.value;
        // The text goes into the frame's buffer, whose end the driver watches. The branch is
        // resolved at compile time because a char pointer could not be assigned to the double or
        // int32_t pointer of the other getters.
        if constexpr (std::is_same_v<T, char>) result = f.result();
        getter(input, result, ind, &f.resultIndicator, f.sqlstate(), f.functionName, f.specificName,
               f.message());
    });
    return out;
}

// The wrappers fix T, so a test can pass a getter and a text without spelling out the template
// argument.
Outcome<char> callText(const char* input, sqludf_nullind inputIndicator = 0) {
    return call<char>(udf_getPredClass, input, inputIndicator);
}
Outcome<double> callNumber(NumberGetter getter, const char* input, sqludf_nullind inputIndicator = 0) {
    return call<double>(getter, input, inputIndicator);
}
Outcome<int32_t> callInteger(IntegerGetter getter, const char* input, sqludf_nullind inputIndicator = 0) {
    return call<int32_t>(getter, input, inputIndicator);
}

// Has only the first cluster, for the cases where the getters of the second one must give null.
const char* kCluster = "<ClusID1>3</ClusID1><Score1>0.5</Score1>";
// Holds an element for each getter, with a different value in each, so a getter that reads the
// wrong element gives a wrong number and does not pass by chance.
const char* kAll =
    "<ClassID>yes</ClassID><Confidence>0.75</Confidence><ClusID1>4</ClusID1><Score1>0.5</Score1>"
    "<ClusID2>-2</ClusID2><Score2>0.25</Score2><Conf>0.8</Conf><predVal>1e+20</predVal>"
    "<loQLabel>-1.5</loQLabel><hiQLabel>2.5</hiQLabel><RegionID>7</RegionID>";

TEST(ResultGetters, ReadTheirNumbersOrGiveNull) {
    // A number counts only when the whole content is numeric: "0.5x" is null, not 0.5, while
    // blanks around 2.5 are allowed. A missing end tag is tolerated, so "<predVal>1.5" gives 1.5.
    // The row with both Confidence and Conf shows that a tag is matched by its full name: Conf
    // gives 0.5, not the 0.9 before it.
    struct Case {
        NumberGetter getter;
        const char* input;
        sqludf_nullind indicator;
        double value;
    } cases[] = {
        {udf_getClassifConf, kAll, 0, 0.75},
        {udf_getClusterScore, kAll, 0, 0.5},
        {udf_getClusterScore2, kAll, 0, 0.25},
        {udf_getClusterConf, kAll, 0, 0.8},
        {udf_getPredValue, kAll, 0, 1e20},
        {udf_getLowerQuant, kAll, 0, -1.5},
        {udf_getUpperQuant, kAll, 0, 2.5},
        {udf_getClassifConf, "<Confidence>abc</Confidence>", -1, 0},
        {udf_getClassifConf, "<Confidence>0.5x</Confidence>", -1, 0},
        {udf_getClassifConf, "<Confidence></Confidence>", -1, 0},
        {udf_getClusterConf, "<Conf/>", -1, 0},
        {udf_getClusterConf, "<Confidence>0.9</Confidence><Conf>0.5</Conf>", 0, 0.5},
        {udf_getPredValue, "<predVal>1.5", 0, 1.5},
        {udf_getPredValue, "<predVal> 2.5 </predVal>", 0, 2.5},
        {udf_getPredValue, "", -1, 0},
        {udf_getClusterScore2, kCluster, -1, 0},
    };
    for (const Case& c : cases) {
        Outcome o = callNumber(c.getter, c.input);
        EXPECT_EQ("", o.call.fault) << c.input;
        EXPECT_EQ(c.indicator, o.call.resultIndicator) << c.input;
        EXPECT_DOUBLE_EQ(c.value, o.value) << c.input;
        // Content that cannot be read is a null result and not an error, so the SQLSTATE stays
        // 00000 for the null rows too.
        EXPECT_EQ("00000", o.call.sqlstate) << c.input;
    }
}

TEST(ResultGetters, ReadTheLeadingIntegerClampedToThirtyTwoBits) {
    // Integers are read more leniently than the other numbers: leading blanks and a sign are
    // skipped over, digits are taken up to the first other character, and text without digits
    // gives 0, not null. Thus " -7x" gives -7 and "abc" gives 0, while an empty element is null.
    // 99999999999 is clamped to 2147483647. The smallest value is written as -2147483647 - 1
    // because 2147483648 does not fit a 32-bit int.
    struct Case {
        IntegerGetter getter;
        const char* input;
        sqludf_nullind indicator;
        int32_t value;
    } cases[] = {
        {udf_getClusterId, kCluster, 0, 3},
        {udf_getClusterId2, kCluster, -1, 0},
        {udf_getClusterId2, kAll, 0, -2},
        {udf_getRegionId, kAll, 0, 7},
        {udf_getRegionId, "<RegionID>abc</RegionID>", 0, 0},
        {udf_getRegionId, "<RegionID> -7x</RegionID>", 0, -7},
        {udf_getRegionId, "<RegionID>\t+12</RegionID>", 0, 12},
        {udf_getRegionId, "<RegionID>2147483647</RegionID>", 0, 2147483647},
        {udf_getRegionId, "<RegionID>99999999999</RegionID>", 0, 2147483647},
        {udf_getRegionId, "<RegionID>-2147483648</RegionID>", 0, -2147483647 - 1},
        {udf_getRegionId, "<RegionID>-99999999999999999999999</RegionID>", 0, -2147483647 - 1},
        {udf_getRegionId, "<RegionID/>", -1, 0},
    };
    for (const Case& c : cases) {
        Outcome o = callInteger(c.getter, c.input);
        EXPECT_EQ("", o.call.fault) << c.input;
        EXPECT_EQ(c.indicator, o.call.resultIndicator) << c.input;
        EXPECT_EQ(c.value, o.value) << c.input;
    }
}

TEST(ResultGetters, NullInputGivesANullResultOfEveryGetter) {
    for (NumberGetter g : {udf_getClassifConf, udf_getPredValue, udf_getUpperQuant, udf_getLowerQuant,
                           udf_getClusterScore, udf_getClusterScore2, udf_getClusterConf}) {
        // The text is a good one, so the null result can only come from the indicator. The value
        // must be 0 even so.
        Outcome o = callNumber(g, kAll, -1);
        EXPECT_EQ(-1, o.call.resultIndicator);
        EXPECT_EQ(0.0, o.value);
        // The reverse case: the indicator says not null but the pointer is null. The getter has to
        // check both before it reads.
        EXPECT_EQ(-1, callNumber(g, nullptr, 0).call.resultIndicator);
    }
    for (IntegerGetter g : {udf_getRegionId, udf_getClusterId, udf_getClusterId2}) {
        Outcome o = callInteger(g, kAll, -1);
        EXPECT_EQ(-1, o.call.resultIndicator);
        EXPECT_EQ(0, o.value);
    }
    Outcome text = callText(kAll, -1);
    EXPECT_EQ(-1, text.call.resultIndicator);
    EXPECT_EQ("", text.call.result);
    EXPECT_EQ("", text.call.fault);
}

// Built on UdfTest because the test reads the error log; the tests above need no fixture.
class ResultGettersReport : public UdfTest {};

TEST_F(ResultGettersReport, ReturnTheClassTextWholeOrReport38919) {
    // The class text itself contains a "<". It has to be read up to its end tag and not just to
    // the next angle bracket, which would give "a".
    Outcome o = callText("<ClassID>a<b</ClassID><Confidence>1</Confidence>");
    EXPECT_EQ(0, o.call.resultIndicator);
    EXPECT_EQ("a<b", o.call.result);
    EXPECT_EQ("00000", o.call.sqlstate);

    // The longest text that fits. It must come back whole, with the terminator still inside the
    // buffer.
    const std::string fits = "<ClassID>" + std::string(NBX_GETTER_TEXT_LEN, 'x') + "</ClassID>";
    o = callText(fits.c_str());
    EXPECT_EQ("", o.call.fault);
    EXPECT_EQ(0, o.call.resultIndicator);
    EXPECT_EQ(std::string(NBX_GETTER_TEXT_LEN, 'x'), o.call.result);

    // One character more must not be cut to fit: the result is null and empty, and the message
    // names both the length found and the length allowed.
    const std::string tooLong = "<ClassID>" + std::string(NBX_GETTER_TEXT_LEN + 1, 'x') + "</ClassID>";
    o = callText(tooLong.c_str());
    EXPECT_EQ("", o.call.fault);
    EXPECT_EQ(-1, o.call.resultIndicator);
    EXPECT_EQ("", o.call.result);
    EXPECT_EQ("38919", o.call.sqlstate);
    EXPECT_NE(std::string::npos, o.call.message.find("4001")) << o.call.message;
    EXPECT_NE(std::string::npos, o.call.message.find("4000")) << o.call.message;
    EXPECT_EQ(38919, ZELMsg::getLastMessageNumber());
    // The trace level is 0 here, so the entry found in the error log next does not depend on
    // tracing being switched on.
    EXPECT_EQ(0, ZELMsg::cvTraceLevel.load());
    EXPECT_NE(std::string::npos, readFile(errorLog()).find("38919")) << readFile(errorLog());
    ZELMsg::exit();

    // An absent element gives a null result as well, now without a text that was too long.
    o = callText("<Confidence>1</Confidence>");
    EXPECT_EQ(-1, o.call.resultIndicator);
    EXPECT_EQ("", o.call.result);
}

// Feeds unfinished tags, nested tags and odd numbers to the getters. For most of them only the
// driver's fault check counts, that nothing was written past a buffer; which value comes back is
// left open.
TEST(ResultGetters, SurviveMalformedText) {
    const char* texts[] = {"<", "<ClassID", "<ClassID>", "</ClassID>", "<ClassID/", "<<<<>>>>",
                           "<ClassID><ClassID><ClassID>", "<RegionID>-", "<Conf>1e99999</Conf>",
                           "<Score1>nan</Score1>", "<predVal>--1</predVal>"};
    for (const char* t : texts) {
        EXPECT_EQ("", callText(t).call.fault) << t;
        for (NumberGetter g : {udf_getClassifConf, udf_getPredValue, udf_getClusterScore,
                               udf_getClusterConf}) {
            EXPECT_EQ("", callNumber(g, t).call.fault) << t;
        }
        EXPECT_EQ("", callInteger(udf_getRegionId, t).call.fault) << t;
    }
    // A sign without digits follows the rule for integers above: the element has content, so the
    // result is not null.
    EXPECT_EQ(0, callInteger(udf_getRegionId, "<RegionID>-").call.resultIndicator);
}

}  // namespace zel_result_getters_test
