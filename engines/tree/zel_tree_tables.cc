// engines/tree/zel_tree_tables.cc
#include "engines/tree/zel_tree_tables.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "engines/tree/zel_tree_settings.h"
#include "engines/tree/zel_tree_text.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"

namespace {

// Keeps value statistics for the nodes of a tree: each node holds a grid with one column per
// attribute, row 0 for all records and row c + 1 for class c. initTables builds the grids,
// updateTables counts a record into one node's grid, and the contents travel either as text
// (writeTables, readTables) or as flat arrays (packTables, unpackTables). Neither form stores the
// layout, so the receiving tree needs the same shape and grids already built. The tree functions
// share one pre-order walk, and that order alone ties the data to its node.
constexpr int countTableBytes = 12;
// Added to the charge of a Histogram on top of countTableBytes; initTables tests the same sum
// before it builds one.
constexpr int histogramExtraBytes = 36;

// Whether bytes more stay within the hard limit (no message, no stop).
bool fitsMemory(int64_t bytes) {
    // Only a test, nothing is reserved: with limit 1000, relaxation 1.5 and 1400 in use, 100 bytes
    // fit and 101 do not.
    const TreeMemoryAccount& account = treeSettings().memory;
    double allowed = static_cast<double>(account.memoryLimit.load()) * static_cast<double>(account.relaxation.load());
    return allowed >= static_cast<double>(account.memoryInUse.load() + bytes);
}

bool readFloat(std::string_view word, float& value) {
    double number = 0.0;
    if (!readReal(word, number)) return false;
    // Written values are floats; a rounded text of the float range's end
    // may lie a little beyond it.
    if (number > FLT_MAX) number = FLT_MAX;
    if (number < -FLT_MAX) number = -FLT_MAX;
    // The clamping has to come first, since converting a double beyond the float range is
    // undefined.
    value = static_cast<float>(number);
    return true;
}

template <typename Visit>
bool preOrderWhile(TreeNode& root, Visit visit) {
    // An explicit stack, so deep trees do not use up the call stack.
    std::vector<TreeNode*> pending{&root};
    while (!pending.empty()) {
        TreeNode* node = pending.back();
        pending.pop_back();
        if (!visit(*node)) return false;
        // Child 1 is pushed first so that child 0 is popped first and its whole subtree is visited
        // before child 1.
        if (node->child(1) != nullptr) pending.push_back(node->child(1));
        if (node->child(0) != nullptr) pending.push_back(node->child(0));
    }
    return true;
}

template <typename Visit>
void preOrder(TreeNode& root, Visit visit) {
    preOrderWhile(root, [&](TreeNode& node) {
        visit(node);
        return true;
    });
}

// Null when the node has no statistics or holds another kind; callers treat both as a node without
// tables.
NodeTables* tablesOf(const TreeNode& node) { return dynamic_cast<NodeTables*>(node.statistics.get()); }

}  // namespace

CountTable::CountTable(int valueCount) : CountTable(valueCount, 0) {}

CountTable::CountTable(int valueCount, int extraBytes) : count(valueCount > 0 ? valueCount : 0) {
    charge.grow(int64_t{4} * count + countTableBytes + extraBytes);
    // The counts start at zero. A table without values still gets one int, but count stays 0 and
    // no code reaches it.
    counts = std::make_unique<int[]>(count > 0 ? count : 1);
}

void CountTable::addCode(int code) {
    // Codes outside the table are dropped, and a full counter stays at its maximum instead of
    // overflowing.
    if (code >= 0 && code < count && counts[code] < INT32_MAX) ++counts[code];
}

bool CountTable::readCounts(const std::vector<std::string_view>& words, size_t first) {
    // A short line fails before anything changes; a bad word later leaves the counts before it
    // replaced. Surplus words are ignored.
    if (words.size() < first + static_cast<size_t>(count)) return false;
    for (int i = 0; i < count; ++i)
        if (!readCount(words[first + i], counts[i])) return false;
    return true;
}

bool CountTable::read(std::string_view line) { return readCounts(splitWords(line, " \t"), 0); }

void CountTable::write(std::ostream& out) const {
    for (int i = 0; i < count; ++i) out << counts[i] << ' ';
    // A table without values still writes its line end, because readTables expects one line per
    // table.
    out << zelEndLine;
}

void CountTable::pack(TablePacking& arrays) const {
    for (int i = 0; i < count; ++i) arrays.ints.push_back(counts[i]);
}

bool CountTable::unpack(TablePacking& arrays) {
    // Checked for the whole table before the cursor moves; the length comes from this table, as
    // pack does not store it.
    if (arrays.intAt + count > arrays.ints.size()) return false;
    for (int i = 0; i < count; ++i) counts[i] = arrays.ints[arrays.intAt++];
    return true;
}

Histogram::Histogram(int bins, float upper, float lower)
    : CountTable(bins, histogramExtraBytes), upper(upper), lower(lower) {}

