// engines/tree/zel_tree_predicate.cc
#include "engines/tree/zel_tree_predicate.h"

#include <vector>

#include "engines/tree/zel_tree_node.h"
#include "kernel/foundation/zel_msg.h"

namespace {

bool isElementNamed(const DOM_Node& node, const char* name) {
    return node.getNodeType() == DOM_Node::ELEMENT_NODE && node.getNodeName().equals(DOMString(name));
}

ZELString textOf(const DOM_Element& element, const char* attribute, const TreePredicateModel& model) {
    return domToString(getAttributeText(element, DOMString(attribute)), *model.document);
}

short refuse(long number, const char* arg1 = nullptr, const char* arg2 = nullptr) {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, number, arg1, arg2);
    return -2;
}

enum class Compound { Or, And, Xor, Cascade, Unknown };

Compound compoundOf(const DOMString& op) {
    if (op.equals(DOMString("or"))) return Compound::Or;
    if (op.equals(DOMString("and"))) return Compound::And;
    if (op.equals(DOMString("xor"))) return Compound::Xor;
    if (op.equals(DOMString("cascade"))) return Compound::Cascade;
    return Compound::Unknown;
}

// The result of a compound without children.
int compoundStart(Compound op) { return op == Compound::And ? 1 : (op == Compound::Cascade ? 2 : 0); }

// Folds a child's result into its compound's: true when the child decides
// the compound, whose result is then final.
bool foldChild(Compound op, int r, int& result) {
    switch (op) {
        case Compound::And:
            if (r == 0) {
                result = 0;
                return true;
            }
            result = r > result ? r : result;
            return false;
        case Compound::Xor:
            if (r == 2) {
                result = 2;
                return true;
            }
            result ^= r;
            return false;
        case Compound::Cascade:
            if (r == 0 || r == 1) {
                result = r;
                return true;
            }
            return false;
        default:
            if (r == 1) {
                result = 1;
                return true;
            }
            result = r > result ? r : result;
            return false;
    }
}

}  // namespace

int predicateOperatorCode(const DOMString& name) {
    static const char* const names[] = {"equal", "notEqual", "lessThan", "lessOrEqual", "greaterThan",
                                        "greaterOrEqual"};
    for (int i = 0; i < 6; ++i)
        if (name.equals(DOMString(names[i]))) return i;
    return 6;
}

int evaluatePredicate(const DOM_Element& predicate, const float* record, const int* known,
                      const TreePredicateModel& model) {
    if (isElementNamed(predicate, "True")) return 1;
    if (isElementNamed(predicate, "CompoundPredicate")) return evaluateCompoundPredicate(predicate, record, known, model);
    if (isElementNamed(predicate, "Predicate")) return evaluateSimplePredicate(predicate, record, known, model);
    return 0;
}

int evaluateCompoundPredicate(const DOM_Element& predicate, const float* record, const int* known,
                              const TreePredicateModel& model) {
    Compound op = compoundOf(predicate.getAttribute(DOMString("booleanOperator")));
    int result = compoundStart(op);
    for (DOM_Node child = predicate.getFirstChild(); !child.isNull(); child = child.getNextSibling()) {
        if (child.getNodeType() != DOM_Node::ELEMENT_NODE || isElementNamed(child, "Extension")) continue;
        if (foldChild(op, evaluatePredicate(DOM_Element(child), record, known, model), result)) break;
    }
    return result;
}

