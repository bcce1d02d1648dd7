// kernel/codegen/zel_gen_escape.cc
#include "kernel/codegen/zel_gen_escape.h"

namespace {

// Turns arbitrary bytes into text that stays inside a string literal or a block comment. Both
// functions walk the input once up to its terminator and look at unsigned bytes, so values from
// 0x80 do not turn negative.
bool controlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string zelGenLiteralText(const char* text) {
    std::string body;
    if (!text) return body;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        if (c == '\\' || c == '"') {
            body += '\\';
            body += static_cast<char>(c);
        } else if (controlByte(c) || c >= 0x80 || c == '?') {
            // Three digits each time, since a shorter octal escape would swallow a digit that
            // follows: 0xE9 gives 3, 5, 1, so \351.
            body += '\\';
            body += static_cast<char>('0' + (c >> 6));
            body += static_cast<char>('0' + ((c >> 3) & 7));
            body += static_cast<char>('0' + (c & 7));
        } else {
            body += static_cast<char>(c);
        }
    }
    return body;
}

std::string zelGenCommentText(const char* text) {
    std::string body;
    if (!text) return body;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        char c = controlByte(*p) ? ' ' : static_cast<char>(*p);
        body += c;
        // No "*/" or "/*", no trigraph ("??"), no Java unicode escape ("\\u").
        if ((c == '*' && p[1] == '/') || (c == '/' && p[1] == '*') || (c == '?' && p[1] == '?') ||
            (c == '\\' && p[1] == 'u')) {
            body += ' ';
        }
    }
    return body;
}
