// stored/zel_model_outline_reader.cc
#include "stored/zel_model_outline_reader.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <xercesc/sax2/Attributes.hpp>

namespace {

namespace xml = XERCES_CPP_NAMESPACE;

bool named(const XMLCh* qName, std::u16string_view name) { return qName && qName == name; }

// The attribute's value, present also when empty.
std::optional<std::u16string_view> view(const xml::Attributes& attributes, const char16_t* name) {
    // The parser's attribute storage is valid only during the startElement call, so a view of it
    // must be copied if it is to outlast the event.
    const XMLCh* value = attributes.getValue(name);
    if (!value) return std::nullopt;
    return std::u16string_view(value);
}

}  // namespace

ZELModelOutline::Text ZELModelOutlineReader::attribute(const xml::Attributes& attributes, const char16_t* name) {
    const std::optional<std::u16string_view> value = view(attributes, name);
    if (!value) return std::nullopt;
    // Charged before the copy is made and on top of the sum over all attributes in startElement: a
    // kept version "1.1" adds 3 units, 6 bytes. An absent attribute adds nothing.
    budget.charge(value->size() * sizeof(char16_t));
    return std::u16string(*value);
}

void ZELModelOutlineReader::startElement(const XMLCh*, const XMLCh*, const XMLCh* qName,
                                         const xml::Attributes& attributes) {
    // The DOM held every attribute of every element, defaults copied in:
    // what it could not hold within the parse's bound is refused here too.
    std::size_t units = 0;
    // The 1 stands for each value's terminator: values "a" and "bcd" make 2 + 4 = 6 units, 12
    // bytes.
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
        units += std::char_traits<char16_t>::length(attributes.getValue(i)) + 1;
    budget.charge(units * sizeof(char16_t));

    // The flag is set even when version is absent, so a later PMML element cannot supply one.
    if (!outline.hasPMML && named(qName, u"PMML")) {
        outline.hasPMML = true;
        outline.version = attribute(attributes, u"version");
    }
    switch (model) {
    case Model::beforeDictionary:
        if (named(qName, u"DataDictionary")) {
            outline.hasDictionary = true;
            // depth is still that of the DataDictionary itself here, as it grows only at the end
            // of this method; leave() waits for the same value to come back.
            dictionaryDepth = depth;
            model = Model::inDictionary;
        }
        break;
    case Model::inDictionary:
        if (named(qName, u"DataField")) {
            const std::optional<std::u16string_view> name = view(attributes, u"name");
            // Tested here as well as in zelOutlineAddDataField, so that a repeated name, which is
            // not kept, is not charged either.
            if (name && outline.dataFields.find(*name) == outline.dataFields.end()) {
                budget.charge(name->size() * sizeof(char16_t));
                zelOutlineAddDataField(outline, *name, view(attributes, u"optype"),
                                       view(attributes, u"x-isNumeric"), cnv);
            }
        }
        break;
    case Model::searching:
        // A sibling of the DataDictionary: the same depth, as anything deeper
        // lies inside an element or entity reference that came after it.
        if (depth == dictionaryDepth &&
            !zelOutlineSkipsBeforeModel(qName, std::char_traits<char16_t>::length(qName))) {
            outline.hasModel = true;
            outline.modelTag = qName;
            budget.charge(outline.modelTag.size() * sizeof(char16_t));
            outline.modelName = attribute(attributes, u"modelName");
            outline.modelType = attribute(attributes, u"modelType");
            outline.modelClass = attribute(attributes, u"modelClass");
            modelDepth = depth;
            model = Model::inModel;
        }
        break;
    case Model::inModel:
        if (!outline.predicted && named(qName, u"MiningField")) {
            const std::optional<std::u16string_view> usage = view(attributes, u"usageType");
            // A predicted MiningField without a name leaves predicted empty, so the next one is
            // still considered.
            if (usage && *usage == u"predicted") outline.predicted = attribute(attributes, u"name");
        }
        break;
    case Model::done:
        break;
    }
    // Raised in every state and only after the switch, whose comparisons need the element's own
    // depth; leave() takes it back once for each element or entity reference.
    ++depth;
}

void ZELModelOutlineReader::endElement(const XMLCh*, const XMLCh*, const XMLCh*) { leave(); }

void ZELModelOutlineReader::startEntity(const XMLCh*) { ++depth; }

void ZELModelOutlineReader::endEntity(const XMLCh*) { leave(); }

// With PMML at depth 0 and the DataDictionary at 1, a DataField inside runs from 2 to 3 and back
// to 2, which changes nothing. The dictionary's end brings 1 and starts the search, in which the
// next sibling again starts at 1. If PMML ends first, depth falls to 0 and the search is over.
void ZELModelOutlineReader::leave() {
    --depth;
    if (model == Model::inDictionary && depth == dictionaryDepth) {
        model = Model::searching;
    } else if (model == Model::searching && depth < dictionaryDepth) {
        model = Model::done;   // the DataDictionary's parent ended: no model element
    } else if (model == Model::inModel && depth == modelDepth) {
        model = Model::done;
    }
}
