// engines/predict/zel_rbf_dumps.h
// Diagnostic dumps of the RBF training code, for a developer watching a
// run. Each dump is one zelDiagnostic text between two banners of 78 '*';
// numbers are written in the C convention whatever the process locale.
// The text helpers write into the caller's buffer within its size (always
// NUL-terminated when size > 0) and return it.
#ifndef ZEL_RBF_DUMPS_H
#define ZEL_RBF_DUMPS_H

#include <cstddef>

#include "kernel/foundation/zel_array.h"

class ZELRBFTreeNode;

char* zelRBFIntText(int value, char* buffer, std::size_t size);      // "%d"
char* zelRBFRealText(double value, char* buffer, std::size_t size);  // "%.3f"

// Twenty values in groups of five: indexes, hexadecimal values, values.
void zelRBFDumpInts(const int (&values)[20]);
// Twenty values in groups of five: indexes, values with 6 decimals.
void zelRBFDumpFloats(const float (&values)[20]);
void zelRBFDumpDoubles(const double (&values)[20]);
// The list's count and capacity, then one line per element.
void zelRBFDumpStrings(const ZELArray<char*>& strings);
// The tree's grid print.
void zelRBFDumpTree(const ZELRBFTreeNode& node);

#endif