int Histogram::binOf(double value) const {
    if (count <= 0) return 0;
    // Comes before the division by the range, which would be zero here.
    if (upper == lower) return count - 1;
    if (std::isnan(value) || value <= lower) return 0;
    if (value >= upper) return count - 1;
    // Five bins over 0 to 10 put 3.0 at 1.5, so in bin 1; values at or beyond a limit were already
    // given the end bins.
    double position = (value - lower) * count / (static_cast<double>(upper) - lower);
    // Catches a NaN position, as from an infinite lower limit, before it is converted to an int.
    if (!(position >= 0.0)) return 0;
    if (position >= count - 1) return count - 1;
    return static_cast<int>(position);
}

void Histogram::add(double value) {
    addCode(binOf(value));
    if (values < INT32_MAX) ++values;
    sum += value;
    // The extremes take the value itself, not its bin: with limits 0 to 10, a 12 falls in the last
    // bin but is kept as largest.
    if (value > largest) largest = static_cast<float>(value);
    if (value < smallest) smallest = static_cast<float>(value);
}

bool Histogram::read(std::string_view line) {
    std::vector<std::string_view> words = splitWords(line, " \t");
    double average = 0.0;
    if (words.size() < 3 || !readFloat(words[0], largest) || !readFloat(words[1], smallest) ||
        !readReal(words[2], average))
        return false;
    // The text holds the mean, not the sum or the number of values, so the mean is stored as the
    // sum of a single value. pack carries both numbers unchanged.
    sum = average;
    values = 1;
    return readCounts(words, 3);
}

void Histogram::write(std::ostream& out) const {
    out << largest << ' ' << smallest << ' ' << mean() << ' ';
    CountTable::write(out);
}

void Histogram::pack(TablePacking& arrays) const {
    arrays.largest.push_back(largest);
    arrays.smallest.push_back(smallest);
    arrays.sums.push_back(sum);
    // Goes in front of the bin counts in the same array, so three bins take four ints; unpack must
    // read in this order.
    arrays.ints.push_back(values);
    CountTable::pack(arrays);
}

bool Histogram::unpack(TablePacking& arrays) {
    // The four cursors are checked together, so none moves if one array is used up. The bin counts
    // are checked only afterwards, when these have moved.
    if (arrays.largestAt >= arrays.largest.size() || arrays.smallestAt >= arrays.smallest.size() ||
        arrays.sumAt >= arrays.sums.size() || arrays.intAt >= arrays.ints.size())
        return false;
    largest = static_cast<float>(arrays.largest[arrays.largestAt++]);
    smallest = static_cast<float>(arrays.smallest[arrays.smallestAt++]);
    sum = arrays.sums[arrays.sumAt++];
    values = arrays.ints[arrays.intAt++];
    return CountTable::unpack(arrays);
}

NodeTables::NodeTables(int rows, int columns)
    : rows(rows), columns(columns), cells(static_cast<size_t>(rows) * columns) {
    // The same amount initTables tests: 4 rows and 10 columns give 16 + 160 = 4 * 4 * 11 = 176
    // bytes.
    charge.grow(int64_t{4} * rows + int64_t{4} * rows * columns);
}

CountTable* NodeTables::cell(int row, int column) const {
    if (row < 0 || row >= rows || column < 0 || column >= columns) return nullptr;
    // Row by row: with 10 columns, row 1 and column 2 is cell 12.
    return cells[static_cast<size_t>(row) * columns + column].get();
}

bool initTables(TreeNode& root, const BoundedArray<TreeAttribute*>& attributes, int columns) {
    bool fits = preOrderWhile(root, [&](TreeNode& node) {
        int rows = node.classCount + 1;
        if (!fitsMemory(int64_t{4} * rows * (columns + 1))) return false;
        auto grid = std::make_unique<NodeTables>(rows, columns);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const TreeAttribute* attribute = column < attributes.size() ? attributes[column] : nullptr;
                // The cell stays null, and the other functions skip it without a line or array
                // entry.
                if (attribute == nullptr) continue;
                std::unique_ptr<CountTable> table;
                int type = attribute->featureType;
                if (type == FEATURE_CATEGORICAL || type == FEATURE_CLASSIFICATION) {
                    const ValueDictionary* values = valueDictionaryOf(attribute);
                    // Without a dictionary the table has no counts but still exists, and so still
                    // takes a line in the text.
                    int n = values != nullptr ? values->entryCount() : 0;
                    if (!fitsMemory(int64_t{4} * n + countTableBytes)) return false;
                    table = std::make_unique<CountTable>(n);
                } else if (type == FEATURE_CONTINUOUS || type == FEATURE_REGRESSION) {
                    if (!fitsMemory(int64_t{4} * histogramBins + countTableBytes + histogramExtraBytes)) return false;
                    // The limits are fixed now, so the attribute's minimum and maximum must be
                    // known before the tables are built.
                    table = std::make_unique<Histogram>(histogramBins, static_cast<float>(attribute->maximum),
                                                        static_cast<float>(attribute->minimum));
                }
                grid->cells[static_cast<size_t>(row) * columns + column] = std::move(table);
            }
        }
        node.statistics = std::move(grid);
        return true;
    });
    // Clears the whole tree, including nodes that were finished, so no tree is left with tables on
    // only some nodes.
    if (!fits) destroyTables(root);
    return fits;
}

