// The descriptive-statistics result: fields and usage indicators, lookups,
// the application and statistic checks, partition statistics, sizes, the
// loader and the statistics buffer.
#include "kernel/results/zel_basic_descr_stats_result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/results/zel_basic_partition.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_basic_descr_stats_result_test {

using zeltest::array;
using zeltest::MessageScope;
using zeltest::TestResult;

// The fields of a model and the result initialized with them:
//   discrete:   color (categorical, active), size (discrete numeric, active),
//               region (categorical, supplementary), class (categorical, class)
//   continuous: age (active), income (supplementary), target (predicted)
struct Model : zeltest::FieldsAndResult {
    // The result stores these same pointers, so a test can compare a lookup with a member directly
    // and can set a field's current value here for the result to count.
    ZELCategoricalField* color;
    ZELNumericField* size;
    ZELCategoricalField* region;
    ZELCategoricalField* klass;
    ZELNumericField* age;
    ZELNumericField* income;
    ZELNumericField* target;

    Model() {
        // The total of 9 is unlike the 7 of the other discrete fields, so a test can see whose
        // total it got.
        color = keep(zeltest::categoricalField("color", {"red", "green"}, {3, 4}, 1, 9));
        size = keep(zeltest::discreteNumericField("size", {1, 2, 3}, {1, 1, 5}, 7));
        region = keep(zeltest::categoricalField("region", {"north"}, {7}, 0, 7));
        klass = keep(zeltest::categoricalField("class", {"yes", "no"}, {2, 5}, 0, 7));
        // Four buckets between 0 and 40 and five values. The bucket count, the limit and the total
        // of 5 are what the tests look for in copied statistics.
        age = keep(zeltest::continuousField("age", 4, 0, 40, {5, 15, 25, 35, 35}));
        income = keep(zeltest::continuousField("income", 2, 0, 100, {10, 90}));
        target = keep(zeltest::continuousField("target", 2, 0, 1, {0.2, 0.7}));
        result.updateName("model");
        // The 2 is no upper limit: four fields are added below.
        ZELArray<ZELField*> discrete(nullptr, 2);
        for (ZELField* f : {static_cast<ZELField*>(color), static_cast<ZELField*>(size),
                            static_cast<ZELField*>(region), static_cast<ZELField*>(klass)})
            discrete.addAsLast(f);
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        for (ZELNumericField* f : {age, income, target}) continuous.addAsLast(f);
        // The indicators belong to the fields by position: color and size get 0, region -1 and
        // class -4, and in the next list age gets 0, income -1 and target -2. A change in the
        // order of the fields needs the same change here.
        std::unique_ptr<ZELArray<long>> discreteUse(array<long>({0, 0, -1, -4}));
        std::unique_ptr<ZELArray<long>> continuousUse(array<long>({0, -1, -2}));
        // The field and indicator lists end with this constructor, so the result must keep its own
        // lists; the fields themselves stay shared. EXPECT is used because the ASSERT macros do
        // not compile in a constructor.
        EXPECT_EQ(0, result.initialize(&continuous, &discrete, continuousUse.get(), discreteUse.get()));
    }
};

// Input fields as an engine makes them: without statistics or closed ranges.
struct Inputs {
    std::vector<std::unique_ptr<ZELField>> owned;
    ZELArray<ZELField*> list{nullptr, 2};
    // The vector deletes the field, while the list only refers to it in the order of adding. A
    // name may be added twice, which one test uses.
    ZELField* add(ZELField* field) {
        owned.emplace_back(field);
        list.addAsLast(field);
        return field;
    }
    ZELField* categorical(const char* name) { return add(new ZELCategoricalField(name, 10, ZEL_CATEGORICAL)); }
    // The default type is the general numeric one. The application check later turns such a field
    // into the discrete or continuous type of the model's field.
    ZELField* numeric(const char* name, ZEL_FieldType type = ZEL_NUMERIC) {
        return add(new ZELNumericField(name, 0, type));
    }
};

// ---- initialize -----------------------------------------------------------------

