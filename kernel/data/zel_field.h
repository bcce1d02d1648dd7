// kernel/data/zel_field.h
// Fields: the named columns of a record. A field holds the current record's
// value, whether it is valid, its type, its value dictionary (the value
// range), its statistics and its output width. ZELNumericField and
// ZELCategoricalField (their own headers) are the concrete kinds.
//
// Value indexes: the value index of the current value is its dense index in
// the field's value dictionary (in order of first insertion). -2 means the
// value is missing (not valid, or the field has no dictionary); -1 that it is
// valid but outside a closed value range. While the range is open,
// getIndexValue() adds every new value to the dictionary.
//
// Validity: a value is valid when allValuesValid is set or the per-record
// validity is 1 (isValidValue). Fields start with allValuesValid 1; engines
// clear it (through their input) so that missing values count.
//
// Ownership: a field owns its name, descriptor, dictionaries, index map,
// name-mapping name, descriptions and statistics. Fields are owned by whoever
// created them; record inputs only list them. Fields are deleted through
// ZELGeneralField* or ZELField* (virtual destructors).
// Threads: a field is used by one thread at a time. cvMaxNbOfNumericValues is
// process-wide and written only by the mining-parameter reader.
//
// The members are public: engines, inputs and result classes read them, and
// the feeder sets value and validity directly.
#ifndef ZEL_FIELD_H
#define ZEL_FIELD_H

#include <cstdint>
#include <iosfwd>

#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_field_descr.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_hash_table.h"
#include "kernel/foundation/zel_export.h"

enum ZEL_FieldType : int32_t {
    ZEL_CATEGORICAL = 0,        // ZELCategoricalField
    ZEL_CONTINUOUS = 1,         // ZELNumericField
    ZEL_DISCRETE_NUMERIC = 2,   // ZELNumericField
    ZEL_GENERAL = 3,            // not typed; no concrete field keeps it
    ZEL_NUMERIC = 4,            // ZELNumericField, not yet continuous or discrete
    ZEL_BINARY = 5,             // ZELCategoricalField
};

enum ZEL_Cardinality : int32_t {
    ZEL_SINGLE = 0,     // "single"; every field of this system
    ZEL_MULTIPLE = 1,   // "multiple"
};

// Data type of a field, as argument signatures and name mappings see it.
enum ZEL_FieldDataType : int32_t {
    ZEL_STRING_DATA = 0,   // types 0 and 5
    ZEL_REAL_DATA = 1,     // types 1, 2 and 4
    ZEL_ANY_DATA = 2,      // type 3 and any other value
};

inline ZEL_FieldDataType zelFieldDataType(ZEL_FieldType type) {
    switch (type) {
        case ZEL_CATEGORICAL:
        case ZEL_BINARY:
            return ZEL_STRING_DATA;
        case ZEL_CONTINUOUS:
        case ZEL_DISCRETE_NUMERIC:
        case ZEL_NUMERIC:
            return ZEL_REAL_DATA;
        default:
            return ZEL_ANY_DATA;
    }
}

class ZEL_EXPORT ZELGeneralField {
public:
    char* name;                   // owned copy; null for an unnamed field
    ZEL_Cardinality cardinality;  // always 0 here
    ZEL_FieldType type;           // 3 until a subclass sets it
    int computed;                 // 1 for a computed field
    int allValuesValid;           // 1: every value counts as valid

    // Computes the value of a computed field for the given input state;
    // returns the new validity.
    virtual int updateComputedValue(ZEL_ComputationState state) = 0;
    virtual ~ZELGeneralField();

    ZELGeneralField(const ZELGeneralField&) = delete;
    ZELGeneralField& operator=(const ZELGeneralField&) = delete;

protected:
    ZELGeneralField(const char* name, ZEL_FieldType type);
};

class ZEL_EXPORT ZELField : public ZELGeneralField {
public:
    ZELFieldDescr* descriptor;          // owned; output width, or the term; may be null
    int validity;                       // validity of the current value; 1 at first
    ZELHashTable* valueTable;           // owned value dictionary, or null
    ZELHashTable* stableTable;          // owned stable-index dictionary (categorical)
    long* indexMap;                     // owned: stable index -> value index, -3 unknown
    long indexMapSize;
    char* nameMappingName;              // owned; null when none
    int nameMappingUsable;              // 1 until loading the mapping failed
    ZELArray<char*>* descriptions;      // owned description per value index, or null
    int rangeClosed;                    // 1: new values are not added to valueTable
    ZELDiscreteStatistics* discrStatistics;   // owned, or null
    mutable int putValueWarned;         // message 2215 was issued

    // Distinct values a field of type 4 may reach before it becomes
    // continuous; 50 unless the mining parameters set it.
    static long cvMaxNbOfNumericValues;

    // Writes the value left-aligned and blank-padded to the output width (cut
    // to bufferSize - 1) and terminates it. Returns the number of characters
    // written, or -1 (a number that does not fit; a buffer of size 0).
    virtual long putValue(char* buffer, unsigned bufferSize, int cLocale) const = 0;
    // The field's options in parameter-text form (after name and type).
    virtual void writeFieldParFormat(std::ostream& out, int noNameMapping) = 0;
    virtual void writeSpecificMnbFormat(std::ostream& out) = 0;
    ~ZELField() override;
    // Value index of the current value: -2 missing, -1 outside a closed
    // range, else the index (an open range adds new values).
    virtual long getIndexValue() const = 0;
    virtual int getIndexValue(long& index) const = 0;
    // Index of another field's current value in this field's dictionary;
    // never inserts; -2 when other is null or not valid or there is no
    // dictionary, -1 when absent.
    virtual long getIndexValue(ZELField* other) = 0;
    virtual const char* getStringValue() const = 0;
    virtual int getStringValue(const char*& text) const = 0;   // returns valid
    virtual double getRealValue() const = 0;
    virtual int getRealValue(double& value) const = 0;         // returns valid
    // New array of new copies of the dictionary's texts in index order (the
    // caller deletes both); null without dictionary.
    virtual ZELArray<char*>* getAllStringValues() const = 0;
    // New array of the values in index order; null without dictionary.
    virtual ZELArray<double>* getAllRealValues() const = 0;
    virtual int isOrdered() const = 0;
    virtual double getCycleLength() const = 0;
    virtual double getCycleBegin() const = 0;

