// tools/nbxrun/nbxrun_log.cc
#include "tools/nbxrun/nbxrun_log.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "kernel/foundation/zel_file.h"

namespace {

std::uintmax_t fileSize(const std::string& path) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// The header line of an entry: "<time> TID: <thread> <function>".
bool isHeader(const std::string& line) {
    return line.find(" TID: ") != std::string::npos;
}

// 'W' for "2502 (W): ...", 0 when the line does not start with such a tag.
char severityOf(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == 0 || line.compare(i, 2, " (") != 0 || i + 5 > line.size()) return 0;
    if (line.compare(i + 3, 2, "):") != 0) return 0;
    return line[i + 2];
}

}  // namespace

std::string nbxRunErrorLogPath() {
    std::string dir = ZELUFile::getTempDirectory().c_str();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + "zelMXError.log";
}

NBXRunLogFollower::NBXRunLogFollower(std::string path)
    : logPath(std::move(path)), offset(fileSize(logPath)) {}

std::vector<NBXRunMessage> NBXRunLogFollower::take() {
    std::uintmax_t size = fileSize(logPath);
    if (size < offset) offset = 0;   // the log was replaced: read the new one whole
    if (size == offset) return {};
    std::ifstream in(logPath, std::ios::binary);
    if (!in) return {};
    in.seekg(static_cast<std::streamoff>(offset));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only whole entries: a line still being written is read next time.
    size_t end = text.rfind('\n');
    if (end == std::string::npos) return {};
    text.resize(end + 1);
    offset += text.size();
    return nbxRunLogMessages(text);
}

std::vector<NBXRunMessage> nbxRunLogMessages(const std::string& logText) {
    std::vector<NBXRunMessage> messages;
    std::set<std::string> seen;
    NBXRunMessage current;
    bool inEntry = false;
    auto finish = [&] {
        if (inEntry && !current.text.empty() && seen.insert(current.text).second) {
            messages.push_back(current);
        }
        current = NBXRunMessage();
    };
    size_t start = 0;
    while (start < logText.size()) {
        size_t newline = logText.find('\n', start);
        if (newline == std::string::npos) newline = logText.size();
        std::string line = logText.substr(start, newline - start);
        start = newline + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (isHeader(line)) {
            finish();
            inEntry = true;
        } else if (inEntry && current.text.empty()) {
            current.text = line;
            current.severity = severityOf(line);
            if (current.severity != 0) current.number = std::strtol(line.c_str(), nullptr, 10);
        } else if (inEntry) {
            current.text += "\n" + line;   // a message text of several lines
        }
    }
    finish();
    return messages;
}