TEST(Initialize, DropsNullFieldsTogetherWithTheirIndicators) {
    MessageScope messages;
    std::unique_ptr<ZELField> a(zeltest::categoricalField("a", {"x"}, {1}, 0, 1));
    std::unique_ptr<ZELField> b(zeltest::categoricalField("b", {"x"}, {1}, 0, 1));
    std::unique_ptr<ZELNumericField> c(zeltest::continuousField("c", 2, 0, 2, {1}));
    ZELArray<ZELField*> discrete(nullptr, 2);
    discrete.addAsLast(a.get());
    discrete.addAsLast(nullptr);
    discrete.addAsLast(b.get());
    ZELArray<ZELNumericField*> continuous(nullptr, 2);
    continuous.addAsLast(nullptr);
    continuous.addAsLast(c.get());
    // The -1 belongs to the null entry. If only the field were dropped, b would move to position 1
    // and read -1 instead of its own -2.
    std::unique_ptr<ZELArray<long>> discreteUse(array<long>({0, -1, -2}));

    TestResult result;
    // The continuous indicators are passed as null. The result then makes its own list, one entry
    // of 0 for the one field that remains.
    ASSERT_EQ(0, result.initialize(&continuous, &discrete, nullptr, discreteUse.get()));
    EXPECT_EQ(1, result.initialized);
    ASSERT_EQ(2, result.discreteFields->size());
    EXPECT_EQ(b.get(), result.discreteFields->get(1));
    ASSERT_EQ(2, result.discreteIndicators->size());
    EXPECT_EQ(0, result.discreteIndicators->get(0));
    EXPECT_EQ(-2, result.discreteIndicators->get(1));   // b keeps its own indicator
    ASSERT_EQ(1, result.continuousFields->size());
    ASSERT_EQ(1, result.continuousIndicators->size());
    EXPECT_EQ(0, result.continuousIndicators->get(0));
    EXPECT_EQ(b.get(), result.findFieldByIndicator(-2));
}

