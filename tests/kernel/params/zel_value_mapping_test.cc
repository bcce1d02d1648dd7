/*
 * Checks three kinds of definitions that are parsed from text and then found by the name of their
 * data source: value mappings, discretizations and name mappings. The constructor reports through
 * a status; a good definition is registered under its name, and a second one with that name is
 * refused. A value mapping loads its rows later, in initialize, after which a lookup turns
 * argument values into a row index and a value, with negative indexes for no result. The registry
 * outlives the single test, so the tests use different source names.
 */
#include "kernel/params/zel_value_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_name_mapping.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_string.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"
#include "tests/kernel/params/zel_data_cursor_test.h"

namespace zel_value_mapping_test {

// Builds the text from the source, a counted list of argument fields and the value field: {"a",
// "b"} and "v" give "argument-fields 2", a, b, "value-field", v, each on its own line. The count
// comes from the vector, so a text with a wrong count has to be written by hand.
std::string mappingText(const std::string& source, const std::vector<std::string>& arguments,
                        const std::string& value) {
    std::string d = source + "argument-fields " + std::to_string(arguments.size()) + "\n";
    for (const std::string& a : arguments) d += a + "\n";
    return d + "value-field\n" + value + "\n";
}

// A mapping read from text; deleted unless it was registered.
struct Mapping {
    short status = 0;
    ZELDValueMapping* mapping = nullptr;
    explicit Mapping(const std::string& text) {
        std::istringstream in(text);
        // The auxiliary buffer is static and outlives a stream. Clearing it keeps what an earlier,
        // perhaps broken-off text left there out of this read.
        ZELBuffer::clearAuxBuffer();
        mapping = new ZELDValueMapping(status, in);
    }
    ~Mapping() {
        // With status 0 the mapping can still be found by name through get after this holder is
        // gone, so it must not be deleted here. With a negative status nobody else holds it.
        if (status < 0) delete mapping;
    }
    // A copy would hold the same pointer, and a failed mapping would be deleted twice.
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ZELDValueMapping* operator->() const { return mapping; }
};

// Argument fields of the caller: texts set per lookup; null for missing.
struct Args {
    std::vector<std::unique_ptr<ZELCategoricalField>> fields;
    // Points to the objects owned by fields, in the same order, because the lookup takes a plain
    // array of ZELField pointers. The objects do not move when the vectors grow.
    std::vector<ZELField*> raw;
    explicit Args(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            fields.push_back(std::make_unique<ZELCategoricalField>("q", 8, ZEL_CATEGORICAL));
            raw.push_back(fields.back().get());
        }
    }
    // The list must not have more values than the fields made in the constructor, as there is no
    // check. The returned array belongs to this object and shows the values of the latest call.
    ZELField** set(std::initializer_list<const char*> values) {
        size_t i = 0;
        for (const char* v : values) {
            fields[i]->setValue(v ? v : "");
            // Null becomes an empty text marked as not valid. The mark is set after setValue, so
            // it has the last word on whether the field counts as missing.
            fields[i]->validity = v != nullptr;
            ++i;
        }
        return raw.data();
    }
};

// Folds index and value into one number: the value when a row was found, otherwise the negative
// index. In the first test "A" gives 10 and the unknown "C" gives -10. This is unambiguous only
// because the tables used with it hold no negative values. Starting from NAN makes a lookup that
// reports success without writing a value fail, since NAN equals nothing.
double numberOf(ZELDValueMapping* m, Args& args, std::initializer_list<const char*> values, long* index = nullptr) {
    double result = NAN;
    long i = m->evalCurrentRecord(static_cast<long>(values.size()), args.set(values), result);
    if (index) *index = i;
    return i >= 0 ? result : static_cast<double>(i);
}

