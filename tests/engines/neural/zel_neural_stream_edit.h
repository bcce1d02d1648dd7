// Edits of model documents for the neural engines' tests: a text with every
// occurrence replaced, and a document whose serialised network (the text of
// its X-ZELCheckSection) is replaced by an edit of it.
#ifndef ZEL_NEURAL_STREAM_EDIT_H
#define ZEL_NEURAL_STREAM_EDIT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace neuraltest {

inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

inline std::string withStream(const std::string& pmml,
                              const std::function<std::string(const std::string&)>& edit) {
    const std::string open = "<![CDATA[";
    const size_t start = pmml.find(open);
    const size_t end = pmml.find("]]>", start);
    EXPECT_NE(std::string::npos, start);
    const std::string stream = pmml.substr(start + open.size(), end - start - open.size());
    return pmml.substr(0, start + open.size()) + edit(stream) + pmml.substr(end);
}

}  // namespace neuraltest

#endif
