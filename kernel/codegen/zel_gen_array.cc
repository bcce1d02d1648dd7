// kernel/codegen/zel_gen_array.cc
#include "kernel/codegen/zel_gen_array.h"

#include "kernel/codegen/zel_gen_program.h"

// Writes C array definitions: an initializer holds the element expressions and a static array puts
// the type and name in front of them. Expressions passed in are borrowed and must outlive the
// initializer. A negative count becomes 0, and count must be declared before elements in the
// class, since it sizes that allocation.
ZELDGenArrayInitializer::ZELDGenArrayInitializer(int n, const ZELDGenExpr* const* exprs)
    : count(n > 0 ? n : 0), elements(new const ZELDGenExpr*[count > 0 ? count : 1]),
      ownsElements(false) {
    for (int i = 0; i < count; ++i) elements[i] = exprs[i];
}

// Here the initializer creates one expression per number and owns them, so the destructor deletes
// them.
ZELDGenArrayInitializer::ZELDGenArrayInitializer(int n, const double* values)
    : count(n > 0 ? n : 0), elements(new const ZELDGenExpr*[count > 0 ? count : 1]),
      ownsElements(true) {
    for (int i = 0; i < count; ++i) elements[i] = new ZELDGenRealExpr(values[i]);
}

ZELDGenArrayInitializer::~ZELDGenArrayInitializer() {
    if (ownsElements) {
        for (int i = 0; i < count; ++i) delete elements[i];
    }
    delete[] elements;
}

// Only the first element is examined; an empty initializer answers 0.
int ZELDGenArrayInitializer::isArray2() const { return count > 0 ? elements[0]->isArray() : 0; }

void ZELDGenArrayInitializer::writeTo(ZELDGenProgram& program) const {
    program.emit(" { ");
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            program.emit(", ");
            // A new line starts before elements 10, 20 and so on, counted from 0, so 12 elements
            // give lines of 10 and 2.
            if (i % 10 == 0) program.emit("\n   ");
        }
        program.write(*elements[i]);
    }
    program.emit("} ");
}

// The name is copied, but only the initializer's address is kept, so it must live until the array
// has been written.
ZELDGenStaticArray::ZELDGenStaticArray(const ZELDGenVariable& variable,
                                       const ZELDGenArrayInitializer& initializer)
    : type(variable.getType()),
      name(ZELDUStdString::newstr(variable.getIdent().getId().c_str())),
      init(&initializer) {}

ZELDGenStaticArray::ZELDGenStaticArray(const char* typeText, const char* arrayName,
                                       const ZELDGenArrayInitializer& initializer)
    : type(typeText), name(ZELDUStdString::newstr(arrayName)), init(&initializer) {}

ZELDGenStaticArray::~ZELDGenStaticArray() { delete[] name; }

void ZELDGenStaticArray::writeTo(ZELDGenProgram& program) const {
    program.emit("static ");
    program.emit(program.typenam2(type));
    program.emit(" ");
    program.emit(name);
    program.emit("[] = ");
    program.write(*init);
    program.emit(";\n");
}
