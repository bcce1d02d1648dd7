// Naming rules of generated source: prefixes, type and macro names, the
// model id and the identifiers formed from it.
#include "kernel/codegen/zel_gen_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/codegen/zel_gen_model.h"

namespace zel_gen_names_test {

// The converters change a NUL-terminated buffer in place, so the literal is first copied into
// writable memory. The string keeps its old size, which holds because a conversion changes letters
// and not the length. An empty text still passes a valid pointer to a lone terminator.
std::string converted(void (*convert)(char*), const char* text) {
    std::string copy = text;
    convert(copy.data());
    return copy;
}

TEST(GenUtil, TypeNamesRaiseThreeCharactersMacroNamesAll) {
    // The type form raises the first three characters and leaves the rest: zelModel becomes
    // ZELModel. A text of two characters or none ends the conversion early. The last row shows
    // that bytes outside ASCII stay as they are while the t between them is raised.
    struct Case { void (*convert)(char*); const char* text; const char* expected; } cases[] = {
        {ZELDGenUtil::cvtTypeName, "zelModel", "ZELModel"},
        {ZELDGenUtil::cvtTypeName, "ab", "AB"},
        {ZELDGenUtil::cvtTypeName, "", ""},
        {ZELDGenUtil::cvtMacroName, "zelModel_nb", "ZELMODEL_NB"},
        {ZELDGenUtil::strtoupper, "\xE9t\xE9", "\xE9T\xE9"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, converted(c.convert, c.text)) << c.text;
    // Null is accepted; the call passes by returning.
    ZELDGenUtil::strtoupper(nullptr);
}

TEST(GenUtil, NewNamesJoinTheDefaultPrefix) {
    EXPECT_STREQ("zelModel", ZELDGenUtil::mprefix(nullptr));
    EXPECT_STREQ("iris", ZELDGenUtil::mprefix("iris"));
    // The new... functions hand over an array that the caller must release with delete[], hence
    // unique_ptr<char[]>.
    std::unique_ptr<char[]> type(ZELDGenUtil::newTypeName(nullptr, "Input"));
    std::unique_ptr<char[]> macro(ZELDGenUtil::newMacroName(nullptr, "_NB_INPUT_FIELDS"));
    // The raising covers a given prefix too, and cuts through it: iris gives IRIs.
    std::unique_ptr<char[]> other(ZELDGenUtil::newTypeName("iris", "Input"));
    EXPECT_STREQ("ZELModelInput", type.get());
    EXPECT_STREQ("ZELMODEL_NB_INPUT_FIELDS", macro.get());
    EXPECT_STREQ("IRIsInput", other.get());
}

TEST(GenModelNames, DefaultIdGivesTheThreeFormsOnce) {
    ZELDGenModel::ModelId id;
    // Kept for the address comparison below: asking for the other two forms must neither move nor
    // overwrite the text returned first.
    const char* names = id.forNames();
    EXPECT_STREQ("zelModel", names);
    EXPECT_STREQ("ZELModel", id.forTypes());
    EXPECT_STREQ("ZELMODEL", id.forMacros());
    EXPECT_EQ(names, id.forNames());

    ZELDGenModel::_Ident reset(id, "ResetValues");
    ZELDGenModel::_Ident prefixed(nullptr, "Classify");
    ZELDGenModel::_TypeIdent input(id, "Input", ZEL_BY_POINTER, 1);
    // A prefix given as text is joined unchanged, so Iris gives IrisInput; only a ModelId supplies
    // its raised type form, as in ZELModelInput above.
    ZELDGenModel::_TypeIdent other("Iris", "Input");
    EXPECT_STREQ("zelModelResetValues", reset.getId().c_str());
    EXPECT_EQ(nullptr, reset.getScope());
    EXPECT_STREQ("zelModelClassify", prefixed.getId().c_str());
    EXPECT_STREQ("ZELModelInput", input.name);
    EXPECT_EQ(ZEL_TYP_NAMED, input.type);
    EXPECT_EQ(ZEL_BY_POINTER, input.kind);
    EXPECT_EQ(1, input.structFlag);
    EXPECT_STREQ("IrisInput", other.name);
}

}  // namespace zel_gen_names_test
