// engines/tree/zel_tree_tables.h
// Per-node statistics tables of a tree-growing, test or application run:
// for every class row and every attribute column, a frequency table of the
// attribute's values among the records that reach the node. Scoring never
// makes them.
//
// Grid of a node: (class count + 1) rows × column count. Row 0 counts every
// record; row k the records of class k - 1 (the true class in a test run,
// else the node's label class); regression trees use rows 0 and 1. The
// column count is the number of input attributes, plus one for the class
// attribute except in a test run. Categorical and class columns hold a
// CountTable (one count per value code), continuous and regression columns a
// Histogram of 10 bins over the attribute's [minimum, maximum].
//
// Bins are clamped to 0..b-1, so a value just below the upper bound that
// rounds up, or any value beyond the bounds, lands in an end bin; NaN goes
// to bin 0. With equal bounds every value goes to the last bin.
//
// Text form (every line ends with "\r\n"): per node, each cell on one line in
// row-major order (a CountTable: its counts, each followed by a blank; a
// Histogram: largest, smallest and mean, each followed by a blank, then its
// bins), then an empty line; then the children's tables, first child first.
// Reading takes the counts of the existing grid: a line that is short, a
// count that is not an integer of 0..INT_MAX or a value that is not a number
// fails the read (-2 after 8680 with the file and the line number), and
// nothing is allocated from what the file says. A Histogram read back keeps
// its mean (stored as the sum with one value), largest and smallest.
//
// Memory: a CountTable counts 4 bytes per value plus 12, a Histogram 36
// more, a grid 4 bytes per row pointer and per cell pointer.
//
// Not thread-safe: the tables belong to one run's tree.
#ifndef ZEL_TREE_TABLES_H
#define ZEL_TREE_TABLES_H

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "engines/tree/zel_tree_node.h"

inline constexpr int histogramBins = 10;

// Flat arrays that the tables are packed into, each with its own cursor.
struct TablePacking {
    std::vector<int> ints;
    std::vector<double> largest;
    std::vector<double> smallest;
    std::vector<double> sums;
    size_t intAt = 0;
    size_t largestAt = 0;
    size_t smallestAt = 0;
    size_t sumAt = 0;
};

class CountTable {
public:
    explicit CountTable(int valueCount);
    virtual ~CountTable() = default;
    CountTable(const CountTable&) = delete;
    CountTable& operator=(const CountTable&) = delete;

    // Reads the cell from one line; false when it is short or malformed.
    virtual bool read(std::string_view line);
    virtual void write(std::ostream& out) const;
    virtual void pack(TablePacking& arrays) const;
    // False when an array ends early (nothing beyond it is read).
    virtual bool unpack(TablePacking& arrays);

    // Counts the code when 0 <= code < count.
    void addCode(int code);
    int count;
    std::unique_ptr<int[]> counts;

protected:
    CountTable(int valueCount, int extraBytes);
    bool readCounts(const std::vector<std::string_view>& words, size_t first);
    TreeMemoryCharge charge;
};

class Histogram : public CountTable {
public:
    Histogram(int bins, float upper, float lower);

    bool read(std::string_view line) override;
    void write(std::ostream& out) const override;
    void pack(TablePacking& arrays) const override;
    bool unpack(TablePacking& arrays) override;

    // The bin of a value (see the top).
    int binOf(double value) const;
    void add(double value);
    double mean() const { return values > 0 ? sum / values : 0.0; }

    float largest = -3.4028235e38f;
    float smallest = 3.4028235e38f;
    double sum = 0.0;
    float upper;
    float lower;
    int values = 0;
};

// The grid of one node.
class NodeTables : public TreeNodeStatistics {
public:
    NodeTables(int rows, int columns);
    CountTable* cell(int row, int column) const;
    int rows;
    int columns;
    std::vector<std::unique_ptr<CountTable>> cells;   // row-major; null: no cell

private:
    TreeMemoryCharge charge;
};

// Builds the grids of the node and its subtree: columns cells per row, the
// cell kind by the attribute at the column. False when the memory limit
// would be passed (nothing is left of the grids built by this call).
bool initTables(TreeNode& node, const BoundedArray<TreeAttribute*>& attributes, int columns);
void destroyTables(TreeNode& node);
// Adds the record to row 0 and to its class row, weight times. testRun: the
// record's class value picks the row; else the node's label.
void updateTables(TreeNode& node, const BoundedArray<TreeAttribute*>& attributes, const float* record,
                  bool classification, bool testRun, int weight = 1);
void writeTables(const TreeNode& node, std::ostream& out);
// 0, or -2 after 8680 (fileName, the line number from 1).
[[nodiscard]] short readTables(TreeNode& node, std::istream& in, const char* fileName);
void packTables(const TreeNode& node, TablePacking& arrays);
bool unpackTables(TreeNode& node, TablePacking& arrays);
// Records, visits, then each class count, node after node in pre-order.
void packNodeCounts(const TreeNode& node, std::vector<int>& ints);
bool unpackNodeCounts(TreeNode& node, const std::vector<int>& ints, size_t& at);

#endif
