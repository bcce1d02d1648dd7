// kernel/codegen/zel_gen_cpp_model.cc
#include "kernel/codegen/zel_gen_cpp_model.h"

#include "kernel/codegen/zel_gen_program.h"

// Writes the C++ form of a generated model: one class holding the fields and the scoring member
// function. setModelType puts out the base class for type 3 at once, beginCode writes the model
// class and opens the code section, writeApplyFuncBegin opens the scoring function and endCode
// closes the section. The generated source needs that order too, since a base class must be
// complete before another class derives from it.
ZELDGenCppModel::~ZELDGenCppModel() = default;

// Each call with 3 writes the base class, so one program takes one such call.
void ZELDGenCppModel::setModelType(ZELDGenModelType type) {
    modelType = type;
    if (type == 3) writeClfClass();
}

const char* ZELDGenCppModel::superclassName() const { return modelType == 3 ? "ZELClassifier" : nullptr; }

const char* ZELDGenCppModel::scoringName() const { return predicts(modelType) ? "predictval" : "classify"; }

void ZELDGenCppModel::writeClfClass() {
    program.emit("class ZELClassifier {\npublic:\n   const ZELCHAR*  classID;\n   ZELREAL   confidence;\n");
    program.emit("   virtual ");
    // Pure: a virtual function declared and never defined would leave the
    // class without its virtual table.
    ZELDGenArgList none;
    // writeFuncParam rather than writeFuncDecl leaves the declaration open for the " = 0;" that
    // follows.
    program.writeFuncParam(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent::verbatim("classify"), none);
    program.put(" = 0;\n");
    program.emit("};\n\n");
}

void ZELDGenCppModel::beginCode(int flag) {
    // Fields added one by one are checked here, before their members.
    if (!acceptFieldsAndStart()) return;
    program.emit("\n");
    writeMembers(inputFields);
    // Unnamed placeholders: with such an owner ZELDGenMemberVariable writes a field without owner
    // or selector, the way a member function reaches its own members.
    inputVariable = ZELDGenVariable();
    resultVariable = ZELDGenVariable();
    program.emit("\n\n/*--------  begin code ---------- */\n\n");
    program.emit("#ifdef ZEL_INCLUDE_CODE\n\n");
    if (flag) writeResetFn(inputFields);
}

void ZELDGenCppModel::writeMembers(const ZELDGenArgList& list) {
    program.emit("#define ");
    program.write(_Ident(modelId.forMacros(), "_NB_INPUT_FIELDS"));
    program.emit("  ");
    program << list.getCount();
    program.emit("\n");
    writeIfdefLink(program, "ZEL_MODEL", modelId.forMacros(), "_NB_INPUT_FIELDS");
    program.emit("\n");
    program.emit("class ");
    program.write(ZELDGenIdent::verbatim(modelId.forTypes()));
    if (const char* superclass = superclassName()) {
        program.emit(" : public ");
        program.emit(superclass);
    }
    program.emit(" {\n");
    program.emit("public:\n ");
    for (int i = 0; i < list.getCount(); ++i) writeMember("\t", i);
    program.emit("\n\tvoid ");
    program.emit("ResetValues");
    program.emit("();\n");
    program.emit("\n\t");
    ZELDGenArgList none;
    // For type 3 this repeats the signature of the pure virtual function, int and no parameters; a
    // different one would leave the class abstract.
    program.writeFuncDecl(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent::verbatim(scoringName()), none);
    program.emit("\n};\n\n");
}

void ZELDGenCppModel::writeResetFn(const ZELDGenArgList&) {
    program.emit("\nvoid ");
    program.write(ZELDGenIdent::verbatim(modelId.forTypes()));
    program << "::" << "ResetValues" << "()\n{\n";
    writeResetLines("\t");
    program.emit("};\n\n");
}

void ZELDGenCppModel::endCode() {
    program.emit(" /** !? add example **/\n");
    program.emit("#endif /* ZEL_INCLUDE_CODE */\n\n");
}

void ZELDGenCppModel::writeExampleMain() {}

void ZELDGenCppModel::writeApplyFuncBegin() {
    if (classifies(modelType)) writeClfFuncBegin();
    else if (predicts(modelType)) writePredFuncBegin();
}

// The name must agree with scoringName for the same types, as the class declares only that one
// scoring function.
void ZELDGenCppModel::writeClfFuncBegin() { writeScoringBegin("classify"); }

void ZELDGenCppModel::writePredFuncBegin() { writeScoringBegin("predictval"); }

void ZELDGenCppModel::writeScoringBegin(const char* name) {
    ZELDGenArgList none;
    program.emit("\n");
    program.writeFuncBegin(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent::verbatim(modelId.forTypes(), name), none);
}
