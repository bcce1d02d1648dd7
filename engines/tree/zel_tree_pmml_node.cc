// engines/tree/zel_tree_pmml_node.cc
// Reading PMML Node elements into tree nodes.
#include <climits>
#include <vector>

#include "engines/tree/zel_tree_node.h"
#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"

namespace {

const DOMString& nodeTag() {
    static const DOMString tag("Node");
    return tag;
}

const DOMString& scoreDistributionTag() {
    static const DOMString tag("ScoreDistribution");
    return tag;
}

short refuse(long number, const char* arg1 = nullptr, const char* arg2 = nullptr, const char* arg3 = nullptr) {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, number, arg1, arg2, arg3);
    return -2;
}

ZELString attributeText(const DOM_Node& element, const XMLCh* name, const ZELDOMDocument& document) {
    return domToString(getAttributeText(element, name), document);
}

// recordCount read as atoi reads it (leading white space, a sign, digits;
// "12.0" gives 12), but refused without digits or outside 0..INT_MAX.
bool readRecordCount(const char* text, int& count) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) return false;
    }
    if (negative && value != 0) return false;
    count = static_cast<int>(value);
    return true;
}

}  // namespace

short TreeNode::readScoreDistribution(const DOM_Node& first, const ZELString& score,
                                      const TreeReadContext& context) {
    if (first.getNodeType() != DOM_Node::ELEMENT_NODE) return refuse(8653);
    for (int i = 0; i < classCount; ++i) {
        counts[i] = 0;
        distribution[i] = 0;
        seen[i] = 1;
    }
    for (DOM_Element entry(first); !entry.isNull(); entry = findNextSibling(entry)) {
        ZELString value = attributeText(entry, u"value", *context.document);
        ZELString recordCount = attributeText(entry, u"recordCount", *context.document);
        int index = value.empty() ? -1 : context.classes->find(std::string_view(value.c_str(), value.length()));
        int count = 0;
        if (index < 0 || index >= classCount || !readRecordCount(recordCount.c_str(), count))
            return refuse(8668, score.c_str(), value.c_str(), recordCount.c_str());
        distribution[index] = count;
    }
    return 0;
}

void TreeNode::setSingleClassDistribution(const ZELString& score, ValueDictionary& classes) {
    for (int i = 0; i < classCount; ++i) {
        counts[i] = 0;
        distribution[i] = 0;
        seen[i] = 1;
    }
    int index = classes.find(std::string_view(score.c_str(), score.length()));
    if (index >= 0 && index < classCount) distribution[index] = 1;
}

short TreeNode::setComplementDistribution() {
    if (parent == nullptr) return refuse(8642);
    TreeNode* first = parent->child(0);
    if (first == nullptr) return refuse(8643);
    for (int i = 0; i < classCount; ++i) {
        counts[i] = 0;
        int rest = parent->distribution[i] - first->distribution[i];
        distribution[i] = rest > 0 ? rest : 0;
        seen[i] = 1;
    }
    return 0;
}

short TreeNode::storePredicate(const DOM_Element& childElement) {
    for (const char* kind : {"CompoundPredicate", "Predicate", "True", "False"}) {
        DOM_Element found = findChildElement(childElement, DOMString(kind));
        if (!found.isNull()) {
            predicate = found;
            return 0;
        }
    }
    return refuse(8645);
}

