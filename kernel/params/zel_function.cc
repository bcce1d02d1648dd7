// kernel/params/zel_function.cc
// Declarations and registries of computed-field functions, the declaration
// of the built-ins, the two registration entry points and the user-function
// probe. The built-ins themselves are in zel_builtin_functions.cc.
#include "kernel/params/zel_function.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "kernel/data/zel_data_support.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"

namespace {

// One registry per T: name -> dense index -> declaration. Made on first use
// and kept for the process, so the declarations stay reachable.
template <class T>
struct Registry {
    // Guards names and declarations together. It is not held while the built-ins are declared as a
    // group: each registration locks it on its own, and std::mutex cannot be locked twice by one
    // thread.
    std::mutex mutex;
    ZELHashTable names{100, 0.6};
    // Position i holds the declaration whose name has index i in names, so the two must change
    // under one lock.
    ZELArray<ZELFunction<T>*> declarations{nullptr, 2};
    std::once_flag builtinsDeclared;
};

template <class T>
Registry<T>& registry() {
    // The static pointer is set once even when several threads arrive together. The object is
    // never deleted, so code that runs during process exit can still look names up.
    static Registry<T>* r = new Registry<T>();
    return *r;
}

short report(short severity, long number, const char* a1 = nullptr, const char* a2 = nullptr,
             const char* a3 = nullptr, const char* a4 = nullptr) {
    return zelDataReport(severity, number, a1, a2, a3, a4);
}

struct Builtin {
    const char* name;
    int local;
    long numberOfArguments;
    // Signature entries: 'r' real, 's' string, 'a' any data type.
    const char* types;
};

// Builds one entry per letter, in order: "arr" gives an entry without a data type followed by two
// real ones. Any letter other than 'a' and 's' becomes real. The caller owns the result until it
// hands it to a declaration.
ZELArray<ZELExtendedFieldType*>* makeSignature(const char* types) {
    auto* signature = new ZELArray<ZELExtendedFieldType*>(nullptr, 2);
    for (const char* t = types; *t; ++t) {
        if (*t == 'a')
            signature->addAsLast(new ZELExtendedFieldType(ZEL_SINGLE));
        else
            signature->addAsLast(
                new ZELExtendedFieldType(ZEL_SINGLE, *t == 's' ? ZEL_STRING_DATA : ZEL_REAL_DATA));
    }
    return signature;
}

template <class T>
void declare(const Builtin& b, ZELComputeFunction<T> f) {
    // The constructor registers the object itself, so on success the pointer is simply dropped
    // here and the registry keeps the declaration. On failure nothing else refers to it, and
    // deleting it frees the signature too.
    short status = 0;
    auto* declaration = new ZELFunction<T>(status, b.name, f, makeSignature(b.types),
                                           b.numberOfArguments, b.local, 0);
    if (status < 0) delete declaration;   // reported; the next one is declared
}

// Registers a declaration made on the heap by an entry point; a failed one
// is freed with its signature.
template <class T>
short addFunction(const char* entry, const char* name, ZELComputeFunction<T> function,
                  ZELArray<ZELExtendedFieldType*>* signature, long numberOfArguments, int local,
                  long reserved) noexcept {
    // The function is noexcept, so an exception that got out would end the process. Building the
    // text and the declaration can both throw, which is why the whole body is inside the try and a
    // throw becomes -2.
    try {
        zelDiagnostic(std::string(entry) + "(... " + (name ? name : "(null)") + " ...)\n");
        short status = 0;
        auto* declaration =
            new ZELFunction<T>(status, name, function, signature, numberOfArguments, local, reserved);
        // This also frees the caller's signature, which the declaration took over. After a
        // negative status the caller must not use or free it again.
        if (status < 0) delete declaration;
        return status;
    } catch (...) {
        return -2;
    }
}

}  // namespace

// ---- declarations -------------------------------------------------------------

template <class T>
std::atomic<int> ZELFunction<T>::cvFunctionsDeclared{0};

// name starts as null and is filled only once the arguments have passed their checks, so the
// destructor can run on a declaration that was refused early. The outcome is left in status,
// because a constructor has no return value.
template <class T>
ZELFunction<T>::ZELFunction(short& status, const char* functionName,
                            ZELComputeFunction<T> implementation,
                            ZELArray<ZELExtendedFieldType*>* functionSignature,
                            long argumentCount, int isLocal, long reservedValue)
    : name(nullptr),
      signature(functionSignature),
      numberOfArguments(argumentCount),
      local(isLocal),
      reserved(reservedValue < 0 ? 0 : reservedValue),
      function(implementation) {
    status = registerDeclaration(functionName);
}

template <class T>
ZELFunction<T>::~ZELFunction() {
    delete[] name;
    ZELExtendedFieldType::freeSignature(signature);
}

