// kernel/codegen/zel_gen_util.h
// Naming rules of the generated source: a missing prefix is "zelModel";
// type names have their first three characters in upper case (ZELModel),
// macro names all of them (ZELMODEL). Only ASCII letters change case.
// Returned texts that are new belong to the caller (delete[]).
#ifndef ZEL_GEN_UTIL_H
#define ZEL_GEN_UTIL_H

#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELDGenUtil {
public:
    static void strtoupper(char* text);
    // The prefix, or "zelModel" for null.
    static const char* mprefix(const char* prefix);
    static void cvtTypeName(char* text);
    static char* newTypeName(const char* prefix, const char* suffix);
    static void cvtMacroName(char* text);
    static char* newMacroName(const char* prefix, const char* suffix);
};

#endif
