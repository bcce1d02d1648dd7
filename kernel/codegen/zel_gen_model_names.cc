// kernel/codegen/zel_gen_model_names.cc
// The model id and the names formed from it.
#include <string>

#include "kernel/codegen/zel_gen_model.h"
#include "kernel/codegen/zel_gen_string.h"
#include "kernel/codegen/zel_gen_util.h"

namespace {

// Builds the names of generated functions, types and macros by putting a suffix behind a form of
// the model id. The id's three forms are made on first request and owned by ModelId; the type and
// macro forms both start from forNames, so asking for either also fixes the plain one. A null
// suffix adds nothing.
std::string joined(const char* prefix, const char* suffix) {
    return std::string(ZELDGenUtil::mprefix(prefix)) + (suffix ? suffix : "");
}

}  // namespace

ZELDGenModel::ModelId::~ModelId() {
    delete[] names;
    delete[] types;
    delete[] macros;
}

const char* ZELDGenModel::ModelId::forNames() {
    if (!names) names = ZELDUStdString::newstr("zelModel");
    return names;
}

const char* ZELDGenModel::ModelId::forTypes() {
    if (!types) {
        // The conversion edits its argument in place, so it gets a copy; otherwise forNames would
        // change as well.
        types = ZELDUStdString::newstr(forNames());
        ZELDGenUtil::cvtTypeName(types);
    }
    return types;
}

const char* ZELDGenModel::ModelId::forMacros() {
    if (!macros) {
        // Starts from forNames rather than forTypes, so the result does not depend on which form
        // was asked for first.
        macros = ZELDUStdString::newstr(forNames());
        ZELDGenUtil::cvtMacroName(macros);
    }
    return macros;
}

// The null is the scope, so no writer puts a prefix before the name. The joined string lives only
// until the base constructor returns.
ZELDGenModel::_Ident::_Ident(ModelId& model, const char* suffix)
    : ZELDGenIdent(nullptr, joined(model.forNames(), suffix).c_str(), Verbatim{}) {}

ZELDGenModel::_Ident::_Ident(const char* prefix, const char* suffix)
    : ZELDGenIdent(nullptr, joined(prefix, suffix).c_str(), Verbatim{}) {}

ZELDGenModel::_Ident::~_Ident() = default;

ZELDGenModel::_TypeIdent::_TypeIdent(ModelId& model, const char* suffix, ZEL_ADDR_KIND kind,
                                     int structFlag)
    : ZELDGenTypeIdent(joined(model.forTypes(), suffix).c_str(), kind, structFlag) {}

ZELDGenModel::_TypeIdent::_TypeIdent(const char* prefix, const char* suffix, ZEL_ADDR_KIND kind,
                                     int structFlag)
    : ZELDGenTypeIdent(joined(prefix, suffix).c_str(), kind, structFlag) {}
