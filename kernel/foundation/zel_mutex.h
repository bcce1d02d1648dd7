// kernel/foundation/zel_mutex.h
// One process-wide lock, and the id of the calling thread that keys the
// per-thread maps of converters, locales and message objects.
// Every ZELMutex locks the same recursive mutex for its lifetime, whatever
// resource it is given.
#ifndef ZEL_MUTEX_H
#define ZEL_MUTEX_H

#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELMutex {
public:
    explicit ZELMutex(void* resource);
    ~ZELMutex();
    ZELMutex(const ZELMutex&) = delete;
    ZELMutex& operator=(const ZELMutex&) = delete;

    // The operating system's id of the calling thread.
    static int getCurrentThreadID();

private:
    static short initResource();
    static short lockResource();
    static short unlockResource();

    void* resource;
};

#endif
