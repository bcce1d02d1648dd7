// kernel/data/zel_numeric_field.h
// ZELNumericField: a field of type 1 (continuous), 2 (discrete numeric) or 4
// (numeric, not yet classified). Its value dictionary holds the numbers as
// ZELHashTable::convert(double) makes their text ("1.500000000000000").
// Continuous fields keep continuous statistics and no dictionary; the first
// statistics pass turns a field of type 4 into type 1 or 2.
// See kernel/data/zel_field.h for value indexes, validity and ownership.
#ifndef ZEL_NUMERIC_FIELD_H
#define ZEL_NUMERIC_FIELD_H

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_export.h"

template <class T>
class ZELTerm;

class ZEL_EXPORT ZELNumericField : public ZELField {
public:
    double bucketWidth;          // histogram bucket width; 0 when not given
    long numberOfBuckets;        // histogram buckets; 0 when not given
    double value;                // current value, before any cycle is applied
    double cycleLength;          // cycle of a cyclic value; 0 when not cyclic
    double cycleBegin;
    ZELArray<double>* bucketLimits;   // owned explicit limits, or null
    ZEL_WidthUnit widthUnit;     // unit of the histogram settings
    double lowestLimit;
    double highestLimit;
    double precision;            // significant digits of the text output; 12
    ZELContinuousStatistics* contStatistics;   // owned, or null

    // Unnamed, type 4, no descriptor, no dictionary.
    ZELNumericField();
    // Unnamed constant of type 4 (constant arguments of predicates and
    // computed fields); output width = length of the "%g" text; no dictionary.
    explicit ZELNumericField(double constant);
    // The engines' field: type, value dictionary, output width (0 or less:
    // 12), precision = the width.
    ZELNumericField(const char* name, long width, ZEL_FieldType type);
    // With a given descriptor (taken over) and a value dictionary.
    ZELNumericField(const char* name, ZEL_FieldType type, ZELFieldDescr* descriptor);
    // The same, then the field's definition is read from the text (precision,
    // cycle, histogram settings, value range, name mapping). Status 0, or the
    // status of the message reported; the field keeps what was read so far.
    ZELNumericField(short& status, std::istream& definition, const char* name, ZEL_FieldType type,
                    ZELFieldDescr* descriptor);
    ~ZELNumericField() override;

    int updateComputedValue(ZEL_ComputationState state) override;
    // Fits the number into the output width with (long) precision digits,
    // in the C convention when cLocale is set, else with the decimal
    // separator of the thread's locale. A number that does not fit writes
    // blanks, reports 2215 once per field and returns -1.
    long putValue(char* buffer, unsigned bufferSize, int cLocale) const override;
    void writeFieldParFormat(std::ostream& out, int noNameMapping) override;
    void writeSpecificMnbFormat(std::ostream& out) override;
    long getIndexValue() const override;
    // Stores the index; returns valid (also for -1).
    int getIndexValue(long& index) const override;
    long getIndexValue(ZELField* other) override;
    // The value as "%g" text (C convention) in a buffer of the field that
    // stays valid until the next call on the field.
    const char* getStringValue() const override;
    int getStringValue(const char*& text) const override;
    // The value folded into [cycleBegin, cycleBegin + cycleLength) when cyclic.
    double getRealValue() const override;
    int getRealValue(double& v) const override;
    ZELArray<char*>* getAllStringValues() const override;
    ZELArray<double>* getAllRealValues() const override;
    int isOrdered() const override { return 1; }
    double getCycleLength() const override { return cycleLength; }
    double getCycleBegin() const override { return cycleBegin; }
    virtual double getRealValueOriginal() const { return value; }
    virtual int getRealValueOriginal(double& v) const;

    // Closes the value range to the given values (null: none).
    void setValueRange(const ZELArray<double>* values);
    // The value of a dictionary index (validity 0 for an unknown index).
    void setValueByIndex(long index);
    // New text (delete[]): the description of the number's value index, else
    // the number in decimal.
    char* getDescriptionOfValue(long v);

    // Statistics hooks of continuous fields; discrete numeric fields use the
    // ZELField ones (call them qualified: field->ZELField::initStatistics()).
    using ZELField::setStatistics;
    using ZELField::updateStatistics;
    // New continuous statistics from the field's histogram settings.
    void initStatistics();
    void updateStatistics();
    void updateContStatistics();
    void updateStatistics2();
    void updateContStatistics2();
    void completeStatistics();
    void completeContStatistics();
    int completeStatistics2();       // 1 when the histogram is complete
    int completeContStatistics2();
    // Replaces the continuous statistics by a copy of s.
    void setStatistics(const ZELContinuousStatistics& s);
    // Continuous statistics from stored values; the field takes their bucket
    // width and number. The old statistics stay when the values are refused.
    short setStatistics(double minimum, double maximum, double valuesSum,
                        const ZELArray<double>* bucketValuesSums, double squaresSum,
                        const ZELArray<double>* bucketSquaresSums, double lowestLimit,
                        double highestLimit, const ZELArray<double>* limits,
                        const ZELArray<long>* frequencies, long totalFrequency,
                        long nbValidValues, int histogramComplete);
    // Makes the field continuous: its discrete counts are replayed into new
    // continuous statistics, and the dictionary goes.
    void forceContinuous();
    // Count, mean, variance and extremes of the valid values, from the
    // continuous statistics or else from the discrete counts. Returns 0 when
    // there are no statistics, and for continuous statistics of a cyclic field.
    int numericStats(long& count, double& mean, double& variance, double& minimum,
                     double& maximum) const;

protected:
    void setFieldType(ZEL_FieldType newType);
    // Merges the continuous statistics of another task's field of the same
    // name (else 2060); flag selects the second pass.
    short mergeWith(const ZELNumericField& other, int flag);

private:
    // The descriptor as a term, found once: computedTermOf is the descriptor
    // it was found for.
    ZELTerm<double>* computedTerm;
    const ZELFieldDescr* computedTermOf;
    void initNumeric();
    short readDefinition(std::istream& definition);
    mutable char textBuffer[32];   // getStringValue()

    // The value indexes of recent values, by the bits of the value, so that
    // getIndexValue does not format the number as dictionary text for every
    // record. Entries hold for the dictionary indexCacheTable while it has
    // indexCacheTableSize keys and the range stays as open or closed as it
    // was; keys are never removed from a dictionary, so the field's own
    // additions keep the entries. Made on first use, 64 entries.
    struct IndexCacheEntry {
        std::uint64_t bits;
        long index;
    };
    mutable IndexCacheEntry* indexCache;
    mutable const ZELHashTable* indexCacheTable;
    mutable long indexCacheTableSize;
    mutable int indexCacheRangeClosed;
    long indexOfValue(double v) const;
    void forgetIndexCache() const;
    friend class ZELField;
    friend class ZELFieldsStatistics;
};

#endif
