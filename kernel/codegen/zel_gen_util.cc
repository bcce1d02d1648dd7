// kernel/codegen/zel_gen_util.cc
#include "kernel/codegen/zel_gen_util.h"

#include "kernel/codegen/zel_gen_string.h"

namespace {

// Applies the naming rules of the generated source in place through upper, where a negative limit
// means the whole text and a limit of 3 reaches only the first three characters; newTypeName and
// newMacroName join prefix and suffix first and then convert the result.
void upper(char* text, int limit) {
    if (!text) return;
    for (int i = 0; text[i] && (limit < 0 || i < limit); ++i) {
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
    }
}

}  // namespace

void ZELDGenUtil::strtoupper(char* text) { upper(text, -1); }

const char* ZELDGenUtil::mprefix(const char* prefix) { return prefix ? prefix : "zelModel"; }

void ZELDGenUtil::cvtTypeName(char* text) { upper(text, 3); }

void ZELDGenUtil::cvtMacroName(char* text) { strtoupper(text); }

char* ZELDGenUtil::newTypeName(const char* prefix, const char* suffix) {
    char* name = ZELDUStdString::newstrcat(mprefix(prefix), suffix);
    // A null prefix with the suffix "Input" gives "zelModelInput" and then "ZELModelInput".
    cvtTypeName(name);
    return name;
}

char* ZELDGenUtil::newMacroName(const char* prefix, const char* suffix) {
    char* name = ZELDUStdString::newstrcat(mprefix(prefix), suffix);
    cvtMacroName(name);
    return name;
}
