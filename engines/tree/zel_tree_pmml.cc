// engines/tree/zel_tree_pmml.cc
// Reading a PMML TreeModel into a classifier.
#include <vector>

#include "engines/tree/zel_tree_classifier.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_result.h"

namespace {

short refuse(long number, const char* arg1 = nullptr) {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, number, arg1);
    return -2;
}

std::vector<DOM_Element> elementsNamed(const ZELDOMDocument& document, const char* tag) {
    return elementsNamed(document.getDOMDocument(), DOMString(tag));
}

ZELString attributeText(const DOM_Node& element, const XMLCh* name, const ZELDOMDocument& document) {
    return domToString(getAttributeText(element, name), document);
}

}  // namespace

int TreeClassifier::readApplication(const ZELDOMDocument& document) {
    std::vector<DOM_Element> applications = elementsNamed(document, "Application");
    predicateMode = 1;
    if (!applications.empty()) {
        ZELString name = attributeText(applications[0], u"name", document);
        if (name == pmmlApplicationName) predicateMode = 0;
    }
    return predicateMode;
}

short TreeClassifier::readSchema(const ZELDOMDocument& document) {
    struct Entry { ZELString name; bool continuous; };
    std::vector<Entry> dataFields;
    for (const DOM_Element& field : elementsNamed(document, "DataField")) {
        ZELString name = attributeText(field, u"name", document);
        ZELString optype = attributeText(field, u"optype", document);
        if (optype == "continuous") {
            dataFields.push_back({name, true});
        } else if (optype == "ordinal" || optype == "categorical") {
            dataFields.push_back({name, false});
        } else {
            ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8657, name.c_str(), optype.c_str());
            return -2;
        }
    }
    short status = 0;
    std::unique_ptr<TreeAttribute> classAttribute;
    for (const DOM_Element& miningField : elementsNamed(document, "MiningField")) {
        ZELString name = attributeText(miningField, u"name", document);
        bool predicted = attributeText(miningField, u"usageType", document) == "predicted";
        if (predicted && classAttribute) return refuse(8652);
        const Entry* entry = nullptr;
        for (const Entry& e : dataFields)
            if (e.name == name) {
                entry = &e;
                break;
            }
        if (entry == nullptr) {
            refuse(8664, name.c_str());
            status = -2;
            continue;
        }
        if (status != 0) continue;
        if (predicted) {
            classificationTree = !entry->continuous;
            if (entry->continuous) classAttribute = std::make_unique<TreeAttribute>(name, FEATURE_REGRESSION);
            else classAttribute = std::make_unique<CategoricalTreeAttribute>(name, FEATURE_CLASSIFICATION);
        } else if (entry->continuous) {
            addAttribute(std::make_unique<TreeAttribute>(name, FEATURE_CONTINUOUS));
        } else {
            addAttribute(std::make_unique<CategoricalTreeAttribute>(name, FEATURE_CATEGORICAL));
        }
    }
    if (status != 0) return status;
    for (int i = 0; i < attributes.size(); ++i) {
        attributes[i]->index = i;
        attributes[i]->column = i;
        attributes[i]->weight = 1.0f;
    }
    if (!classAttribute) return refuse(8659);
    featureCount = attributes.size();
    TreeAttribute* label = addAttribute(std::move(classAttribute));
    label->column = featureCount;
    if (predicateMode == 1) {
        attributeNames = std::make_unique<NameList>(DOMString(""), attributes.size());
        for (int i = 0; i < attributes.size(); ++i)
            attributeNames->add(stringToDom(attributes[i]->name, document));
    }
    return 0;
}

short TreeClassifier::readPredicateValues(const ZELDOMDocument& document) {
    if (predicateMode != 1) return 0;
    for (const DOM_Element& predicate : elementsNamed(document, "Predicate")) {
        DOMString field = getAttributeText(predicate, u"field");
        int position = attributeNames->indexOf(field);
        if (position < 0) return refuse(8665, domToString(field, document).c_str());
        if (attributes[position]->featureType == FEATURE_CATEGORICAL) {
            ZELString value = attributeText(predicate, u"value", document);
            valueDictionaryOf(attributes[position])->lookupOrAdd(std::string_view(value.c_str(), value.length()), false);
        }
    }
    return 0;
}

short TreeClassifier::readReserved(const ZELDOMDocument&) { return 0; }

short TreeClassifier::readClassLabels(const ZELDOMDocument& document) {
    if (!classificationTree) {
        classCount = 1;
        return 0;
    }
    ValueDictionary& classes = *valueDictionaryOf(attributes[featureCount]);
    addAttributeValues(classes, document, "Node", "score");
    addAttributeValues(classes, document, "ScoreDistribution", "value");
    classCount = classes.entryCount();
    return 0;
}

short TreeClassifier::initCostMatrix() {
    int n = classCount > 0 ? classCount : 1;
    costMatrix = std::make_unique<Matrix>(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) costMatrix->element(j, i) = i == j ? 0.0 : 1.0;
    return 0;
}

short TreeClassifier::readPMML(const ZELDOMDocument& document, int32_t* confidenceFlag) {
    readApplication(document);
    short status = readSchema(document);
    if (status == 0 && predicateMode == 1) status = readPredicateValues(document);
    if (status == 0) status = readReserved(document);
    if (status == 0) status = readClassLabels(document);
    initCostMatrix();
    if (status != 0) return status;

    root = std::make_unique<TreeNode>(classCount, featureCount);
    DOM_Element model = findChildElement(document.getDOMDocumentElement(), DOMString("TreeModel"));
    DOM_Element rootElement = findChildElement(model, DOMString("Node"));
    DOM_Element firstChild = findChildElement(rootElement, DOMString("Node"));
    TreeReadContext context;
    context.attributes = &attributes;
    context.document = &document;
    context.predicateMode = predicateMode;
    context.confidenceFlag = confidenceFlag;
    context.classes = classificationTree ? valueDictionaryOf(attributes[featureCount]) : nullptr;
    if (root->readPMML(rootElement, firstChild, false, false, context) != 0) return refuse(8660);

    if (predicateMode == 1) {
        predicateModel.attributes = &attributes;
        predicateModel.names = attributeNames.get();
        predicateModel.document = &document;
        evaluator = evaluateStoredPredicate;
        evaluatorData = &predicateModel;
        std::vector<const TreeNode*> pending{root.get()};
        while (!pending.empty()) {
            const TreeNode* node = pending.back();
            pending.pop_back();
            if (!node->predicate.isNull() && checkPredicate(node->predicate, predicateModel) != 0) return refuse(8660);
            for (int i = 0; i < 2; ++i)
                if (node->child(i) != nullptr) pending.push_back(node->child(i));
        }
    }
    prepareScoring();
    return 0;
}
