// kernel/codegen/zel_gen_c_model.h
// The C skeleton. beginCode(1) writes, after the banner: the input structure
// (struct ZELModelInput, one member per input field) and its field count
// macro, the result structure and the scoring function's declaration
// (zelModelClassify for types 1 and 3, zelModelPredictValue for 4 and 5),
// the prototypes of the set and reset functions, and, inside
// "#ifdef ZEL_INCLUDE_CODE", the field table and the functions:
//   zelModelSetRealValue(struct ZELModelInput*, ZELCHAR* name, ZELREAL)
//   zelModelSetStringValue(struct ZELModelInput*, ZELCHAR* name, ZELCHAR*)
//     0 when set, -2 when the field has the other type, -1 when no field
//     has that name (the table holds the names, not the identifiers);
//   zelModelResetValues(struct ZELModelInput*): every field missing.
// writeApplyFuncBegin opens the scoring function; endCode writes the sample
// main program (inside "#ifdef ZEL_INCLUDE_MAIN"; nothing for type 2) and
// closes the section.
//
// The text keeps "};" after function bodies and the table's byte offsets as
// differences of char pointers; generated programs are tested with GCC in
// -std=c99 and -std=gnu17. Single-threaded (see zel_gen_model.h).
#ifndef ZEL_GEN_C_MODEL_H
#define ZEL_GEN_C_MODEL_H

#include "kernel/codegen/zel_gen_model.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELDGenCModel : public ZELDGenModel {
public:
    using ZELDGenModel::ZELDGenModel;
    ~ZELDGenCModel() override;

    void setModelType(ZELDGenModelType type) override;
    void beginCode(int flag) override;
    void writeExampleMain() override;
    void endCode() override;
    void writeApplyFuncBegin() override;
    void writeApplyFuncDecl();

private:
    void writeMembers(const ZELDGenArgList& list, int flag);
    void writeSetFn(const ZELDGenArgList& list, int flag);
    void writeSetFunction(const ZELDGenIdent& ident, int typeCode, int flag);
    void writeResetFn(const ZELDGenArgList& list);
    void writeClfFuncDecl();
    void writePredFuncDecl();
    void writeClfFuncBegin();
    void writePredFuncBegin();
    // zelModelClassify or zelModelPredictValue with pf and res.
    void writeScoringDecl(const char* resultStruct, const char* name, const char* resultType);
    // Its opening: the function over inputVariable and resultVariable.
    void writeScoringBegin(const char* name);
};

#endif
