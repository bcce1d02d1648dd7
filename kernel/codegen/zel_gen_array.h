// kernel/codegen/zel_gen_array.h
// Array initializers and static arrays of generated source.
//
// Ownership of an initializer's elements: the real-number elements that an
// initializer creates from doubles are its own and are freed with it; the
// elements of an initializer built from expressions belong to their creator,
// who keeps them alive while the initializer is used and frees them once.
// A static array refers to its initializer, which its creator keeps alive.
// Single-threaded, like the writers.
#ifndef ZEL_GEN_ARRAY_H
#define ZEL_GEN_ARRAY_H

#include "kernel/codegen/zel_gen_expr.h"
#include "kernel/foundation/zel_export.h"

// " { ", the elements separated by ", " with a line break before elements
// 10, 20, ... (counted from 0), and "} ".
class ZEL_EXPORT ZELDGenArrayInitializer : public ZELDGenExpr {
public:
    // Refers to count expressions (the pointer array itself is copied).
    ZELDGenArrayInitializer(int count, const ZELDGenExpr* const* elements);
    // Creates and owns one real-number expression per value.
    ZELDGenArrayInitializer(int count, const double* values);
    ZELDGenArrayInitializer(const ZELDGenArrayInitializer&) = delete;
    ZELDGenArrayInitializer& operator=(const ZELDGenArrayInitializer&) = delete;
    ~ZELDGenArrayInitializer() override;

    void writeTo(ZELDGenProgram& program) const override;
    int isArray() const override { return 1; }
    // 1 when the first element is an array itself.
    int isArray2() const override;

    int getCount() const { return count; }
    const ZELDGenExpr* element(int i) const { return elements[i]; }

private:
    int count;
    const ZELDGenExpr** elements;
    bool ownsElements;
};

// "static ", the element type, " ", the name, "[] = ", the initializer, ";".
class ZEL_EXPORT ZELDGenStaticArray : public ZELDGenExpr {
public:
    // The variable's type and identifier.
    ZELDGenStaticArray(const ZELDGenVariable& variable, const ZELDGenArrayInitializer& init);
    // A named element type.
    ZELDGenStaticArray(const char* typeText, const char* name, const ZELDGenArrayInitializer& init);
    ZELDGenStaticArray(const ZELDGenStaticArray&) = delete;
    ZELDGenStaticArray& operator=(const ZELDGenStaticArray&) = delete;
    ~ZELDGenStaticArray() override;

    void writeTo(ZELDGenProgram& program) const override;

    const ZELDGenTypeIdent& getType() const { return type; }
    const char* getName() const { return name; }
    const ZELDGenArrayInitializer& getInitializer() const { return *init; }

private:
    ZELDGenTypeIdent type;
    char* name;   // owned
    const ZELDGenArrayInitializer* init;
};

#endif
