// engines/tree/zel_tree_record_buffer.h
// The record buffer of a training load: converted records as rows of one
// float per column (the features, then the class column), cut from the
// memory budget. Counted: 4 bytes per row pointer, per auxiliary slot and per
// float of the row block.
//
// Training is single-threaded by contract; nothing here runs while scoring.
#ifndef ZEL_TREE_RECORD_BUFFER_H
#define ZEL_TREE_RECORD_BUFFER_H

#include <vector>

#include "engines/tree/zel_tree_memory.h"

class TrainingRecordBuffer {
public:
    TrainingRecordBuffer(int capacity, int columns);
    TrainingRecordBuffer(const TrainingRecordBuffer&) = delete;
    TrainingRecordBuffer& operator=(const TrainingRecordBuffer&) = delete;

    float* row(int i) { return values.data() + static_cast<size_t>(i) * columnCount; }
    const float* row(int i) const { return values.data() + static_cast<size_t>(i) * columnCount; }
    int count() const { return rows; }
    int capacity() const { return slots; }
    int columns() const { return columnCount; }
    bool full() const { return rows >= slots; }
    // The next free row, to be taken by add() once it is filled.
    float* nextRow() { return row(rows); }
    void add() { ++rows; }
    void clear() { rows = 0; }

    // With the "-scale" option on, divides every row's value of column j by
    // the scale factor of j (a missing or zero factor counts as 1).
    void scaleRows();
    // Bisection over rows sorted by column: the first row whose value is not
    // below value; count() when there is none.
    int findRow(int column, float value) const;
    // n row numbers drawn with repetition from the run's random numbers.
    std::vector<int> drawRows(int n) const;

private:
    int rows = 0;
    int slots;
    int columnCount;
    TreeMemoryCharge charge;
    std::vector<float> values;
};

#endif
