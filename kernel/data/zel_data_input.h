// kernel/data/zel_data_input.h
// The record-input interface: everything that delivers records (the engines'
// single-record feeder, input filters, buffers, data sources) exposes the
// columns of its records as fields, lists them by kind, finds them by name and
// moves from record to record. After getNextRecord the fields hold the values
// of the new current record.
//
// Ownership: an input owns its name and its field lists, never the fields.
// Every list getter returns a new ZELArray that the caller deletes; the fields
// in it stay owned by whoever created them.
// Threads: an input and its fields are used by one thread at a time.
#ifndef ZEL_DATA_INPUT_H
#define ZEL_DATA_INPUT_H

#include "kernel/foundation/zel_export.h"

template <class T> class ZELArray;
class ZELField;
class ZELNumericField;
class ZELCategoricalField;

// State of a record input.
enum ZEL_State {
    ZEL_STATE_OPEN = 0,          // records may follow
    ZEL_STATE_END_OF_DATA = 1,
    ZEL_STATE_ERROR = 2,
    ZEL_STATE_CLOSED = 3,
};

// What a computed field is told as its input moves (updateComputedValue).
enum ZEL_ComputationState {
    ZEL_COMPUTE_OPENED = 0,      // input opened: initialise
    ZEL_COMPUTE_RECORD = 1,      // new current record: compute
    ZEL_COMPUTE_REJECTED = 2,    // current record rejected by the filter: undo
    ZEL_COMPUTE_REWOUND = 3,     // input rewound: re-initialise
    ZEL_COMPUTE_CLOSED = 4,      // input closed: free
};

// Kind of the base table behind an input; only passed through.
enum ZEL_TableType {
    ZEL_TABLE_FLAT_FILE = 0,
    ZEL_TABLE_PIPE = 1,
    ZEL_TABLE_MATRIX = 3,
};

// Query parameters an input may take; no input of this system takes any.
struct ZELDaccQueryPar;

class ZEL_EXPORT ZELDataInput {
public:
    enum InputType {
        ZEL_PLAIN_INPUT = 0,         // the base, the feeder, a data source
        ZEL_FILTER_INPUT = 1,        // input filters
        ZEL_FILE_CURSOR_INPUT = 4,   // flat-file and pipe cursors
        ZEL_MATRIX_CURSOR_INPUT = 6, // matrix cursor
    };

    ZELDataInput();
    ZELDataInput(const ZELDataInput&) = delete;
    ZELDataInput& operator=(const ZELDataInput&) = delete;

    // Record operations, in this order for every input.
    virtual ~ZELDataInput();                          // frees the name and the lists
    virtual InputType getInputType();                 // 0 here
    virtual ZEL_TableType getBaseTableType() = 0;
    virtual ZELDataInput* getLowerLevelInput() = 0;   // null for a source
    virtual int willHandleQueryPar(ZELDaccQueryPar* par);   // 0 here
    virtual short open() = 0;
    // opened := this input, then open(); a filter may hand out another input.
    virtual short openO(ZELDataInput*& opened);
    virtual long getInputSize() = 0;                  // -1 when unknown
    virtual int getNextRecord() = 0;                  // 1 when a record became current
    virtual int skipRecord(long n) = 0;               // 1 when n records were passed
    virtual ZEL_State getState() = 0;
    virtual short rewind() = 0;
    virtual void close() = 0;
    virtual long getRecordNumber() const = 0;

    // Sets allValuesValid on every field of the kind lists. Engines pass 0
    // after giving the input its fields, so that missing values count.
    void allValuesAreValid(int flag);

