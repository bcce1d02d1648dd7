// engines/tree/zel_tree_search.cc
#include "engines/tree/zel_tree_search.h"

#include <new>
#include <vector>

#include "engines/tree/zel_tree_lists.h"
#include "engines/tree/zel_tree_settings.h"
#include "engines/tree/zel_tree_split_eval.h"

namespace {

// Searches for the best split of a tree node and records which child each record id went to. A
// Core starts with all of the node's counts on the last side; sorted continuous entries then move
// to side 0 one by one, and each change of value offers a threshold to the node, while categorical
// entries fill a matrix that is searched as subsets at the end. Histograms must be allocated
// before an attribute begins, or no split is offered. The probes hold sets of record ids as bits
// or as a hash table, whichever costs fewer bytes. The random generator's state is shared by its
// three functions.
int bitLength(int n) {
    int length = 0;
    for (uint32_t v = n > 0 ? static_cast<uint32_t>(n) : 0u; v != 0; v >>= 1) ++length;
    return length;
}

// At least one element is allocated, so an empty or negative size still gives a valid pointer;
// make_unique sets the elements to zero.
std::unique_ptr<int[]> zeroInts(int n) { return std::make_unique<int[]>(n > 0 ? n : 1); }
std::unique_ptr<double[]> zeroDoubles(int n) { return std::make_unique<double[]>(n > 0 ? n : 1); }

uint32_t randomSeed = 1;

}  // namespace

Core::Core(TreeNode* node)
    : node(node),
      sideCount(node->childCount),
      classCount(treeGrowthContext().regression ? 1 : node->classCount),
      charge(40) {}

Core::~Core() = default;

void Core::allocateHistograms() {
    releaseHistograms();
    if (sideCount <= 0) return;
    const bool regression = treeGrowthContext().regression;
    // Two sides and three classes charge 4 * 2 * 4 = 32 bytes; regression has one class, so two
    // sides charge 16 + 32 = 48.
    histogramCharge.grow(int64_t{4} * sideCount * (classCount + 1) + (regression ? int64_t{16} * sideCount : 0));
    histograms = std::make_unique<std::unique_ptr<int[]>[]>(sideCount);
    for (int side = 0; side < sideCount; ++side) histograms[side] = zeroInts(classCount);
    if (regression) {
        sums = zeroDoubles(sideCount);
        sumsOfSquares = zeroDoubles(sideCount);
    }
}

void Core::releaseHistograms() {
    histograms.reset();
    sums.reset();
    sumsOfSquares.reset();
    histogramCharge.release();
}

void Core::releaseMatrix() {
    countMatrix.reset();
    categorySums.reset();
    categorySumsOfSquares.reset();
    matrixRows = 0;
    matrixCharge.release();
}

void Core::beginAttribute(TreeAttribute* attribute) {
    const bool regression = treeGrowthContext().regression;
    if (histograms) {
        const int last = sideCount - 1;
        for (int side = 0; side < sideCount; ++side) {
            // The last side starts with the whole node and the others empty, so at every later
            // step side 0 and the last side add up to the node's totals.
            for (int c = 0; c < classCount; ++c) histograms[side][c] = side == last ? node->counts[c] : 0;
            if (regression) {
                sums[side] = side == last ? node->sum : 0.0;
                sumsOfSquares[side] = side == last ? node->sumOfSquares : 0.0;
            }
        }
    }
    // The previous attribute's matrix goes first, because the row count and the charge differ
    // between attributes.
    releaseMatrix();
    if (attribute->featureType == FEATURE_CATEGORICAL) {
        const int rows = static_cast<const CategoricalTreeAttribute*>(attribute)->valueCount();
        matrixCharge.grow(int64_t{4} * rows * (classCount + 1) + (regression ? int64_t{16} * rows : 0));
        countMatrix = std::make_unique<std::unique_ptr<int[]>[]>(rows > 0 ? rows : 1);
        for (int r = 0; r < rows; ++r) countMatrix[r] = zeroInts(classCount);
        if (regression) {
            categorySums = zeroDoubles(rows);
            categorySumsOfSquares = zeroDoubles(rows);
        }
        matrixRows = rows;
    }
    // With no entry seen, the first value of the list offers no threshold, as nothing would lie to
    // its left.
    seen = 0;
}

