// engines/tree/zel_tree_predicate.h
// PMML predicates of generic predicate mode: evaluation per record and the
// check of every predicate once when a model is opened; and the compiled
// form that scoring handles evaluate instead of the document.
//
// Results: 0 false, 1 true, 2 undecided (a value the predicate needs is
// missing). A model whose predicates pass checkPredicate never reaches a
// message while rows are scored; a predicate that cannot be evaluated is
// refused at open instead of counting as true on every row.
#ifndef ZEL_TREE_PREDICATE_H
#define ZEL_TREE_PREDICATE_H

#include <cstdint>
#include <vector>

#include "engines/tree/zel_tree_attributes.h"
#include "kernel/foundation/zel_dom.h"
#include "kernel/foundation/zel_dom_document.h"

// What evaluation reads: the classifier's attributes, their names and the
// document.
struct TreePredicateModel {
    const BoundedArray<TreeAttribute*>* attributes = nullptr;
    NameList* names = nullptr;
    const ZELDOMDocument* document = nullptr;
};

// "equal" 0, "notEqual" 1, "lessThan" 2, "lessOrEqual" 3, "greaterThan" 4,
// "greaterOrEqual" 5, anything else 6.
int predicateOperatorCode(const DOMString& name);

int evaluatePredicate(const DOM_Element& predicate, const float* record, const int* known,
                      const TreePredicateModel& model);
int evaluateCompoundPredicate(const DOM_Element& predicate, const float* record, const int* known,
                              const TreePredicateModel& model);
int evaluateSimplePredicate(const DOM_Element& predicate, const float* record, const int* known,
                            const TreePredicateModel& model);

// The walk's evaluator: data is a TreePredicateModel.
int evaluateStoredPredicate(const void* data, const DOM_Element& predicate, const float* record,
                            const int* known);

// Checks a stored predicate and everything nested in it (without
// recursion): 0, or -2 after 8644, 8645, 8647, 8650, 8661, 8662, 8663 or
// 8667 (compounds nested deeper than the tree level limit).
[[nodiscard]] short checkPredicate(const DOM_Element& predicate, const TreePredicateModel& model);

// The predicates of one tree, compiled once when the model is opened:
// field positions, operators, category codes and thresholds are resolved,
// so that evaluating a row reads neither the document nor the dictionaries
// and allocates nothing. Results are those of evaluatePredicate on the
// same element, record and known flags. What cannot be resolved at open (a
// predicate that would be refused, a category the dictionary does not hold
// yet) is evaluated by evaluatePredicate when a row reaches it, and so is an
// element that was never added. Evaluation recurses once per nesting level
// of compounds, as evaluatePredicate does; checkPredicate bounds the nesting
// of an opened model.
//
// Threads: add runs while the model is opened; evaluate only reads the
// compiled form. The reference evaluation a fallback runs writes the name
// list's cache, so a tree with fallbacks belongs to one thread at a time, as
// its handle does.
class TreeCompiledPredicates {
public:
    explicit TreeCompiledPredicates(const TreePredicateModel& reference) : reference(reference) {}
    TreeCompiledPredicates(const TreeCompiledPredicates&) = delete;
    TreeCompiledPredicates& operator=(const TreeCompiledPredicates&) = delete;

    // Compiles the element and everything nested in it; may throw
    // std::bad_alloc. Adding an element twice keeps the first form.
    void add(const DOM_Element& predicate);
    // 0 false, 1 true, 2 undecided, as evaluatePredicate.
    int evaluate(const DOM_Element& predicate, const float* record, const int* known) const;
    // Steps that fall back to the reference evaluation (tests).
    int fallbackCount() const { return static_cast<int>(fallbacks.size()); }

private:
    enum class Kind : uint8_t { Constant, Compound, Continuous, Categorical, Fallback };
    struct Step {
        Kind kind;
        uint8_t op;          // constant: its result; compound: its operator; else the comparison code
        int32_t position;    // attribute; compound: the step after its last descendant; fallback: its element
        int32_t category;    // categorical: the value's code
        double value;        // continuous: the threshold
    };
    struct Slot {
        const void* key = nullptr;
        int32_t start = -1;
    };

    void compile(const DOM_Element& element);
    void compileSimple(const DOM_Element& element);
    int run(int32_t at, const float* record, const int* known) const;
    int32_t find(const void* key) const;
    void insert(const void* key, int32_t start);

    TreePredicateModel reference;
    std::vector<Step> steps;
    std::vector<DOM_Element> fallbacks;
    std::vector<Slot> table;   // element -> its first step; open addressing, power-of-two size
    int32_t entries = 0;
};

// The walk's evaluator over compiled predicates: data is a
// TreeCompiledPredicates.
int evaluateCompiledPredicate(const void* data, const DOM_Element& predicate, const float* record,
                              const int* known);

#endif
