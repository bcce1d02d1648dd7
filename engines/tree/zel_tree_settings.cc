// engines/tree/zel_tree_settings.cc
#include "engines/tree/zel_tree_settings.h"

// Builds the shared settings on the first call; C++ makes that thread-safe.
TreeSettings& treeSettings() {
    static TreeSettings settings;
    return settings;
}
