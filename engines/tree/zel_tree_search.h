// engines/tree/zel_tree_search.h
// The split search state of a node while a tree grows (Core), the probes
// that tell for every record id which child of a split node it went to, and
// the random numbers of training.
//
// A Core is fed a node's attribute lists attribute by attribute:
// beginAttribute, addEntry per entry in list order, endAttribute. On a
// continuous attribute (its list sorted by value) every change of value
// offers the node a threshold between the two values; a categorical
// attribute collects value-by-class counts and offers subsets at its end.
// Side 0 of the histograms is the left side (values below the threshold),
// side 1 the right. A Core counts 40 bytes, its arrays their element sizes.
//
// The random generator state is one process-wide 32-bit value, 1 at load,
// unlocked. Training is single-threaded by contract, and nothing here runs
// while scoring.
#ifndef ZEL_TREE_SEARCH_H
#define ZEL_TREE_SEARCH_H

#include <cstdint>
#include <memory>
#include <vector>

#include "engines/tree/zel_tree_classifier.h"
#include "engines/tree/zel_tree_node.h"

class AttributeList;

class CoreBase : public TreeSplitSearchState {
public:
    ~CoreBase() override = default;
    virtual void beginAttribute(TreeAttribute* attribute) = 0;
    virtual void addEntry(TreeAttribute* attribute, float value, float target) = 0;
    virtual void endAttribute(TreeAttribute* attribute) = 0;
};

class Core : public CoreBase {
public:
    explicit Core(TreeNode* node);
    ~Core() override;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    void beginAttribute(TreeAttribute* attribute) override;
    // Categorical: counts the entry at (value, class); continuous: offers the
    // threshold before the first entry of a new value, then moves the entry
    // to the left side. target is the class index (classification) or the
    // target value (regression).
    void addEntry(TreeAttribute* attribute, float value, float target) override;
    void endAttribute(TreeAttribute* attribute) override;
    virtual void allocateHistograms();
    virtual void releaseHistograms();

    int sides() const { return sideCount; }
    int classes() const { return classCount; }

    TreeNode* node;
    std::unique_ptr<std::unique_ptr<int[]>[]> countMatrix;   // per category code, per class
    std::unique_ptr<std::unique_ptr<int[]>[]> histograms;    // per side, per class
    float previousValue = 0.0f;
    unsigned char seen = 0;
    std::unique_ptr<double[]> sums;                          // regression, per side
    std::unique_ptr<double[]> sumsOfSquares;
    std::unique_ptr<double[]> categorySums;                  // regression, categorical, per code
    std::unique_ptr<double[]> categorySumsOfSquares;

private:
    void releaseMatrix();

    int sideCount;
    int classCount;
    int matrixRows = 0;
    TreeMemoryCharge charge;
    TreeMemoryCharge histogramCharge;
    TreeMemoryCharge matrixCharge;
};

// The Core of SPRINTClassifier.
class SPRINTCore : public Core {
public:
    SPRINTCore(TreeNode* node, int attributeCount);
    // Deletes the lists when it owns them (own-lists mode).
    ~SPRINTCore() override;

    // Takes the left side of the split that the node has just kept.
    void keepLeftSide(int total, const int* counts, double sum, double squares);

    int startPosition = 0;
    unsigned char childIndex = 0;
    int leftCount = 0;
    std::unique_ptr<int[]> leftClassCounts;
    double leftSum = 0.0;
    double leftSumOfSquares = 0.0;
    std::vector<AttributeList*> lists;
    bool ownsLists = false;
};

// Record-id sets of a split node.
class Probe {
public:
    Probe(int n, int64_t tableBytes);
    virtual ~Probe() = default;
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    virtual const char* name() const = 0;
    virtual void clear() = 0;
    virtual bool set(int id, int flag) = 0;
    virtual int lookup(int id) const = 0;

    int n;
    int count = 0;
    int tableSize = 0;

private:
    TreeMemoryCharge charge;
};

class BitProbe : public Probe {
public:
    explicit BitProbe(int n);
    const char* name() const override { return "BitProbe"; }
    void clear() override;
    bool set(int id, int flag) override;
    int lookup(int id) const override;

private:
    std::unique_ptr<unsigned char[]> table;
};

class HashProbe : public Probe {
public:
    explicit HashProbe(int n);
    const char* name() const override { return "HashProbe"; }
    void clear() override;
    bool set(int id, int flag) override;
    int lookup(int id) const override;

private:
    std::unique_ptr<int[]> table;
};

class IndexProbe : public HashProbe {
public:
    explicit IndexProbe(int n) : HashProbe(n) {}
    const char* name() const override { return "IndexProbe"; }
};

// Bytes of the probes for n record ids: 0 for n <= 0.
int64_t bitProbeBytes(int n);
int64_t hashProbeBytes(int n);
// Slots of a hash probe for n ids: the smallest power of two above n.
int hashProbeSlots(int n);

// The probe for a node being split, over trainingRecords ids: a HashProbe
// for smaller × 5/3 ids when it costs fewer bytes than a BitProbe for all.
// Null when no memory could be had.
std::unique_ptr<Probe> chooseProbe(int trainingRecords, int largerCount, int smallerCount);

int nextRandom();
double uniformRandom();
void setRandomSeed(uint32_t seed);

#endif
