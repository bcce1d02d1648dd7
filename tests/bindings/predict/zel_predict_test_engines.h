// The engine table of bindings_predict_tests (zelPredictEngines(), defined in
// zel_predict_test_engines_test.cc): the real regression engine with its
// converter, and two test engines in the RBF and neural slots, so that the
// binding's dispatch, failures and frees show for every engine kind.
//
// The regression entry is nbpredict's (bindings/predict/zel_regression_entry.cc).
// RBF test engine: open fails (7506, -2, a null handle) for a text holding
// "odd-regions"; fetch gives the row's length as value and region 7, and no
// value for the row "none". Neural test engine: fetch gives half the row's
// length; the row "warn" gives a warning (status 1). The RBF and neural
// converters write kTestRbfPMML and kTestNeuralPMML; an input holding
// "cannot convert" fails (-2).
#ifndef ZEL_PREDICT_TEST_ENGINES_H
#define ZEL_PREDICT_TEST_ENGINES_H

#include <atomic>

struct PredictTestCounts {
    std::atomic<int> opened{0};    // handles open now
    std::atomic<int> fetches{0};
    std::atomic<int> frees{0};     // calls of free with a handle
};

extern PredictTestCounts gPredictTestRbf;
extern PredictTestCounts gPredictTestNeural;

extern const char* const kTestRbfPMML;
extern const char* const kTestNeuralPMML;

#endif
