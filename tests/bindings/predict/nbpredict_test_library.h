// The shared library nbpredict as the tests load it (dlopen, entry points by
// name, one load for the program), and a fixture that imports model files
// with the library's import functions through the stand-in's call driver.
#ifndef NBPREDICT_TEST_LIBRARY_H
#define NBPREDICT_TEST_LIBRARY_H

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/bindings/predict/zel_predict_test_util.h"
#include "tests/udf/zel_apply_test_util.h"

namespace nbpredicttest {

using namespace predicttest;

using FileImport = void (*)(const char*, sqludf_locator*, const sqludf_nullind*, sqludf_nullind*, char*,
                            const char*, const char*, char*, const sqludf_dbinfo*);

struct Library {
    void* handle = nullptr;
    FileImport importRegression = nullptr;
    FileImport importClassification = nullptr;
    ApplyLocatorFn apply = nullptr;
    ApplyValueFn applyF = nullptr;
    RealGetter value = nullptr;
    IntegerGetter region = nullptr;

    Library() {
        handle = dlopen(ZEL_NBPREDICT_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        importRegression = reinterpret_cast<FileImport>(dlsym(handle, "udf_impRegressFile"));
        importClassification = reinterpret_cast<FileImport>(dlsym(handle, "udf_impClassifFile"));
        apply = reinterpret_cast<ApplyLocatorFn>(dlsym(handle, "udf_applyRegressMdl"));
        applyF = reinterpret_cast<ApplyValueFn>(dlsym(handle, "udf_applyRegressMdlF"));
        value = reinterpret_cast<RealGetter>(dlsym(handle, "udf_getPredValue"));
        region = reinterpret_cast<IntegerGetter>(dlsym(handle, "udf_getRegionId"));
    }
    ~Library() {
        if (handle != nullptr) dlclose(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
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
        NBXCallFrame frame;
        sqludf_locator result = -1;
        NBXCallRecord r = nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                        sqludf_call_type, int) {
            import(path.c_str(), &result, &ind[0], &f.resultIndicator, f.sqlstate(), f.functionName,
                   f.specificName, f.message(), f.dbinfo());
        });
        EXPECT_EQ("", r.fault);
        if (sqlstate != nullptr) *sqlstate = r.sqlstate;
        std::string model;
        if (r.resultIndicator == 0) {
            nbxReadLocator(result, model);
            nbxDropLocator(result);
        }
        return model;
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
