// The slots of the engines' handles (ZELHandleSlot) as a layer's statement
// state keeps them: each slot names a handle member of the state, and no two
// slots name the same one, so one engine's free never meets another's handle.
#ifndef ZEL_HANDLE_SLOTS_H
#define ZEL_HANDLE_SLOTS_H

#include <set>

#include <gtest/gtest.h>

#include "bindings/common/zel_engine_table.h"

// handles: the places of the state's handle members.
template <class State>
void expectEverySlotAHandleOfItsOwn(State& state, void** (*slotOf)(State&, ZELHandleSlot),
                                    std::set<void**> handles) {
    for (ZELHandleSlot slot : {ZELHandleSlot::tree, ZELHandleSlot::neuralClassification, ZELHandleSlot::demographic,
                               ZELHandleSlot::kohonen, ZELHandleSlot::rbf, ZELHandleSlot::neuralPrediction,
                               ZELHandleSlot::regression}) {
        EXPECT_EQ(1u, handles.erase(slotOf(state, slot)))
            << "slot " << static_cast<int>(slot) << " names no handle of its own";
    }
    EXPECT_TRUE(handles.empty()) << handles.size() << " handles have no slot";
}

#endif
