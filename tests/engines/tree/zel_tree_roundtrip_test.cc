/*
 * Takes a PMML tree through two round trips and checks that text and scores stay the same. The
 * tree is written as the text section of a training run; its node blocks, the tail of that
 * section, are read into a second tree, which must write the same bytes. The whole section then
 * goes through the converter to PMML, and both models score the same rows. The run's counts have
 * to be filled in before the section is written.
 */
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_engine.h"
#include "engines/tree/zel_tree_section.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "tests/engines/tree/zel_tree_engine_util.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/foundation/zel_xml_test_support.h"

namespace zel_tree_roundtrip_test {

// A run that writes a section has counted its records; a tree read from PMML
// keeps its counts in the stored distribution only.
void countAsARunWould(TreeNode& root) {
    // The order of the walk does not matter, as a node's counts come from its own distribution
    // alone.
    std::vector<TreeNode*> pending{&root};
    while (!pending.empty()) {
        TreeNode* node = pending.back();
        pending.pop_back();
        node->records = 0;
        for (int i = 0; i < node->classCount; ++i) {
            node->counts[i] = node->distribution[i];
            node->records += node->distribution[i];
        }
        for (int slot = 0; slot < 2; ++slot)
            if (node->child(slot) != nullptr) pending.push_back(node->child(slot));
    }
}

TEST(TreeRoundTrip, PmmlTreeThroughTheTextTreeAndTheConverterScoresAlike) {
    MessageLog log;
    ZELDiagnosticCapture capture;   // the section has no model name
    // Taken before the first model is opened; the block below ends the life of both models and of
    // the copy before the figure is compared.
    const int64_t base = memoryInUse();
    {
        OpenModel original(readFixture("convert/roundtrip.pmml"), OpenModel::KeepNodeTree{});
        ASSERT_EQ(0, original.status);
        SPRINTClassifier& classifier = *original.handle->classifier;
        ASSERT_EQ(0, classifier.predicateMode);
        countAsARunWould(*classifier.root);
        // The section of a training run (mode 0) carries the class counts.
        classifier.state().useMode = 0;

        // The section, with the precision that the statistics section sets.
        const char* argv[] = {"sliq", "-par", "risk.par"};
        std::ostringstream section;
        // With the default of 6 digits the threshold 1234567.5 would be written as 1.23457e+06 and
        // read back as 1234570.
        section.precision(9);
        writeTreeSection(classifier, 3, argv, prunedTreeLabel, section);
        // The node blocks are written in mode 2, yet must equal the tail of the section written in
        // mode 0.
        classifier.state().useMode = 2;
        std::ostringstream blocks;
        blocks.precision(9);
        classifier.root->writeTree(classifier.attributes, 0, blocks);
        // An assertion, because the subtraction below is unsigned: with a shorter section it would
        // wrap to a huge position and substr would throw std::out_of_range.
        ASSERT_GT(section.str().size(), blocks.str().size());
        EXPECT_EQ(blocks.str(), section.str().substr(section.str().size() - blocks.str().size()));
        EXPECT_NE(std::string::npos, blocks.str().find("INCOME\r\n < 1234567.5\r\n"));

        // The node blocks read back into the same tree, which writes the same bytes.
        TreeNode copy(classifier.classCount, classifier.featureCount);
        std::istringstream in(blocks.str());
        EXPECT_EQ(0, copy.readText(in, classifier.attributes, 0, false));
        EXPECT_EQ(classifier.root->nodeCount(), copy.nodeCount());
        std::ostringstream again;
        again.precision(9);
        copy.writeTree(classifier.attributes, 0, again);
        EXPECT_EQ(blocks.str(), again.str());

        // The converted PMML scores every row as the original tree does.
        std::string input = zeltest::tempPath("zel_tree_roundtrip");
        std::string output = zeltest::tempPath("zel_tree_roundtrip");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the converter opens it. Binary mode keeps each \r\n as it is.
        std::ofstream(input, std::ios::binary) << section.str();
        EXPECT_EQ(0, zelTreeClassConvertV6XML(input.c_str(), output.c_str()));
        OpenModel converted(zeltest::readFile(output));
        // Removed as soon as the text is in memory, since a failing assertion below leaves the
        // test at once.
        std::remove(input.c_str());
        std::remove(output.c_str());
        ASSERT_EQ(0, converted.status);
        EXPECT_EQ(0, converted.handle->classifier->predicateMode);
        const std::string rows[] = {
            row({{"INCOME", "1000"}, {"COLOR", "red"}, {"AGE", "40"}}),
            row({{"INCOME", "1000"}, {"COLOR", "green"}, {"AGE", "40"}}),
            row({{"INCOME", "1234567.4"}, {"COLOR", "blue"}, {"AGE", "40"}}),
            row({{"INCOME", "1234567.5"}, {"COLOR", "blue"}, {"AGE", "18"}}),
            row({{"INCOME", "2000000"}, {"COLOR", "red"}, {"AGE", "21"}}),
            row({{"INCOME", nullptr}, {"COLOR", "red"}, {"AGE", "18"}}),
            row({{"INCOME", "5000000"}, {"COLOR", "red"}, {"AGE", nullptr}}),
            row({{"INCOME", nullptr}, {"COLOR", nullptr}, {"AGE", nullptr}}),
        };
        // Collected for the fixed list at the end, which also catches both trees going wrong in
        // the same way.
        std::vector<std::string> labels;
        for (const std::string& r : rows) {
            OpenModel::Scored want = original.fetch(r);
            OpenModel::Scored got = converted.fetch(r);
            EXPECT_EQ(0, got.status) << r;
            EXPECT_EQ(want.label, got.label) << r;
            EXPECT_DOUBLE_EQ(want.confidence, got.confidence) << r;
            labels.push_back(got.label);
        }
        // The rows around the threshold of 1234567.5 take different children.
        EXPECT_EQ((std::vector<std::string>{"high", "low", "high", "medium", "low", "high", "low", "low"}), labels);
    }
    EXPECT_EQ(base, memoryInUse());
}

}  // namespace zel_tree_roundtrip_test
