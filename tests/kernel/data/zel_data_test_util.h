// Helpers for the tests of kernel/data: the message numbers of a message
// log file, a message log that records the messages a test reports, and
// arrays made from lists.
#ifndef ZEL_DATA_TEST_UTIL_H
#define ZEL_DATA_TEST_UTIL_H

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_msg.h"

// Message numbers written to a message log, in order.
inline std::vector<long> logNumbers(const std::string& path) {
    std::vector<long> found;
    std::ifstream in(path);
    std::string line;
    static const std::regex entry("^([0-9]+) \\((I|W|E|S)\\): .*");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, entry)) found.push_back(std::stol(m[1]));
    }
    return found;
}

// Starts messaging on the test's thread into a file of its own; numbers()
// gives the numbers of the messages written since, in order; take() the
// messages written since its previous call (takeNumbers their numbers).
class MessageLog {
public:
    struct Entry {
        long number;
        std::string tag;    // "(I)", "(W)", "(E)" or "(S)"
        std::string text;
        bool operator==(const Entry& o) const { return number == o.number && tag == o.tag; }
    };

    MessageLog() {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr && *dir ? dir : "/tmp") + "/zel_data_msgXXXXXX";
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

    std::vector<long> numbers() const { return logNumbers(path); }

    std::vector<Entry> take() {
        std::vector<Entry> found;
        std::ifstream in(path);
        in.seekg(taken);
        std::string line;
        static const std::regex entry("^([0-9]+) (\\((I|W|E|S)\\)): (.*)");
        std::smatch m;
        while (std::getline(in, line)) {
            if (std::regex_match(line, m, entry)) found.push_back({std::stol(m[1]), m[2], m[4]});
        }
        std::ifstream end(path, std::ios::ate);
        taken = end.tellg();
        return found;
    }

    std::vector<long> takeNumbers() {
        std::vector<long> numbers;
        for (const Entry& e : take()) numbers.push_back(e.number);
        return numbers;
    }

private:
    std::string path;
    std::streamoff taken = 0;
};

template <class T>
ZELArray<T>* makeArray(std::initializer_list<T> values, T defaultValue = T()) {
    ZELArray<T>* a = new ZELArray<T>(defaultValue, static_cast<long>(values.size()));
    for (const T& v : values) a->addAsLast(v);
    return a;
}

// An array of texts that it does not own (string literals).
inline ZELArray<char*>* makeTexts(std::initializer_list<const char*> texts) {
    ZELArray<char*>* a = new ZELArray<char*>(nullptr, static_cast<long>(texts.size()));
    for (const char* t : texts) a->addAsLast(const_cast<char*>(t));
    return a;
}

template <class T>
std::vector<T> toVector(const ZELArray<T>* a) {
    std::vector<T> v;
    if (a != nullptr) {
        for (long i = 0; i < a->size(); i++) v.push_back(a->get(i));
    }
    return v;
}

#endif
