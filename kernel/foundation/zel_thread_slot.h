// kernel/foundation/zel_thread_slot.h
// Per-thread objects that let their library unload.
//
// A thread_local object with a destructor makes the C++ runtime keep its
// library mapped for as long as a thread that touched it lives, and database
// threads live as long as the server: such a library never unloads. A
// ZELThreadSlot<T> holds each thread's T through a POSIX thread key instead:
// the object is made by the thread's first get(), deleted when the thread
// ends, and every object still held is deleted when the slot is destroyed,
// that is when its library unloads or the process ends (no call may be
// running in the library then).
//
// Declare slots at namespace scope of a .cc file, never as thread_local.
// get() and peek() touch only the calling thread's object and take no lock;
// making or dropping an object takes the slot's lock. A thread that ends
// with an object is handled by the slot's key destructor. A get() after the
// slot is destroyed (a late report while the process ends) makes an object
// that is never freed, rather than touching a slot that is gone.
#ifndef ZEL_THREAD_SLOT_H
#define ZEL_THREAD_SLOT_H

#include <pthread.h>

#include <mutex>

#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELThreadSlotBase {
public:
    ZELThreadSlotBase(const ZELThreadSlotBase&) = delete;
    ZELThreadSlotBase& operator=(const ZELThreadSlotBase&) = delete;

protected:
    explicit ZELThreadSlotBase(void (*destroy)(void*));
    ~ZELThreadSlotBase();

    // The calling thread's object, or null.
    void* find() const;
    // Makes object (not null) the calling thread's; the slot owns it.
    void keep(void* object);
    // Deletes the calling thread's object, if any.
    void drop();

private:
    struct Entry;
    static void threadEnded(void* entry);
    void unlink(Entry* entry);

    pthread_key_t key{};
    bool hasKey = false;
    bool gone = false;          // destroyed: objects made later are not kept
    void (*destroyObject)(void*);
    std::mutex mutex;
    Entry* entries = nullptr;   // every thread's entry, for the destructor
};

template <class T>
class ZELThreadSlot : private ZELThreadSlotBase {
public:
    ZELThreadSlot() : ZELThreadSlotBase(&destroy) {}

    // The calling thread's object, made (value-initialised) on first use.
    // Throws std::bad_alloc when it cannot be made.
    T& get() {
        if (void* found = find()) return *static_cast<T*>(found);
        T* made = new T();
        keep(made);
        return *made;
    }
    // The calling thread's object, or null; never makes one.
    T* peek() const { return static_cast<T*>(find()); }
    // Deletes the calling thread's object; the next get() makes a new one.
    void reset() { drop(); }

private:
    static void destroy(void* object) { delete static_cast<T*>(object); }
};

#endif
