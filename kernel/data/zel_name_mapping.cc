// kernel/data/zel_name_mapping.cc
#include "kernel/data/zel_name_mapping.h"

#include <istream>
#include <memory>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_hash_table.h"

namespace {

// Keeps a process-wide registry of name mappings and hands their parts to code that refers to them
// by name. A hash table turns a name into an index and an array holds the mapping at that index,
// so the two must change together under one mutex. registerMapping fills them and the static get
// searches them. Both zelGetNameMapping functions build on that search: one checks a field
// definition against the mapping, the other delivers its input and fields.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Frees the registry and the registered mappings at process exit.
struct RegistryOwner {
    ~RegistryOwner() {
        std::lock_guard<std::mutex> lock(registryMutex());
        if (ZELDNameMapping::cvExtend) {
            for (long i = 0; i < ZELDNameMapping::cvExtend->size(); ++i)
                delete ZELDNameMapping::cvExtend->get(i);
        }
        delete ZELDNameMapping::cvExtend;
        delete ZELDNameMapping::cvHashTable;
        // With both pointers null, a later get returns null and a later registerMapping refuses,
        // instead of reaching freed memory.
        ZELDNameMapping::cvExtend = nullptr;
        ZELDNameMapping::cvHashTable = nullptr;
    }
};

const char* inputName(ZELDataInput* in) { return zelDataInputName(in); }

}  // namespace

ZELHashTable* ZELDNameMapping::cvHashTable = new ZELHashTable(10, 0.6);
ZELArray<ZELDNameMapping*>* ZELDNameMapping::cvExtend = new ZELArray<ZELDNameMapping*>(nullptr, 2);
static RegistryOwner gRegistryOwner;

ZELDNameMapping::ZELDNameMapping()
    : input(nullptr), argumentField(nullptr), descriptionField(nullptr), ownsInputFields(0) {}

ZELDNameMapping::~ZELDNameMapping() {
    if (input && ownsInputFields) {
        // The fields are found through the input, so they must go before it. The unique_ptrs free
        // just the arrays; the loops delete the fields themselves.
        std::unique_ptr<ZELArray<ZELNumericField*>> numeric(input->getNumericFields());
        std::unique_ptr<ZELArray<ZELCategoricalField*>> categorical(input->getCategoricalFields());
        for (long i = 0; numeric && i < numeric->size(); ++i) delete numeric->get(i);
        for (long i = 0; categorical && i < categorical->size(); ++i) delete categorical->get(i);
    }
    delete input;
}

void ZELDNameMapping::get(ZELDataInput*& in, const ZELField*& argument,
                          const ZELCategoricalField*& description) const {
    in = input;
    argument = argumentField;
    description = descriptionField;
}

void ZELDNameMapping::get(ZELDataInput*& in, const ZELCategoricalField*& argument,
                          const ZELCategoricalField*& description) const {
    in = input;
    // The type test makes the cast valid. For another argument type the caller gets null here,
    // while the other two outputs are still set.
    argument = argumentField && argumentField->type == ZEL_CATEGORICAL
                   ? static_cast<const ZELCategoricalField*>(argumentField)
                   : nullptr;
    description = descriptionField;
}

const ZELDNameMapping* ZELDNameMapping::get(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex());
    if (!cvHashTable || !cvExtend) return nullptr;
    long index = cvHashTable->lookup(name);
    // The pointer is used after the lock is released, which holds because registered mappings stay
    // until exit.
    return index >= 0 ? cvExtend->get(index) : nullptr;
}

short ZELDNameMapping::registerMapping(ZELDNameMapping* mapping) {
    const char* name = mapping ? inputName(mapping->input) : nullptr;
    if (!name) return -2;
    {
        // The search and the insertion share one lock, so two threads cannot both register the
        // same name. The block ends before the report, which runs unlocked.
        std::lock_guard<std::mutex> lock(registryMutex());
        if (cvHashTable && cvExtend && cvHashTable->lookup(name) < 0) {
            long index = cvHashTable->convert(name);
            cvExtend->replaceAtPosition(index, mapping);
            return 0;
        }
    }
    return zelDataReport(-2, 2014, name);
}

short zelGetNameMapping(std::istream& definition, const char* fieldName,
                        ZEL_FieldDataType dataType, char*& mappingName) {
    mappingName = nullptr;
    if (!ZELBuffer::checkOptionalToken(definition, "name-mapping")) return 0;
    short status = ZELBuffer::getLine(definition, mappingName, 1, 0);
    if (status < 0) return status;
    const ZELDNameMapping* mapping = ZELDNameMapping::get(mappingName);
    // mappingName keeps its text on this failure too, so the field still has to free it.
    if (!mapping) return zelDataReport(-2, 2018, mappingName ? mappingName : "");
    const ZELField* argument = mapping->argumentField;
    // Data types are compared rather than field types, so a discrete numeric argument can serve a
    // continuous field.
    if (!argument || zelFieldDataType(argument->type) != dataType)
        return zelDataReport(-2, 2031, mappingName, fieldName ? fieldName : "");
    return 0;
}

int zelGetNameMapping(const char* name, ZELDataInput*& input, const ZELField*& argument,
                      const ZELCategoricalField*& description) {
    const ZELDNameMapping* mapping = ZELDNameMapping::get(name);
    if (!mapping) return 0;
    mapping->get(input, argument, description);
    return 1;
}
