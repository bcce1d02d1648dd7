// The shared library nbpredict as the tests load it (dlopen, entry points by
// name, one load for the program), and a fixture that imports model files
// with the library's import functions through the stand-in's call driver.
#ifndef NBPREDICT_TEST_LIBRARY_H
#define NBPREDICT_TEST_LIBRARY_H

#include <string>

#include <gtest/gtest.h>

#include "tests/bindings/predict/zel_predict_test_util.h"
#include "tests/udf/zel_apply_test_util.h"
#include "tests/udf/zel_library_test_util.h"

namespace nbpredicttest {

using namespace predicttest;

struct Library : librarytest::LoadedLibrary {
    Library() : LoadedLibrary(ZEL_NBPREDICT_PATH) {}
    FileImport importRegression = symbol<FileImport>("udf_impRegressFile");
    FileImport importClassification = symbol<FileImport>("udf_impClassifFile");
    ApplyLocatorFn apply = symbol<ApplyLocatorFn>("udf_applyRegressMdl");
    ApplyValueFn applyF = symbol<ApplyValueFn>("udf_applyRegressMdlF");
    RealGetter value = symbol<RealGetter>("udf_getPredValue");
    IntegerGetter region = symbol<IntegerGetter>("udf_getRegionId");
};

inline Library& library() {
    static Library lib;
    return lib;
}

class NbpredictApply : public PredictTest {
protected:
    void SetUp() override {
        PredictTest::SetUp();
        ASSERT_NE(nullptr, library().apply) << "nbpredict does not load";
    }
    // The stored model of a file imported with the library's import function,
    // or "" after a failure with its SQLSTATE in `sqlstate`.
    static std::string importFile(FileImport import, const std::string& path, std::string* sqlstate = nullptr) {
        return predicttest::importFile(import, path, sqlstate);
    }
    // A file of the value-prediction test data imported with udf_impRegressFile.
    static std::string importPredict(const std::string& name, std::string* sqlstate = nullptr) {
        return importFile(library().importRegression, ZEL_TEST_DATA_DIR "/engines/predict/" + name, sqlstate);
    }
    static std::vector<NBXCallRecord> apply(const std::string& model, const std::vector<std::string>& rows) {
        ApplyStatement s;
        s.models = {model};
        s.rows = rows;
        return runApply(library().apply, s);
    }
    static std::string value(const NBXCallRecord& r) { return realOf(library().value, r); }
    static std::string region(const NBXCallRecord& r) { return integerOf(library().region, r); }
};

}  // namespace nbpredicttest

#endif
