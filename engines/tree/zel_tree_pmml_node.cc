// engines/tree/zel_tree_pmml_node.cc
// The distributions and the stored predicate of nodes read from PMML (the
// reading itself: zel_tree_model_reader.h).
#include "engines/tree/zel_tree_node.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"

namespace {

short refuse(long number, const char* arg1 = nullptr, const char* arg2 = nullptr, const char* arg3 = nullptr) {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, number, arg1, arg2, arg3);
    return -2;
}

}  // namespace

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