TEST(Initialize, RefusesFieldsWithoutUsableStatistics) {
    MessageScope messages;
    std::unique_ptr<ZELField> good(zeltest::categoricalField("good", {"x"}, {1}, 0, 1));
    std::unique_ptr<ZELField> bare(new ZELCategoricalField("bare", 10, ZEL_CATEGORICAL));
    std::unique_ptr<ZELNumericField> pending(new ZELNumericField("pending", 0, ZEL_NUMERIC));
    pending->ZELField::initStatistics();   // counting, not complete
    std::unique_ptr<ZELNumericField> bareNumber(new ZELNumericField("bareNumber", 0, ZEL_CONTINUOUS));
    std::unique_ptr<ZELNumericField> relative(new ZELNumericField("relative", 0, ZEL_CONTINUOUS));
    ZELContinuousStatistics standardDeviations(4, 1.0, -2.0, 2.0, ZEL_STAND_DEV);
    relative->setStatistics(standardDeviations);   // needs a second pass: no basic statistics

    std::unique_ptr<ZELField> bare2(new ZELCategoricalField("bare2", 10, ZEL_CATEGORICAL));

    // Each group of fields is checked only when the group before passed: the
    // messages are those of the first failing group, the last one names its
    // last failing field.
    struct Case {
        // In the sixth row bare and bare2 each give 2111, and the 2112 that bareNumber would cause
        // is not reached. The seventh row shows that incomplete discrete statistics (2114) are
        // found before continuous ones without basic statistics (2113). The first row has no
        // fields at all.
        std::vector<ZELField*> discrete;
        ZELNumericField* continuous;
        long message;
        std::string arg2;
        std::vector<std::string> reported;
    } cases[] = {
        {{}, nullptr, 2068, "", {"2068 (E)"}},
        {{bare.get()}, nullptr, 2111, "bare", {"2111 (E)"}},
        {{pending.get()}, nullptr, 2114, "pending", {"2114 (E)"}},
        {{good.get()}, bareNumber.get(), 2112, "bareNumber", {"2112 (E)"}},
        {{good.get()}, relative.get(), 2113, "relative", {"2113 (E)"}},
        {{bare.get(), bare2.get()}, bareNumber.get(), 2111, "bare2", {"2111 (E)", "2111 (E)"}},
        {{pending.get(), good.get()}, relative.get(), 2114, "pending", {"2114 (E)"}},
    };
    for (const auto& c : cases) {
        messages.restart();
        ZELArray<ZELField*> discrete(nullptr, 2);
        for (ZELField* field : c.discrete) discrete.addAsLast(field);
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        if (c.continuous) continuous.addAsLast(c.continuous);
        // The field "good" takes part in several cases, so a result must not delete its fields
        // when it is destroyed at the end of a pass.
        TestResult result;
        result.updateName("r");
        EXPECT_EQ(-2, result.initialize(&continuous, &discrete, nullptr, nullptr)) << c.message;
        EXPECT_EQ(c.message, messages.number());
        EXPECT_EQ(c.message, ZELMsg::getLastMessageNumber());
        EXPECT_EQ("r", messages.arg(1));
        EXPECT_EQ(c.arg2, messages.arg(2));
        EXPECT_EQ(c.reported, messages.reported()) << c.message;
        // A refused call leaves the result as it was before: not initialized and without field
        // lists.
        EXPECT_EQ(0, result.initialized);
        EXPECT_EQ(nullptr, result.discreteFields);
        EXPECT_EQ(nullptr, result.continuousFields);
    }

    TestResult twice;
    ZELArray<ZELField*> discrete(nullptr, 2);
    discrete.addAsLast(good.get());
    ASSERT_EQ(0, twice.initialize(nullptr, &discrete, nullptr, nullptr));
    // A result can be initialized only once, even with the same fields. The first call also shows
    // that a null continuous list is accepted.
    EXPECT_EQ(-2, twice.initialize(nullptr, &discrete, nullptr, nullptr));
    EXPECT_EQ(2115, messages.number());
}

// ---- indicators and lookups -----------------------------------------------------

TEST(FieldIndicators, SetExtendsTheListAndRefusesUnknownNames) {
    MessageScope messages;
    Model model;
    delete model.result.continuousIndicators;
    // The result owns the list, so the pointer must be cleared after the delete, or the result
    // would use and free it again.
    model.result.continuousIndicators = nullptr;
    // Without a list, setting one indicator has to create it. The target is the third continuous
    // field, so the list grows to three entries, with 0 for age in front.
    EXPECT_EQ(0, model.result.setFieldIndicator("target", -2));
    ASSERT_EQ(3, model.result.continuousIndicators->size());
    EXPECT_EQ(0, model.result.continuousIndicators->get(0));
    EXPECT_EQ(-2, model.result.continuousIndicators->get(2));

    std::unique_ptr<ZELArray<char*>> names(array<char*>({const_cast<char*>("color"),
                                                          const_cast<char*>("nothing"),
                                                          const_cast<char*>("region")}));
    // An unknown name makes the call return -2 but does not stop it: region, which comes after
    // "nothing", still gets -3.
    EXPECT_EQ(-2, model.result.setFieldIndicators(names.get(), -3));
    EXPECT_EQ(2118, messages.number());
    EXPECT_EQ("nothing", messages.arg(1));
    EXPECT_EQ("model", messages.arg(2));
    EXPECT_EQ(-3, model.result.discreteIndicators->get(0));
    EXPECT_EQ(-3, model.result.discreteIndicators->get(2));
    // The list already covered these positions, so it is changed in place and does not grow.
    EXPECT_EQ(4, model.result.discreteIndicators->size());
}

