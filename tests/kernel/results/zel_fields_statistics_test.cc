// The field-statistics set: merging sets of two tasks, writing the merged
// statistics back into fields, and the set read from statistics text.
#include "kernel/results/zel_fields_statistics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_fields_statistics_test {

using zeltest::MessageScope;

// The fields of one task: continuous "c" (flag as given), discrete numeric
// or continuous "x", categorical "k".
struct Task {
    // Owns the fields, while the two arrays hold plain pointers to them. Members are destroyed in
    // reverse order, so the arrays go before the fields they point to.
    std::vector<std::unique_ptr<ZELField>> owned;
    ZELArray<ZELNumericField*> numeric{nullptr, 2};
    ZELArray<ZELField*> discrete{nullptr, 2};

    // Takes over a field created with new and returns it with its own type, so that the call can
    // stand inside addAsLast.
    template <class F>
    F* keep(F* field) {
        owned.emplace_back(field);
        return field;
    }

    // With xContinuous the task has two continuous fields and one discrete field, otherwise one
    // and two. In the second form x comes before k, so k moves to position 0 once x leaves the
    // discrete fields.
    Task(bool xContinuous, std::initializer_list<double> cValues, int firstPass = 1) {
        ZELNumericField* c = keep(zeltest::continuousField("c", 2, 0, 10, cValues));
        // A merge in the second pass looks at this flag: c is skipped when it is 1.
        c->contStatistics->countsInFirstPass = firstPass;
        numeric.addAsLast(c);
        if (xContinuous) {
            numeric.addAsLast(keep(zeltest::continuousField("x", 2, 0, 10, {1, 2, 3})));
        } else {
            discrete.addAsLast(keep(zeltest::discreteNumericField("x", {1, 2}, {1, 1}, 2)));
        }
        discrete.addAsLast(keep(zeltest::categoricalField("k", {"a", "b"}, {2, 1}, 0, 3)));
    }
};

// Returns -1 when there are no statistics, so that a missing object cannot be mistaken for a total
// of 0.
long continuousTotal(const ZELNumericField* field) {
    return field != nullptr && field->contStatistics != nullptr ? field->contStatistics->totalFrequency : -1;
}

TEST(FieldsStatistics, FirstPassMergeMakesAFieldContinuousInBoth) {
    MessageScope messages;
    // Both sets have three fields but disagree on x, which is discrete in the first and continuous
    // in the second. The numbers of continuous fields, 1 and 2, therefore differ without the merge
    // being refused.
    Task a(false, {1, 2}), b(true, {3, 4, 6});
    short status = -9;
    ZELFieldsStatistics mine(status, &a.numeric, &a.discrete);
    ASSERT_EQ(0, status);
    ZELFieldsStatistics theirs(status, &b.numeric, &b.discrete);
    ASSERT_EQ(0, status);
    EXPECT_EQ(0, mine.mergeWith(&theirs, 0)) << messages.number();
    // The conversion of x is reported as information, and the merge still returns 0.
    EXPECT_EQ(std::vector<std::string>{"2092 (I)"}, messages.reported());
    EXPECT_EQ("x", messages.arg(1));
    ASSERT_EQ(2, mine.numberOfContinuousFields());
    EXPECT_STREQ("x", mine.getContinuousFields()->get(1)->name);   // at the other's position
    EXPECT_EQ(ZEL_CONTINUOUS, mine.getContinuousFields()->get(1)->type);
    // x has left the discrete fields, so k is now at position 0.
    ASSERT_EQ(1, mine.numberOfDiscreteFields());
    EXPECT_STREQ("k", mine.getDiscreteFields()->get(0)->name);
    EXPECT_EQ(5, continuousTotal(mine.getContinuousFields()->get(0)));   // c: 2 + 3
    EXPECT_EQ(5, continuousTotal(mine.getContinuousFields()->get(1)));   // x: 2 + 3
    // k has frequencies 2 + 1 in either task, which gives 3 + 3 = 6.
    EXPECT_EQ(6, mine.getDiscreteFields()->get(0)->getDiscrStatistics()->totalFrequency);
}

