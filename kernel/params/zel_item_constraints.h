// kernel/params/zel_item_constraints.h
// Item constraints of association and sequential-pattern mining: a sign
// applied to a disjunction (or) of conjunctions (and) of atomic constraints,
// each "item equals text".
//
// Definition in a parameter file, after the keyword "item-constraints":
//   + | -                        the sign
//   n                            the number of conjunctions
//   n times:
//     conjunctions m             m atomic constraints follow
//     m times:  equal <one separator character><item text to the line end>
// The item text is kept exactly, blanks included.
//
// Ownership: the constraints own their conjunctions and atomic constraints.
// Not thread-safe: built and used by the thread that reads the parameters.
#ifndef ZEL_ITEM_CONSTRAINTS_H
#define ZEL_ITEM_CONSTRAINTS_H

#include <iosfwd>
#include <string>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"

class ZELDItemConstraints;

// "item equals value". Built only by ZELDItemConstraints.
class ZEL_EXPORT ZELDAtomicConstraint {
public:
    enum Kind { EQUAL = 0 };

    ZELDAtomicConstraint(const ZELDAtomicConstraint&) = delete;
    ZELDAtomicConstraint& operator=(const ZELDAtomicConstraint&) = delete;

    int kind;      // EQUAL
    char* value;   // owned item text

private:
    friend class ZELDItemConstraints;
    ZELDAtomicConstraint(int kind, char* value);   // takes value (new[])
    ~ZELDAtomicConstraint();
};

class ZEL_EXPORT ZELDItemConstraints {
public:
    using Conjunction = ZELArray<ZELDAtomicConstraint*>;

    ZELDItemConstraints();   // sign 1, no conjunctions
    // Reads a definition (see the top). On failure status becomes -2 after
    // message 2002 (sign word or "equal"), 2001 ("conjunctions"), or without
    // a message of its own for a negative count or the end of the input; on
    // success status is left as it was. A count of 0 or less leaves no
    // conjunctions. Conjunctions are collected as they are read, never sized
    // from a count.
    ZELDItemConstraints(short& status, std::istream& in);
    ~ZELDItemConstraints();
    ZELDItemConstraints(const ZELDItemConstraints&) = delete;
    ZELDItemConstraints& operator=(const ZELDItemConstraints&) = delete;

    // Number of conjunctions (0 without a list).
    long size() const { return conjunctions ? conjunctions->size() : 0; }

    // Writes the constraints through zelDiagnostic as one text.
    void show() const;
    // The text show writes: "ItemConstraints: ", "+ or" or "- or", then per
    // conjunction "    and" and per atomic constraint six blanks, "equal  "
    // ("unknown " for another kind) and the item; each line ended by "\n".
    std::string showText() const;

    int sign;                              // 1 "+", 0 "-"
    ZELArray<Conjunction*>* conjunctions;  // owned with their constraints; or null
};

#endif