int evaluateSimplePredicate(const DOM_Element& predicate, const float* record, const int* known,
                            const TreePredicateModel& model) {
    DOMString field = predicate.getAttribute(DOMString("field"));
    int position = model.names != nullptr ? model.names->indexOf(field) : -1;
    if (position < 0) {
        refuse(8661, domToString(field, *model.document).c_str());
        return 1;
    }
    if (known[position] == 0) return 2;
    const TreeAttribute* attribute = (*model.attributes)[position];
    DOMString op = predicate.getAttribute(DOMString("operator"));
    int code = predicateOperatorCode(op);
    ZELString fieldName = domToString(field, *model.document);
    if (attribute->featureType == FEATURE_CATEGORICAL) {
        if (code != 0 && code != 1) {
            refuse(8650, fieldName.c_str(), domToString(op, *model.document).c_str());
            return 1;
        }
        const ValueDictionary* values = valueDictionaryOf(attribute);
        ZELString value = textOf(predicate, "value", model);
        int recordCode = static_cast<int>(record[position]);
        bool equal = values != nullptr && values->nameOf(recordCode) != nullptr &&
                     values->find(std::string_view(value.c_str(), value.length())) == recordCode;
        return (code == 0) == equal ? 1 : 0;
    }
    if (attribute->featureType == FEATURE_CONTINUOUS) {
        ZELString text = textOf(predicate, "value", model);
        int ok = 0;
        double value = text.asRealC(ok);
        if (!ok) {
            refuse(8663, fieldName.c_str(), text.c_str());
            refuse(8662, fieldName.c_str());
            return 1;
        }
        double x = static_cast<double>(record[position]);
        switch (code) {
            case 0: return x == value;
            case 1: return x != value;
            case 2: return x < value;
            case 3: return x <= value;
            case 4: return x > value;
            case 5: return x >= value;
            default:
                refuse(8647, fieldName.c_str(), domToString(op, *model.document).c_str());
                return 1;
        }
    }
    refuse(8662, fieldName.c_str());
    return 1;
}

int evaluateStoredPredicate(const void* data, const TreeNode& node, const float* record, const int* known) {
    if (node.predicate.isNull()) return -1;
    return evaluatePredicate(node.predicate, record, known, *static_cast<const TreePredicateModel*>(data));
}

short checkPredicate(const DOM_Element& predicate, const TreePredicateModel& model) {
    struct Item { DOM_Element element; int depth; };
    std::vector<Item> pending{{predicate, 1}};
    while (!pending.empty()) {
        Item item = pending.back();
        pending.pop_back();
        const DOM_Element& element = item.element;
        if (item.depth > maxTreeLevels) return refuse(8667, ZELString::fromInt(maxTreeLevels).c_str());
        if (isElementNamed(element, "True") || isElementNamed(element, "False")) continue;
        if (isElementNamed(element, "CompoundPredicate")) {
            DOMString op = element.getAttribute(DOMString("booleanOperator"));
            if (compoundOf(op) == Compound::Unknown)
                return refuse(8644, domToString(op, *model.document).c_str(), "CompoundPredicate");
            for (DOM_Node child = element.getFirstChild(); !child.isNull(); child = child.getNextSibling()) {
                if (child.getNodeType() != DOM_Node::ELEMENT_NODE || isElementNamed(child, "Extension")) continue;
                if (!isElementNamed(child, "True") && !isElementNamed(child, "False") &&
                    !isElementNamed(child, "Predicate") && !isElementNamed(child, "CompoundPredicate"))
                    return refuse(8645);
                pending.push_back({DOM_Element(child), item.depth + 1});
            }
            continue;
        }
        if (!isElementNamed(element, "Predicate")) return refuse(8645);
        DOMString field = element.getAttribute(DOMString("field"));
        ZELString fieldName = domToString(field, *model.document);
        int position = model.names != nullptr ? model.names->indexOf(field) : -1;
        if (position < 0) return refuse(8661, fieldName.c_str());
        const TreeAttribute* attribute = (*model.attributes)[position];
        DOMString op = element.getAttribute(DOMString("operator"));
        int code = predicateOperatorCode(op);
        if (attribute->featureType == FEATURE_CATEGORICAL) {
            if (code != 0 && code != 1)
                return refuse(8650, fieldName.c_str(), domToString(op, *model.document).c_str());
        } else if (attribute->featureType == FEATURE_CONTINUOUS) {
            if (code == 6) return refuse(8647, fieldName.c_str(), domToString(op, *model.document).c_str());
            ZELString text = textOf(element, "value", model);
            int ok = 0;
            text.asRealC(ok);
            if (!ok) {
                refuse(8663, fieldName.c_str(), text.c_str());
                return refuse(8662, fieldName.c_str());
            }
        } else {
            return refuse(8662, fieldName.c_str());
        }
    }
    return 0;
}

