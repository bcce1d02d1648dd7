#include "kernel/foundation/zel_process.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

const int ZELUProcess__endSigs[ZELUProcess::nbEndSignals] = {SIGILL, SIGFPE, SIGSEGV,
                                                             SIGTERM, SIGABRT};

namespace {
// The table lives in static storage so that a signal handler never meets a
// half-built one; slots are written before the count that publishes them.
ZELUProcess::SigStack gSigTable[ZELUProcess::nbSignals];

// Serialises pushes and installations; never taken inside a signal handler.
std::mutex& pushMutex() {
    static std::mutex mutex;
    return mutex;
}

bool isProcessorFault(int signal, const siginfo_t* info) {
    if (info == nullptr || info->si_code <= 0) return false;   // sent, not a fault
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
}
}  // namespace

ZELUProcess::SigStack* ZELUProcess::sigStacks = nullptr;

// Puts the host's actions back when the kernel library is unloaded, where the
// kernel's handler is still the installed one.
struct ZELUProcessUnloader {
    ~ZELUProcessUnloader() { ZELUProcess::restoreAll(); }
};
static ZELUProcessUnloader gUnloader;

const int* ZELUProcess::endSignals() { return ZELUProcess__endSigs; }

// The C++ runtime's registration tied to a library (its __dso_handle): the
// function runs at normal exit, or when the library is unloaded, whichever
// comes first. A plain std::atexit is not tied to the library everywhere
// (the sanitizers' interceptors keep it for the process's exit, when the
// library may be gone).
extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* library);

namespace {
void runPlainHandler(void* function) {
    reinterpret_cast<ZELUProcess::PlainHandler>(function)();
}
}  // namespace

void ZELUProcess::atNormalExitOf(PlainHandler function, void* library) {
    if (function != nullptr) {
        __cxa_atexit(runPlainHandler, reinterpret_cast<void*>(function), library);
    }
}

short ZELUProcess::atSignal(int signal, SignalHandler handler) {
    return push(signal, handler, nullptr);
}

short ZELUProcess::atSignal(int signal, PlainHandler function) {
    return push(signal, nullptr, function);
}

namespace {
template <class Handler>
short pushOnEndSignals(Handler handler) {
    for (int signal : ZELUProcess__endSigs) {
        short rc = ZELUProcess::atSignal(signal, handler);
        if (rc < 0) return rc;
    }
    return 1;
}
}  // namespace

short ZELUProcess::atEndSignal(SignalHandler handler) { return pushOnEndSignals(handler); }

short ZELUProcess::atEndSignal(PlainHandler function) { return pushOnEndSignals(function); }

void ZELUProcess::defSignalStruct(struct sigaction& action, SignalHandler handler) {
    action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
}

short ZELUProcess::checkInitZelSigs() {
    if (sigStacks == nullptr) sigStacks = gSigTable;
    return 0;
}

short ZELUProcess::push(int signal, SignalHandler handler, PlainHandler function) {
    if (signal < 1 || signal >= static_cast<int>(nbSignals)) return -2;
    if (handler == nullptr && function == nullptr) return -2;
    std::lock_guard<std::mutex> lock(pushMutex());
    if (checkInitZelSigs() < 0) return -2;
    SigStack& stack = sigStacks[signal];
    int count = stack.count.load(std::memory_order_relaxed);
    if (count >= stackMax) return -2;
    stack.signalHandlers[count] = handler;
    stack.plainHandlers[count] = function;
    stack.count.store(count + 1, std::memory_order_release);
    if (!stack.installed.load()) installMySigHandler(signal);
    return 0;
}

short ZELUProcess::installMySigHandler(int signal) {
    SigStack& stack = sigStacks[signal];
    struct sigaction current;
    if (sigaction(signal, nullptr, &current) != 0) return -2;
    // A signal the host ignores cannot end the process: nothing to clean up.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return 0;
    struct sigaction mine;
    defSignalStruct(mine, nullptr);
    mine.sa_sigaction = faultAwareHandler;
    mine.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    // Save the host's action before ours can run.
    stack.previousAction = current;
    stack.installed.store(1);
    if (sigaction(signal, &mine, nullptr) != 0) {
        stack.installed.store(0);
        return -2;
    }
    return 0;
}

// Keeps errno as the interrupted code left it.
void ZELUProcess::runStack(int signal) {
    int savedErrno = errno;
    checkInitZelSigs();
    SigStack& stack = sigStacks[signal];
    // Put the host's action back first: a second signal, or the one raised
    // below, reaches the host.
    if (stack.installed.exchange(0)) {
        sigaction(signal, &stack.previousAction, nullptr);
    } else {
        struct sigaction byDefault;
        defSignalStruct(byDefault, SIG_DFL);
        sigaction(signal, &byDefault, nullptr);
    }
    stack.inHandler.store(1);
    for (int i = stack.count.load(std::memory_order_acquire) - 1; i >= 0; --i) {
        if (stack.signalHandlers[i] != nullptr) {
            stack.signalHandlers[i](signal);
        } else if (stack.plainHandlers[i] != nullptr) {
            stack.plainHandlers[i]();
        }
    }
    stack.inHandler.store(0);
    errno = savedErrno;
}

void ZELUProcess::mySigHandler(int signal) {
    if (signal < 1 || signal >= static_cast<int>(nbSignals)) return;
    runStack(signal);
    sync_raise(signal);
}

// A processor fault is not raised again: returning repeats the faulting
// instruction under the host's action.
void ZELUProcess::faultAwareHandler(int signal, siginfo_t* info, void*) {
    if (isProcessorFault(signal, info)) {
        runStack(signal);
    } else {
        mySigHandler(signal);
    }
}

short ZELUProcess::sync_raise(int signal) { return raise(signal) == 0 ? 1 : -2; }

void ZELUProcess::restoreAll() {
    if (sigStacks == nullptr) return;
    std::lock_guard<std::mutex> lock(pushMutex());
    for (unsigned signal = 1; signal < nbSignals; ++signal) {
        SigStack& stack = sigStacks[signal];
        if (!stack.installed.load()) continue;
        struct sigaction current;
        if (sigaction(static_cast<int>(signal), nullptr, &current) != 0) continue;
        // A host that replaced the kernel's handler keeps its own.
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == faultAwareHandler &&
            stack.installed.exchange(0)) {
            sigaction(static_cast<int>(signal), &stack.previousAction, nullptr);
        }
    }
}
