// bench/zel_bench_nbx.h
// One statement of an NBX scoring library for the apply benchmarks: a model
// imported once through the library's import of a model text, the rows as
// the stand-in's locators, and the calls of the library's apply function
// with the statement's buffers and scratchpad (UTF-8 database).
#ifndef ZEL_BENCH_NBX_H
#define ZEL_BENCH_NBX_H

#include <string>
#include <vector>

#include "kernel/foundation/zel_msg.h"
#include "platform/nbx/nbx_host.h"
#include "platform/nbx/nbx_udf.h"

namespace zelbench {

using NbxImportModel = void (*)(const sqludf_locator*, sqludf_locator*, const sqludf_nullind*, sqludf_nullind*,
                                char*, const char*, const char*, char*, const sqludf_dbinfo*);
using NbxApply = void (*)(const sqludf_locator*, const sqludf_locator*, char*, const sqludf_nullind*,
                          const sqludf_nullind*, sqludf_nullind*, char*, const char*, const char*, char*,
                          sqludf_scratchpad*, const sqludf_call_type*, const sqludf_dbinfo*);

inline sqludf_dbinfo utf8Database() {
    sqludf_dbinfo info{};
    info.codepg.sbcs = 1208;
    info.codepg.comp = 1208;
    return info;
}

// The stored model of a PMML text, or "" when it does not import.
inline std::string importStoredModel(NbxImportModel import, const std::string& document) {
    sqludf_locator text = nbxMakeLocator(document), result = -1;
    sqludf_nullind in = 0, out = 0;
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
    const sqludf_dbinfo info = utf8Database();
    import(&text, &result, &in, &out, sqlstate, "f", "s", message, &info);
    std::string bytes;
    if (out == 0) nbxReadLocator(result, bytes);
    nbxDropLocator(text);
    if (out == 0) nbxDropLocator(result);
    ZELMsg::exit();
    return bytes;
}

// The model text inside a stored model (after its header and block header)
// and its length in bytes, without the closing zero unit.
inline const char* storedModelText(const std::string& model, long& bytes) {
    const size_t h = (static_cast<unsigned char>(model[12]) << 8) | static_cast<unsigned char>(model[13]);
    bytes = static_cast<long>(model.size() - h - 24);
    return model.data() + h + 22;
}

// One statement: its buffers, scratchpad and locators.
struct NbxStatement {
    NbxApply apply;
    const char* functionName;
    sqludf_locator model;
    std::vector<sqludf_locator> rows;
    std::vector<char> result = std::vector<char>(NBX_APPLY_RESULT_SIZE);
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000";
    char message[NBX_MESSAGE_TEXT_SIZE] = "";
    sqludf_scratchpad pad{};
    sqludf_dbinfo info = utf8Database();
    sqludf_nullind modelNull = 0, rowNull = 0, resultNull = 0;

    NbxStatement(NbxApply applyFunction, const char* name, const std::string& storedModel,
                 const std::vector<std::string>& rowTexts)
        : apply(applyFunction), functionName(name) {
        model = nbxMakeLocator(storedModel);
        for (const std::string& text : rowTexts) rows.push_back(nbxMakeLocator(text));
        pad.length = NBX_SCRATCHPAD_CAPACITY;
    }
    ~NbxStatement() {
        nbxDropLocator(model);
        for (sqludf_locator r : rows) nbxDropLocator(r);
    }
    NbxStatement(const NbxStatement&) = delete;
    NbxStatement& operator=(const NbxStatement&) = delete;

    // False when a call other than the final one gives no result.
    bool call(sqludf_call_type type, size_t row) {
        apply(&model, &rows[row], result.data(), &modelNull, &rowNull, &resultNull, sqlstate, functionName, "s",
              message, &pad, &type, &info);
        return resultNull == 0 || type == NBX_FINAL_CALL;
    }
};

}  // namespace zelbench

#endif
