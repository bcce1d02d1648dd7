// engines/tree/zel_tree_kernel_params.h
// Takes the kernel's static mining parameters of the last parameter file
// read into the option variables of a tree-growing run (treeSettings()).
//
// The memory limit is the kernel's memory size in MiB, computed in 64 bits
// (2048 gives 2 GiB); a size that is not positive gives 64 MiB. An empty
// space directory stands for the system's temporary directory. Settings
// that the parameters leave at 0 keep their option values.
//
// Training runs only (single-threaded by contract); scoring never calls it.
#ifndef ZEL_TREE_KERNEL_PARAMS_H
#define ZEL_TREE_KERNEL_PARAMS_H

#include <cstdint>

// Returns 0.
short applyMiningParameters();

// The memory limit for a kernel memory size in MiB.
int64_t memoryLimitForSize(long megabytes);

#endif
