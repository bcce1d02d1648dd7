// kernel/data/zel_field_descriptions.cc
// Value descriptions of a field: one text per value index, set by
// setDescriptions or loaded once from the field's name mapping.
#include <string>
#include <utility>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_name_mapping.h"

// Keeps one descriptive text per value index and finds the text for a value. The texts come from
// setDescriptions or are loaded by initDescriptions when a getter first needs them. Loading first
// copies the mapping's records into a list and closes the input, then matches that list against
// the field's dictionary, which may be replaced on the way. Where an index has no text, the
// getters fall back on the value itself.
void ZELField::dropDescriptions() {
    zelDeleteTexts(descriptions);
    descriptions = nullptr;
}

// The field owns its own copies of the texts. Passing null leaves descriptions null, so a later
// getter may load them from the name mapping again.
void ZELField::setDescriptions(const ZELArray<char*>* texts) {
    dropDescriptions();
    if (texts == nullptr) return;
    descriptions = new ZELArray<char*>(nullptr, texts->size());
    for (long i = 0, n = texts->size(); i < n; i++) descriptions->addAsLast(zelNewStr(texts->get(i)));
}

namespace {

// One record of a mapping: the argument value and its description.
struct MappedValue {
    bool numeric;
    double number;
    std::string text;
    // Tells a record without a description from one whose description is empty. The first becomes
    // a null entry and falls back on the value; the second stays an empty text.
    bool hasDescription;
    std::string description;
};

// Reads every record of the mapping's input; false when it cannot be opened.
bool readMapping(ZELDataInput* input, const ZELField* argument,
                 const ZELCategoricalField* description, std::vector<MappedValue>& values) {
    // The input is opened last, so it is not left open when the argument field is missing. A
    // missing description field is allowed.
    if (input == nullptr || argument == nullptr || zelOpen(input) < 0) return false;
    bool numeric = zelFieldDataType(argument->type) == ZEL_REAL_DATA;
    while (zelGetNextRecord(input)) {
        MappedValue v{numeric, 0.0, {}, false, {}};
        const char* text = nullptr;
        if (numeric) {
            if (!argument->getRealValue(v.number)) continue;
        } else {
            // A record without an argument value is skipped, as there is nothing to match its
            // description to.
            if (!argument->getStringValue(text) || text == nullptr) continue;
            v.text = text;
        }
        const char* d = nullptr;
        if (description != nullptr && description->getStringValue(d) && d != nullptr) {
            v.hasDescription = true;
            v.description = d;
        }
        values.push_back(std::move(v));
    }
    zelClose(input);
    return true;
}

}  // namespace

void ZELField::initDescriptions() {
    // Once loaded, descriptions is non-null even if the mapping had no records, so the mapping is
    // read only once.
    if (descriptions != nullptr || nameMappingName == nullptr || !nameMappingUsable) return;
    const ZELDNameMapping* mapping = ZELDNameMapping::get(nameMappingName);
    if (mapping == nullptr) {
        // Clearing the flag makes later calls return at the top, so the problem is reported once
        // and not for each value asked for.
        nameMappingUsable = 0;
        zelDataReport(1, 2018, nameMappingName);
        return;
    }
    std::vector<MappedValue> values;
    // Stays false if the callback is not run, which is then handled like an input that could not
    // be opened.
    bool opened = false;
    const char* inputName = nullptr;
    mapping->withInput([&](ZELDataInput* input, const ZELField* argument,
                           const ZELCategoricalField* description) {
        inputName = zelDataInputName(input);
        opened = readMapping(input, argument, description, values);
    });
    if (!opened) {
        nameMappingUsable = 0;
        zelDataReport(1, 2028, inputName != nullptr ? inputName : "", nameMappingName);
        return;
    }
    // A dictionary of more than one value keeps its values (lookup mode);
    // otherwise the mapping's values make a new one (insert mode).
    bool insert = valueTable == nullptr || valueTable->size() <= 1;
    // In lookup mode table is the field's own dictionary and its indexes stay as they are, so
    // counts kept by index still fit. In insert mode it is a new one that replaceDictionary
    // receives below.
    ZELHashTable* table = insert ? new ZELHashTable(100, 0.6) : valueTable;
    auto* texts = new ZELArray<char*>(nullptr, 2);
    for (const MappedValue& v : values) {
        long index = v.numeric ? (insert ? table->convert(v.number) : table->lookup(v.number))
                               : (insert ? table->convert(v.text.c_str())
                                         : table->lookup(v.text.c_str()));
        // In lookup mode a mapping value the field does not know has no index, and its description
        // is dropped.
        if (index < 0) continue;
        char* copy = v.hasDescription ? zelNewStr(v.description.c_str()) : nullptr;
        // When a value occurs twice in the mapping, the later record wins and the earlier text is
        // freed.
        if (index < texts->size()) {
            delete[] texts->replaceAtPosition(index, copy);
        } else {
            texts->addAtPosition(index, copy);
        }
    }
    if (insert) {
        // The value held before keeps its counts under its new index.
        const char* old = valueTable != nullptr && valueTable->size() == 1 ? valueTable->original(0)
                                                                           : nullptr;
        if (old != nullptr && discrStatistics != nullptr) {
            // convert must run before the size is read, because it adds the old value if the
            // mapping lacks it: three other mapped values plus the old one make a table of 4.
            long index = table->convert(old);
            auto* counts = new ZELArray<long>(0, table->size());
            counts->replaceAtPosition(index, discrStatistics->frequencies != nullptr
                                                 ? discrStatistics->frequencies->get(0)
                                                 : 0);
            discrStatistics->updateFrequencies(counts);
        }
        // Comes after the last use of old, which was obtained from the dictionary being replaced.
        replaceDictionary(table);
        synchronizeIndexMap();   // also forgets the cached value index
    }
    descriptions = texts;
}

const char* ZELField::getDescriptionOfIndex(long index) {
    initDescriptions();
    if (descriptions != nullptr && index >= 0 && index < descriptions->size()) {
        const char* description = descriptions->get(index);
        if (description != nullptr) return description;
    }
    return valueTable != nullptr ? valueTable->original(index) : nullptr;
}

// The caller owns the returned array and its texts. The size is read after initDescriptions
// because loading may replace the dictionary. A value without a description gets its own text, so
// the result has one entry per dictionary value.
ZELArray<char*>* ZELField::getAllDescriptionsOnly() {
    initDescriptions();
    if (descriptions == nullptr) return nullptr;
    long n = valueTable != nullptr ? valueTable->size() : 0;
    ZELArray<char*>* texts = new ZELArray<char*>(nullptr, n);
    for (long i = 0; i < n; i++) texts->addAsLast(zelNewStr(getDescriptionOfIndex(i)));
    return texts;
}

ZELArray<char*>* ZELField::getAllDescriptions() {
    ZELArray<char*>* texts = getAllDescriptionsOnly();
    return texts != nullptr ? texts : getAllStringValues();
}
