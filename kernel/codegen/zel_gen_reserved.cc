// kernel/codegen/zel_gen_reserved.cc
// The identifiers that names from a model must not become: keywords of the
// three target languages, the macros and names of the headers a generated
// program includes (and of those its users typically include with it), and
// the names of the generated code that share a scope with the input fields.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "kernel/codegen/zel_gen_expr.h"

namespace {

// Sorted, for the binary search.
constexpr std::string_view reserved[] = {
    "BUFSIZ", "DECIMAL_DIG", "DOMAIN", "Double", "EOF", "EXIT_FAILURE", "EXIT_SUCCESS",
    "FILENAME_MAX", "FOPEN_MAX", "HUGE", "HUGE_VAL", "HUGE_VALF", "HUGE_VALL", "INFINITY",
    "L_ctermid", "L_tmpnam", "MATH_ERREXCEPT", "MATH_ERRNO", "MAXFLOAT", "MB_CUR_MAX", "Math",
    "NAN", "NULL", "OVERFLOW", "Object", "PLOSS", "P_tmpdir", "RAND_MAX", "ResetValues", "SEEK_CUR",
    "SEEK_END", "SEEK_SET", "SING", "String", "System", "TLOSS", "TMP_MAX", "UNDERFLOW", "X_TLOSS",
    "_", "abstract", "alignas", "alignof", "and", "and_eq", "asm", "assert", "auto", "bitand",
    "bitor", "bool", "boolean", "break", "byte", "case", "catch", "char", "char16_t", "char32_t",
    "char8_t", "class", "classID", "classify", "co_await", "co_return", "co_yield", "compl",
    "complex", "concept", "confidence", "const", "const_cast", "consteval", "constexpr",
    "constinit", "continue", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "errno", "explicit", "export", "extends", "extern", "false", "final", "finally",
    "float", "for", "fpclassify", "friend", "goto", "if", "imaginary", "implements", "import",
    "inline", "instanceof", "int", "interface", "isfinite", "isgreater", "isgreaterequal", "isinf",
    "isless", "islessequal", "islessgreater", "isnan", "isnormal", "isunordered", "long",
    "math_errhandling", "module", "mutable", "namespace", "native", "new", "noexcept", "not",
    "not_eq", "null", "nullptr", "operator", "or", "or_eq", "override", "package", "permits",
    "predictedValue", "predictval", "private", "protected", "public", "record", "register",
    "reinterpret_cast", "requires", "restrict", "return", "sealed", "short", "signbit", "signed",
    "sizeof", "static", "static_assert", "static_cast", "stderr", "stdin", "stdout", "strictfp",
    "struct", "super", "switch", "synchronized", "template", "this", "thread_local", "throw",
    "throws", "transient", "true", "try", "typedef", "typeid", "typename", "typeof",
    "typeof_unqual", "union", "unsigned", "using", "var", "virtual", "void", "volatile", "wchar_t",
    "while", "xor", "xor_eq", "yield",
};

static_assert(std::is_sorted(std::begin(reserved), std::end(reserved)));

// Macro families of float.h and math.h, and every name of the generated
// code's own ("ZELREAL", "ZEL_MISSING_REAL", "ZELModelInput", ...).
constexpr std::string_view reservedPrefixes[] = {"DBL_", "FLT_", "FP_", "LDBL_", "M_", "ZEL"};

}  // namespace

bool ZELDGenIdent::isReservedId(const char* id) {
    if (!id) return false;
    std::string_view text(id);
    if (std::binary_search(std::begin(reserved), std::end(reserved), text)) return true;
    for (std::string_view prefix : reservedPrefixes) {
        if (text.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}
