// engines/neural/zel_neural_open.h
// The open entry point that every neural engine shares: under the engine
// guard it makes the handle with a new agent of the engine's class and an
// empty single-record feeder, and lets the engine's open fill it. A failed
// open frees the handle with the engine's free and leaves *handle as it
// was; without a place for the handle the opened one is freed as well.
// Handle has the members agent and feeder, which the engine's free deletes.
#ifndef ZEL_NEURAL_OPEN_H
#define ZEL_NEURAL_OPEN_H

#include "engines/zel_engine_guard.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "platform/tvk/tvk_object.h"

template <class Agent, class Handle, class Open>
[[nodiscard]] short zelNeuralOpenHandle(const ZELEngineEntry& entry, const char* agentName, Open open,
                                        short (*release)(Handle*), Handle** handleOut) {
    Handle* handle = nullptr;
    const short status = zelEngineGuard(entry, [&] {
        handle = new Handle();
        handle->agent = new Agent(IString(agentName));
        handle->feeder = new ZELDSingleRecordFeeder();
        return open(handle);
    });
    if (status < 0 || handleOut == nullptr) {
        (void)release(handle);
        return status;
    }
    *handleOut = handle;
    return status;
}

#endif