short TreeNode::convertPredicate(const DOM_Element& childElement, const TreeReadContext& context) {
    const ZELDOMDocument& document = *context.document;
    DOM_Element first;
    DOM_Element compound = findChildElement(childElement, DOMString("CompoundPredicate"));
    if (!compound.isNull()) {
        DOMString op = compound.getAttribute(DOMString("booleanOperator"));
        if (!op.equals(DOMString("or")))
            return refuse(8644, domToString(op, document).c_str(), "CompoundPredicate");
        first = findChildElement(compound, DOMString("Predicate"));
    } else {
        first = findChildElement(childElement, DOMString("Predicate"));
    }
    if (first.isNull()) return refuse(8645);
    ZELString field = attributeText(first, u"field", document);
    int position = -1;
    if (findAttributeByName(*context.attributes, field, position) != 0) return refuse(8405, field.c_str(), "2");
    TreeAttribute* attribute = (*context.attributes)[position];
    if (attribute->featureType == FEATURE_CONTINUOUS) {
        if (!findNextSibling(first).isNull()) return refuse(8646, field.c_str(), "Predicate");
        DOMString op = first.getAttribute(DOMString("operator"));
        if (!op.equals(DOMString("lessThan"))) return refuse(8647, field.c_str(), domToString(op, document).c_str());
        ZELString text = attributeText(first, u"value", document);
        int ok = 0;
        double threshold = text.asRealC(ok);
        if (!ok) return refuse(8648, field.c_str(), text.c_str());
        split = std::make_unique<SplitCondition>(attribute, static_cast<float>(threshold), 0.0);
        return 0;
    }
    if (attribute->featureType == FEATURE_CATEGORICAL) {
        ValueDictionary* values = valueDictionaryOf(attribute);
        Set set(20);
        for (DOM_Element p = first; !p.isNull(); p = findNextSibling(p)) {
            ZELString other = attributeText(p, u"field", document);
            if (!(other == field)) return refuse(8649, field.c_str(), other.c_str());
            DOMString op = p.getAttribute(DOMString("operator"));
            if (!op.equals(DOMString("equal"))) return refuse(8650, field.c_str(), domToString(op, document).c_str());
            ZELString value = attributeText(p, u"value", document);
            set.append(values->lookupOrAdd(std::string_view(value.c_str(), value.length()), false));
        }
        split = std::make_unique<SplitCondition>(attribute, set, 0.0);
        return 0;
    }
    // A test on the class attribute (or any other kind) cannot route records.
    return refuse(8662, field.c_str());
}

short TreeNode::readPMML(const DOM_Element& element, const DOM_Element& firstChild, bool isFirstChild,
                         bool complement, const TreeReadContext& context) {
    struct Item {
        TreeNode* node;
        DOM_Element element;
        DOM_Element firstChild;
        bool isFirstChild;
        bool complement;
    };
    const ZELDOMDocument& document = *context.document;
    std::vector<Item> pending{{this, element, firstChild, isFirstChild, complement}};
    while (!pending.empty()) {
        Item item = std::move(pending.back());
        pending.pop_back();
        TreeNode* node = item.node;
        ZELString score = attributeText(item.element, u"score", document);
        if (score.empty()) return refuse(8654);
        if (context.classes != nullptr) {
            node->label = static_cast<float>(
                context.classes->lookupOrAdd(std::string_view(score.c_str(), score.length()), false));
        } else {
            node->label = static_cast<float>(zelStrtodC(score.c_str(), nullptr));
        }
        node->records = 0;
        short status = 0;
        if (context.classes == nullptr) {
            node->sum = 0.0;
            node->sumOfSquares = 0.0;
        } else if (item.complement) {
            status = node->setComplementDistribution();
        } else {
            DOM_Element distributionElement = findChildElement(item.element, scoreDistributionTag());
            if (!distributionElement.isNull()) {
                status = node->readScoreDistribution(distributionElement, score, context);
            } else {
                if (context.confidenceFlag != nullptr) *context.confidenceFlag = 0;
                node->setSingleClassDistribution(score, *context.classes);
            }
        }
        // A failed distribution fails the node even where the predicate
        // step below succeeds.
        if (status != 0) return status;
        if (item.isFirstChild && node->parent != nullptr) {
            status = context.predicateMode == 1 ? node->parent->storePredicate(item.element)
                                                : node->parent->convertPredicate(item.element, context);
        }
        if (status != 0) return status;
        if (item.firstChild.isNull()) {
            node->childCount = 0;
            continue;
        }
        DOM_Element second = findNextSibling(item.firstChild);
        if (second.isNull()) return refuse(8656);
        if (node->depth + 1 >= maxTreeLevels) return refuse(8667, ZELString::fromInt(maxTreeLevels).c_str());
        node->setChild(0, std::make_unique<TreeNode>(node->classCount, node->classPosition));
        node->setChild(1, std::make_unique<TreeNode>(node->classCount, node->classPosition));
        if (findNextSibling(second).isNull()) {
            pending.push_back({node->child(1), second, findChildElement(second, nodeTag()), false, false});
        } else {
            pending.push_back({node->child(1), item.element, second, false, true});
        }
        pending.push_back({node->child(0), item.firstChild, findChildElement(item.firstChild, nodeTag()), true, false});
    }
    return 0;
}
