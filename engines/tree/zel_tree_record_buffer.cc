// engines/tree/zel_tree_record_buffer.cc
#include "engines/tree/zel_tree_record_buffer.h"

#include <cstdint>

#include "engines/tree/zel_tree_search.h"
#include "engines/tree/zel_tree_settings.h"

// Reserves all storage up front and then works on rows by number. The memory charge is declared
// before the values, so the budget is charged before the block is allocated: 10 slots of 3 columns
// charge 4 * 10 * (3 + 2) = 200 bytes.
TrainingRecordBuffer::TrainingRecordBuffer(int capacity, int columns)
    : slots(capacity > 0 ? capacity : 0),
      columnCount(columns > 0 ? columns : 1),
      charge(int64_t{4} * slots * (columnCount + 2)),
      values(static_cast<size_t>(slots) * columnCount, 0.0f) {}

void TrainingRecordBuffer::scaleRows() {
    const TreeSettings& settings = treeSettings();
    if (!settings.scale) return;
    for (int j = 0; j < columnCount; ++j) {
        double factor = j < static_cast<int>(settings.scaleFactors.size()) ? settings.scaleFactors[j] : 1.0;
        if (factor == 0.0) continue;
        for (int i = 0; i < rows; ++i) row(i)[j] = static_cast<float>(row(i)[j] / factor);
    }
}

// Rows before lo are below value and rows from hi on are not. With 1, 3, 3, 5 and value 3, hi goes
// to 2, then 1, then lo to 1: row 1.
int TrainingRecordBuffer::findRow(int column, float value) const {
    if (column < 0 || column >= columnCount) return rows;
    int lo = 0;
    int hi = rows;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (row(mid)[column] < value) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

std::vector<int> TrainingRecordBuffer::drawRows(int n) const {
    std::vector<int> drawn;
    if (rows == 0 || n <= 0) return drawn;
    drawn.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        int i = static_cast<int>(uniformRandom() * rows);
        // A product that reaches rows is cut to the last row.
        drawn.push_back(i < rows ? i : rows - 1);
    }
    return drawn;
}
