// engines/predict/zel_regression_pmml_reader.cc
// ZELRegressionDocument::readPMML and the document's life; the writer is in
// zel_regression_pmml_writer.cc.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engines/predict/zel_regression_document.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_pmml_texts.h"
#include "statres/zel_pmml_extension.h"

namespace {

// The elements of that tag name anywhere in the document, in document
// order; at most limit of them.
std::vector<DOM_Element> elementsNamed(const ZELDOMDocument& doc, const char* name, size_t limit = SIZE_MAX) {
    // The temporary DOMString lives until the end of the full expression, so its buffer is valid
    // for the whole search.
    return zelElementsNamed(doc.getDOMDocument(), DOMString(name).rawBuffer(), limit);
}

// The one element of that name; 7508 (no such element) or 7510 (more than
// one) with the name.
short uniqueElement(const ZELDOMDocument& doc, const char* name, DOM_Node& element) {
    // A limit of 2 is enough to tell none, one and several apart without collecting every match.
    std::vector<DOM_Element> list = elementsNamed(doc, name, 2);
    if (list.empty()) return ZELMsg::exception(-2, ZEL_KERNEL, 7508, name);
    if (list.size() > 1) return ZELMsg::exception(-2, ZEL_KERNEL, 7510, name);
    element = list[0];
    return 0;
}

// An attribute that is missing or not valid: 7509 with the element's and the
// attribute's name, or for an attribute of the statistics extension (no
// element named) 7500 with the attribute's name.
short missingAttribute(const char* element, const char* name) {
    // A null element name is the callers' sign for the statistics extension, whose message carries
    // the attribute's name alone.
    if (element == nullptr) return zelPMMLExtensionMissing(name);
    return ZELMsg::exception(-2, ZEL_KERNEL, 7509, element, name);
}

// A required text attribute of the named element; 7509 when absent.
short requiredText(const ZELDOMDocument& doc, const DOM_Node& element, const char* elementName, const char* name,
                   ZELString& value) {
    if (doc.getAttributeValue(element, name, value) != 0) return missingAttribute(elementName, name);
    return 0;
}

// A required whole number of the named element (null: of the statistics
// extension); missingAttribute when absent or not a number.
short requiredLong(const ZELDOMDocument& doc, const DOM_Node& element, const char* elementName, const char* name,
                   long& value) {
    // The number is parsed into a local first, so value changes only when 0 is returned.
    ZELString text;
    if (doc.getAttributeValue(element, name, text) != 0) return missingAttribute(elementName, name);
    int ok = 0;
    long read = text.asInteger(ok);
    if (!ok) return missingAttribute(elementName, name);
    value = read;
    return 0;
}

// An optional real: true and the value when present and a number.
bool optionalReal(const ZELDOMDocument& doc, const DOM_Node& element, const char* name, double& value) {
    ZELString text;
    if (doc.getAttributeValue(element, name, text) != 0) return false;
    int ok = 0;
    double read = text.asRealC(ok);
    if (!ok) return false;
    value = read;
    return true;
}

// The DataFields of the dictionary, read once for all the terms: each one's
// name (or none) and x-significance (1.0 when absent or not a number).
class DataFieldSignificances {
public:
    // Walks the DataField children of the dictionary once, so that the lookup for each term needs
    // no further search of the document.
    DataFieldSignificances(const ZELDOMDocument& doc, const DOM_Node& dictionary) {
        DOM_Node dataField;
        found = doc.getFirstElementChildWithName(dictionary, "DataField", dataField) == 0;
        while (found && !dataField.isNull()) {
            Entry entry;
            // A field without a name is kept as an entry, because the lookup has to stop at it in
            // document order.
            entry.named = doc.getAttributeValue(dataField, "name", entry.name) == 0;
            if (!optionalReal(doc, dataField, "x-significance", entry.significance)) entry.significance = 1.0;
            entries.push_back(std::move(entry));
            // A fresh null node for each step: when there is no further sibling it stays null and
            // ends the loop, which is why the call's status can be ignored.
            DOM_Node next;
            (void)doc.getNextElementSiblingWithName(dataField, "DataField", next);
            dataField = next;
        }
    }

