// engines/tree/zel_tree_files.cc
#include "engines/tree/zel_tree_files.h"

#include <locale>

#include "engines/tree/zel_tree_memory.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_result.h"

namespace {

// Opens, searches and copies text files, and writes the banner that heads an output. Both openers
// send a null path and a failed open to one helper that reports the failure and stops the run, so
// their callers go on without testing the stream. The readers share zelReadLine, and a search
// leaves the stream just behind the line it found.
[[noreturn]] void openFailure(const char* path, const char* direction) {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8402, path != nullptr ? path : "", direction);
    stopRun(-2);
}

}  // namespace

short openTextInput(const char* path, std::ifstream& in) {
    if (path != nullptr) in.open(path, std::ios::in | std::ios::binary);
    if (path == nullptr || !in.is_open()) openFailure(path, "1");
    return 0;
}

short openTextOutput(const char* path, std::fstream& file, std::ostream*& out) {
    file.imbue(std::locale::classic());
    file.precision(9);
    if (path != nullptr) file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (path == nullptr || !file.is_open()) openFailure(path, "2");
    out = &file;
    return 0;
}

bool findKeywordLine(std::istream& in, const std::string& keyword) {
    // A stream read to its end carries the fail flag, and with that flag set the seek below would
    // do nothing.
    in.clear();
    in.seekg(0, std::ios::beg);
    std::string line;
    while (zelReadLine(in, line)) {
        if (line == keyword) return true;
    }
    return false;
}

bool readNonEmptyLine(std::istream& in, std::string& line) {
    while (zelReadLine(in, line)) {
        if (!line.empty()) return true;
    }
    return false;
}

short copyTextFile(std::ostream& out, const char* path) {
    std::ifstream in;
    openTextInput(path, in);
    std::string line;
    while (zelReadLine(in, line)) out << line << zelEndLine;
    // The loop ends alike at the end of the file and on a read error; the bad flag tells them
    // apart. Lines read before the error are already in out.
    if (in.bad()) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8509, path, "2");
        return -2;
    }
    return 0;
}

void writeRunBanner(int argc, const char* const* argv, std::ostream& out) {
    out << "Command Line: ";
    for (int i = 0; i < argc; ++i) out << (i == 5 ? "XXXXXXXX" : (argv[i] != nullptr ? argv[i] : "")) << ' ';
    out << zelEndLine;
    out << "Program Version: " << pmmlApplicationVersion << zelEndLine;
    out << "Output File Version: 2.0" << zelEndLine;
    out << zelEndLine;
}
