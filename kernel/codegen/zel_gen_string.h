// kernel/codegen/zel_gen_string.h
// The code generator's own small text: one pointer to a shared, reference
// counted representation (size with terminator, count, characters), or null
// for the empty string. Copies share the representation; assignment and
// append give this holder its own value and leave every other holder's alone.
// The counts are not atomic: a string and its copies belong to one thread,
// like the rest of the generator.
#ifndef ZEL_GEN_STRING_H
#define ZEL_GEN_STRING_H

#include <ostream>

#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELDUStdString {
public:
    ZELDUStdString(const char* text = nullptr);   // null gives the empty string
    ZELDUStdString(const ZELDUStdString& other);
    ~ZELDUStdString();
    ZELDUStdString& operator=(const ZELDUStdString& other);

    // The text; null for the empty string.
    const char* c_str() const;
    // True for the empty string and for an empty text.
    bool empty() const;
    void append(const char* text);

    // New copies that the caller frees with delete[] (null stays null for newstr).
    static char* newstr(const char* text);
    static char* newstrcat(const char* first, const char* second);

private:
    struct Rep;
    void release();
    static Rep* make(const char* first, const char* second);

    Rep* rep = nullptr;
};

// Writes c_str(); nothing for the empty string.
ZEL_EXPORT std::ostream& operator<<(std::ostream& out, const ZELDUStdString& text);

#endif
