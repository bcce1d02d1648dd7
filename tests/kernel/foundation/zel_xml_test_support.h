// tests/kernel/foundation/zel_xml_test_support.h
// Helpers of the XML reader and writer tests: byte blocks in the encodings a
// model arrives in, and a thread's messaging captured in a file.
#ifndef ZEL_XML_TEST_SUPPORT_H
#define ZEL_XML_TEST_SUPPORT_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"

namespace zeltest {

// UTF-16 text as bytes, big- or little-endian, without a byte-order mark.
inline std::string utf16Bytes(const std::u16string& text, bool bigEndian) {
    std::string bytes;
    for (char16_t u : text) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

inline ZELDMemData block(const std::string& bytes, const char* id = "model") {
    return ZELDMemData{bytes.data(), static_cast<unsigned int>(bytes.size()), id};
}

// A unique path in the temporary directory (the file is created empty).
inline std::string tempPath(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    return std::string(name.data());
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts messaging on the calling thread with its messages going to a file
// of its own; ends it and removes the file when it goes.
class CapturedMessages {
public:
    CapturedMessages() : path(tempPath("zelxmlmsg")) {
        ZELMsg::init(nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
    }
    ~CapturedMessages() {
        ZELMsg::exit();
        std::remove(path.c_str());
    }
    std::string text() const { return readFile(path); }
    // The entries without their time stamp lines, for comparing two runs.
    std::string entries() const {
        std::istringstream lines(text());
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.find(" TID: ") == std::string::npos) kept += line + "\n";
        return kept;
    }
    // Entries of that number with that tag, e.g. count(2497, "(W)").
    int count(long number, const char* tag) const {
        std::string wanted = std::to_string(number) + " " + tag + ":";
        std::istringstream lines(text());
        int n = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, wanted.size(), wanted) == 0) ++n;
        }
        return n;
    }

private:
    std::string path;
};

}  // namespace zeltest

#endif
