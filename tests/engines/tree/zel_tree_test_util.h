// Helpers of the tree engine's tests: a guard that restores the memory
// settings, and a check that a call stops the run with a given status.
#ifndef ZEL_TREE_TEST_UTIL_H
#define ZEL_TREE_TEST_UTIL_H

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_memory.h"
#include "engines/tree/zel_tree_settings.h"
#include "kernel/foundation/zel_msg.h"

// Keeps the memory limit, relaxation and warned flag, and puts them back.
class MemorySettingsGuard {
public:
    MemorySettingsGuard()
        : limit(treeSettings().memory.memoryLimit.load()),
          relaxation(treeSettings().memory.relaxation.load()),
          warned(treeSettings().memory.warned.load()) {}
    ~MemorySettingsGuard() {
        treeSettings().memory.memoryLimit = limit;
        treeSettings().memory.relaxation = relaxation;
        treeSettings().memory.warned = warned;
    }

private:
    int64_t limit;
    float relaxation;
    bool warned;
};

inline int64_t memoryInUse() { return treeSettings().memory.memoryInUse.load(); }

// The status of the TreeStop that the call throws; 1 when it throws none.
inline short stopStatusOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const TreeStop& stop) {
        return stop.status();
    }
    return 1;
}

// The option variables that a run sets (every field of TreeSettings that
// the option parser and checkTreeAlgorithms write).
#define ZEL_TREE_OPTION_FIELDS(X) \
    X(optionsFileName) \
    X(inFileName) \
    X(applyMode) \
    X(pruneMode) \
    X(treeFileName) \
    X(distributionFileName) \
    X(writeUnprunedTree) \
    X(spaceDirectory) \
    X(pruningLetter) \
    X(textFileName) \
    X(outFileName) \
    X(listSize) \
    X(scale) \
    X(growthSize) \
    X(pruneSize) \
    X(growthDepth) \
    X(pruneDepth) \
    X(growthPurity) \
    X(accuracy) \
    X(mdl) \
    X(sampling) \
    X(subsettingLetter) \
    X(splitIndexLetter) \
    X(onDisk) \
    X(multiple) \
    X(unified) \
    X(depthFirst) \
    X(numGainCharts) \
    X(pruningWeighting) \
    X(sampleFraction) \
    X(pruneFactor) \
    X(confidenceClassLabel) \
    X(confidenceOnly) \
    X(distributionSizeThreshold) \
    X(training) \
    X(pruningCode) \
    X(splitIndexCode) \
    X(subsettingCode)

// Keeps the option variables (and the memory limit and relaxation) and puts
// them back.
class TreeOptionsGuard {
public:
    TreeOptionsGuard() {
#define ZEL_SAVE(f) saved.f = treeSettings().f;
        ZEL_TREE_OPTION_FIELDS(ZEL_SAVE)
#undef ZEL_SAVE
    }
    ~TreeOptionsGuard() {
#define ZEL_RESTORE(f) treeSettings().f = saved.f;
        ZEL_TREE_OPTION_FIELDS(ZEL_RESTORE)
#undef ZEL_RESTORE
    }
    TreeOptionsGuard(const TreeOptionsGuard&) = delete;
    TreeOptionsGuard& operator=(const TreeOptionsGuard&) = delete;

private:
    MemorySettingsGuard memory;
    TreeSettings saved;
};

// A test with messaging started for its thread that ends with the tree
// memory account where it began.
class TreeMessagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        base = memoryInUse();
    }
    void TearDown() override {
        EXPECT_EQ(base, memoryInUse());
        ZELMsg::exit();
    }
    int64_t base = 0;
};

#endif
