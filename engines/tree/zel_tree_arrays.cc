// engines/tree/zel_tree_arrays.cc
#include "engines/tree/zel_tree_arrays.h"

#include <cstdio>
#include <string>

#include "engines/tree/zel_tree_settings.h"
#include "kernel/foundation/zel_msg.h"

namespace treedetail {

// Provides a bounds-checked matrix of doubles, an in-place sort for arrays of float rows, and the
// growth rule for array capacities. A matrix lies row after row in one zeroed block, with element
// (i, j) at i * cols + j, and its size is charged to a memory account. The checked accessors end
// in indexError, while the internal loops index the block directly because their bounds come from
// the matrix itself. Sums, products and printing only read; scaling changes the values in place.
int grownCapacity(int capacity, int count, int n) {
    // Computed in 64 bits so that doubling cannot overflow an int. Capacity 10 with 10 used and 25
    // wanted starts at 20, leaves only 10 free, and doubles to 40.
    int64_t fresh = int64_t{2} * capacity;
    // The minimum also lets an array of capacity 0 grow, since doubling 0 would never end.
    if (fresh < 20) fresh = 20;
    while (fresh - count < n) fresh *= 2;
    if (fresh > INT32_MAX) memoryLimitError();
    return static_cast<int>(fresh);
}

void reportOutOfRange() { zelDiagnostic("index of array out of range\n"); }

}  // namespace treedetail

namespace {

std::string formatText(const char* format, int a, int b) {
    char text[128];
    // The format must take exactly two ints; text beyond 127 characters is cut off.
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

// Negative dimensions count as 0, which gives an empty matrix.
Matrix::Matrix(int rows, int columns) : nRows(rows < 0 ? 0 : rows), cols(columns < 0 ? 0 : columns) {
    allocate();
}

Matrix::Matrix(int rows, int columns, const double* const* sourceRows) : Matrix(rows, columns) {
    // The caller must supply at least nRows row pointers, each to cols values; nothing here can
    // check that.
    for (int i = 0; i < nRows; ++i)
        for (int j = 0; j < cols; ++j) data[static_cast<int64_t>(i) * cols + j] = sourceRows[i][j];
}

Matrix::Matrix(int columns, const double* source) : Matrix(1, columns) {
    for (int j = 0; j < cols; ++j) data[j] = source[j];
}

Matrix::Matrix(const Matrix& other) : nRows(other.nRows), cols(other.cols) {
    allocate();
    for (int64_t k = 0; k < static_cast<int64_t>(nRows) * cols; ++k) data[k] = other.data[k];
}

void Matrix::allocate() {
    // Widened before multiplying: 50000 by 50000 elements already exceed an int.
    int64_t n = static_cast<int64_t>(nRows) * cols;
    // Charged before the memory is requested and released again if the request fails. A 3 by 4
    // matrix is charged 96 + 12 = 108 bytes.
    charge.grow(8 * n + 4 * int64_t{nRows});
    // The trailing parentheses zero the elements. An empty matrix still gets one, so a null
    // pointer can only mean exhausted memory.
    data.reset(new (std::nothrow) double[n > 0 ? n : 1]());
    if (!data) {
        charge.release();
        memoryLimitError();
    }
}

// The accessors go on to use the index after calling this, so they depend on stopRun not
// returning.
void Matrix::indexError() {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8507);
    stopRun(-2);
}

double& Matrix::element(int row, int column) {
    if (row < 0 || row >= nRows || column < 0 || column >= cols) indexError();
    return data[static_cast<int64_t>(row) * cols + column];
}

double Matrix::element(int row, int column) const {
    if (row < 0 || row >= nRows || column < 0 || column >= cols) indexError();
    return data[static_cast<int64_t>(row) * cols + column];
}

double* Matrix::row(int index) {
    if (index < 0 || index >= nRows) indexError();
    return rowPointer(index);
}

// Treats the matrix as a vector by reading row 0; the row test is needed because an empty matrix
// has no such row.
double& Matrix::element(int column) {
    if (nRows < 1 || column < 0 || column >= cols) indexError();
    return data[column];
}

// A 2 by 3 matrix times a 3 by 4 one gives 2 by 4. Mismatched sizes give a diagnostic and null, so
// the caller must test the result.
std::unique_ptr<Matrix> Matrix::multiply(const Matrix& a, const Matrix& b) {
    if (a.cols != b.nRows) {
        zelDiagnostic(formatText("Error: cols of multiplicand (%d) != rows of multiplier (%d)",
                                 a.cols, b.nRows));
        return nullptr;
    }
    auto c = std::make_unique<Matrix>(a.nRows, b.cols);
    for (int i = 0; i < a.nRows; ++i)
        for (int j = 0; j < b.cols; ++j) {
            double sum = 0.0;
            for (int k = 0; k < a.cols; ++k)
                sum += a.data[static_cast<int64_t>(i) * a.cols + k] *
                       b.data[static_cast<int64_t>(k) * b.cols + j];
            c->data[static_cast<int64_t>(i) * c->cols + j] = sum;
        }
    return c;
}

double Matrix::rowMultiply(const float* vector, int row) const {
    if (row < 0 || row >= nRows) {
        zelDiagnostic(formatText("ERROR: in rowMultiply, row (%d) not in bounds (1,%d)\n", row, nRows));
        return 0.0;
    }
    double sum = 0.0;
    // The vector must hold at least cols floats; the sum is kept in double to limit rounding.
    for (int k = 0; k < cols; ++k) sum += vector[k] * data[static_cast<int64_t>(row) * cols + k];
    return sum;
}

void Matrix::scaleColumns() {
    const TreeSettings& settings = treeSettings();
    // Works in place, so a second call would divide the values again.
    if (!settings.scale) return;
    for (int j = 0; j < cols; ++j) {
        // Columns beyond the list of factors, and those with factor 0, stay unchanged. Factors {2,
        // 0} on three columns halve the first only.
        double factor = j < static_cast<int>(settings.scaleFactors.size()) ? settings.scaleFactors[j] : 1.0;
        if (factor == 0.0) factor = 1.0;
        for (int i = 0; i < nRows; ++i) data[static_cast<int64_t>(i) * cols + j] /= factor;
    }
}

long Matrix::columnSum(int column) const {
    long sum = 0;
    // Each element is truncated before it is added: 1.7 and 1.6 sum to 2, not 3. The other sums do
    // the same.
    for (int i = 0; i < nRows; ++i) sum += static_cast<long>(element(i, column));
    return sum;
}

long Matrix::rowSum(int row) const {
    long sum = 0;
    for (int j = 0; j < cols; ++j) sum += static_cast<long>(element(row, j));
    return sum;
}

long Matrix::total() const {
    long sum = 0;
    for (int64_t k = 0; k < static_cast<int64_t>(nRows) * cols; ++k) sum += static_cast<long>(data[k]);
    return sum;
}

long Matrix::offDiagonalSum() const {
    long sum = 0;
    for (int i = 0; i < nRows; ++i)
        for (int j = 0; j < cols; ++j)
            if (i != j) sum += static_cast<long>(data[static_cast<int64_t>(i) * cols + j]);
    return sum;
}

void Matrix::print(const char* title) const {
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line, "matrix %s size - %d rows, %d columns\n", title, nRows, cols);
    text += line;
    text += "    values:\n";
    for (int i = 0; i < nRows; ++i) {
        std::snprintf(line, sizeof line, "        row %d ", i + 1);
        text += line;
        for (int j = 0; j < cols; ++j) {
            std::snprintf(line, sizeof line, " %f", data[static_cast<int64_t>(i) * cols + j]);
            text += line;
        }
        text += "\n";
    }
    zelDiagnostic(text);
}

