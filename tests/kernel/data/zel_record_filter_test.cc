// tests/kernel/data/zel_record_filter_test.cc
#include "kernel/data/zel_record_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_predicate.h"
#include "kernel/foundation/zel_array.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/data/zel_test_source.h"

namespace zel_record_filter_test {

// Stands for a missing value in the record tables handed to TestSource.
const double kMissing = NAN;

// Argument fields for the predicates; the engines' constructors, values
// valid unless made missing.
struct Arguments {
    ZELNumericField n1{"n1", 10, ZEL_CONTINUOUS};
    ZELNumericField n2{"n2", 10, ZEL_NUMERIC};
    ZELNumericField n2b{"n2b", 10, ZEL_DISCRETE_NUMERIC};
    ZELNumericField missing{"missing", 10, ZEL_CONTINUOUS};
    ZELCategoricalField two{"two", 10, ZEL_CATEGORICAL};
    ZELCategoricalField twoPoint{"twoPoint", 10, ZEL_CATEGORICAL};
    ZELCategoricalField upperZ{"Z", 10, ZEL_CATEGORICAL};
    ZELCategoricalField a{"a", 10, ZEL_CATEGORICAL};
    ZELCategoricalField b{"b", 10, ZEL_BINARY};
    ZELCategoricalField ab{"ab", 10, ZEL_CATEGORICAL};
    ZELCategoricalField high{"high", 10, ZEL_CATEGORICAL};
    ZELCategoricalField nullText{"nullText", 10, ZEL_CATEGORICAL};

