// tests/kernel/foundation/zel_test_text.h
// Test helpers that change fixture texts: one occurrence of a piece, which
// must be there, or every occurrence.
#ifndef ZEL_TEST_TEXT_H
#define ZEL_TEST_TEXT_H

#include <gtest/gtest.h>

#include <string>

// The text with the first occurrence of from replaced; a failure of the
// test when from does not occur.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The text with every occurrence of from replaced (none is no failure).
inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

#endif
