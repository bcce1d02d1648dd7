// tests/engines/predict/zel_rbf_trained_support.h
// A training run over a small in-memory source of a smooth target, taken
// through its set-up, the opening of its input and the statistics pass.
#ifndef ZEL_RBF_TRAINED_SUPPORT_H
#define ZEL_RBF_TRAINED_SUPPORT_H

#include <cmath>
#include <vector>

#include "engines/predict/zel_rbf_predictor.h"
#include "kernel/data/zel_sample_filter.h"
#include "tests/engines/predict/zel_rbf_setup_support.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace rbftrained {

// n rows over two inputs; the target is a smooth function of both.
inline std::vector<std::vector<double>> smoothRows(long n) {
    std::vector<std::vector<double>> r;
    for (long i = 0; i < n; ++i) {
        const double x = static_cast<double>(i % 37);
        const double z = static_cast<double>((i * 7) % 23);
        r.push_back({x, z, 10 * std::sin(x / 6.0) + z / 2.0});
    }
    return r;
}

// A training model that went through its set-up and statistics pass.
struct Trained {
    explicit Trained(std::vector<std::vector<double>> r, const char* options = nullptr)
        : src({"x", "z", "t"}, std::move(r)), p(&src) {
        if (options != nullptr) p.options(options);
        p.active({"x", "z"});
        p.predicted("t");
        ZELPredictionParameters::cvInFraction = 80;
        ZELPredictionParameters::cvOutFraction = 20;
        const int quantiles = ZELPredictionParameters::cvComputeQuantiles;
        ZELPredictionParameters::cvComputeQuantiles = options != nullptr ? 1 : 0;
        status = model.setUp();
        ZELPredictionParameters::cvComputeQuantiles = quantiles;
        if (status >= 0) status = model.openInput();
        if (status >= 0) status = model.statisticsPass();
    }
    void sampleOnly() { static_cast<ZELInSampleFilter*>(model.sampleFilter)->getAll(0); }

    TestSource src;
    rbfsetup::RunParameters p;
    zeltest::MessageScope messages;
    ZELRBFModel model;
    ZELRBFPredictor predictor{&model};
    short status = 0;
};

}  // namespace rbftrained

#endif
