// tools/nbxrun/nbxrun_library.cc
#include "tools/nbxrun/nbxrun_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <system_error>
#include <iterator>
#include <vector>

#include "platform/nbx/nbx_driver.h"
#include "platform/nbx/nbx_host.h"

namespace {

using TextGetter = void (*)(const char*, char*, const sqludf_nullind*, sqludf_nullind*, char*, const char*,
                            const char*, char*);
using RealGetter = void (*)(const char*, double*, const sqludf_nullind*, sqludf_nullind*, char*, const char*,
                            const char*, char*);
using IntegerGetter = void (*)(const char*, int32_t*, const sqludf_nullind*, sqludf_nullind*, char*, const char*,
                               const char*, char*);

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 0.1 gives "0.1", and the locale has no effect. It writes no terminating zero, so the string is
// built from the two pointers.
std::string number(double value) {
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace

const NBXRunFamily* nbxRunFamilyNamed(const std::string& name) {
    for (const NBXRunFamily& f : kNBXRunFamilies) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

// The running program's path comes from /proc/self/exe, not from the name it was started by, so
// the current directory and PATH don't matter. A program at /opt/x/bin/nbxrun with the predict
// family gives "/opt/x/bin/../lib/libnbpredict.so". Whether that file exists is left for dlopen to
// find out.
std::string nbxRunDefaultLibrary(const NBXRunFamily& family) {
    std::vector<char> self(4096, '\0');
    // readlink writes no terminating zero and returns the count of bytes, or -1 on failure. A
    // failure leaves path empty, which makes the directory "." below.
    ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::string path = n > 0 ? std::string(self.data(), static_cast<size_t>(n)) : std::string();
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    return dir + "/../lib/" + family.library;
}

bool nbxRunLoad(const std::string& path, const NBXRunFamily& family, NBXRunLibrary& library, std::string& error) {
    // RTLD_NOW resolves the library's undefined functions here, so one that can't be resolved is
    // reported as a load error and not in the middle of a run. RTLD_LOCAL keeps its symbols from
    // serving libraries loaded later. The handle is not kept: the library stays loaded, so the
    // function pointers stay valid.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = dlerror();
        // The loader's text starts with the path that the caller names too.
        if (error.rfind(path + ": ", 0) == 0) error.erase(0, path.size() + 2);
        return false;
    }
    std::string missing;
    // Each missing name is added to one list, so that a single error names them all, as in
    // "udf_getPredValue, udf_getRegionId".
    auto find = [&](const char* name) {
        void* symbol = dlsym(handle, name);
        if (symbol == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
        return symbol;
    };
    library.importFile = reinterpret_cast<NBXRunImportFile>(find(family.importFunction));
    library.apply = reinterpret_cast<NBXRunApply>(find(family.applyFunction));
    // A getter's pointer goes to the same index as its entry in the family's table, and callers
    // must pair the two by that index. The first null function ends the loop; the slots after it
    // keep the value they had.
    for (size_t g = 0; g < std::size(family.getters) && family.getters[g].function != nullptr; ++g) {
        library.getters[g] = find(family.getters[g].function);
    }
    if (missing.empty()) return true;
    error = "not a " + std::string(family.name) + " library: it has no " + missing;
    return false;
}

// The pointer is untyped, so getter.type alone picks the signature it is called through. It must
// be the pointer stored for this very getter; another one would be called with the wrong kind of
// output argument.
std::string nbxRunGetterText(const NBXRunGetter& getter, void* function, const std::string& result) {
    sqludf_nullind in = NBX_NOT_NULL, out = 0;
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
    std::string value;
    switch (getter.type) {
        case NBXRunGetter::text: {
            char text[NBX_GETTER_TEXT_SIZE] = "";
            reinterpret_cast<TextGetter>(function)(result.c_str(), text, &in, &out, sqlstate, getter.function,
                                                   "NBXRUN.GET", message);
            value = text;
            break;
        }
        case NBXRunGetter::real: {
            double real = 0;
            reinterpret_cast<RealGetter>(function)(result.c_str(), &real, &in, &out, sqlstate, getter.function,
                                                   "NBXRUN.GET", message);
            value = number(real);
            break;
        }
        case NBXRunGetter::integer: {
            int32_t integer = 0;
            reinterpret_cast<IntegerGetter>(function)(result.c_str(), &integer, &in, &out, sqlstate,
                                                      getter.function, "NBXRUN.GET", message);
            value = std::to_string(integer);
            break;
        }
    }
    // The getter's null indicator is read after the call and wins over the converted value, so an
    // untouched 0 or empty text is not shown as a result.
    return std::string(getter.label) + "=" + (out == NBX_NULL ? "NULL" : value);
}

// The lambda fits the import function to the general call that nbxRunOneCall makes: one input
// indicator, not null, for the file name, and the frame's own buffers for SQLSTATE, message and
// result indicator. The call type and the last argument go unused because an import function takes
// neither.
NBXCallRecord nbxRunImport(const NBXRunLibrary& library, const NBXRunFamily& family, const std::string& modelFile,
                           sqludf_locator& model) {
    NBXCallFrame frame;
    return nbxRunOneCall(frame, {NBX_NOT_NULL},
                         [&](NBXCallFrame& f, const sqludf_nullind* ind, sqludf_call_type, int) {
                             library.importFile(modelFile.c_str(), &model, &ind[0], &f.resultIndicator,
                                                f.sqlstate(), family.importSqlName, "NBXRUN.IMPORT", f.message(),
                                                f.dbinfo());
                         });
}

// Families are tried in table order and the first that imports the file is returned. Each try is a
// real import of the whole model, so the cost grows with the model's size.
const NBXRunFamily* nbxRunFamilyThatImports(const std::string& modelFile, const std::string& tried) {
    std::error_code error;
    const std::filesystem::path triedPath = std::filesystem::weakly_canonical(tried, error);
    for (const NBXRunFamily& f : kNBXRunFamilies) {
        const std::string path = nbxRunDefaultLibrary(f);
        // Both paths are made canonical first, so "bin/../lib/libnbpredict.so" and
        // "lib/libnbpredict.so" count as the same library and the one that refused the model is
        // not asked again.
        if (std::filesystem::weakly_canonical(path, error) == triedPath) continue;
        NBXRunLibrary library;
        std::string reason;
        if (!nbxRunLoad(path, f, library, reason)) continue;
        sqludf_locator model = -1;
        bool imported = nbxRunImport(library, f, modelFile, model).resultIndicator == NBX_NOT_NULL;
        // The import was only a test, so its locator is released here; the caller gets the family
        // and has to import the model itself.
        if (imported) nbxDropLocator(model);
        if (imported) return &f;
    }
    return nullptr;
}