void Core::addEntry(TreeAttribute* attribute, float value, float target) {
    const bool regression = treeGrowthContext().regression;
    const int cls = regression ? 0 : static_cast<int>(target);
    // An entry whose class is out of range is dropped whole: it moves no count and does not become
    // the previous value.
    if (cls < 0 || cls >= classCount) return;
    if (attribute->featureType == FEATURE_CATEGORICAL) {
        const int code = static_cast<int>(value);
        if (!countMatrix || code < 0 || code >= matrixRows) return;
        countMatrix[code][cls] += 1;
        if (regression) {
            categorySums[code] += target;
            categorySumsOfSquares[code] += static_cast<double>(target) * target;
        }
        return;
    }
    if (attribute->featureType != FEATURE_CONTINUOUS || !histograms) return;
    const int last = sideCount - 1;
    // The split is offered before this entry moves, while side 0 holds exactly the entries with
    // smaller values. Equal values never offer one, since no threshold could part them.
    if (seen != 0 && value != previousValue) {
        float threshold = (previousValue + value) / 2.0f;
        // Between 1 and 2 the threshold is 1.5. For neighbouring floats the midpoint can round
        // down to the previous value, which the test "value < threshold" would then send right;
        // using the upper value keeps it on the left.
        if (threshold == previousValue) threshold = value;
        node->setContinuousSplit(attribute, threshold, histograms[0].get(), histograms[last].get(),
                                 regression ? sums[0] : 0.0, regression ? sums[last] : 0.0,
                                 regression ? sumsOfSquares[0] : 0.0, regression ? sumsOfSquares[last] : 0.0);
    }
    previousValue = value;
    histograms[0][cls] += 1;
    histograms[last][cls] -= 1;
    if (regression) {
        // The square is formed in double, so it does not lose digits to float rounding before it
        // is added and subtracted.
        const double square = static_cast<double>(target) * target;
        sums[0] += target;
        sums[last] -= target;
        sumsOfSquares[0] += square;
        sumsOfSquares[last] -= square;
    }
    seen = 1;
}

void Core::endAttribute(TreeAttribute* attribute) {
    if (attribute->featureType != FEATURE_CATEGORICAL || !countMatrix) return;
    if (histograms) {
        std::vector<int*> rows(matrixRows > 0 ? matrixRows : 1, nullptr);
        for (int r = 0; r < matrixRows; ++r) rows[r] = countMatrix[r].get();
        const int last = sideCount - 1;
        // The sums are null in classification, so these zeros fill the arguments instead of an
        // index into a null array.
        double ignored[4] = {0.0, 0.0, 0.0, 0.0};
        const bool regression = treeGrowthContext().regression;
        searchSubsets(*node, attribute, matrixRows, rows.data(), histograms[0].get(), histograms[last].get(),
                      regression ? sums[0] : ignored[0], regression ? sums[last] : ignored[1],
                      regression ? sumsOfSquares[0] : ignored[2], regression ? sumsOfSquares[last] : ignored[3],
                      regression ? categorySums.get() : nullptr, regression ? categorySumsOfSquares.get() : nullptr);
    }
    releaseMatrix();
}

SPRINTCore::SPRINTCore(TreeNode* node, int attributeCount)
    : Core(node), lists(attributeCount > 0 ? attributeCount : 0, nullptr) {
    // The left class counts exist only in unified classification runs; keepLeftSide takes their
    // presence as the sign to copy.
    if (treeSettings().unified && !treeGrowthContext().regression) leftClassCounts = zeroInts(classes());
}

SPRINTCore::~SPRINTCore() {
    // Without ownership the lists are left alone, since somebody else still holds them. Slots that
    // were never filled are null, which delete accepts.
    if (!ownsLists) return;
    for (AttributeList* list : lists) delete list;
}

void SPRINTCore::keepLeftSide(int total, const int* counts, double sum, double squares) {
    leftCount = total;
    leftSum = sum;
    leftSumOfSquares = squares;
    if (leftClassCounts) {
        for (int c = 0; c < classes(); ++c) leftClassCounts[c] = counts[c];
    }
}

Probe::Probe(int n, int64_t tableBytes) : n(n), charge(tableBytes) {}

BitProbe::BitProbe(int n) : Probe(n, bitProbeBytes(n)) {
    // One bit per id, with a spare byte so that the division may round down: 16 ids take 3 bytes.
    tableSize = (n > 0 ? n : 0) / 8 + 1;
    table = std::make_unique<unsigned char[]>(tableSize);
}

void BitProbe::clear() {
    for (int i = 0; i < tableSize; ++i) table[i] = 0;
    count = 0;
}

