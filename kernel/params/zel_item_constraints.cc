/*
 * Builds the constraint tree straight from the parameter stream and renders it as text. The
 * reading constructor takes the sign word, then a count, then for each conjunction its keyword,
 * its atom count and the atoms. It reports trouble through status and a plain return, not an
 * exception, so the object stays fully constructed and its destructor frees whatever was read up
 * to the failure.
 */
#include "kernel/params/zel_item_constraints.h"

#include <istream>

#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/params/zel_param_words.h"

ZELDAtomicConstraint::ZELDAtomicConstraint(int k, char* v) : kind(k), value(v) {}

ZELDAtomicConstraint::~ZELDAtomicConstraint() { delete[] value; }

ZELDItemConstraints::ZELDItemConstraints() : sign(1), conjunctions(nullptr) {}

ZELDItemConstraints::ZELDItemConstraints(short& status, std::istream& in)
    : sign(1), conjunctions(nullptr) {
    static const char* const kSigns[] = {"-", "+"};
    static const long kSignValues[] = {0, 1};
    long signValue = 1;
    if (!ZELBuffer::checkTokens(in, 2, kSigns, kSignValues, signValue, -2)) {
        status = -2;
        return;
    }
    sign = static_cast<int>(signValue);

    long count = zelParamReadWordInteger(in);
    // Made even for a count of 0, so from here on the list can be empty but not null; size() gives
    // 0 in both cases.
    conjunctions = new ZELArray<Conjunction*>(nullptr, 2);
    static const char* const kEqual[] = {"equal"};
    static const long kEqualValue[] = {ZELDAtomicConstraint::EQUAL};
    for (long i = 0; i < count; ++i) {
        if (!ZELBuffer::checkToken(in, "conjunctions", -2)) {
            status = -2;
            return;
        }
        long atoms = zelParamReadWordInteger(in);
        if (atoms < 0 || in.fail()) {
            status = -2;
            return;
        }
        Conjunction* conjunction = new Conjunction(nullptr, 2);
        // Handed to the list before its atoms are read, so that a return in the loop below leaves
        // nothing outside the destructor's reach.
        conjunctions->addAsLast(conjunction);
        for (long k = 0; k < atoms; ++k) {
            long kind = 0;
            if (!ZELBuffer::checkTokens(in, 1, kEqual, kEqualValue, kind, -2)) {
                status = -2;
                return;
            }
            // The rest of the line after one separator character is the item.
            char* item = nullptr;
            if (ZELBuffer::getWholeLineTail(in, item, 1, 0) != 0) {
                // No atomic constraint owns the item yet, so it has to be freed here.
                delete[] item;
                status = -2;
                return;
            }
            conjunction->addAsLast(new ZELDAtomicConstraint(static_cast<int>(kind), item));
        }
    }
}

ZELDItemConstraints::~ZELDItemConstraints() {
    if (!conjunctions) return;
    for (long i = 0; i < conjunctions->size(); ++i) {
        Conjunction* conjunction = conjunctions->get(i);
        for (long k = 0; conjunction && k < conjunction->size(); ++k) delete conjunction->get(k);
        delete conjunction;
    }
    delete conjunctions;
}

std::string ZELDItemConstraints::showText() const {
    std::string text = "ItemConstraints: \n";
    // With sign 0 and one conjunction holding the item A, the lines are the heading, "- or", "and"
    // and "equal  A", the last two indented.
    text += sign ? "+ or\n" : "- or\n";
    for (long i = 0; i < size(); ++i) {
        text += "    and\n";
        const Conjunction* conjunction = conjunctions->get(i);
        for (long k = 0; conjunction && k < conjunction->size(); ++k) {
            const ZELDAtomicConstraint* atom = conjunction->get(k);
            text += "      ";
            text += atom->kind == ZELDAtomicConstraint::EQUAL ? "equal  " : "unknown ";
            text += atom->value ? atom->value : "";
            text += "\n";
        }
    }
    return text;
}

void ZELDItemConstraints::show() const { zelDiagnostic(showText()); }
