// engines/tree/zel_tree_predicate.h
// PMML predicates of generic predicate mode: the check of every predicate
// once when a model is opened, the reference evaluation of a predicate
// element per record, and the compiled program that scoring evaluates
// instead (the document is released after the open).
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
#include "engines/tree/zel_tree_node.h"
#include "engines/tree/zel_tree_tags.h"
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

// The walk's evaluator over a node's predicate element (the reference the
// compiled program is checked against): data is a TreePredicateModel; -1
// for a node without an element.
int evaluateStoredPredicate(const void* data, const TreeNode& node, const float* record, const int* known);

// Checks a stored predicate and everything nested in it (without
// recursion): 0, or -2 after 8644, 8645, 8647, 8650, 8661, 8662, 8663 or
// 8667 (compounds nested deeper than the tree level limit).
[[nodiscard]] short checkPredicate(const DOM_Element& predicate, const TreePredicateModel& model);

// The predicates of one tree, compiled when the model is opened from
// whichever road reads it (zel_tree_model_reader.h names what a Source
// provides): field positions, operators, category codes and thresholds are
// resolved, so that evaluating a row reads no document and no dictionary
// and allocates nothing. A node keeps the start of its predicate
// (TreeNode::predicateStart). Results are those of evaluatePredicate on the
// element the predicate was compiled from, for every record and known flags:
// a category that the dictionary does not hold matches no row (scoring adds
// no category), as it matches none there.
//
// Threads: add runs while the model is opened; evaluate only reads.
class TreePredicateProgram {
public:
    enum class Kind : uint8_t { Constant, Compound, Continuous, Categorical };
    struct Step {
        Kind kind;
        uint8_t op;          // constant: its result; compound: its operator; else the comparison code
        int32_t position;    // attribute; compound: the steps of its descendants
        int32_t category;    // categorical: the value's code, -1 for none
        double value;        // continuous: the threshold
    };

    // Compiles the predicate element and everything nested in it, in prefix
    // order: its start, or -1 for one that checkPredicate refuses (then
    // nothing is kept). position(element) gives the attribute position of a
    // Predicate's field, or -1. May throw std::bad_alloc.
    template <class Source, class Position>
    int32_t add(const Source& source, const typename Source::Element& predicate,
                const BoundedArray<TreeAttribute*>& attributes, Position position);
    // 0 false, 1 true, 2 undecided, as evaluatePredicate. Without recursion:
    // a compound nested maxTreeLevels deep takes about 8 KB of the caller's
    // stack, whatever its depth.
    int evaluate(int32_t start, const float* record, const int* known) const;
    // The steps of the predicate at start (tests compare two models).
    std::vector<Step> stepsOf(int32_t start) const;
    size_t size() const { return steps.size(); }

private:
    template <class Source, class Position>
    bool compileSimple(const Source& source, const typename Source::Element& element,
                       const BoundedArray<TreeAttribute*>& attributes, Position position);
    int runCompound(int32_t at, const float* record, const int* known) const;

    std::vector<Step> steps;
};

// "equal" 0 ... "greaterOrEqual" 5, anything else 6 (predicateOperatorCode)
// and "or", "and", "xor", "cascade" 0..3, anything else 4, of a source's
// element.
template <class Source>
int treeOperatorCode(const Source& source, const typename Source::Element& element) {
    static const char16_t* const names[] = {u"equal", u"notEqual", u"lessThan", u"lessOrEqual", u"greaterThan",
                                            u"greaterOrEqual"};
    for (int i = 0; i < 6; ++i)
        if (source.equals(element, TreeName::op, names[i])) return i;
    return 6;
}
template <class Source>
int treeCompoundCode(const Source& source, const typename Source::Element& element) {
    static const char16_t* const names[] = {u"or", u"and", u"xor", u"cascade"};
    for (int i = 0; i < 4; ++i)
        if (source.equals(element, TreeName::booleanOperator, names[i])) return i;
    return 4;
}

// Lays the element out in prefix order, as evaluatePredicate walks it;
// iterative, so that deep nesting needs no stack. Refuses what
// checkPredicate refuses: nesting deeper than the tree level limit, an
// unknown compound operator, a compound child that is no predicate, and
// simple predicates that do not resolve.
template <class Source, class Position>
int32_t TreePredicateProgram::add(const Source& source, const typename Source::Element& predicate,
                                  const BoundedArray<TreeAttribute*>& attributes, Position position) {
    using Element = typename Source::Element;
    const auto start = static_cast<int32_t>(steps.size());
    struct Open {
        Element next;       // the next child to look at
        size_t compound;    // the compound's step
    };
    std::vector<Open> open;
    auto emit = [&](const Element& e) {
        if (open.size() + 1 > static_cast<size_t>(maxTreeLevels)) return false;
        switch (source.tagOf(e)) {
            case TreeTag::True:
                steps.push_back({Kind::Constant, 1, 0, 0, 0.0});
                return true;
            case TreeTag::False:
                steps.push_back({Kind::Constant, 0, 0, 0, 0.0});
                return true;
            case TreeTag::CompoundPredicate: {
                int op = treeCompoundCode(source, e);
                if (op == 4) return false;
                open.push_back({source.firstElement(e), steps.size()});
                steps.push_back({Kind::Compound, static_cast<uint8_t>(op), 0, 0, 0.0});
                return true;
            }
            case TreeTag::Predicate:
                return compileSimple(source, e, attributes, position);
            default:
                return false;
        }
    };
    bool ok = emit(predicate);
    while (ok && !open.empty()) {
        Element child = open.back().next;
        while (!source.isNull(child) && source.tagOf(child) == TreeTag::Extension) child = source.nextElement(child);
        if (source.isNull(child)) {
            Step& compound = steps[open.back().compound];
            compound.position = static_cast<int32_t>(steps.size() - open.back().compound - 1);
            open.pop_back();
            continue;
        }
        open.back().next = source.nextElement(child);
        ok = emit(child);
    }
    if (ok) return start;
    steps.resize(static_cast<size_t>(start));
    return -1;
}

template <class Source, class Position>
bool TreePredicateProgram::compileSimple(const Source& source, const typename Source::Element& element,
                                         const BoundedArray<TreeAttribute*>& attributes, Position position) {
    int at = position(element);
    if (at < 0 || at >= attributes.size()) return false;
    const TreeAttribute* attribute = attributes[at];
    int code = treeOperatorCode(source, element);
    if (attribute->featureType == FEATURE_CATEGORICAL) {
        if (code != 0 && code != 1) return false;
        const ValueDictionary* values = valueDictionaryOf(attribute);
        int category = -1;
        if (values != nullptr) {
            ZELString value = source.text(element, TreeName::value);
            category = values->find(std::string_view(value.c_str(), value.length()));
        }
        steps.push_back({Kind::Categorical, static_cast<uint8_t>(code), at, category < 0 ? -1 : category, 0.0});
        return true;
    }
    if (attribute->featureType == FEATURE_CONTINUOUS) {
        if (code == 6) return false;
        int ok = 0;
        double value = source.text(element, TreeName::value).asRealC(ok);
        if (!ok) return false;
        steps.push_back({Kind::Continuous, static_cast<uint8_t>(code), at, 0, value});
        return true;
    }
    return false;
}

// The walk's evaluator over a node's compiled predicate: data is the
// TreePredicateProgram; -1 for a node without one.
int evaluateProgramPredicate(const void* data, const TreeNode& node, const float* record, const int* known);

#endif
