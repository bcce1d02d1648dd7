// kernel/params/zel_term.h
// ZELTerm<T>: the descriptor of a computed field, which computes the field's
// value from other fields. T is double for numeric fields and char* for
// categorical ones (eval then stores a pointer to a text the term keeps).
//
// Only what fields rely on is declared here; the term kinds, their arguments
// and their reader are completed with the computed-field function library.
#ifndef ZEL_TERM_H
#define ZEL_TERM_H

#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_field_descr.h"
#include "kernel/foundation/zel_export.h"

template <class T>
class ZEL_EXPORT ZELTerm : public ZELFieldDescr {
public:
    // For state ZEL_COMPUTE_RECORD stores the value of the current record and
    // returns its validity (nonzero: valid); the other states tell the term
    // that its input was opened, rewound or closed, or that the current
    // record was rejected.
    virtual int eval(T& value, ZEL_ComputationState state) = 0;
};

#endif
