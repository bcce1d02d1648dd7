/*
 * Calls the built-in functions directly, state by state, and checks the registries that find
 * functions by name and the probe for a user-function program. A function is opened, called once
 * per record, may be told that a record was rejected or the input rewound, and is closed; result,
 * width and context are the caller's variables and carry everything between calls. Two tables
 * cover functions that need no context, while the moving average has tests of its own because it
 * remembers earlier values. Registered functions stay for the life of the process, so the tests
 * that count them or need a first probe run in a child process.
 */
#include "kernel/params/zel_function.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_function_test {

// NaN is unequal to itself, so expected results of this kind are compared through same().
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// An argument: a number or a text, valid or missing, with a display width.
struct Arg {
    char kind;          // 'r' number, 's' text
    double number;
    const char* text;
    // A missing argument keeps its value, because some functions still use it: abs of a missing -3
    // gives 3 but returns 0.
    int valid;
    long width;
};
Arg R(double v, long width = 5) { return {'r', v, nullptr, 1, width}; }
Arg RM(double v, long width = 5) { return {'r', v, nullptr, 0, width}; }   // missing
Arg T(const char* t, long width = 5) { return {'s', 0, t, 1, width}; }
Arg TM(const char* t, long width = 5) { return {'s', 0, t, 0, width}; }    // missing

// Argument fields made from Args; their values and validity can change.
struct Fields {
    // Owns the fields; raw holds the same addresses in the same order, in the form the functions
    // take. The fields themselves stay where they are when either vector grows.
    std::vector<std::unique_ptr<ZELField>> owned;
    std::vector<ZELField*> raw;
    explicit Fields(const std::vector<Arg>& args) {
        for (const Arg& a : args) {
            if (a.kind == 'r') {
                auto* f = new ZELNumericField("r", a.width, ZEL_CONTINUOUS);
                f->value = a.number;
                f->validity = a.valid;
                // Cleared because a test may mark the field as missing, now or between two calls.
                f->allValuesValid = 0;
                owned.emplace_back(f);
            } else {
                auto* f = new ZELCategoricalField("s", a.width, ZEL_CATEGORICAL);
                f->value = a.text;   // may be longer than the width
                f->validity = a.valid;
                f->allValuesValid = 0;
                owned.emplace_back(f);
            }
            raw.push_back(owned.back().get());
        }
    }
    // Without arguments the functions get a null pointer and a count of 0, as in the "of nothing"
    // cases.
    ZELField** data() { return raw.empty() ? nullptr : raw.data(); }
    long count() const { return static_cast<long>(raw.size()); }
    // The cast is not checked, so the index must be that of a field made with R or RM.
    void setNumber(size_t i, double v, int valid) {
        auto* f = static_cast<ZELNumericField*>(raw[i]);
        f->value = v;
        f->validity = valid;
    }
};

// The difference allowed is 1e-12 up to a size of 1 and grows with the expected value above that,
// so 1e-10 for 100. Infinities are compared directly, since infinity minus infinity is NaN and
// would fail the last test.
bool same(double expected, double actual) {
    if (std::isnan(expected)) return std::isnan(actual);
    if (std::isinf(expected)) return expected == actual;
    return std::fabs(expected - actual) <= 1e-12 * std::max(1.0, std::fabs(expected));
}

// What one real function does over the five states.
struct RealCase {
    const char* what;
    ZELRealFunctionPtr f;
    std::vector<Arg> args;
    long width;          // after state 0, starting from 0
    // Checked for missing results too, so a function has to write its result even when it returns
    // 0.
    double result;       // after state 1
    int valid;
    int other;           // returned in states 0, 2, 3 and 4
};

