// engines/tree/zel_tree_model_reader.h
// Reading a PMML TreeModel into a classifier, written once over a source of
// the document's elements: the DOM (zel_tree_pmml.cc) or the elements that a
// streaming parse keeps (zel_tree_stream_reader.h). Both roads run the same
// steps in the same order and so build the same model.
//
// A Source provides:
//   using Element;                                copyable, with a null state
//   bool isNull(const Element&) const;
//   Element root() const;                         the document element
//   Element child(const Element&, TreeTag) const; first child element with the tag
//   Element next(const Element&) const;           next sibling element with its own tag
//   ZELString text(const Element&, TreeName) const;   the attribute's value narrowed
//       with the document's converter; empty when absent or for a null element
//   bool equals(const Element&, TreeName, const char16_t*) const;  the value's UTF-16 text
//   void forEach(TreeTag, F) const;               F(Element) per element with the
//                                                 tag anywhere, in document order
//   short refuse(long number, const char*, const char*, const char*) const;
//       -2, after the numbered message where the source reports
//   short storePredicate(TreeNode&, const Element&) const;   generic predicate mode
// and, for compiling predicates (zel_tree_predicate.h):
//   TreeTag tagOf(const Element&) const;          Other for a tag not listed
//   Element firstElement(const Element&) const;   first child element of any tag
//   Element nextElement(const Element&) const;    next sibling element of any tag
#ifndef ZEL_TREE_MODEL_READER_H
#define ZEL_TREE_MODEL_READER_H

#include <climits>
#include <memory>
#include <string_view>
#include <vector>

#include "engines/tree/zel_tree_classifier.h"
#include "engines/tree/zel_tree_tags.h"
#include "kernel/foundation/zel_c_locale.h"
#include "kernel/results/zel_result.h"

