// tests/engines/predict/zel_rbf_engine_test.cc
// The RBF engine's entry points as a database calls them: old result files
// converted and scored like their PMML twin, failed opens that keep nothing,
// failures inside the entry points, a deep chain of regions on a small
// stack, handles on many threads, and the value-prediction library's exports.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cfloat>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/foundation/zel_diagnostics.h"
#include "tests/engines/predict/zel_rbf_test_support.h"
#include "tests/engines/zel_engine_fault.h"

namespace zel_rbf_engine_test {

using namespace rbftest;

// Drives the RBF engine through its open, fetch, free and import entry points, and looks into the
// model and predictor behind them where results alone would not show enough. Most tests make a
// text with rbfdoc or read a data file, open it, score rows and compare with a twin, a
// single-threaded run or a value worked out by hand. OldModel takes an old result file through the
// steps of the import without writing PMML. Handles are freed by the caller, and a failed open has
// to leave a null one.
bool exists(const std::string& path) { return std::ifstream(path).good(); }

TEST(RBFEngine, AnOld61FileConvertsIntoItsPMMLTwin) {
    MessageScope messages;
    // Captures the diagnostics while the test runs, next to the scope that collects the messages.
    ZELDiagnosticCapture quiet;
    TempFile converted(".pmml");
    ASSERT_EQ(0, zelRBFPredictionImportResultFile(rbfData("rbf_twin_v61.res").c_str(), converted.path.c_str()));
    RBFHandle twin(regressiontest::readFile(rbfData("rbf_twin.pmml")));
    RBFHandle copy(regressiontest::readFile(converted.path));
    ASSERT_EQ(0, twin.status);
    ASSERT_EQ(0, copy.status);
    // The mean predicted value of the 6.1 file has to survive the conversion as the model's
    // offset.
    EXPECT_EQ(3.5, copy.model().targetOffset);
    const std::vector<std::string> rows = twinRows();
    const std::vector<Scored> expected = scoreAll(twin.handle, rows);
    // Makes sure that each row was scored before the lists are compared; two equally short lists
    // would otherwise pass.
    ASSERT_EQ(rows.size(), expected.size());
    EXPECT_EQ(expected, scoreAll(copy.handle, rows));
    // The rows reach every leaf, the constant one too.
    std::vector<int> regions;
    // A row without a value is noted as region 0, which the last check looks for; 3, 4 and 5 are
    // the leaves.
    for (const Scored& s : expected) regions.push_back(s.valued ? s.region : 0);
    for (int leaf : {3, 4, 5}) EXPECT_NE(regions.end(), std::find(regions.begin(), regions.end(), leaf)) << leaf;
    EXPECT_NE(regions.end(), std::find(regions.begin(), regions.end(), 0));
}

// A 2.0 file has no mean predicted value; the offset of its root region
// becomes the PMML model's, so that the converted model scores as the file.
TEST(RBFEngine, AnOld20FileConvertsWithTheOffsetOfItsRootRegion) {
    MessageScope messages;
    ZELDiagnosticCapture quiet;
    TempFile converted(".pmml");
    ASSERT_EQ(0, zelRBFPredictionImportResultFile(rbfData("rbf_twin_v20.res").c_str(), converted.path.c_str()));
    // Looks at the written text itself, so the attribute has to be in the document and not just be
    // derived again when it is read.
    EXPECT_NE(std::string::npos, regressiontest::readFile(converted.path).find("meanPredictedValue=\"0.75\""));
    RBFHandle copy(regressiontest::readFile(converted.path));
    ASSERT_EQ(0, copy.status);
    EXPECT_EQ(0.75, copy.model().targetOffset);
}

TEST(RBFEngine, AFileThatIsNoPredictionResultLeavesNoPMML) {
    MessageScope messages;
    TempFile target(".pmml");
    for (const std::string& source :
         {rbfData("rbf_twin.pmml"), rbfData("no_such_file.res"), predictData("linear.pmml")}) {
        // Clears the messages of the previous source, so that the check below sees those of this
        // call.
        messages.restart();
        EXPECT_GT(0, zelRBFPredictionImportResultFile(source.c_str(), target.path.c_str())) << source;
        EXPECT_FALSE(exists(target.path)) << source;
        EXPECT_FALSE(messages.reported().empty()) << source;
    }
    // A null name on either side gives a negative status instead of a crash.
    EXPECT_GT(0, zelRBFPredictionImportResultFile(nullptr, target.path.c_str()));
    EXPECT_GT(0, zelRBFPredictionImportResultFile(rbfData("rbf_twin_v61.res").c_str(), nullptr));
}

// A model read from an old result file, built as the import's consumers do.
struct OldModel {
    // Reading the file and building the predictor are separate steps, so a test can change the
    // result or the model in between, for example add a quantile region.
    explicit OldModel(const std::string& file, int computeQuantiles = 0) {
        short status = 0;
        result = new ZELDPredictionResult(status, rbfData(file).c_str());
        // The constructor reports through a reference argument; the status is kept for the test to
        // assert on before it builds.
        read = status;
        EXPECT_EQ(0, model.initialise());
        model.computeQuantiles = computeQuantiles;
    }
    short build() {
        // The result has to be in the model before its dimensions are counted, and both must be
        // done before the predictor builds its network.
        model.adoptResult(result);
        model.countDimensions();
        return predictor.build(result);
    }
    ZELDPredictionResult* result = nullptr;   // the model's once built
    short read = -1;
    ZELRBFModel model;
    // Declared after the model whose address it takes, so it is destroyed first. At this point it
    // just receives the address; the model is initialised later, in the constructor's body.
    ZELRBFPredictor predictor{&model};
};

TEST(RBFEngine, AnOld20FileTakesItsOffsetFromTheRootRegion) {
    MessageScope messages;
    OldModel old("rbf_twin_v20.res");
    ASSERT_EQ(0, old.read);
    EXPECT_EQ(2.0, old.result->version);
    // The file itself yields 0, so the 0.75 found after the build can only come from the root
    // region.
    EXPECT_EQ(0.0, old.result->meanPredictedValue);
    ASSERT_EQ(0, old.build());
    EXPECT_EQ(0.75, old.model.targetOffset);
    EXPECT_EQ(5, old.predictor.network->centres->size() + 1);
}

TEST(RBFEngine, QuantilesOfAnOld20FileComeFromItsQuantileRegion) {
    MessageScope messages;
    {
        OldModel old("rbf_twin_v20.res", 1);
        ASSERT_EQ(0, old.read);
        ASSERT_EQ(0, old.build());   // no quantile region: a warning, no quantiles
        EXPECT_EQ((std::vector<std::string>{"3260 (W)"}), messages.reported());
        // The build succeeds and switches the quantiles off, so later code does not rely on labels
        // that were not made.
        EXPECT_EQ(0, old.model.computeQuantiles);
        EXPECT_EQ(nullptr, old.predictor.network->quantileLabels);
    }
    messages.restart();
    OldModel old("rbf_twin_v20.res", 1);
    ASSERT_EQ(0, old.read);
    short status = 0;
    // Added to the result by hand before the build, with its percentages stored as centre
    // coordinates.
    auto* quantile = new ZELDRegion(status, "0-100", old.result, ZEL_REGION_QUANTILE);
    ASSERT_EQ(0, status);
    quantile->centerCoordinates = new ZELArray<double>(0.0, 2);
    for (double v : {25.0, 50.0, 75.0}) quantile->centerCoordinates->addAsLast(v);
    // The separators are mixed on purpose: a semicolon, blanks and a letter between the numbers
    // still give 10, 50 and 90.
    old.model.quantileLimitsText = ZELString("10;50 x 90");
    ASSERT_EQ(0, old.build());
    const ZELRBFNetwork& network = *old.predictor.network;
    ASSERT_NE(nullptr, network.quantilePercentages);
    std::vector<double> percentages;
    for (long i = 0; i < network.quantilePercentages->size(); ++i) percentages.push_back(network.quantilePercentages->get(i));
    // The percentages are the sorted union of 25, 50, 75 from the region, 10, 50, 90 from the
    // text, and 2 and 98 at the ends. The 50 found in both appears once.
    EXPECT_EQ((std::vector<double>{2, 10, 25, 50, 75, 90, 98}), percentages);
    // The limits text replaces the labels of the region.
    ASSERT_EQ(3, network.numberOfQuantileLabels);
    EXPECT_EQ(10.0, network.quantileLabels->get(0));
    EXPECT_EQ(90.0, network.quantileLabels->get(2));
    // No values exist yet, since nothing has been scored.
    EXPECT_EQ(0, network.quantileValues->size());
    // The quantile region is no part of the tree, and scoring keeps none.
    EXPECT_EQ(4, network.centres->size());
    EXPECT_EQ(0, network.quantileRegions->size());
}

TEST(RBFEngine, TestModeCopiesStatisticsAndTheTargetVariance) {
    MessageScope messages;
    ZELDiagnosticCapture quiet;
    const std::string text = regressiontest::readFile(rbfData("rbf_twin.pmml"));
    auto* result = new ZELDPredictionResult();
    ZELLangContext context;
    // The text is loaded directly in its own encoding, without stored(), because this test works
    // below the open entry point.
    ASSERT_EQ(0, result->loadResultXML({text.data(), static_cast<unsigned>(text.size()), nullptr}, &context));
    ZELRBFModel model;
    ASSERT_EQ(0, model.initialise());
    // Test mode is set before the build, which is where statistics and error fields are attached
    // to the regions.
    model.useMode = ZEL_USE_TEST;
    model.targetMinimum = 0;
    model.targetMaximum = 10;
    model.adoptResult(result);
    // The target is looked up in the loaded result, so it belongs to that result and its
    // statistics are the ones read from the document.
    model.predictedField = const_cast<ZELField*>(result->findFieldByName("y"));
    ASSERT_NE(nullptr, model.predictedField);
    long count = 0;
    double mean = 0;
    double variance = 0;
    double minimum = 0;
    double maximum = 0;
    // Fills the five variables by reference. Only the variance is used, as the figure that the
    // root region must repeat.
    static_cast<ZELNumericField*>(model.predictedField)->numericStats(count, mean, variance, minimum, maximum);
    model.countDimensions();
    ZELRBFPredictor predictor(&model);
    ASSERT_EQ(0, predictor.build(result));
    const ZELRBFRegion& root = *predictor.network->rootRegion;
    EXPECT_EQ(variance, root.targetVariance);
    // The mean is 5 and the squared distances are 6.25 each; their sum of 12.5 is divided by n - 1
    // = 1.
    EXPECT_EQ(12.5, variance);   // 2.5 and 7.5
    ASSERT_NE(nullptr, root.statistics.contStats);
    // One entry for each kind of input field: continuous, discrete numeric and categorical. The
    // target has its own statistics.
    EXPECT_EQ(1, root.statistics.contStats->size());
    EXPECT_EQ(1, root.statistics.discNumStats->size());
    EXPECT_EQ(1, root.statistics.catStats->size());
    EXPECT_NE(nullptr, root.statistics.targetContStats);
    EXPECT_NE(nullptr, root.errors.outErrorField);
    // Accepts both a missing list and an empty one.
    EXPECT_EQ(0, predictor.network->quantileRegions == nullptr ? 0 : predictor.network->quantileRegions->size());
}

TEST(RBFEngine, TestModeGivesACategoricalTargetOfOneRecordNoVariance) {
    MessageScope messages;
    ZELDiagnosticCapture quiet;
    // The target has the single value "a", which fieldStatistics() counts once. With n - 1 = 0
    // there is nothing to divide by, and the expected variance is 0.
    const std::string text = rbfdoc::document(
        {Field("x"), Field("t", Kind::Categorical, {"a"}, "predicted")}, {{"1", "", "BRANCH", "1", {0}, {1}, {0}}});
    auto* result = new ZELDPredictionResult();
    ZELLangContext context;
    ASSERT_EQ(0, result->loadResultXML({text.data(), static_cast<unsigned>(text.size()), nullptr}, &context));
    ZELRBFModel model;
    ASSERT_EQ(0, model.initialise());
    model.useMode = ZEL_USE_TEST;
    model.adoptResult(result);
    model.numberOfPredictedValues = 1;
    model.predictedField = const_cast<ZELField*>(result->findFieldByName("t"));
    model.countDimensions();
    ZELRBFPredictor predictor(&model);
    ASSERT_EQ(0, predictor.build(result));
    EXPECT_EQ(0.0, predictor.network->rootRegion->targetVariance);
}

TEST(RBFEngine, AFailedOpenKeepsNothing) {
    struct Case {
        const char* label;
        std::string bytes;
        long message;
    } cases[] = {
        {"not XML", rbfdoc::stored("no model"), 3226},
        {"no RBFModel", rbfdoc::stored(regressiontest::readFile(predictData("linear.pmml"))), 3226},
        {"no tree", rbfdoc::stored(regressiontest::readFile(rbfData("rbf_odd_regions.pmml"))), 3233},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        ZELDiagnosticCapture quiet;
        // The handle starts as a non-null address that is no handle, so the null check below
        // proves that the failed open overwrote it.
        ZELRBFPredictionHandle* handle = reinterpret_cast<ZELRBFPredictionHandle*>(&messages);
        EXPECT_EQ(-2, zelRBFPredictionModelOpen(c.bytes.data(), static_cast<long>(c.bytes.size()), 0, nullptr,
                                                nullptr, &handle))
            << c.label;
        EXPECT_EQ(nullptr, handle) << c.label;
        EXPECT_EQ(c.message, messages.number()) << c.label;
    }
    MessageScope messages;
    ZELRBFPredictionHandle* handle = nullptr;
    // A null document with a length of 10 is refused, and so is a null place for the handle.
    // Freeing a null handle succeeds.
    EXPECT_EQ(-2, zelRBFPredictionModelOpen(nullptr, 10, 0, nullptr, nullptr, &handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(-2, zelRBFPredictionModelOpen(nullptr, 10, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, zelRBFPredictionModelFree(nullptr));
}

TEST(RBFEngine, FailuresInsideTheEntryPointsReportThisCallsMessage) {
    const std::string text = regressiontest::readFile(rbfData("rbf_root_only.pmml"));
    for (const EngineFaultCase& c : engineFaultCases(1003)) {
        MessageScope messages;
        ZELDiagnosticCapture quiet;
        ZELRBFPredictionHandle* handle = nullptr;
        // A fault for the open is armed before it. The others are armed after a good open, so that
        // they strike in the fetch.
        if (std::string(c.where) == "open") {
            // The fault lives until the end of this block, so the message check and the free below
            // run without it.
            InjectedFault fault(c.where, c.fault);
            EXPECT_EQ(c.status, open(text, &handle)) << c.where;
            EXPECT_EQ(nullptr, handle);
        } else {
            ASSERT_EQ(0, open(text, &handle));
            InjectedFault fault(c.where, c.fault);
            ZELModelPredictedValue* result = nullptr;
            EXPECT_EQ(c.status, zelRBFPredictionModelFetch(handle, row({{"x", "1"}}).c_str(), &result)) << c.where;
            // The result is part of the handle and is handed out even when the fetch fails, with
            // its value marked as not set.
            EXPECT_EQ(&handle->result, result);
            EXPECT_EQ(0, result->predictedValueSet);
        }
        EXPECT_EQ(c.message, messages.number()) << c.where;
        // After a failed open the handle is null, and freeing it still returns 0.
        EXPECT_EQ(0, zelRBFPredictionModelFree(handle));
    }
}

// Runs body on a thread with a stack of the given size.
void onSmallStack(size_t bytes, const std::function<void()>& body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create needs;
    // the body travels as its argument.
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // If the thread cannot be started the function returns without running the body, and the
    // caller's variables keep their failing start values.
    ASSERT_EQ(0, pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)));
    // The thread uses the body by address, so it has to end before this function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(RBFEngine, AChainOfTwentyThousandRegionsOpensScoresAndFreesOnASmallStack) {
    // Node 2k + 1 is son 1 of node 2k - 1 (the root is 1) and carries the
    // chain on; a split weight of 0 sends every record to son 1.
    std::vector<Region> regions{{"1", "", "BRANCH", "1", {0}, {1}, {0}}};
    // 10000 pairs and the root make 20001 regions, with the deepest leaf 10000 levels down.
    const int pairs = 10000;
    for (int k = 1; k <= pairs; ++k) {
        // For k = 1 the parent is 1 and the new nodes are 2, a leaf, and 3, the next branch. For k
        // = 10000 the parent is 19999 and both 20000 and 20001 are leaves.
        const std::string parent = std::to_string(2 * k - 1);
        const std::string type = k == pairs ? "LEAF" : "BRANCH";
        regions.emplace_back(std::to_string(2 * k), parent, "LEAF", "0", std::vector<double>{0},
                             std::vector<double>{1}, std::vector<double>{0});
        regions.emplace_back(std::to_string(2 * k + 1), parent, type, "0", std::vector<double>{0},
                             std::vector<double>{1}, std::vector<double>{0});
    }
    const std::string text = rbfdoc::document({Field("x")}, regions, "meanPredictedValue=\"0.5\"");
    short opened = -1;
    short fetched = -1;
    ZELModelPredictedValue scored;
    // One megabyte for 10000 levels leaves about 100 bytes a level, too little for a function that
    // calls itself once per level. Opening, scoring and freeing therefore have to walk the tree
    // without such recursion.
    onSmallStack(1 << 20, [&] {
        MessageScope messages;
        ZELDiagnosticCapture quiet;
        ZELRBFPredictionHandle* handle = nullptr;
        opened = open(text, &handle);
        // Leaves the thread early and lets the assertion after it report the failure.
        if (opened != 0) return;
        ZELModelPredictedValue* result = nullptr;
        fetched = zelRBFPredictionModelFetch(handle, row({{"x", "1"}}).c_str(), &result);
        // Copied because the result lies inside the handle, which is freed next.
        scored = *result;
        zelRBFPredictionModelFree(handle);
    });
    ASSERT_EQ(0, opened);
    EXPECT_EQ(0, fetched);
    // The record follows son 1 all the way down to node 20001.
    EXPECT_EQ(2 * pairs + 1, scored.regionId);
    // With x = 1, centre 0 and variance 1 the root contributes 1 x exp(-1), and the offset adds
    // 0.5, about 0.868 in all.
    EXPECT_EQ(0.5 + 1 * std::exp(-1.0), scored.predictedValue);   // the other weights are 0
}

TEST(RBFEngine, HandlesOnEightThreadsGiveTheSingleThreadResults) {
    const std::string text = regressiontest::readFile(rbfData("rbf_twin.pmml"));
    const std::vector<std::string> rows = twinRows();
    std::vector<Scored> expected;
    {
        MessageScope messages;
        ZELDiagnosticCapture quiet;
        // The reference handle goes away with this block, before the threads open their own.
        RBFHandle h(text);
        ASSERT_EQ(0, h.status);
        expected = scoreAll(h.handle, rows);
    }
    // Each thread writes just its own element, so no lock is needed. Elements of a vector of bool
    // could share a byte, those of int do not.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            MessageScope messages;
            ZELDiagnosticCapture quiet;
            ZELRBFPredictionHandle* handle = nullptr;
            if (open(text, &handle) != 0) {
                // -1 tells a failed open from a number of wrong passes.
                failures[t] = -1;
                return;
            }
            for (int pass = 0; pass < 50; ++pass) {
                // Repeating the rows 50 times on one handle also shows that a fetch leaves nothing
                // behind that changes later results.
                if (scoreAll(handle, rows) != expected) ++failures[t];
            }
            zelRBFPredictionModelFree(handle);
        });
    }
    // All threads must have ended before their counts are read.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(0, failures[t]) << t;
}