TEST(RealBuiltins, WidthResultValidityAndReturnsOfEveryState) {
    // The expected widths of a sum are the widest argument plus the digits of the count: 5 + 1 for
    // two arguments, 5 + 2 for these twelve, and 0 + 1 for none. Twelve times 99999 is 1199988,
    // which has seven digits.
    std::vector<Arg> twelve(12, R(1, 5));
    // The rows fix how missing values and edge cases are treated. Min, max and average skip a
    // missing argument, while sum and product become missing through a single one. A square root
    // or logarithm outside its domain gives the argument back as missing, and division by 0 gives
    // 0 as missing, but an exp that overflows is infinite and valid. Halves go to 2 and -2 for 2.5
    // and -2.5. The width of a product is the sum of its arguments' widths, 3 + 4 = 7.
    const RealCase cases[] = {
        {"abs", zelCompFieldABS, {R(-2.5, 7)}, 7, 2.5, 1, 0},
        {"abs of a missing value still transforms", zelCompFieldABS, {RM(-3)}, 5, 3, 0, 0},
        {"round 2.5", zelCompFieldROUND, {R(2.5, 4)}, 4, 2, 1, 0},
        {"round -2.5", zelCompFieldROUND, {R(-2.5)}, 5, -2, 1, 0},
        {"round 2.6", zelCompFieldROUND, {R(2.6)}, 5, 3, 1, 0},
        {"round -0.4", zelCompFieldROUND, {R(-0.4)}, 5, 0, 1, 0},
        {"round of a missing value", zelCompFieldROUND, {RM(-2.5)}, 5, -2, 0, 0},
        {"sqrt 4", zelCompFieldSQRT, {R(4)}, 10, 2, 1, 0},
        {"sqrt 0", zelCompFieldSQRT, {R(0)}, 10, 0, 1, 0},
        {"sqrt -1 keeps the argument", zelCompFieldSQRT, {R(-1)}, 10, -1, 0, 0},
        {"sqrt of a missing value", zelCompFieldSQRT, {RM(9)}, 10, 9, 0, 0},
        {"log e", zelCompFieldLOG, {R(std::exp(1.0))}, 10, 1, 1, 0},
        {"log 0", zelCompFieldLOG, {R(0)}, 10, 0, 0, 0},
        {"log NaN", zelCompFieldLOG, {R(kNaN)}, 10, kNaN, 0, 0},
        {"log10 100", zelCompFieldLOG10, {R(100)}, 10, 2, 1, 0},
        {"log10 0", zelCompFieldLOG10, {R(0)}, 10, 0, 0, 0},
        {"exp 0", zelCompFieldEXP, {R(0)}, 10, 1, 1, 0},
        {"exp 1000 is infinity and valid", zelCompFieldEXP, {R(1000)}, 10, kInf, 1, 0},
        {"exp of a missing value keeps it", zelCompFieldEXP, {RM(1)}, 10, 1, 0, 0},
        {"sin", zelCompFieldSIN, {R(0, 6)}, 9, 0, 1, 0},
        {"cos", zelCompFieldCOS, {R(0, 6)}, 9, 1, 1, 0},
        {"tan", zelCompFieldTAN, {R(0, 6)}, 9, 0, 1, 0},
        {"tan of a missing value", zelCompFieldTAN, {RM(2)}, 8, 2, 0, 0},
        {"equal", zelCompFieldEQ, {R(2), R(2)}, 3, 1, 1, 0},
        {"equal, differing", zelCompFieldEQ, {R(2), R(3)}, 3, 0, 1, 0},
        {"equal, one missing", zelCompFieldEQ, {R(2), RM(2)}, 3, 0, 0, 0},
        {"notEqual", zelCompFieldNEQ, {R(2), R(3)}, 3, 1, 1, 0},
        {"lessOrEqual at the boundary", zelCompFieldLEQ, {R(3), R(3)}, 3, 1, 1, 0},
        {"lessThan at the boundary", zelCompFieldLT, {R(3), R(3)}, 3, 0, 1, 0},
        {"lessThan, first missing", zelCompFieldLT, {RM(1), R(3)}, 3, 0, 0, 0},
        {"subtract", zelCompFieldSUB, {R(5, 4), R(3, 6)}, 6, 2, 1, 0},
        {"subtract, one missing", zelCompFieldSUB, {R(5), RM(3)}, 5, 0, 0, 0},
        {"divide", zelCompFieldDIV, {R(1), R(4)}, 5, 0.25, 1, 0},
        {"divide by 0", zelCompFieldDIV, {R(1), R(0)}, 5, 0, 0, 0},
        {"percent of 1 by 4", zelCompFieldPERCENT, {R(1), R(4)}, 5, 25, 1, 0},
        {"percent by 0", zelCompFieldPERCENT, {R(1), R(0)}, 5, 0, 0, 0},
        {"min skips a missing value", zelCompFieldMIN, {RM(1), R(5, 8), R(3)}, 8, 3, 1, 0},
        {"min of missing values", zelCompFieldMIN, {RM(1), RM(2)}, 5, 0, 0, 0},
        {"min of nothing", zelCompFieldMIN, {}, 0, 0, 0, 0},
        {"max", zelCompFieldMAX, {R(1), R(5), RM(9)}, 5, 5, 1, 0},
        {"sum", zelCompFieldSUM, {R(2), R(3)}, 6, 5, 1, 1},
        {"sum with a missing value", zelCompFieldSUM, {R(2), R(3), RM(4)}, 6, 0, 0, 1},
        {"sum of nothing", zelCompFieldSUM, {}, 1, 0, 1, 1},
        {"sum of 12 arguments of width 5", zelCompFieldSUM, twelve, 7, 12, 1, 1},
        {"average skips a missing value", zelCompFieldAVG, {R(2), RM(9), R(4)}, 5, 3, 1, 0},
        {"average of missing values keeps the last", zelCompFieldAVG, {RM(2), RM(7)}, 5, 7, 0, 0},
        {"product", zelCompFieldPRODUCT, {R(2, 3), R(3, 4)}, 7, 6, 1, 1},
        {"product with a missing value", zelCompFieldPRODUCT, {R(2), RM(3)}, 10, 0, 0, 1},
        {"product of nothing", zelCompFieldPRODUCT, {}, 0, 1, 1, 1},
        {"ifr true", zelCompFieldIFr, {R(1), R(5, 4), R(6, 9)}, 9, 5, 1, 0},
        {"ifr false", zelCompFieldIFr, {R(0), R(5), R(6)}, 5, 6, 1, 0},
        {"ifr missing condition", zelCompFieldIFr, {RM(1), R(5), R(6)}, 5, 0, 0, 0},
        {"ifr chooses a missing value", zelCompFieldIFr, {R(1), RM(5), R(6)}, 5, 5, 0, 0},
        {"ifrValid, condition present", zelCompFieldIFVALIDr, {T("x"), R(5), R(6)}, 5, 5, 1, 0},
        {"ifrValid, condition missing", zelCompFieldIFVALIDr, {TM("x"), R(5), R(6)}, 5, 6, 1, 0},
        {"stringToReal", zelCompFieldSTRINGTOREAL, {T("12.5  ")}, 10, 12.5, 1, 0},
        {"stringToReal of a partial number", zelCompFieldSTRINGTOREAL, {T("12x")}, 10, 0, 0, 0},
        {"stringToReal beyond range", zelCompFieldSTRINGTOREAL, {T("1e999")}, 10, 0, 0, 0},
        {"stringToReal of a blank text", zelCompFieldSTRINGTOREAL, {T("  ")}, 10, 0, 0, 0},
        {"stringToReal of inf", zelCompFieldSTRINGTOREAL, {T("inf")}, 10, 0, 0, 0},
        {"stringToReal of a missing text", zelCompFieldSTRINGTOREAL, {TM("3")}, 10, 0, 0, 0},
        {"stringEqual", zelCompFieldSTREQUAL, {T("ab"), T("ab")}, 3, 1, 1, 0},
        {"stringEqual, differing", zelCompFieldSTREQUAL, {T("ab"), T("abc")}, 3, 0, 1, 0},
        {"stringEqual, one missing", zelCompFieldSTREQUAL, {TM("ab"), T("ab")}, 3, 0, 0, 0},
    };
    for (const RealCase& c : cases) {
        Fields fields(c.args);
        long width = 0;
        void* context = nullptr;
        // No case expects -99, so a result that was not written shows up.
        double result = -99;
        EXPECT_EQ(c.other, c.f(fields.data(), fields.count(), ZEL_COMPUTE_OPENED, result, width, context)) << c.what;
        EXPECT_EQ(c.width, width) << c.what;
        result = -99;
        // Functions may return any nonzero number for a valid result, so the return value is
        // reduced to true or false before it is compared.
        EXPECT_EQ(c.valid, c.f(fields.data(), fields.count(), ZEL_COMPUTE_RECORD, result, width, context) != 0)
            << c.what;
        EXPECT_TRUE(same(c.result, result)) << c.what << ": " << result;
        // Closing comes last, as it does in real use. None of these calls may depend on what the
        // record gave, so one expected return value serves all three.
        for (ZEL_ComputationState s : {ZEL_COMPUTE_REJECTED, ZEL_COMPUTE_REWOUND, ZEL_COMPUTE_CLOSED}) {
            EXPECT_EQ(c.other, c.f(fields.data(), fields.count(), s, result, width, context)) << c.what << " state " << s;
        }
        // These functions need no memory between records and must leave the context alone.
        EXPECT_EQ(nullptr, context) << c.what;
    }
}

