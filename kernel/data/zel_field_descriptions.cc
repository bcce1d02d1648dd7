// kernel/data/zel_field_descriptions.cc
// Value descriptions of a field: one text per value index, set by
// setDescriptions or loaded once from the field's name mapping.
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_field.h"

void ZELField::dropDescriptions() {
    zelDeleteTexts(descriptions);
    descriptions = nullptr;
}

void ZELField::setDescriptions(const ZELArray<char*>* texts) {
    dropDescriptions();
    if (texts == nullptr) return;
    descriptions = new ZELArray<char*>(nullptr, texts->size());
    for (long i = 0, n = texts->size(); i < n; i++) descriptions->addAsLast(zelNewStr(texts->get(i)));
}

void ZELField::initDescriptions() {
    if (descriptions != nullptr || nameMappingName == nullptr || !nameMappingUsable) return;
    // The kernel has no name-mapping registry yet, so no mapping is
    // registered; the registry lookup and the loading of the mapping's records
    // are completed together with name mappings.
    nameMappingUsable = 0;
    zelDataReport(1, 2018, nameMappingName);
}

const char* ZELField::getDescriptionOfIndex(long index) {
    initDescriptions();
    if (descriptions != nullptr && index >= 0 && index < descriptions->size()) {
        const char* description = descriptions->get(index);
        if (description != nullptr) return description;
    }
    return valueTable != nullptr ? valueTable->original(index) : nullptr;
}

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