TEST(NbpredictLibrary, ExportsTheRBFEntryPoints) {
    // RTLD_NOW resolves the library's functions at once, so an undefined one fails here and not at
    // its first call. RTLD_LOCAL keeps its symbols out of later lookups by other libraries.
    void* library = dlopen(ZEL_NBPREDICT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    using Open = short (*)(const void*, long, int, const char*, ZELLangContext*, ZELRBFPredictionHandle**);
    using Fetch = short (*)(ZELRBFPredictionHandle*, const char*, ZELModelPredictedValue**);
    using Free = short (*)(ZELRBFPredictionHandle*);
    using Import = short (*)(const char*, const char*);
    // The casts are not checked by the compiler: when an entry point's signature changes, the
    // matching type above has to change with it.
    auto openModel = reinterpret_cast<Open>(dlsym(library, "zelRBFPredictionModelOpen"));
    auto fetch = reinterpret_cast<Fetch>(dlsym(library, "zelRBFPredictionModelFetch"));
    auto release = reinterpret_cast<Free>(dlsym(library, "zelRBFPredictionModelFree"));
    auto import = reinterpret_cast<Import>(dlsym(library, "zelRBFPredictionImportResultFile"));
    ASSERT_NE(nullptr, openModel);
    ASSERT_NE(nullptr, fetch);
    ASSERT_NE(nullptr, release);
    ASSERT_NE(nullptr, import);
    // Mangled names of internal C++ functions, such as ZELRBFNetwork::predict; finding one would
    // mean that the library exports more than its entry points.
    for (const char* hidden : {"_ZN13ZELRBFNetwork7predictERiRd", "_ZN11ZELRBFModel17markMissingFieldsEv",
                               "_ZNK14ZELRBFTreeNode8findLeafEv", "_Z18zelRBFRegionNumberPKc"}) {
        EXPECT_EQ(nullptr, dlsym(library, hidden)) << hidden;
    }
    {
        MessageScope messages;
        ZELDiagnosticCapture quiet;
        TempFile converted(".pmml");
        ASSERT_EQ(0, import(rbfData("rbf_twin_v61.res").c_str(), converted.path.c_str()));
        const std::string bytes = rbfdoc::stored(regressiontest::readFile(rbfData("rbf_root_only.pmml")));
        ZELRBFPredictionHandle* handle = nullptr;
        ASSERT_EQ(0, openModel(bytes.data(), static_cast<long>(bytes.size()), 0, nullptr, nullptr, &handle));
        ZELModelPredictedValue* result = nullptr;
        EXPECT_EQ(0, fetch(handle, row({{"x", "1"}}).c_str(), &result));
        // One region with weight 2 at distance 1 gives 2 x exp(-1), and the offset of 0.5 makes it
        // about 1.236.
        EXPECT_EQ(0.5 + 2 * std::exp(-1.0), result->predictedValue);
        EXPECT_EQ(1, result->regionId);
        EXPECT_EQ(0, release(handle));
        EXPECT_EQ(0, release(nullptr));
    }
    // Closed last, since the four function pointers are invalid once the library is unloaded.
    EXPECT_EQ(0, dlclose(library));
}

}  // namespace zel_rbf_engine_test
