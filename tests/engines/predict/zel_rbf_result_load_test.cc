// tests/engines/predict/zel_rbf_result_load_test.cc
// The set-up of test and application runs from an old result file: files
// that cannot be read, the active fields split by kind, the number of
// predicted values by the file's version and the outlier treatment that an
// option overrides outside application runs.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/predict/zel_rbf_predictor.h"
#include "kernel/data/zel_categorical_field.h"
#include "tests/engines/predict/zel_rbf_setup_support.h"
#include "tests/engines/predict/zel_rbf_test_support.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_rbf_result_load_test {

// A source of continuous fields read from rows, with further discrete
// numeric and categorical fields that keep no value.
class MixedSource : public TestSource {
public:
    MixedSource(std::vector<const char*> continuous, std::vector<std::vector<double>> rows,
                std::vector<const char*> discrete, std::vector<const char*> categorical)
        : TestSource(std::move(continuous), std::move(rows)) {
        for (const char* name : discrete) {
            extra.push_back(std::make_unique<ZELNumericField>(name, 10, ZEL_DISCRETE_NUMERIC));
            numericFields->addAsLast(static_cast<ZELNumericField*>(extra.back().get()));
            allFields->addAsLast(extra.back().get());
        }
        for (const char* name : categorical) {
            extra.push_back(std::make_unique<ZELCategoricalField>(name, 10, ZEL_CATEGORICAL));
            categoricalFields->addAsLast(static_cast<ZELCategoricalField*>(extra.back().get()));
            allFields->addAsLast(extra.back().get());
        }
    }
    ZELField* extraField(size_t i) { return extra[i].get(); }

private:
    std::vector<std::unique_ptr<ZELField>> extra;
};

// The fields of the twin model: categorical c, discrete numeric d,
// continuous x and the continuous target y.
struct TwinSource : MixedSource {
    TwinSource() : MixedSource({"x", "y"}, {{10, 2}, {20, 4}, {30, 6}}, {"d"}, {"c"}) {}
};

// A model set up for a run in mode over source, reading the result file.
struct LoadRun {
    LoadRun(ZELDataSourceInput* source, ZEL_UseMode mode, std::vector<std::string> active, const char* target,
            const std::string& file, const char* options = nullptr)
        : p(source), path(file) {
        ZELClusPredParameters::cvUseMode = mode;
        p.active(std::move(active));
        if (target != nullptr) p.predicted(target);
        p.output({"x"});
        if (options != nullptr) p.options(options);
        status = model.setUp();
        if (status >= 0) status = model.openInput();
        model.inputResultFile = path.c_str();
    }
    ~LoadRun() { delete loaded; }
    short load() { return model.loadResultFile(loaded); }

    zeltest::MessageScope messages;
    rbfsetup::RunParameters p;
    std::string path;
    ZELRBFModel model;
    ZELDPredictionResult* loaded = nullptr;
    short status = 0;
};

TEST(RBFResultLoad, AFileThatCannotBeReadGives3226) {
    zeltest::TempFile garbage(".res");
    std::ofstream(garbage.path) << "no result at all\r\n";
    for (const std::string& file : {rbftest::rbfData("no_such_file.res"), garbage.path}) {
        TwinSource src;
        LoadRun run(&src, ZEL_USE_TEST, {"c", "d", "x"}, "y", file);
        ASSERT_LE(0, run.status) << file;
        EXPECT_EQ(-2, run.load()) << file;
        EXPECT_EQ(3226, run.messages.number()) << file;
        EXPECT_EQ(file, run.messages.arg(1));
        EXPECT_EQ(nullptr, run.loaded) << file;
    }
}

TEST(RBFResultLoad, SplitsTheInputFieldsByKindAndBuildsTheNetwork) {
    for (ZEL_UseMode mode : {ZEL_USE_TEST, ZEL_USE_APPLICATION}) {
        TwinSource src;
        LoadRun run(&src, mode, {"c", "d", "x"}, "y", rbftest::rbfData("rbf_twin_v61.res"));
        ASSERT_LE(0, run.status) << mode;
        ASSERT_LE(0, run.load()) << mode << " " << run.messages.number();
        ASSERT_NE(nullptr, run.loaded);
        const ZELRBFModel& m = run.model;
        ASSERT_EQ(1, m.continuousFields->size());
        EXPECT_EQ(src.field(0), m.continuousFields->get(0));
        ASSERT_EQ(1, m.discreteNumericFields->size());
        EXPECT_EQ(src.extraField(0), m.discreteNumericFields->get(0));
        ASSERT_EQ(1, m.categoricalFields->size());
        EXPECT_EQ(src.extraField(1), m.categoricalFields->get(0));
        // The input's c took the result's two categories.
        EXPECT_EQ(4, m.numberOfDimensions);
        EXPECT_EQ(3.5, m.targetOffset);
        if (mode == ZEL_USE_TEST) {
            // The set-up found no statistics of y; the result's give its range.
            const ZELContinuousStatistics* y = src.field(1)->contStatistics;
            ASSERT_NE(nullptr, y);
            EXPECT_EQ(y->minimumValue, m.targetMinimum);
            EXPECT_EQ(y->maximumValue, m.targetMaximum);
            EXPECT_LT(m.targetMinimum, m.targetMaximum);
        }
        ZELRBFPredictor predictor(&run.model);
        EXPECT_EQ(0, predictor.build(run.loaded)) << mode << " " << run.messages.number();
    }
}

