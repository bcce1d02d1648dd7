// The scoring road builds its record straight from the input fields and
// looks categories up without growing the dictionary; these tests hold it to
// the general record conversion (TreeRecord::setFromFields), the node walk
// and lookupOrAdd.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_dictionary.h"
#include "tests/engines/tree/zel_tree_engine_util.h"
#include "tests/engines/tree/zel_tree_random_model.h"

namespace zel_tree_scoring_record_test {

// Values of X: numbers, a subnormal one (no usable value), texts that are
// no number, an empty one; nullptr leaves the column out.
const char* const kNumbers[] = {"42.5", "-3", "7", "99.25", "1e-310", "abc", "", " 12 ", nullptr};
// Values of C: categories of the model, one it lacks, blanks around,
// empty, a quoted empty text, and absent.
const char* const kTexts[] = {"a", "b", "e", "f", "c   ", "  d", "b\t", "", "&quot;&quot;", nullptr};

TEST(TreeScoringRecord, ScoresAsTheGeneralConversionAndTheNodeWalk) {
    std::mt19937 random(5);
    for (unsigned seed = 1; seed <= 12; ++seed) {
        OpenModel model(zeltreetest::randomTree(seed), OpenModel::KeepNodeTree{});
        ASSERT_EQ(0, model.status) << seed;
        TreeClassifier& classifier = *model.handle->classifier;
        const int n = classifier.featureCount;
        for (int r = 0; r < 300; ++r) {
            const char* x = kNumbers[random() % std::size(kNumbers)];
            const char* c = kTexts[random() % std::size(kTexts)];
            const std::string text = random() % 2 ? row({{"X", x}, {"C", c}}) : row({{"C", c}, {"X", x}});
            const OpenModel::Scored scored = model.fetch(text);

            // The fields still hold the row: convert and walk them the general way.
            TreeRecord record;
            record.resize(n + 1);
            std::vector<int> known(static_cast<size_t>(n + 1), 0);
            const short converted = record.setFromFields(n, 1, classifier.attributes, known.data(),
                                                         model.handle->inputFields.get(), classifier.state(),
                                                         classifier.classificationTree, classifier.classCount);
            EXPECT_EQ(converted, scored.status) << text;
            if (converted != 0) continue;
            ZELModelPredictedClass expected{};
            classifier.root->classify(record.data(), known.data(), classifier.walkContext(), &expected);
            EXPECT_EQ(std::string(expected.classLabel != nullptr ? expected.classLabel : "(null)"), scored.label)
                << "seed " << seed << " " << text;
            EXPECT_EQ(expected.confidence, scored.confidence) << "seed " << seed << " " << text;
        }
    }
}

// lookupOnly gives lookupOrAdd's code for present and absent texts, in a
// table past its load factor and in a full one, and adds nothing.
TEST(TreeScoringRecord, LookupOnlyGivesTheCodeOfALookupThatAddsNothing) {
    for (int capacity : {1, 2, 4, 16}) {
        ValueDictionary dictionary(capacity, 0.5f);
        for (const char* text : {"north", "south", "east"}) (void)dictionary.lookupOrAdd(text, false);
        ValueDictionary reference(dictionary);
        for (const char* text : {"north", "south", "east", "west", "", "nort", "north "}) {
            EXPECT_EQ(reference.lookupOrAdd(text, true), dictionary.lookupOnly(text)) << capacity << " " << text;
        }
        EXPECT_EQ(3, dictionary.entryCount());
    }
    // Full: every slot holds a text, so a probe for an absent one would not end.
    ValueDictionary full(1, 2.0f);
    (void)full.lookupOrAdd("only", false);
    ASSERT_EQ(full.entryCount(), full.capacity());
    EXPECT_EQ(0, full.lookupOnly("only"));
    EXPECT_EQ(2, full.lookupOnly("other"));
}

}  // namespace zel_tree_scoring_record_test
