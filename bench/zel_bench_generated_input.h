// bench/zel_bench_generated_input.h
// A data input whose records are made from their number; nothing is stored.
// A benchmark derives from it, adds its fields in its constructor and sets
// the fields' values from the record's hash in fill().
#ifndef ZEL_BENCH_GENERATED_INPUT_H
#define ZEL_BENCH_GENERATED_INPUT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_numeric_field.h"

class ZELBenchGeneratedInput : public ZELDataInput {
public:
    explicit ZELBenchGeneratedInput(long n) : records(n) {}

    ZEL_TableType getBaseTableType() override { return ZEL_TABLE_FLAT_FILE; }
    ZELDataInput* getLowerLevelInput() override { return nullptr; }
    short open() override {
        position = 0;
        state = ZEL_STATE_OPEN;
        return 0;
    }
    long getInputSize() override { return records; }
    int getNextRecord() override {
        if (position >= records) {
            state = ZEL_STATE_END_OF_DATA;
            return 0;
        }
        fill(static_cast<uint64_t>(position++) * 0x9E3779B97F4A7C15ull);
        return 1;
    }
    int skipRecord(long n) override {
        position += n;
        return position <= records;
    }
    ZEL_State getState() override { return state; }
    short rewind() override { return open(); }
    void close() override { state = ZEL_STATE_CLOSED; }
    long getRecordNumber() const override { return position; }

protected:
    // Sets every field's value (valid) for the record of hash h.
    virtual void fill(uint64_t h) = 0;

    // Adds a field to the numeric or categorical list; the input owns it.
    ZELNumericField* addNumeric(const char* name) {
        numeric.push_back(std::make_unique<ZELNumericField>(name, 12, ZEL_CONTINUOUS));
        numericFields->addAsLast(numeric.back().get());
        return numeric.back().get();
    }
    ZELCategoricalField* addCategorical(const char* name) {
        categorical.push_back(std::make_unique<ZELCategoricalField>(name, 10, ZEL_CATEGORICAL));
        categoricalFields->addAsLast(categorical.back().get());
        return categorical.back().get();
    }

    std::vector<std::unique_ptr<ZELNumericField>> numeric;
    std::vector<std::unique_ptr<ZELCategoricalField>> categorical;

private:
    long records;
    long position = 0;
    ZEL_State state = ZEL_STATE_CLOSED;
};

#endif