    // Lookups by exact name; each sets its outputs (null when not found) and
    // returns 1 when found. Kinds: numeric = the numeric list; continuous =
    // numeric fields of type 1; discrete numeric = numeric fields of another
    // type; discrete non-numeric = the categorical list; discrete = discrete
    // numeric first, then discrete non-numeric.
    int getField(const char* name, ZELField*& field) const;
    int getField(const char* name, ZELNumericField*& continuous, ZELField*& discrete) const;
    int getField(const char* name, ZELNumericField*& continuous,
                 ZELNumericField*& discreteNumeric, ZELCategoricalField*& categorical) const;
    int getNumericField(const char* name, ZELNumericField*& field) const;
    int getContinuousField(const char* name, ZELNumericField*& field) const;
    int getDiscreteField(const char* name, ZELField*& field) const;
    int getDiscreteField(const char* name, ZELNumericField*& discreteNumeric,
                         ZELCategoricalField*& categorical) const;
    int getDiscreteNumericField(const char* name, ZELNumericField*& field) const;
    int getDiscreteNonNumericField(const char* name, ZELCategoricalField*& field) const;

    // Field lists: new arrays the caller deletes. With names, the fields of
    // that kind with those names, in the names' order; unknown names are left
    // out.
    ZELArray<ZELField*>* getFields() const;   // allFields, else numeric + categorical
    ZELArray<ZELField*>* getFields(const ZELArray<char*>& names) const;
    ZELArray<ZELCategoricalField*>* getCategoricalFields() const;
    ZELArray<ZELCategoricalField*>* getDiscreteNonNumericFields() const;
    ZELArray<ZELCategoricalField*>* getDiscreteNonNumericFields(const ZELArray<char*>& names) const;
    ZELArray<ZELCategoricalField*>* getBinaryFields() const;
    ZELArray<ZELNumericField*>* getNumericFields() const;
    ZELArray<ZELNumericField*>* getNumericFields(const ZELArray<char*>& names) const;
    ZELArray<ZELNumericField*>* getContinuousFields() const;
    ZELArray<ZELNumericField*>* getContinuousFields(const ZELArray<char*>& names) const;
    ZELArray<ZELNumericField*>* getDiscreteNumericFields() const;
    ZELArray<ZELNumericField*>* getDiscreteNumericFields(const ZELArray<char*>& names) const;
    ZELArray<ZELField*>* getDiscreteFields() const;   // categorical, then discrete numeric
    ZELArray<ZELField*>* getDiscreteFields(const ZELArray<char*>& names) const;

protected:
    // Appends the other input's numeric, categorical and multi-valued lists
    // to this input's lists of the same kind (a null list is skipped). The
    // all-fields list is not touched; the fields are shared, not copied.
    void copyFieldArraysFrom(ZELDataInput* input);

    ZELArray<ZELNumericField*>* numericFields;       // types 1, 2 and 4
    ZELArray<ZELCategoricalField*>* categoricalFields;   // all other types
    ZELArray<ZELField*>* multiNumericFields;          // always empty here
    ZELArray<ZELField*>* multiCategoricalFields;      // always empty here
    ZELArray<ZELField*>* allFields;                   // in the order the fields were set
    char* name;                                       // owned; null when none

    friend const char* zelDataInputName(ZELDataInput* input);
};

// C-style access. zelDataInputName is null for a null input.
const char* zelDataInputName(ZELDataInput* input);
short zelOpen(ZELDataInput* input);
int zelGetNextRecord(ZELDataInput* input);
ZEL_State zelGetState(ZELDataInput* input);
void zelClose(ZELDataInput* input);

// Resolves an argument name of a predicate or computed field. The first
// character is a kind mark: "C" introduces a constant ("num" or "cont"
// directly followed by a number, or "cat", one separator character and the
// text), any other mark is followed by a field name of the input.
// A new constant field is appended to constants (created when null); the
// caller owns the list and its fields. Returns 1 when a field was found or
// made, else 0 with field null. zelGetNumericField accepts only numeric
// fields and "cont" constants.
int zelGetArgumentField(const ZELDataInput* input, const char* argumentName,
                        ZELArray<ZELField*>*& constants, ZELField*& field);
int zelGetNumericField(const ZELDataInput* input, const char* argumentName,
                       ZELArray<ZELField*>*& constants, ZELNumericField*& field);

#endif
