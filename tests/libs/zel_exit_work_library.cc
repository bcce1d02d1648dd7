// tests/libs/zel_exit_work_library.cc
// A library other than the kernel that registers exit work through the
// kernel (ZELUProcess::atNormalExit), as an engine or a layer would: the work
// counts its runs in a counter of the host. Loaded by the unload tests.
#include "kernel/foundation/zel_process.h"

namespace {

int* runs = nullptr;

void countRun() {
    if (runs != nullptr) ++*runs;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void zelTestRegisterExitWork(int* counter) {
    runs = counter;
    ZELUProcess::atNormalExit(countRun);
}
