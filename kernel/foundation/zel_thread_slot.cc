// kernel/foundation/zel_thread_slot.cc
#include "kernel/foundation/zel_thread_slot.h"

#include <new>

// A thread's object and its place in the slot's list. The thread key holds
// the entry, so the key destructor finds both the object and its slot.
struct ZELThreadSlotBase::Entry {
    void* object;
    ZELThreadSlotBase* slot;
    Entry* previous;
    Entry* next;
};

ZELThreadSlotBase::ZELThreadSlotBase(void (*destroy)(void*)) : destroyObject(destroy) {
    // Without a key (the process ran out of keys) get() throws std::bad_alloc.
    hasKey = pthread_key_create(&key, &ZELThreadSlotBase::threadEnded) == 0;
}

ZELThreadSlotBase::~ZELThreadSlotBase() {
    if (!hasKey) return;
    // No key destructor runs once the key is gone; the objects of the threads
    // that still live are freed here, outside the lock, since an object's
    // destructor may use slots itself. A use of this slot after this point
    // (a late report at process exit) gets an object that is never freed.
    pthread_key_delete(key);
    Entry* list = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        hasKey = false;
        gone = true;
        list = entries;
        entries = nullptr;
    }
    while (list != nullptr) {
        Entry* entry = list;
        list = entry->next;
        destroyObject(entry->object);
        delete entry;
    }
}

void* ZELThreadSlotBase::find() const {
    if (!hasKey) return nullptr;
    auto* entry = static_cast<Entry*>(pthread_getspecific(key));
    return entry != nullptr ? entry->object : nullptr;
}

void ZELThreadSlotBase::keep(void* object) {
    if (gone) return;
    Entry* entry = hasKey ? new (std::nothrow) Entry{object, this, nullptr, nullptr} : nullptr;
    if (entry == nullptr || pthread_setspecific(key, entry) != 0) {
        delete entry;
        destroyObject(object);
        throw std::bad_alloc();
    }
    std::lock_guard<std::mutex> lock(mutex);
    entry->next = entries;
    if (entries != nullptr) entries->previous = entry;
    entries = entry;
}

void ZELThreadSlotBase::unlink(Entry* entry) {
    std::lock_guard<std::mutex> lock(mutex);
    if (entry->previous != nullptr) entry->previous->next = entry->next;
    if (entry->next != nullptr) entry->next->previous = entry->previous;
    if (entries == entry) entries = entry->next;
}

void ZELThreadSlotBase::drop() {
    if (!hasKey) return;
    auto* entry = static_cast<Entry*>(pthread_getspecific(key));
    if (entry == nullptr) return;
    pthread_setspecific(key, nullptr);
    unlink(entry);
    destroyObject(entry->object);
    delete entry;
}

void ZELThreadSlotBase::threadEnded(void* value) {
    auto* entry = static_cast<Entry*>(value);
    entry->slot->unlink(entry);
    entry->slot->destroyObject(entry->object);
    delete entry;
}