TEST(FieldsStatistics, AMergedNotYetClassifiedFieldPastTheLimitTurnsContinuous) {
    MessageScope messages;
    const long limit = ZELField::cvMaxNbOfNumericValues;
    // The limit is static and so shared with other tests in the process. It is restored right
    // after the merge, before the first ASSERT of this function, since a failing ASSERT would
    // return early and leave it at 3.
    ZELField::cvMaxNbOfNumericValues = 3;
    // Declared outside the lambda because the sets are still used after the lambda has returned.
    std::vector<std::unique_ptr<ZELField>> owned;
    auto task = [&owned](std::initializer_list<double> values) {
        ZELArray<ZELField*> fields(nullptr, 2);
        // ZEL_NUMERIC leaves open whether n is discrete or continuous, so the merge can still
        // decide.
        owned.emplace_back(zeltest::discreteNumericField("n", values, {1, 1}, 2, ZEL_NUMERIC));
        fields.addAsLast(owned.back().get());
        owned.emplace_back(zeltest::categoricalField("k", {"a"}, {2}, 0, 2));
        fields.addAsLast(owned.back().get());
        short status = -9;
        auto set = std::make_unique<ZELFieldsStatistics>(status, nullptr, &fields);
        EXPECT_EQ(0, status);
        return set;
    };
    std::unique_ptr<ZELFieldsStatistics> mine = task({1, 2});
    std::unique_ptr<ZELFieldsStatistics> theirs = task({3, 4});
    // Either set has two values of n, within the limit of 3. Together 1, 2, 3 and 4 make four,
    // which exceeds it and turns n continuous.
    EXPECT_EQ(0, mine->mergeWith(theirs.get(), 0));
    ZELField::cvMaxNbOfNumericValues = limit;
    EXPECT_EQ(2089, messages.number());
    EXPECT_EQ("n", messages.arg(1));
    EXPECT_EQ("3", messages.arg(2));
    ASSERT_EQ(1, mine->numberOfContinuousFields());
    EXPECT_STREQ("n", mine->getContinuousFields()->get(0)->name);
    ASSERT_EQ(1, mine->numberOfDiscreteFields());
    EXPECT_STREQ("k", mine->getDiscreteFields()->get(0)->name);
    // With n gone from the discrete fields, the loop over them must still reach k, whose total is
    // 2 + 2.
    EXPECT_EQ(4, mine->getDiscreteFields()->get(0)->getDiscrStatistics()->totalFrequency);   // merged after the shift
}

TEST(FieldsStatistics, SecondPassMergeSkipsDiscreteAndFirstPassFields) {
    MessageScope messages;
    Task a(true, {1, 2}, 1), b(true, {3, 4, 6}, 1);
    short status = -9;
    ZELFieldsStatistics mine(status, &a.numeric, &a.discrete);
    ZELFieldsStatistics theirs(status, &b.numeric, &b.discrete);
    // The argument 1 selects the second pass. A first-pass merge would raise c to 2 + 3 = 5 and k
    // to 3 + 3 = 6; here they stay at 2 and 3.
    EXPECT_EQ(0, mine.mergeWith(&theirs, 1));
    EXPECT_EQ(2, continuousTotal(mine.getContinuousFields()->get(0)));   // counted in the first pass: skipped
    EXPECT_EQ(3, mine.getDiscreteFields()->get(0)->getDiscrStatistics()->totalFrequency);
}

