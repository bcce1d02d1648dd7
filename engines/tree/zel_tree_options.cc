// engines/tree/zel_tree_options.cc
#include "engines/tree/zel_tree_options.h"

namespace {

// Finds word n by scanning the text from its start on every call.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string optionWord(std::string_view text, int n, bool& more) {
    size_t i = 0;
    for (int word = 1;; ++word) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i >= text.size()) break;
        size_t start;
        size_t end;
        if (text[i] == '"') {
            start = i + 1;
            // The closing quote ends the word even without a blank: a "b c"d gives a, b c and d. A
            // pair of quotes is an empty word.
            end = text.find('"', start);
            if (end == std::string_view::npos) end = text.size();
            i = end < text.size() ? end + 1 : end;
        } else {
            start = i;
            while (i < text.size() && !isBlank(text[i])) ++i;
            end = i;
        }
        if (word == n) return std::string(text.substr(start, end - start));
    }
    // more is never set to true here, so the caller sets it beforehand; an empty result alone does
    // not mean the end.
    more = false;
    return std::string();
}
