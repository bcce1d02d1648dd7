// tools/nbxrun/nbxrun_text.cc
#include "tools/nbxrun/nbxrun_text.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include <unicode/msgfmt.h>
#include <unicode/ures.h>

#include "kernel/foundation/zel_msg_count.h"

namespace {

// The message bundle beside the kernel library that the functions use.
UResourceBundle* bundle() {
    // The static is set up on the first call and kept until the program ends, when the deleter
    // closes the bundle. A failed opening is remembered as null too and is not tried again.
    static const std::unique_ptr<UResourceBundle, void (*)(UResourceBundle*)> opened(
        [] {
            Dl_info info;
            // dladdr names the loaded file that contains zelMsgReportCount. The bundle directory
            // "zelmsg" is then looked for beside that file, wherever it was loaded from.
            if (dladdr(reinterpret_cast<void*>(&zelMsgReportCount), &info) == 0 || info.dli_fname == nullptr) {
                return static_cast<UResourceBundle*>(nullptr);
            }
            std::string dir = info.dli_fname;
            size_t slash = dir.rfind('/');
            dir = (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/zelmsg/";
            UErrorCode status = U_ZERO_ERROR;
            // The empty locale name asks ICU for the root bundle, so the user's language settings
            // don't change the messages.
            UResourceBundle* b = ures_open(dir.c_str(), "", &status);
            if (U_FAILURE(status) && b != nullptr) {
                ures_close(b);
                b = nullptr;
            }
            return b;
        }(),
        [](UResourceBundle* b) {
            if (b != nullptr) ures_close(b);
        });
    return opened.get();
}

// The arguments of " %1=a %2=b c " in order: each runs up to the blank
// before the next "%<digit>=" or to the end, less its trailing blank.
std::vector<std::string> argumentsOf(const std::string& text) {
    // " %1=0 %2=garbage " gives "0" and "garbage". The digit only marks where an argument starts;
    // its place in the list comes from the order in the text.
    std::vector<std::string> args;
    size_t at = 0;
    auto isTag = [&](size_t i) {
        return i + 2 < text.size() && text[i] == '%' && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
               text[i + 2] == '=';
    };
    while (at < text.size() && text[at] == ' ') ++at;
    while (isTag(at)) {
        size_t start = at + 3;
        size_t next = start;
        while (next < text.size() && !(text[next - 1] == ' ' && isTag(next))) ++next;
        std::string arg = text.substr(start, next - start);
        // Just one blank is removed, the separator; further blanks at the end belong to the
        // argument.
        if (!arg.empty() && arg.back() == ' ') arg.pop_back();
        args.push_back(arg);
        at = next;
    }
    return args;
}

}  // namespace

// The text is checked for a letter E or W, digits, and then a blank or the end, before the bundle
// is touched. "E8651" passes, while "Error" and "E12x" come back as they are, as does the message
// when the bundle or its entry can't be read.
std::string nbxRunDecodedMessage(const std::string& message) {
    if (message.size() < 2 || (message[0] != 'E' && message[0] != 'W')) return message;
    size_t digits = 1;
    while (digits < message.size() && std::isdigit(static_cast<unsigned char>(message[digits]))) ++digits;
    if (digits == 1 || (digits < message.size() && message[digits] != ' ')) return message;
    const std::string number = message.substr(1, digits - 1);
    UResourceBundle* b = bundle();
    if (b == nullptr) return message;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    const UChar* text = ures_getStringByKey(b, number.c_str(), &length, &status);
    if (U_FAILURE(status) || text == nullptr) return message;

    std::vector<std::string> args = argumentsOf(message.substr(digits));
    std::vector<icu::Formattable> formattable;
    // ICU's placeholders count from zero, so the first argument, written %1 in the message, fills
    // {0} in the bundle's text.
    for (const std::string& a : args) formattable.emplace_back(icu::UnicodeString::fromUTF8(a));
    icu::UnicodeString pattern(text, length);
    icu::UnicodeString result;
    status = U_ZERO_ERROR;
    icu::MessageFormat format(pattern, icu::Locale::getRoot(), status);
    if (U_SUCCESS(status)) {
        icu::FieldPosition position;
        format.format(formattable.data(), static_cast<int32_t>(formattable.size()), result, position, status);
    }
    // If the pattern can't be parsed or formatted, the user sees the bundle's text with its
    // placeholders unfilled, which still says more than the bare number.
    std::string decoded;
    (U_SUCCESS(status) ? result : pattern).toUTF8String(decoded);
    return number + " (" + message[0] + "): " + decoded;
}

std::string nbxRunFirstNonUtf8(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return {};
    // Only a document that the parser reads as UTF-8: no byte-order mark of
    // UTF-16 and no other encoding in its declaration.
    char head[256];
    // The string is built with the count that was read, so zero bytes, as in UTF-16 text, don't
    // cut it short.
    std::string start(head, std::fread(head, 1, sizeof head, file.get()));
    if (start.rfind("\xFE\xFF", 0) == 0 || start.rfind("\xFF\xFE", 0) == 0) return {};
    if (start.rfind("<?xml", 0) == 0) {
        std::string declaration = start.substr(0, start.find("?>"));
        size_t at = declaration.find("encoding");
        // The declaration may use either quote; the name runs to the next quote of the same kind
        // and is compared in lower case.
        size_t quote = at == std::string::npos ? at : declaration.find_first_of("\"'", at);
        if (quote != std::string::npos) {
            std::string name = declaration.substr(quote + 1, declaration.find(declaration[quote], quote + 1) - quote - 1);
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (name != "utf-8" && name != "utf8") return {};
        }
    }
    // The check starts over from the first byte, so that line, column and offset count from the
    // start of the file.
    std::rewind(file.get());
    long line = 1, column = 1, offset = 0;
    int c;
    while ((c = getc_unlocked(file.get())) != EOF) {
        // The lead byte tells how many bytes must follow: 0x41 none, 0xC3 one, 0xE2 two, 0xF0
        // three. A stray continuation byte, 0xC0, 0xC1 and anything above 0xF4 can't start a
        // character and give -1.
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3 : -1;
        long at = offset++;
        bool ok = more >= 0;
        for (int i = 0; ok && i < more; ++i) {
            int next = getc_unlocked(file.get());
            ++offset;
            ok = next != EOF && (next & 0xC0) == 0x80;
        }
        if (!ok) {
            char byte[16];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(c));
            return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " +
                   std::to_string(at) + "): the byte " + byte + " is not UTF-8";
        }
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            // One step for a whole character, however many bytes it took; only offset counts
            // bytes.
            ++column;
        }
    }
    return {};
}
