/*
 * Serialises threads by locking one recursive mutex in the constructor and unlocking it in the
 * destructor, so another thread gets in only after the outermost object is gone.
 */
#include "kernel/foundation/zel_mutex.h"

#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Recursive so that a thread holding the lock can construct another ZELMutex.
std::recursive_mutex& globalMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
}  // namespace

ZELMutex::ZELMutex(void* r) : resource(r) {
    initResource();
    lockResource();
}

ZELMutex::~ZELMutex() { unlockResource(); }

int ZELMutex::getCurrentThreadID() {
    // Cached per thread, so repeated lookups cost no system call.
    thread_local const int id = static_cast<int>(::syscall(SYS_gettid));
    return id;
}

short ZELMutex::initResource() {
    globalMutex();
    return 0;
}

short ZELMutex::lockResource() {
    globalMutex().lock();
    return 0;
}

short ZELMutex::unlockResource() {
    globalMutex().unlock();
    return 0;
}
