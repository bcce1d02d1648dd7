// kernel/results/zel_pmml_sections.cc
// The PMML sections that every model of the system carries, as
// ZELDBasicDescrStatsResult writes and reads them: DataDictionary,
// MiningSchema, ModelStats, Partition, the normalized fields of network and
// clustering models, PMML Arrays, and the stand-alone statistics document.
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_normalized_field.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_replace_file.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "kernel/results/zel_basic_partition.h"

namespace {

// A margin that an Interval does not give.
constexpr double kAbsentMargin = DBL_MIN;

// Null counts as text without a line break, so callers can test optional texts such as a
// description directly. The writers use this before writeAttr to refuse a name or value holding a
// newline or carriage return.
bool hasLineBreak(const char* text) {
    return text != nullptr && std::strpbrk(text, "\n\r") != nullptr;
}

// The readers treat a type outside this set as continuous and then look for the field in
// continuousFields, so a new discrete type has to be added here as well.
bool isDiscreteType(long type) { return type == 0 || type == 2 || type == 4 || type == 5; }

// The fail state of a C++ stream stays set until it is cleared, so one test also covers the writes
// made before it.
bool streamFailed(const ZELUXMLostream& out) { return out.getStream().fail(); }

// A document and the element-level navigation that the readers share.
class Walker {
public:
    // Keeps a reference to the document, so a Walker must not outlive it. The readers below create
    // one on the stack for the length of a call.
    explicit Walker(ZELDOMDocument& doc) : doc(doc), extension("Extension") {}

    // The null test comes first, so a null node is simply no match and is never cast. The sibling
    // loops rely on this to stop at the end of the children.
    bool is(const DOM_Node& node, const char* tag) const {
        return !node.isNull() && doc.elementHasTagName(doc.castElement(node), ZELString(tag));
    }
    // The first element child that is not an Extension; null when none.
    DOM_Node first(const DOM_Node& parent) const {
        DOM_Node child;
        doc.getFirstElementChildWithoutName(parent, extension, child);
        return child;
    }
    // The next element sibling; null when none.
    DOM_Node next(const DOM_Node& node) const {
        // An Extension is returned like another element here. Callers that must pass over it use
        // nextNotExtension or test the tag themselves.
        DOM_Node sibling;
        doc.getNextElementSibling(node, sibling);
        return sibling;
    }
    // The next element sibling that is not an Extension; null when none.
    DOM_Node nextNotExtension(const DOM_Node& node) const {
        // The loop ends at the end of the siblings too, because is() is false for a null node.
        DOM_Node sibling = next(node);
        while (is(sibling, "Extension")) sibling = next(sibling);
        return sibling;
    }
    DOM_Element element(const DOM_Node& node) const { return doc.castElement(node); }

private:
    ZELDOMDocument& doc;
    ZELString extension;
};

// A missing Array counts as 0. Bucket sums 0, 15, 30 and 0 give 45, which readPartitionXML uses as
// the total of the partition.
double sumOf(const ZELArray<double>* values) {
    double sum = 0.0;
    for (long i = 0; values != nullptr && i < values->size(); ++i) sum += values->get(i);
    return sum;
}

// Statistics of a field that cannot be read: 2110 (discrete) or 2109
// (continuous) naming the field; -2.
short invalidStatistics(long number, const char* fieldName) {
    return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, number, fieldName);
}

struct TextOwner {   // a new[] text freed at the end of the scope
    char* text;
    explicit TextOwner(char* t) : text(t) {}
    ~TextOwner() { delete[] text; }
    // A copy would free the same text a second time at the end of its scope, so copying is ruled
    // out.
    TextOwner(const TextOwner&) = delete;
    TextOwner& operator=(const TextOwner&) = delete;
    const char* get() const { return text; }
    // For calls that need a text even when the attribute was not there, such as field constructors
    // and error messages; get() keeps null apart from an empty text.
    const char* orEmpty() const { return text != nullptr ? text : ""; }
};

}  // namespace

// ---- Arrays ---------------------------------------------------------------------