TEST(FieldLookup, ByIndicatorPrefersContinuousFieldsAndByNameDiscreteOnes) {
    MessageScope messages;
    Model model;
    // Now color and target both carry -2, and the continuous field has to win.
    ASSERT_EQ(0, model.result.setFieldIndicator("color", -2));
    EXPECT_EQ(model.target, model.result.findFieldByIndicator(-2));
    EXPECT_EQ(model.klass, model.result.findFieldByIndicator(-4));
    // The discrete field size has 0 as well, so this is a second case of continuous fields being
    // searched first.
    EXPECT_EQ(model.age, model.result.findFieldByIndicator(0));
    EXPECT_EQ(nullptr, model.result.findFieldByIndicator(-3));
    EXPECT_EQ(model.income, model.result.findFieldByName("income"));
    EXPECT_EQ(model.region, model.result.findFieldByName("region"));
    // Names are compared with regard to case, and a null name is simply not found.
    EXPECT_EQ(nullptr, model.result.findFieldByName("Region"));
    EXPECT_EQ(nullptr, model.result.findFieldByName(nullptr));
}

// ---- application checks -----------------------------------------------------------

TEST(ApplicationCheck, MatchesActiveFieldsAndWarnsAboutTheOthers) {
    MessageScope messages;
    Model model;
    Inputs inputs;
    // Three inputs match the active fields color, size and age. The other four, two supplementary
    // fields, an unknown one and a second color, lead to warnings only.
    ZELField* color = inputs.categorical("color");
    ZELField* size = inputs.numeric("size");
    ZELField* age = inputs.numeric("age");
    inputs.numeric("income");
    inputs.categorical("zip");
    inputs.categorical("color");
    inputs.categorical("region");

    ZELArray<ZELField*>* discrete = nullptr;
    ZELArray<ZELNumericField*>* numeric = nullptr;
    // Returns 1 because there were warnings but no errors. The last two arguments say whether the
    // inputs receive the model's types, ranges and statistics, and whether the copied counts are
    // then emptied.
    EXPECT_EQ(1, model.result.checkFieldsForApplication(&inputs.list, discrete, numeric, 1, 0));
    EXPECT_EQ((std::vector<std::string>{"2119 (W)", "2118 (W)", "2216 (W)", "2118 (W)"}),
              messages.reported());

    ASSERT_NE(nullptr, discrete);
    // Sorted by the model's types, not by those of the inputs: size came in as plain numeric and
    // is now among the discrete fields. The lists hold the caller's input fields, and the first
    // color is the one used.
    ASSERT_EQ(2, discrete->size());
    EXPECT_EQ(color, discrete->get(0));
    EXPECT_EQ(size, discrete->get(1));
    ASSERT_NE(nullptr, numeric);
    ASSERT_EQ(1, numeric->size());
    EXPECT_EQ(age, numeric->get(0));

    // The inputs took the model's types, value ranges and statistics.
    EXPECT_EQ(ZEL_DISCRETE_NUMERIC, size->type);
    EXPECT_EQ(ZEL_CONTINUOUS, age->type);
    EXPECT_EQ(1, color->valueRangeIsClosed());
    EXPECT_EQ(2, color->getNbValues());
    ASSERT_NE(nullptr, color->getDiscrStatistics());
    EXPECT_EQ(9, color->getDiscrStatistics()->totalFrequency);
    ZELNumericField* ageField = numeric->get(0);
    ASSERT_NE(nullptr, ageField->contStatistics);
    EXPECT_EQ(5, ageField->contStatistics->totalFrequency);
    EXPECT_EQ(4, ageField->contStatistics->numberOfBuckets);
    // The lists belong to the caller. Their fields do not; those are deleted by the inputs object.
    delete discrete;
    delete numeric;
}

