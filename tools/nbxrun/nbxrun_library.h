// tools/nbxrun/nbxrun_library.h
// The NBX libraries that nbxrun runs, one family each, and their functions
// as the program calls them: loaded with dlopen as a database loads them,
// never linked.
#ifndef NBXRUN_LIBRARY_H
#define NBXRUN_LIBRARY_H

#include <cstdint>
#include <string>

#include "platform/nbx/nbx_udf.h"

using NBXRunImportFile = void (*)(const char*, sqludf_locator*, const sqludf_nullind*, sqludf_nullind*, char*,
                                  const char*, const char*, char*, const sqludf_dbinfo*);
using NBXRunApply = void (*)(const sqludf_locator*, const sqludf_locator*, char*, const sqludf_nullind*,
                             const sqludf_nullind*, sqludf_nullind*, char*, const char*, const char*, char*,
                             sqludf_scratchpad*, const sqludf_call_type*, const sqludf_dbinfo*);

// One getter that a family shows per row: "label=value".
struct NBXRunGetter {
    enum Type { text, real, integer };
    const char* label;
    const char* function;
    Type type;
};

// The functions of a library family.
struct NBXRunFamily {
    const char* name;
    const char* library;         // the default, in ../lib beside the program
    const char* importFunction;
    const char* importSqlName;   // the SQL function's name that the calls carry
    const char* applyFunction;
    const char* applySqlName;
    NBXRunGetter getters[5];     // the used ones first; function null for the rest
};

inline constexpr NBXRunFamily kNBXRunFamilies[] = {
    {"classify", "libnbclassify.so", "udf_impClassifFile", "DM_impClasFile", "udf_applyClassifMdl",
     "DM_applyClasModel",
     {{"class", "udf_getPredClass", NBXRunGetter::text}, {"confidence", "udf_getClassifConf", NBXRunGetter::real}}},
    {"predict", "libnbpredict.so", "udf_impRegressFile", "DM_impRegFile", "udf_applyRegressMdl",
     "DM_applyRegModel",
     {{"value", "udf_getPredValue", NBXRunGetter::real}, {"region", "udf_getRegionId", NBXRunGetter::integer}}},
    {"cluster", "libnbsegment.so", "udf_impClusterFile", "DM_impClusFile", "udf_applyClusterMdl",
     "DM_applyClusModel",
     {{"cluster", "udf_getClusterId", NBXRunGetter::integer},
      {"score", "udf_getClusterScore", NBXRunGetter::real},
      {"cluster2", "udf_getClusterId2", NBXRunGetter::integer},
      {"score2", "udf_getClusterScore2", NBXRunGetter::real},
      {"confidence", "udf_getClusterConf", NBXRunGetter::real}}},
};

// The family of that name, or null.
const NBXRunFamily* nbxRunFamilyNamed(const std::string& name);

struct NBXRunLibrary {
    NBXRunImportFile importFile = nullptr;
    NBXRunApply apply = nullptr;
    void* getters[5] = {};
};

// The family's library in ../lib from the program's own directory.
std::string nbxRunDefaultLibrary(const NBXRunFamily& family);

// Loads the library at path and finds the family's functions. False with
// the reason (the loader's, without the path it repeats, or the functions
// that are missing).
bool nbxRunLoad(const std::string& path, const NBXRunFamily& family, NBXRunLibrary& library, std::string& error);

// A getter applied to a result string: "label=value", or "label=NULL".
std::string nbxRunGetterText(const NBXRunGetter& getter, void* function, const std::string& result);

// The import of a model file through the library: the import's record
// (SQLSTATE, message, result indicator) and, when it imported, the model's
// new locator in model.
struct NBXCallRecord;
NBXCallRecord nbxRunImport(const NBXRunLibrary& library, const NBXRunFamily& family, const std::string& modelFile,
                           sqludf_locator& model);

// The family whose default library, other than the library at `tried`,
// imports the model file; null when none does (or the libraries are not
// beside the program). Used after a library refused a model as not of its
// family.
const NBXRunFamily* nbxRunFamilyThatImports(const std::string& modelFile, const std::string& tried);

#endif
