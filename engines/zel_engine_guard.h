// engines/zel_engine_guard.h
// The one guard of every engine entry point (open, fetch, free, conversions
// of old result files): nothing leaves the call but a status, and a failed
// call always leaves its own message as the thread's latest report.
//
// The database layers build their SQLSTATE and text from the thread's latest
// (worst) message. An entry point that failed without reporting would show
// the previous row's warning or an earlier statement's error, so the guard:
// - returns the status of an ZELEngineStop (the engine reported why before
//   it threw);
// - reports running out of memory (std::bad_alloc, ZELMemoryException) with
//   the engine's own memory message (ZELEngineEntry::reportMemory), or 1003
//   when the engine has none, and returns -2;
// - reports any other exception as 2530 (the entry point, the exception's
//   text) of severity -3 and returns -3;
// - reports 2530 with the call's severity for a negative status that the
//   call returned without any report of its own.
// A report that itself runs out of memory is dropped; the status stands.
//
// Usage, in an extern "C" entry point:
//   constexpr ZELEngineEntry kOpen{"zelTreeClassifModelOpen", ZEL_KERNEL, reportTreeMemory};
//   return zelEngineGuard(kOpen, [&] { return openHandle(...); });
#ifndef ZEL_ENGINE_GUARD_H
#define ZEL_ENGINE_GUARD_H

#include <atomic>
#include <exception>
#include <new>
#include <utility>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_msg_count.h"

// Ends an engine call whose failure has been reported already.
class ZELEngineStop : public std::exception {
public:
    explicit ZELEngineStop(short status) noexcept : stopStatus(status) {}
    [[nodiscard]] short status() const noexcept { return stopStatus; }
    const char* what() const noexcept override { return "engine call stopped"; }

private:
    short stopStatus;
};

// What the guard needs to know about an entry point.
struct ZELEngineEntry {
    const char* name;              // the entry point's name, argument of 2530
    ZEL_Component component;       // component of 2530 and 1003
    void (*reportMemory)();        // the engine's out-of-memory report; null: 1003
};

namespace zel_engine_guard_detail {

inline void reportUnexplained(short severity, const ZELEngineEntry& entry, const char* what) noexcept {
    try {
        ZELMsg::getInstance().iexception(severity, entry.component, 2530, entry.name, what);
    } catch (...) {
    }
}

inline void reportMemory(const ZELEngineEntry& entry) noexcept {
    try {
        if (entry.reportMemory != nullptr) entry.reportMemory();
        else ZELMsg::getInstance().iexception(-2, entry.component, 1003);
    } catch (...) {
    }
}

}  // namespace zel_engine_guard_detail

// Whether the exception being handled (call it in a catch block) is memory
// exhaustion (std::bad_alloc, ZELMemoryException included).
inline bool zelCaughtMemoryExhaustion() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The text of the exception being handled (call it in a catch block): what()
// of a standard exception, else "unknown exception".
inline const char* zelCaughtExceptionText() noexcept {
    try {
        throw;
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Reports 2530 for a call that failed (the entry's name and the text) with
// the severity; used by the guard and by the database layers' boundaries. A
// report that runs out of memory is dropped.
inline void zelReportFailedCall(short severity, const ZELEngineEntry& entry, const char* what) noexcept {
    zel_engine_guard_detail::reportUnexplained(severity, entry, what);
}

// Runs body (returning a short status) under the guard; see the top.
template <class Body>
[[nodiscard]] short zelEngineGuard(const ZELEngineEntry& entry, Body&& body) noexcept {
    namespace detail = zel_engine_guard_detail;
    const unsigned long reportsBefore = zelMsgReportCount();
    short status = 0;
    try {
        status = std::forward<Body>(body)();
    } catch (const ZELEngineStop& stop) {
        status = stop.status();
    } catch (const std::bad_alloc&) {
        detail::reportMemory(entry);
        return -2;
    } catch (const std::exception& failure) {
        detail::reportUnexplained(-3, entry, failure.what());
        return -3;
    } catch (...) {
        detail::reportUnexplained(-3, entry, "unknown exception");
        return -3;
    }
    if (status < 0 && zelMsgReportCount() == reportsBefore)
        detail::reportUnexplained(status, entry, "no message was reported");
    return status;
}

// Test hook: an engine calls zelEngineFaultPoint at the named places of its
// entry points ("open", "fetch", ...); a test may install a function there
// that throws, to check that the guard reports the failure. Null (nothing
// happens) outside tests.
using ZELEngineFaultHook = void (*)(const char* where);
inline std::atomic<ZELEngineFaultHook> zelEngineFaultHook{nullptr};
inline void zelEngineFaultPoint(const char* where) {
    if (ZELEngineFaultHook hook = zelEngineFaultHook.load(std::memory_order_relaxed)) hook(where);
}

#endif
