// engines/predict/zel_rbf_input_filter.h
// ZELRBFInputFilter: the first filter of an RBF run's input chain. It counts
// every record it reads in the model's progressCount, applies the outlier
// treatment "as missing" (2) to the model's outlierCheckFields, and drops the
// records that training and test cannot use: in use modes 0 and 1 a record
// passes only when the target has a value and more than a quarter of the
// active fields have one; in use mode 2 every record passes.
//
// Ownership: the lower input and the model are not owned; the list of the
// active fields is. One run on one thread.
#ifndef ZEL_RBF_INPUT_FILTER_H
#define ZEL_RBF_INPUT_FILTER_H

#include "kernel/data/zel_input_filter.h"
#include "kernel/foundation/zel_array.h"

class ZELField;
class ZELRBFModel;

class ZELRBFInputFilter : public ZELInputFilter {
public:
    explicit ZELRBFInputFilter(ZELDataInput* lower);
    ~ZELRBFInputFilter() override;

    // Takes the model's source fields named in its activeFieldNames.
    void attachModel(ZELRBFModel* owner);

    // Rewinds a lower input that is open or at its end, else opens it.
    short open() override;
    int getNextRecord() override;       // 1 when a usable record became current
    int skipRecord(long n) override;    // 1 when n records were passed (1 for 0)

private:
    // Makes outlying values of the checked fields invalid.
    void invalidateOutliers();
    int usable() const;

    ZELArray<ZELField*>* fields;   // owned list, fields not owned
    long fieldCount;
    ZELRBFModel* model;            // not owned
};

#endif
