/*
 * Follows a record through tree scoring. The convert helper runs just the first stage, which turns
 * field objects into floats and known flags, a category becoming its code; the classify tests go
 * on to the class label and confidence. To score with a tree, a test gives the model a root, then
 * calls prepareScoring, and only then classify. Every test runs under a fixture that compares the
 * memory in use before and after.
 */
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "tests/engines/tree/zel_tree_test_model.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_tree_classifier_test {

// The input fields of TestModel: AGE numeric, COLOR categorical.
struct Fields {
    ZELNumericField age{"AGE", 0, ZEL_NUMERIC};
    ZELCategoricalField color{"COLOR", 0, ZEL_CATEGORICAL};
    // Holds pointers to the two members above, so a copy of Fields would still refer to the
    // original's fields; pass it by reference. Being declared last, the list is destroyed before
    // the fields it points to.
    ZELArray<ZELField*> list{nullptr, 2};

    Fields() {
        age.allValuesValid = 0;
        color.allValuesValid = 0;
        list.addAsLast(&age);
        list.addAsLast(&color);
    }
    void setAge(double value, int valid = 1) {
        age.value = value;
        age.setValidity(valid);
    }
    void setColor(const std::string& text, int valid = 1) {
        color.setValueN(text.c_str(), static_cast<long>(text.size()), 0, valid);
    }
};

class TreeClassifierTest : public ::testing::Test {
protected:
    void SetUp() override { base = memoryInUse(); }
    // The locals of a test body are destroyed before TearDown runs, so a difference here means
    // that counted memory was not given back.
    void TearDown() override { EXPECT_EQ(base, memoryInUse()); }
    int64_t base = 0;
};

struct Converted {
    short status;
    float values[3];
    int known[3];
};

// Converts the first n attributes; the default 2 leaves out the class, which comes third.
Converted convert(TestModel& model, Fields& fields, int n = 2) {
    TreeRecord record;
    record.resize(3);
    // The -99 marks a slot that the conversion did not write. A missing category leaves it in
    // place with known 0, while a missing number is written as 0.
    for (int i = 0; i < 3; ++i) record.data()[i] = -99.0f;
    Converted out{};
    for (int& k : out.known) k = -1;
    out.status = record.setFromFields(n, 1, model.classifier->attributes, out.known, &fields.list,
                                      model.classifier->state(), true, model.classifier->classCount);
    for (int i = 0; i < 3; ++i) out.values[i] = record.data()[i];
    return out;
}

// The codes follow the model's order: red 0, green 1, blue 2. An entry added later gets 3, and a
// category unknown to the model is scored as 4.
TEST_F(TreeClassifierTest, ConversionFollowsTheScoringTable) {
    struct Case {
        const char* name;
        double age; int ageValid;
        std::string color; int colorValid;
        bool emptyQuotesCategory;
        float ageValue; int ageKnown;
        float colorValue; int colorKnown;
    } cases[] = {
        {"present values", 30.5, 1, "green", 1, false, 30.5f, 1, 1.0f, 1},
        {"missing number", 7, 0, "red", 1, false, 0.0f, 0, 0.0f, 1},
        {"subnormal number", 1e-310, 1, "red", 1, false, 0.0f, 0, 0.0f, 1},  // its text underflows
        {"new category", 1, 1, "purple", 1, false, 1.0f, 1, 4.0f, 1},
        {"missing category, model has \"\"", 1, 1, "", 0, true, 1.0f, 1, 3.0f, 1},
        {"missing category, model lacks \"\"", 1, 1, "", 0, false, 1.0f, 1, -99.0f, 0},
        {"blank category, model has \"\"", 1, 1, "   ", 1, true, 1.0f, 1, 3.0f, 1},
        {"blank category, model lacks \"\"", 1, 1, "   ", 1, false, 1.0f, 1, -99.0f, 0},
        {"trailing blanks are dropped", 1, 1, "blue  ", 1, false, 1.0f, 1, 2.0f, 1},
    };
    for (const auto& c : cases) {
        TestModel model;
        // The category is the two quote characters themselves, not an empty text. Missing and
        // blank colors map to it if the model has it, and count as unknown otherwise.
        if (c.emptyQuotesCategory) model.color->values().lookupOrAdd("\"\"", false);
        Fields fields;
        fields.setAge(c.age, c.ageValid);
        fields.setColor(c.color, c.colorValid);
        // Counted after the optional category went in, so the last check sees only what scoring
        // does.
        int entries = model.color->valueCount();
        Converted out = convert(model, fields);
        EXPECT_EQ(0, out.status) << c.name;
        EXPECT_EQ(c.ageKnown, out.known[0]) << c.name;
        EXPECT_EQ(c.ageValue, out.values[0]) << c.name;
        EXPECT_EQ(c.colorKnown, out.known[1]) << c.name;
        EXPECT_EQ(c.colorValue, out.values[1]) << c.name;
        EXPECT_EQ(entries, model.color->valueCount()) << c.name;  // scoring never inserts
    }
}

