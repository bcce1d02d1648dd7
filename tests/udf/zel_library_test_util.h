// An NBX shared library as the tests load it (dlopen, entry points by name),
// and the entry points of the layer that every NBX library exports.
#ifndef ZEL_LIBRARY_TEST_UTIL_H
#define ZEL_LIBRARY_TEST_UTIL_H

#include <dlfcn.h>

#include <string>
#include <vector>

namespace librarytest {

// A library loaded for the life of the object; its entry points are null
// when it does not load.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (handle != nullptr) dlclose(handle);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // The entry point name as a Function; null when absent or not loaded.
    template <class Function>
    Function symbol(const char* name) const {
        return handle != nullptr ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
    }

    void* handle = nullptr;
};

// The layer's 43 entry points, in the order apply (6), result getters (11),
// import, name and type (26).
inline std::vector<std::string> layerEntryPoints() {
    return {
        // apply
        "udf_applyClassifMdl", "udf_applyClassifMdlF", "udf_applyClusterMdl", "udf_applyClusterMdlF",
        "udf_applyRegressMdl", "udf_applyRegressMdlF",
        // result getters
        "udf_getPredClass", "udf_getClassifConf", "udf_getPredValue", "udf_getUpperQuant", "udf_getLowerQuant",
        "udf_getRegionId", "udf_getClusterId", "udf_getClusterScore", "udf_getClusterId2", "udf_getClusterScore2",
        "udf_getClusterConf",
        // import, name and type
        "udf_impClusterFile", "udf_impClassifFile", "udf_impRegressFile", "udf_impClusterFileE",
        "udf_impClassifFileE", "udf_impRegressFileE", "udf_impClusterFileF", "udf_impClassifFileF",
        "udf_impRegressFileF", "udf_impClusterFileEF", "udf_impClassifFileEF", "udf_impRegressFileEF",
        "udf_impClusterModel", "udf_impClassifModel", "udf_impRegressModel", "udf_impClusterModelF",
        "udf_impClassifModelF", "udf_impRegressModelF", "udf_getClusterModelName", "udf_getClassifModelName",
        "udf_getRegressModelName", "udf_getClusterModelNameF", "udf_getClassifModelNameF",
        "udf_getRegressModelNameF", "udf_getClusterModelType", "udf_getClusterModelTypeF",
    };
}

}  // namespace librarytest

#endif
