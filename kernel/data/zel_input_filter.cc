// kernel/data/zel_input_filter.cc
#include "kernel/data/zel_input_filter.h"

// Hands record operations straight to the wrapped input, so a derived filter overrides just what
// it changes. The forwarding methods test lowerInput first and give a fixed answer when it is
// null. The destructor deletes the wrapped input if ownership was set, then marks the object dead.
ZELInputFilter::~ZELInputFilter() {
    if (ownsLowerInput) delete lowerInput;
    lowerInput = nullptr;
    classTag = cvDeadTag;
}

ZELDataInput::InputType ZELInputFilter::getInputType() { return ZEL_FILTER_INPUT; }

ZEL_TableType ZELInputFilter::getBaseTableType() {
    return lowerInput ? lowerInput->getBaseTableType() : ZEL_TABLE_FLAT_FILE;
}

ZELDataInput* ZELInputFilter::getLowerLevelInput() { return lowerInput; }

short ZELInputFilter::open() { return lowerInput ? lowerInput->open() : -2; }

long ZELInputFilter::getInputSize() { return lowerInput ? lowerInput->getInputSize() : -1; }

// 0 is also the answer at the end of data, so a read loop without a lower input simply stops.
int ZELInputFilter::getNextRecord() { return lowerInput ? lowerInput->getNextRecord() : 0; }

int ZELInputFilter::skipRecord(long n) { return lowerInput ? lowerInput->skipRecord(n) : 0; }

ZEL_State ZELInputFilter::getState() {
    return lowerInput ? lowerInput->getState() : ZEL_STATE_ERROR;
}

short ZELInputFilter::rewind() { return lowerInput ? lowerInput->rewind() : -2; }

void ZELInputFilter::close() {
    if (lowerInput) lowerInput->close();
}

long ZELInputFilter::getRecordNumber() const {
    return lowerInput ? lowerInput->getRecordNumber() : 0;
}
