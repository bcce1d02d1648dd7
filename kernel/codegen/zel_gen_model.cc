// kernel/codegen/zel_gen_model.cc
// What the C and C++ skeletons share: the banner, the global definitions,
// the input fields and their lines.
#include "kernel/codegen/zel_gen_model.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/codegen/zel_gen_escape.h"
#include "kernel/codegen/zel_gen_program.h"
#include "kernel/codegen/zel_gen_string.h"

namespace {

// Writes the opening of a generated C or C++ scoring program through a borrowed ZELDGenProgram and
// holds the model name and input fields for the skeletons built on it. The field names are checked
// first; then start writes the banner, the model name, the time and the global definitions, once,
// with started as the guard. The name and any fixed time must therefore be set before
// setInputFields, as later changes no longer reach the banner.
const char* const bannerTexts[] = {
    "Scoring program skeleton written by the zel code generator.",
    "",
    "You can use this file as header file.",
    "",
    "When you want to compile the functions as well, use the",
    "compile option \"-DZEL_INCLUDE_CODE\" in your compile step.",
    "",
    "When you want to use the sample main() function,",
    "use the compile options \"-DZEL_INCLUDE_CODE\"",
    "and \"-DZEL_INCLUDE_MAIN\" in your compile step.",
    "",
};

// The generated guard lets several generated sources meet in one compile with these macros defined
// once. The headers are included before the DBL_MIN test, so the fallback value applies only where
// they leave it undefined.
const char* const globalDefinitions[] = {
    "#ifndef ZEL_GLOBAL_DEFS",
    "#define ZEL_GLOBAL_DEFS",
    "#include <math.h>   /* ? DBL_MIN */",
    "#include <float.h>  /* ? DBL_MIN */",
    "#ifndef DBL_MIN",
    "#define DBL_MIN -0.1243e-30",
    "#endif",
    "#define ZELCHAR  char",
    "#define ZELREAL  double",
    "#define ZEL_MISSING_REAL  (DBL_MIN)",
    "#define ZEL_MISSING_STRING  ((ZELCHAR*)0)",
    "#endif",
};

// The local time as ctime writes it ("Thu Dec 17 21:36:28 2026\n"), made
// with localtime_r and fixed English names, whatever the process's locale.
std::string ctimeText(std::time_t time) {
    static const char days[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    struct tm local {};
    // The range checks protect the table offsets below: each name takes three characters, so
    // weekday 4 starts at 12 ("Thu") and month 11 at 33 ("Dec").
    if (!localtime_r(&time, &local) || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
        local.tm_mon > 11) {
        return "??? ??? ?? ??:??:?? ????\n";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days + 3 * local.tm_wday,
                  months + 3 * local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  1900 + local.tm_year);
    return text;
}

}  // namespace

ZELDGenModel::ZELDGenModel(ZELDGenProgram& writer) : program(writer) {}

ZELDGenModel::~ZELDGenModel() { delete[] modelName; }

void ZELDGenModel::setModelId(const char*) {}

void ZELDGenModel::setName(const char* name) {
    // The copy is made before the old text is freed, so passing the current modelName itself still
    // works.
    char* copy = ZELDUStdString::newstr(name);
    delete[] modelName;
    modelName = copy;
}

// The result can be dropped because a refusal stays visible in the writer's status.
void ZELDGenModel::setInputFields(const ZELDGenArgList& fields) {
    inputFields.copy(fields);
    (void)acceptFieldsAndStart();
}

void ZELDGenModel::addInputField(const ZELDGenVariable& field) { inputFields.add(field); }

void ZELDGenModel::addInputField(const ZELDGenTypeIdent& type, const ZELDGenIdent& ident) {
    inputFields.add(type, ident);
}

bool ZELDGenModel::acceptFieldsAndStart() {
    // Fields that share a name refuse the program before its banner.
    if (!program.acceptFieldNames(inputFields)) return false;
    if (!started) start(modelName);
    return true;
}

void ZELDGenModel::start(const char* name) {
    const std::string rule = "/*" + std::string(63, '-') + "*/\n";
    program.emit(rule.c_str());
    for (const char* text : bannerTexts) {
        std::string line = "/*  " + std::string(text);
        line.resize(4 + 60, ' ');
        line += " */\n";
        program.emit(line.c_str());
    }
    program.emit(rule.c_str());

    program.emit("\n/*\n** Name of model =    ");
    // The model name goes through putName because emit would count its braces as indentation. The
    // escaped temporary lives until the call ends.
    program.putName(name ? zelGenCommentText(name).c_str() : "unknown");
    program.emit("\n** Generated at :     ");
    program.emit(ctimeText(fixedTime ? *fixedTime : std::time(nullptr)).c_str());
    program.emit("*/\n\n");

    for (const char* line : globalDefinitions) {
        program.emit(line);
        program.emit("\n");
    }
    program.emit("\n\n");
    started = 1;
}

void ZELDGenModel::writeMember(const char* lead, int field) {
    const ZELDGenIdent& ident = inputFields.ident(field);
    program.emit(lead);
    program.emit(program.typenam2(inputFields.type(field)));
    program.emit("  ");
    program.write(ident);
    program.emit(";");
    program.emit("\t   /* ");
    // The member itself uses the writer's unique identifier, so this comment is where the field's
    // own name can still be read.
    program.putName(zelGenCommentText(ident.getName().c_str()).c_str());
    program.emit(" */\n");
}

void ZELDGenModel::writeResetLines(const char* lead) {
    for (int i = 0; i < inputFields.getCount(); ++i) {
        program.emit(lead);
        program.write(inputFields.ident(i));
        program.emit(" = ");
        program.emit(missingValue(inputFields.type(i).type));
    }
}

// The real and string texts bring their own semicolon and newline, because writeResetLines adds
// nothing after them.
const char* ZELDGenModel::missingValue(int typeCode) {
    switch (typeCode) {
    case ZEL_TYP_REAL: return "ZEL_MISSING_REAL;\n";
    case ZEL_TYP_STRING: return "ZEL_MISSING_STRING;\n";
    default: return "";
    }
}

// Lets code written for the default names reach a model with its own. Default "zelModel", name
// "m1" and suffix "Fn" give "#define zelModelFn  m1Fn", inside an #ifndef so that an earlier
// definition wins.
void writeIfdefLink(ZELDGenProgram& program, const char* defaultName, const char* name,
                    const char* suffix) {
    if (!name || (defaultName && std::strcmp(name, defaultName) == 0)) return;
    program << "\n#ifndef " << defaultName << suffix << "\n#define " << defaultName << suffix << "  "
            << name << suffix << "\n#endif\n";
}
