// kernel/codegen/zel_gen_model.h
// A model skeleton: the fixed frame of a generated scoring source file
// around the model-specific code (banner, global definitions, input
// structure, functions that set and reset input values by field name, the
// scoring function's declaration and opening), written through a program
// writer that the skeleton does not own. ZELDGenCModel
// (kernel/codegen/zel_gen_c_model.h) writes C, ZELDGenCppModel
// (kernel/codegen/zel_gen_cpp_model.h) C++.
//
// A driver sets the name, the input fields (setInputFields writes the banner
// and the global definitions), the model type, calls beginCode, writes the
// body of the scoring function with the writer (after writeApplyFuncBegin)
// and calls endCode. Model types: 1 and 3 classification, 4 and 5 value
// prediction, 2 neither a result structure nor a scoring function; 3 also
// makes the C++ class derive from ZELClassifier.
//
// Names from the model never become code: identifiers come from
// ZELDGenIdent::makeId, names in comments and string literals are escaped
// (kernel/codegen/zel_gen_escape.h). With no id set, names start with
// zelModel, type names with ZELModel, macro names with ZELMODEL.
//
// A skeleton, its writer and what it writes belong to one thread.
#ifndef ZEL_GEN_MODEL_H
#define ZEL_GEN_MODEL_H

#include <ctime>
#include <optional>

#include "kernel/codegen/zel_gen_arglist.h"
#include "kernel/codegen/zel_gen_expr.h"
#include "kernel/codegen/zel_gen_types.h"
#include "kernel/foundation/zel_export.h"

class ZELDGenProgram;

// 1 to 5, see above.
using ZELDGenModelType = int;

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

    // An identifier of the generated code named prefix and suffix, without
    // scope, written as it is (ZELDGenIdent::verbatim).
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

    explicit ZELDGenModel(ZELDGenProgram& program);
    ZELDGenModel(const ZELDGenModel&) = delete;
    ZELDGenModel& operator=(const ZELDGenModel&) = delete;

    // Virtual operations in slot order.
    virtual void setModelType(ZELDGenModelType type) = 0;
    // Opens the section for the scoring code; with the flag also the
    // functions that set and reset input values.
    virtual void beginCode(int flag) = 0;
    virtual void writeExampleMain() = 0;
    virtual void endCode() = 0;
    virtual void writeApplyFuncBegin() = 0;
    virtual ~ZELDGenModel();

    // Takes the model id and stores nothing: names keep their defaults.
    void setModelId(const char* id);
    void setName(const char* name);   // copied
    // Copies the list; writes the banner and global definitions when not yet
    // written. Fields that share a name refuse the program (the writer's
    // acceptFieldNames: 2592, status -2, nothing written), here and, for
    // fields added afterwards, in beginCode.
    void setInputFields(const ZELDGenArgList& fields);
    void addInputField(const ZELDGenVariable& field);
    void addInputField(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident);
    // The banner's time instead of the current time (for exact texts).
    void setTime(std::time_t time) { fixedTime = time; }

protected:
    // The input fields checked (the writer's acceptFieldNames), then the
    // banner and the global definitions when not yet written; false when the
    // fields refuse the program.
    bool acceptFieldsAndStart();
    // The banner and the global definitions, once.
    void start(const char* name);
    // The writer's output of one field of the input structure: its type text,
    // its identifier and its name in a comment.
    void writeMember(const char* lead, int field);
    // Per field: lead, its identifier, " = " and its missing value.
    void writeResetLines(const char* lead);
    // The missing value of a type code ("" for codes other than 1 and 2).
    static const char* missingValue(int typeCode);
    static bool classifies(ZELDGenModelType type) { return type == 1 || type == 3; }
    static bool predicts(ZELDGenModelType type) { return type == 4 || type == 5; }

    ModelId modelId;
    ZELDGenProgram& program;
    char* modelName = nullptr;
    ZELDGenModelType modelType = 0;
    ZELDGenArgList inputFields;
    int started = 0;
    ZELDGenVariable inputVariable;
    ZELDGenVariable resultVariable;
    std::optional<std::time_t> fixedTime;
};

// "\n#ifndef " default suffix, "\n#define " default suffix "  " name suffix,
// "\n#endif\n" when the name is set and differs from the default; else nothing.
ZEL_EXPORT void writeIfdefLink(ZELDGenProgram& program, const char* defaultName, const char* name,
                               const char* suffix);

#endif
