// udf/zel_apply_scratchpad.h
// The per-statement state of the NBX apply functions, kept at the start of the
// data area of the statement's scratchpad (sqludf_scratchpad). The database
// zero-fills the area before the first call and passes it unchanged to every
// call of the statement, so an all-zero record is the fresh state. Every NBX
// binding of every scoring library uses this one layout.
#ifndef ZEL_APPLY_SCRATCHPAD_H
#define ZEL_APPLY_SCRATCHPAD_H

#include <cstddef>
#include <cstdint>

#include "platform/nbx/nbx_udf.h"

struct ZELLangContext;

struct ZELApply_Scratchpad {
    int32_t reserved1;
    int32_t reserved2;
    // The opened engine as a ZELModelType value: 4 tree, 5 neural
    // classification, 1 demographic clustering, 2 neural clustering, 7 RBF,
    // 8 neural prediction, 9 regression; 10 while the binding is opening an
    // engine; 0 before the first open.
    int32_t engineKind;
    void* treeHandle;
    void* neuralClassifHandle;
    void* rbfHandle;
    void* neuralPredictHandle;
    void* demoClusteringHandle;
    void* neuralClusteringHandle;
    void* regressionHandle;
    // 1 once the statement has returned SQLSTATE "01H00".
    int32_t warningIssued;
    // The statement's language context, made when messaging starts; owned by
    // the statement until its final call.
    ZELLangContext* langContext;
    // Number of bytes of header and model block kept (h + 22).
    int32_t savedLength;
    // Copy of the first savedLength bytes of the stored model (new[]).
    unsigned char* savedModel;
};

static_assert(sizeof(ZELApply_Scratchpad) <= NBX_SCRATCHPAD_CAPACITY,
              "the apply state must fit the scratchpad's data area");
static_assert(alignof(ZELApply_Scratchpad) <= alignof(sqludf_scratchpad),
              "the scratchpad's data area must be aligned for the apply state");
static_assert(offsetof(sqludf_scratchpad, data) % alignof(ZELApply_Scratchpad) == 0,
              "the scratchpad's data area must be aligned for the apply state");

// The apply state inside a scratchpad.
inline ZELApply_Scratchpad* zelApplyScratchpad(sqludf_scratchpad* scratchpad) {
    return reinterpret_cast<ZELApply_Scratchpad*>(scratchpad->data);
}

#endif
