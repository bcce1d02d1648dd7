// kernel/params/zel_term.h
// ZELTerm<T>: the descriptor of a computed field, which computes the field's
// value from other fields of the same record. T is double for numeric fields
// (types 1, 2, 4) and char* for categorical ones (types 0, 5); eval then
// stores a pointer to a text that the term, its function or its mapping
// keeps.
//
// Term text (read by readTerm with the tokenizer, ZELBuffer):
//   function <name> <count> <count argument lines>
//   rules
//   discr <discretization name line> <one numeric argument line>
//   value <mapping name line> [default-value <default line>]
//         <one argument line per argument field of the mapping>
// An argument line is a mark character and the rest: "C" then "num" or
// "cont" and a number, or "cat", one separator and a text, makes a constant
// (owned by the term; "discr" takes only "cont"); any other mark is followed
// by the name of a field of the data input (computed fields read earlier
// included). The count of a function is a whole number in 32-bit range, at
// least 0 (else 2076). The default of a value mapping is the rest of the
// "default-value" line when it holds more than blanks, else the whole next
// line (a blank line is a blank default), without blanks at both ends.
//
// Kinds:
//   function - applies a computed-field function (zel_function.h); its width
//              and context live in the term. Every state 0 starts from the
//              width the term had before its first one, so reopening a
//              source does not widen the field again.
//   rules    - no text beyond the keyword; never valid.
//   discr    - the discretization's table, read whole when the term is made;
//              the first row (in ascending boundaries) whose boundary the
//              argument is below (flag "<") or not above gives the value; a
//              missing argument gives a missing value.
//   value    - the value mapping's value for the arguments' combination; the
//              default (when valid) for a combination not in the table.
// A value that is not valid is invalidValue (0, or "") unless the kind says
// that the value is left as it was.
//
// Ownership: a computed field owns its term; the term owns its constants,
// its argument array, its tables and its copied texts; the other argument
// fields belong to the data input. Threads: a term is built and evaluated
// by the thread that reads its data source. Discretization tables are read
// under a lock of their own.
#ifndef ZEL_TERM_H
#define ZEL_TERM_H

#include <iosfwd>
#include <vector>

#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_field_descr.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/params/zel_function.h"

class ZELDisjunctiveNF;
class ZELDValueMapping;

template <class T>
class ZEL_EXPORT ZELTerm : public ZELFieldDescr {
public:
    ZELTerm();
    ~ZELTerm() override;   // deletes the constants and the argument array
    ZELTerm(const ZELTerm&) = delete;
    ZELTerm& operator=(const ZELTerm&) = delete;

    // For state ZEL_COMPUTE_RECORD stores the value of the current record and
    // returns its validity (nonzero: valid); the other states tell the term
    // that its input was opened, rewound or closed, or that the current
    // record was rejected.
    virtual int eval(T& value, ZEL_ComputationState state) = 0;

    // Reads one term for the computed field fieldName (its type and
    // cardinality given) over the data input. term is the new term, or null
    // when the status is negative. Status 0; 1 when a value mapping's table
    // had been loaded before; or the negative status of the message
    // reported: 2002 (kind keyword), 2076 (count), 2009 (argument), 2019
    // (function), 2101/2102 (signature), 2016, 2020, 2021, 2022 ("value"),
    // 2017, 2163, 2034, 2035, 2030 ("discr"), or a mapping's load failure.
    static short readTerm(std::istream& in, const char* fieldName, ZEL_FieldType fieldType,
                          ZEL_Cardinality cardinality, ZELDataInput* input, ZELTerm<T>*& term);

    ZELArray<ZELField*>* constantFields;   // owned with their fields; null when none
    std::vector<ZELField*> arguments;      // in text order
    long argumentCount;

protected:
    // "ZELREAL" for double, "ZELCHAR*" for char*.
    static const char* returnType();
    // The value stored with a result that is not valid: 0.0, or a shared "".
    static T invalidValue();
    ZELField** argumentArray() { return arguments.empty() ? nullptr : arguments.data(); }
};

