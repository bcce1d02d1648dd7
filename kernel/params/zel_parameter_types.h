// kernel/params/zel_parameter_types.h
// Enumerations read from the algorithm sections of parameter files, with
// their parameter words. ZEL_UseMode (kernel/results/zel_prediction_result.h)
// and ZEL_OutlierTreatment (kernel/results/zel_basic_descr_stats_result.h)
// are shared with the result classes.
#ifndef ZEL_PARAMETER_TYPES_H
#define ZEL_PARAMETER_TYPES_H

#include "kernel/results/zel_basic_descr_stats_result.h"
#include "kernel/results/zel_prediction_result.h"

// "default-model" 0, "kohonen-map" 1, "back-propagation" 2.
enum ZEL_NetworkModel : int {
    ZEL_NETWORK_DEFAULT_MODEL = 0,
    ZEL_NETWORK_KOHONEN_MAP = 1,
    ZEL_NETWORK_BACK_PROPAGATION = 2,
};

// "no-feedback" 0, "from-1st-hidden-layer" 1, "from-output-layer" 2.
enum ZEL_FeedbackType : int {
    ZEL_FEEDBACK_NONE = 0,
    ZEL_FEEDBACK_FROM_1ST_HIDDEN_LAYER = 1,
    ZEL_FEEDBACK_FROM_OUTPUT_LAYER = 2,
};

// "pruned-tree" 0, "unpruned-tree" 1.
enum ZEL_TreeType : int {
    ZEL_PRUNED_TREE = 0,
    ZEL_UNPRUNED_TREE = 1,
};

#endif