namespace {

// <Array n="..." type="..."> with item(0) to item(n - 1), each after a blank.
template <class Item>
void writeArrayElement(ZELUXMLostream& out, long n, const char* type, Item item) {
    // The items 4, 5 and 6 are written as " 4 5 6" with n="3". The count must agree with the
    // items, since the reader refuses an Array whose n does not match them.
    out.startElemCompact("Array");
    out.writeAttr("n", n);
    out.writeAttr("type", type);
    for (long i = 0; i < n; ++i) {
        out.writePCDATA(" ");
        out.writePCDATA(item(i));
    }
    out.endElem("Array");
}

// An entry of a string Array as the reader reads it back, after its blank.
// The reader takes a run of backslashes before a double quote for an escaped
// quote and ends a quoted entry at the first quote without a backslash: an
// entry is quoted, with \" for each quote inside, unless it ends with a
// backslash or holds one before a quote. Such an entry is written bare when
// it is a single word of visible ASCII characters without quotes; otherwise
// it cannot be written (false).
bool arrayEntry(const char* text, std::string& entry) {
    // Null is written like an empty text, as a pair of quotes, so the two cannot be told apart
    // after reading.
    std::string value = text != nullptr ? text : "";
    bool quotable = value.empty() || value.back() != '\\';
    // Starts at the second character, because a quote in first place has nothing before it. The
    // text a"b passes and becomes "a\"b", while a text that already holds \" does not pass.
    for (size_t i = 1; quotable && i < value.size(); ++i) {
        quotable = !(value[i] == '"' && value[i - 1] == '\\');
    }
    if (quotable) {
        std::string quoted(1, '"');
        for (char c : value) {
            if (c == '"') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
        entry.swap(quoted);
        return true;
    }
    for (char c : value) {
        if (c <= ' ' || c > '~' || c == '"') return false;
    }
    entry.swap(value);
    return true;
}

}  // namespace

// A null array is refused with -2 before anything is written; an empty one gives an Array element
// with n="0" and no items. The same holds for the overloads for real numbers and strings.
short zelpmml::writeArray(ZELUXMLostream& out, const ZELArray<long>* array) {
    if (array == nullptr) return -2;
    writeArrayElement(out, array->size(), "int", [array](long i) { return array->get(i); });
    return 0;
}

short zelpmml::writeArray(ZELUXMLostream& out, const ZELArray<double>* array) {
    if (array == nullptr) return -2;
    writeArrayElement(out, array->size(), "real", [array](long i) { return array->get(i); });
    return 0;
}

short zelpmml::writeArray(ZELUXMLostream& out, const ZELArray<char*>* array) {
    if (array == nullptr) return -2;
    // The entries are converted in full before the element is started. If one of them cannot be
    // written, the call returns -2 and the stream holds no half-written Array.
    std::vector<std::string> entries(static_cast<size_t>(array->size()));
    for (long i = 0; i < array->size(); ++i) {
        if (!arrayEntry(array->get(i), entries[static_cast<size_t>(i)])) return -2;
    }
    // The lambda hands out pointers into entries, which therefore has to live until the element is
    // finished.
    writeArrayElement(out, array->size(), "string",
                      [&entries](long i) { return entries[static_cast<size_t>(i)].c_str(); });
    return 0;
}

// ---- DataDictionary and MiningSchema --------------------------------------------

short ZELDBasicDescrStatsResult::writeDataDictionary(ZELUXMLostream& out) const {
    // Writes the discrete fields with their values first, then the continuous ones by name only. A
    // line break in a name, value or description ends the writing with a negative status and
    // elements still open, so the caller must then throw the output away, as saveModelXML does.
    out.startElemPrettyCompact("DataDictionary");
    if (streamFailed(out)) return -2;
    // A missing list counts as 0 fields. With 3 discrete and 2 continuous fields numberOfFields
    // becomes 5.
    long nbDiscrete = discreteFields != nullptr ? discreteFields->size() : 0;
    long nbContinuous = continuousFields != nullptr ? continuousFields->size() : 0;
    out.writeAttr("numberOfFields", nbDiscrete + nbContinuous);

    for (long i = 0; i < nbDiscrete; ++i) {
        const ZELField* field = discreteFields->get(i);
        out.startElemCompact("DataField");
        if (hasLineBreak(field->name)) return exceptionMessageNL(field->name);
        out.writeAttr("name", field->name != nullptr ? field->name : "");
        out.writeAttr("optype", "categorical");
        // readDataDictionary uses this mark to choose between a numeric and a categorical field,
        // and so whether the values are read as numbers or as texts. Without it the values come
        // back as texts.
        if (field->type == 1 || field->type == 2 || field->type == 4) out.writeAttr("x-isNumeric", 1L);

        // Both arrays belong to this loop pass and are released below. Descriptions are matched to
        // values by index, so value v takes description v.
        ZELArray<char*>* values = field->getAllStringValues();
        ZELArray<char*>* descriptions = const_cast<ZELField*>(field)->getAllDescriptionsOnly();
        short status = 0;
        // Errors leave this loop through status and not through a return, because the two arrays
        // must still be released after it.
        for (long v = 0; values != nullptr && v < values->size() && status == 0; ++v) {
            const char* value = values->get(v);
            if (hasLineBreak(value)) {
                status = exceptionMessageNL(value);
                break;
            }
            out.startElemCompact("Value");
            out.writeAttr("value", value != nullptr ? value : "");
            if (descriptions != nullptr) {
                const char* description = descriptions->get(v);
                if (hasLineBreak(description)) {
                    status = exceptionMessageNL(description);
                    break;
                }
                // A value without a description gets no displayValue, which keeps it distinct from
                // one whose description is an empty text.
                if (description != nullptr) out.writeAttr("displayValue", description);
            }
            out.endElem("Value");
        }
        // Released before the status is looked at, so that a refused value or description does not
        // leak the arrays.
        deleteStringvalArray(values);
        deleteStringvalArray(descriptions);
        if (status < 0) return status;
        out.endElem("DataField");
    }
    for (long i = 0; i < nbContinuous; ++i) {
        const ZELNumericField* field = continuousFields->get(i);
        out.startElemCompact("DataField");
        // The start tag is already out when the name is tested, so a refusal leaves a DataField
        // open. No arrays are held here, which is why a direct return is enough.
        if (hasLineBreak(field->name)) return exceptionMessageNL(field->name);
        out.writeAttr("name", field->name != nullptr ? field->name : "");
        out.writeAttr("optype", "continuous");
        out.endElem("DataField");
    }
    out.endElem("DataDictionary");
    return 0;
}

short ZELDBasicDescrStatsResult::readDataDictionary(ZELDOMDocument& doc, DOM_Element element) {
    // Fields read earlier must go before new ones are added. The field lists are used below
    // without a null test, so they have to exist after this call.
    resetResults();
    Walker walk(doc);
    xmlGetIntAttrValue(doc, element, "numberOfFields");   // not compared with the children

    DOM_Node child;
    doc.getFirstElementChild(element, child);
    // Goes over the children with next() and passes over an Extension by hand, in whichever place
    // it stands among them.
    for (; !child.isNull(); child = walk.next(child)) {
        if (walk.is(child, "Extension")) continue;
        DOM_Element dataField = walk.element(child);
        if (!walk.is(child, "DataField")) XWrongType(child, "DataField");
        TextOwner fieldName(xmlGetnewStringAttrValue(doc, dataField, "name"));
        TextOwner optype(xmlGetnewStringAttrValue(doc, dataField, "optype"));

        ZELField* field = nullptr;
        bool discrete = true;
        if (optype.get() != nullptr && std::strcmp(optype.get(), "categorical") == 0) {
            // A missing mark counts as 0 and gives a categorical field.
            bool numeric = xmlGetOptIntAttrValue(doc, dataField, "x-isNumeric", 0) == 1;
            // Just one of the two lists is created, depending on the mark; the other stays null
            // through the loop and the release below.
            ZELArray<double>* numbers = numeric ? new ZELArray<double>(0.0, 2) : nullptr;
            ZELArray<char*>* texts = numeric ? nullptr : new ZELArray<char*>(nullptr, 2);
            DOM_Node value;
            doc.getFirstElementChild(dataField, value);
            for (; !value.isNull(); value = walk.next(value)) {
                // displayValue is accepted as a child element here and ignored. Descriptions are
                // not taken over by this reader, neither from such a child nor from the attribute
                // that writeDataDictionary writes.
                if (walk.is(value, "Extension") || walk.is(value, "displayValue")) continue;
                if (numeric) {
                    numbers->addAsLast(xmlGetRealAttrValue(doc, walk.element(value), "value"));
                } else {
                    // A Value without text still takes its index, so that the
                    // frequencies of DiscrStats stay with their values.
                    char* text = xmlGetnewStringAttrValue(doc, walk.element(value), "value");
                    texts->addAsLast(text != nullptr ? text : zelNewStr(""));
                }
            }
            if (numeric) {
                ZELNumericField* numericField =
                    new ZELNumericField(fieldName.orEmpty(), 0, ZEL_DISCRETE_NUMERIC);
                // The list is deleted a few lines further down, so the field must not hold on to
                // this pointer after the call.
                numericField->setValueRange(numbers);
                field = numericField;
            } else {
                ZELCategoricalField* categorical =
                    new ZELCategoricalField(fieldName.orEmpty(), 0, ZEL_CATEGORICAL);
                categorical->setValueRange(texts);
                field = categorical;
            }
            delete numbers;
            deleteStringvalArray(texts);
        } else if (optype.get() != nullptr && std::strcmp(optype.get(), "continuous") == 0) {
            field = new ZELNumericField(fieldName.orEmpty(), 0, ZEL_CONTINUOUS);
            discrete = false;
        } else {
            // A missing optype ends here as well as an unknown one. Nothing has been allocated for
            // this field yet apart from the two texts, which free themselves; fields read before
            // it stay in the result.
            return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 9999, fieldName.orEmpty(),
                                                    optype.orEmpty());
        }
        // The order of the elements within a kind fixes the index of a field. Indicators,
        // statistics and partitions are matched to fields by that index.
        if (discrete) {
            discreteFields->addAsLast(field);
        } else {
            // The cast holds because discrete is false only in the branch that created a
            // ZELNumericField.
            continuousFields->addAsLast(static_cast<ZELNumericField*>(field));
        }
        // A field stands in two lists: the one of its kind and this one, which covers both kinds.
        ownedFields->addAsLast(field);
    }
    return 0;
}