    // The x-significance of the field's DataField, the first of that name;
    // 1.0 when there is none. Warns per call when the dictionary has no
    // DataField (7508), or a DataField without a name comes first (7509).
    double of(const ZELString& field) const {
        if (!found) {
            ZELMsg::exception(1, ZEL_KERNEL, 7508, "DataField");
            return 1.0;
        }
        for (const Entry& entry : entries) {
            if (!entry.named) {
                ZELMsg::exception(1, ZEL_KERNEL, 7509, "DataField", "name");
                return 1.0;
            }
            if (entry.name == field) return entry.significance;
        }
        return 1.0;
    }

private:
    struct Entry {
        bool named = false;
        ZELString name;
        double significance = 1.0;
    };
    bool found = false;
    std::vector<Entry> entries;
};

}  // namespace

ZELRegressionDocument::ZELRegressionDocument() = default;
ZELRegressionDocument::~ZELRegressionDocument() = default;

// The copy is complete before the old table is freed, so source may be this document's own table.
// The new table is installed even when the returned status is not 0, so callers must check it.
short ZELRegressionDocument::setTable(const ZELRegressionTable* source) {
    if (source == nullptr) return ZELMsg::exception(-2, ZEL_KERNEL, 7505);
    short status = 0;
    regressionTable = std::make_unique<ZELRegressionTable>(status, *source);
    return status;
}

void ZELRegressionDocument::print() const {
    if (!regressionTable) {
        zelDiagnostic("No model loaded\n");
        return;
    }
    regressionTable->print();
}

// Adds all numeric terms first and then all categorical ones, whatever their mixture in the
// document; this sets the table's term order. The first failing element ends the reading, and the
// terms added before it stay in the table.
short ZELRegressionDocument::readTerms(const ZELDOMDocument& doc, const DOM_Node& dictionary) {
    const DataFieldSignificances significances(doc, dictionary);
    for (const DOM_Element& element : elementsNamed(doc, "NumericPredictor")) {
        ZELString field;
        long exponent = 0;
        double coefficient = 0.0, mean = 0.0;
        short status = requiredText(doc, element, "NumericPredictor", "name", field);
        if (status == 0) status = requiredLong(doc, element, "NumericPredictor", "exponent", exponent);
        // Each check runs only while status is 0, so an element with several missing attributes
        // reports just the first.
        if (status == 0 && !optionalReal(doc, element, "coefficient", coefficient)) {
            status = missingAttribute("NumericPredictor", "coefficient");
        }
        if (status != 0) return status;
        if (!optionalReal(doc, element, "mean", mean)) mean = 0.0;
        double s = significances.of(field);
        // The table takes the complement of the significance: 0.95 is stored as about 0.05, and
        // the default 1.0 as 0.0.
        status = regressionTable->addNumericTerm(field, exponent, coefficient, mean, 1.0 - s);
        // Only a negative status stops; a warning from the table lets the reading go on, so a
        // positive status never reaches the caller from here.
        if (status < 0) return status;
    }
    for (const DOM_Element& element : elementsNamed(doc, "CategoricalPredictor")) {
        ZELString field, value;
        double coefficient = 0.0;
        short status = requiredText(doc, element, "CategoricalPredictor", "name", field);
        if (status == 0) status = requiredText(doc, element, "CategoricalPredictor", "value", value);
        if (status == 0 && !optionalReal(doc, element, "coefficient", coefficient)) {
            status = missingAttribute("CategoricalPredictor", "coefficient");
        }
        if (status != 0) return status;
        double s = significances.of(field);
        // The value is passed with its explicit length, so it is not cut at a zero byte. A field
        // with several categories has one element, and so one call, for each value.
        status = regressionTable->addCategoricalTerm(field, std::string_view(value.c_str(), value.length()),
                                                     coefficient, 1.0 - s);
        if (status < 0) return status;
    }
    return 0;
}

