// kernel/codegen/zel_gen_c_model.cc
#include "kernel/codegen/zel_gen_c_model.h"

#include <string>

#include "kernel/codegen/zel_gen_escape.h"
#include "kernel/codegen/zel_gen_program.h"

// Writes the C form of a generated model as text, through the program member that its methods
// share. beginCode lays down the structures, prototypes and, with its flag, the field table and
// setters; writeApplyFuncBegin then opens the scoring function, whose body this class does not
// write, and endCode closes the section. beginCode also fills inputVariable and resultVariable,
// which writeApplyFuncBegin passes on as parameters, so it has to come first. The model type picks
// the result structure and function name at each step, so it must be set before beginCode and stay
// the same afterwards.
ZELDGenCModel::~ZELDGenCModel() = default;

void ZELDGenCModel::setModelType(ZELDGenModelType type) { modelType = type; }

// When the fields are refused, nothing more is written here. The flag governs the setters and the
// reset function as a whole: prototypes ahead of ZEL_INCLUDE_CODE, definitions behind it; with 0
// neither appears.
void ZELDGenCModel::beginCode(int flag) {
    // Fields added one by one are checked here, before their members.
    if (!acceptFieldsAndStart()) return;
    program.emit("\n");
    writeMembers(inputFields, flag);

    // The same pf and res as in the prototype of writeScoringDecl, kept as members for
    // writeScoringBegin. Types that neither classify nor predict leave resultVariable as it was.
    inputVariable = ZELDGenVariable(_TypeIdent(modelId, "Input", ZEL_BY_POINTER, 1), ZELDGenIdent::verbatim("pf"));
    if (classifies(modelType)) {
        resultVariable = ZELDGenVariable(ZELDGenTypeIdent("ZELModelPredictedClass", ZEL_BY_POINTER, 1),
                                         ZELDGenIdent::verbatim("res"));
    } else if (predicts(modelType)) {
        resultVariable = ZELDGenVariable(ZELDGenTypeIdent("ZELModelPredictedValue", ZEL_BY_POINTER, 1),
                                         ZELDGenIdent::verbatim("res"));
    }
    program.emit("\n");
    writeApplyFuncDecl();
    if (flag) {
        program.emit("\n");
        writeSetFn(inputFields, 1);
    }
    program.emit("\n\n/*---------------  begin code ----------------- */\n\n");
    program.emit("#ifdef ZEL_INCLUDE_CODE\n\n");
    // The definition behind the extern declaration of writeMembers. It stands inside the ifdef, so
    // sources that leave the macro undefined can include the text without defining the object
    // again.
    program.emit("struct ");
    program.write(_Ident(modelId.forTypes(), "Input"));
    program.emit(" ");
    program.write(_Ident(modelId, "GlobalInput"));
    program.emit(";\n\n");
    if (flag) {
        writeSetFn(inputFields, 0);
        writeResetFn(inputFields);
    }
}

void ZELDGenCModel::writeMembers(const ZELDGenArgList& list, int flag) {
    program.emit("/* structure for passing input values */\n");
    program.emit("struct ");
    program.write(_Ident(modelId.forTypes(), "Input"));
    program.emit(" {\n");
    for (int i = 0; i < list.getCount(); ++i) writeMember("", i);
    program.emit("};\n");
    // Declared here, defined in the code section: the file stays a header.
    program.emit("extern struct ");
    program.write(_Ident(modelId.forTypes(), "Input"));
    program.emit(" ");
    program.write(_Ident(modelId, "GlobalInput"));
    program.emit(";\n");
    // The macro later sizes the field table and bounds the search loop in each setter, so table
    // and loops follow one count.
    program.emit("#define ");
    program.write(_Ident(modelId.forMacros(), "_NB_INPUT_FIELDS"));
    program.emit("  ");
    program << list.getCount();
    program.emit("\n\n");
    if (flag) {
        writeIfdefLink(program, "zelModel", modelId.forNames(), "ResetValues");
        program << "\nvoid " << modelId.forNames() << "ResetValues" << "(" << "struct ";
        program.write(_Ident(modelId.forTypes(), "Input"));
        program.emit("*);\n\n");
    }
}

void ZELDGenCModel::writeApplyFuncDecl() {
    if (classifies(modelType)) writeClfFuncDecl();
    else if (predicts(modelType)) writePredFuncDecl();
}

// The result structure goes out before the prototype because a struct first named in a C parameter
// list has only that prototype's scope. resultType brings its own "struct", hence the 0 where the
// bare names in beginCode go with 1.
void ZELDGenCModel::writeScoringDecl(const char* resultStruct, const char* name, const char* resultType) {
    program.emit(resultStruct);
    program.emit("extern\n");
    ZELDGenArgList args;
    args.add(_TypeIdent(modelId, "Input", ZEL_BY_POINTER, 1), ZELDGenIdent::verbatim("pf"));
    args.add(ZELDGenTypeIdent(resultType, ZEL_BY_POINTER, 0), ZELDGenIdent::verbatim("res"));
    program.writeFuncDecl(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent::verbatim(modelId.forNames(), name), args);
}