short ZELDBasicDescrStatsResult::writeMiningSchema(ZELUXMLostream& out) const {
    // Field names are not tested for line breaks here. saveModelXML calls this only after
    // writeDataDictionary has accepted the names.
    out.startElemPrettyCompact("MiningSchema");
    for (long i = 0; discreteFields != nullptr && i < discreteFields->size(); ++i) {
        const ZELField* field = discreteFields->get(i);
        out.startElemCompact("MiningField");
        out.writeAttr("name", field->name != nullptr ? field->name : "");
        // Indicator i belongs to field i of the same kind, so the indicator list must be at least
        // as long as the field list when it is present.
        if (discreteIndicators != nullptr) writeFieldUsageType(out, discreteIndicators->get(i));
        out.endElem("MiningField");
    }
    for (long i = 0; continuousFields != nullptr && i < continuousFields->size(); ++i) {
        const ZELNumericField* field = continuousFields->get(i);
        out.startElemCompact("MiningField");
        out.writeAttr("name", field->name != nullptr ? field->name : "");
        if (continuousIndicators != nullptr) writeFieldUsageType(out, continuousIndicators->get(i));
        // There is one treatment for the whole result, so the same attribute is repeated at the
        // continuous fields.
        writeOutlierTreatment(out, outlierTreatment);
        const ZELContinuousStatistics* stats = field->contStatistics;
        if (stats != nullptr) {
            double low = 0.0, high = 0.0;
            // The range runs from the first to the last limit: limits 0, 10 and 20 give lowValue 0
            // and highValue 20.
            if (stats->bucketLimits != nullptr && stats->bucketLimits->size() > 0) {
                low = stats->bucketLimits->get(0);
                high = stats->bucketLimits->get(stats->bucketLimits->size() - 1);
            } else {
                double ignored = 0.0;
                // Without a list of limits the range is the lower limit of bucket 1 and the upper
                // limit of bucket n. Buckets 0 and n + 1 are open to the outside and give no
                // usable margin.
                stats->getBucketLimits(1, low, ignored);
                stats->getBucketLimits(stats->numberOfBuckets, ignored, high);
            }
            out.writeAttr("lowValue", low);
            out.writeAttr("highValue", high);
        }
        out.endElem("MiningField");
    }
    out.endElem("MiningSchema");
    return 0;
}

// Active fields fall to the default case and get no attribute, which cvtFieldUsageType reads back
// as active. The return value is 0 for unknown indicators too.
short ZELDBasicDescrStatsResult::writeFieldUsageType(ZELUXMLostream& out, long indicator) const {
    const char* usage = nullptr;
    switch (indicator) {
        case ZEL_USAGE_SUPPLEMENTARY: usage = "supplementary"; break;
        case ZEL_USAGE_PREDICTED: usage = "predicted"; break;
        case ZEL_USAGE_GROUP:
            // For this result type a group field leaves as "supplementary" and is therefore read
            // back as supplementary, not as group.
            usage = resultType == ZEL_RBF_PREDICTION_RESULT ? "supplementary" : "group";
            break;
        // Shares its text with the predicted field. Only the qualifier "class" passed to
        // cvtFieldUsageType makes the difference when reading.
        case ZEL_USAGE_CLASS: usage = "predicted"; break;
        default: break;
    }
    if (usage != nullptr) out.writeAttr("usageType", usage);
    return 0;
}

// Values taken as they are produce no attribute, and cvtOutlierTreatment maps a missing attribute
// back to ZEL_OUTLIERS_AS_IS.
short ZELDBasicDescrStatsResult::writeOutlierTreatment(ZELUXMLostream& out,
                                                       ZEL_OutlierTreatment treatment) const {
    if (treatment == ZEL_OUTLIERS_AS_MISSING_VALUES) out.writeAttr("outliers", "asMissingValues");
    if (treatment == ZEL_OUTLIERS_AS_EXTREME_VALUES) out.writeAttr("outliers", "asExtremeValues");
    return 0;
}

long ZELDBasicDescrStatsResult::cvtFieldUsageType(const char* usageType,
                                                  const char* qualifier) const {
    // A missing attribute means active, matching the writer, which leaves it out for active
    // fields.
    if (usageType == nullptr || std::strcmp(usageType, "active") == 0) return ZEL_USAGE_ACTIVE;
    if (std::strcmp(usageType, "predicted") == 0) {
        return qualifier != nullptr && std::strcmp(qualifier, "class") == 0 ? ZEL_USAGE_CLASS
                                                                            : ZEL_USAGE_PREDICTED;
    }
    if (std::strcmp(usageType, "group") == 0) return ZEL_USAGE_GROUP;
    // Takes "supplementary" and also any text not known above, so an unknown usage does not make
    // reading fail.
    return ZEL_USAGE_SUPPLEMENTARY;
}

