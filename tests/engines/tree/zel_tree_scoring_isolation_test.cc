// Scoring reads nothing that a training run writes: a thread that parses
// tree options and puts the run settings back in a loop, while another opens
// and scores the Iris tree, gives no data race (run under ThreadSanitizer)
// and changes no score.
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_option_parser.h"
#include "engines/tree/zel_tree_run.h"
#include "tests/engines/tree/zel_tree_engine_util.h"

namespace zel_tree_scoring_isolation_test {

std::string irisTree() {
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/../../examples/iris/iris_tree.pmml", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TreeScoringIsolation, OpeningWhileATrainingThreadChangesTheOptionsRacesWithNothing) {
    const std::string pmml = irisTree();
    ASSERT_FALSE(pmml.empty());
    const std::string scored = "<row><column name=\"sepal_length\">5.0</column><column name=\"sepal_width\">3.0</column>"
                               "<column name=\"petal_length\">4.0</column><column name=\"petal_width\">1.2</column></row>";
    std::atomic<bool> done{false};
    std::thread training([&] {
        while (!done.load()) {
            (void)parseTreeOptions("-prune -onDisk -multiple -unified -depthFirst");
            resetTreeRunSettings();
        }
    });
    for (int i = 0; i < 50; ++i) {
        OpenModel model(pmml);
        ASSERT_EQ(0, model.status);
        OpenModel::Scored result = model.fetch(scored);
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("Iris-versicolor", result.label);
    }
    done = true;
    training.join();
}

}  // namespace zel_tree_scoring_isolation_test
