// kernel/data/zel_record_filter.h
// Record filters: a condition in disjunctive normal form over the fields of
// a data source's records. A literal applies a registered predicate to fields
// or constants and may be negated; a conjunction holds when all its literals
// hold; the filter holds when one of its conjunctions holds.
//
// Filter text, after the number n of conjunctions (read by the caller);
// tokens are separated by white space, argument names are whole lines:
//
//   conjunctions 2          for each of the n conjunctions: its literal count
//   + = 2                   sign, predicate name, argument count
//   Fa                      one argument name per line: "C" and a constant
//   Cnum1                   ("Cnum1", "Ccat:text"), or a mark and a field name
//   - lessp 2
//   Fb
//   Fc
//
// Reading failures give a negative status (2009 unknown field or constant,
// 2066 unknown predicate, 2101/2102 signature mismatch, and the token
// reader's messages). Filters are used by the thread that reads their input.
#ifndef ZEL_RECORD_FILTER_H
#define ZEL_RECORD_FILTER_H

#include <istream>

#include "kernel/data/zel_predicate.h"
#include "kernel/foundation/zel_export.h"

class ZELDataInput;

class ZEL_EXPORT ZELLiteral {
public:
    // The literal holds when function(arguments) is non-zero (positive 1) or
    // zero (positive 0). The arguments array is copied; the fields are not
    // owned.
    ZELLiteral(int positive, ZELPredicateFunction function, ZELField** arguments, long count);
    // Reads one literal; constant arguments are appended to constants.
    ZELLiteral(short& status, std::istream& in, ZELDataInput* input,
               ZELArray<ZELField*>*& constants);
    ~ZELLiteral();
    ZELLiteral(const ZELLiteral&) = delete;
    ZELLiteral& operator=(const ZELLiteral&) = delete;

    int holds() const;

    int positive;
    ZELPredicateFunction function;
    ZELField** arguments;   // owned array
    long nbArguments;

private:
    ZELLiteral();
};

class ZEL_EXPORT ZELDisjunctiveNF {
public:
    // Reads n conjunctions; n <= 0 gives status -2 and an empty form.
    ZELDisjunctiveNF(short& status, long n, std::istream& in, ZELDataInput* input,
                     ZELArray<ZELField*>*& constants);
    ~ZELDisjunctiveNF();
    ZELDisjunctiveNF(const ZELDisjunctiveNF&) = delete;
    ZELDisjunctiveNF& operator=(const ZELDisjunctiveNF&) = delete;

    // 1 when some conjunction holds for the current record (a conjunction
    // without literals holds); 0 otherwise, also for a form without
    // conjunctions.
    int eval() const;

    ZELLiteral*** conjunctions;   // owned arrays of owned literals
    long* nbLiterals;             // owned: literals per conjunction
    long nbConjunctions;

private:
    ZELDisjunctiveNF();
};

class ZEL_EXPORT ZELRecordFilter {
public:
    // Reads a filter of n conjunctions over the fields of input. On a
    // negative status the form and the constants are deleted and both
    // members are null.
    ZELRecordFilter(short& status, long n, std::istream& in, ZELDataInput* input);
    ~ZELRecordFilter();
    ZELRecordFilter(const ZELRecordFilter&) = delete;
    ZELRecordFilter& operator=(const ZELRecordFilter&) = delete;

    ZELArray<ZELField*>* constants;   // owned, with the constant fields
    ZELDisjunctiveNF* dnf;            // owned

private:
    ZELRecordFilter();
    void freeConstants();
};

#endif
