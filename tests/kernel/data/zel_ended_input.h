// tests/kernel/data/zel_ended_input.h
// A record input that gives no record: a pass over it ends at once, in the
// state it was made with. It may list fields (not owned) and announce a size,
// for code that looks at the input's fields before it reads.
#ifndef ZEL_ENDED_INPUT_H
#define ZEL_ENDED_INPUT_H

#include <initializer_list>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_numeric_field.h"

class EndedInput : public ZELDataInput {
public:
    explicit EndedInput(ZEL_State end) : state(end) {}
    // Open, over the fields, announcing `size` records.
    EndedInput(std::initializer_list<ZELField*> fields, long size) : state(ZEL_STATE_OPEN), inputSize(size) {
        for (ZELField* field : fields) {
            if (field->type == ZEL_CATEGORICAL) {
                categoricalFields->addAsLast(static_cast<ZELCategoricalField*>(field));
            } else {
                numericFields->addAsLast(static_cast<ZELNumericField*>(field));
            }
        }
    }

    ZEL_TableType getBaseTableType() override { return ZEL_TABLE_FLAT_FILE; }
    ZELDataInput* getLowerLevelInput() override { return nullptr; }
    short open() override { return 0; }
    long getInputSize() override { return inputSize; }
    int getNextRecord() override { return 0; }
    int skipRecord(long) override { return 0; }
    ZEL_State getState() override { return state; }
    short rewind() override { return 0; }
    void close() override {}
    long getRecordNumber() const override { return 0; }

private:
    ZEL_State state;
    long inputSize = 0;
};

#endif