TEST_F(TreeClassifierTest, LongCategoricalValuesAreCutTo1998Characters) {
    TestModel model;
    std::string stored(1998, 'x');
    model.color->values().lookupOrAdd(stored, false);  // code 3
    Fields fields;
    fields.setAge(1);
    // The field holds 2002 characters. Cut to 1998 it matches the stored entry, code 3; uncut it
    // would be a new category and give 4.
    fields.setColor(stored + "yyyy");
    Converted out = convert(model, fields);
    EXPECT_EQ(1, out.known[1]);
    EXPECT_EQ(3.0f, out.values[1]);
}

TEST_F(TreeClassifierTest, MissingClassValueRejectsTheRecord) {
    TestModel model;
    auto* label = static_cast<CategoricalTreeAttribute*>(model.classifier->attributes[2]);
    // Declared before fields, so it outlives the list that will point to it.
    ZELCategoricalField classField("CLASS", 0, ZEL_CATEGORICAL);
    classField.allValuesValid = 0;
    classField.setValidity(0);
    Fields fields;
    fields.setAge(1);
    fields.setColor("red");
    fields.list.addAsLast(&classField);
    // With n = 3 the class is converted too. A missing class value fails the whole record, unlike
    // a missing age or color, which only clears its known flag.
    EXPECT_EQ(-3, convert(model, fields, 3).status);
    classField.setValueN("B", 1, 0, 1);
    Converted out = convert(model, fields, 3);
    EXPECT_EQ(0, out.status);
    EXPECT_EQ(1.0f, out.values[2]);
    EXPECT_EQ(3, label->valueCount());
}

TEST_F(TreeClassifierTest, MissingValueEnvironmentHasNoEffectInScoring) {
    TestModel model;
    Fields fields;
    fields.setAge(0, 0);
    fields.setColor("red");
    Converted before = convert(model, fields);
    setenv("ZEL_MISS_VAL_X_ROW", "1", 1);
    setenv("ZEL_MISS_VAL_X_COL", "1", 1);
    Converted after = convert(model, fields);
    // The environment belongs to the whole process, so both variables are removed before later
    // tests can see them.
    unsetenv("ZEL_MISS_VAL_X_ROW");
    unsetenv("ZEL_MISS_VAL_X_COL");
    EXPECT_EQ(0, after.status);
    EXPECT_EQ(before.known[0], after.known[0]);
    EXPECT_EQ(0, after.known[0]);
}

TEST_F(TreeClassifierTest, ClassifiesRowsThroughTheFields) {
    TestModel model;
    // Red, code 0, goes to the first leaf, where 8 of 10 records are A, hence 0.8. Other colors go
    // on to the AGE split at 40. When the age is missing, both leaves are added up: 9 of 15 are C,
    // hence 0.6.
    model.classifier->setRoot(
        model.byColor({0}, model.leaf({8, 2, 0}), model.byAge(40, model.leaf({0, 6, 0}), model.leaf({0, 0, 9}))));
    model.classifier->prepareScoring();
    struct Case { double age; int ageValid; const char* color; const char* label; float confidence; } cases[] = {
        {10, 1, "red", "A", 0.8f},
        {10, 1, "green", "B", 1.0f},
        {50, 1, "blue", "C", 1.0f},
        {50, 1, "purple", "C", 1.0f},  // a new category takes the second child
        {0, 0, "blue", "C", 0.6f},     // both leaves below AGE: 6 B and 9 C
    };
    Fields fields;
    for (const auto& c : cases) {
        fields.setAge(c.age, c.ageValid);
        fields.setColor(c.color);
        ZELModelPredictedClass result;
        EXPECT_EQ(0, model.classifier->classify(&fields.list, &result, nullptr));
        EXPECT_STREQ(c.label, result.classLabel) << c.color;
        EXPECT_FLOAT_EQ(c.confidence, static_cast<float>(result.confidence)) << c.color;
    }
}