TEST(ValueMapping, OneArgumentFieldAndAMissingArgumentRow) {
    MessageLog log;
    Mapping plain(mappingText(matrixSource("vm-one", {{"A", "10"}, {"B", "0.1"}}, {"arg cat 1", "val num 2"}),
                              {"arg"}, "val"));
    ASSERT_EQ(0, plain.status);
    EXPECT_EQ(-1, plain->indexOfAllArgValues(0, nullptr));   // not loaded yet
    ASSERT_EQ(0, plain->initialize("vm-one"));
    // 0 means that this call loaded the rows, 1 that they were loaded already. The thread test
    // counts loads by this difference.
    EXPECT_EQ(1, plain->initialize("vm-one"));
    Args args(1);
    EXPECT_EQ(10, numberOf(plain.mapping, args, {"A"}));
    int ok = 0;
    // EXPECT_EQ compares doubles exactly, so the expected value comes from the library's own
    // conversion of the decimal text, not from the literal 0.1.
    EXPECT_EQ(zelStringToRealC("0.100000000000000", ok), numberOf(plain.mapping, args, {"B"}));
    EXPECT_EQ(-10, numberOf(plain.mapping, args, {"C"}));
    EXPECT_EQ(-10, numberOf(plain.mapping, args, {nullptr}));

    // The row with an empty argument acts as the default: "C" and a missing argument now give 99,
    // where the table without such a row gave -10. A known argument such as "B" still gets its own
    // row.
    Mapping withMissing(mappingText(matrixSource("vm-one-missing", {{"A", "10"}, {"", "99"}, {"B", "20"}},
                                                 {"arg cat 1", "val num 2"}),
                                    {"arg"}, "val"));
    ASSERT_EQ(0, withMissing.status);
    ASSERT_EQ(0, withMissing->initialize("vm-one-missing"));
    EXPECT_EQ(20, numberOf(withMissing.mapping, args, {"B"}));
    EXPECT_EQ(99, numberOf(withMissing.mapping, args, {"C"}));
    EXPECT_EQ(99, numberOf(withMissing.mapping, args, {nullptr}));
    char* text = nullptr;
    // The overload with a char pointer returns the numeric value as text, which is converted back
    // because its exact spelling does not matter here.
    EXPECT_GE(withMissing->evalCurrentRecord(1, args.set({"A"}), text), 0);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(10, zelStringToRealC(text, ok));
    // The log was opened before both definitions, so this also shows that lookups without a match
    // are silent.
    EXPECT_TRUE(log.takeNumbers().empty());
    EXPECT_EQ(plain.mapping, ZELDValueMapping::get("vm-one"));
}

TEST(ValueMapping, TwoArgumentFieldsDuplicatesAndMissingValues) {
    // The pair A, x occurs twice, with "one" and "five"; the later row wins. The pair B, y exists
    // but its value is empty, which must be told apart from a pair that is not in the table.
    Mapping m(mappingText(matrixSource("vm-two",
                                       {{"A", "x", "one"}, {"A", "y", "two"}, {"B", "x", "three"},
                                        {"B", "y", ""}, {"A", "x", "five"}},
                                       {"a cat 1", "b cat 2", "v cat 3"}),
                          {"a", "b"}, "v"));
    ASSERT_EQ(0, m.status);
    ASSERT_EQ(0, zelInitializeVmp(m.mapping, "vm-two"));
    Args args(2);
    // Three outcomes are told apart: a value with an index of at least 0, exactly -10 for a
    // combination not in the table, and another negative index for a row whose value is missing.
    // Only a may be null, because b is appended to the label without a check.
    struct Case {
        const char* a;
        const char* b;
        std::string value;   // "" when the index is negative
        bool notInTable;     // -10
    } cases[] = {
        {"A", "y", "two", false},   {"B", "x", "three", false}, {"A", "x", "five", false},
        {"A", "z", "", true},       {"C", "x", "", true},       {nullptr, "x", "", true},
        {"B", "y", "", false},
    };
    for (const Case& c : cases) {
        char* text = nullptr;
        long index = zelVmpEvalCurrentRecord(m.mapping, 2, args.set({c.a, c.b}), text);
        std::string what = std::string(c.a ? c.a : "-") + "," + c.b;
        if (!c.value.empty()) {
            ASSERT_GE(index, 0) << what;
            EXPECT_EQ(c.value, text) << what;
        } else if (c.notInTable) {
            EXPECT_EQ(-10, index) << what;
        } else {
            EXPECT_LT(index, 0) << what;
            // The row for B, y was found, so the answer must not look like an unknown combination.
            EXPECT_NE(-10, index) << what;
        }
    }
}