// ---- compiled predicates ------------------------------------------------------

namespace {

// A step that is no compound.
inline int compare(const TreePredicateProgram::Step& step, const float* record, const int* known) {
    using Kind = TreePredicateProgram::Kind;
    if (step.kind == Kind::Constant) return step.op;
    if (known[step.position] == 0) return 2;
    if (step.kind == Kind::Categorical) {
        // A category known at open keeps its code, so the record's code
        // names a category exactly when it equals it.
        bool equal = step.category >= 0 && static_cast<int>(record[step.position]) == step.category;
        return (step.op == 0) == equal ? 1 : 0;
    }
    double x = static_cast<double>(record[step.position]);
    switch (step.op) {
        case 0: return x == step.value;
        case 1: return x != step.value;
        case 2: return x < step.value;
        case 3: return x <= step.value;
        case 4: return x > step.value;
        default: return x >= step.value;
    }
}

}  // namespace

// Walks the compound's steps in prefix order with the open compounds on a
// stack of its own (add nests at most maxTreeLevels of them), so that deep
// nesting costs no frames of the caller's stack; a child that decides its
// compound skips the compound's remaining steps.
int TreePredicateProgram::runCompound(int32_t at, const float* record, const int* known) const {
    struct Open {
        int32_t end;       // the step after the compound's last descendant
        uint8_t op;        // its operator
        uint8_t result;    // its result so far
    };
    Open open[maxTreeLevels];
    int depth = 0;
    for (;;) {
        const Step& step = steps[static_cast<size_t>(at)];
        ++at;
        if (step.kind == Kind::Compound) {
            auto op = static_cast<Compound>(step.op);
            open[depth++] = {at + step.position, step.op, static_cast<uint8_t>(compoundStart(op))};
        } else {
            Open& parent = open[depth - 1];
            int result = parent.result;
            if (foldChild(static_cast<Compound>(parent.op), compare(step, record, known), result)) at = parent.end;
            parent.result = static_cast<uint8_t>(result);
        }
        // Compounds whose children are done give their result to their own.
        while (at == open[depth - 1].end) {
            const int result = open[--depth].result;
            if (depth == 0) return result;
            Open& parent = open[depth - 1];
            int folded = parent.result;
            if (foldChild(static_cast<Compound>(parent.op), result, folded)) at = parent.end;
            parent.result = static_cast<uint8_t>(folded);
        }
    }
}

int TreePredicateProgram::evaluate(int32_t start, const float* record, const int* known) const {
    const Step& step = steps[static_cast<size_t>(start)];
    return step.kind == Kind::Compound ? runCompound(start, record, known) : compare(step, record, known);
}

std::vector<TreePredicateProgram::Step> TreePredicateProgram::stepsOf(int32_t start) const {
    if (start < 0 || static_cast<size_t>(start) >= steps.size()) return {};
    const Step& first = steps[static_cast<size_t>(start)];
    size_t end = static_cast<size_t>(start) + 1 + (first.kind == Kind::Compound ? first.position : 0);
    return std::vector<Step>(steps.begin() + start, steps.begin() + static_cast<std::ptrdiff_t>(end));
}

int evaluateProgramPredicate(const void* data, const TreeNode& node, const float* record, const int* known) {
    if (node.predicateStart < 0) return -1;
    return static_cast<const TreePredicateProgram*>(data)->evaluate(node.predicateStart, record, known);
}