ZEL_OutlierTreatment ZELDBasicDescrStatsResult::cvtOutlierTreatment(const char* text) {
    if (text != nullptr && std::strcmp(text, "asMissingValues") == 0)
        return ZEL_OUTLIERS_AS_MISSING_VALUES;
    if (text != nullptr && std::strcmp(text, "asExtremeValues") == 0)
        return ZEL_OUTLIERS_AS_EXTREME_VALUES;
    return ZEL_OUTLIERS_AS_IS;
}

// Needs the fields of readDataDictionary, since a MiningField only names its field. A name that is
// missing, or that no field of the result has, ends the reading with a negative status; indicators
// set before that stay.
short ZELDBasicDescrStatsResult::readMiningSchema(ZELDOMDocument& doc, DOM_Element element) {
    if (discreteIndicators == nullptr) discreteIndicators = new ZELArray<long>(0, 2);
    if (continuousIndicators == nullptr) continuousIndicators = new ZELArray<long>(0, 2);
    Walker walk(doc);
    for (DOM_Node child = walk.first(element); !child.isNull(); child = walk.nextNotExtension(child)) {
        if (!walk.is(child, "MiningField")) XWrongType(child, "MiningField");
        DOM_Element miningField = walk.element(child);
        TextOwner fieldName(xmlGetnewStringAttrValue(doc, miningField, "name"));
        if (fieldName.get() == nullptr) {
            return ZELMsg::getInstance().iexception(-2, ZEL_RESULT_API, 2510);
        }
        const ZELField* field = findFieldByName(fieldName.get());
        if (field == nullptr) return reportFieldNotInResult(-2, fieldName.get());

        TextOwner usage(xmlGetnewOptStringAttrValue(doc, miningField, "usageType"));
        long indicator = cvtFieldUsageType(usage.get(), nullptr);
        if (isDiscreteType(field->type)) {
            // The indicator is put at the position of the field in its own list, so the
            // MiningField elements may come in another order than the DataField elements. Discrete
            // and continuous fields have separate positions, both from 0.
            discreteIndicators->replaceAtPosition(findFirstIndexOfField(discreteFields, field->name),
                                                  indicator);
        } else {
            continuousIndicators->replaceAtPosition(
                findFirstIndexOfField(continuousFields, field->name), indicator);
            TextOwner outliers(xmlGetnewOptStringAttrValue(doc, miningField, "outliers"));
            // The result has a single treatment, so the last continuous MiningField decides. One
            // without the attribute sets it back to ZEL_OUTLIERS_AS_IS.
            outlierTreatment = cvtOutlierTreatment(outliers.get());
        }
    }
    return 0;
}

// The order is fixed: the schema looks up fields that the dictionary creates, and the statistics
// are attached to these fields. A missing dictionary or schema is an error, and a failure in a
// later section leaves the fields of the earlier ones in the result.
short ZELDBasicDescrStatsResult::readDataDictionaryMiningSchemaModelStats(ZELDOMDocument& doc) {
    resetResults();
    DOM_Element dictionary = doc.getUniqueElementByTagName(ZELString("DataDictionary"));
    if (dictionary.isNull()) return reportMissingElement("DataDictionary");
    short status = readDataDictionary(doc, dictionary);
    if (status < 0) return status;

    DOM_Element schema = doc.getUniqueElementByTagName(ZELString("MiningSchema"));
    if (schema.isNull()) return reportMissingElement("MiningSchema");
    status = readMiningSchema(doc, schema);
    if (status < 0) return status;

    Walker walk(doc);
    // ModelStats is taken only when it directly follows MiningSchema, apart from Extension
    // elements. Anything else there, or nothing, means a model without statistics and is a
    // success.
    DOM_Node stats = walk.nextNotExtension(schema);
    if (!walk.is(stats, "ModelStats")) return 0;
    return readModelStats(doc, walk.element(stats));
}

// ---- ModelStats ------------------------------------------------------------------

short ZELDBasicDescrStatsResult::saveResultsXML(ZELUXMLostream& out) const {
    // Tested before the first write, so incomplete statistics give -2 and no trace of ModelStats.
    // The caller can go on with the document.
    if (!basicStatsComplete(1)) return -2;
    out.startElemPrettyCompact("ModelStats");
    for (long i = 0; discreteFields != nullptr && i < discreteFields->size(); ++i) {
        const ZELField* field = discreteFields->get(i);
        // A field without statistics is passed over by the called writer and gets no
        // UnivariateStats; the reader finds fields by name, so the gap does no harm.
        writeUnivarStatsDiscr(out, field, field->getDiscrStatistics());
    }
    for (long i = 0; continuousFields != nullptr && i < continuousFields->size(); ++i) {
        const ZELNumericField* field = continuousFields->get(i);
        writeUnivarStatsCont(out, field, field->contStatistics);
    }
    out.endElem("ModelStats");
    return 0;
}

short ZELDBasicDescrStatsResult::writeUnivarStatsDiscr(ZELUXMLostream& out, const ZELField* field,
                                                       const ZELDiscreteStatistics* stats) const {
    if (stats == nullptr) return 0;
    out.startElemCompact("UnivariateStats");
    out.writeAttr("field", field->name != nullptr ? field->name : "");
    // Counts has to be the first child, because readUnivariateStatsDiscr looks for it only there
    // before it turns to DiscrStats.
    writeAggregateXML(out, stats);
    // With no frequencies DiscrStats is left out altogether, and the reader then builds the
    // statistics from the counts alone.
    if (stats->frequencies != nullptr && stats->frequencies->size() > 0) {
        out.startElem("DiscrStats");
        zelpmml::writeArray(out, stats->frequencies);
        out.endElem("DiscrStats");
    }
    out.endElem("UnivariateStats");
    return 0;
}

short ZELDBasicDescrStatsResult::writeUnivarStatsCont(ZELUXMLostream& out,
                                                      const ZELNumericField* field,
                                                      const ZELContinuousStatistics* stats) const {
    if (stats == nullptr) return 0;
    out.startElemCompact("UnivariateStats");
    out.writeAttr("field", field->name != nullptr ? field->name : "");
    // The reader steps through the children by position, so Counts, NumericInfo and ContStats must
    // keep this order.
    writeAggregateXML(out, stats);
    saveNumericInfoXML(out, stats);
    saveContStatsXML(out, stats);
    out.endElem("UnivariateStats");
    return 0;
}

