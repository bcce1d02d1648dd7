// kernel/params/zel_function.h
// The computed-field function library: the calling convention of the
// functions that "function" terms apply, their declarations, the two
// process-wide registries by name (one for real-valued functions, T =
// double, one for text-valued ones, T = char*), the built-in functions and
// the probe for a user-function program.
//
// Calling convention. A function gets the argument fields, their count, the
// computation state, the computed field's value, the field's display width
// and a per-field context (null until the function sets it), and returns the
// validity of the value (nonzero: valid):
//   state 0 (opened)   sets the width, makes its buffer or context;
//   state 1 (record)   computes the value of the current record;
//   state 2 (rejected) undoes the last state-1 call;
//   state 3 (rewound)  goes back to the state right after opening;
//   state 4 (closed)   releases its buffer or context.
// The returned validity is kept in every state, so a value returned outside
// state 1 shows until the next record is computed. Functions read arguments
// only through ZELField (getRealValue, getStringValue, getFieldWidth,
// isValidValue) and never throw.
//
// Built-in text functions keep their buffer in the context (width + 1 bytes,
// "" from state 0 on) and point the value at it in every state but 4, where
// the value becomes null; a text longer than the width is cut at the width.
// A second state 0 without a state 4 in between releases the old buffer or
// context first.
//
// Registries. Names are case-sensitive; a name may denote a real-valued and
// a text-valued function at once. The first declaration of a name wins
// (2166 for later ones). Declarations are never removed and stay reachable
// for the life of the process. Each type's built-ins are declared once, on
// the first functionDeclarations() of that type; the registries are guarded
// by a mutex, so declaring and looking up may happen on any thread.
//
// "exp" has no range check: a large argument gives infinity, valid.
//
// The user-function probe only asks whether a file "UserFunc.exe" exists in
// the directory named by ZEL_BIN_DIR (else in the current directory). When
// one does, error 2207 reports that user functions are not loaded; nothing is
// ever started or loaded, and no function is added. It runs at most once per
// process.
#ifndef ZEL_FUNCTION_H
#define ZEL_FUNCTION_H

#include <atomic>

#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_predicate.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/foundation/zel_hash_table.h"

class ZELField;

// A function of the calling convention above, for values of type T.
template <class T>
using ZELComputeFunction = int (*)(ZELField** arguments, long count, ZEL_ComputationState state,
                                   T& result, long& width, void*& context);

typedef ZELComputeFunction<double> ZELRealFunctionPtr;
typedef ZELComputeFunction<char*> ZELStringFunctionPtr;

// One declared function. A registered declaration belongs to the registry
// and lives for the process; one whose registration failed belongs to whoever
// constructed it.
template <class T>
class ZEL_EXPORT ZELFunction {
public:
    // Takes over the signature (its null entries are dropped) and registers
    // the declaration under a copy of name. status 0, or the status of the
    // reported message: 2167 for a null or empty name, 2164 for a negative
    // number of arguments, 2165 for a null signature, 2166 for a name that
    // is registered already (the earlier declaration stays). A negative
    // reserved value is stored as 0.
    ZELFunction(short& status, const char* name, ZELComputeFunction<T> function,
                ZELArray<ZELExtendedFieldType*>* signature, long numberOfArguments, int local,
                long reserved);
    ~ZELFunction();   // frees the name and the signature
    ZELFunction(const ZELFunction&) = delete;
    ZELFunction& operator=(const ZELFunction&) = delete;

    // Declares the built-in functions of T once per process, then runs the
    // user-function probe (once per process for both types).
    static void functionDeclarations();
    // The declaration registered under name, or null.
    static ZELFunction<T>* get(const char* name);
    // Number of registered declarations.
    static long registeredCount();

    char* name;
    ZELArray<ZELExtendedFieldType*>* signature;   // owned; the last entry repeats
    long numberOfArguments;                       // 0: any number
    int local;          // 1: the value depends on the current record only
    long reserved;      // stored, never read
    ZELComputeFunction<T> function;

    // 1 once the built-ins of T were declared.
    static std::atomic<int> cvFunctionsDeclared;

private:
    short registerDeclaration(const char* functionName);
};

template <>
void ZELFunction<double>::functionDeclarations();
template <>
void ZELFunction<char*>::functionDeclarations();

extern template class ZELFunction<double>;
extern template class ZELFunction<char*>;

// In-place upper and lower case, byte by byte (toupper/tolower of the C
// library on each byte as unsigned char); nothing for null.
ZEL_EXPORT void zelStrToUpper(char* text);
ZEL_EXPORT void zelStrToLower(char* text);