// What one text function does over the five states.
struct TextCase {
    const char* what;
    ZELStringFunctionPtr f;
    std::vector<Arg> args;
    long width;          // after state 0, starting from 0
    // For a missing result this is the empty text left by the open, since just one record is
    // computed.
    const char* text;    // after state 1
    int valid;
    int other;           // returned in states 0, 2, 3 and 4
};

TEST(TextBuiltins, WidthTextValidityAndReturnsOfEveryState) {
    // Texts are cut at the width fixed by the open: with widths 2 and 3, ifs gets width 3 and
    // "abcdefgh" becomes "abc". Positions of subString count from 1, so 3 and 2 give "cd", and
    // fractions are dropped, so 2.9 and 1.9 give "b". A length of 10 stops at the end of the text,
    // but a start or length that is missing, NaN or far out of range gives an empty text that is
    // still valid. Just a missing text makes the result missing.
    const TextCase cases[] = {
        {"stringToUpper", zelCompFieldTOUPPER, {T("aBc1", 6)}, 6, "ABC1", 1, 0},
        {"stringToUpper cuts at the width", zelCompFieldTOUPPER, {T("abcdef", 3)}, 3, "ABC", 1, 0},
        {"stringToUpper of a missing text", zelCompFieldTOUPPER, {TM("abc")}, 5, "", 0, 0},
        {"stringToLower", zelCompFieldTOLOWER, {T("AbC")}, 5, "abc", 1, 0},
        {"realToString", zelCompFieldREALTOSTRING, {R(2.5)}, 10, "2.5", 1, 0},
        {"realToString of a large number", zelCompFieldREALTOSTRING, {R(-1.5e300)}, 10, "-1.5e+300", 1, 0},
        {"realToString of a missing value", zelCompFieldREALTOSTRING, {RM(2.5)}, 10, "", 0, 0},
        {"ifs true", zelCompFieldIFs, {R(1), T("yes", 3), T("no", 8)}, 8, "yes", 1, 0},
        {"ifs false", zelCompFieldIFs, {R(0), T("yes"), T("no")}, 5, "no", 1, 0},
        {"ifs missing condition", zelCompFieldIFs, {RM(1), T("yes"), T("no")}, 5, "", 0, 0},
        {"ifs chooses a missing text", zelCompFieldIFs, {R(1), TM("yes"), T("no")}, 5, "", 0, 0},
        {"ifs cuts at the width", zelCompFieldIFs, {R(1), T("abcdefgh", 2), T("no", 3)}, 3, "abc", 1, 0},
        {"ifsValid, condition present", zelCompFieldIFVALIDs, {R(0), T("yes"), T("no")}, 5, "yes", 1, 0},
        {"ifsValid, condition missing", zelCompFieldIFVALIDs, {RM(0), T("yes"), T("no")}, 5, "no", 1, 0},
        {"concat", zelCompFieldCONCAT, {T("ab", 3), T("cd", 4)}, 7, "abcd", 1, 1},
        {"concat with a missing text", zelCompFieldCONCAT, {T("ab"), TM("cd")}, 10, "", 0, 1},
        {"concat of nothing", zelCompFieldCONCAT, {}, 0, "", 1, 1},
        {"concat cuts at the width", zelCompFieldCONCAT, {T("abcd", 2), T("ef", 2)}, 4, "abcd", 1, 1},
        {"subString 3, 2", zelCompFieldSUBSTRING, {T("abcdef", 6), R(3), R(2)}, 6, "cd", 1, 1},
        {"subString 5, 10", zelCompFieldSUBSTRING, {T("abcdef", 6), R(5), R(10)}, 6, "ef", 1, 1},
        {"subString truncates toward 0", zelCompFieldSUBSTRING, {T("abcdef", 6), R(2.9), R(1.9)}, 6, "b", 1, 1},
        {"subString from 0", zelCompFieldSUBSTRING, {T("abcdef", 6), R(0), R(2)}, 6, "", 1, 1},
        {"subString from 7", zelCompFieldSUBSTRING, {T("abcdef", 6), R(7), R(1)}, 6, "", 1, 1},
        {"subString of negative length", zelCompFieldSUBSTRING, {T("abcdef", 6), R(2), R(-1)}, 6, "", 1, 1},
        {"subString missing start", zelCompFieldSUBSTRING, {T("abcdef", 6), RM(2), R(1)}, 6, "", 1, 1},
        {"subString missing length", zelCompFieldSUBSTRING, {T("abcdef", 6), R(2), RM(1)}, 6, "", 1, 1},
        {"subString start NaN", zelCompFieldSUBSTRING, {T("abcdef", 6), R(kNaN), R(1)}, 6, "", 1, 1},
        {"subString length 1e30", zelCompFieldSUBSTRING, {T("abcdef", 6), R(2), R(1e30)}, 6, "", 1, 1},
        {"subString start -1e30", zelCompFieldSUBSTRING, {T("abcdef", 6), R(-1e30), R(2)}, 6, "", 1, 1},
        {"subString of a missing text", zelCompFieldSUBSTRING, {TM("abcdef", 6), R(1), R(2)}, 6, "", 0, 1},
        {"subString cuts at the width", zelCompFieldSUBSTRING, {T("abcdef", 2), R(2), R(4)}, 2, "bc", 1, 1},
    };
    for (const TextCase& c : cases) {
        Fields fields(c.args);
        long width = 0;
        void* context = nullptr;
        // Starts as null, so the open has to provide the buffer that the later calls fill.
        char* result = nullptr;
        EXPECT_EQ(c.other, c.f(fields.data(), fields.count(), ZEL_COMPUTE_OPENED, result, width, context)) << c.what;
        EXPECT_EQ(c.width, width) << c.what;
        ASSERT_NE(nullptr, result) << c.what;
        EXPECT_STREQ("", result) << c.what;   // never uninitialised
        EXPECT_EQ(c.valid, c.f(fields.data(), fields.count(), ZEL_COMPUTE_RECORD, result, width, context) != 0)
            << c.what;
        ASSERT_NE(nullptr, result) << c.what;
        EXPECT_STREQ(c.text, result) << c.what;
        // The length must stay within the width announced by the open, even for arguments longer
        // than their fields.
        EXPECT_LE(static_cast<long>(std::strlen(result)), width) << c.what;
        for (ZEL_ComputationState s : {ZEL_COMPUTE_REJECTED, ZEL_COMPUTE_REWOUND}) {
            EXPECT_EQ(c.other, c.f(fields.data(), fields.count(), s, result, width, context)) << c.what << " state " << s;
            // A rejected record or a rewind leaves the last text as it is.
            EXPECT_STREQ(c.text, result) << c.what << " state " << s;
        }
        EXPECT_EQ(c.other, c.f(fields.data(), fields.count(), ZEL_COMPUTE_CLOSED, result, width, context)) << c.what;
        // Closing releases the buffer and sets the caller's pointer to null, so no stale text can
        // be read afterwards.
        EXPECT_EQ(nullptr, result) << c.what;
        EXPECT_EQ(nullptr, context) << c.what;
    }
}