    int isValidValue() const { return allValuesValid || validity; }
    void setValidity(int v) { validity = v; }
    const ZELDiscreteStatistics* getDiscrStatistics() const { return discrStatistics; }
    void closeValueRange() { rangeClosed = 1; }
    void openValueRange() { rangeClosed = 0; }
    int valueRangeIsClosed() const { return rangeClosed; }
    long getFieldWidth() const { return descriptor != nullptr ? descriptor->width : 0; }
    long getNbValues() const { return valueTable != nullptr ? valueTable->size() : -1; }
    int nonLocalCompField() const { return descriptor != nullptr && descriptor->nonLocal; }
    const char* getNameMappingName() const { return nameMappingUsable ? nameMappingName : nullptr; }
    // A new copy (delete[]) of the current text, null when there is none;
    // returns the validity.
    int getFieldValue(char*& text) const;
    int getFieldValue(double& value) const { return getRealValue(value); }

    // Descriptions of value indexes: the description, or the value text when
    // there is none (null outside the dictionary).
    const char* getDescriptionOfIndex(long index);
    const char* getDescription(long index) { return getDescriptionOfIndex(index); }
    // New array with a new text per value index, or null without descriptions.
    ZELArray<char*>* getAllDescriptionsOnly();
    // getAllDescriptionsOnly(), else getAllStringValues().
    ZELArray<char*>* getAllDescriptions();
    // Copies of the texts become the descriptions (text i describes index i);
    // null removes them.
    void setDescriptions(const ZELArray<char*>* texts);

    // Statistics hooks of discrete fields (categorical, discrete numeric and
    // numeric not yet classified). Once per pass: initStatistics and
    // completeStatistics; once per record: updateStatistics.
    void initStatistics();
    void updateStatistics();
    // Counts the current value; a field of type 4 whose value index reaches
    // cvMaxNbOfNumericValues becomes continuous (madeContinuous 1, 2089).
    void updateDiscrStatistics(int& madeContinuous);
    void completeStatistics();
    // Marks the counts complete; a field still of type 4 becomes type 2 (2090).
    void completeDiscrStatistics();
    // Replaces the discrete statistics by a copy of s; 2050 when s has more
    // frequencies than the dictionary has values (the old statistics stay).
    short setStatistics(const ZELDiscreteStatistics& s);
    short updateStatistics(const ZELDiscreteStatistics& s) { return setStatistics(s); }
    // Replaces the discrete statistics by stored values; the old ones stay
    // when the check (2050) or the stored values fail.
    short setStatistics(const ZELArray<long>* frequencies, long outOfRangeFrequency,
                        long totalFrequency);

protected:
    ZELField(const char* name, ZEL_FieldType type, ZELFieldDescr* descriptor);
    ZELField(const char* name, ZEL_FieldType type, ZELFieldDescr* descriptor,
             char* nameMappingName);

    // 0 when the dictionary holds at least as many values as there are
    // frequencies; else 2050.
    short checkHashTable(const ZELArray<long>* frequencies);
    // Adds the discrete statistics of another task's field of the same name
    // (else 2060).
    short mergeWith(const ZELField& other);

    void extendIndexMap(long n);
    // Recomputes the value index of every stable index; drops descriptions.
    void synchronizeIndexMap();
    // Replaces the dictionary by a copy of table (unless it is the own one).
    void updateHashTable(const ZELHashTable& table);
    void initDescriptions();
    void writeCommonParFormat(std::ostream& out, int noNameMapping);
    void writeFieldMnbFormat(std::ostream& out);

    // Closes the value range to the given values (double or char* keys); the
    // frequencies of kept values follow them to their new indexes.
    template <class K>
    void replaceValueRange(const ZELArray<K>* values);
    // Makes table (owned) the value dictionary; a categorical field first
    // copies its current text out of the old one.
    void replaceDictionary(ZELHashTable* table);
    void dropDescriptions();
    // New copies of the dictionary's texts in index order; null without one.
    ZELArray<char*>* copyDictionaryTexts() const;
    // Writes text (null: nothing) left-aligned and blank-padded to the output
    // width, cut to bufferSize - 1, and terminates it; returns that width, or
    // -1 for a buffer of size 0. A text longer than the width is not written.
    long writePadded(char* buffer, unsigned bufferSize, const char* text, int& fits) const;
    // The width writePadded() fills: the output width cut to bufferSize - 1,
    // or -1 for a null buffer or a buffer of size 0.
    long paddedWidth(const char* buffer, unsigned bufferSize) const;
    // The name for messages; "" for an unnamed field.
    const char* fieldName() const { return name != nullptr ? name : ""; }

    friend class ZELFieldsStatistics;
    friend class ZELDBasicDescrStatsResult;
    friend class ZELFlatFileOutputCursor;
};

#endif
