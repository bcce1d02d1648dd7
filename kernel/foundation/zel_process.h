// kernel/foundation/zel_process.h
// Hooks run when the process ends: functions run at normal exit, and per
// signal a stack of handlers run when the signal arrives, after which the
// signal takes the effect it had before.
//
// The kernel lives in other programs' processes, so its signal handling
// stays out of the host's way:
// - The kernel's handler is installed for a signal at the first push, with
//   the host's action saved. A signal that the host ignores is left alone:
//   pushes on it are kept but no handler is installed.
// - When the signal arrives, the handler puts the host's action back, runs
//   the pushed handlers (last pushed first) and raises the signal again, so
//   the host's own handling runs as if the kernel had not been there. A fault
//   of the processor (SIGSEGV, SIGBUS, SIGILL, SIGFPE raised by an
//   instruction) is not raised again: returning repeats the instruction,
//   which reaches the host's handler with the real fault.
// - Pushed handlers run inside a signal handler: they must be
//   async-signal-safe (no locks, no memory allocation, no stdio).
// - When the kernel library is unloaded, its handlers that are still
//   installed are replaced by the saved actions.
// Pushes are safe from any thread.
//
// Terminating ("end") signals: SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGABRT.
// Linux has no break signal.
#ifndef ZEL_PROCESS_H
#define ZEL_PROCESS_H

#include <atomic>
#include <csignal>
#include "kernel/foundation/zel_export.h"

// The C++ runtime's handle of the library (or program) that the including
// code is linked into; each has its own.
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

class ZEL_EXPORT ZELUProcess {
public:
    static const unsigned nbSignals = 65;   // size of the signal table
    static const int stackMax = 10;         // most handlers one signal holds
    static const int nbEndSignals = 5;

    using SignalHandler = void (*)(int);
    using PlainHandler = void (*)();

    struct SigStack {
        struct sigaction previousAction;   // the host's action
        std::atomic<int> installed;        // the kernel's handler is installed
        SignalHandler signalHandlers[stackMax + 1];
        PlainHandler plainHandlers[stackMax + 1];
        std::atomic<int> count;            // handlers pushed
        std::atomic<int> inHandler;        // 1 while the handlers run
    };

    // Registers the function with the runtime's exit hooks, tied to the
    // library (or program) whose code calls it: run in reverse order of
    // registration at normal exit, or when that library is unloaded,
    // whichever comes first, so the function never runs after its code is
    // gone. Inline and hidden, so that every library compiles its own copy
    // and passes its own __dso_handle.
    [[gnu::visibility("hidden")]] static void atNormalExit(PlainHandler function) {
        atNormalExitOf(function, &__dso_handle);
    }
    // atNormalExit and atEndSignal with the function.
    [[gnu::visibility("hidden")]] static void atTheEnd(PlainHandler function) {
        atNormalExit(function);
        (void)atEndSignal(function);
    }
    // atNormalExit for the library whose __dso_handle is given.
    static void atNormalExitOf(PlainHandler function, void* library);

    // Push a handler on the signal's stack: 0, or -2 for a signal outside
    // 1..64 or a full stack.
    static short atSignal(int signal, SignalHandler handler);
    static short atSignal(int signal, PlainHandler function);
    // Push on every end signal; the first negative result, else 1.
    static short atEndSignal(SignalHandler handler);
    static short atEndSignal(PlainHandler function);

    // Fills the structure with the handler, an empty mask and no flags.
    static void defSignalStruct(struct sigaction& action, SignalHandler handler);

    // The kernel's signal handler: restores the saved action, runs the
    // signal's stack and raises the signal again.
    static void mySigHandler(int signal);

    static const int* endSignals();

private:
    static short checkInitZelSigs();
    static short installMySigHandler(int signal);
    static short sync_raise(int signal);
    static short push(int signal, SignalHandler handler, PlainHandler function);
    static void runStack(int signal);
    static void faultAwareHandler(int signal, siginfo_t* info, void* context);
    static void restoreAll();

    static SigStack* sigStacks;
    friend struct ZELUProcessUnloader;
};

// The end signals in order.
extern ZEL_EXPORT const int ZELUProcess__endSigs[ZELUProcess::nbEndSignals];

#endif