TEST(TextBuiltins, AMissingArgumentLeavesTheLastValidText) {
    Fields fields({T("abc")});
    long width = 0;
    void* context = nullptr;
    char* result = nullptr;
    zelCompFieldTOUPPER(fields.data(), 1, ZEL_COMPUTE_OPENED, result, width, context);
    EXPECT_EQ(1, zelCompFieldTOUPPER(fields.data(), 1, ZEL_COMPUTE_RECORD, result, width, context));
    // raw points to the same field that owned holds, so the next call sees the change.
    fields.raw[0]->validity = 0;
    EXPECT_EQ(0, zelCompFieldTOUPPER(fields.data(), 1, ZEL_COMPUTE_RECORD, result, width, context));
    // The return value alone says that the result is missing; a caller that ignores it would read
    // the text of the record before.
    EXPECT_STREQ("ABC", result);
    // A second open without a close starts afresh (and frees the old buffer).
    zelCompFieldTOUPPER(fields.data(), 1, ZEL_COMPUTE_OPENED, result, width, context);
    EXPECT_STREQ("", result);
    // The second open made a new buffer, so it needs a close of its own.
    zelCompFieldTOUPPER(fields.data(), 1, ZEL_COMPUTE_CLOSED, result, width, context);
}

// ---- moving average -------------------------------------------------------------------