TEST(ApplicationCheck, ResetEmptiesTheCopiedCountsAndKeepsTheLayout) {
    MessageScope messages;
    Model model;
    Inputs inputs;
    inputs.categorical("color");
    inputs.numeric("size");
    inputs.numeric("age");
    ZELArray<ZELField*>* discrete = nullptr;
    ZELArray<ZELNumericField*>* numeric = nullptr;
    // Just the three active fields are given, so the return is 0 and not the 1 of a check with
    // warnings.
    EXPECT_EQ(0, model.result.checkFieldsForApplication(&inputs.list, discrete, numeric, 1, 1));
    ASSERT_NE(nullptr, numeric);
    // These are the statistics of the input, a copy. The total is emptied here while the model's
    // age keeps its 5, and the four buckets up to 40 remain ready for new counting.
    const ZELContinuousStatistics* stats = numeric->get(0)->contStatistics;
    ASSERT_NE(nullptr, stats);
    EXPECT_EQ(0, stats->totalFrequency);
    EXPECT_EQ(0, stats->getFrequency(1L));
    EXPECT_EQ(4, stats->numberOfBuckets);
    EXPECT_EQ(40.0, stats->highestLimit);
    // The model keeps its counts.
    EXPECT_EQ(5, model.age->contStatistics->totalFrequency);
    delete discrete;
    delete numeric;
}

TEST(ApplicationCheck, Errors) {
    MessageScope messages;
    struct Case {
        // The first row leaves out the active field age. In the others all names are there but one
        // has the wrong kind. The last row shows that a discrete numeric field needs a numeric
        // input; a categorical one is refused.
        std::vector<std::pair<const char*, int>> inputs;   // name, 0 categorical / 1 numeric
        long message;
        std::string arg;
    } cases[] = {
        {{{"color", 0}, {"size", 1}}, 2120, "age"},
        {{{"color", 0}, {"size", 1}, {"age", 0}}, 2117, "age"},
        {{{"color", 1}, {"size", 1}, {"age", 1}}, 2117, "color"},
        {{{"color", 0}, {"size", 0}, {"age", 1}}, 2117, "size"},
    };
    for (const auto& c : cases) {
        messages.restart();
        Model model;
        Inputs inputs;
        for (const auto& [name, kind] : c.inputs) {
            if (kind == 0) {
                inputs.categorical(name);
            } else {
                inputs.numeric(name);
            }
        }
        ZELArray<ZELField*>* discrete = nullptr;
        ZELArray<ZELNumericField*>* numeric = nullptr;
        EXPECT_EQ(-2, model.result.checkFieldsForApplication(&inputs.list, discrete, numeric, 1, 0));
        EXPECT_EQ(c.message, messages.number());
        EXPECT_EQ(c.arg, messages.arg(1));
        // After a failure a list may be null or partly filled; deleting works for both.
        delete discrete;
        delete numeric;
    }

    TestResult empty;
    // Both pointers start with a value that is not null, so the checks below prove that the call
    // clears them even when it refuses at once. Otherwise a caller who deletes them would free a
    // wild address.
    ZELArray<ZELField*>* discrete = reinterpret_cast<ZELArray<ZELField*>*>(1);
    ZELArray<ZELNumericField*>* numeric = reinterpret_cast<ZELArray<ZELNumericField*>*>(1);
    Inputs inputs;
    // A result that was never initialized has no fields to compare with, which gives 2116.
    EXPECT_EQ(-2, empty.checkFieldsForApplication(&inputs.list, discrete, numeric, 1, 0));
    EXPECT_EQ(2116, messages.number());
    EXPECT_EQ(nullptr, discrete);
    EXPECT_EQ(nullptr, numeric);
}

TEST(ApplicationCheck, MissingIndicatorListsMakeEveryFieldActive) {
    MessageScope messages;
    Model model;
    delete model.result.discreteIndicators;
    // With both lists gone, region, class, income and target count as active too. All seven fields
    // therefore have to be among the inputs, and they come back as four discrete and three
    // continuous ones.
    model.result.discreteIndicators = nullptr;
    delete model.result.continuousIndicators;
    model.result.continuousIndicators = nullptr;
    Inputs inputs;
    for (const char* name : {"color", "region", "class"}) inputs.categorical(name);
    inputs.numeric("size");
    for (const char* name : {"age", "income", "target"}) inputs.numeric(name);
    ZELArray<ZELField*>* discrete = nullptr;
    ZELArray<ZELNumericField*>* numeric = nullptr;
    EXPECT_EQ(0, model.result.checkFieldsForApplication(&inputs.list, discrete, numeric, 0, 0));
    EXPECT_EQ(4, discrete->size());
    EXPECT_EQ(3, numeric->size());
    // Without the set flag the inputs get nothing.
    EXPECT_EQ(0, inputs.list.get(0)->valueRangeIsClosed());
    EXPECT_EQ(nullptr, inputs.list.get(0)->getDiscrStatistics());
    delete discrete;
    delete numeric;
}

