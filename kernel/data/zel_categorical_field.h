// kernel/data/zel_categorical_field.h
// ZELCategoricalField: a field of type 0 (categorical) or 5 (binary). Its
// value dictionary holds the value texts. Besides value indexes, which change
// when the value range changes, a categorical field hands out stable indexes
// that never change (getStableIndex / setValueByStableIndex).
// See kernel/data/zel_field.h for value indexes, validity and ownership.
#ifndef ZEL_CATEGORICAL_FIELD_H
#define ZEL_CATEGORICAL_FIELD_H

#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_export.h"

template <class T>
class ZELTerm;

class ZEL_EXPORT ZELCategoricalField : public ZELField {
public:
    // Current text: points into buffer, into a dictionary, or at a computed
    // text; null when there is none.
    mutable const char* value;
    mutable int indexCached;     // cachedIndex holds the current value index
    int stableIndexMode;         // the value was given as a stable index
    mutable long cachedIndex;
    long stableIndex;
    char* buffer;                // owned value buffer (output width + 1)
    ZELArray<char*>* stringValues;   // owned list kept for getStringValues

    // Unnamed, type 0, no dictionary, no descriptor.
    ZELCategoricalField();
    // Unnamed constant holding a copy of the text; output width = its length
    // (10 for an empty text); no dictionary.
    explicit ZELCategoricalField(const char* constant);
    // The engines' field: type, value dictionary, output width (0 or less:
    // 10) and value buffer.
    ZELCategoricalField(const char* name, long width, ZEL_FieldType type);
    // With a given descriptor and name-mapping name (both taken over) and a
    // value dictionary.
    ZELCategoricalField(const char* name, ZEL_FieldType type, ZELFieldDescr* descriptor,
                        char* nameMappingName);
    // With a descriptor (taken over); then the definition is read from the
    // text (value range, name mapping). A binary field without a range gets
    // "0", "1". Status 0, or the status of the message reported.
    ZELCategoricalField(short& status, std::istream& definition, const char* name,
                        ZEL_FieldType type, ZELFieldDescr* descriptor);
    ~ZELCategoricalField() override;

    int updateComputedValue(ZEL_ComputationState state) override;
    // The text when valid and not longer than the width, else blanks;
    // returns the width written. cLocale is not used.
    long putValue(char* buffer, unsigned bufferSize, int cLocale) const override;
    void writeFieldParFormat(std::ostream& out, int noNameMapping) override;
    void writeSpecificMnbFormat(std::ostream& out) override;
    long getIndexValue() const override;
    // Stores the index; returns 1 only for a valid value with index >= 0.
    int getIndexValue(long& index) const override;
    long getIndexValue(ZELField* other) override;
    const char* getStringValue() const override;
    int getStringValue(const char*& text) const override;
    // The text read as a number in the C convention; 0 without text.
    double getRealValue() const override;
    int getRealValue(double& v) const override;
    ZELArray<char*>* getAllStringValues() const override;
    // 0, 1, ..., m-1 (the index numbers); null without dictionary.
    ZELArray<double>* getAllRealValues() const override;
    int isOrdered() const override { return 0; }
    double getCycleLength() const override { return 0; }
    double getCycleBegin() const override { return 0; }
    // Stable index of the current value (-2 when validity is 0).
    virtual long getStableIndex();
    // Makes the value of stable index s current (not valid, index -2, for an
    // unknown s).
    virtual void setValueByStableIndex(long s);

    // Copies at most the output width of the text. A field without
    // descriptor has no width to cut to and keeps the whole text.
    void setValue(const char* text);
    // Copies n characters (the output width grows to n), with trailing
    // blanks removed when stripTrailingBlanks is set.
    void setValueN(const char* text, long n, int stripTrailingBlanks);
    // As setValueN, but the caller gives the validity, so the text is not
    // judged (the row-string reader: a blank column is a valid empty value).
    void setValueN(const char* text, long n, int stripTrailingBlanks, int valid);
    // The value of that index (valid when index >= 0; -2 is missing); the
    // text is found when asked for.
    void setValueByIndex(long index) {
        cachedIndex = index;
        indexCached = 1;
        stableIndexMode = 0;
        value = nullptr;
        validity = index >= 0;
    }
    // Closes the value range to the given texts (null: none).
    void setValueRange(const ZELArray<char*>* values);
    // The description of the text's value, else the text; null for null.
    const char* getDescriptionOfValue(const char* text);
    // A list kept by the field: emptied on every call, then holding the
    // current text when there is one. The texts belong to the field.
    const ZELArray<char*>* getStringValues();

private:
    // The descriptor as a term, found once: computedTermOf is the descriptor
    // it was found for.
    ZELTerm<char*>* computedTerm;
    const ZELFieldDescr* computedTermOf;
    // Before the value dictionary is replaced: the current text may lie in
    // it, so it is copied into the buffer, and its index is found again later.
    void keepTextOfCurrentValue();
    friend class ZELField;

    void setFieldType(ZEL_FieldType newType);
    long getRangeIndexValue(const char* text) const;
    void initCategorical();
    short readDefinition(std::istream& definition);
    // Stores n characters of text as the current value, growing the buffer.
    void storeValue(const char* text, long n);
    // setValueN without the validity: stores the text, forgets the indexes.
    void storeValueN(const char* text, long n, int stripTrailingBlanks);
    // After setValue or setValueN: the cached indexes are forgotten, and
    // unless all values are valid a null or blank text is missing.
    void newValueSet();
    long bufferCapacity;   // characters the buffer holds besides the NUL
};

#endif