// Dereferences stats without a test; callers sort out null first. Only the discrete overload
// writes invalidFreq, and readers take 0 when it is missing.
short ZELDBasicDescrStatsResult::writeAggregateXML(ZELUXMLostream& out,
                                                   const ZELDiscreteStatistics* stats) const {
    out.startElemCompact("Counts");
    out.writeAttr("totalFreq", stats->totalFrequency);
    out.writeAttr("invalidFreq", stats->outOfRangeFrequency);
    out.closeElemEmpty("Counts");
    return 0;
}

short ZELDBasicDescrStatsResult::writeAggregateXML(ZELUXMLostream& out,
                                                   const ZELContinuousStatistics* stats) const {
    // Written inside UnivariateStats or PartitionFieldStats, both in compact
    // mode already.
    out.startElemCompact("Counts");
    out.writeAttr("totalFreq", stats->totalFrequency);
    out.closeElemEmpty("Counts");
    return 0;
}

// The extremes are needed before the histogram: the reader compares the minimum with the margins
// of the first Interval when it rebuilds the limits.
short ZELDBasicDescrStatsResult::saveNumericInfoXML(ZELUXMLostream& out,
                                                    const ZELContinuousStatistics* stats) const {
    out.startElemCompact("NumericInfo");
    out.writeAttr("minimum", stats->minimumValue);
    out.writeAttr("maximum", stats->maximumValue);
    out.endElem("NumericInfo");
    return 0;
}

short ZELDBasicDescrStatsResult::saveContStatsXML(ZELUXMLostream& out,
                                                  const ZELContinuousStatistics* stats) const {
    out.startElemCompact("ContStats");
    out.writeAttr("totalValuesSum", stats->valuesSum);
    out.writeAttr("totalSquaresSum", stats->squaresSum);
    // The intervals come first, then the Arrays. The returned index of the last bucket makes the
    // Arrays exactly as long as the row of intervals.
    long last = writeBucketLimitIntervals(out, stats);
    saveContStatsMoments(out, last, stats);
    out.endElem("ContStats");
    return 0;
}

// Writes one Interval per bucket, including the two open ones at the ends, and returns the index
// of the last. Limits 0, 10 and 20 give: below 0, 0 to 10, 10 to 20, and from 20 on, with the
// return value 3. Inner intervals include their left margin and not their right one.
long ZELDBasicDescrStatsResult::writeBucketLimitIntervals(ZELUXMLostream& out,
                                                          const ZELContinuousStatistics* stats) const {
    // A null margin is left out of the element, which marks the side as open; readInterval reports
    // such a side as absent.
    auto interval = [&out](const char* closure, const double* left, const double* right) {
        out.startElem("Interval");
        out.writeAttr("closure", closure);
        if (left != nullptr) out.writeAttr("leftMargin", *left);
        if (right != nullptr) out.writeAttr("rightMargin", *right);
        out.endElem("Interval");
    };
    const ZELArray<double>* limits = stats->bucketLimits;
    if (limits != nullptr && limits->size() > 0) {
        long k = limits->size() - 1;
        double first = limits->get(0);
        interval("openOpen", nullptr, &first);
        for (long i = 1; i <= k; ++i) {
            double left = limits->get(i - 1), right = limits->get(i);
            interval("closedOpen", &left, &right);
        }
        double last = limits->get(k);
        interval("closedOpen", &last, nullptr);
        return k + 1;
    }
    // Without a list, the limits are asked for bucket by bucket. Two buckets give the numbers 0 to
    // 3, the same count as three stored limits would.
    long n = stats->numberOfBuckets;
    double lower = 0.0, upper = 0.0;
    // Only the upper limit of bucket 0 is used, and below only the lower limit of bucket n + 1, as
    // these buckets have no outer margin.
    stats->getBucketLimits(0, lower, upper);
    interval("openOpen", nullptr, &upper);
    for (long i = 1; i <= n; ++i) {
        stats->getBucketLimits(i, lower, upper);
        interval("closedOpen", &lower, &upper);
    }
    stats->getBucketLimits(n + 1, lower, upper);
    interval("closedOpen", &lower, nullptr);
    return n + 1;
}

short ZELDBasicDescrStatsResult::saveContStatsMoments(ZELUXMLostream& out, long last,
                                                      const ZELContinuousStatistics* stats) const {
    // The reader takes the Arrays by position: frequencies, value sums, sums
    // of squares. The frequencies are always written (also when incomplete
    // statistics have none yet), and the value sums whenever the sums of
    // squares are, so that each Array stays at its position.
    bool squares = stats->bucketSquaresSums != nullptr;
    bool sums = stats->bucketValuesSums != nullptr || squares;
    {
        // The frequencies are fetched by bucket number, not copied from the stored list, so there
        // is one entry for each of the buckets 0 to last. With last 3 the Array has n="4".
        ZELArray<long> frequencies(0, last + 1);
        for (long i = 0; i <= last; ++i) frequencies.addAsLast(stats->getFrequency(i));
        zelpmml::writeArray(out, &frequencies);
    }
    if (sums) {
        ZELArray<double> values(0.0, last + 1);
        for (long i = 0; i <= last; ++i) values.addAsLast(stats->getValuesSum(i));
        zelpmml::writeArray(out, &values);
    }
    if (squares) {
        ZELArray<double> values(0.0, last + 1);
        for (long i = 0; i <= last; ++i) values.addAsLast(stats->getSquaresSum(i));
        zelpmml::writeArray(out, &values);
    }
    return 0;
}

