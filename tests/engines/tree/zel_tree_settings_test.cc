/*
 * Pins the values that a freshly built settings object starts with, and the way an option string
 * is cut into words. The first test turns each setting into text, so that settings of different
 * types share one table of strings, and then looks at two global arrays reached through accessor
 * functions. The second asks for words by number and checks both the word and the flag that comes
 * back with it.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_globals.h"
#include "engines/tree/zel_tree_options.h"
#include "engines/tree/zel_tree_settings.h"

namespace zel_tree_settings_test {

// if constexpr drops the branches that do not fit T, so std::to_string is not instantiated for a
// std::string. The char branch keeps 'B' as "B"; std::to_string would promote it and give "66".
// Flags come out as "1" or "0".
template <typename T>
std::string text(T value) {
    if constexpr (std::is_same_v<T, std::string>) return value;
    else if constexpr (std::is_same_v<T, char>) return std::string(1, value);
    else return std::to_string(value);
}

TEST(TreeSettings, OptionVariablesStartAtTheirDefaults) {
    const TreeSettings s;  // as at library load
    struct Row { const char* option; std::string value; std::string expected; } rows[] = {
        {"-options", text(s.optionsFileName), ""},
        {"-in", text(s.inFileName), ""},
        {"-apply", text(s.applyMode), "0"},
        {"-prune", text(s.pruneMode), "0"},
        {"unpruned tree", text(s.writeUnprunedTree), "1"},
        {"tree file", text(s.treeFileName), "pruned.tree"},
        {"distribution file", text(s.distributionFileName), "pruned.tree.distr"},
        {"-space", text(s.spaceDirectory), "/tmp"},
        {"-pruning", text(s.pruningLetter), "B"},
        {"-text", text(s.textFileName), ""},
        {"-out", text(s.outFileName), ""},
        {"-buf", text(s.memory.memoryLimit.load()), "67108864"},
        {"-memChkRelax", text(s.memory.relaxation.load()), text(1.2f)},
        {"-list", text(s.listSize), "50000"},
        {"-scale", text(s.scale), "0"},
        {"-growthSize", text(s.growthSize), "5"},
        {"-pruneSize", text(s.pruneSize), "5"},
        {"-growthDepth", text(s.growthDepth), "2147483647"},
        {"-pruneDepth", text(s.pruneDepth), "2147483647"},
        {"-growthPurity", text(s.growthPurity), text(1.0f)},
        {"-acc", text(s.accuracy), text(1.0f)},
        {"-mdl", text(s.mdl), "1"},
        {"-S", text(s.sampling), "0"},
        {"-sub", text(s.subsettingLetter), "g"},
        {"-i", text(s.splitIndexLetter), "g"},
        {"-onDisk", text(s.onDisk), "0"},
        {"-multiple", text(s.multiple), "0"},
        {"-unified", text(s.unified), "0"},
        {"-depthFirst", text(s.depthFirst), "0"},
        {"-numGainCharts", text(s.numGainCharts), "0"},
        {"-pruningWeighting", text(s.pruningWeighting), text(1.0)},
        {"-sampleFraction", text(s.sampleFraction), text(0.2f)},
        {"-pruneFactor", text(s.pruneFactor), text(1.0)},
        {"-confidenceOnlyforClass", text(s.confidenceClassLabel), ""},
        {"confidence only", text(s.confidenceOnly), "0"},
        {"-distrSizeThreshold", text(s.distributionSizeThreshold), "500000"},
        {"training flag", text(s.training), "1"},
        {"training records", text(s.trainingRecordCount), "-1"},
        {"class label field", text(s.classLabelFieldName), "Class Label"},
        {"memory in use", text(s.memory.memoryInUse.load()), "0"},
        {"warned", text(s.memory.warned.load()), "0"},
    };
    // The option name is streamed into the message because the two values alone, often "0" and
    // "1", would not tell which row failed.
    for (const auto& r : rows) EXPECT_EQ(r.expected, r.value) << r.option;

    // Taken by reference, so the checks read the global array itself. Index 15 is the last slot of
    // the 16.
    BoundedArray<float>& weights = featureWeights();
    EXPECT_EQ(16, weights.capacity());
    EXPECT_EQ(1.0f, weights[15]);
    EXPECT_EQ(50, featureNameDictionary().capacity());
}

TEST(TreeOptions, OptionWordTakesQuotedRunsAsOneWord) {
    // The text opens with two blanks, which must not count as a word, and its last quote is left
    // open, so word 4 runs to the end of the text.
    const char* text = "  -gains \"class A\" -x \"open";
    struct Case { int n; const char* word; bool more; } cases[] = {
        {1, "-gains", true}, {2, "class A", true}, {3, "-x", true}, {4, "open", true}, {5, "", false},
    };
    for (const auto& c : cases) {
        // Preset to true, so the false expected for word 5, one past the last, has to be written
        // by the call.
        bool more = true;
        EXPECT_EQ(c.word, optionWord(text, c.n, more)) << c.n;
        EXPECT_EQ(c.more, more) << c.n;
    }
}

}  // namespace zel_tree_settings_test