TEST(ValueMapping, DefinitionErrors) {
    std::string source = matrixSource("vm-err", {{"A", "1"}}, {"arg cat 1", "val num 2"});
    // The messages are the complete list in the order of their reporting. All rows use the name
    // vm-err, which works because a failed definition is not registered; otherwise later rows
    // would be refused as duplicates.
    struct Case {
        const char* what;
        std::string text;
        std::vector<long> messages;
    } cases[] = {
        {"unknown argument field", mappingText(source, {"nope"}, "val"), {2009}},
        {"unknown value field", mappingText(source, {"arg"}, "nope"), {2009}},
        // 2006: the tokenizer's warning at the end of the text.
        {"argument lines end early", source + "argument-fields 3\narg\n", {2006, 2009}},
        {"missing keyword", source + "arguments 1\narg\nvalue-field\nval\n", {2001}},
        {"failed data source", "vm-err\ndatatype CSV\n", {2002}},
    };
    for (const Case& c : cases) {
        // Opened before the mapping, since the constructor already reports.
        MessageLog log;
        Mapping m(c.text);
        EXPECT_EQ(-2, m.status) << c.what;
        EXPECT_EQ(c.messages, log.takeNumbers()) << c.what;
        // The object still exists after a failed definition, but it cannot be loaded: initialize
        // refuses with its own message, 2121. The log was emptied by the check before, so that is
        // the only number left.
        EXPECT_EQ(-2, m->initialize("vm-err")) << c.what;
        EXPECT_EQ(std::vector<long>{2121}, log.takeNumbers()) << c.what;
        EXPECT_EQ(nullptr, ZELDValueMapping::get("vm-err")) << c.what;
    }
    MessageLog log;
    Mapping first(mappingText(matrixSource("vm-dup", {{"A", "1"}}, {"arg cat 1", "val num 2"}), {"arg"}, "val"));
    // The rows differ, "2" instead of "1", but the name alone decides. The first definition stays
    // the registered one.
    Mapping second(mappingText(matrixSource("vm-dup", {{"A", "2"}}, {"arg cat 1", "val num 2"}), {"arg"}, "val"));
    EXPECT_EQ(0, first.status);
    EXPECT_EQ(-2, second.status);
    EXPECT_EQ(std::vector<long>{2012}, log.takeNumbers());
    EXPECT_EQ(first.mapping, ZELDValueMapping::get("vm-dup"));
}

TEST(ValueMapping, SourceThatCannotBeOpenedStaysUnloadedAndIsTriedAgain) {
    ScratchDir dir;
    // Field a covers the columns 1 to 3 and v starts at column 4, so the row "B  8" written
    // further down gives B and 8.
    std::string text = "vm-file\ndatatype TZXFILE datafiles 1\n" + dir.file("rows") +
                       "\nrecllen 8 datafields 2\na\ncat single 1 1 3\nv\nnum single 1 4 8\n"
                       "computed-fields 0\nrecord-filter-disjunctions 0\nargument-fields 1\na\nvalue-field\nv\n";
    Mapping m(text);
    // The definition succeeds although the file does not exist yet; the source is opened only in
    // initialize.
    ASSERT_EQ(0, m.status);
    MessageLog log;
    EXPECT_EQ(-2, m->initialize("vm-file"));
    EXPECT_EQ((std::vector<long>{2000, 2029}), log.takeNumbers());
    EXPECT_FALSE(m->isLoaded());
    Args args(1);
    // A lookup in a mapping that is not loaded answers like one for an unknown argument, with -10.
    EXPECT_EQ(-10, numberOf(m.mapping, args, {"A"}));
    dir.write("rows", "A  7\nB  8\n");
    // The same object loads once the file is there, so a failed attempt must not mark the mapping
    // as loaded or as permanently broken.
    ASSERT_EQ(0, m->initialize("vm-file"));
    EXPECT_EQ(8, numberOf(m.mapping, args, {"B"}));
}