void ZELDGenCModel::writeClfFuncDecl() {
    writeScoringDecl(
        "struct ZELModelPredictedClass {\n   ZELCHAR*  classID;\n   ZELREAL   confidence;\n};\n\n",
        "Classify", "struct ZELModelPredictedClass");
}

void ZELDGenCModel::writePredFuncDecl() {
    writeScoringDecl(
        "struct ZELModelPredictedValue{\n   ZELREAL   predictedValue;\n   ZELREAL   lowerQuantileLabel;\n"
        "   ZELREAL   upperQuantileLabel;\n};\n\n",
        "PredictValue", "struct ZELModelPredictedValue");
}

void ZELDGenCModel::writeApplyFuncBegin() {
    if (classifies(modelType)) writeClfFuncBegin();
    else if (predicts(modelType)) writePredFuncBegin();
}

void ZELDGenCModel::writeClfFuncBegin() { writeScoringBegin("Classify"); }

void ZELDGenCModel::writePredFuncBegin() { writeScoringBegin("PredictValue"); }

void ZELDGenCModel::writeScoringBegin(const char* name) {
    ZELDGenArgList args;
    args.add(inputVariable).add(resultVariable);
    program.writeFuncBegin(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent::verbatim(modelId.forNames(), name), args);
}

// With 1 writes just the two prototypes, with 0 the table and both function bodies. The table
// comes first because the bodies refer to ZelModelFields, and strcmp needs its header before them.
void ZELDGenCModel::writeSetFn(const ZELDGenArgList& list, int flag) {
    if (!flag) {
        program.emit("/* private */\n#include <string.h>  /* strcmp() */\n\n");
        // Only the field offsets use it: without fields it would be an unused variable.
        if (list.getCount() > 0) program.emit("static struct ZELModelInput ZelModelGlobalInput;\n\n");
        program.emit(
            "static\nstruct {\n"
            "\tZELCHAR* fname; /* name of input field */\n"
            "\tint typ;        /* type identifier, 1=ZELREAL, 2=ZELCHAR* */\n"
            "\tint offset;     /* byte offset in struct ZelModelInput */\n"
            "} ZelModelFields");
        program.emit("[");
        program.write(_Ident(modelId.forMacros(), "_NB_INPUT_FIELDS"));
        program.emit("] = {\n");
        for (int i = 0; i < list.getCount(); ++i) {
            if (i > 0) program.emit(",\n");
            program.emit("{ \"");
            // The table holds the model's own field name, escaped as a literal, so strcmp can
            // compare it with the caller's text; the offset below uses the identifier instead. A
            // field "a b" is found as "a b", while makeId turns it into a_b.
            program.putName(zelGenLiteralText(list.ident(i).getName().c_str()).c_str());
            program.emit("\", ");
            program << static_cast<int>(list.type(i).type);
            program.emit(",\n  ");
            // Address of the member minus address of the structure, both as char pointers, gives
            // bytes: 0 for the first member. The setters add it to pFields.
            program.emit("(char*)(&ZelModelGlobalInput.");
            program.write(list.ident(i));
            program.emit(")-(char*)(&ZelModelGlobalInput) }");
        }
        program.emit("};\n\n");
    }
    writeSetFunction(_Ident(modelId, "SetRealValue"), ZEL_TYP_REAL, flag);
    writeSetFunction(_Ident(modelId, "SetStringValue"), ZEL_TYP_STRING, flag);
}

void ZELDGenCModel::writeSetFunction(const ZELDGenIdent& ident, int typeCode, int flag) {
    const char* typeText = program.typenam(static_cast<ZEL_TYP>(typeCode));
    if (flag) program.emit("extern\n");
    program.emit("int ");
    program.write(ident);
    program.emit("(\n\t");
    program << _TypeIdent(modelId, "Input", ZEL_BY_VALUE, 1);
    program.emit(" * pFields,\n\tZELCHAR* fldName,\n\t");
    program.emit(typeText);
    program.emit(" val)");
    if (flag) {
        program.emit(";\n\n");
        return;
    }
    // The generated body searches from the first entry and stops at the first equal name. With
    // "age" of type 1, SetStringValue carries code 2, finds 1 != 2 and returns -2 before anything
    // is stored; SetRealValue passes the test, stores at pFields plus the offset and returns 0. An
    // unmatched name runs the loop out to -1.
    program.emit("\n{\nint i;\nfor(i=0;i<");
    program.write(_Ident(modelId.forMacros(), "_NB_INPUT_FIELDS"));
    program.emit(";++i) {\nif ( strcmp(fldName,ZelModelFields[i].fname)==0 ) {\n"
                 "if ( ZelModelFields[i].typ != ");
    program << typeCode;
    program.emit(" ) return -2;\n*(");
    program.emit(typeText);
    program.emit("*)((char*)(pFields)+ZelModelFields[i].offset) = val;\nreturn 0;\n}\n}\nreturn -1;\n}\n\n\n");
}