TEST(PredictedFieldCheck, FindsOnlyPredictedAndClassFields) {
    MessageScope messages;
    // Only the indicators -2 and -4 qualify. The third row takes the indicators away from target,
    // which then reads as active and is refused just as age is.
    struct Case { const char* name; int numeric; bool dropContinuousIndicators; short status; } cases[] = {
        {"class", 0, false, 0},
        {"target", 1, false, 0},
        {"target", 1, true, -2},
        {"age", 1, false, -2},
        {"color", 0, false, -2},
        {"nothing", 0, false, -2},
    };
    for (const auto& c : cases) {
        messages.restart();
        Model model;
        if (c.dropContinuousIndicators) {
            delete model.result.continuousIndicators;
            model.result.continuousIndicators = nullptr;
        }
        Inputs inputs;
        ZELField* field = c.numeric ? inputs.numeric(c.name) : inputs.categorical(c.name);
        EXPECT_EQ(c.status, model.result.checkPredictedField(field, 1, 0)) << c.name;
        if (c.status == 0) {
            // A successful check reports nothing, not even a warning.
            EXPECT_EQ(0, messages.worst()) << c.name;
        } else {
            EXPECT_EQ(2125, messages.number()) << c.name;
            EXPECT_EQ(c.name, messages.arg(1));
        }
    }
    // A missing discrete list reads as all active: no class field then.
    Model model;
    delete model.result.discreteIndicators;
    model.result.discreteIndicators = nullptr;
    Inputs inputs;
    // The field class has -4 only through its list, so without the list it is refused.
    EXPECT_EQ(-2, model.result.checkPredictedField(inputs.categorical("class"), 1, 0));
}

TEST(StatisticCheck, HandsOutStatisticsAndReportsUnknownFields) {
    MessageScope messages;
    Model model;
    Inputs inputs;
    ZELField* region = inputs.categorical("region");
    ZELField* income = inputs.numeric("income");
    // Unlike the application check, this one accepts supplementary fields and does not ask for the
    // active ones: color, size and age are absent and the return is still 0.
    EXPECT_EQ(0, model.result.checkFieldsForStatistic(&inputs.list));
    EXPECT_EQ(7, region->getDiscrStatistics()->totalFrequency);
    // The income field was made from the two values 10 and 90, hence the total of 2.
    EXPECT_EQ(2, static_cast<ZELNumericField*>(income)->contStatistics->totalFrequency);

    // One unknown name is enough to turn the same list into a failure.
    inputs.categorical("other");
    EXPECT_EQ(-2, model.result.checkFieldsForStatistic(&inputs.list));
    EXPECT_EQ(2118, messages.number());
    EXPECT_EQ("other", messages.arg(1));
}

// ---- statistics -------------------------------------------------------------------

