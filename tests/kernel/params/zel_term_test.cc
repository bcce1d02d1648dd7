/*
 * Reads small data sources from definition text and compares the values of their computed fields
 * record by record. A test builds the definition, hands it to ReadSource, checks the status of
 * that read and then usually lets column() open, scan and close the source. Value mappings and
 * discretizations have to be registered before a definition names them; they stay registered under
 * their name, so tests share them and each name stands for one fixed table. Tests of bad
 * definitions create a MessageLog ahead of the read and compare the message numbers it gathered.
 * The last test runs functions, a mapping, a filter and a moving average together over a flat
 * file.
 */
#include "kernel/params/zel_term.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/params/zel_value_mapping.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"
#include "tests/kernel/params/zel_data_cursor_test.h"

namespace zel_term_test {

// The source used by most term tests: x (cont), s (cat), t (cat), y (cont).
std::string xsSource(const std::string& computed, const std::string& filter = "record-filter-disjunctions 0\n") {
    // An empty cell is a missing value, so the second record has neither s nor y. Terms over those
    // fields are expected as "-" there, while x is present in all three records.
    return matrixSource("xs", {{"2.5", "ab", "Cd", "4"}, {"-1", "", "e", ""}, {"0", "xyz", "f", "1"}},
                        {"x cont 1", "s cat 2", "t cat 3", "y cont 4"}, computed, filter);
}

// Reads every record of the source (all values may be missing) and gives
// the values of field name: numbers as text by a shortest form, texts as
// they are, "-" for a value that is not valid.
std::vector<std::string> column(ReadSource& source, const char* name) {
    std::vector<std::string> out;
    source->allValuesAreValid(0);
    // Failures come back as a one-element list, so the caller's comparison fails with readable
    // text.
    if (source->open() < 0) return {"<open failed>"};
    ZELField* field = nullptr;
    if (!source->getField(name, field)) return {"<no field>"};
    // The field pointer is fetched once; each getNextRecord call updates that same field object in
    // place.
    while (source->getNextRecord()) {
        if (!field->validity) {
            out.push_back("-");
        } else if (zelFieldDataType(field->type) == ZEL_REAL_DATA) {
            // A default stream prints six significant digits and drops trailing zeros: ln 2.5 =
            // 0.91629073 becomes "0.916291", and 5.0 becomes "5". Expected texts have to be
            // written in that form.
            std::ostringstream text;
            text << static_cast<ZELNumericField*>(field)->value;
            out.push_back(text.str());
        } else {
            // A valid text with a null pointer shows as "<null>", which keeps it apart from "-"
            // for a missing value.
            const char* t = static_cast<ZELCategoricalField*>(field)->value;
            out.push_back(t ? t : "<null>");
        }
    }
    source->close();
    return out;
}

using Texts = std::vector<std::string>;

// ---- function terms --------------------------------------------------------------

TEST(FunctionTerm, LogOfAContinuousFieldHasWidth10AndIsMissingAtOrBelowZero) {
    // The number after the function name is the count of argument lines that follow. A line
    // starting with F names a field, one starting with C gives a constant.
    ReadSource source(xsSource("computed-fields 1\nlx\ncont single\nfunction log 1\nFx\n"), ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    ZELField* lx = nullptr;
    ASSERT_TRUE(source->getField("lx", lx));
    EXPECT_EQ(1, lx->computed);
    EXPECT_EQ(Texts({"0.916291", "-", "-"}), column(source, "lx"));
    EXPECT_EQ(10, lx->getFieldWidth());
}

TEST(FunctionTerm, ConcatJoinsTextsAndAComputedFieldServesALaterOne) {
    // up takes st as its argument, so st has to be defined first and computed first in each
    // record. The missing s of the second record makes st missing, and that carries on into up.
    ReadSource source(xsSource("computed-fields 2\nst\ncat single\nfunction concat 2\nFs\nFt\n"
                               "up\ncat single\nfunction stringToUpper 1\nFst\n"),
                      ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    EXPECT_EQ(Texts({"abCd", "-", "xyzf"}), column(source, "st"));
    EXPECT_EQ(Texts({"ABCD", "-", "XYZF"}), column(source, "up"));
}

TEST(FunctionTerm, SumWithoutArgumentsIsZeroAndValidForEveryRecord) {
    ReadSource source(xsSource("computed-fields 1\nz\nnum single\nfunction sum 0\n"), ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    // The second record also gives 0 although two of its cells are empty, because no argument is
    // there to make the sum missing.
    EXPECT_EQ(Texts({"0", "0", "0"}), column(source, "z"));
}

TEST(FunctionTerm, ConstantsAreMadeFromTheirMark) {
    // The constant adds 2.5 to each x: 2.5, -1 and 0 become 5, 1.5 and 2.5. The text constant runs
    // to the end of its line, so "Ccat x hello" is the value "x hello" with its inner space.
    ReadSource source(xsSource("computed-fields 2\nsx\nnum single\nfunction sum 2\nFx\nCnum 2.5\n"
                               "h\ncat single\nfunction concat 2\nFs\nCcat x hello\n"),
                      ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    EXPECT_EQ(Texts({"5", "1.5", "2.5"}), column(source, "sx"));
    EXPECT_EQ(Texts({"abx hello", "-", "xyzx hello"}), column(source, "h"));
}

// Failures: the read ends with the status and message, and no field is added.
TEST(FunctionTerm, BadTermsEndTheReadWithTheirMessage) {
    // computed is the rest of the definition after the word "function": name, count and argument
    // lines. The field is numeric, which is why stringToUpper gets the same 2019 as a function
    // that does not exist.
    struct Case {
        const char* what;
        std::string computed;
        std::vector<long> messages;
    } cases[] = {
        {"abs with two arguments", "abs 2\nFx\nFy\n", {2102}},
        {"text function in a numeric field", "stringToUpper 1\nFs\n", {2019}},
        {"unknown function", "noSuchFunction 0\n", {2019}},
        {"argument of the wrong type", "log 1\nFs\n", {2101}},
        {"unknown constant kind", "abs 1\nCfoo\n", {2009}},
        {"unknown field", "abs 1\nFnone\n", {2009}},
        {"negative count", "sum -1\n", {2076}},
        {"count that is not whole", "sum 1.5\nFx\n", {2076}},
        {"count beyond 32 bits", "sum 4294967296\n", {2076}},
        {"count that is no number", "sum many\n", {2076}},
        {"huge count, input ends", "sum 2000000000\nFx\n", {2009}},
    };
    // 4294967296 is 2 to the power 32; cut to 32 bits it would be 0 and pass as a valid sum
    // without arguments. The count of 2000000000 fits and is accepted as a number, so that read
    // ends with 2009 once the input runs out after one argument.
    for (const Case& c : cases) {
        // A fresh log for each case, created before the source so that it catches what the read
        // reports.
        MessageLog log;
        ReadSource source(xsSource("computed-fields 1\nbad\nnum single\nfunction " + c.computed), ZEL_CURSOR_TABLE);
        EXPECT_EQ(-2, source.status) << c.what;
        EXPECT_EQ(c.messages, log.takeNumbers()) << c.what;
        ZELField* field = nullptr;
        // A failed read may leave no input to ask, so the pointer is tested first; both outcomes
        // count as "no such field".
        EXPECT_FALSE(source.input && source->getField("bad", field)) << c.what;
    }
}

TEST(FunctionTerm, ReopeningTheSourceDoesNotWidenTheField) {
    // st joins s (longest text "xyz", 3) and t ("Cd", 2). sm adds x ("2.5", 3) and y (1), where a
    // sum needs the wider argument plus one digit for a carry.
    ReadSource source(xsSource("computed-fields 2\nst\ncat single\nfunction concat 2\nFs\nFt\n"
                               "sm\nnum single\nfunction sum 2\nFx\nFy\n"),
                      ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    ZELField* st = nullptr;
    ZELField* sm = nullptr;
    ASSERT_TRUE(source->getField("st", st));
    ASSERT_TRUE(source->getField("sm", sm));
    // Each column() call opens and closes the source, so three passes make six openings. A width
    // added up at every open would already differ in the first pass, since both widths are checked
    // after the second opening.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(Texts({"abCd", "-", "xyzf"}), column(source, "st")) << pass;
        EXPECT_EQ(5, st->getFieldWidth()) << pass;   // 3 + 2
        EXPECT_EQ(4, sm->getFieldWidth()) << pass;   // 3 + one digit
    }
}

// Checked by the leak checker: the term releases what its function made in
// state 0 when the source never reaches state 4.
TEST(FunctionTerm, ASourceThatFailsToOpenLeavesNothingBehind) {
    MessageLog log;
    // The definition is well formed and only the data file is absent. One function of each result
    // type is used, and movingAverage has to keep values between records.
    ReadSource source("flat\ndatatype TZXFILE datafiles 1\n/no/such/dir/data\nrecllen 4 datafields 1\n"
                      "a\ncat single 1 1 4\ncomputed-fields 2\n"
                      "u\ncat single\nfunction stringToUpper 1\nFa\n"
                      "m\nnum single\nfunction movingAverage 2\nCnum3\nCnum1\n"
                      "record-filter-disjunctions 0\n",
                      ZEL_CURSOR_TABLE);
    // Reading the definition does not touch the data file, so the failure shows only at open().
    ASSERT_EQ(0, source.status);
    EXPECT_LT(source->open(), 0);
    EXPECT_EQ(std::vector<long>{2000}, log.takeNumbers());
}

TEST(FunctionTerm, AFunctionOfTheOtherTypeIsNamedWithTheFieldsType) {
    MessageLog log;
    // u is continuous and stringToUpper yields text. The message has to name both the function and
    // the type the field needed, so its text is checked as well as its number.
    ReadSource source(xsSource("computed-fields 1\nu\ncont single\nfunction stringToUpper 1\nFs\n"), ZEL_CURSOR_TABLE);
    EXPECT_EQ(-2, source.status);
    std::vector<MessageLog::Entry> entries = log.take();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(2019, entries[0].number);
    EXPECT_NE(std::string::npos, entries[0].text.find("stringToUpper")) << entries[0].text;
    EXPECT_NE(std::string::npos, entries[0].text.find("ZELREAL")) << entries[0].text;
}

TEST(Term, AnUnknownKindKeywordReadsNoTerm) {
    MessageLog log;
    std::istringstream in("formula log 1\nFx\n");
    ZELBuffer::clearAuxBuffer();
    // A non-null marker that must not be dereferenced: the null check below then proves that
    // readTerm itself cleared the pointer on failure.
    ZELTerm<double>* term = reinterpret_cast<ZELTerm<double>*>(1);
    EXPECT_EQ(-2, ZELTerm<double>::readTerm(in, "f", ZEL_CONTINUOUS, ZEL_SINGLE, nullptr, term));
    EXPECT_EQ(nullptr, term);
    std::vector<MessageLog::Entry> entries = log.take();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(2002, entries[0].number);
    EXPECT_NE(std::string::npos, entries[0].text.find("function, rules, discr, value")) << entries[0].text;
}

TEST(Term, ARulesTermIsNeverValid) {
    // The rules keyword is accepted without any further lines, for a numeric and for a text field.
    // The read succeeds, and the values are missing in every record.
    ReadSource source(xsSource("computed-fields 2\nr\ncont single\nrules\nq\ncat single\nrules\n"), ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    EXPECT_EQ(Texts({"-", "-", "-"}), column(source, "r"));
    EXPECT_EQ(Texts({"-", "-", "-"}), column(source, "q"));
}


// ---- value-mapping terms ------------------------------------------------------------

// Registers a value mapping over a matrix source of (key, value) rows.
void registerMapping(const std::string& name, const std::vector<std::vector<std::string>>& rows,
                     const char* keyKind, const char* valueKind) {
    // The first registration of a name wins and the rows of later calls are ignored, so a test
    // that needs other rows has to choose another name.
    if (ZELDValueMapping::get(name.c_str())) return;
    // The mapping's own keywords follow directly after the source definition in one stream: first
    // the argument fields, then the value field.
    std::istringstream in(matrixSource(name, rows, {std::string("k ") + keyKind + " 1", std::string("v ") + valueKind + " 2"},
                                       "computed-fields 0\n") +
                          "argument-fields 1\nk\nvalue-field\nv\n");
    ZELBuffer::clearAuxBuffer();
    short status = 0;
    auto* mapping = new ZELDValueMapping(status, in);
    // ASSERT_EQ returns from this helper only, not from the calling test, which then goes on and
    // fails at its own checks.
    ASSERT_EQ(0, status);
    (void)mapping;   // registered: it lives for the process
}

// Keys a, b, c, z in k; numbers 1 to 4 in n.
std::string keySource(const std::string& computed) {
    return matrixSource("vsrc", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"z", "4"}}, {"k cat 1", "n cont 2"}, computed);
}

void registerValueMappings() {
    // The two tables treat key c differently: vtCodes holds it with an empty value, vtNums has no
    // row for it. Key z is in neither.
    registerMapping("vtCodes", {{"a", "alpha"}, {"b", "beta"}, {"c", ""}}, "cat", "cat");
    registerMapping("vtNums", {{"a", "1.5"}, {"b", "2"}}, "cat", "discr-num");
}

TEST(ValueMappingTerm, MappedValuesAndDefaults) {
    registerValueMappings();
    // A default stands in only for a key that is not in the table: c in vtCodes stays "-", while c
    // in vtNums becomes 7. Outer blanks of a default are cut and inner ones kept, so "  no ne  "
    // gives "no ne". A blank default, or one that is not a number for a numeric field, acts as no
    // default.
    struct Case {
        const char* what;
        std::string computed;
        Texts values;
    } cases[] = {
        // c maps to a missing value; z is not in the table.
        {"no default", "cat single\nvalue vtCodes\nFk\n", {"alpha", "beta", "-", "-"}},
        {"default on the keyword line", "cat single\nvalue vtCodes\ndefault-value none\nFk\n", {"alpha", "beta", "-", "none"}},
        {"default on the next line", "cat single\nvalue vtCodes\ndefault-value\n  no ne  \nFk\n", {"alpha", "beta", "-", "no ne"}},
        {"blank default", "cat single\nvalue vtCodes\ndefault-value\n   \nFk\n", {"alpha", "beta", "-", "-"}},
        {"numbers, default 7", "cont single\nvalue vtNums\ndefault-value 7\nFk\n", {"1.5", "2", "7", "7"}},
        {"default that is not a number", "cont single\nvalue vtNums\ndefault-value x7\nFk\n", {"1.5", "2", "-", "-"}},
        {"constant argument", "cat single\nvalue vtCodes\nCcat b\n", {"beta", "beta", "beta", "beta"}},
    };
    for (const Case& c : cases) {
        ReadSource source(keySource("computed-fields 1\nv\n" + c.computed), ZEL_CURSOR_TABLE);
        // Not compared with 0, because the read returns 1 when an earlier term has already loaded
        // the mapping's table, as happens here with the shared mappings.
        ASSERT_GE(source.status, 0) << c.what;
        EXPECT_EQ(c.values, column(source, "v")) << c.what;
    }
}

TEST(ValueMappingTerm, AWidthCoversTheDefaultAndTheSecondTermFindsTheTableLoaded) {
    // A name of its own, so that no other test has loaded the table and the first read returns 0.
    registerMapping("vtWide", {{"a", "alpha"}}, "cat", "cat");
    ReadSource first(keySource("computed-fields 1\nv\ncat single\nvalue vtWide\ndefault-value a much longer text\nFk\n"),
                     ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, first.status);
    ZELField* v = nullptr;
    ASSERT_TRUE(first->getField("v", v));
    // "a much longer text" has 18 characters against 5 for "alpha", the longest value in the
    // table.
    EXPECT_EQ(18, v->getFieldWidth());
    ReadSource second(keySource("computed-fields 1\nv\ncat single\nvalue vtWide\nFk\n"), ZEL_CURSOR_TABLE);
    EXPECT_EQ(1, second.status);
}

TEST(ValueMappingTerm, BadTermsEndTheReadWithTheirMessage) {
    registerValueMappings();
    struct Case {
        const char* what;
        std::string computed;
        long message;
    } cases[] = {
        {"unknown mapping", "cat single\nvalue noSuchMapping\nFk\n", 2016},
        {"unknown argument", "cat single\nvalue vtCodes\nFnone\n", 2009},
        {"numeric argument for a text key", "cat single\nvalue vtCodes\nFn\n", 2020},
        {"multiple field over single arguments", "cat multiple\nvalue vtCodes\nFk\n", 2021},
        {"numeric field over text values", "cont single\nvalue vtCodes\nFk\n", 2022},
    };
    // Each definition differs from a working one in a single point, so exactly one message is
    // expected.
    for (const Case& c : cases) {
        MessageLog log;
        ReadSource source(keySource("computed-fields 1\nv\n" + c.computed), ZEL_CURSOR_TABLE);
        EXPECT_EQ(-2, source.status) << c.what;
        EXPECT_EQ(std::vector<long>{c.message}, log.takeNumbers()) << c.what;
    }
}

// ---- discretization terms -------------------------------------------------------------

void registerDiscretization(const std::string& name, const std::vector<std::vector<std::string>>& rows,
                            const char* valueKind) {
    // As with mappings, the rows given first for a name stay in force.
    if (ZELDDiscretization::get(name.c_str())) return;
    std::istringstream in(matrixSource(name, rows, {"limit num 1", "flag cat 2", std::string("value ") + valueKind + " 3"},
                                       "computed-fields 0\n") +
                          "boundary-field\nlimit\ninterval-flag-field\nflag\nvalue-field\nvalue\n");
    ZELBuffer::clearAuxBuffer();
    short status = 0;
    auto* discretization = new ZELDDiscretization(status, in);
    ASSERT_EQ(0, status);
    (void)discretization;   // registered: it lives for the process
}

void registerDiscretizations() {
    // Unsorted rows; the second row of boundary 10 and the second row
    // without boundary are ignored.
    registerDiscretization("tdz", {{"20", "x", "mid"}, {"", "", "high"}, {"10", "<", "low"}, {"10", "", "dup"},
                                   {"", "", "later"}},
                           "cat");
    // No row without a boundary here, so numbers above 20 belong to no bin. tdzNum below does have
    // that row but with an empty value, so such numbers find a bin and are still missing.
    registerDiscretization("tdzClosed", {{"10", "<", "low"}, {"20", "x", "mid"}}, "cat");
    registerDiscretization("tdzNum", {{"10", "<", "1.5"}, {"20", "", "2.5"}, {"", "", ""}}, "cont");
}

// Numbers 5, 10, 20, 20.5 and a missing one in a.
std::string boundarySource(const std::string& computed) {
    // The numbers lie below, exactly on and just above the boundaries 10 and 20, so a change in
    // how a boundary is included shows at once.
    return matrixSource("dsrc", {{"5"}, {"10"}, {"20"}, {"20.5"}, {""}}, {"a cont 1"}, computed);
}

TEST(DiscrTerm, ValuesOfTheBinsInAscendingBoundaries) {
    registerDiscretizations();
    // The flag "<" keeps the boundary itself out of its bin; the other flags used here let it in.
    // With tdz, 5 is below 10 and gives "low", 10 moves on to "mid", 20 still belongs to "mid" and
    // 20.5 falls into the open end, "high". The constant 15 gives "mid" even for the record where
    // a is missing.
    struct Case {
        const char* what;
        std::string computed;
        Texts values;
    } cases[] = {
        {"rows with an open end", "cat single\ndiscr tdz\nFa\n", {"low", "mid", "mid", "high", "-"}},
        {"without an open end", "cat single\ndiscr tdzClosed\nFa\n", {"low", "mid", "mid", "-", "-"}},
        {"numbers; the open end is missing", "cont single\ndiscr tdzNum\nFa\n", {"1.5", "2.5", "2.5", "-", "-"}},
        {"a constant argument", "cat single\ndiscr tdz\nCcont 15\n", {"mid", "mid", "mid", "mid", "mid"}},
    };
    for (const Case& c : cases) {
        ReadSource source(boundarySource("computed-fields 1\nd\n" + c.computed), ZEL_CURSOR_TABLE);
        // Unlike a value mapping, a discretization that an earlier term has used still gives
        // status 0.
        ASSERT_EQ(0, source.status) << c.what;
        EXPECT_EQ(c.values, column(source, "d")) << c.what;
    }
}

TEST(DiscrTerm, BadTermsEndTheReadWithTheirMessage) {
    registerDiscretizations();
    {
        // A discretization over a data file that cannot be opened.
        std::istringstream in(std::string("tdzBroken\ndatatype TZXFILE datafiles 1\n/no/such/dir/file\n"
                                          "recllen 9 datafields 3\nlimit\nnum single 1 1 3\nflag\ncat single 1 4 4\n"
                                          "value\ncat single 1 5 9\ncomputed-fields 0\nrecord-filter-disjunctions 0\n"
                                          "boundary-field\nlimit\ninterval-flag-field\nflag\nvalue-field\nvalue\n"));
        ZELBuffer::clearAuxBuffer();
        short status = 0;
        // Registering reads only the definition, so it succeeds despite the absent file. The error
        // appears when a term uses the discretization, as 2000 followed by 2030. When the name is
        // already registered, status keeps its initial 0.
        if (!ZELDDiscretization::get("tdzBroken")) new ZELDDiscretization(status, in);
        ASSERT_EQ(0, status);
    }
    struct Case {
        const char* what;
        std::string computed;
        std::vector<long> messages;
    } cases[] = {
        {"unknown discretization", "cat single\ndiscr noSuchDiscr\nFa\n", {2017}},
        {"unknown argument", "cat single\ndiscr tdz\nFnone\n", {2163}},
        {"text constant", "cat single\ndiscr tdz\nCcat x\n", {2163}},
        {"multiple field", "cat multiple\ndiscr tdz\nFa\n", {2034}},
        {"numeric field over text values", "cont single\ndiscr tdz\nFa\n", {2035}},
        {"source that cannot be opened", "cat single\ndiscr tdzBroken\nFa\n", {2000, 2030}},
    };
    for (const Case& c : cases) {
        MessageLog log;
        ReadSource source(boundarySource("computed-fields 1\nd\n" + c.computed), ZEL_CURSOR_TABLE);
        EXPECT_EQ(-2, source.status) << c.what;
        EXPECT_EQ(c.messages, log.takeNumbers()) << c.what;
    }
}

// ---- end to end ----------------------------------------------------------------------

TEST(ComputedFields, FlatFileWithFunctionsMappingFilterAndMovingAverage) {
    registerMapping("e2eCodes", {{"xy1", "one"}, {"xy2", "two"}}, "cat", "cat");
    ScratchDir dir;
    // Each record has 10 characters, n in 1 to 4, a in 5 to 7 and b in 8 to 10; the line end is
    // not counted in the record length of 10.
    dir.write("data", "   1abcxy1\r\n   4defxy2\r\n  -2ghixy1\r\n  16jklxy3\r\n");
    // The filter keeps records with n above 0, which drops the third one. Code xy3 has no row in
    // the mapping and so takes the default.
    std::string definition =
        "flat\ndatatype TZXFILE datafiles 1\n" + dir.file("data") +
        "\nrecllen 10 datafields 3\nn\nnum single 1 1 4\na\ncat single 1 5 7\nb\ncat single 1 8 10\n"
        "computed-fields 4\n"
        "lg\ncont single\nfunction log 1\nFn\n"
        "cc\ncat single\nfunction concat 2\nFa\nFb\n"
        "vm\ncat single\nvalue e2eCodes\ndefault-value none\nFb\n"
        "ma\ncont single\nfunction movingAverage 2\nCnum2\nFn\n"
        "record-filter-disjunctions 1\nconjunctions 1\n+ > 2\nFn\nCnum0\n";
    ReadSource source(definition, ZEL_CURSOR_TABLE);
    ASSERT_EQ(0, source.status);
    source->allValuesAreValid(0);
    ASSERT_EQ(0, source->open());
    // The average covers two records: 1 alone, then (1 + 4) / 2 = 2.5, then (4 + 16) / 2 = 10. Had
    // the rejected -2 stayed in the window, the last would be 7.
    struct Row {
        double lg;
        const char* cc;
        const char* vm;
        double ma;
    } expected[] = {
        {0.0, "abcxy1", "one", 1.0},
        {std::log(4.0), "defxy2", "two", 2.5},
        // n = -2 is rejected: the moving average forgets it again.
        {std::log(16.0), "jklxy3", "none", 10.0},
    };
    for (const Row& row : expected) {
        // Asserted, so that no values are read from the fields when a record fails to arrive.
        ASSERT_EQ(1, source->getNextRecord());
        EXPECT_DOUBLE_EQ(row.lg, source.number("lg"));
        EXPECT_EQ(row.cc, source.text("cc"));
        EXPECT_EQ(row.vm, source.text("vm"));
        EXPECT_DOUBLE_EQ(row.ma, source.number("ma"));
    }
    EXPECT_EQ(0, source->getNextRecord());

    // Skipping reads record by record, so the average still forgets n = -2;
    // the rewind starts the window afresh.
    ASSERT_EQ(0, source->rewind());
    // Skipped records still have to pass through the terms: the next average is (4 + 16) / 2 = 10,
    // whereas a skip that bypassed them would leave 16 alone in the window.
    ASSERT_EQ(1, source->skipRecord(2));
    ASSERT_EQ(1, source->getNextRecord());
    EXPECT_DOUBLE_EQ(10.0, source.number("ma"));
    ASSERT_EQ(0, source->rewind());
    ASSERT_EQ(1, source->getNextRecord());
    // A window kept across the rewind would give (16 + 1) / 2 = 8.5 here.
    EXPECT_DOUBLE_EQ(1.0, source.number("ma"));
}

}  // namespace zel_term_test
