// Field operations of the neural layer.
#include "engines/neural/zel_neural_fields.h"

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "tests/engines/neural/zel_neural_test_util.h"

namespace zel_neural_fields_test {

// Takes over the array and its texts: each text is copied into the result and freed with delete[],
// then the array itself is deleted, so a caller must pass an array it owns and not use it
// afterwards. A null array gives an empty vector, and a null entry becomes "<null>" so that the
// later labels keep their positions.
std::vector<std::string> takeLabels(ZELArray<char*>* labels) {
    std::vector<std::string> v;
    for (long i = 0; labels != nullptr && i < labels->size(); i++) {
        v.push_back(labels->get(i) != nullptr ? labels->get(i) : "<null>");
        delete[] labels->get(i);
    }
    delete labels;
    return v;
}

std::unique_ptr<ZELCategoricalField> categorical(std::initializer_list<const char*> values,
                                                 long width = 10,
                                                 ZEL_FieldType type = ZEL_CATEGORICAL) {
    return neuralCategorical("cat", values, width, type);
}

std::unique_ptr<ZELNumericField> discrete(std::initializer_list<double> values, long width = 10) {
    auto f = std::make_unique<ZELNumericField>("num", width, ZEL_DISCRETE_NUMERIC);
    // The array lives only until this function returns, so the fields built here rely on
    // setValueRange not holding on to the pointer.
    std::unique_ptr<ZELArray<double>> numbers(makeArray<double>(values));
    f->setValueRange(numbers.get());
    f->allValuesValid = 0;
    return f;
}

// Continuous, 2 buckets of width 2.5 from 0.
std::unique_ptr<ZELNumericField> bucketed() {
    auto f = std::make_unique<ZELNumericField>("cont", 10, ZEL_CONTINUOUS);
    // The limits are 0, 2.5 and 5: two buckets have three limits, and the tests below count on
    // both numbers.
    f->contStatistics = new ZELContinuousStatistics(2, 2.5, 0, 5, ZEL_ABSOLUTE);
    f->allValuesValid = 0;
    return f;
}

// Each call runs in a thread of its own, so the German default locale is set in the second thread
// and not in the one running the tests. The join comes before the vectors are read, because the
// lambdas fill them by reference.
TEST(NeuralTargetLabels, ContinuousFieldsGiveTheBucketLimitsInTheThreadsLocale) {
    auto f = bucketed();
    std::vector<std::string> c, comma;
    std::thread([&] { c = takeLabels(zelNeuralTargetLabels(f.get())); }).join();
    std::thread([&] {
        ZELString::setDefaultLocale(ZELString("de"), ZELString("DE"));
        comma = takeLabels(zelNeuralTargetLabels(f.get()));
    }).join();
    EXPECT_EQ((std::vector<std::string>{"0", "2.5", "5"}), c);
    EXPECT_EQ((std::vector<std::string>{"0", "2,5", "5"}), comma);
}

TEST(NeuralTargetLabels, AShortExplicitLimitListIsCompletedFromTheBuckets) {
    auto f = std::make_unique<ZELNumericField>("cont", 10, ZEL_CONTINUOUS);
    f->contStatistics = new ZELContinuousStatistics(3, 2.5, 0, 7.5, ZEL_ABSOLUTE);
    // Three buckets need four limits, but only two are given. Those keep positions 0 and 1;
    // positions 2 and 3 are computed from the start and the width, 0 + 2 * 2.5 = 5 and 0 + 3 * 2.5
    // = 7.5.
    f->contStatistics->bucketLimits = makeArray<double>({0.5, 1.25});
    std::vector<std::string> labels;
    std::thread([&] { labels = takeLabels(zelNeuralTargetLabels(f.get())); }).join();
    EXPECT_EQ((std::vector<std::string>{"0.5", "1.25", "5", "7.5"}), labels);
}

TEST(NeuralTargetLabels, OtherFieldsGiveTheirValues) {
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}),
              takeLabels(zelNeuralTargetLabels(categorical({"a", "b", "c"}).get())));
    ZELCategoricalField noDictionary;
    // takeLabels turns a null array and an empty one into the same empty vector, so either result
    // passes here.
    EXPECT_TRUE(takeLabels(zelNeuralTargetLabels(&noDictionary)).empty());
    ZELNumericField noStatistics("c", 10, ZEL_CONTINUOUS);
    EXPECT_TRUE(takeLabels(zelNeuralTargetLabels(&noStatistics)).empty());
}