int compareRowsByColumn(const float* a, const float* b, int column) {
    if (a[column] < b[column]) return -1;
    if (a[column] > b[column]) return 1;
    return 0;
}

// Ignores the column it is given but keeps the signature, so it can be passed to sortRows as a
// RowCompare.
int compareRowsByFirst(const float* a, const float* b, int) { return compareRowsByColumn(a, b, 0); }

// Sorts the row pointers from lo to hi, both inclusive, without moving the rows' data. Long ranges
// are split by quicksort and short ones finished by insertion. Rows that compare equal may change
// their order.
void sortRows(float** rows, int lo, int hi, int column, RowCompare compare) {
    auto swap = [rows](int i, int j) {
        float* t = rows[i];
        rows[i] = rows[j];
        rows[j] = t;
    };
    while (hi - lo + 1 > 10) {
        int mid = lo + (hi - lo) / 2;
        // Orders the first, middle and last row, so the middle one becomes the pivot and the outer
        // two bound the scans below.
        if (compare(rows[mid], rows[lo], column) < 0) swap(mid, lo);
        if (compare(rows[hi], rows[lo], column) < 0) swap(hi, lo);
        if (compare(rows[hi], rows[mid], column) < 0) swap(hi, mid);
        float* pivot = rows[mid];
        // The pivot waits at hi - 1, where it stops the upward scan, while rows[lo] stops the
        // downward one; neither loop needs a bounds test.
        swap(mid, hi - 1);
        int i = lo;
        int j = hi - 1;
        for (;;) {
            // Both scans also stop at rows equal to the pivot, which keeps the parts balanced when
            // there are many duplicates.
            while (compare(rows[++i], pivot, column) < 0) {}
            while (compare(rows[--j], pivot, column) > 0) {}
            if (i >= j) break;
            swap(i, j);
        }
        // Here i is the first position whose row is not below the pivot, so the swap puts the
        // pivot in its final place and both parts leave it out.
        swap(i, hi - 1);
        // The smaller part recursively, the larger by the loop: the stack
        // stays logarithmic, and the order is the same either way.
        if (i - lo < hi - i) {
            sortRows(rows, lo, i - 1, column, compare);
            lo = i + 1;
        } else {
            sortRows(rows, i + 1, hi, column, compare);
            hi = i - 1;
        }
    }
    // Handles the at most 10 rows left; an empty or single-row range does nothing.
    for (int i = lo + 1; i <= hi; ++i) {
        float* row = rows[i];
        int j = i - 1;
        // The bound is tested first, so rows[lo - 1] is never read.
        while (j >= lo && compare(rows[j], row, column) > 0) {
            rows[j + 1] = rows[j];
            --j;
        }
        rows[j + 1] = row;
    }
}
