// tools/nbxrun/nbxrun_log.cc
#include "tools/nbxrun/nbxrun_log.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "kernel/foundation/zel_file.h"

namespace {

// A file that is missing or can't be examined counts as empty, so a log that first appears during
// the run is read from its beginning.
std::uintmax_t fileSize(const std::string& path) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace

std::string nbxRunErrorLogPath() {
    std::string dir = ZELUFile::getTempDirectory().c_str();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + "zelMXError.log";
}

// offset is computed from logPath, which works because logPath is declared first in the class and
// is therefore initialised first. Keep that order.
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
    // Only the complete lines count as read. If "abc\nde" was appended at offset 100, four bytes
    // are taken, offset becomes 104 and "de" is read again once its line has ended.
    offset += text.size();
    return nbxRunLogMessages(text);
}

std::vector<NBXRunMessage> nbxRunLogMessages(const std::string& logText) { return zelMessageEntries(logText); }
