// statres/zel_stat_result_format.cc
#include "statres/zel_stat_result_format.h"

#include <cstring>

namespace zelstatfile {

// Keeps separators inside texts from splitting a line: "a,b" is stored as "a:.:b" and turned back
// after the line has been split.
std::string escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == kSeparator) {
            out += kEscapedSeparator;
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescape(const std::string& text) {
    const size_t n = std::strlen(kEscapedSeparator);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, n, kEscapedSeparator) == 0) {
            out += kSeparator;
            // Skips the whole mark, so its last colon cannot begin another: ":.:.:" gives ",.:".
            i += n;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace zelstatfile