// A saved result whose target g is categorical (a, b, c), with two
// predicted values and the old statistics value 3, outliers treated as
// extreme values; its text in version 6.1 or cut back to version 2.0.
std::string categoricalResult(const std::string& path, bool version20) {
    std::unique_ptr<ZELNumericField> x(zeltest::continuousField("x", 10, 0, 100, {10, 20}));
    std::unique_ptr<ZELCategoricalField> g(zeltest::categoricalField("g", {"a", "b", "c"}, {1, 1, 1}, 0, 3));
    short status = 0;
    {
        ZELDPredictionResult result(status, "cat", path.c_str(), ZEL_USE_TRAINING);
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(x.get());
        ZELArray<ZELField*> discrete(nullptr, 2);
        discrete.addAsLast(g.get());
        ZELArray<long> continuousUse(0, 2), discreteUse(0, 2);
        continuousUse.addAsLast(0);
        discreteUse.addAsLast(ZEL_USAGE_PREDICTED);
        EXPECT_EQ(0, result.initialize(&continuous, &discrete, &continuousUse, &discreteUse));
        result.resultType = ZEL_RBF_PREDICTION_RESULT;
        result.nbCategoricalPredictedValues = 2;
        result.statisticsValue = 3.0;
        result.outlierTreatment = ZEL_OUTLIERS_AS_EXTREME_VALUES;
        EXPECT_EQ(0, result.save());
    }
    if (!version20) return path;
    // Version 2.0 has no outlier treatment, no mean predicted value and no
    // quantiles.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    in.close();
    size_t q = 0;
    while (q < lines.size() && lines[q] != "quantiles\r") ++q;
    EXPECT_LT(q, lines.size());
    lines.erase(lines.begin() + static_cast<long>(q), lines.begin() + static_cast<long>(q) + 4);
    lines.erase(lines.begin() + static_cast<long>(q) - 4);   // the mean
    lines.erase(lines.begin() + static_cast<long>(q) - 8);   // the outlier treatment
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (std::string& line : lines) {
            if (line.rfind("ZEL-PREDICTION-RESULTS", 0) == 0) line = "ZEL-PREDICTION-RESULTS 2.0\r";
            out << line << "\n";
        }
    }
    return path;
}

TEST(RBFResultLoad, CountsThePredictedValuesByTheFileVersion) {
    struct Case {
        bool version20;
        double version;
        int predictedValues;
    } cases[] = {{false, 6.1, 2}, {true, 2.0, 3}};
    for (const Case& c : cases) {
        zeltest::TempFile file(".res");
        categoricalResult(file.path, c.version20);
        MixedSource src({"x"}, {{10}}, {}, {"g"});
        LoadRun run(&src, ZEL_USE_TEST, {"x"}, "g", file.path);
        ASSERT_LE(0, run.status) << c.version;
        ASSERT_LE(0, run.load()) << c.version << " " << run.messages.number();
        EXPECT_EQ(c.version, run.loaded->version);
        EXPECT_EQ(c.predictedValues, run.model.numberOfPredictedValues) << c.version;
    }
}

TEST(RBFResultLoad, TheOutliersOptionOverridesTheResultOutsideApplication) {
    struct Case {
        ZEL_UseMode mode;
        const char* options;
        int treatment;
    } cases[] = {
        {ZEL_USE_TEST, "-outliers MissingValues", ZEL_OUTLIERS_AS_MISSING_VALUES},
        {ZEL_USE_TEST, nullptr, ZEL_OUTLIERS_AS_EXTREME_VALUES},
        {ZEL_USE_APPLICATION, "-outliers MissingValues", ZEL_OUTLIERS_AS_EXTREME_VALUES},
    };
    for (const Case& c : cases) {
        zeltest::TempFile file(".res");
        categoricalResult(file.path, false);
        MixedSource src({"x"}, {{10}}, {}, {"g"});
        LoadRun run(&src, c.mode, {"x"}, "g", file.path, c.options);
        ASSERT_LE(0, run.status);
        ASSERT_LE(0, run.load()) << run.messages.number();
        EXPECT_EQ(c.treatment, run.model.outlierTreatment) << c.mode << (c.options ? c.options : "");
    }
}

}  // namespace zel_rbf_result_load_test