template <class T>
class ZEL_EXPORT ZELFunctionTerm : public ZELTerm<T> {
public:
    ZELFunctionTerm();
    ~ZELFunctionTerm() override;   // closes the function's state when still open
    int eval(T& value, ZEL_ComputationState state) override;

    ZELComputeFunction<T> function;   // null until bound
    void* context;                    // the function's scratch; null until it sets one

private:
    // Binds the function of that name (declaring the built-ins first) and
    // checks the arguments against its signature.
    short initialize(const char* functionName);
    long baseWidth;   // the width before the first state 0
    int opened;       // a state 0 came and no state 4 since

    template <class U>
    friend class ZELTerm;
};

// A rule: when the condition holds, the value function gives the value.
template <class T>
using ZELRuleFunction = int (*)(ZELField** arguments, long count, T& result, long& width);

template <class T>
class ZEL_EXPORT ZELRulesTerm : public ZELTerm<T> {
public:
    struct Rule {
        ZELDisjunctiveNF* condition;
        ZELRuleFunction<T> value;
    };
    ZELRulesTerm() : rules(), ruleCount(0) {}
    // The first rule whose condition holds gives the value; without one, 0
    // and the value is left as it was. The state is not used.
    int eval(T& value, ZEL_ComputationState state) override;

    std::vector<Rule> rules;   // none when read from text
    long ruleCount;
};

template <class T>
class ZEL_EXPORT ZELDiscrTerm : public ZELTerm<T> {
public:
    // Reads the rest of a "discr" term and the discretization's table.
    ZELDiscrTerm(short& status, std::istream& in, const char* fieldName, ZEL_FieldType fieldType,
                 ZEL_Cardinality cardinality, ZELDataInput* input);
    ~ZELDiscrTerm() override;   // frees the copied texts (char*)
    int eval(T& value, ZEL_ComputationState state) override;

    // The table in ascending boundaries; the last row, without boundary,
    // serves arguments above every boundary.
    ZELArray<double>* boundaries;
    ZELArray<int>* intervalFlags;   // 1: below the boundary ("<"), 0: at most
    ZELArray<T>* values;
    ZELArray<int>* validities;
    long nbRows;

private:
    short readTable(const char* discretizationName, ZELDataInput* source,
                    ZELNumericField* boundary, ZELCategoricalField* intervalFlag,
                    ZELField* valueField);
    void initResultValues();
};

template <class T>
class ZEL_EXPORT ZELValueMappingTerm : public ZELTerm<T> {
public:
    // Reads the rest of a "value" term and loads the mapping's table (status
    // 1 when it was loaded before).
    ZELValueMappingTerm(short& status, std::istream& in, const char* fieldName,
                        ZEL_FieldType fieldType, ZEL_Cardinality cardinality, ZELDataInput* input);
    ~ZELValueMappingTerm() override;   // frees the default text (char*)
    int eval(T& value, ZEL_ComputationState state) override;

    T defaultValue;
    int defaultValidity;
    ZELDValueMapping* valueMapping;

private:
    // Stores the default (trailing blanks dropped) and returns its validity.
    int setDefaultValue(char* text);
};

template <>
const char* ZELTerm<double>::returnType();
template <>
const char* ZELTerm<char*>::returnType();
template <>
double ZELTerm<double>::invalidValue();
template <>
char* ZELTerm<char*>::invalidValue();

extern template class ZELTerm<double>;
extern template class ZELTerm<char*>;
extern template class ZELFunctionTerm<double>;
extern template class ZELFunctionTerm<char*>;
extern template class ZELRulesTerm<double>;
extern template class ZELRulesTerm<char*>;
extern template class ZELDiscrTerm<double>;
extern template class ZELDiscrTerm<char*>;
extern template class ZELValueMappingTerm<double>;
extern template class ZELValueMappingTerm<char*>;

#endif
