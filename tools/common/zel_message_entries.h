// tools/common/zel_message_entries.h
// The messages of a message stream's text, as the programs show them to a
// user without the entries' header lines. Every entry is a header line
// (time, "TID:", thread, header text) followed by the message line
// "<number> (<severity>): <text>" and, for a text of several lines, its
// further lines. Header only.
#ifndef ZEL_MESSAGE_ENTRIES_H
#define ZEL_MESSAGE_ENTRIES_H

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

struct ZELMessageEntry {
    std::string text;    // "2502 (W): The row string has ...", without the line end
    char severity = 0;   // 'I', 'W', 'E' or 'S'; 0 when the line has no tag
    long number = 0;     // the message number; 0 when the line has no tag
};

namespace zelmessageentries {

inline bool isHeader(const std::string& line) { return line.find(" TID: ") != std::string::npos; }

// 'W' for "2502 (W): ...", 0 when the line does not start with such a tag.
inline char severityOf(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == 0 || line.compare(i, 2, " (") != 0 || i + 5 > line.size()) return 0;
    if (line.compare(i + 3, 2, "):") != 0) return 0;
    return line[i + 2];
}

}  // namespace zelmessageentries

// The messages of whole entries of a stream's text, each distinct text once,
// in order.
inline std::vector<ZELMessageEntry> zelMessageEntries(const std::string& streamText) {
    using namespace zelmessageentries;
    std::vector<ZELMessageEntry> messages;
    std::set<std::string> seen;
    ZELMessageEntry current;
    bool inEntry = false;
    auto finish = [&] {
        if (inEntry && !current.text.empty() && seen.insert(current.text).second) messages.push_back(current);
        current = ZELMessageEntry();
    };
    size_t start = 0;
    while (start < streamText.size()) {
        size_t newline = streamText.find('\n', start);
        if (newline == std::string::npos) newline = streamText.size();
        std::string line = streamText.substr(start, newline - start);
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

#endif