    Arguments() {
        // Clearing the flag lets the validity set on each field count. Otherwise the field named
        // missing would pass as valid, as nullText is meant to do.
        for (ZELField* f : std::initializer_list<ZELField*>{&n1, &n2, &n2b, &missing, &two, &twoPoint,
                                                           &upperZ, &a, &b, &ab, &high})
            f->allValuesValid = 0;
        n1.value = 1;
        n2.value = 2;
        n2b.value = 2;
        n1.setValidity(1);
        n2.setValidity(1);
        n2b.setValidity(1);
        missing.setValidity(0);
        two.setValue("2");
        twoPoint.setValue("2.0");
        upperZ.setValue("Z");
        a.setValue("a");
        b.setValue("b");
        ab.setValue("ab");
        // As signed chars these bytes would be negative and sort before "a". The table expects "a"
        // to be the smaller one, which holds only for an unsigned comparison.
        high.setValue("\xc3\xa4");   // bytes above 127 sort after ASCII
        // A categorical field without text that counts as valid: every value
        // of a field with allValuesValid is valid.
        nullText.allValuesValid = 1;
        nullText.setValue(nullptr);
    }
};

// Looks the predicate up by name on each call and runs it on two arguments. The object stays with
// the registry and is not deleted here. An unknown name fails the test first; the -1 only avoids
// calling through a null pointer.
int call(const char* predicate, ZELField* x, ZELField* y) {
    ZELPredicate* p = ZELPredicate::get(predicate);
    EXPECT_NE(nullptr, p) << predicate;
    if (!p) return -1;
    ZELField* args[] = {x, y};
    return p->function(args, 2);
}

TEST(Predicates, BuiltInsCompareAsTheirTableSays) {
    Arguments f;
    //                       equal lessp  =  <>  <  <=  >  >=
    struct Case {
        // The results stand in the order of the names array below, and -1 leaves a predicate out.
        // "equal" and "lessp" compare numbers, while the signs compare texts as soon as one side
        // is a text. So 2 and "2.0" are "equal" but not "=", and "<" holds because "2" is a prefix
        // of "2.0".
        ZELField* x;
        ZELField* y;
        int results[8];
    } cases[] = {
        {&f.n1, &f.n2, {0, 1, 0, 1, 1, 1, 0, 0}},
        {&f.n2, &f.n2b, {1, 0, 1, 0, 0, 1, 0, 1}},
        {&f.n2, &f.n1, {0, 0, 0, 1, 0, 0, 1, 1}},
        // A missing argument: only the negated forms hold.
        {&f.missing, &f.n1, {0, 0, 0, 1, 0, 0, 1, 1}},
        {&f.n1, &f.missing, {0, 0, 0, 1, 0, 0, 1, 1}},
        {&f.nullText, &f.a, {-1, -1, 0, 1, 0, 0, 1, 1}},
        {&f.a, &f.nullText, {-1, -1, 0, 1, 0, 0, 1, 1}},
        // A number and a text compare as texts: 2 is "2", not "2.0".
        {&f.n2, &f.two, {1, 0, 1, 0, 0, 1, 0, 1}},
        {&f.two, &f.n2, {1, 0, 1, 0, 0, 1, 0, 1}},
        {&f.n2, &f.twoPoint, {1, 0, 0, 1, 1, 1, 0, 0}},
        // Texts compare as unsigned bytes.
        {&f.upperZ, &f.a, {-1, -1, 0, 1, 1, 1, 0, 0}},
        {&f.a, &f.b, {-1, -1, 0, 1, 1, 1, 0, 0}},
        {&f.ab, &f.b, {-1, -1, 0, 1, 1, 1, 0, 0}},
        {&f.b, &f.ab, {-1, -1, 0, 1, 0, 0, 1, 1}},
        {&f.a, &f.high, {-1, -1, 0, 1, 1, 1, 0, 0}},
        {&f.a, &f.a, {-1, -1, 1, 0, 0, 1, 0, 1}},
    };
    // The order ties each name to its column in results and to the positions 3, 6 and 7 used for
    // the negated forms further down. Change all three together.
    const char* names[] = {"equal", "lessp", "=", "<>", "<", "<=", ">", ">="};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        for (int p = 0; p < 8; ++p) {
            if (cases[i].results[p] < 0) continue;   // not defined for texts
            // Predicates promise only zero or nonzero, so the result is reduced to 0 or 1 before
            // it is compared.
            EXPECT_EQ(cases[i].results[p], call(names[p], cases[i].x, cases[i].y) != 0)
                << names[p] << " in case " << i;
        }
    }
    // With another number of arguments a predicate does not hold; its
    // negation does.
    ZELField* three[] = {&f.n1, &f.n1, &f.n1};
    for (int p = 0; p < 8; ++p) {
        // Picks "<>", ">" and ">=", which behave as the negations of "=", "<=" and "<". When the
        // comparison they negate cannot be made, it counts as false and the negation as true, the
        // same rule as for a missing argument.
        int negated = p == 3 || p >= 6;
        EXPECT_EQ(negated, ZELPredicate::get(names[p])->function(three, 3) != 0) << names[p];
    }
}

