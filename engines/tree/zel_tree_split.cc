// engines/tree/zel_tree_split.cc
#include "engines/tree/zel_tree_split.h"

#include <cmath>

#include "kernel/foundation/zel_text_lines.h"

// Holds the condition that splits a node and the set of category codes it may need. A condition
// sends a value to the first child when it is below the threshold or its code is in the set, and
// the rest to the other child. The same condition can be priced for MDL, written with the tree, or
// worded as a rule for either child. Sets keep their codes in the order given and are searched
// from front to back.
Set::Set(int count, const int* codes) : BoundedArray<int>(count, INT_MIN) {
    for (int i = 0; i < count; ++i) append(codes[i]);
}

bool Set::contains(int code) const {
    const int* e = data();
    for (int i = 0; i < count; ++i)
        if (e[i] == code) return true;
    return false;
}

// Order does not matter: {1, 2} equals {2, 1}. Only one direction is checked, so the equal sizes
// settle the matter only while the codes in a set are distinct.
bool Set::equals(const Set& other) const {
    if (count != other.count) return false;
    const int* e = data();
    for (int i = 0; i < count; ++i)
        if (!other.contains(e[i])) return false;
    return true;
}

void Set::write(std::ostream& out) const {
    out << " [";
    for (int i = 0; i < count; ++i) out << " " << data()[i];
    out << " ]";
}

short Set::read(std::istream& in) {
    count = 0;
    // The capacity decides how many codes are read, so the set must be sized for them beforehand.
    // On failure the count covers just the codes read so far.
    for (int i = 0; i < capacity(); ++i) {
        int code = 0;
        if (!(in >> code)) {
            in.setstate(std::ios::badbit);
            zelDiagnostic("Set::read -  read error\n");
            return -2;
        }
        (*this)[i] = code;
        ++count;
    }
    return 0;
}

SplitCondition::SplitCondition(TreeAttribute* attribute, float threshold, double indexValue)
    : indexValue(indexValue), attribute(attribute), threshold(threshold) {}

SplitCondition::SplitCondition(TreeAttribute* attribute, const Set& set, double indexValue)
    : indexValue(indexValue), attribute(attribute), set(set.clone()) {}

bool SplitCondition::test(float value) const {
    switch (attribute->featureType) {
        case FEATURE_CONTINUOUS: return value < threshold;
        case FEATURE_CATEGORICAL: {
            // The range check comes before the cast, because converting a float that does not fit
            // an int is undefined. It also rejects NaN, for which both comparisons are false.
            if (!set || !(value > static_cast<float>(INT_MIN) && value < static_cast<float>(INT_MAX)))
                return false;
            return set->contains(static_cast<int>(value));
        }
        default: return false;
    }
}

double SplitCondition::mdlCost(const int* valuesPerAttribute) const {
    switch (attribute->featureType) {
        case FEATURE_CONTINUOUS: return 1.0;
        case FEATURE_CATEGORICAL: {
            // The natural logarithm is raised to at least 1, the price of a threshold: 2 values
            // give 0.69 and cost 1, while 20 values cost about 3.
            double cost = std::log(static_cast<double>(valuesPerAttribute[attribute->index]));
            return cost < 1.0 ? 1.0 : cost;
        }
        default: return 0.0;
    }
}

namespace {

const char* categoryName(const TreeAttribute* attribute, int code) {
    const ValueDictionary* dictionary = valueDictionaryOf(attribute);
    const char* name = dictionary != nullptr ? dictionary->nameOf(code) : nullptr;
    // Streaming a null char pointer is undefined, so a code without a name becomes an empty
    // string.
    return name != nullptr ? name : "";
}

}  // namespace

void SplitCondition::write(std::ostream& out) const {
    out << zelEndLine;
    out << attribute->name.c_str() << zelEndLine;
    if (attribute->featureType == FEATURE_CONTINUOUS) {
        out << " < " << static_cast<double>(threshold) << zelEndLine;
    } else if (attribute->featureType == FEATURE_CATEGORICAL && set) {
        out << " in " << set->size() << zelEndLine;
        for (int i = 0; i < set->size(); ++i) out << categoryName(attribute, set->data()[i]) << zelEndLine;
    }
}

void SplitCondition::writeRule(std::ostream& out, bool firstChild) const {
    out << "( " << attribute->name.c_str() << ":";
    if (attribute->featureType == FEATURE_CONTINUOUS) {
        // The second child gets the opposite wording of the one stored condition: "( age: < 3.5 )"
        // becomes "( age: >= 3.5 )".
        out << (firstChild ? " < " : " >= ") << static_cast<double>(threshold);
    } else if (attribute->featureType == FEATURE_CATEGORICAL && set) {
        out << (firstChild ? " in " : " not in ") << " [";
        for (int i = 0; i < set->size(); ++i) out << " " << categoryName(attribute, set->data()[i]);
        out << " ]";
    }
    out << " )" << zelEndLine;
}
