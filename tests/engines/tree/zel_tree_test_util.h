// Helpers of the tree engine's tests: a guard that restores the memory
// settings, and a check that a call stops the run with a given status.
#ifndef ZEL_TREE_TEST_UTIL_H
#define ZEL_TREE_TEST_UTIL_H

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_memory.h"
#include "engines/tree/zel_tree_settings.h"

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

#endif