TEST(Predicates, RegistryKeepsTheBuiltInsInOrder) {
    // The returned array belongs to the caller, hence the unique_ptr.
    std::unique_ptr<ZELArray<char*>> names(ZELPredicate::getPredicateNames());
    const char* expected[] = {"equal", "lessp", "=", "<>", "<", "<=", ">", ">="};
    // Only a lower bound, because other tests in the same process register further predicates. The
    // built-ins must still come first and in this order.
    ASSERT_GE(names->size(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(expected[i], names->get(i));
    EXPECT_EQ(nullptr, ZELPredicate::get("nosuch"));
    EXPECT_EQ(nullptr, ZELPredicate::get(nullptr));
    EXPECT_EQ(2, ZELPredicate::get("=")->nbArguments);
}

int alwaysTrue(ZELField**, long) { return 1; }

TEST(Predicates, RegistersNewPredicatesOnceByName) {
    // Remembered to show that a refused duplicate neither replaces the built-in nor, when it is
    // deleted, takes the built-in out of the registry under the shared name.
    ZELPredicate* before = ZELPredicate::get("equal");
    short status = 0;
    // The constructor registers the object itself and reports through status. A refused object is
    // not in the registry and is still the caller's to delete.
    auto* duplicate = new ZELPredicate(status, "equal", alwaysTrue,
                                       ZELExtendedFieldType::signature(ZEL_SINGLE), 2);
    EXPECT_EQ(-2, status);
    EXPECT_EQ(before, ZELPredicate::get("equal"));
    delete duplicate;
    EXPECT_EQ(before, ZELPredicate::get("equal"));

    // A null name, an empty name and a null signature are each refused with the same -2 as a
    // duplicate. The data member named signature tells whether one is passed.
    struct Case {
        const char* name;
        bool signature;
    } refused[] = {{nullptr, true}, {"", true}, {"nosig", false}};
    for (const auto& c : refused) {
        auto* p = new ZELPredicate(status, c.name, alwaysTrue,
                                   c.signature ? ZELExtendedFieldType::signature(ZEL_SINGLE)
                                               : nullptr,
                                   1);
        EXPECT_EQ(-2, status);
        delete p;
    }
    EXPECT_EQ(nullptr, ZELPredicate::get("nosig"));

    // A registered predicate may still be deleted by its creator; the destructor has to unregister
    // it, or the lookups below would return a dangling pointer.
    auto* custom = new ZELPredicate(status, "always", alwaysTrue,
                                    ZELExtendedFieldType::signature(ZEL_SINGLE), 0);
    EXPECT_EQ(0, status);
    EXPECT_EQ(custom, ZELPredicate::get("always"));
    // Destroying a registered predicate takes it out of the registry.
    delete custom;
    EXPECT_EQ(nullptr, ZELPredicate::get("always"));
    std::unique_ptr<ZELArray<char*>> names(ZELPredicate::getPredicateNames());
    for (long i = 0; i < names->size(); ++i) EXPECT_STRNE("always", names->get(i));
}

TEST(Predicates, RegistryIsSafeFromManyThreads) {
    // Counted from all threads at once, so it has to be atomic.
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&found, t] {
            for (int i = 0; i < 200; ++i) {
                if (ZELPredicate::get(i % 2 ? "<" : ">=")) ++found;
                // Each thread registers its own predicate in the middle of its lookups, so that
                // insertions can overlap with searches by the others. The built-ins must be found
                // throughout, which gives 8 * 200 = 1600 hits.
                if (i == 50) {
                    short status = 0;
                    // The string ends with this block, yet the name is looked up after the threads
                    // have joined. The predicate therefore needs its own copy of it. The objects
                    // are left registered for that check.
                    std::string name = "threaded" + std::to_string(t);
                    new ZELPredicate(status, name.c_str(), alwaysTrue,
                                     ZELExtendedFieldType::signature(ZEL_SINGLE), 0);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(8 * 200, found.load());
    for (int t = 0; t < 8; ++t)
        EXPECT_NE(nullptr, ZELPredicate::get(("threaded" + std::to_string(t)).c_str()));
}

TEST(Signatures, NameTheirTypesAndCheckArguments) {
    MessageLog log;
    struct Names {
        // Without a second argument the data type is any, so the first case lists the same two
        // type names as the last.
        ZELExtendedFieldType type;
        const char* cardinality;
        const char* types;
    } cases[] = {
        {ZELExtendedFieldType(ZEL_SINGLE), "single", "ZELCHAR*, ZELREAL"},
        {ZELExtendedFieldType(ZEL_SINGLE, ZEL_STRING_DATA), "single", "ZELCHAR*"},
        {ZELExtendedFieldType(ZEL_MULTIPLE, ZEL_REAL_DATA), "multiple", "ZELREAL"},
        {ZELExtendedFieldType(ZEL_MULTIPLE, ZEL_ANY_DATA), "multiple", "ZELCHAR*, ZELREAL"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.cardinality, c.type.cardinalityName());
        // The names are built in a new array that the caller frees with delete[];
        // cardinalityName() returns a text that is not freed.
        char* types = c.type.fieldTypeNames();
        EXPECT_STREQ(c.types, types);
        delete[] types;
        // ZEL_ANY_DATA describes what a signature accepts and is not the type of an actual
        // argument, so it is refused even by the entries that accept any type.
        EXPECT_EQ(0, c.type.checkType(ZEL_ANY_DATA));
    }

    Arguments f;
    ZELCategoricalField general("g", 10, ZEL_CATEGORICAL);
    // Overrides the type given to the constructor, so that the field counts neither as text nor as
    // number and is refused even by a signature open to any type.
    general.type = ZEL_GENERAL;
    auto* real = ZELExtendedFieldType::signature(ZEL_SINGLE, ZEL_REAL_DATA);
    auto* any = ZELExtendedFieldType::signature(ZEL_SINGLE);
    struct Check {
        // One call of checkSignature() and what it should give. A required count of 0 means any
        // number of arguments. The position is a text looked for in the message: arguments are
        // counted from 1 there, and for a wrong count it is the required number.
        std::vector<ZELField*> fields;
        ZELArray<ZELExtendedFieldType*>* signature;
        long required;
        short status;
        std::vector<long> messages;
        const char* position;
    } checks[] = {
        {{&f.n1, &f.n2}, real, 2, 0, {}, nullptr},
        {{&f.a, &f.n2}, real, 2, -2, {2101}, "1"},
        {{&f.n1, &f.a}, real, 2, -2, {2101}, "2"},          // the last entry covers position 2
        {{&f.n1, &f.n2, &f.n1}, any, 2, -2, {2102}, "2"},
        {{&f.n1, &f.a, &f.n2}, any, 0, 0, {}, nullptr},       // any number of arguments
        {{&general}, any, 1, -2, {2101}, "1"},
        {{}, real, 0, 0, {}, nullptr},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(c.status,
                  ZELExtendedFieldType::checkSignature("pred", const_cast<ZELField**>(c.fields.data()),
                                                       static_cast<long>(c.fields.size()),
                                                       c.signature, c.required));
        // Taking the entries also empties the log, so each check sees only its own messages.
        auto entries = log.take();
        ASSERT_EQ(c.messages.size(), entries.size());
        if (!c.messages.empty()) {
            EXPECT_EQ(c.messages[0], entries[0].number);
            EXPECT_NE(std::string::npos, entries[0].text.find("pred")) << entries[0].text;
            EXPECT_NE(std::string::npos, entries[0].text.find(c.position)) << entries[0].text;
        }
    }
    // The signatures were made by this test and not handed to a predicate, so the test frees them.
    ZELExtendedFieldType::freeSignature(real);
    ZELExtendedFieldType::freeSignature(any);
}

// ---- Filters over a data source ----------------------------------------------------

// Records of a, b, c; the filter is (a = 1) or (b lessp c).
const char* kTwoConjunctions =
    "conjunctions 1\n"
    "+ = 2\n"
    "  Fa  \n"
    "\n"
    "Cnum1\n"
    "conjunctions 1\n"
    "+ lessp 2\n"
    "Fb\n"
    "Fc\n";

// Runs the source once from open to close and collects the first field of each record the filter
// lets through. A missing first field shows up as 0 in the result, which is why the expected lists
// below contain 0.
std::vector<int> accepted(TestSource& source) {
    std::vector<int> numbers;
    source.open();
    while (source.getNextRecord()) numbers.push_back(static_cast<int>(source.field(0)->value));
    source.close();
    return numbers;
}

TEST(RecordFilter, AcceptsRecordsThatMeetOneConjunction) {
    TestSource source({"a", "b", "c"}, {
                                           {1, 5, 0},              // a = 1
                                           {2, 1, 2},              // b < c
                                           {kMissing, 3, 3},       // neither
                                           {3, kMissing, 9},       // neither: b missing
                                           {1, kMissing, kMissing},
                                       });
    // The first argument is the number of conjunctions, and the number after "conjunctions" counts
    // the literals in one of them. A literal is a sign, a predicate, its argument count and then
    // one argument per line: "F" with a field name or "C" with a constant. The blank line and the
    // padding around "Fa" in this text are skipped.
    ASSERT_EQ(0, source.filter(2, kTwoConjunctions));
    std::vector<int> values = accepted(source);
    // The fifth record passes although b and c are missing, because a = 1 already meets the first
    // conjunction. The third fails both: a is missing, and 3 is not less than 3.
    EXPECT_EQ((std::vector<int>{1, 2, 1}), values);
}

TEST(RecordFilter, NegatedLiteralsAndConjunctionsOfSeveralLiterals) {
    struct Case {
        // All literals of a conjunction must hold, and one conjunction is enough. In the third
        // case a >= 2 lets through 2, the missing value and 3, and the negated a = 3 then removes
        // 3, leaving 2 and 0. In the last case the empty conjunction accepts all four records,
        // whatever the second one says.
        long n;
        const char* text;
        std::vector<int> accepted;
    } cases[] = {
        // ">" holds for a missing a, so "not (a > 1)" rejects it.
        {1, "conjunctions 1\n- > 2\nFa\nCnum1\n", {1}},
        {1, "conjunctions 1\n+ > 2\nFa\nCnum1\n", {2, 0, 3}},
        {1, "conjunctions 2\n+ >= 2\nFa\nCnum2\n- = 2\nFa\nCcont3\n", {2, 0}},
        {1, "conjunctions 1\n+ <> 2\nFb\nCcat:x\n", {1, 2, 0, 3}},
        {2, "conjunctions 0\nconjunctions 1\n+ = 2\nFa\nCnum2\n", {1, 2, 0, 3}},   // empty holds
    };
    for (const auto& c : cases) {
        TestSource source({"a", "b"}, {{1, 1}, {2, 2}, {kMissing, 0}, {3, 3}});
        ASSERT_EQ(0, source.filter(c.n, c.text)) << c.text;
        std::vector<int> values = accepted(source);
        EXPECT_EQ(c.accepted, values) << c.text;
    }
}

TEST(RecordFilter, ReadingFailuresBuildNoFilter) {
    MessageLog log;
    struct Case {
        // Besides bad syntax and unknown names, the cases cover arguments that do not fit: "lessp"
        // with a text gives 2101, and "=" with three arguments 2102, so signatures are checked
        // while reading. In the last case the first conjunction is sound and only the second
        // fails, which must still undo the whole filter.
        long n;
        const char* text;
        std::vector<long> messages;
    } cases[] = {
        {0, "conjunctions 1\n+ = 2\nFa\nCnum1\n", {}},
        {-1, "", {}},
        {1, "conjunction 1\n+ = 2\nFa\nCnum1\n", {2001}},
        {1, "conjunctions -1\n", {}},
        {1, "conjunctions x\n", {}},
        {1, "conjunctions 1\n* = 2\nFa\nCnum1\n", {2002}},
        {1, "conjunctions 1\n+ like 2\nFa\nCnum1\n", {2066}},
        {1, "conjunctions 1\n+ = -2\n", {}},
        {1, "conjunctions 1\n+ = 2\nFnosuch\nCnum1\n", {2009}},
        {1, "conjunctions 1\n+ = 2\nFa\nCother\n", {2009}},
        {1, "conjunctions 1\n+ = 2\nFa\n", {2009}},                 // the text ends
        {1, "conjunctions 1\n+ lessp 2\nFa\nCcat:x\n", {2101}},
        {1, "conjunctions 1\n+ = 3\nFa\nFa\nFa\n", {2102}},
        {2, "conjunctions 1\n+ = 2\nFa\nCnum1\nconjunctions 1\n+ = 2\nFa\nCnosuch\n", {2009}},
    };
    for (const auto& c : cases) {
        TestSource source({"a"}, {{1}});
        std::istringstream in(c.text);
        short status = 0;
        ZELRecordFilter filter(status, c.n, in, &source);
        // A failure leaves both pointers null, so no half-built filter or stray constants can be
        // used by mistake.
        EXPECT_EQ(-2, status) << c.text;
        EXPECT_EQ(nullptr, filter.dnf) << c.text;
        EXPECT_EQ(nullptr, filter.constants) << c.text;
        std::vector<long> numbers;
        for (const auto& e : log.take()) numbers.push_back(e.number);
        // The token reader's own warnings (end of text) may come before.
        if (!c.messages.empty()) {
            // Only the last message is compared. Cases with an empty list check the status and the
            // null pointers alone and say nothing about what is logged.
            ASSERT_FALSE(numbers.empty()) << c.text;
            EXPECT_EQ(c.messages.back(), numbers.back()) << c.text;
        }
    }
}

TEST(RecordFilter, MessagesNameTheUnknownArgument) {
    MessageLog log;
    TestSource source({"a"}, {{1}});
    // The first argument is known and the second is not, so the single message must be about the
    // second. It should name the source and the field without the leading "F" that belongs to the
    // filter syntax.
    std::istringstream in("conjunctions 1\n+ = 2\nFa\nFnosuch\n");
    short status = 0;
    ZELRecordFilter filter(status, 1, in, &source);
    auto entries = log.take();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(2009, entries[0].number);
    EXPECT_NE(std::string::npos, entries[0].text.find("testsource")) << entries[0].text;
    EXPECT_NE(std::string::npos, entries[0].text.find("nosuch")) << entries[0].text;
    EXPECT_EQ(std::string::npos, entries[0].text.find("Fnosuch")) << entries[0].text;

    // An input without a name (or none at all) still names the argument.
    std::istringstream literal("+ = 2\nCnum1\nFnosuch\n");
    // The literal adds the constants it reads to this array, creating it when needed. "Cnum1"
    // comes before the unknown field, so a constant may already exist when the literal fails. It
    // is the caller who then deletes the elements and the array.
    ZELArray<ZELField*>* constants = nullptr;
    ZELLiteral unresolved(status, literal, nullptr, constants);
    EXPECT_EQ(-2, status);
    entries = log.take();
    ASSERT_EQ(1u, entries.size());
    EXPECT_NE(std::string::npos, entries[0].text.find("nosuch")) << entries[0].text;
    for (long i = 0; constants && i < constants->size(); ++i) delete constants->get(i);
    delete constants;
}

TEST(RecordFilter, KeepsItsConstants) {
    TestSource source({"a"}, {{1}});
    // One conjunction with two literals. Its three constants, num1, cat:q and cont2, are collected
    // in one array of the filter across both literals; the field a belongs to the source and is
    // not counted.
    std::istringstream in("conjunctions 2\n+ = 2\nFa\nCnum1\n+ = 2\nCcat:q\nCcont2\n");
    short status = 0;
    ZELRecordFilter filter(status, 1, in, &source);
    ASSERT_EQ(0, status);
    ASSERT_NE(nullptr, filter.constants);
    EXPECT_EQ(3, filter.constants->size());
    ASSERT_NE(nullptr, filter.dnf);
    EXPECT_EQ(1, filter.dnf->nbConjunctions);
    EXPECT_EQ(2, filter.dnf->nbLiterals[0]);
    // The source was never opened, but the value of a does not matter: the second literal compares
    // the text "q" with 2 and is false for any record.
    EXPECT_EQ(0, filter.dnf->eval());   // "q" = 2 does not hold

    ZELField* args[] = {source.field(0), source.field(0)};
    // The leading 0 makes the literal a negated one, like "-" in the filter text. Both arguments
    // are the same field, so "<" is false whatever it contains and the literal holds.
    ZELLiteral literal(0, ZELPredicate::get("<")->function, args, 2);
    EXPECT_EQ(1, literal.holds());   // not (a < a)
}

}  // namespace zel_record_filter_test
