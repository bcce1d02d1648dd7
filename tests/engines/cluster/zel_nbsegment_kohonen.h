// The Kohonen entry points of the clustering library, loaded as the
// database loads it (dlopen of nbsegment, RTLD_LOCAL).
#ifndef ZEL_NBSEGMENT_KOHONEN_H
#define ZEL_NBSEGMENT_KOHONEN_H

#include <dlfcn.h>

#include "engines/cluster/kohonen/zel_kohonen_engine.h"

namespace zelnbsegment {

using KohonenOpen = short (*)(const void*, long, int, const char*, ZELLangContext*, ZELNeuralClusteringHandle**);
using KohonenFetch = short (*)(ZELNeuralClusteringHandle*, const char*, ZELModelAssignedCluster**);
using KohonenFree = short (*)(ZELNeuralClusteringHandle*);
using KohonenImport = short (*)(const char*, const char*);

// The caller closes the library (dlclose) when it is done.
struct KohonenLibrary {
    void* library = dlopen(ZEL_NBSEGMENT_PATH, RTLD_NOW | RTLD_LOCAL);
    KohonenOpen open = reinterpret_cast<KohonenOpen>(symbol("zelNeuralClusteringModelOpen"));
    KohonenFetch fetch = reinterpret_cast<KohonenFetch>(symbol("zelNeuralClusteringModelFetch"));
    KohonenFree release = reinterpret_cast<KohonenFree>(symbol("zelNeuralClusteringModelFree"));
    KohonenImport import = reinterpret_cast<KohonenImport>(symbol("zelNeuralClusteringImportResultFile"));
    void* symbol(const char* name) const { return library != nullptr ? dlsym(library, name) : nullptr; }
    bool complete() const { return open != nullptr && fetch != nullptr && release != nullptr && import != nullptr; }
};

}  // namespace zelnbsegment

#endif