// The index is the position in the list as it was given, not in sorted order: 7 in {3, 1, 7} has
// index 2. A missing value gives -2.
TEST(NeuralClassIndex, DiscreteIndexOrHistogramBucket) {
    auto cat = categorical({"a", "b", "c"});
    auto num = discrete({3, 1, 7});
    auto cont = bucketed();
    ZELNumericField noStatistics("n", 10, ZEL_CONTINUOUS);
    noStatistics.value = 1;

    cat->setValue("b");
    EXPECT_EQ(1, zelNeuralClassIndex(cat.get()));
    cat->setValue(nullptr);
    EXPECT_EQ(-2, zelNeuralClassIndex(cat.get()));
    num->value = 7;
    num->validity = 1;
    EXPECT_EQ(2, zelNeuralClassIndex(num.get()));
    cont->value = 3;
    cont->validity = 1;
    // The expected bucket comes from the statistics themselves, so this checks that both agree
    // rather than fixing a bucket number.
    long bucket = 0;
    cont->contStatistics->getHistoBucket(3, bucket);
    EXPECT_EQ(bucket, zelNeuralClassIndex(cont.get()));
    // The value 3 is still stored; clearing the validity alone must be enough to give -2.
    cont->validity = 0;
    EXPECT_EQ(-2, zelNeuralClassIndex(cont.get()));
    EXPECT_EQ(-2, zelNeuralClassIndex(&noStatistics));
}

TEST(NeuralCategoryCount, CountsBucketsValuesOrTexts) {
    ZELNumericField noStatistics("n", 10, ZEL_CONTINUOUS);
    ZELCategoricalField noDictionary;
    // The unique_ptr makes a case movable but not copyable, which is why the cases are pushed one
    // by one instead of being listed in a braced initializer of the vector.
    struct Case {
        const char* what;
        std::unique_ptr<ZELField> field;
        long count;
    };
    std::vector<Case> cases;
    cases.push_back({"continuous", bucketed(), 2});
    cases.push_back({"discrete numeric", discrete({3, 1, 7}), 3});
    cases.push_back({"categorical", categorical({"a", "b", "c", "d"}), 4});
    cases.push_back({"binary", categorical({"x", "y"}, 10, ZEL_BINARY), 2});
    for (const Case& c : cases) EXPECT_EQ(c.count, zelNeuralCategoryCount(c.field.get())) << c.what;
    EXPECT_EQ(0, zelNeuralCategoryCount(&noStatistics));
    EXPECT_EQ(0, zelNeuralCategoryCount(&noDictionary));
}

TEST(NeuralSetFieldValue, SetsByTextAndReturnsTheIndex) {
    auto cat = categorical({"a", "b", "c"});
    auto num = discrete({3, 1, 7});
    auto cont = bucketed();
    // Numbers are matched by value, not by spelling: "1e0" finds 1 at index 1. "7,0" is refused,
    // and a continuous field takes no value from its text, even for 2, which lies within its
    // buckets.
    struct Case {
        ZELField* field;
        const char* text;
        long index;
        int valid;
    } cases[] = {
        {cat.get(), "b", 1, 1},   {num.get(), "7", 2, 1},   {num.get(), "1e0", 1, 1},
        {num.get(), "x", -2, 0},  {num.get(), "7,0", -2, 0}, {cont.get(), "2", -2, 0},
    };
    for (const Case& c : cases) {
        // The cases share their fields, so the validity left by an earlier case is cleared first;
        // a valid field afterwards is then the work of this call.
        c.field->validity = 0;
        EXPECT_EQ(c.index, zelNeuralSetFieldValue(c.field, c.text)) << c.text;
        EXPECT_EQ(c.valid, c.field->isValidValue()) << c.text;
    }
}

