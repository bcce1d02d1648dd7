// engines/tree/zel_tree_split.h
// Split conditions of the tree code and sets of category codes.
//
// A SplitCondition tests one attribute: a continuous one against a threshold
// (value < threshold goes to the first child), a categorical one against a
// set of codes (a code in the set goes to the first child). Each condition
// counts 16 bytes. Sets are BoundedArrays of ints with the default INT_MIN;
// duplicates are allowed, and equals() compares membership only, so {1,1}
// equals {1,2}.
#ifndef ZEL_TREE_SPLIT_H
#define ZEL_TREE_SPLIT_H

#include <climits>
#include <istream>
#include <memory>
#include <ostream>

#include "engines/tree/zel_tree_arrays.h"
#include "engines/tree/zel_tree_attributes.h"

class Set : public BoundedArray<int> {
public:
    explicit Set(int capacity) : BoundedArray<int>(capacity, INT_MIN) {}
    Set(int count, const int* codes);
    Set(const Set& other) = default;

    std::unique_ptr<Set> clone() const { return std::make_unique<Set>(*this); }
    // Same count, and every element of this set occurs in the other.
    bool equals(const Set& other) const;
    bool contains(int code) const;
    // " [", " <code>" per element, " ]".
    void write(std::ostream& out) const;
    // Reads capacity integers; on a failed extraction the stream's bad
    // state, "Set::read -  read error\n" (zelDiagnostic) and -2, with the
    // count holding the codes read.
    [[nodiscard]] short read(std::istream& in);
};

class SplitCondition {
public:
    SplitCondition(TreeAttribute* attribute, float threshold, double indexValue);
    // Stores a copy of the set.
    SplitCondition(TreeAttribute* attribute, const Set& set, double indexValue);
    ~SplitCondition() = default;
    SplitCondition(const SplitCondition&) = delete;
    SplitCondition& operator=(const SplitCondition&) = delete;

    // Continuous: value < threshold (as floats); categorical: the value
    // truncated to an int is in the set; else false.
    bool test(float value) const;
    bool testRecord(const float* record) const { return test(record[attribute->index]); }
    double mdlCost(const int* valuesPerAttribute) const;
    // Text-tree form (after " test " on a node line).
    void write(std::ostream& out) const;
    // "( NAME: < t )" / "( NAME: >= t )", or the set forms; line end.
    void writeRule(std::ostream& out, bool firstChild) const;

    TreeAttribute* getAttribute() const { return attribute; }
    float getThreshold() const { return threshold; }
    Set* getSet() const { return set.get(); }
    // Replaces the set (normalising of set splits).
    void replaceSet(std::unique_ptr<Set> fresh) { set = std::move(fresh); }
    double indexValue;

private:
    TreeAttribute* attribute;
    float threshold = 0.0f;
    std::unique_ptr<Set> set;
    TreeMemoryCharge charge{16};
};

#endif