// Attaches statistics to fields that must already have been read. It stops at the first unknown
// field or refused statistics, and the fields handled before that keep what they were given.
short ZELDBasicDescrStatsResult::readModelStats(ZELDOMDocument& doc, DOM_Element element) {
    Walker walk(doc);
    for (DOM_Node child = walk.first(element); !child.isNull(); child = walk.nextNotExtension(child)) {
        if (!walk.is(child, "UnivariateStats")) XWrongType(child, "UnivariateStats");
        DOM_Element univariate = walk.element(child);
        TextOwner fieldName(xmlGetnewStringAttrValue(doc, univariate, "field"));
        ZELField* field = const_cast<ZELField*>(findFieldByName(fieldName.get()));
        if (field == nullptr) return reportFieldNotInResult(-2, fieldName.get());
        if (isDiscreteType(field->type)) {
            ZELDiscreteStatistics* stats = readUnivariateStatsDiscr(doc, univariate);
            if (stats == nullptr) return -2;   // reported
            // The object is deleted right after, so the field must not keep a reference to it. The
            // continuous branch works in the same way.
            field->setStatistics(*stats);
            delete stats;
        } else {
            ZELContinuousStatistics* stats = readUnivariateStatsCont(doc, univariate);
            if (stats == nullptr) return -2;   // reported
            ZELNumericField* numeric = dynamic_cast<ZELNumericField*>(field);
            if (numeric != nullptr) numeric->setStatistics(*stats);
            delete stats;
        }
    }
    return 0;
}

// Returns a new object that the caller must delete, or null after reporting an unreadable Array.
// Counts and DiscrStats may both be missing; the counts are then 0 and the frequencies null.
ZELDiscreteStatistics* ZELDBasicDescrStatsResult::readUnivariateStatsDiscr(ZELDOMDocument& doc,
                                                                         DOM_Element element) const {
    Walker walk(doc);
    long total = 0, invalid = 0;
    ZELArray<long>* frequencies = nullptr;
    DOM_Node current = walk.first(element);
    if (walk.is(current, "Counts")) {
        total = xmlGetIntAttrValue(doc, walk.element(current), "totalFreq");
        invalid = xmlGetOptIntAttrValue(doc, walk.element(current), "invalidFreq", 0);
        current = walk.next(current);
    }
    TextOwner fieldName(xmlGetnewStringAttrValue(doc, element, "field"));
    if (walk.is(current, "DiscrStats")) {
        DOM_Node array = walk.first(current);
        frequencies = xmlGetnewIntArray(doc, walk.element(array));
        // Tells an Array that cannot be read from one that is not there: only the first refuses
        // the statistics.
        if (frequencies == nullptr && walk.is(array, "Array")) {
            reportUnreadableArray("frequencies", fieldName.get());
            return nullptr;
        }
    }
    short status = 0;
    ZELDiscreteStatistics* stats =
        new ZELDiscreteStatistics(status, frequencies, invalid, total, fieldName.get());
    delete frequencies;
    return stats;
}

short ZELDBasicDescrStatsResult::readInterval(ZELDOMDocument& doc, DOM_Element element,
                                              double& left, double& right) const {
    // Both margins start with the mark for absent, so a margin of 0 remains an ordinary value. The
    // attribute is taken over only when it was read with status 0.
    left = right = kAbsentMargin;
    double value = 0.0;
    if (doc.getAttributeValue(element, ZELString("leftMargin"), value) == 0) left = value;
    if (doc.getAttributeValue(element, ZELString("rightMargin"), value) == 0) right = value;
    return 0;
}

// Rebuilds the limits from the intervals and the sums from the Arrays after them. The caller owns
// the returned object; null means that an Array was refused and reported.
ZELContinuousStatistics* ZELDBasicDescrStatsResult::readUnivariateStatsCont(ZELDOMDocument& doc,
                                                                           DOM_Element element) const {
    Walker walk(doc);
    long total = 0;
    DOM_Node current = walk.first(element);
    if (walk.is(current, "Counts")) {
        total = xmlGetIntAttrValue(doc, walk.element(current), "totalFreq");
        current = walk.next(current);
    }
    double minimum = 0.0, maximum = 0.0;
    if (walk.is(current, "NumericInfo")) {
        minimum = xmlGetRealAttrValue(doc, walk.element(current), "minimum");
        maximum = xmlGetRealAttrValue(doc, walk.element(current), "maximum");
        current = walk.next(current);
    }
    // The element after NumericInfo holds the sums and the histogram, whatever
    // its tag; without one the statistics have sums 0 and no limits.
    DOM_Element contStats = walk.element(current);
    double valuesSum = xmlGetRealAttrValue(doc, contStats, "totalValuesSum");
    double squaresSum = xmlGetRealAttrValue(doc, contStats, "totalSquaresSum");

    ZELArray<double> limits(0.0, 2);
    DOM_Node child = contStats.isNull() ? DOM_Node() : walk.first(contStats);
    // The intervals of the limits 0, 10 and 20 are read back like this: the first has only a right
    // margin and adds 0, the next two add 10 and 20, and the last has only a left margin and adds
    // nothing.
    for (bool first = true; walk.is(child, "Interval"); child = walk.next(child), first = false) {
        double left = 0.0, right = 0.0;
        readInterval(doc, walk.element(child), left, right);
        bool hasLeft = left != kAbsentMargin, hasRight = right != kAbsentMargin;
        if (first) {
            if (hasLeft && hasRight) {
                // Handles a first interval closed on both sides. From 0 to 10 with minimum 0 only
                // 10 is added; with minimum -5 both 0 and 10 are added, as values below 0 then
                // need a bucket of their own.
                if (right > minimum && left != minimum) limits.addAsLast(left);
                limits.addAsLast(right);
            } else if (hasRight) {
                limits.addAsLast(right);
            } else if (hasLeft) {
                limits.addAsLast(left);
            }
        } else if (hasLeft && hasRight) {
            // Only the right margin is added, because the left one repeats the right margin of the
            // interval before.
            limits.addAsLast(right);
        }
    }
    ZELArray<long>* frequencies = nullptr;
    ZELArray<double>* valuesSums = nullptr;
    ZELArray<double>* squaresSums = nullptr;
    // Up to three Arrays by position; one that cannot be read (its n does not
    // match its items, or an item is no number) refuses the statistics.
    const char* refused = nullptr;
    // The tests are nested because an Array has its meaning from its position: value sums are
    // looked for only after frequencies, and sums of squares only after value sums.
    if (walk.is(child, "Array")) {
        frequencies = xmlGetnewIntArray(doc, walk.element(child));
        if (frequencies == nullptr) refused = "frequencies";
        child = walk.next(child);
        if (refused == nullptr && walk.is(child, "Array")) {
            valuesSums = xmlGetnewRealArray(doc, walk.element(child));
            if (valuesSums == nullptr) refused = "values sums";
            child = walk.next(child);
            if (refused == nullptr && walk.is(child, "Array")) {
                squaresSums = xmlGetnewRealArray(doc, walk.element(child));
                if (squaresSums == nullptr) refused = "squares sums";
            }
        }
    }
    if (refused != nullptr) {
        // squaresSums needs no release here: it is read last, and if it is the refused one it is
        // null.
        delete frequencies;
        delete valuesSums;
        TextOwner fieldName(xmlGetnewStringAttrValue(doc, element, "field"));
        reportUnreadableArray(refused, fieldName.get());
        return nullptr;
    }
    ZELContinuousStatistics* stats = new ZELContinuousStatistics(&limits, ZEL_ABSOLUTE);
    // A valid count of 0 makes the statistics take the sum of the frequencies.
    stats->set(nullptr, total, 0, minimum, maximum, valuesSum, squaresSum, frequencies, valuesSums,
               squaresSums);
    delete frequencies;
    delete valuesSums;
    delete squaresSums;
    return stats;
}

