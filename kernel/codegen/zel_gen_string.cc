// kernel/codegen/zel_gen_string.cc
#include "kernel/codegen/zel_gen_string.h"

#include <cstring>
#include <new>

// Gives the generator reference-counted text: make builds one block with the Rep header and the
// characters right behind it, copies and assignments raise refs, and release lowers it and frees
// the block with the last holder. Characters are not changed once make has returned, so append
// builds a fresh block instead of touching one that others may share. newstr and newstrcat stand
// apart and return plain arrays.
struct ZELDUStdString::Rep {
    int size;   // characters plus terminator
    int refs;
    char* text() { return reinterpret_cast<char*>(this + 1); }
};

ZELDUStdString::Rep* ZELDUStdString::make(const char* first, const char* second) {
    size_t a = first ? std::strlen(first) : 0;
    size_t b = second ? std::strlen(second) : 0;
    // One allocation holds header, text and terminator: "ab" and "cde" take 5 + 1 bytes behind the
    // header, and size becomes 6.
    void* block = ::operator new(sizeof(Rep) + a + b + 1);
    Rep* r = new (block) Rep{static_cast<int>(a + b + 1), 1};
    if (a) std::memcpy(r->text(), first, a);
    if (b) std::memcpy(r->text() + a, second, b);
    r->text()[a + b] = '\0';
    return r;
}

ZELDUStdString::ZELDUStdString(const char* text) {
    if (text) rep = make(text, nullptr);
}

ZELDUStdString::ZELDUStdString(const ZELDUStdString& other) : rep(other.rep) {
    if (rep) ++rep->refs;
}

ZELDUStdString::~ZELDUStdString() { release(); }

ZELDUStdString& ZELDUStdString::operator=(const ZELDUStdString& other) {
    if (rep == other.rep) return *this;   // self-assignment or already shared
    release();
    rep = other.rep;
    if (rep) ++rep->refs;
    return *this;
}

void ZELDUStdString::release() {
    if (!rep) return;
    if (rep->refs == 1) {
        rep->~Rep();
        ::operator delete(rep);
    } else {
        --rep->refs;
    }
    rep = nullptr;
}

const char* ZELDUStdString::c_str() const { return rep ? rep->text() : nullptr; }

bool ZELDUStdString::empty() const { return !rep || rep->text()[0] == '\0'; }

void ZELDUStdString::append(const char* text) {
    if (!text) return;
    // Joined before the old block is released, because text may point into this string's own
    // characters.
    Rep* joined = make(c_str(), text);
    release();
    rep = joined;
}

char* ZELDUStdString::newstr(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Null parts count as empty, so two nulls still give an allocated empty text.
char* ZELDUStdString::newstrcat(const char* first, const char* second) {
    size_t a = first ? std::strlen(first) : 0;
    size_t b = second ? std::strlen(second) : 0;
    char* joined = new char[a + b + 1];
    if (a) std::memcpy(joined, first, a);
    if (b) std::memcpy(joined + a, second, b);
    joined[a + b] = '\0';
    return joined;
}

std::ostream& operator<<(std::ostream& out, const ZELDUStdString& text) {
    if (const char* s = text.c_str()) out << s;
    return out;
}
