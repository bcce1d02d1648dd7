// tests/kernel/data/zel_message_log.h
// Starts messaging for the calling thread with a message file of its own and
// hands out the numbers and severity tags of the messages written since the
// last call, so that tests can say exactly which messages an action reported.
#ifndef ZEL_TEST_MESSAGE_LOG_H
#define ZEL_TEST_MESSAGE_LOG_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/foundation/zel_msg.h"

class MessageLog {
public:
    struct Entry {
        long number;
        std::string tag;   // "(I)", "(W)", "(E)" or "(S)"
        std::string text;
        bool operator==(const Entry& o) const { return number == o.number && tag == o.tag; }
    };

    MessageLog() {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/zel_messages_XXXXXX";
        int fd = mkstemp(path.data());
        if (fd >= 0) close(fd);
        ZELMsg::init(nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
    }
    ~MessageLog() {
        ZELMsg::exit();
        std::remove(path.c_str());
    }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // The messages written since the previous call, in order.
    std::vector<Entry> take() {
        std::vector<Entry> entries;
        std::ifstream in(path);
        in.seekg(consumed);
        std::string line;
        while (std::getline(in, line)) {
            // Second line of an entry: number, blank, tag, ": ", text.
            size_t blank = line.find(' ');
            if (blank == std::string::npos || blank == 0) continue;
            bool digits = line.find_first_not_of("0123456789") == blank;
            if (!digits || line.size() < blank + 5 || line[blank + 1] != '(') continue;
            entries.push_back({std::stol(line.substr(0, blank)), line.substr(blank + 1, 3),
                               line.size() > blank + 6 ? line.substr(blank + 6) : ""});
        }
        std::ifstream size(path, std::ios::ate);
        consumed = size.tellg();
        return entries;
    }

    // Just the numbers.
    std::vector<long> numbers() {
        std::vector<long> result;
        for (const Entry& e : take()) result.push_back(e.number);
        return result;
    }

private:
    std::string path;
    std::streamoff consumed = 0;
};

#endif