// The second argument says whether there is a value, the third is the index. With 0 the field
// becomes missing even though the index is in range. A continuous field takes the index itself as
// its value, so 4 gives 4.0.
TEST(NeuralSetFieldValueByIndex, SetsTheValueOfTheIndexOrMissing) {
    auto cat = categorical({"a", "b", "c"});
    auto num = discrete({3, 1, 7});
    ZELNumericField cont("c", 10, ZEL_CONTINUOUS);
    cont.allValuesValid = 0;

    zelNeuralSetFieldValueByIndex(cat.get(), 1, 2);
    EXPECT_STREQ("c", cat->getStringValue());
    zelNeuralSetFieldValueByIndex(cat.get(), 0, 2);
    EXPECT_FALSE(cat->isValidValue());
    zelNeuralSetFieldValueByIndex(num.get(), 1, 0);
    EXPECT_EQ(3.0, num->getRealValue());
    EXPECT_TRUE(num->isValidValue());
    zelNeuralSetFieldValueByIndex(num.get(), 0, 0);
    EXPECT_FALSE(num->isValidValue());
    zelNeuralSetFieldValueByIndex(&cont, 1, 4);
    EXPECT_EQ(4.0, cont.getRealValue());
    EXPECT_TRUE(cont.isValidValue());
}

// "abc" does not fit width 2, and the copy gets 4, one more than its three characters. Widths 1
// and 2 whose labels fit, or that belong to numeric fields, grow to 10, while 8 and 12 are kept.
TEST(NeuralCopyFieldAs, WidthTypeAndRangeOfTheCopy) {
    struct Case {
        const char* what;
        std::unique_ptr<ZELField> field;
        long width;
        ZEL_FieldType type;
    };
    std::vector<Case> cases;
    cases.push_back({"labels longer than the width", categorical({"abc", "de"}, 2), 4, ZEL_CATEGORICAL});
    cases.push_back({"short labels", categorical({"a", "b"}, 1), 10, ZEL_CATEGORICAL});
    cases.push_back({"wide field", categorical({"a", "b"}, 12, ZEL_BINARY), 12, ZEL_BINARY});
    cases.push_back({"narrow numeric", discrete({3, 1, 7}, 2), 10, ZEL_DISCRETE_NUMERIC});
    cases.push_back({"numeric", discrete({3, 1, 7}, 8), 8, ZEL_DISCRETE_NUMERIC});
    cases.push_back({"continuous", std::make_unique<ZELNumericField>("c", 2, ZEL_CONTINUOUS), 10,
                     ZEL_CONTINUOUS});
    for (const Case& c : cases) {
        // Set on the source so that the 0 expected below shows that the copy does not inherit the
        // flag.
        c.field->allValuesValid = 1;
        std::unique_ptr<ZELField> copy(zelNeuralCopyFieldAs(c.field.get(), "Predicted"));
        EXPECT_STREQ("Predicted", copy->name) << c.what;
        EXPECT_EQ(c.width, copy->getFieldWidth()) << c.what;
        EXPECT_EQ(c.type, copy->type) << c.what;
        EXPECT_EQ(0, copy->allValuesValid) << c.what;
        // The order of the values counts as well as their texts, since a class index is a position
        // in this list.
        if (c.type != ZEL_CONTINUOUS) {
            EXPECT_EQ(takeLabels(c.field->getAllStringValues()), takeLabels(copy->getAllStringValues()))
                << c.what;
        }
    }
}

// The null entry is skipped and the empty text counts as 0, so "abcd" decides with 4. An empty
// array and a null one both give 0.
TEST(NeuralMaxLabelLength, LongestTextThatIsNotNull) {
    std::unique_ptr<ZELArray<char*>> mixed(makeTexts({"ab", nullptr, "abcd", ""}));
    std::unique_ptr<ZELArray<char*>> empty(makeTexts({}));
    EXPECT_EQ(4, zelNeuralMaxLabelLength(mixed.get()));
    EXPECT_EQ(0, zelNeuralMaxLabelLength(empty.get()));
    EXPECT_EQ(0, zelNeuralMaxLabelLength(nullptr));
}

}  // namespace zel_neural_fields_test