// Checks the arguments, cleans the signature, copies the name, and only then takes the lock to
// enter the declaration. A refusal leaves the registry as it was, and whoever constructed the
// object must delete it.
template <class T>
short ZELFunction<T>::registerDeclaration(const char* functionName) {
    if (!functionName || !*functionName) return report(-2, 2167);
    if (numberOfArguments < 0) return report(-2, 2164, functionName);
    if (!signature) return report(-2, 2165, functionName);
    // Runs from the end so that removing an entry cannot shift one that is still to be visited.
    // With entries A, null, null, B the positions visited are 3, 2, 1, 0, and A, B remain.
    for (long i = signature->size() - 1; i >= 0; --i) {
        if (!signature->get(i)) signature->removeAtPosition(i);
    }
    name = zelNewStr(functionName);

    Registry<T>& r = registry<T>();
    // The lookup and the insertion share one lock. With a gap between them, two threads could both
    // find the name absent and the later one would replace the earlier declaration.
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.names.lookup(name) >= 0) return report(-2, 2166, name);
    // convert enters the name and returns its index, and the declaration goes to that same
    // position. From here on the registry holds the pointer, so the object must not be deleted.
    long index = r.names.convert(name);
    r.declarations.replaceAtPosition(index, this);
    return 0;
}

template <class T>
ZELFunction<T>* ZELFunction<T>::get(const char* functionName) {
    if (!functionName) return nullptr;
    Registry<T>& r = registry<T>();
    std::lock_guard<std::mutex> lock(r.mutex);
    // An unknown name has a negative index, for which the array yields null, so no separate test
    // is needed. The pointer stays usable after the lock is released because registered
    // declarations are not removed.
    return r.declarations.get(r.names.lookup(functionName));
}

template <class T>
long ZELFunction<T>::registeredCount() {
    // Counts names of this type only, built-in or added through an entry point.
    Registry<T>& r = registry<T>();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.names.size();
}

template <>
void ZELFunction<double>::functionDeclarations() {
    Registry<double>& r = registry<double>();
    // A second thread that calls this meanwhile waits until the first has finished, so it cannot
    // go on with half of the built-ins. If the lambda throws, a later call runs it again, and
    // names already entered are then refused as duplicates.
    std::call_once(r.builtinsDeclared, [] {
        // Each row gives name, local flag, argument count and signature letters. The last letter
        // covers the remaining arguments, so "equal" with count 2 and "r" takes two reals. In
        // "ifrValid" the first argument may have any type and the other two are real.
        static const struct {
            Builtin b;
            ZELRealFunctionPtr f;
        } builtins[] = {
            {{"abs", 1, 1, "r"}, zelCompFieldABS},
            {{"round", 1, 1, "r"}, zelCompFieldROUND},
            {{"sqrt", 1, 1, "r"}, zelCompFieldSQRT},
            {{"log", 1, 1, "r"}, zelCompFieldLOG},
            {{"log10", 1, 1, "r"}, zelCompFieldLOG10},
            {{"exp", 1, 1, "r"}, zelCompFieldEXP},
            {{"sin", 1, 1, "r"}, zelCompFieldSIN},
            {{"cos", 1, 1, "r"}, zelCompFieldCOS},
            {{"tan", 1, 1, "r"}, zelCompFieldTAN},
            {{"equal", 1, 2, "r"}, zelCompFieldEQ},
            {{"notEqual", 1, 2, "r"}, zelCompFieldNEQ},
            {{"lessOrEqual", 1, 2, "r"}, zelCompFieldLEQ},
            {{"lessThan", 1, 2, "r"}, zelCompFieldLT},
            {{"subtract", 1, 2, "r"}, zelCompFieldSUB},
            {{"divide", 1, 2, "r"}, zelCompFieldDIV},
            {{"percent", 1, 2, "r"}, zelCompFieldPERCENT},
            {{"min", 1, 0, "r"}, zelCompFieldMIN},
            {{"max", 1, 0, "r"}, zelCompFieldMAX},
            {{"sum", 1, 0, "r"}, zelCompFieldSUM},
            {{"average", 1, 0, "r"}, zelCompFieldAVG},
            {{"product", 1, 0, "r"}, zelCompFieldPRODUCT},
            {{"ifr", 1, 3, "r"}, zelCompFieldIFr},
            {{"ifrValid", 1, 3, "arr"}, zelCompFieldIFVALIDr},
            {{"movingAverage", 0, 2, "r"}, zelCompFieldMOVINGAVERAGE},
            {{"stringToReal", 1, 1, "s"}, zelCompFieldSTRINGTOREAL},
            {{"stringEqual", 1, 2, "s"}, zelCompFieldSTREQUAL},
        };
        for (const auto& e : builtins) declare<double>(e.b, e.f);
        // Set after the loop, so whoever reads 1 finds the built-ins already entered. It says
        // nothing about the probe, which runs afterwards.
        cvFunctionsDeclared.store(1);
        zelLookForUserFunctions();
    });
}