struct Average {
    // Keeps one moving average open for the life of the object. Argument 0 is the window and
    // argument 1 the series; the values remembered hang on context, so each call must get the same
    // variables.
    Fields fields;
    long width = 0;
    void* context = nullptr;
    double result = 0;
    // The series is 6 wide and the window argument 5, so a width of 6 shows that it is taken from
    // the series.
    explicit Average(Arg window) : fields({window, R(0, 6)}) {
        EXPECT_EQ(1, call(ZEL_COMPUTE_OPENED));
        EXPECT_EQ(6, width);
    }
    // Closing here pairs each open with a close, even when a test stops early.
    ~Average() { call(ZEL_COMPUTE_CLOSED); }
    int call(ZEL_ComputationState s) { return zelCompFieldMOVINGAVERAGE(fields.data(), 2, s, result, width, context); }
    // Puts the value into the series field first and then computes the record, as a reader of
    // input would do. A missing value is passed on with its number.
    double next(double x, int valid = 1) {
        fields.setNumber(1, x, valid);
        EXPECT_EQ(1, call(ZEL_COMPUTE_RECORD));
        return result;
    }
    // Takes back the latest next(), and must get the same value. The result afterwards is the
    // average as it stood before that record.
    double undo(double x) {
        fields.setNumber(1, x, 1);
        EXPECT_EQ(1, call(ZEL_COMPUTE_REJECTED));
        return result;
    }
};

TEST(MovingAverage, WindowOf3OverASeries) {
    Average a(R(3));
    std::vector<double> got;
    // Until three values are there the average is over those read: 1, then 3 / 2 = 1.5, then 6 / 3
    // = 2. The fourth value pushes out the 1, which gives 9 / 3 = 3.
    for (double x : {1, 2, 3, 4}) got.push_back(a.next(x));
    EXPECT_EQ(std::vector<double>({1, 1.5, 2, 3}), got);
}