TEST(ValueMapping, TooManyCombinationsFailTheLoad) {
    // Twenty argument fields of two values each: 3^20 combinations > 2^31.
    std::vector<std::string> arguments(20, "a");
    // Twenty is the smallest number of such fields that is too large: 3^19 is 1162261467 and still
    // below 2^31, while 3^20 is 3486784401. The definition accepts the same field twenty times;
    // only the load fails.
    Mapping m(mappingText(matrixSource("vm-wide", {{"x", "1"}, {"y", "2"}}, {"a cat 1", "v num 2"}), arguments, "v"));
    ASSERT_EQ(0, m.status);
    MessageLog log;
    EXPECT_EQ(-2, m->initialize("vm-wide"));
    EXPECT_EQ(std::vector<long>{2061}, log.takeNumbers());
    EXPECT_FALSE(m->isLoaded());
}

TEST(ValueMapping, ThreadsLoadOnceAndSeeTheSameValues) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 200; ++i) rows.push_back({"k" + std::to_string(i), std::to_string(i * 3)});
    Mapping m(mappingText(matrixSource("vm-threads", rows, {"k cat 1", "v num 2"}), {"k"}, "v"));
    ASSERT_EQ(0, m.status);
    // One slot per thread, so no lock is needed. The elements are int because vector<bool> packs
    // neighbours into shared words, and writing them from several threads would be a race.
    std::vector<int> wrong(8, 0);
    std::vector<int> loadedHere(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop changes it while threads run.
        // The rest is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            ZELDValueMapping* found = ZELDValueMapping::get("vm-threads");
            short s = found ? found->initialize("vm-threads") : -2;
            loadedHere[t] = s == 0;
            // Every thread has its own argument fields, since set overwrites them for each lookup.
            // Only the mapping is shared.
            Args args(1);
            for (int i = 0; i < 200; ++i) {
                std::string key = "k" + std::to_string(i);
                double result = 0;
                long index = found->evalCurrentRecord(1, args.set({key.c_str()}), result);
                if (index < 0 || result != i * 3) ++wrong[t];
            }
        });
    }
    // The counters may be read only after all joins, which also order the threads' writes before
    // the checks.
    for (std::thread& t : threads) t.join();
    int loads = 0;
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(0, wrong[t]) << t;
        loads += loadedHere[t];
    }
    // Exactly one thread may get 0 from initialize; the others get 1 and must still find all 200
    // values, for example 15 for "k5".
    EXPECT_EQ(1, loads);
}

// ---- discretizations and name mappings -------------------------------------------

template <class T>
struct Defined {
    short status = 0;
    T* object = nullptr;
    explicit Defined(const std::string& text) {
        std::istringstream in(text);
        ZELBuffer::clearAuxBuffer();
        object = new T(status, in);
    }
    ~Defined() {
        // The same ownership rule as for the value mappings: a negative status leaves the object
        // to this holder, a good one stays reachable by name.
        if (status < 0) delete object;
    }
    Defined(const Defined&) = delete;
    Defined& operator=(const Defined&) = delete;
};

