// kernel/data/zel_input_filter.h
// ZELInputFilter: the pass-through base of every record filter. It wraps a
// lower input, shows the same field objects and forwards every record
// operation to it unchanged; derived filters change which records pass, in
// which order, or work on each record as it passes.
//
// Layout: the statistics and engine libraries construct filters themselves
// (the constructor is inline), so the member order below and the slot order
// of the record operations (those of ZELDataInput) are shared with them.
//
// The constructor copies the lower input's numeric, categorical and
// multi-valued field lists once; fields added to the lower input later are
// not seen through the filter. The all-fields list is not copied, so
// getFields() gives the numeric fields followed by the categorical ones.
//
// Ownership: the filter does not own the lower input unless ownsLowerInput
// is set (no constructor sets it); then the destructor deletes it.
// Threads: a filter belongs to one run on one thread.
#ifndef ZEL_INPUT_FILTER_H
#define ZEL_INPUT_FILTER_H

#include "kernel/data/zel_data_input.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELInputFilter : public ZELDataInput {
public:
    static const long cvLiveTag = 778988;    // classTag while the object lives
    static const long cvDeadTag = -3;        // classTag after destruction

    explicit ZELInputFilter(ZELDataInput* lower)
        : lowerInput(lower), ownsLowerInput(0), classTag(cvLiveTag) {
        copyFieldArraysFrom(lower);
    }

    // Deletes the lower input when owned; tag := -3.
    ~ZELInputFilter() override;
    InputType getInputType() override;                  // 1 (input filter)
    ZEL_TableType getBaseTableType() override;
    ZELDataInput* getLowerLevelInput() override;
    // The other operations forward to the lower input. Without a lower input
    // open gives -2, getState 2 and the rest nothing.
    short open() override;
    long getInputSize() override;
    int getNextRecord() override;
    int skipRecord(long n) override;
    ZEL_State getState() override;
    short rewind() override;
    void close() override;
    long getRecordNumber() const override;

protected:
    ZELDataInput* lowerInput;   // the wrapped input
    int ownsLowerInput;         // 1: the destructor deletes lowerInput
    long classTag;              // 778988, -3 after destruction
};

#endif
