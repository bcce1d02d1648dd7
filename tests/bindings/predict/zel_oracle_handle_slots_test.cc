// The Oracle binding's place of each engine's handle in the context object.
#include <memory>

#include <gtest/gtest.h>

#include "bindings/common/zel_oracle_binding.h"
#include "oracle/zel_ora_context.h"
#include "tests/bindings/zel_handle_slots.h"

namespace zel_oracle_handle_slots_test {

TEST(OracleHandleSlots, EverySlotIsAContextObjectHandleOfItsOwn) {
    auto object = std::make_unique<ContextObject>();
    expectEverySlotAHandleOfItsOwn<ContextObject>(
        *object, zelOraHandleSlot,
        {&object->treeHandle, &object->neuralClassifHandle, &object->rbfHandle, &object->neuralPredictionHandle,
         &object->demoClusteringHandle, &object->neuralClusteringHandle, &object->regressionHandle});
}

}  // namespace zel_oracle_handle_slots_test
