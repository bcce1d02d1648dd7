// kernel/params/zel_value_mapping.h
// Value mappings and discretizations: named tables of a mining run, each
// over a data source of its own (cursor type 1), registered under the
// source's name for the rest of the process.
//
// Value-mapping definition:
//   <data-source definition>
//   argument-fields n <n lines: field names of the source>
//   value-field <line: a field name of the source>
// initialize loads the table once: every distinct combination of argument
// values maps to the value field's value in the last row that holds it.
// Lookups (indexOfAllArgValues, evalCurrentRecord) take other fields of the
// same kinds: -10 when the combination is not in the table (or the table is
// not loaded), another negative index when the row's value was missing.
// A digit of a combination is the index of an argument's value among the
// table's values of that field, or their count when the value is missing or
// not among them, so a table row whose argument is missing also serves
// values that are not in the table.
//
// Discretization definition:
//   <data-source definition>
//   boundary-field <numeric field>  interval-flag-field <categorical field>
//   value-field <field>
//
// Ownership and threads: the registries are guarded by a mutex; registered
// objects live for the process and are never deleted. An object whose
// definition failed is not registered; whoever constructed it deletes it.
// A mapping owns its data source and the source's fields. A table is loaded
// once under the mapping's own lock; afterwards lookups only read, from any
// thread (the argument fields' value ranges are closed).
#ifndef ZEL_VALUE_MAPPING_H
#define ZEL_VALUE_MAPPING_H

#include <atomic>
#include <iosfwd>
#include <mutex>

#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/foundation/zel_hash_table.h"

class ZEL_EXPORT ZELDValueMapping {
public:
    ZELDValueMapping();   // status -2, not loaded, no parts
    // Reads a definition and registers the mapping (2009, 2012, or the
    // definition's failure: status negative and not registered).
    ZELDValueMapping(short& status, std::istream& in);
    ~ZELDValueMapping();
    ZELDValueMapping(const ZELDValueMapping&) = delete;
    ZELDValueMapping& operator=(const ZELDValueMapping&) = delete;

    // Loads the table; 1 when it was loaded already, else the status of the
    // load: 2121 for a failed definition, 2029 when the source cannot be
    // opened, 2122 when it cannot be rewound, 2061 when the combinations do
    // not fit 2^31. A failed load leaves the mapping unloaded.
    short initialize(const char* name);
    // The combined index of the fields' current values; -1 when not loaded.
    long indexOfAllArgValues(long count, ZELField** fields) const;
    // The value index of the fields' current combination (see the top) and,
    // when it is 0 or more, the value (the text belongs to the mapping).
    long evalCurrentRecord(long count, ZELField** fields, double& result) const;
    long evalCurrentRecord(long count, ZELField** fields, char*& result) const;

    void get(ZELDataInput*& source, ZELArray<ZELField*>*& arguments, ZELField*& value) const;
    static ZELDValueMapping* get(const char* name);
    int isLoaded() const { return loaded.load(std::memory_order_acquire); }

    short status;
    std::atomic<int> loaded;
    ZELHashTable combinations;         // combined index text -> row (2+ arguments)
    ZELArray<long>* valueIndexes;      // per row; -10 when unset
    ZELArray<long>* radixes;           // per argument field: values + 1
    ZELDataInput* dataSource;          // owned, with its fields
    ZELArray<ZELField*>* argumentFields;   // owned array; fields of the source
    ZELField* valueField;

    static ZELHashTable* cvHashTable;              // name -> index into cvExtend
    static ZELArray<ZELDValueMapping*>* cvExtend;

private:
    long combinedIndex(long count, ZELField** fields) const;
    long valueIndexOf(long count, ZELField** fields) const;
    short load(const char* name);
    std::mutex loadMutex;
};

ZEL_EXPORT int zelGetValueMapping(const char* name, ZELDValueMapping*& mapping, ZELDataInput*& source,
                                  ZELArray<ZELField*>*& arguments, ZELField*& value);
ZEL_EXPORT short zelInitializeVmp(ZELDValueMapping* mapping, const char* name);
ZEL_EXPORT long zelVmpEvalCurrentRecord(ZELDValueMapping* mapping, long count, ZELField** fields,
                                        double& result);
ZEL_EXPORT long zelVmpEvalCurrentRecord(ZELDValueMapping* mapping, long count, ZELField** fields,
                                        char*& result);

class ZEL_EXPORT ZELDDiscretization {
public:
    ZELDDiscretization();
    // Reads a definition and registers it (2163, 2032, 2009, 2013 or the
    // definition's failure: status -2 and not registered).
    ZELDDiscretization(short& status, std::istream& in);
    ~ZELDDiscretization();   // deletes the data source and its fields
    ZELDDiscretization(const ZELDDiscretization&) = delete;
    ZELDDiscretization& operator=(const ZELDDiscretization&) = delete;

    void get(ZELDataInput*& source, ZELNumericField*& boundary, ZELCategoricalField*& intervalFlag,
             ZELField*& value) const;
    static ZELDDiscretization* get(const char* name);

    ZELDataInput* dataSource;
    ZELNumericField* boundaryField;
    ZELCategoricalField* intervalFlagField;
    ZELField* valueField;

    static ZELHashTable* cvHashTable;
    static ZELArray<ZELDDiscretization*>* cvExtend;
};

// 1 and the four parts when a discretization of that name is registered;
// 0 with the outputs unchanged otherwise.
ZEL_EXPORT int zelGetDiscretization(const char* name, ZELDataInput*& source, ZELNumericField*& boundary,
                                    ZELCategoricalField*& intervalFlag, ZELField*& value);

#endif
