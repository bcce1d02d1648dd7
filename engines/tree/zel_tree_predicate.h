// engines/tree/zel_tree_predicate.h
// PMML predicates of generic predicate mode: evaluation per record and the
// check of every predicate once when a model is opened.
//
// Results: 0 false, 1 true, 2 undecided (a value the predicate needs is
// missing). A model whose predicates pass checkPredicate never reaches a
// message while rows are scored; a predicate that cannot be evaluated is
// refused at open instead of counting as true on every row.
#ifndef ZEL_TREE_PREDICATE_H
#define ZEL_TREE_PREDICATE_H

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
short checkPredicate(const DOM_Element& predicate, const TreePredicateModel& model);

#endif
