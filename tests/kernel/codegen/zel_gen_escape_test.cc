// Names in string literals and comments of generated source.
#include "kernel/codegen/zel_gen_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace zel_gen_escape_test {

// A quote or backslash gets a backslash in front, while question marks, control characters and
// bytes above ASCII become octal escapes. These have three digits because C reads at most three:
// byte 0x01 followed by the character 7 gives \0017, and the 7 stays text.
TEST(GenEscape, LiteralKeepsEveryByteAsText) {
    struct Case { std::string name; std::string literal; } cases[] = {
        {"plain name_1", "plain name_1"},
        {"a\"b", "a\\\"b"},
        {"a\\", "a\\\\"},
        {"a\?\?/", "a\\077\\077/"},
        {"n\nt\t\xE9", "n\\012t\\011\\351"},
        {std::string("\x7F\x01" "7", 3), "\\177\\0017"},   // a digit after an escape stays a digit
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.literal, zelGenLiteralText(c.name.c_str())) << c.name;
    EXPECT_EQ("", zelGenLiteralText(nullptr));
}

TEST(GenEscape, CommentNeverEndsOrOpensAComment) {
    struct Case { const char* name; const char* comment; } cases[] = {
        {"x */ int evil; /*", "x * / int evil; / *"},
        {"*/*/", "* / * /"},
        {"/**/", "/ ** /"},
        {"a\nb\tc\x7F", "a b c "},
        {"caf\xE9", "caf\xE9"},
        {"a/b*c", "a/b*c"},
        {"end?\?/", "end? ?/"},             // no trigraph
        {"?\??", "? ? ?"},
        {"\\u002a/", "\\ u002a/"},          // no unicode escape of Java
        {"{x}", "{x}"},
    };
    for (const Case& c : cases) {
        std::string comment = zelGenCommentText(c.name);
        EXPECT_EQ(c.comment, comment) << c.name;
        // These searches look at the result itself, so a wrong entry in the table could not hide a
        // surviving delimiter.
        EXPECT_EQ(std::string::npos, comment.find("*/")) << c.name;
        EXPECT_EQ(std::string::npos, comment.find("/*")) << c.name;
        EXPECT_EQ(std::string::npos, comment.find("??")) << c.name;
    }
    EXPECT_EQ("", zelGenCommentText(nullptr));
}

}  // namespace zel_gen_escape_test