// recordCount read as atoi reads it (leading white space, a sign, digits;
// "12.0" gives 12), but refused without digits or outside 0..INT_MAX.
inline bool readTreeRecordCount(const char* text, int& count) {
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

template <class Source>
class TreeModelReader {
public:
    using Element = typename Source::Element;

    TreeModelReader(const Source& source, TreeClassifier& classifier) : source(source), c(classifier) {}

    // Sets the classifier's predicate mode from the first Application.
    int readApplication() {
        c.predicateMode = 1;
        bool first = true;
        source.forEach(TreeTag::Application, [&](const Element& application) {
            if (first && source.text(application, TreeName::name) == pmmlApplicationName) c.predicateMode = 0;
            first = false;
        });
        return c.predicateMode;
    }

    // The attributes from the data dictionary and the mining schema.
    short readSchema() {
        struct Entry { ZELString name; bool continuous; };
        std::vector<Entry> dataFields;
        short status = 0;
        source.forEach(TreeTag::DataField, [&](const Element& field) {
            if (status != 0) return;
            ZELString name = source.text(field, TreeName::name);
            ZELString optype = source.text(field, TreeName::optype);
            if (optype == "continuous") {
                dataFields.push_back({name, true});
            } else if (optype == "ordinal" || optype == "categorical") {
                dataFields.push_back({name, false});
            } else {
                status = source.refuse(8657, name.c_str(), optype.c_str(), nullptr);
            }
        });
        if (status != 0) return status;
        std::unique_ptr<TreeAttribute> classAttribute;
        bool twoPredicted = false;
        source.forEach(TreeTag::MiningField, [&](const Element& miningField) {
            if (twoPredicted) return;
            ZELString name = source.text(miningField, TreeName::name);
            bool predicted = source.text(miningField, TreeName::usageType) == "predicted";
            if (predicted && classAttribute) {
                twoPredicted = true;
                return;
            }
            const Entry* entry = nullptr;
            for (const Entry& e : dataFields)
                if (e.name == name) {
                    entry = &e;
                    break;
                }
            if (entry == nullptr) {
                status = source.refuse(8664, name.c_str(), nullptr, nullptr);
                return;
            }
            if (status != 0) return;
            if (predicted) {
                c.classificationTree = !entry->continuous;
                if (entry->continuous) classAttribute = std::make_unique<TreeAttribute>(name, FEATURE_REGRESSION);
                else classAttribute = std::make_unique<CategoricalTreeAttribute>(name, FEATURE_CLASSIFICATION);
            } else if (entry->continuous) {
                c.addAttribute(std::make_unique<TreeAttribute>(name, FEATURE_CONTINUOUS));
            } else {
                c.addAttribute(std::make_unique<CategoricalTreeAttribute>(name, FEATURE_CATEGORICAL));
            }
        });
        if (twoPredicted) return source.refuse(8652, nullptr, nullptr, nullptr);
        if (status != 0) return status;
        for (int i = 0; i < c.attributes.size(); ++i) {
            c.attributes[i]->index = i;
            c.attributes[i]->column = i;
            c.attributes[i]->weight = 1.0f;
        }
        if (!classAttribute) return source.refuse(8659, nullptr, nullptr, nullptr);
        c.featureCount = c.attributes.size();
        TreeAttribute* label = c.addAttribute(std::move(classAttribute));
        label->column = c.featureCount;
        return 0;
    }

    // Generic predicate mode: every Predicate element's field must name an
    // attribute (position(element) gives its position, or -1: refused with
    // 8665); the values of those on categorical attributes join their
    // dictionaries, in document order.
    template <class Position>
    short readPredicateValues(Position position) {
        short status = 0;
        source.forEach(TreeTag::Predicate, [&](const Element& predicate) {
            if (status != 0) return;
            int at = position(predicate);
            if (at < 0) {
                status = source.refuse(8665, source.text(predicate, TreeName::field).c_str(), nullptr, nullptr);
                return;
            }
            if (c.attributes[at]->featureType != FEATURE_CATEGORICAL) return;
            ZELString value = source.text(predicate, TreeName::value);
            valueDictionaryOf(c.attributes[at])->lookupOrAdd(std::string_view(value.c_str(), value.length()), false);
        });
        return status;
    }

    // The class labels: every Node's score, then every ScoreDistribution's
    // value, in document order.
    void readClassLabels() {
        if (!c.classificationTree) {
            c.classCount = 1;
            return;
        }
        ValueDictionary& classes = *valueDictionaryOf(c.attributes[c.featureCount]);
        addValues(classes, TreeTag::Node, TreeName::score);
        addValues(classes, TreeTag::ScoreDistribution, TreeName::value);
        c.classCount = classes.entryCount();
    }

    // The tree below the TreeModel's first Node: 0, or -2 after 8654, 8656,
    // 8667, 8668 and those of the distributions and predicates.
    short readNodes(const TreeReadContext& context) {
        Element model = source.child(source.root(), TreeTag::TreeModel);
        Element rootElement = source.child(model, TreeTag::Node);
        Element firstChild = source.child(rootElement, TreeTag::Node);
        return readNode(*c.root, rootElement, firstChild, context);
    }

private:
    void addValues(ValueDictionary& dictionary, TreeTag tag, TreeName name) {
        source.forEach(tag, [&](const Element& element) {
            ZELString value = source.text(element, name);
            if (!value.empty()) dictionary.lookupOrAdd(std::string_view(value.c_str(), value.length()), false);
        });
    }

    short readNode(TreeNode& top, const Element& element, const Element& firstChild, const TreeReadContext& context) {
        struct Item {
            TreeNode* node;
            Element element;
            Element firstChild;
            bool isFirstChild;
            bool complement;
        };
        std::vector<Item> pending{{&top, element, firstChild, false, false}};
        while (!pending.empty()) {
            Item item = std::move(pending.back());
            pending.pop_back();
            TreeNode* node = item.node;
            ZELString score = source.text(item.element, TreeName::score);
            if (score.empty()) return source.refuse(8654, nullptr, nullptr, nullptr);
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
                Element distributionElement = source.child(item.element, TreeTag::ScoreDistribution);
                if (!source.isNull(distributionElement)) {
                    status = readScoreDistribution(*node, distributionElement, score, context);
                } else {
                    if (context.confidenceFlag != nullptr) *context.confidenceFlag = 0;
                    node->setSingleClassDistribution(score, *context.classes);
                }
            }
            // A failed distribution fails the node even where the predicate
            // step below succeeds.
            if (status != 0) return status;
            if (item.isFirstChild && node->parent != nullptr) {
                status = context.predicateMode == 1 ? source.storePredicate(*node->parent, item.element)
                                                    : convertPredicate(*node->parent, item.element, context);
            }
            if (status != 0) return status;
            if (source.isNull(item.firstChild)) {
                node->childCount = 0;
                continue;
            }
            Element second = source.next(item.firstChild);
            if (source.isNull(second)) return source.refuse(8656, nullptr, nullptr, nullptr);
            if (node->depth + 1 >= maxTreeLevels)
                return source.refuse(8667, ZELString::fromInt(maxTreeLevels).c_str(), nullptr, nullptr);
            node->setChild(0, std::make_unique<TreeNode>(node->classCount, node->classPosition));
            node->setChild(1, std::make_unique<TreeNode>(node->classCount, node->classPosition));
            if (source.isNull(source.next(second))) {
                pending.push_back({node->child(1), second, source.child(second, TreeTag::Node), false, false});
            } else {
                pending.push_back({node->child(1), item.element, second, false, true});
            }
            pending.push_back(
                {node->child(0), item.firstChild, source.child(item.firstChild, TreeTag::Node), true, false});
        }
        return 0;
    }

    short readScoreDistribution(TreeNode& node, const Element& first, const ZELString& score,
                                const TreeReadContext& context) {
        if (source.isNull(first)) return source.refuse(8653, nullptr, nullptr, nullptr);
        for (int i = 0; i < node.classCount; ++i) {
            node.counts[i] = 0;
            node.distribution[i] = 0;
            node.seen[i] = 1;
        }
        for (Element entry = first; !source.isNull(entry); entry = source.next(entry)) {
            ZELString value = source.text(entry, TreeName::value);
            ZELString recordCount = source.text(entry, TreeName::recordCount);
            int index = value.empty() ? -1 : context.classes->find(std::string_view(value.c_str(), value.length()));
            int count = 0;
            if (index < 0 || index >= node.classCount || !readTreeRecordCount(recordCount.c_str(), count))
                return source.refuse(8668, score.c_str(), value.c_str(), recordCount.c_str());
            node.distribution[index] = count;
        }
        return 0;
    }

    // Split mode: turns the first child's predicate into the node's split.
    short convertPredicate(TreeNode& node, const Element& childElement, const TreeReadContext& context) {
        Element first;
        Element compound = source.child(childElement, TreeTag::CompoundPredicate);
        if (!source.isNull(compound)) {
            if (!source.equals(compound, TreeName::booleanOperator, u"or"))
                return source.refuse(8644, source.text(compound, TreeName::booleanOperator).c_str(),
                                     "CompoundPredicate", nullptr);
            first = source.child(compound, TreeTag::Predicate);
        } else {
            first = source.child(childElement, TreeTag::Predicate);
        }
        if (source.isNull(first)) return source.refuse(8645, nullptr, nullptr, nullptr);
        ZELString field = source.text(first, TreeName::field);
        int position = -1;
        if (findAttributeByName(*context.attributes, field, position) != 0)
            return source.refuse(8405, field.c_str(), "2", nullptr);
        TreeAttribute* attribute = (*context.attributes)[position];
        if (attribute->featureType == FEATURE_CONTINUOUS) {
            if (!source.isNull(source.next(first))) return source.refuse(8646, field.c_str(), "Predicate", nullptr);
            if (!source.equals(first, TreeName::op, u"lessThan"))
                return source.refuse(8647, field.c_str(), source.text(first, TreeName::op).c_str(), nullptr);
            ZELString text = source.text(first, TreeName::value);
            int ok = 0;
            double threshold = text.asRealC(ok);
            if (!ok) return source.refuse(8648, field.c_str(), text.c_str(), nullptr);
            node.split = std::make_unique<SplitCondition>(attribute, static_cast<float>(threshold), 0.0);
            return 0;
        }
        if (attribute->featureType == FEATURE_CATEGORICAL) {
            ValueDictionary* values = valueDictionaryOf(attribute);
            Set set(20);
            for (Element p = first; !source.isNull(p); p = source.next(p)) {
                ZELString other = source.text(p, TreeName::field);
                if (!(other == field)) return source.refuse(8649, field.c_str(), other.c_str(), nullptr);
                if (!source.equals(p, TreeName::op, u"equal"))
                    return source.refuse(8650, field.c_str(), source.text(p, TreeName::op).c_str(), nullptr);
                ZELString value = source.text(p, TreeName::value);
                set.append(values->lookupOrAdd(std::string_view(value.c_str(), value.length()), false));
            }
            node.split = std::make_unique<SplitCondition>(attribute, set, 0.0);
            return 0;
        }
        // A test on the class attribute (or any other kind) cannot route records.
        return source.refuse(8662, field.c_str(), nullptr, nullptr);
    }

    const Source& source;
    TreeClassifier& c;
};

#endif
