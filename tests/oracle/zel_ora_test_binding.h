// tests/oracle/zel_ora_test_binding.h
// The binding of the Oracle layer's tests (zel_ora_test_binding.cc): a
// classification library whose only engine is a counter.
//
// zelModelOpen records the model kind of the header copy and opens the fake
// engine (treeHandle) for kind 4; other kinds give 20004. zelModelFetch
// returns the row as the result; a row "warn" raises warning 8651 first,
// "fail" error 8651. zelOraReleaseEngines counts each engine it frees. Old
// tree result files (family 4) are converted by the tree engine's converter;
// any other old result gives 20004.
#ifndef ZEL_ORA_TEST_BINDING_H
#define ZEL_ORA_TEST_BINDING_H

#include <atomic>

extern std::atomic<int> gOraTestReleases;
extern std::atomic<int> gOraTestOpenEngines;

#endif