// ---- Partition -------------------------------------------------------------------

short ZELDBasicDescrStatsResult::writeDiscrFreqXML(ZELUXMLostream& out,
                                                   const ZELDiscreteStatistics* stats) const {
    // A missing list is written as an empty Array, so the element is there in both cases.
    // readPartitionXML asks for it as soon as the total is 1 or more.
    ZELArray<long> none(0, 2);
    zelpmml::writeArray(out, stats->frequencies != nullptr ? stats->frequencies : &none);
    return 0;
}

short ZELDBasicDescrStatsResult::writeContFreqXML(ZELUXMLostream& out,
                                                  const ZELContinuousStatistics* stats) const {
    // Stand in for missing lists, so that three Arrays are written in both branches and each keeps
    // its position for the reader.
    ZELArray<long> noFrequencies(0, 2);
    ZELArray<double> noSums(0.0, 2);
    if (stats->bucketIndex != nullptr && stats->numberOfBuckets > 0) {
        // Hashed storage keeps buckets in order of first use; the reader
        // takes the Arrays as buckets 0 to n + 1, so they are written so
        // (0 for an empty bucket), as ModelStats does.
        long last = stats->numberOfBuckets + 1;
        ZELArray<long> frequencies(0, last + 1);
        ZELArray<double> sums(0.0, last + 1);
        ZELArray<double> squares(0.0, last + 1);
        for (long b = 0; b <= last; ++b) {
            frequencies.addAsLast(stats->getFrequency(b));
            sums.addAsLast(stats->getValuesSum(b));
            squares.addAsLast(stats->getSquaresSum(b));
        }
        zelpmml::writeArray(out, &frequencies);
        // The getters were called in any case, but without stored sums an empty Array is written
        // in place of the collected values.
        zelpmml::writeArray(out, stats->bucketValuesSums != nullptr ? &sums : &noSums);
        zelpmml::writeArray(out, stats->bucketSquaresSums != nullptr ? &squares : &noSums);
        return 0;
    }
    zelpmml::writeArray(out, stats->frequencies != nullptr ? stats->frequencies : &noFrequencies);
    zelpmml::writeArray(out, stats->bucketValuesSums != nullptr ? stats->bucketValuesSums : &noSums);
    zelpmml::writeArray(out, stats->bucketSquaresSums != nullptr ? stats->bucketSquaresSums : &noSums);
    return 0;
}

void ZELDBasicDescrStatsResult::savePartitionXML(ZELUXMLostream& out,
                                                 const ZELDBasicPartition* partition) const {
    // A null partition writes nothing and is not reported.
    if (partition == nullptr) return;
    out.startElemCompact("Partition");
    out.writeAttr("name", partition->name != nullptr ? partition->name : "");
    out.writeAttr("size", partition->getFrequency());
    // One PartitionFieldStats per statistics object, named after the result
    // field of the same index; missing objects or fields are skipped.
    auto writeFieldStats = [&](const auto* list, const auto* fields, auto writeFrequencies) {
        for (long i = 0; list != nullptr && i < list->size(); ++i) {
            const auto* stats = list->get(i);
            const ZELField* field = fields != nullptr ? fields->get(i) : nullptr;
            if (stats == nullptr || field == nullptr) continue;
            out.startElem("PartitionFieldStats");
            out.writeAttr("field", field->name != nullptr ? field->name : "");
            writeAggregateXML(out, stats);
            writeFrequencies(stats);
            out.endElem("PartitionFieldStats");
        }
    };
    // The partition's lists must follow the field order of the result, as object i is written
    // under the name of field i.
    writeFieldStats(partition->discreteStatistics, discreteFields,
                    [&](const ZELDiscreteStatistics* stats) { writeDiscrFreqXML(out, stats); });
    writeFieldStats(partition->continuousStatistics, continuousFields,
                    [&](const ZELContinuousStatistics* stats) { writeContFreqXML(out, stats); });
    out.endElem("Partition");
}

// The lists hold only pointers, so the objects are deleted one by one. This lets a reader that
// stops halfway drop what it had collected; null entries do no harm.
ZELDBasicDescrStatsResult::PartitionStatistics::~PartitionStatistics() {
    for (long i = 0; i < discrete.size(); ++i) delete discrete.get(i);
    for (long i = 0; i < continuous.size(); ++i) delete continuous.get(i);
}

