// kernel/foundation/zel_text_lines.cc
#include "kernel/foundation/zel_text_lines.h"

namespace {

// Writes and reads text lines on C++ streams and on C FILE streams. Both readers collect the whole
// line without its LF and then drop one CR from its end, so LF and CR LF input give the same text.
void dropTrailingCarriageReturn(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

std::ostream& zelEndLine(std::ostream& out) {
    return out.write(ZEL_LINE_END, ZEL_LINE_END_LENGTH);
}

bool zelEndLine(std::FILE* out) {
    return out != nullptr && std::fwrite(ZEL_LINE_END, 1, ZEL_LINE_END_LENGTH, out) == ZEL_LINE_END_LENGTH;
}

bool zelReadLine(std::istream& in, std::string& line) {
    line.clear();
    if (!std::getline(in, line)) {
        line.clear();
        return false;
    }
    dropTrailingCarriageReturn(line);
    return true;
}

bool zelReadLine(std::FILE* in, std::string& line) {
    line.clear();
    if (in == nullptr) return false;
    bool any = false;
    char chunk[4096];
    while (std::fgets(chunk, sizeof chunk, in) != nullptr) {
        any = true;
        size_t n = 0;
        while (n < sizeof chunk && chunk[n] != '\0') ++n;
        // fgets stops at a NUL byte only by accident; take what it read.
        if (n > 0 && chunk[n - 1] == '\n') {
            line.append(chunk, n - 1);
            // The CR is taken from the joined line, not from the chunk: with 4094 characters
            // before CR LF, the first fgets returns 4095 characters ending in the CR and the
            // second only the LF.
            dropTrailingCarriageReturn(line);
            return true;
        }
        line.append(chunk, n);
    }
    if (!any) return false;
    dropTrailingCarriageReturn(line);
    return true;
}