// Reads the optional quality figures first, then the visualizer block. That block may be absent,
// but once it is present its attributes, the ANOVA table and the fitting table are all required.
short ZELRegressionDocument::readStatistics(const ZELDOMDocument& doc) {
    std::vector<DOM_Element> quality = elementsNamed(doc, "X-modelQuality", 2);
    // A repeated quality element is treated like a missing one, without a message. The two figures
    // are independent: either may be set without the other.
    if (quality.size() == 1) {
        double value = 0.0;
        if (optionalReal(doc, quality[0], "x-rSquared", value)) rSquared = std::make_unique<double>(value);
        if (optionalReal(doc, quality[0], "x-adjustedRSquared", value)) {
            adjustedRSquared = std::make_unique<double>(value);
        }
    }
    std::vector<DOM_Element> visualizer = elementsNamed(doc, "X-additionalVisualizerInformation", 2);
    // Without exactly one such element the document counts as having no further statistics; this
    // is no error, and the members keep the values they had.
    if (visualizer.size() != 1) return 0;
    DOM_Node info = visualizer[0];
    // The values go straight into the members, so after a failure the ones read earlier remain
    // set.
    short status = zelPMMLExtensionReal(doc, info, "x-standardError", standardError);
    if (status == 0) status = zelPMMLExtensionReal(doc, info, "x-confidenceLevel", confidenceLevel);
    if (status == 0) status = zelPMMLExtensionReal(doc, info, "x-durbinWatsonProbability", durbinWatsonProbability);
    if (status == 0) status = requiredLong(doc, info, nullptr, "x-durbinWatsonLag", durbinWatsonLag);
    if (status != 0) return status;
    anovaTable = std::make_unique<ZELAnovaTable>();
    // On each failure from here on modelFitting is reset, so a half-read fitting table is never
    // left behind; anovaTable stays allocated.
    if (anovaTable->readPMML(doc, info) != 0) {
        modelFitting.reset();
        return -2;
    }
    modelFitting = std::make_unique<ZELStatTable>();
    std::vector<DOM_Element> fitting = elementsNamed(doc, "X-fittingTable", 2);
    if (fitting.size() != 1) {
        modelFitting.reset();
        return zelPMMLExtensionMissing("X-fittingTable");
    }
    if (modelFitting->readPMML(doc, fitting[0]) != 0) {
        modelFitting.reset();
        return -2;
    }
    return 0;
}

// Works in a fixed order: parse, check the texts, create an empty table, then fill it from the
// model, table and dictionary elements before the statistics.
short ZELRegressionDocument::readPMML(const ZELDMemData* block, const ZELLangContext* context) {
    if (block == nullptr) return ZELMsg::exception(-2, ZEL_KERNEL, 7505);
    ZELDOMDocument doc;
    if (ZELDOMDocument::parseDocument(*block, 0, context, doc) != 0) return ZELMsg::exception(-2, ZEL_KERNEL, 7507);
    if (zelCheckPMMLTexts(doc) != 0) return -2;
    // The table must exist before the target name, intercept and terms are stored in it. It
    // therefore stays non-null after a later failure, so only the status tells whether the reading
    // succeeded.
    regressionTable = std::make_unique<ZELRegressionTable>();

    DOM_Node model, table, dictionary;
    short status = uniqueElement(doc, "RegressionModel", model);
    if (status != 0) return status;
    // The model name is optional; clearing it first keeps a name from an earlier reading out of a
    // document that has none.
    name = ZELString();
    (void)doc.getAttributeValue(model, "modelName", name);
    ZELString target;
    if ((status = requiredText(doc, model, "RegressionModel", "targetVariableName", target)) != 0) return status;
    regressionTable->setTargetName(target);
    if ((status = uniqueElement(doc, "RegressionTable", table)) != 0) return status;
    double intercept = 0.0;
    if (!optionalReal(doc, table, "intercept", intercept)) return missingAttribute("RegressionTable", "intercept");
    regressionTable->setIntercept(intercept);
    // The dictionary is required although only the significances come from it; whether a predictor
    // is numeric or categorical follows from its element's tag name.
    if ((status = uniqueElement(doc, "DataDictionary", dictionary)) != 0) return status;
    if ((status = readTerms(doc, dictionary)) != 0) return status;
    return readStatistics(doc);
}
