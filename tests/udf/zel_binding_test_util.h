// A binding's zelImportResultFile called as the import functions call it,
// for the tests of the NBX bindings: the status, the SQLSTATE and the bytes
// handed out (checked to end with a zero UTF-16 unit).
#ifndef ZEL_BINDING_TEST_UTIL_H
#define ZEL_BINDING_TEST_UTIL_H

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "platform/nbx/nbx_udf.h"
#include "udf/zel_binding.h"

namespace bindingtest {

struct Imported {
    short status = -9;
    std::string sqlstate;
    std::string text;
};

// An encoding ("ISO-8859-1") goes with the call where indicator is given.
inline Imported importResultFile(const char* functionName, const std::string& path, short* indicator) {
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
    char* bytes = nullptr;
    size_t length = 0;
    Imported r;
    r.status = zelImportResultFile(path.c_str(), indicator ? "ISO-8859-1" : nullptr, indicator, sqlstate, message,
                                   functionName, nullptr, &bytes, &length, nullptr);
    r.sqlstate = sqlstate;
    if (bytes != nullptr) {
        r.text.assign(bytes, length);
        EXPECT_EQ(0, bytes[length]);
        EXPECT_EQ(0, bytes[length + 1]);
    }
    delete[] bytes;
    return r;
}

}  // namespace bindingtest

#endif