void ZELDGenCModel::writeResetFn(const ZELDGenArgList&) {
    program << "\nvoid " << modelId.forNames() << "ResetValues" << "(struct ";
    program.write(_Ident(modelId.forTypes(), "Input"));
    program.emit("* pf)\n{\n");
    writeResetLines("\tpf->");
    // Without fields the parameter stays unused: say so, for -Wextra.
    if (inputFields.getCount() == 0) program.emit("\t(void)pf;\n");
    program.emit("};\n\n");
}

// Comes last: the second #endif closes the ZEL_INCLUDE_CODE opened in beginCode. The main program
// lies inside it, so both macros must be defined to compile it.
void ZELDGenCModel::endCode() {
    program.emit("\n#ifdef ZEL_INCLUDE_MAIN\n/* sample main program */\n");
    writeExampleMain();
    program.emit("\n#endif  /* ZEL_INCLUDE_MAIN  */\n");
    program.emit("#endif /* ZEL_INCLUDE_CODE */\n\n");
}

void ZELDGenCModel::writeExampleMain() {
    if (!classifies(modelType) && !predicts(modelType)) return;   // type 2 scores nothing
    const bool classification = classifies(modelType);
    ZELDGenArgList none;
    program.emit("#include <stdio.h>  /* printf() */\n\n");
    program.writeFuncBegin(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent::verbatim("main"), none);

    _TypeIdent inputType(modelId, "Input", ZEL_BY_VALUE, 1);
    program << inputType;
    program.emit(" ");
    program.emit("inputValues");
    program.emit(";\n");
    ZELDGenVariable pred(
        ZELDGenTypeIdent(classification ? "ZELModelPredictedClass" : "ZELModelPredictedValue", ZEL_BY_VALUE, 1),
        ZELDGenIdent::verbatim("pred"));
    ZELDGenVariable rc(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent::verbatim("rc"));
    program.writeVarDecl(pred);
    program.writeVarDecl(rc);

    program.emit("\n");
    program.emit("/* The following code is typically part of a loop  */\n");
    program.emit("/* Please replace missing values with actual values */\n");
    ZELDGenVariable inputValues(inputType, ZELDGenIdent::verbatim("inputValues"));
    // Gives each member a value so that the scoring call reads no uninitialized field, for example
    // inputValues.age = ZEL_MISSING_REAL; a type other than real takes the string form.
    for (int i = 0; i < inputFields.getCount(); ++i) {
        program.write(ZELDGenMemberVariable(inputValues,
                                            ZELDGenVariable(inputFields.type(i), inputFields.ident(i))));
        program.emit(" = ");
        program.emit(inputFields.type(i).type == ZEL_TYP_REAL ? "ZEL_MISSING_REAL;\n" : "ZEL_MISSING_STRING;\n");
    }

    program.emit("\n");
    program.emit("rc = ");
    program.write(ZELDGenIdent::verbatim(modelId.forNames(), classification ? "Classify" : "PredictValue"));
    program.emit("(");
    program.emit("&");
    program.write(inputValues);
    program.emit(",");
    program.emit("&");
    program.write(pred);
    program.emit(");\n\n");

    ZELDGenIntExpr zero(0);
    program.writeIfBegin(ZELDGenOpExpr(rc, "!=", zero));
    program.emit("printf(\"/* something went wrong */\\n\");\n");
    program.writeIfEnd();

    // The real type serves for classID too: writing a member variable uses the owner's kind and
    // the member's identifier, not the member's type.
    auto member = [&](const char* name) {
        program.write(ZELDGenMemberVariable(pred, ZELDGenVariable(ZELDGenTypeIdent(ZEL_TYP_REAL),
                                                                  ZELDGenIdent::verbatim(name))));
    };
    if (classification) {
        program.emit("printf(\"predicted class is '%s'\\n\",");
        member("classID");
        program.emit(");\n");
        // The confidence is printed as a fraction times 100: 0.25 comes out as 25 percent. The
        // float is promoted to double in the call, which is what %g expects.
        program.emit("printf(\"confidence = %g percent\\n\",(float)");
        member("confidence");
        program.emit("*100);\n");
    } else {
        program.emit("printf(\"predicted value is '%g'\\n\",(float)");
        member("predictedValue");
        program.emit(");\n");
    }
    program.emit("return 0;\n");
    program.writeFuncEnd();
}