TEST_F(TreeClassifierTest, ScoringConstructionNeverStops) {
    MemorySettingsGuard guard;
    // Changes settings that outlive this test, so the guard has to be in place first.
    treeSettings().memory.memoryLimit = 0;
    SPRINTClassifier classifier(true);
    EXPECT_EQ(24, classifier.estimatedListBytes());
    EXPECT_FALSE(classifier.listsOnDisk());   // scoring reads no list setting
    EXPECT_EQ(1, classifier.ownLists);
    EXPECT_EQ(1, classifier.firstEvaluation);
    EXPECT_EQ(1u, classifier.pendingFlags.size());
    EXPECT_EQ(1, classifier.pendingFlags[0]);
    EXPECT_EQ(2, classifier.state().useMode);
    EXPECT_EQ(2, classifier.state().countMode);
    EXPECT_TRUE(classifier.state().confidenceWanted);
    EXPECT_FALSE(classifier.state().testRun);
}

TEST_F(TreeClassifierTest, EmptyClassifierIsDeletedAndClassifiesNothing) {
    auto classifier = std::make_unique<SPRINTClassifier>(true);
    ZELModelPredictedClass result;
    // Without a tree the status is still 0 and the label stays null, so callers must check the
    // label and not rely on the status.
    EXPECT_EQ(0, classifier->classify(nullptr, &result, nullptr));
    EXPECT_EQ(nullptr, result.classLabel);
    classifier.reset();
}

TEST_F(TreeClassifierTest, TrainingConstructionWithoutParameterFileStopsWithMinusOne) {
    setRunParameterFileName("");
    EXPECT_EQ(-1, stopStatusOf([] { SPRINTClassifier classifier(false); }));
}

TEST_F(TreeClassifierTest, ClassifiersWithDifferentClassesScoreSideBySide) {
    TestModel two(true, 2);
    two.classifier->setRoot(two.byAge(40, two.leaf({6, 4}), two.leaf({1, 9})));
    auto costs = std::make_unique<Matrix>(2, 2);
    // The row is the actual class, the column the predicted one. In the leaf {6, 4}, choosing A
    // costs 4 * 2 = 8 and choosing B costs 6 * 1 = 6, so B wins although A has more records. The
    // leaf {1, 9} gives B either way.
    costs->element(0, 1) = 1.0;
    costs->element(1, 0) = 2.0;
    two.classifier->setCostMatrix(std::move(costs));
    two.classifier->prepareScoring();
    TestModel five(true, 5);
    five.classifier->setRoot(five.byAge(40, five.leaf({0, 0, 0, 0, 7}), five.leaf({0, 0, 3, 0, 0})));
    five.classifier->prepareScoring();

    // Each run has its own fields and results, and each model stays with one thread. The test is
    // whether two classifiers with different class counts disturb each other. Ages 20 and 60
    // alternate, so both leaves stay in use.
    auto run = [](TestModel& model, const char* young, const char* old, bool& ok) {
        Fields fields;
        fields.setColor("red");
        ok = true;
        for (int i = 0; i < 20000; ++i) {
            bool isYoung = i % 2 == 0;
            fields.setAge(isYoung ? 20 : 60);
            ZELModelPredictedClass result;
            model.classifier->classify(&fields.list, &result, nullptr);
            if (std::string(result.classLabel) != (isYoung ? young : old)) ok = false;
        }
    };
    // One flag for each thread, read only after join, so no lock is needed.
    bool twoOk = false;
    bool fiveOk = false;
    std::thread a([&] { run(two, "B", "B", twoOk); });
    std::thread b([&] { run(five, "E", "C", fiveOk); });
    a.join();
    b.join();
    EXPECT_TRUE(twoOk);
    EXPECT_TRUE(fiveOk);
}

}  // namespace zel_tree_classifier_test
