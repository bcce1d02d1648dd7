// The NBX binding's place of each engine's handle in the scratchpad.
#include <memory>

#include <gtest/gtest.h>

#include "bindings/common/zel_nbx_binding.h"
#include "tests/bindings/zel_handle_slots.h"
#include "udf/zel_apply_scratchpad.h"

namespace zel_nbx_handle_slots_test {

TEST(NbxHandleSlots, EverySlotIsAScratchpadHandleOfItsOwn) {
    auto pad = std::make_unique<ZELApply_Scratchpad>();
    expectEverySlotAHandleOfItsOwn<ZELApply_Scratchpad>(
        *pad, zelNbxHandleSlot,
        {&pad->treeHandle, &pad->neuralClassifHandle, &pad->rbfHandle, &pad->neuralPredictHandle,
         &pad->demoClusteringHandle, &pad->neuralClusteringHandle, &pad->regressionHandle});
}

}  // namespace zel_nbx_handle_slots_test
