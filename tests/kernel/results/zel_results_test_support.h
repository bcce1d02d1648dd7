// Helpers shared by the tests of kernel/results: messaging of the test
// thread, parsing small XML texts, temporary files and golden files.
#ifndef ZEL_RESULTS_TEST_SUPPORT_H
#define ZEL_RESULTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"

namespace zeltest {

// Starts messaging for the test thread (entries go to /dev/null) and ends it.
class MessageScope {
public:
    MessageScope() { restart(); }
    ~MessageScope() { ZELMsg::exit(); }
    // Forgets the messages reported so far.
    void restart() { ZELMsg::init(nullptr, "/dev/null", nullptr, 0, nullptr, nullptr, nullptr); }
    long number() const { return ZELMsg::getLastMessageNumber(); }
    short worst() const { return ZELMsg::worstExceptionCode(); }
    std::string arg(int i) const {
        switch (i) {
            case 1: return ZELMsg::getLastMessageArg1().c_str();
            case 2: return ZELMsg::getLastMessageArg2().c_str();
            case 3: return ZELMsg::getLastMessageArg3().c_str();
            case 4: return ZELMsg::getLastMessageArg4().c_str();
            default: return ZELMsg::getLastMessageArg5().c_str();
        }
    }
};

// Parses an XML text (the text must outlive the document's use of it only
// during the call).
inline ZELDOMDocument parse(const std::string& text) {
    ZELDOMDocument doc;
    ZELLangContext context;
    ZELDMemData data{text.data(), static_cast<unsigned>(text.size()), "test"};
    short status = ZELDOMDocument::parseDocument(data, 0, &context, doc);
    EXPECT_EQ(0, status) << text;
    return doc;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string dataFile(const std::string& name) {
    return std::string(ZEL_TEST_DATA_DIR) + "/results/" + name;
}

// A file name in the temporary directory, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& suffix) {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zelres_XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd >= 0) close(fd);
        base = pattern;
        path = pattern + suffix;
    }
    ~TempFile() {
        std::remove(path.c_str());
        std::remove(base.c_str());
    }
    std::string path;

private:
    std::string base;
};

}  // namespace zeltest

#endif
