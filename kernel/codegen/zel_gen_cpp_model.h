// kernel/codegen/zel_gen_cpp_model.h
// The C++ skeleton: class ZELModel with one public member per input field,
// ResetValues() and the scoring member function, classify() (value
// prediction, types 4 and 5: predictval()). For type 3 the class derives
// from ZELClassifier (classID, confidence, a pure virtual classify()), which
// setModelType(3) writes at once: set the input fields first, so that the
// banner and the global definitions come before it. beginCode opens the
// section "#ifdef ZEL_INCLUDE_CODE" (with the flag, ResetValues is defined
// there), writeApplyFuncBegin opens ZELModel::classify or
// ZELModel::predictval, endCode closes the section; no sample main.
// Generated programs are tested with GCC in -std=c++17. Single-threaded
// (see zel_gen_model.h).
#ifndef ZEL_GEN_CPP_MODEL_H
#define ZEL_GEN_CPP_MODEL_H

#include "kernel/codegen/zel_gen_model.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELDGenCppModel : public ZELDGenModel {
public:
    using ZELDGenModel::ZELDGenModel;
    ~ZELDGenCppModel() override;

    void setModelType(ZELDGenModelType type) override;
    void beginCode(int flag) override;
    void writeExampleMain() override;   // writes nothing
    void endCode() override;
    void writeApplyFuncBegin() override;

private:
    void writeMembers(const ZELDGenArgList& list);
    void writeResetFn(const ZELDGenArgList& list);
    void writeClfClass();
    // "ZELClassifier" for type 3, null for the others.
    const char* superclassName() const;
    void writeClfFuncBegin();
    void writePredFuncBegin();
    // "\n" and ZELModel::name() with the writer's writeFuncBegin.
    void writeScoringBegin(const char* name);
    // The scoring member's name: "classify", or "predictval" for types 4 and 5.
    const char* scoringName() const;
};

#endif