bool BitProbe::set(int id, int flag) {
    if (id < 0 || id >= n) return false;
    // Id 10 lies in byte 1 under mask 4. A zero flag clears the bit, so an id can be set again
    // with another answer.
    const unsigned char bit = static_cast<unsigned char>(1u << (id % 8));
    if (flag != 0) {
        table[id / 8] |= bit;
    } else {
        table[id / 8] &= static_cast<unsigned char>(~bit);
    }
    return true;
}

int BitProbe::lookup(int id) const {
    // An id outside the table gives -1, which differs from 0 for an id whose bit is clear;
    // HashProbe gives 0 in both cases.
    if (id < 0 || id >= n) return -1;
    return (table[id / 8] >> (id % 8)) & 1;
}

HashProbe::HashProbe(int n) : Probe(n, hashProbeBytes(n)) {
    tableSize = hashProbeSlots(n);
    table = zeroInts(tableSize);
}

void HashProbe::clear() {
    for (int i = 0; i < tableSize; ++i) table[i] = 0;
    count = 0;
}

namespace {

// The stored form of a record id: id + 1, never 0 for id >= 0.
int storedId(int id) { return static_cast<int>(static_cast<uint32_t>(id) + 1u); }

}  // namespace

// Stores only ids with a nonzero flag; a zero flag succeeds without touching the table, so it does
// not remove an id set earlier. Setting an id twice takes two slots and counts twice towards n.
bool HashProbe::set(int id, int flag) {
    if (id < 0) return false;
    if (flag == 0) return true;
    // Refusing more than n ids leaves at least one slot empty, because the table has more than n
    // slots. That empty slot ends the search for an absent id.
    if (count >= n) return false;
    const int key = storedId(id);
    // The slot count is a power of two, so the mask works as a remainder and also wraps the step
    // past the last slot back to 0.
    const uint32_t mask = static_cast<uint32_t>(tableSize - 1);
    uint32_t slot = static_cast<uint32_t>(key) & mask;
    for (int step = 0; step < tableSize; ++step, slot = (slot + 1) & mask) {
        if (table[slot] == 0) {
            table[slot] = key;
            ++count;
            return true;
        }
    }
    return false;
}

int HashProbe::lookup(int id) const {
    if (id < 0) return 0;
    const int key = storedId(id);
    const uint32_t mask = static_cast<uint32_t>(tableSize - 1);
    uint32_t slot = static_cast<uint32_t>(key) & mask;
    for (int step = 0; step < tableSize; ++step, slot = (slot + 1) & mask) {
        if (table[slot] == key) return 1;
        // An empty slot proves the id absent: set would have used it, and single ids are never
        // removed. Clearing one slot alone would break this and hide ids stored behind it.
        if (table[slot] == 0) return 0;
    }
    return 0;
}

int64_t bitProbeBytes(int n) { return n <= 0 ? 0 : int64_t{n} / 8 + 21; }

// Five ids have bit length 3 and get 8 slots; 8 ids have bit length 4 and get 16. Zero ids get one
// slot.
int hashProbeSlots(int n) { return 1 << bitLength(n); }

int64_t hashProbeBytes(int n) { return n <= 0 ? 0 : int64_t{4} * hashProbeSlots(n) + 20; }

std::unique_ptr<Probe> chooseProbe(int trainingRecords, int largerCount, int smallerCount) {
    (void)largerCount;
    // With 1000 training records a BitProbe costs 146 bytes. A smaller side of 6 plans 10 ids, 16
    // slots and 84 bytes, so the hash wins; a side of 12 plans 20 ids, 32 slots and 148 bytes, so
    // the bits win.
    const int planned = static_cast<int>(smallerCount * 1.6666666666666667);
    try {
        if (hashProbeBytes(planned) < bitProbeBytes(trainingRecords)) return std::make_unique<HashProbe>(planned);
        return std::make_unique<BitProbe>(trainingRecords);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<Probe> SPRINTClassifier::chooseProbe(int largerCount, int smallerCount) const {
    // The leading :: is needed, as the plain name would find this member and not the free
    // function.
    return ::chooseProbe(treeSettings().trainingRecordCount, largerCount, smallerCount);
}

int nextRandom() {
    // The unsigned product wraps modulo 2^32, and the state keeps all 32 bits although only the
    // low 31 are returned. From seed 1 the first result is 1103527590.
    randomSeed = randomSeed * 1103515245u + 12345u;
    return static_cast<int>(randomSeed & 0x7fffffffu);
}

// Dividing by 2^31, one more than the largest result, keeps the value in [0, 1); 1103527590 gives
// about 0.514.
double uniformRandom() { return nextRandom() / 2147483648.0; }

void setRandomSeed(uint32_t seed) { randomSeed = seed; }
