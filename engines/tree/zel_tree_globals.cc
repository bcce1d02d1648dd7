// engines/tree/zel_tree_globals.cc
#include "engines/tree/zel_tree_globals.h"

#include "engines/tree/zel_tree_settings.h"

ValueDictionary& featureNameDictionary() {
    treeSettings();  // the account outlives the dictionary
    static ValueDictionary dictionary(50, 0.8f);
    return dictionary;
}

BoundedArray<float>& featureWeights() {
    treeSettings();
    static BoundedArray<float> weights(16, 1.0f);
    return weights;
}

namespace {

// Made at load, so that their bytes are counted from the start.
const bool madeAtLoad = (featureNameDictionary(), featureWeights(), true);

}  // namespace