TEST(MovingAverage, WindowsThatAreNotValidBecome10) {
    // Below 1, missing, NaN, too large and negative: each falls back to a window of 10.
    for (Arg window : {R(0.5), RM(3), R(kNaN), R(1e30), R(-5)}) {
        Average a(window);
        double last = 0;
        for (int x = 1; x <= 12; ++x) last = a.next(x);
        // The last ten of the twelve values add up to 75. An average over all twelve would be 78 /
        // 12 = 6.5, so the result shows that a window is in force.
        EXPECT_DOUBLE_EQ(7.5, last) << window.number;   // 3 .. 12
    }
}

TEST(MovingAverage, AnUndoForgetsTheRejectedValue) {
    // The window is full: the average after the undo and the next value is
    // the one of the series without the rejected value.
    Average a(R(3));
    for (double x : {1, 2, 3}) a.next(x);
    // The window held 1, 2, 3, and 100 pushes out the 1. The undo must bring the 1 back as well as
    // drop the 100: with only 2 and 3 left, the average would be 2.5 and not 2.
    a.next(100);
    EXPECT_DOUBLE_EQ(2, a.undo(100));
    EXPECT_DOUBLE_EQ(3, a.next(4));
    EXPECT_DOUBLE_EQ(4, a.next(5));
    // Across the wrap of the window position too.
    Average b(R(2));
    b.next(1);
    b.next(2);
    // Here 50 pushes out 1 and the undo restores it, then 7 takes its place and leaves 2 and 7.
    // The 60 pushes out 2 and is undone in turn, so the 3 must replace the 2 and not the 7.
    b.next(50);
    b.undo(50);
    b.next(7);
    b.next(60);
    b.undo(60);
    EXPECT_DOUBLE_EQ(5, b.next(3));   // (7 + 3) / 2
}

TEST(MovingAverage, AMissingValueCountsAndRewindStartsAfresh) {
    Average a(R(2));
    a.next(4);
    // The missing 2 enters the window like a valid one: (4 + 2) / 2 = 3.
    EXPECT_DOUBLE_EQ(3, a.next(2, 0));   // taken whether valid or not
    EXPECT_EQ(1, a.call(ZEL_COMPUTE_REWOUND));
    EXPECT_DOUBLE_EQ(3, a.result);       // not changed by the rewind
    // Had the window survived the rewind, this would be (2 + 10) / 2 = 6.
    EXPECT_DOUBLE_EQ(10, a.next(10));
    EXPECT_DOUBLE_EQ(15, a.next(20));
}

TEST(MovingAverage, AHugeWindowCostsOnlyTheValuesRead) {
    // This window is accepted as given, unlike 1e30 above. Memory for that many numbers cannot be
    // reserved at the open, so the values have to be stored as they arrive.
    Average a(R(1e15));
    EXPECT_DOUBLE_EQ(1, a.next(1));
    EXPECT_DOUBLE_EQ(2, a.next(3));
}

// ---- registration ---------------------------------------------------------------------

int twice(ZELField** arguments, long, ZEL_ComputationState state, double& result, long& width, void*&) {
    // The width is announced once, at the open, before any record is computed.
    if (state == ZEL_COMPUTE_OPENED) width = 4;
    if (state != ZEL_COMPUTE_RECORD) return 0;
    // The argument's validity is passed on as that of the result, so a missing argument makes a
    // missing result.
    int valid = arguments[0]->getRealValue(result);
    result *= 2;
    return valid;
}

// Makes a new signature on each call, so no two declarations share one. The tests hand it over and
// do not delete it.
ZELArray<ZELExtendedFieldType*>* realSignature() { return ZELExtendedFieldType::signature(ZEL_SINGLE, ZEL_REAL_DATA); }

TEST(FunctionRegistry, RegistrationsAreCheckedInOrder) {
    // The built-in functions must be registered first, or the name "abs" in the last case would
    // still be free.
    ZELFunction<double>::functionDeclarations();
    struct Case {
        const char* what;
        const char* name;
        ZELArray<ZELExtendedFieldType*>* signature;
        long arguments;
        long message;
    } cases[] = {
        {"null name", nullptr, realSignature(), 1, 2167},
        {"empty name", "", realSignature(), 1, 2167},
        {"negative count", "negativeCount", realSignature(), -1, 2164},
        {"no signature", "noSignature", nullptr, 1, 2165},
        {"a built-in name", "abs", realSignature(), 1, 2166},
    };
    for (const Case& c : cases) {
        MessageLog log;
        ZELDiagnosticCapture capture;
        EXPECT_EQ(-2, zelAddRealFunction(c.name, twice, c.signature, c.arguments, 1, 0)) << c.what;
        EXPECT_EQ(std::vector<long>({c.message}), log.takeNumbers()) << c.what;
        // The diagnostic line appears for refused registrations too, with "(null)" in place of a
        // null name.
        EXPECT_EQ(std::string("zelAddRealFunction(... ") + (c.name ? c.name : "(null)") + " ...)\n", capture.text())
            << c.what;
    }
    // A refused function must not be found afterwards.
    EXPECT_EQ(nullptr, ZELFunction<double>::get("negativeCount"));
    EXPECT_EQ(zelCompFieldABS, ZELFunction<double>::get("abs")->function);   // the first stays
}

