// kernel/codegen/zel_gen_escape.h
// Texts from a model (model and field names, class labels) in generated C,
// C++ and Java source: whatever bytes a name holds, it stays text and never
// becomes code. Identifiers are made safe by ZELDGenIdent::makeId; these
// two make names safe inside a string literal and inside a block comment.
// Thread-safe (no state).
#ifndef ZEL_GEN_ESCAPE_H
#define ZEL_GEN_ESCAPE_H

#include <string>

#include "kernel/foundation/zel_export.h"

// The body of a string literal whose value is the text byte for byte, in
// C, C++ and Java alike: a backslash and a double quote escaped ("\\",
// "\""); "?" (no trigraph can form), every byte below 0x20, 0x7F and every
// byte from 0x80 as a three-digit octal escape ("\077"). Null gives "".
ZEL_EXPORT std::string zelGenLiteralText(const char* text);

// The text inside a block comment: "*/" and "/*" broken by a blank
// ("* /", "/ *"), and so are "??" ("? ?", no trigraph) and a backslash
// before "u" ("\ u", no unicode escape of Java); control bytes (below
// 0x20, 0x7F) as blanks, so the comment always ends where the generated
// source ends it. Null gives "". The text may hold braces: writers put it
// with putName, which leaves the indentation alone.
ZEL_EXPORT std::string zelGenCommentText(const char* text);

#endif
