// Every growth mode grows the same tree: breadth-first or depth-first, own
// lists in memory, own lists on disk or shared level lists on disk, unified
// or not; each also with a budget so small that the lists go to disk and
// their sorts merge several runs.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_lists.h"
#include "kernel/foundation/zel_msg.h"
#include "tests/engines/tree/zel_tree_training_util.h"

namespace zel_tree_modes_test {

// 3000 records: two continuous attributes with many repeated values, a
// categorical one and a class that depends on all three, with some noise.
std::string modesData() {
    std::string text;
    const char* colours[] = {"red", "green", "blue"};
    char line[64];
    for (int i = 0; i < 3000; ++i) {
        const double x = ((i * 37) % 1000) / 10.0;
        const double y = ((i * 91) % 700) / 7.0;
        const char* colour = colours[(i * 7) % 3];
        char cls = (x < 50.0) != (y < 30.0) ? 'a' : 'b';
        if (colour[0] == 'b' && x > 80.0) cls = 'c';
        if (i % 17 == 0) cls = cls == 'a' ? 'b' : 'a';
        std::snprintf(line, sizeof line, "%5.1f %5.1f %-5s %c\n", x, y, colour, cls);
        text += line;
    }
    return text;
}

const std::vector<FlatField> modesFields = {
    {"x", "cont", 1, 5}, {"y", "cont", 7, 11}, {"colour", "cat", 13, 17}, {"class", "cat", 19, 19}};

struct Mode {
    const char* name;
    bool onDisk;
    bool multiple;
    bool depthFirst;
    bool unified;
};

const Mode modes[] = {
    {"memory, breadth-first", false, false, false, false},
    {"memory, depth-first", false, false, true, false},
    {"memory, breadth-first, unified", false, false, false, true},
    {"memory, depth-first, unified", false, false, true, true},
    {"own disk lists, breadth-first", true, true, false, false},
    {"own disk lists, depth-first", true, true, true, false},
    {"own disk lists, breadth-first, unified", true, true, false, true},
    {"own disk lists, depth-first, unified", true, true, true, true},
    {"shared lists, breadth-first", true, false, false, false},
    {"shared lists, depth-first", true, false, true, false},
    {"shared lists, breadth-first, unified", true, false, false, true},
    {"shared lists, depth-first, unified", true, false, true, true},
};

// Grows the tree in the mode (budget 0: the default limit) and returns its
// text; the run itself checks the memory account and the temporary files.
std::string grownTree(const Mode& mode, int64_t budget, int& runs) {
    TrainingRun run;
    run.writeData("modes.txt", modesData());
    treeSettings().onDisk = mode.onDisk;
    treeSettings().multiple = mode.multiple;
    treeSettings().depthFirst = mode.depthFirst;
    treeSettings().unified = mode.unified;
    if (budget > 0) treeSettings().memory.relaxation = 20.0f;
    EXPECT_EQ(0, run.read(run.flatSource(run.dir() + "/modes.txt", modesFields) + treeTail(6)));
    EXPECT_EQ(0, run.construct(budget));
    if (!run.classifier) return "";
    if (budget > 0) {
        EXPECT_TRUE(run.classifier->listsOnDisk()) << mode.name;
    }
    EXPECT_EQ(0, run.grow()) << mode.name << ": " << ZELMsg::getLastMessage().c_str();
    runs = lastExternalSortRuns();
    return run.tree();
}

TEST(TreeGrowthModes, EveryModeGrowsTheSameTree) {
    int runs = 0;
    const std::string reference = grownTree(modes[0], 0, runs);
    ASSERT_NE(std::string::npos, reference.find("test")) << "the reference tree has no split";
    for (const Mode& mode : modes) {
        EXPECT_EQ(reference, grownTree(mode, 0, runs)) << mode.name;
        if (mode.onDisk) {
            EXPECT_EQ(1, runs) << mode.name;
        }
        // Lists on disk through the small budget; sorts of two runs.
        EXPECT_EQ(reference, grownTree(mode, 42000, runs)) << mode.name << ", small budget";
        EXPECT_EQ(2, runs) << mode.name << ", small budget";
    }
}

}  // namespace zel_tree_modes_test