TEST(FunctionRegistry, TheTwoTypesHaveRegistriesOfTheirOwn) {
    ZELFunction<double>::functionDeclarations();
    ZELFunction<char*>::functionDeclarations();
    MessageLog log;
    ZELDiagnosticCapture capture;
    // The name is taken among the functions with numeric results but free among those with text
    // results. Nothing here removes the entry again.
    EXPECT_EQ(0, zelAddStringFunction("abs", zelCompFieldTOUPPER,
                                      ZELExtendedFieldType::signature(ZEL_SINGLE, ZEL_STRING_DATA), 1, 1, 0));
    EXPECT_TRUE(log.takeNumbers().empty());
    EXPECT_EQ("zelAddStringFunction(... abs ...)\n", capture.text());
    EXPECT_EQ(zelCompFieldTOUPPER, ZELFunction<char*>::get("abs")->function);
    EXPECT_EQ(zelCompFieldABS, ZELFunction<double>::get("abs")->function);
    EXPECT_EQ(nullptr, ZELFunction<double>::get("Abs"));   // names are case-sensitive
}

TEST(FunctionRegistry, ADeclarationDropsNullSignatureEntriesAndNegativeReserved) {
    // Two of the three entries are null, and the declaration must keep just the one between them.
    auto* signature = new ZELArray<ZELExtendedFieldType*>(nullptr, 2);
    signature->addAsLast(nullptr);
    signature->addAsLast(new ZELExtendedFieldType(ZEL_SINGLE, ZEL_REAL_DATA));
    signature->addAsLast(nullptr);
    // Starts at -1, so a 0 afterwards has to come from the constructor.
    short status = -1;
    // The constructor enters the object in the registry, and get() returns this very pointer. For
    // that reason the test does not delete it.
    auto* declaration = new ZELFunction<double>(status, "twiceWithGaps", twice, signature, 1, 0, -7);
    ASSERT_EQ(0, status);
    EXPECT_EQ(declaration, ZELFunction<double>::get("twiceWithGaps"));
    EXPECT_EQ(1, declaration->signature->size());
    // The -7 given above is raised to 0.
    EXPECT_EQ(0, declaration->reserved);
    EXPECT_EQ(0, declaration->local);
}

TEST(FunctionRegistry, DeclaringAndLookingUpFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // Each thread asks for the built-in functions. When this test runs on its own, they
            // may all be the first to do so.
            ZELFunction<double>::functionDeclarations();
            for (int i = 0; i < 50; ++i) {
                // Thread and loop number make 200 different names, so no registration may fail as
                // a duplicate.
                std::string name = "threaded" + std::to_string(t) + "_" + std::to_string(i);
                short status = -1;
                new ZELFunction<double>(status, name.c_str(), twice, realSignature(), 1, 1, 0);
                EXPECT_EQ(0, status);
                // Looks up a name while other threads are adding theirs, so reading and writing
                // the registry overlap.
                EXPECT_NE(nullptr, ZELFunction<double>::get("sqrt"));
            }
        });
    }
    // The threads must be joined before the vector goes, since destroying a running std::thread
    // ends the program. It also completes the registrations checked next.
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_NE(nullptr, ZELFunction<double>::get(("threaded" + std::to_string(t) + "_49").c_str()));
}