TEST(ResultStatistics, PartitionIndexOutOfRangeIsReportedWithItsNumbers) {
    MessageScope messages;
    Model model;
    // Starts at 1 so that the 0 checked below must come from the constructor.
    short status = 1;
    new ZELDBasicPartition(status, "p0", &model.result);   // owned by the result
    ASSERT_EQ(0, status);
    // The current record consists of the values in the model's own fields. The update reads them
    // there, so they have to be set before it.
    model.color->setValue("green");
    model.age->value = 25;
    EXPECT_EQ(0, model.result.updateStatistics(0));
    // With one partition only index 0 is valid. The message carries the index and, as its second
    // argument, the number 1; negative indexes are refused in the same way.
    EXPECT_EQ(-2, model.result.updateStatistics(1));
    EXPECT_EQ(2027, messages.number());
    EXPECT_EQ("1", messages.arg(1));
    EXPECT_EQ("1", messages.arg(2));
    EXPECT_EQ(-2, model.result.updateStatistics(-3));
    EXPECT_EQ("-3", messages.arg(1));

    // Must come before the checks, which expect the complete and basicStatistics flags to be set
    // and a mean to be available.
    model.result.completeStatistics();
    const ZELDBasicPartition* p = model.result.partitions->get(0);
    // The value "green" is at index 1. The count is 1, so the two refused updates left no trace.
    EXPECT_EQ(1, p->discreteStatistics->get(0)->frequencies->get(1));
    EXPECT_EQ(1, p->discreteStatistics->get(0)->complete);
    EXPECT_EQ(1, p->continuousStatistics->get(0)->basicStatistics);
    EXPECT_EQ(25.0, p->continuousStatistics->get(0)->getMean());
}

TEST(ResultStatistics, CompletenessTotalsAndSize) {
    MessageScope messages;
    Model model;
    EXPECT_EQ(1, model.result.basicStatsComplete(1));
    // The 9 is the total of color; the other fields have 7, 5 or 2.
    EXPECT_EQ(9, model.result.getTotalFrequency());

    // name "model" 6; 14 x (0 partitions + 4 + 3 indicators + 3); F = len("9") + 1 = 2;
    // discrete: name + 31, values + 1 each, (values + 1) x 1 x F;
    // continuous: name + 3 + (buckets + 2) x (F + 28) + 98.
    long expected = 6 + 14 * 10 + 2 +
                    (5 + 31 + 4 + 6 + 3 * 2) + (4 + 31 + 3 * (17 + 1) + 4 * 2) +
                    (6 + 31 + 6 + 2 * 2) + (5 + 31 + 4 + 3 + 3 * 2) +
                    (3 + 3 + 6 * 30 + 98) + (6 + 3 + 4 * 30 + 98) + (6 + 3 + 4 * 30 + 98);
    // Worked out, color takes 5 + 31 + 4 + 6 + 3 x 2 = 52 and age 3 + 3 + 6 x 30 + 98 = 284. The
    // discrete fields add up to 245, the continuous ones to 738, and with 148 for the result
    // itself the size is 1131. Each discrete numeric value counts 17 + 1, whatever its digits.
    EXPECT_EQ(expected, model.result.getResultSize());

    TestResult empty;
    EXPECT_EQ(0, empty.getTotalFrequency());
    // An empty name still counts 1, the fixed part is 14 x 3, and the total frequency "0" takes 2,
    // which makes 45.
    EXPECT_EQ(1 + 14 * 3 + 2, empty.getResultSize());

    model.age->contStatistics->basicStatistics = 0;
    // The argument 0 asks for a silent answer. With 1 the same state is also reported, naming the
    // result and the incomplete field.
    EXPECT_EQ(0, model.result.basicStatsComplete(0));
    EXPECT_EQ(0, messages.worst());
    EXPECT_EQ(0, model.result.basicStatsComplete(1));
    EXPECT_EQ(2025, messages.number());
    EXPECT_EQ("model", messages.arg(1));
    EXPECT_EQ("age", messages.arg(2));
}

TEST(ResultStatistics, BufferHoldsTheModelStatsText) {
    MessageScope messages;
    Model model;
    char* buffer = nullptr;
    long length = 0;
    EXPECT_EQ(0, model.result.saveToBuffer(buffer, length));
    ASSERT_NE(nullptr, buffer);
    // The length includes the terminating zero.
    EXPECT_EQ(static_cast<long>(std::strlen(buffer)) + 1, length);
    // Only the opening twelve characters are compared, so whatever follows the tag name is left
    // open.
    EXPECT_EQ(0, std::strncmp(buffer, "\n<ModelStats", 12));
    std::string text(buffer);
    EXPECT_NE(std::string::npos, text.find("<UnivariateStats field=\"target\">"));
    EXPECT_EQ("\n></ModelStats>\n", text.substr(text.size() - 16));
    // The buffer is allocated by the call and belongs to the caller. It has to be freed before the
    // next call puts a new pointer into the same variable.
    delete[] buffer;

    // One discrete field with incomplete statistics is enough to make the call fail. It still
    // hands out a buffer, holding just a line break, which has to be deleted as well.
    model.size->discrStatistics->complete = 0;
    EXPECT_EQ(-2, model.result.saveToBuffer(buffer, length));
    ASSERT_NE(nullptr, buffer);
    EXPECT_STREQ("\n", buffer);
    delete[] buffer;
}

