// engines/tree/zel_tree_kernel_params.cc
#include "engines/tree/zel_tree_kernel_params.h"

#include "engines/tree/zel_tree_option_parser.h"
#include "engines/tree/zel_tree_settings.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/params/zel_classification_parameters.h"

// Carries the kernel's static parameters into the shared tree settings and converts units on the
// way. The size is widened to 64 bits before the shift, so 2048 gives 2147483648 bytes even where
// long has 32 bits; 0 or a negative size falls through to 67108864.
int64_t memoryLimitForSize(long megabytes) {
    const int64_t limit = megabytes > 0 ? static_cast<int64_t>(megabytes) << 20 : 0;
    return limit > 0 ? limit : int64_t{67108864};
}

short applyMiningParameters() {
    TreeSettings& s = treeSettings();
    const char* temp = ZELMiningParameters::getTempDirectory();
    s.spaceDirectory = temp != nullptr ? temp : "";
    s.memory.memoryLimit = memoryLimitForSize(ZELMiningParameters::getMemorySize());
    if (ZELTreeClassifParameters::cvMaxTreeDepth != 0)
        s.growthDepth = static_cast<int>(ZELTreeClassifParameters::cvMaxTreeDepth);
    // The stored value is the parameter times 0.01, so 95 becomes about 0.95.
    if (ZELTreeClassifParameters::cvPurity != 0.0)
        s.growthPurity = static_cast<float>(ZELTreeClassifParameters::cvPurity * 0.01);
    if (ZELTreeClassifParameters::cvMinNbRecordsPerNode != 0)
        s.growthSize = static_cast<int>(ZELTreeClassifParameters::cvMinNbRecordsPerNode);
    const ZELArray<double>* weights = ZELTreeClassifParameters::getAttributeWeights();
    const ZELArray<char*>* fields = ZELClassificationParameters::getInputFields();
    if (weights != nullptr && fields != nullptr) {
        // Weights and fields pair up by position. The shorter array ends the loop, and a null
        // field is skipped without shifting the pairs after it.
        for (long i = 0; i < weights->size() && i < fields->size(); ++i)
            if (fields->get(i) != nullptr) setFeatureWeight(fields->get(i), static_cast<float>(weights->get(i)));
    }
    if (const char* in = ZELClassificationParameters::getInputResultFile()) s.inFileName = in;
    return 0;
}