#ifdef ZEL_KERNEL_LIBRARY
TEST(FunctionRegistry, EntryPointsAreExportedUnderTheirOwnNames) {
    // Kept mapped: the kernel's process-lifetime objects made at load stay
    // reachable, so the leak check at exit does not count them (unloading is
    // tested on its own in libs_tests).
    void* library = dlopen(ZEL_KERNEL_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(nullptr, library) << dlerror();
    // dlsym looks for exactly these names, so the functions need C linkage; a C++ name would carry
    // its argument types and not be found.
    for (const char* name : {"zelAddRealFunction", "zelAddStringFunction", "zelCompFieldABS",
                             "zelCompFieldMOVINGAVERAGE", "zelCompFieldCONCAT", "zelCompFieldSUBSTRING"}) {
        EXPECT_NE(nullptr, dlsym(library, name)) << name;
    }
    dlclose(library);
}
#endif

// ---- user-function probe ----------------------------------------------------------------

TEST(UserFunctionProbe, NullPathsAreRefused) {
    MessageLog log;
    EXPECT_EQ(-2, zelUserDefinedFunctionDeclarationsExe(nullptr, ""));
    EXPECT_EQ(-2, zelUserDefinedFunctionDeclarationsObj(nullptr, ""));
    // One number for each call, in call order: 2206 from the Exe function, 2205 from the Obj
    // function.
    EXPECT_EQ(std::vector<long>({2206, 2205}), log.takeNumbers());
    // A path that names no file is refused as well, and the message has to contain that path.
    EXPECT_EQ(-2, zelUserDefinedFunctionDeclarationsExe("/no/such/UserFunc.exe", nullptr));
    std::vector<MessageLog::Entry> entries = log.take();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(2207, entries[0].number);
    EXPECT_NE(std::string::npos, entries[0].text.find("/no/such/UserFunc.exe")) << entries[0].text;
}

TEST(UserFunctionProbe, NoProgramFileGivesOneWithoutAMessage) {
    ScratchDir dir;
    const char* before = std::getenv("ZEL_BIN_DIR");
    // The text is copied because setenv may overwrite or free what getenv returned.
    std::string saved = before ? before : "";
    setenv("ZEL_BIN_DIR", dir.path().c_str(), 1);
    MessageLog log;
    short status = zelUserDefinedFunctionDeclarations();
    // The environment is restored before the checks. A variable that was not set is removed again,
    // since an empty one would be something else.
    if (before) setenv("ZEL_BIN_DIR", saved.c_str(), 1); else unsetenv("ZEL_BIN_DIR");
    // A 1 stands for "no program there", apart from the -2 of a failure, and is not worth a
    // message.
    EXPECT_EQ(1, status);
    EXPECT_TRUE(log.takeNumbers().empty());
}

// The probe runs once per process: the parent test runs the child test in a
// process of its own, with ZEL_BIN_DIR naming a directory that holds a
// "UserFunc.exe" that would leave a marker file if it were ever run.
TEST(UserFunctionProbe, AProgramIsReportedAndNeverRun) {
    if (std::getenv("ZEL_PROBE_CHILD")) GTEST_SKIP() << "the child runs the other test";
    ScratchDir dir;
    std::string marker = dir.file("marker");
    dir.write("UserFunc.exe", "#!/bin/sh\ntouch '" + marker + "'\n");
    // The script is made executable, so file permissions are not what keeps it from running.
    ASSERT_EQ(0, chmod(dir.file("UserFunc.exe").c_str(), 0755));
    // The link is read before the fork and names the running test program, which the child then
    // starts again.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("ZEL_BIN_DIR", dir.path().c_str(), 1);
        // The variable does two jobs: its presence tells the test below that it is in the child,
        // and its value is the path of the marker file.
        setenv("ZEL_PROBE_CHILD", marker.c_str(), 1);
        // A shard of the parent's run would leave the child's one test to another shard.
        unsetenv("GTEST_SHARD_INDEX");
        unsetenv("GTEST_TOTAL_SHARDS");
        // Replacing the process gives the child fresh static variables, which a fork alone would
        // not: the parent may have run its probe already.
        execl(self.c_str(), self.c_str(), "--gtest_filter=UserFunctionProbeChild.*", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers copied from the parent, and
        // 127 makes the check of the exit status fail.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // A child ended by a signal has no exit status, so this has to hold before WEXITSTATUS is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    // Checked after the child has ended, so a script started and finished during the probe would
    // have left its marker by now.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(UserFunctionProbeChild, DeclaringTheBuiltinsReports2207AndAddsNothing) {
    const char* marker = std::getenv("ZEL_PROBE_CHILD");
    // In an ordinary run the variable is not set and the test is skipped, since an earlier test
    // may have used up the one probe and added functions.
    if (!marker) GTEST_SKIP() << "runs in a process of its own";
    MessageLog log;
    // The first declaration in this process also runs the probe, which finds the script and
    // reports it without adding a function.
    ZELFunction<double>::functionDeclarations();
    EXPECT_EQ(std::vector<long>({2207}), log.takeNumbers());
    // The 25 functions of the numeric table above plus the moving average. A new built-in function
    // changes this number, and one with a text result the 7 below.
    EXPECT_EQ(26, ZELFunction<double>::registeredCount());
    ZELFunction<char*>::functionDeclarations();   // the probe ran already
    EXPECT_TRUE(log.takeNumbers().empty());
    EXPECT_EQ(7, ZELFunction<char*>::registeredCount());
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace zel_function_test