// ---- construction and loading -----------------------------------------------------

TEST(ResultConstruction, NeedsAResultFileName) {
    MessageScope messages;
    short status = 0;
    // Without a file name the status is -2, yet the object is in a defined state: it has its name
    // and a partition list and is not initialized.
    ZELDBasicDescrStatsResult named(status, "name", nullptr);
    EXPECT_EQ(-2, status);
    EXPECT_EQ(2024, messages.number());
    EXPECT_EQ(nullptr, named.resultFileName);
    EXPECT_STREQ("name", named.name);
    EXPECT_EQ(0, named.initialized);
    ASSERT_NE(nullptr, named.partitions);

    // This form binds the result to a file and counts as initialized at once, without partitions.
    // The status variable still holds -2 from above, so the 0 must be written by this constructor.
    ZELDBasicDescrStatsResult bound(status, "file.res");
    EXPECT_EQ(0, status);
    EXPECT_STREQ("file.res", bound.resultFileName);
    EXPECT_EQ(1, bound.initialized);
    EXPECT_EQ(nullptr, bound.partitions);
    // An empty name is refused before anything is changed, so the old file name stays.
    EXPECT_EQ(-2, bound.updateResultFile(""));
    EXPECT_STREQ("file.res", bound.resultFileName);
}

TEST(ResultLoading, RecognisesTheFileAndBuildsNoResultForUnknownTypes) {
    MessageScope messages;
    zeltest::TempFile pmml(".pmml");
    zeltest::writeFile(pmml.path, "<?xml version=\"1.0\"?>\n<PMML version=\"1.1\"/>\n");
    zeltest::TempFile statistics(".res");
    zeltest::writeFile(statistics.path, "ZEL-RESULT-TYPE       2\nZEL-DATA-SAMPLE-OFFSETS 0\n");

    // An empty name and a file that does not exist fail with different messages. The two files
    // that do exist are recognised, as type 0 for the PMML text and type 2 from the number in its
    // first line, and the call succeeds although no result object is built.
    struct Case { std::string file; short status; int type; long message; } cases[] = {
        {"", -2, -1, 2024},
        {pmml.path + ".missing", -2, -1, 2038},
        {pmml.path, 0, 0, 0},
        {statistics.path, 0, 2, 0},
    };
    for (const auto& c : cases) {
        messages.restart();
        // Starts with a pointer that is not null and a type of -1, so the checks show that the
        // pointer is cleared in every case, while after a failure the type is still -1.
        ZELDBasicDescrStatsResult* result = reinterpret_cast<ZELDBasicDescrStatsResult*>(1);
        ZEL_ResultType type = static_cast<ZEL_ResultType>(-1);
        EXPECT_EQ(c.status, ZELDBasicDescrStatsResult::load(c.file.c_str(), result, type)) << c.file;
        EXPECT_EQ(nullptr, result);
        EXPECT_EQ(c.type, type) << c.file;
        EXPECT_EQ(c.message, messages.number()) << c.file;
    }
    ZELDBasicDescrStatsResult* result = nullptr;
    ZEL_ResultType type = ZEL_NO_RESULT_TYPE;
    // A null name is refused in the same way as an empty one and is not used as a text.
    EXPECT_EQ(-2, ZELDBasicDescrStatsResult::load(nullptr, result, type));
}

}  // namespace zel_basic_descr_stats_result_test
