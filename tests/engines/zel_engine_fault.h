// Fault injection into engine entry points for tests: while an InjectedFault
// lives, the engine's fault point of the given name throws the given kind of
// failure (through zelEngineFaultHook of engines/zel_engine_guard.h).
#ifndef ZEL_ENGINE_FAULT_H
#define ZEL_ENGINE_FAULT_H

#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

#include "engines/zel_engine_guard.h"

enum class EngineFault { memory, exception, silentStop };

class InjectedFault {
public:
    InjectedFault(const char* where, EngineFault kind) {
        place().store(where);
        faultKind().store(kind);
        zelEngineFaultHook.store(&hit);
    }
    ~InjectedFault() { zelEngineFaultHook.store(nullptr); }
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;

private:
    static std::atomic<const char*>& place() {
        static std::atomic<const char*> where{nullptr};
        return where;
    }
    static std::atomic<EngineFault>& faultKind() {
        static std::atomic<EngineFault> kind{EngineFault::memory};
        return kind;
    }
    static void hit(const char* where) {
        if (std::strcmp(where, place().load()) != 0) return;
        switch (faultKind().load()) {
            case EngineFault::memory: throw std::bad_alloc();
            case EngineFault::exception: throw std::runtime_error("injected failure");
            case EngineFault::silentStop: throw ZELEngineStop(-2);
        }
    }
};

#endif
