// udf/zel_model_outline_reader.cc
#include "udf/zel_model_outline_reader.h"

#include <string_view>

#include <xercesc/sax2/Attributes.hpp>

namespace {

namespace xml = XERCES_CPP_NAMESPACE;

// Follows one SAX2 parse as a small state machine and copies the few attributes that the outline
// needs. The states run forward: wait for the DataDictionary, collect its DataFields, look for the
// model element beside it, then look inside that element for the predicted MiningField. Start
// events test against the current depth and then raise it; end events lower it in leave(), which
// also moves the state on when an element closes.
bool named(const XMLCh* qName, std::u16string_view name) { return qName && qName == name; }

// The attribute's value, present also when empty.
ZELModelOutline::Text attribute(const xml::Attributes& attributes, const char16_t* name) {
    const XMLCh* value = attributes.getValue(name);
    if (!value) return std::nullopt;
    return std::u16string(value);
}

}  // namespace

void ZELModelOutlineReader::startElement(const XMLCh*, const XMLCh*, const XMLCh* qName,
                                         const xml::Attributes& attributes) {
    // hasPMML guards the version: a second PMML element cannot overwrite the first one's.
    if (!outline.hasPMML && named(qName, u"PMML")) {
        outline.hasPMML = true;
        outline.version = attribute(attributes, u"version");
    }
    switch (model) {
    case Model::beforeDictionary:
        if (named(qName, u"DataDictionary")) {
            outline.hasDictionary = true;
            // Depth is taken before the increment below, so it counts what is open around the
            // element. With PMML as the root and the dictionary directly inside, it is 1.
            dictionaryDepth = depth;
            model = Model::inDictionary;
        }
        break;
    case Model::inDictionary:
        if (named(qName, u"DataField")) {
            ZELModelOutline::Text name = attribute(attributes, u"name");
            // A DataField without a name is dropped, as the predicted field is looked up by name.
            if (name) {
                outline.dataFields.push_back({std::move(*name), attribute(attributes, u"optype"),
                                              attribute(attributes, u"x-isNumeric")});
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
            outline.modelName = attribute(attributes, u"modelName");
            outline.modelType = attribute(attributes, u"modelType");
            outline.modelClass = attribute(attributes, u"modelClass");
            modelDepth = depth;
            model = Model::inModel;
        }
        break;
    case Model::inModel:
        // Once a predicted name is stored, later fields are ignored. A predicted field that has no
        // name attribute leaves the search open for the next one.
        if (!outline.predicted && named(qName, u"MiningField")) {
            ZELModelOutline::Text usage = attribute(attributes, u"usageType");
            if (usage && *usage == u"predicted") outline.predicted = attribute(attributes, u"name");
        }
        break;
    case Model::done:
        break;
    }
    ++depth;
}

void ZELModelOutlineReader::endElement(const XMLCh*, const XMLCh*, const XMLCh*) { leave(); }

void ZELModelOutlineReader::startEntity(const XMLCh*) { ++depth; }

void ZELModelOutlineReader::endEntity(const XMLCh*) { leave(); }

void ZELModelOutlineReader::leave() {
    // Lowered first, so that the depth equals the value stored at the matching start. With
    // dictionaryDepth 1, the dictionary's end gives 1 and starts the search; the end of PMML gives
    // 0 and stops it.
    --depth;
    if (model == Model::inDictionary && depth == dictionaryDepth) {
        model = Model::searching;
    } else if (model == Model::searching && depth < dictionaryDepth) {
        model = Model::done;   // the DataDictionary's parent ended: no model element
    } else if (model == Model::inModel && depth == modelDepth) {
        model = Model::done;
    }
}