TEST(FieldsStatistics, SetsOfOtherShapesAreRefusedAndAFailedMergeEmptiesTheSet) {
    MessageScope messages;
    Task a(true, {1}), b(false, {2});
    std::vector<std::unique_ptr<ZELField>> owned;
    // The array receives two fields, k and m, so the set built from it has no continuous field and
    // two discrete ones.
    ZELArray<ZELField*> oneDiscrete(nullptr, 2);
    owned.emplace_back(zeltest::categoricalField("k", {"a"}, {1}, 0, 1));
    oneDiscrete.addAsLast(owned.back().get());
    owned.emplace_back(zeltest::categoricalField("m", {"a"}, {1}, 0, 1));
    oneDiscrete.addAsLast(owned.back().get());
    short status = -9;
    ZELFieldsStatistics twoNumeric(status, &a.numeric, &a.discrete);
    ZELFieldsStatistics twoDiscrete(status, nullptr, &oneDiscrete);
    ZELFieldsStatistics other(status, &b.numeric, &b.discrete);
    // In the second pass the discrete fields are not compared.
    struct Case { ZELFieldsStatistics* left; ZELFieldsStatistics* right; int pass; long number; const char* counts; } cases[] = {
        {&twoDiscrete, &other, 0, 2059, "0 1"},
        {&other, &twoDiscrete, 1, 2059, "1 0"},
    };
    // Message 2059 gives the numbers of continuous fields, that of the set being merged into
    // first. Swapping the two sets therefore swaps the arguments.
    for (const Case& c : cases) {
        MessageScope one;
        EXPECT_EQ(-2, c.left->mergeWith(c.right, c.pass));
        EXPECT_EQ(c.number, one.number());
        EXPECT_EQ(c.counts, one.arg(1) + " " + one.arg(2));
    }
    {
        Task p(true, {1}), q(true, {2});
        std::vector<std::unique_ptr<ZELField>> extra;
        extra.emplace_back(zeltest::categoricalField("z", {"a"}, {1}, 0, 1));
        // q now has two discrete fields against one in p, while both have two continuous ones. The
        // refusal thus rests on the discrete fields and gives 2058.
        q.discrete.addAsLast(extra.back().get());
        ZELFieldsStatistics left(status, &p.numeric, &p.discrete);
        ZELFieldsStatistics right(status, &q.numeric, &q.discrete);
        MessageScope one;
        EXPECT_EQ(-2, left.mergeWith(&right, 0));
        EXPECT_EQ(2058, one.number());
        EXPECT_EQ("1", one.arg(1));
        EXPECT_EQ("2", one.arg(2));
    }
    // merge: the first failure empties the set.
    Task good(true, {5}), same(true, {6}), bad(false, {7});
    ZELFieldsStatistics target(status, &good.numeric, &good.discrete);
    ZELFieldsStatistics fine(status, &same.numeric, &same.discrete);
    ZELArray<ZELFieldsStatistics*> others(nullptr, 2);
    // The set of matching shape comes first, so the failure occurs on the second element, after a
    // merge that can succeed.
    others.addAsLast(&fine);
    others.addAsLast(&twoDiscrete);
    EXPECT_EQ(-2, target.merge(&others, 1));
    // A failed merge leaves no partial sums behind: the result pointer is null, and the count
    // query below must cope with that and return 0.
    EXPECT_EQ(nullptr, target.result);
    EXPECT_EQ(0, target.numberOfContinuousFields());
    // Opened after the failed merge so that the number read below belongs to the next call. An
    // emptied set refuses a further merge with 2057, even though the list still starts with a
    // matching set.
    MessageScope one;
    EXPECT_EQ(-2, target.merge(&others, 0));
    EXPECT_EQ(2057, one.number());
}

