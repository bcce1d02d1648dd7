// kernel/data/zel_name_mapping.h
// Name mappings: a small record input whose argument field holds values and
// whose description field holds their descriptions, registered under the
// input's name. A field that names a mapping (its definition's
// "name-mapping" entry) loads one description per value index from it on
// the first description request (ZELField::initDescriptions).
//
// Registry: process-wide, guarded by a mutex, so scoring threads may look
// names up while a parameter file registers mappings. A registered mapping
// lives for the process (freed at exit with its input). Loading descriptions
// from one mapping is serialized, since fields on several threads may share
// its input.
#ifndef ZEL_NAME_MAPPING_H
#define ZEL_NAME_MAPPING_H

#include <iosfwd>
#include <mutex>

#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_export.h"

class ZELCategoricalField;
class ZELHashTable;

class ZEL_EXPORT ZELDNameMapping {
public:
    ZELDNameMapping();                 // all members null
    // Reads a name-mapping definition (a data-source definition of cursor
    // type 1, "argument-field" <discrete field>, "description-field"
    // <categorical field>) and registers the mapping: 0; -2 after 2010,
    // 2032, 2014 or the definition's failure, and then nothing is registered
    // (the caller deletes the mapping). The mapping owns the source's fields.
    ZELDNameMapping(short& status, std::istream& in);
    ~ZELDNameMapping();                // deletes the input
    ZELDNameMapping(const ZELDNameMapping&) = delete;
    ZELDNameMapping& operator=(const ZELDNameMapping&) = delete;

    void get(ZELDataInput*& in, const ZELField*& argument,
             const ZELCategoricalField*& description) const;
    // The argument field only when it is a categorical field of type 0.
    void get(ZELDataInput*& in, const ZELCategoricalField*& argument,
             const ZELCategoricalField*& description) const;
    // The registered mapping of that name, or null.
    static const ZELDNameMapping* get(const char* name);

    // Registers the mapping under its input's name and takes it over: 0. A
    // name registered already (2014, severity -2), a mapping without input
    // or name: -2 and nothing is registered (the caller keeps the mapping).
    static short registerMapping(ZELDNameMapping* mapping);

    // Runs f(input, argument, description) with the mapping's input reserved
    // for this thread.
    template <class F>
    void withInput(F f) const {
        std::lock_guard<std::mutex> lock(inputMutex);
        f(input, argumentField, descriptionField);
    }

    ZELDataInput* input;                        // owned
    const ZELField* argumentField;              // discrete numeric or categorical
    const ZELCategoricalField* descriptionField;
    int ownsInputFields;                        // 1: the destructor deletes the input's fields

    static ZELHashTable* cvHashTable;           // mapping name -> index into cvExtend
    static ZELArray<ZELDNameMapping*>* cvExtend;

private:
    mutable std::mutex inputMutex;
};

// Reads the optional "name-mapping" entry of a field definition: 0 when
// absent (mappingName null) or valid; the reader's negative status; -2 with
// 2018 (no such mapping) or 2031 (the mapping's argument has another data
// type). mappingName keeps the name read (new[], the field owns it).
ZEL_EXPORT short zelGetNameMapping(std::istream& definition, const char* fieldName,
                                   ZEL_FieldDataType dataType, char*& mappingName);
// 1 with the parts of the registered mapping; 0 (outputs unchanged) when
// there is none.
ZEL_EXPORT int zelGetNameMapping(const char* name, ZELDataInput*& input,
                                 const ZELField*& argument,
                                 const ZELCategoricalField*& description);

#endif