void destroyTables(TreeNode& root) {
    preOrder(root, [](TreeNode& node) { node.statistics.reset(); });
}

void updateTables(TreeNode& node, const BoundedArray<TreeAttribute*>& attributes, const float* record,
                  bool classification, bool testRun, int weight) {
    NodeTables* grid = tablesOf(node);
    if (grid == nullptr || record == nullptr) return;
    int classRow = 1;
    if (classification) {
        // A test run files the record under its actual class, otherwise under the label of the
        // node. Class 2 goes to row 3; a missing or unknown class gives -1 and counts in row 0
        // only.
        float value = testRun ? record[node.classPosition] : node.label;
        classRow = std::isnan(value) || value < 0.0f || value >= static_cast<float>(node.classCount)
                       ? -1
                       : static_cast<int>(value) + 1;
    }
    bool countClassRow = classRow >= 1 && classRow < grid->rows;
    // A weight of 3 counts the record three times; zero or less adds nothing.
    for (int time = 0; time < weight; ++time) {
        for (int column = 0; column < grid->columns; ++column) {
            CountTable* all = grid->cell(0, column);
            if (all == nullptr) continue;
            float value = !testRun && column == node.classPosition ? node.label : record[column];
            CountTable* ofClass = countClassRow ? grid->cell(classRow, column) : nullptr;
            if (auto* histogram = dynamic_cast<Histogram*>(all)) {
                histogram->add(value);
                if (auto* classHistogram = dynamic_cast<Histogram*>(ofClass)) classHistogram->add(value);
                continue;
            }
            const TreeAttribute* attribute = column < attributes.size() ? attributes[column] : nullptr;
            const ValueDictionary* values = valueDictionaryOf(attribute);
            // Needed before the cast, which is undefined for NaN and for values outside the int
            // range; such values are not counted.
            if (std::isnan(value) || value >= 2147483648.0f || value <= -2147483648.0f) continue;
            int code = static_cast<int>(value);
            if (values != nullptr && code > values->entryCount()) continue;
            all->addCode(code);
            if (ofClass != nullptr) ofClass->addCode(code);
        }
    }
}

void writeTables(const TreeNode& root, std::ostream& out) {
    ClassicLocaleScope classic(out);
    preOrder(const_cast<TreeNode&>(root), [&](TreeNode& node) {
        if (const NodeTables* grid = tablesOf(node))
            for (const auto& cell : grid->cells)
                if (cell) cell->write(out);
        // Closes each node, also one without tables: a node with six tables takes seven lines.
        out << zelEndLine;
    });
}

short readTables(TreeNode& root, std::istream& in, const char* fileName) {
    long lineNumber = 0;
    std::string line;
    bool ok = preOrderWhile(root, [&](TreeNode& node) {
        if (const NodeTables* grid = tablesOf(node)) {
            for (const auto& cell : grid->cells) {
                if (!cell) continue;
                // Raised before the read, so the message names the line that failed.
                ++lineNumber;
                if (!zelReadLine(in, line) || !cell->read(line)) return false;
            }
        }
        ++lineNumber;
        // The closing line must be there, but its content is not looked at.
        return zelReadLine(in, line);
    });
    if (ok) return 0;
    ZELString number = ZELString::fromInt(lineNumber);
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8680, fileName != nullptr ? fileName : "",
                                     number.c_str());
    return -2;
}

void packTables(const TreeNode& root, TablePacking& arrays) {
    preOrder(const_cast<TreeNode&>(root), [&](TreeNode& node) {
        if (const NodeTables* grid = tablesOf(node))
            for (const auto& cell : grid->cells)
                if (cell) cell->pack(arrays);
    });
}

bool unpackTables(TreeNode& root, TablePacking& arrays) {
    // Continues from the cursors in arrays and stops at the first shortage, with the tables before
    // it already filled. Entries left over are not reported.
    return preOrderWhile(root, [&](TreeNode& node) {
        if (const NodeTables* grid = tablesOf(node))
            for (const auto& cell : grid->cells)
                if (cell && !cell->unpack(arrays)) return false;
        return true;
    });
}

void packNodeCounts(const TreeNode& root, std::vector<int>& ints) {
    preOrder(const_cast<TreeNode&>(root), [&](TreeNode& node) {
        ints.push_back(node.records);
        ints.push_back(node.visits);
        for (int i = 0; i < node.classCount; ++i) ints.push_back(node.counts[i]);
    });
}

bool unpackNodeCounts(TreeNode& root, const std::vector<int>& ints, size_t& at) {
    return preOrderWhile(root, [&](TreeNode& node) {
        // Tests a node's whole share first: with three classes that is five ints, so at 5 needs a
        // size of at least 10. The caller's at moves on and can serve a following read.
        if (at + 2 + static_cast<size_t>(node.classCount) > ints.size()) return false;
        node.records = ints[at++];
        node.visits = ints[at++];
        for (int i = 0; i < node.classCount; ++i) node.counts[i] = ints[at++];
        return true;
    });
}