template <>
void ZELFunction<char*>::functionDeclarations() {
    Registry<char*>& r = registry<char*>();
    // The registry is chosen by the type of the result, not of the arguments: "realToString"
    // belongs here although it takes a real, while "stringEqual" is among the real-valued
    // functions. The flag is separate from that of the other type, so either set can be declared
    // first.
    std::call_once(r.builtinsDeclared, [] {
        static const struct {
            Builtin b;
            ZELStringFunctionPtr f;
        } builtins[] = {
            {{"stringToUpper", 1, 1, "s"}, zelCompFieldTOUPPER},
            {{"stringToLower", 1, 1, "s"}, zelCompFieldTOLOWER},
            {{"realToString", 1, 1, "r"}, zelCompFieldREALTOSTRING},
            {{"ifs", 1, 3, "rss"}, zelCompFieldIFs},
            {{"ifsValid", 1, 3, "ass"}, zelCompFieldIFVALIDs},
            {{"concat", 1, 0, "s"}, zelCompFieldCONCAT},
            {{"subString", 1, 3, "srr"}, zelCompFieldSUBSTRING},
        };
        for (const auto& e : builtins) declare<char*>(e.b, e.f);
        cvFunctionsDeclared.store(1);
        zelLookForUserFunctions();
    });
}

// The header declares these instantiations extern, so other files rely on the members emitted
// here. A further value type would need its own functionDeclarations specialization as well as a
// line here.
template class ZELFunction<double>;
template class ZELFunction<char*>;

// ---- entry points -----------------------------------------------------------------

extern "C" short zelAddRealFunction(const char* name, ZELRealFunctionPtr function,
                                    ZELArray<ZELExtendedFieldType*>* signature,
                                    long numberOfArguments, int local, long reserved) {
    // The template argument picks the registry; the quoted name serves only for the diagnostic
    // line.
    return addFunction<double>("zelAddRealFunction", name, function, signature, numberOfArguments,
                               local, reserved);
}

extern "C" short zelAddStringFunction(const char* name, ZELStringFunctionPtr function,
                                      ZELArray<ZELExtendedFieldType*>* signature,
                                      long numberOfArguments, int local, long reserved) {
    return addFunction<char*>("zelAddStringFunction", name, function, signature,
                              numberOfArguments, local, reserved);
}

// ---- case conversion -------------------------------------------------------------

void zelStrToUpper(char* text) {
    if (!text) return;
    // The cast matters where char is signed: byte 0xE9 would reach toupper as -23, and the C
    // library leaves such negative arguments undefined.
    for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

void zelStrToLower(char* text) {
    if (!text) return;
    for (char* p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

// ---- user-function probe ------------------------------------------------------------

void zelLookForUserFunctions() {
    // One flag serves both value types, so whichever set of built-ins is declared second skips the
    // probe. The probe's status is dropped.
    static std::once_flag probed;
    std::call_once(probed, [] { zelUserDefinedFunctionDeclarations(); });
}

short zelUserDefinedFunctionDeclarations() {
    const char* directory = std::getenv("ZEL_BIN_DIR");
    // Both branches yield a heap text, which the smart pointer releases on each return.
    std::unique_ptr<char[]> path(
        directory ? ZELUFile::concatPathFileName(directory, "UserFunc.exe", nullptr)
                  : zelNewStr("UserFunc.exe"));
    if (!path) return -2;
    struct stat info;
    // Any failure of stat counts as "no program", including a directory that cannot be searched.
    // The result 1 is not an error, and no message is written.
    if (::stat(path.get(), &info) != 0) return 1;
    return zelUserDefinedFunctionDeclarationsExe(path.get(), "");
}

short zelUserDefinedFunctionDeclarationsExe(const char* path, const char* arguments) {
    if (!path) return report(-2, 2206);
    if (!arguments) arguments = "";
    // The text is put together only when tracing is on. The null checks above must come first,
    // since appending a null pointer to a std::string is undefined.
    if (ZELMsg::cvTraceLevel.load() > 0) {
        std::string text = std::string("load user-exe '") + path + "' '" + arguments + "'";
        ZELDTrace::trace(ZEL_DATA_ACCESS_API, "zeldfdcl", text.c_str());
    }
    // User functions are never started: the program is only reported.
    return report(-2, 2207, path, arguments, "-1", "");
}

short zelUserDefinedFunctionDeclarationsObj(const char* path, const char* arguments) {
    (void)arguments;
    if (!path) return report(-2, 2205);
    std::unique_ptr<char[]> temporary(ZELUFile::newTempFileName("zel"));
    if (!temporary) {
        // Passes on the details that ZELUError holds about the failed name creation.
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, ZELUError::errorId(),
                                                ZELUError::errorArg1(), ZELUError::errorArg2(),
                                                ZELUError::errorArg3(), ZELUError::errorArg4());
    }
    ZELUFile::atexitRemove(temporary.get());
    // The status is -2 here too, so a caller cannot tell from it whether the temporary name was
    // made.
    return -2;
}
