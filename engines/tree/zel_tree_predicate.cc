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
    int result = op == Compound::And ? 1 : (op == Compound::Cascade ? 2 : 0);
    for (DOM_Node child = predicate.getFirstChild(); !child.isNull(); child = child.getNextSibling()) {
        if (child.getNodeType() != DOM_Node::ELEMENT_NODE || isElementNamed(child, "Extension")) continue;
        int r = evaluatePredicate(DOM_Element(child), record, known, model);
        switch (op) {
            case Compound::And:
                if (r == 0) return 0;
                result = r > result ? r : result;
                break;
            case Compound::Xor:
                if (r == 2) return 2;
                result ^= r;
                break;
            case Compound::Cascade:
                if (r == 0 || r == 1) return r;
                break;
            default:
                if (r == 1) return 1;
                result = r > result ? r : result;
                break;
        }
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

int evaluateStoredPredicate(const void* data, const DOM_Element& predicate, const float* record,
                            const int* known) {
    return evaluatePredicate(predicate, record, known, *static_cast<const TreePredicateModel*>(data));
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