TEST(FieldsStatistics, WriteBackByName) {
    Task source(true, {1, 2, 6});
    short status = -9;
    ZELFieldsStatistics set(status, &source.numeric, &source.discrete);
    ASSERT_EQ(0, status);
    // The caller's fields: x arrives discrete numeric and becomes continuous.
    Task caller(false, {9});
    std::vector<std::unique_ptr<ZELField>> owned;
    owned.emplace_back(zeltest::categoricalField("extra", {"a"}, {1}, 0, 1));
    ZELArray<ZELField*> four(nullptr, 2);
    // Only pointers are copied, so the checks through caller.discrete below see what updateFields
    // wrote.
    for (long i = 0; i < caller.discrete.size(); ++i) four.addAsLast(caller.discrete.get(i));
    four.addAsLast(owned.back().get());
    {
        MessageScope messages;
        // The set has 3 fields and the caller passes 1 + 3 = 4, which gives an error and -2. The
        // fields whose names match are written all the same, so a caller must not take -2 to mean
        // that nothing changed.
        EXPECT_EQ(-2, set.updateFields(&caller.numeric, &four));
        EXPECT_EQ(std::vector<std::string>{"2093 (E)"}, messages.reported());
        EXPECT_EQ("3", messages.arg(1));
        EXPECT_EQ("4", messages.arg(2));
        EXPECT_EQ(3, continuousTotal(caller.numeric.get(0)));
        // The same field object changes its type in place and stays in the caller's discrete
        // array.
        EXPECT_EQ(ZEL_CONTINUOUS, caller.discrete.get(0)->type);
        EXPECT_EQ(3, continuousTotal(static_cast<ZELNumericField*>(caller.discrete.get(0))));
        EXPECT_EQ(3, caller.discrete.get(1)->getDiscrStatistics()->totalFrequency);
    }
    struct Case { const char* what; std::vector<ZELField*> fields; long number; const char* name; };
    Task missing(true, {1});
    std::vector<std::unique_ptr<ZELField>> wrong;
    wrong.emplace_back(zeltest::categoricalField("c", {"a"}, {1}, 0, 1));
    wrong.emplace_back(zeltest::continuousField("x", 2, 0, 10, {1}));
    wrong.emplace_back(zeltest::continuousField("k", 2, 0, 10, {1}));
    // The lists differ from a matching one in a single field each. In the first, c is absent and
    // is reported by name with 2096, not by a count as above. In the other two the names match but
    // the kind of field does not.
    Case cases[] = {
        {"a field missing", {missing.numeric.get(1), missing.discrete.get(0)}, 2096, "c"},
        {"a categorical field for continuous statistics", {wrong[0].get(), wrong[1].get(), missing.discrete.get(0)}, 2094, "c"},
        {"a continuous field for categorical statistics",
         {missing.numeric.get(0), wrong[1].get(), wrong[2].get()}, 2095, "k"},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        ZELArray<ZELField*> list(nullptr, 2);
        for (ZELField* f : c.fields) list.addAsLast(f);
        // This overload takes continuous and discrete fields mixed in one list.
        EXPECT_EQ(-2, set.updateFields(&list)) << c.what;
        EXPECT_EQ(c.number, messages.number()) << c.what;
        EXPECT_EQ(c.name, messages.arg(1)) << c.what;
    }
}

TEST(FieldsStatistics, ASetReadFromStatisticsTextTakesItsFirstPassFlagsFromTheIndicators) {
    MessageScope messages;
    std::string text = zeltest::readFile(zeltest::dataFile("statistics_sections_v20.txt"));
    // The row starts with the number of fields, followed by one indicator for each. The line
    // breaks on both sides make the search match a whole line.
    const std::string indicators = "\r\n5 0 -1 0 0 0\r\n";
    size_t at = text.find(indicators);
    // Must stop the test here, because replace with npos as its position would throw.
    ASSERT_NE(std::string::npos, at);
    text.replace(at, indicators.size(), "\r\n5 1 0 1 0 1\r\n");
    short status = -9;
    // Skips the first line: the set reads from the first line break onwards, directly in the
    // memory of text.
    ZELFieldsStatistics set(status, text.c_str() + text.find("\r\n"));
    ASSERT_EQ(0, status) << messages.number();
    ASSERT_EQ(5, set.numberOfContinuousFields());
    // The flags alternate, so reading them shifted by one position or as a constant would fail.
    const int expected[] = {1, 0, 1, 0, 1};
    for (long i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i], set.getContinuousFields()->get(i)->contStatistics->countsInFirstPass) << i;
    }
    char* buffer = nullptr;
    long length = -1;
    EXPECT_EQ(0, set.saveToBuffer(buffer, length));
    // strstr below needs a valid pointer. The buffer comes from saveToBuffer and is the caller's
    // to free with delete[].
    ASSERT_NE(nullptr, buffer);
    EXPECT_NE(nullptr, std::strstr(buffer, "<ModelStats"));   // another form than the one read
    delete[] buffer;

    // The two static calls signal that they have no set by returning null, whereas
    // sendStatsToMaster returns the code -2.
    ZELFieldsStatistics* none = nullptr;
    EXPECT_EQ(nullptr, ZELFieldsStatistics::receiveMergedStats(0));
    EXPECT_EQ(nullptr, ZELFieldsStatistics::allgatherMergeStatsNew(none, 0, 0, 0));
    EXPECT_EQ(-2, set.sendStatsToMaster(0));
}

}  // namespace zel_fields_statistics_test