TEST(Discretization, DefinitionsAndTheirErrors) {
    // Column 1 is offered twice, as the number limit and as the text limitText, so the first error
    // case differs from a good definition only in the kind of its boundary field.
    std::string source = matrixSource("dz", {{"10", "<", "low"}, {"", "", "high"}},
                                      {"limit num 1", "flag cat 2", "value cat 3", "limitText cat 1"});
    auto text = [&](const char* boundary, const char* flag, const char* value) {
        return source + "boundary-field\n" + boundary + "\ninterval-flag-field\n" + flag + "\nvalue-field\n" +
               value + "\n";
    };
    struct Case {
        const char* what;
        std::string text;
        long message;
    } cases[] = {
        {"categorical boundary", text("limitText", "flag", "value"), 2163},
        {"numeric interval flag", text("limit", "limit", "value"), 2032},
        {"unknown value field", text("limit", "flag", "nope"), 2009},
        {"missing keyword", source + "boundary\nlimit\n", 2001},
    };
    for (const Case& c : cases) {
        MessageLog log;
        Defined<ZELDDiscretization> d(c.text);
        EXPECT_EQ(-2, d.status) << c.what;
        EXPECT_EQ(std::vector<long>{c.message}, log.takeNumbers()) << c.what;
        // None of the failed definitions may occupy the name "dz", or the good definition below
        // would be refused with 2013.
        EXPECT_EQ(nullptr, ZELDDiscretization::get("dz")) << c.what;
    }
    MessageLog log;
    Defined<ZELDDiscretization> good(text("limit", "flag", "value"));
    ASSERT_EQ(0, good.status);
    Defined<ZELDDiscretization> again(text("limit", "flag", "value"));
    EXPECT_EQ(-2, again.status);
    EXPECT_EQ(std::vector<long>{2013}, log.takeNumbers());

    ZELDataInput* source1 = nullptr;
    ZELNumericField* boundary = nullptr;
    ZELCategoricalField* flag = nullptr;
    ZELField* value = nullptr;
    // Returns 1 and fills all four references when the name is known.
    ASSERT_EQ(1, zelGetDiscretization("dz", source1, boundary, flag, value));
    EXPECT_STREQ("limit", boundary->name);
    EXPECT_STREQ("flag", flag->name);
    EXPECT_STREQ("value", value->name);
    // An address that is compared but never dereferenced. If the lookup of an unknown name wrote
    // to its outputs, the marker would be gone.
    auto* marker = reinterpret_cast<ZELDataInput*>(0x1);
    ZELDataInput* untouched = marker;
    EXPECT_EQ(0, zelGetDiscretization("no such", untouched, boundary, flag, value));
    EXPECT_EQ(marker, untouched);
    EXPECT_STREQ("limit", boundary->name);
}

TEST(NameMappingDefinition, ErrorsAndDescriptionsEndToEnd) {
    // Column 2 appears as the continuous number and as the discrete numeric count, so one source
    // serves both error cases.
    std::string source = matrixSource("nm-colours", {{"r", "1.5", "red"}, {"g", "2.5", "green"}},
                                      {"code cat 1", "number cont 2", "text cat 3", "count discr-num 2"});
    auto text = [&](const char* argument, const char* description) {
        return source + "argument-field\n" + argument + "\ndescription-field\n" + description + "\n";
    };
    struct Case {
        const char* what;
        std::string text;
        long message;
    } cases[] = {
        {"continuous argument", text("number", "text"), 2010},
        {"numeric description", text("code", "count"), 2032},
        {"missing keyword", source + "argument\ncode\n", 2001},
    };
    for (const Case& c : cases) {
        MessageLog log;
        Defined<ZELDNameMapping> d(c.text);
        EXPECT_EQ(-2, d.status) << c.what;
        EXPECT_EQ(std::vector<long>{c.message}, log.takeNumbers()) << c.what;
        EXPECT_EQ(nullptr, ZELDNameMapping::get("nm-colours")) << c.what;
    }
    MessageLog log;
    Defined<ZELDNameMapping> good(text("code", "text"));
    ASSERT_EQ(0, good.status);
    Defined<ZELDNameMapping> again(text("code", "text"));
    EXPECT_EQ(-2, again.status);
    EXPECT_EQ(std::vector<long>{2014}, log.takeNumbers());

    // The value range lists g before r, while the source has r first. Index 0 must give "green",
    // so descriptions are matched by value and not by the position of the row.
    std::istringstream definition("value-range 2\ng\nr\nname-mapping\nnm-colours\n");
    ZELBuffer::clearAuxBuffer();
    short status = 0;
    ZELCategoricalField field(status, definition, "colour", ZEL_CATEGORICAL, nullptr);
    ASSERT_EQ(0, status);
    EXPECT_STREQ("green", field.getDescriptionOfIndex(0));
    EXPECT_STREQ("red", field.getDescriptionOfIndex(1));
}

}  // namespace zel_value_mapping_test