// The user-function probe (see the top). zelLookForUserFunctions runs
// zelUserDefinedFunctionDeclarations once per process; that returns 1 when
// there is no program file, else -2 after error 2207. The Exe variant
// reports 2206 for a null path, else 2207 (path, arguments, "-1", ""), and
// returns -2; the Obj variant reports 2205 for a null path, else registers a
// new temporary file "zel..." for removal at exit, and returns -2. Neither
// starts or loads anything.
ZEL_EXPORT void zelLookForUserFunctions();
ZEL_EXPORT short zelUserDefinedFunctionDeclarations();
ZEL_EXPORT short zelUserDefinedFunctionDeclarationsExe(const char* path, const char* arguments);
ZEL_EXPORT short zelUserDefinedFunctionDeclarationsObj(const char* path, const char* arguments);

extern "C" {

// Registration for callers outside the kernel: writes the line
// "zelAddRealFunction(... <name> ...)" (or zelAddStringFunction) through
// zelDiagnostic, then declares the function as the constructor does and
// returns its status. The signature is taken over in every case (freed when
// the registration fails). No exception leaves them.
ZEL_EXPORT short zelAddRealFunction(const char* name, ZELRealFunctionPtr function,
                                    ZELArray<ZELExtendedFieldType*>* signature,
                                    long numberOfArguments, int local, long reserved);
ZEL_EXPORT short zelAddStringFunction(const char* name, ZELStringFunctionPtr function,
                                      ZELArray<ZELExtendedFieldType*>* signature,
                                      long numberOfArguments, int local, long reserved);

// The built-ins, so that callers may register them under further names.
#define ZEL_REAL_BUILTIN(f)                                                                  \
    ZEL_EXPORT int f(ZELField** arguments, long count, ZEL_ComputationState state, double& result, \
                     long& width, void*& context)
#define ZEL_STRING_BUILTIN(f)                                                                \
    ZEL_EXPORT int f(ZELField** arguments, long count, ZEL_ComputationState state, char*& result,  \
                     long& width, void*& context)

ZEL_REAL_BUILTIN(zelCompFieldABS);
ZEL_REAL_BUILTIN(zelCompFieldROUND);
ZEL_REAL_BUILTIN(zelCompFieldSQRT);
ZEL_REAL_BUILTIN(zelCompFieldLOG);
ZEL_REAL_BUILTIN(zelCompFieldLOG10);
ZEL_REAL_BUILTIN(zelCompFieldEXP);
ZEL_REAL_BUILTIN(zelCompFieldSIN);
ZEL_REAL_BUILTIN(zelCompFieldCOS);
ZEL_REAL_BUILTIN(zelCompFieldTAN);
ZEL_REAL_BUILTIN(zelCompFieldEQ);
ZEL_REAL_BUILTIN(zelCompFieldNEQ);
ZEL_REAL_BUILTIN(zelCompFieldLEQ);
ZEL_REAL_BUILTIN(zelCompFieldLT);
ZEL_REAL_BUILTIN(zelCompFieldSUB);
ZEL_REAL_BUILTIN(zelCompFieldDIV);
ZEL_REAL_BUILTIN(zelCompFieldPERCENT);
ZEL_REAL_BUILTIN(zelCompFieldMIN);
ZEL_REAL_BUILTIN(zelCompFieldMAX);
ZEL_REAL_BUILTIN(zelCompFieldSUM);
ZEL_REAL_BUILTIN(zelCompFieldAVG);
ZEL_REAL_BUILTIN(zelCompFieldPRODUCT);
ZEL_REAL_BUILTIN(zelCompFieldIFr);
ZEL_REAL_BUILTIN(zelCompFieldIFVALIDr);
ZEL_REAL_BUILTIN(zelCompFieldMOVINGAVERAGE);
ZEL_REAL_BUILTIN(zelCompFieldSTRINGTOREAL);
ZEL_REAL_BUILTIN(zelCompFieldSTREQUAL);

ZEL_STRING_BUILTIN(zelCompFieldTOUPPER);
ZEL_STRING_BUILTIN(zelCompFieldTOLOWER);
ZEL_STRING_BUILTIN(zelCompFieldREALTOSTRING);
ZEL_STRING_BUILTIN(zelCompFieldIFs);
ZEL_STRING_BUILTIN(zelCompFieldIFVALIDs);
ZEL_STRING_BUILTIN(zelCompFieldCONCAT);
ZEL_STRING_BUILTIN(zelCompFieldSUBSTRING);

#undef ZEL_REAL_BUILTIN
#undef ZEL_STRING_BUILTIN
}

#endif
