// engines/tree/zel_tree_memory.h
// The memory account and the fatal stop of the tree code.
//
// Every counted allocation of the tree code is owned by an object that holds
// a TreeMemoryCharge: the charge adds its bytes to the process-wide
// memoryInUse when it grows and subtracts exactly what it added when it is
// destroyed. A TreeStop that unwinds from any depth therefore leaves the
// account where it was before the failed operation.
//
// The account is one budget per process (treeSettings().memory), changed only
// by atomic adds and subtracts, so threads that score at once keep it exact.
// The warning 8601 is given at most once per process.
//
// stopRun throws TreeStop. Every extern "C" entry point of the tree code and
// the entry of a growing run catch it and return its status; nothing here
// ends the process.
#ifndef ZEL_TREE_MEMORY_H
#define ZEL_TREE_MEMORY_H

#include <cstdint>

#include "engines/zel_engine_guard.h"

// The orderly stop of a tree-code run, carrying the run's short status; the
// engine guard returns it as a reported failure.
class TreeStop : public ZELEngineStop {
public:
    explicit TreeStop(short status) noexcept : ZELEngineStop(status) {}
    const char* what() const noexcept override { return "tree run stopped"; }
};

// Ends the current run of the tree code: throws TreeStop(status). The message
// that explains the stop has been reported before.
[[noreturn]] void stopRun(short status);

// Hard check: stops with 8505 unless memoryLimit × relaxation (in floating
// point) is greater than or equal to memoryInUse.
void checkMemoryLimit();
// Reports 8505 (limit, bytes in use, as decimal texts) and stops with -2.
[[noreturn]] void memoryLimitError();
// Reports 8505 alone: the engine guard's report of a failed allocation.
void reportMemoryLimit();
// Reports 8601 once per process when memoryInUse is above memoryLimit;
// answers whether it did so now.
bool memoryLimitWarning();
// Bytes of the budget not yet in use (memoryLimit - memoryInUse).
int64_t memoryRemaining();

// Bytes counted for one owner. Moving hands the bytes over; destroying
// subtracts them. grow() adds and runs the hard check: when the check fails
// the bytes are taken back before 8505 and the stop, so a failed grow leaves
// the account unchanged.
class TreeMemoryCharge {
public:
    TreeMemoryCharge() noexcept = default;
    explicit TreeMemoryCharge(int64_t bytes) { grow(bytes); }
    ~TreeMemoryCharge() { release(); }
    TreeMemoryCharge(TreeMemoryCharge&& other) noexcept : counted(other.counted) { other.counted = 0; }
    TreeMemoryCharge& operator=(TreeMemoryCharge&& other) noexcept;
    TreeMemoryCharge(const TreeMemoryCharge&) = delete;
    TreeMemoryCharge& operator=(const TreeMemoryCharge&) = delete;

    void grow(int64_t bytes);
    // Subtracts bytes (at most what is counted) without a check.
    void shrink(int64_t bytes) noexcept;
    void release() noexcept { shrink(counted); }
    int64_t bytes() const noexcept { return counted; }

private:
    int64_t counted = 0;
};

#endif
