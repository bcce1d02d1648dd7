// kernel/codegen/zel_gen_model.h
// Names of a generated model: the model id and the identifiers and type
// identifiers that the skeletons form from it. With no id set, names start
// with zelModel, type names with ZELModel, macro names with ZELMODEL.
// Single-threaded, like the rest of the generator.
#ifndef ZEL_GEN_MODEL_H
#define ZEL_GEN_MODEL_H

#include "kernel/codegen/zel_gen_expr.h"
#include "kernel/codegen/zel_gen_types.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELDGenModel {
public:
    // The three forms of the model id, each made on first use and kept.
    class ZEL_EXPORT ModelId {
    public:
        ModelId() = default;
        ModelId(const ModelId&) = delete;
        ModelId& operator=(const ModelId&) = delete;
        ~ModelId();

        const char* forNames();    // the id; "zelModel" when none is set
        const char* forTypes();    // ZELModel
        const char* forMacros();   // ZELMODEL

    private:
        char* names = nullptr;
        char* types = nullptr;
        char* macros = nullptr;
    };

    // An identifier named prefix and suffix, without scope.
    class ZEL_EXPORT _Ident : public ZELDGenIdent {
    public:
        _Ident(ModelId& model, const char* suffix);            // forNames and suffix
        _Ident(const char* prefix, const char* suffix);        // "zelModel" for null
        ~_Ident() override;
    };

    // A named type identifier of prefix and suffix.
    class ZEL_EXPORT _TypeIdent : public ZELDGenTypeIdent {
    public:
        _TypeIdent(ModelId& model, const char* suffix, ZEL_ADDR_KIND kind = ZEL_BY_VALUE,
                   int structFlag = 0);   // forTypes and suffix
        _TypeIdent(const char* prefix, const char* suffix, ZEL_ADDR_KIND kind = ZEL_BY_VALUE,
                   int structFlag = 0);   // "zelModel" for null
    };
};

#endif