// Needs the fields and, for continuous ones, their own statistics to be read before. New objects
// go to the end of the output lists in document order, so a field missing in the document leaves
// no gap. After an error the objects already added stay in the lists and belong to the caller.
short ZELDBasicDescrStatsResult::readPartitionXML(ZELDOMDocument& doc, DOM_Element element,
                                                  ZELArray<ZELDiscreteStatistics*>* discreteOut,
                                                  ZELArray<ZELContinuousStatistics*>* continuousOut) {
    Walker walk(doc);
    for (DOM_Node child = walk.first(element); !child.isNull(); child = walk.nextNotExtension(child)) {
        DOM_Element fieldStats = walk.element(child);
        TextOwner fieldName(xmlGetnewStringAttrValue(doc, fieldStats, "field"));
        // The first child is taken as the counts without looking at its tag.
        DOM_Element counts = walk.element(walk.first(fieldStats));
        long total = xmlGetIntAttrValue(doc, counts, "totalFreq");
        long invalid = xmlGetOptIntAttrValue(doc, counts, "invalidFreq", 0);
        ZELField* field = const_cast<ZELField*>(findFieldByName(fieldName.get()));
        if (field == nullptr) return reportFieldNotInResult(-2, fieldName.get());

        DOM_Node frequencyArray;
        ZELArray<long>* frequencies = nullptr;
        // With a total of 0 the Arrays are not looked at, and the partition gets empty statistics
        // for the field. From 1 on, a missing or unreadable frequency Array is an error.
        if (total >= 1) {
            doc.getFirstElementChildWithName(fieldStats, ZELString("Array"), frequencyArray);
            frequencies = xmlGetnewIntArray(doc, walk.element(frequencyArray));
            if (frequencies == nullptr) {
                return invalidStatistics(isDiscreteType(field->type) ? 2110 : 2109,
                                         fieldName.orEmpty());
            }
        }

        if (isDiscreteType(field->type)) {
            short status = 0;
            ZELDiscreteStatistics* stats =
                new ZELDiscreteStatistics(status, frequencies, invalid, total, fieldName.get());
            delete frequencies;
            // Without an output list the element is still read and checked, but the object is
            // dropped. The continuous branch does the same.
            if (discreteOut != nullptr) {
                discreteOut->addAsLast(stats);
            } else {
                delete stats;
            }
            continue;
        }

        const ZELNumericField* numeric = dynamic_cast<const ZELNumericField*>(field);
        const ZELContinuousStatistics* own = numeric != nullptr ? numeric->contStatistics : nullptr;
        // The partition's histogram takes the layout of the field's own
        // statistics, whose buckets 0 to n+1 the frequencies must fit (the
        // stored list ends after the last bucket that was used).
        if (own == nullptr ||
            (frequencies != nullptr && frequencies->size() > own->numberOfBuckets + 2)) {
            delete frequencies;
            return invalidStatistics(2109, fieldName.orEmpty());
        }
        // A copy is changed, never the field's own statistics, which several partitions use as
        // their model.
        ZELContinuousStatistics* stats = new ZELContinuousStatistics(*own);
        stats->resetAll();
        stats->totalFrequency = total;
        if (total >= 1) {
            // Value sums and sums of squares are the Arrays directly after the frequencies. One
            // that is not there stays null and adds 0 to the totals.
            DOM_Node next = walk.next(frequencyArray);
            ZELArray<double>* valuesSums =
                walk.is(next, "Array") ? xmlGetnewRealArray(doc, walk.element(next)) : nullptr;
            if (walk.is(next, "Array")) next = walk.next(next);
            ZELArray<double>* squaresSums =
                walk.is(next, "Array") ? xmlGetnewRealArray(doc, walk.element(next)) : nullptr;
            // The partition's sums are those of its buckets; its extremes are
            // not stored, the field's bound them.
            stats->set(fieldName.get(), total, 0, own->minimumValue, own->maximumValue,
                       sumOf(valuesSums), sumOf(squaresSums), frequencies, valuesSums, squaresSums);
            delete valuesSums;
            delete squaresSums;
        }
        delete frequencies;
        if (continuousOut != nullptr) {
            continuousOut->addAsLast(stats);
        } else {
            delete stats;
        }
    }
    return 0;
}

// ---- normalized fields -----------------------------------------------------------

short ZELDBasicDescrStatsResult::writeNormalizedField(ZELUXMLostream& out,
                                                      const ZELDNormalizedField* normalized) const {
    // A missing object or field gives 1 and no output, so a caller can tell it from the 0 of a
    // written element.
    if (normalized == nullptr || normalized->field == nullptr) return 1;
    const char* fieldName = normalized->field->name != nullptr ? normalized->field->name : "";
    // A category marks one value of a discrete field and gives a NormDiscrete for that value;
    // without one the field is continuous and is described by its points.
    if (normalized->category != nullptr) {
        out.startElemCompact("NormDiscrete");
        out.writeAttr("field", fieldName);
        out.writeAttr("value", normalized->category);
        out.endElem("NormDiscrete");
        return 0;
    }
    out.startElemCompact("NormContinuous");
    out.writeAttr("field", fieldName);
    // Each point pairs an original value with its normalized one by index, so both lists need at
    // least nbPoints entries.
    for (long i = 0; i < normalized->nbPoints; ++i) {
        out.startElem("LinearNorm");
        out.writeAttr("orig", normalized->origValues.get(i));
        out.writeAttr("norm", normalized->normValues.get(i));
        out.endElem("LinearNorm");
    }
    out.endElem("NormContinuous");
    return 0;
}

// ---- stand-alone statistics document ----------------------------------------------

short ZELDBasicDescrStatsResult::saveModelXML(const char* fileName) const {
    // The file is replaced only by a finished document: a failed stream or a
    // DataDictionary cut short by a line break leaves the old file as it was.
    // Incomplete statistics still give a finished document without ModelStats.
    short status = 0;
    // Kept apart from status, which is also negative when only the statistics are incomplete. In
    // that case the document is finished and the file replaced, whereas a failed dictionary must
    // stop the replacement.
    bool dictionaryFailed = false;
    // A null or empty file name skips the writing altogether and ends in message 2023 below.
    bool replaced = fileName != nullptr && *fileName != '\0' &&
                    zelReplaceFile(fileName, [&](std::ostream& file) {
                        ZELUXMLostream out(file);
                        writeCommonXMLHeader(out, resultType);
                        out.startElemPrettyCompact("PMML");
                        out.writeAttr("version", "1.1");
                        writePMMLHeader(out);
                        status = writeDataDictionary(out);
                        out.startElemPrettyCompact("BivariateStats");
                        out.writeAttr("modelName", nameText());
                        dictionaryFailed = status < 0;
                        // Returning false keeps the old file. The test stands before the schema,
                        // as there is no point in going on with a document that will be dropped.
                        if (file.fail() || dictionaryFailed) return false;
                        writeMiningSchema(out);
                        // The worse status is kept, so incomplete statistics return a negative
                        // status to the caller although the file has been replaced.
                        status = zelWorseStatus(status, saveResultsXML(out));
                        out.endElem("BivariateStats");
                        out.endElem("PMML");
                        // Looks at the stream once more at the end, since writes after the first
                        // test may have failed, for example on a full disk.
                        return !file.fail();
                    });
    if (replaced) return status;
    if (dictionaryFailed) return status;   // reported by the writer
    // Reached when the name was missing or the file could not be written or replaced.
    return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2023,
                                            fileName != nullptr ? fileName : "");
}
