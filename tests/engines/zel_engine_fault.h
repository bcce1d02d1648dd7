// Fault injection into engine entry points for tests: while an InjectedFault
// lives, the engine's fault point of the given name throws the given kind of
// failure (through zelEngineFaultHook of engines/zel_engine_guard.h).
#ifndef ZEL_ENGINE_FAULT_H
#define ZEL_ENGINE_FAULT_H

#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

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

// Each fault in open and in fetch, with the status and the message that the
// entry point must give; memoryMessage is the engine's out-of-memory report.
struct EngineFaultCase {
    const char* where;
    EngineFault fault;
    short status;
    long message;
};
inline std::vector<EngineFaultCase> engineFaultCases(long memoryMessage) {
    std::vector<EngineFaultCase> cases;
    for (const char* where : {"open", "fetch"}) {
        cases.push_back({where, EngineFault::memory, -2, memoryMessage});
        cases.push_back({where, EngineFault::exception, -3, 2530});
        cases.push_back({where, EngineFault::silentStop, -2, 2530});
    }
    return cases;
}

#endif
