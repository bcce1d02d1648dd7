// platform/nbx/nbx_runtime.cc
// The stand-in's runtime library: an in-memory store of large objects keyed
// by locator, with fault injection for every function.
//
// Statements on many threads read their rows side by side, as a database's
// runtime lets them, so the read path (length, substr) writes nothing that
// another thread reads or writes: a locator's slot is found in a table
// indexed by its number (locators count up and are never reused) without a
// lock, and the object's bytes below its published length never change.
// An append writes past that length and then publishes the new one, or, when
// the object's storage is full, publishes a larger copy. Storage that a free
// or a copy replaced is given back once no reader holds it: a reader names
// the storage it reads in a hazard slot of its own thread, on a cache line
// of its own, and the thread that retires storage looks at every slot.
// Creating, appending and freeing take the store's lock. Calls are counted
// per thread in counters summed on demand; the injection lists have a lock
// of their own and are looked at only while one is pending.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include "platform/nbx/nbx_host.h"
#include "platform/zel_call_counts.h"
#include "platform/nbx/nbx_udf.h"

namespace {

constexpr int kCallKinds = 5;

struct Injection {
    long atCall;        // the call number (of its function) it fires at
    bool shortTransfer;
    int code;           // returned code, when not a short transfer
    int32_t missing;    // bytes held back, for a short transfer
};

// The storage of one large object. Bytes below `length` never change once
// it is published; only the store's lock holder writes past it.
struct Content {
    explicit Content(std::size_t capacity) : capacity(capacity), bytes(new unsigned char[capacity ? capacity : 1]) {}
    std::atomic<std::size_t> length{0};
    const std::size_t capacity;
    const std::unique_ptr<unsigned char[]> bytes;
};

// Slots of 4096 consecutive locators; 2^19 of them cover every positive int32_t.
constexpr int kSlotBits = 12;
constexpr std::size_t kSlotsPerChunk = std::size_t{1} << kSlotBits;
constexpr std::size_t kChunks = (std::size_t{1} << 31) >> kSlotBits;
struct Chunk {
    std::atomic<Content*> slots[kSlotsPerChunk] = {};
};

// The table's first level: zero-initialised static storage, so that only the
// pages of chunks in use are ever touched.
std::atomic<Chunk*> chunks[kChunks];

// A thread's hazard slot: the storage the thread is reading, or null. Slots
// are linked once and never unlinked; a finished thread's slot is taken by
// the next thread that needs one.
struct alignas(64) Hazard {
    std::atomic<Content*> held{nullptr};
    std::atomic<bool> taken{true};
    Hazard* next = nullptr;
};
std::atomic<Hazard*> hazards{nullptr};

// A free slot, or a new one; null without memory.
Hazard* takeHazard() noexcept {
    for (Hazard* h = hazards.load(std::memory_order_acquire); h != nullptr; h = h->next) {
        bool expected = false;
        if (!h->taken.load(std::memory_order_relaxed) &&
            h->taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            return h;
        }
    }
    auto* h = new (std::nothrow) Hazard;
    if (h == nullptr) return nullptr;
    Hazard* head = hazards.load(std::memory_order_relaxed);
    do {
        h->next = head;
    } while (!hazards.compare_exchange_weak(head, h, std::memory_order_release, std::memory_order_relaxed));
    return h;
}

// The calling thread's slot, once it has one.
thread_local Hazard* tHazard = nullptr;

// Runs on the thread that gives the slot up (the key's destructor at its
// end): a read after that takes a slot anew.
void releaseHazard(void* hazard) {
    auto* h = static_cast<Hazard*>(hazard);
    h->held.store(nullptr, std::memory_order_release);
    h->taken.store(false, std::memory_order_release);
    tHazard = nullptr;
}

// Gives a thread's slot back when the thread ends. A key rather than a
// thread_local object with a destructor, which would keep the library
// mapped after the host unloads it; at unload the key and the slots go.
struct HazardKey {
    pthread_key_t key{};
    const bool made = pthread_key_create(&key, releaseHazard) == 0;
    ~HazardKey() {
        if (made) pthread_key_delete(key);
        for (Hazard* h = hazards.exchange(nullptr); h != nullptr;) delete std::exchange(h, h->next);
    }
};
HazardKey hazardKey;

// Null without memory (tried again on the next call).
[[gnu::noinline]] Hazard* adoptHazard() {
    if (!hazardKey.made) return nullptr;
    Hazard* h = takeHazard();
    if (h != nullptr && pthread_setspecific(hazardKey.key, h) != 0) {
        releaseHazard(h);
        h = nullptr;
    }
    return h;
}

// The calling thread's hazard slot, or null.
[[gnu::always_inline]] inline Hazard* threadHazard() {
    if (tHazard == nullptr) [[unlikely]] tHazard = adoptHazard();
    return tHazard;
}

struct Store {
    std::mutex mutex;   // the table's writers, lastLocator, live, retired
    int32_t lastLocator = 0;
    std::size_t live = 0;
    std::vector<Content*> retired;   // replaced storage that readers may still hold
    ZELCallCounts<kCallKinds> calls;
    std::mutex injectionMutex;   // injections
    std::vector<Injection> injections[kCallKinds];
    alignas(64) std::atomic<long> pending{0};   // injections in all lists; read on every call
    char pad[64 - sizeof(std::atomic<long>)] = {};

    ~Store() {
        for (auto& chunk : chunks) {
            Chunk* c = chunk.exchange(nullptr, std::memory_order_relaxed);
            if (c == nullptr) continue;
            for (auto& slot : c->slots) delete slot.load(std::memory_order_relaxed);
            delete c;
        }
        for (Content* c : retired) delete c;
    }
};

// Inlined: every call of the runtime starts here.
[[gnu::always_inline]] inline Store& store() {
    static Store s;
    return s;
}

int index(NBXRuntimeCall call) { return static_cast<int>(call); }

// The injection that fires at the call just counted, if any.
[[gnu::noinline]] bool findInjection(Store& s, int i, Injection& found) {
    std::lock_guard<std::mutex> lock(s.injectionMutex);
    long n = s.calls.total(i);
    auto& list = s.injections[i];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->atCall == n) {
            found = *it;
            list.erase(it);
            s.pending.fetch_sub(1, std::memory_order_release);
            return true;
        }
    }
    return false;
}

// Counts the call and takes the injection that fires at it.
[[gnu::always_inline]] inline bool takeInjection(Store& s, NBXRuntimeCall call, Injection& found) {
    int i = index(call);
    s.calls.add(i);
    return s.pending.load(std::memory_order_acquire) != 0 && findInjection(s, i, found);
}

void addInjection(NBXRuntimeCall call, int k, bool shortTransfer, int code, int32_t missing) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.injectionMutex);
    long at = s.calls.total(index(call)) + k;
    s.injections[index(call)].push_back({at, shortTransfer, code, missing});
    s.pending.fetch_add(1, std::memory_order_release);
}

// Inlined into the read path, where make is false.
[[gnu::always_inline]] inline std::atomic<Content*>* slotOf(int32_t locator, bool make) {
    if (locator <= 0) return nullptr;
    std::size_t n = static_cast<std::size_t>(locator) - 1;
    std::atomic<Chunk*>& chunk = chunks[n >> kSlotBits];
    Chunk* c = chunk.load(std::memory_order_acquire);
    if (c == nullptr) {
        if (!make) return nullptr;
        c = new Chunk;   // the caller holds the store's lock
        chunk.store(c, std::memory_order_release);
    }
    return &c->slots[n & (kSlotsPerChunk - 1)];
}

// The storage of a locator for reading, named in the thread's hazard slot
// until the Reading ends; null for an unknown or freed locator, or when the
// thread has no slot (status() tells which).
class Reading {
public:
    explicit Reading(sqludf_locator locator) : hazard(threadHazard()) {
        if (hazard == nullptr) return;
        auto* slot = slotOf(locator, false);
        if (slot == nullptr) return;
        Content* seen = slot->load(std::memory_order_acquire);
        while (seen != nullptr) {
            hazard->held.store(seen, std::memory_order_seq_cst);
            Content* again = slot->load(std::memory_order_seq_cst);
            if (again == seen) break;
            seen = again;
        }
        content = seen;
    }
    ~Reading() {
        if (hazard != nullptr) hazard->held.store(nullptr, std::memory_order_release);
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    const Content* get() const { return content; }
    // The runtime's failure when get() is null.
    int status() const { return hazard == nullptr ? NBX_RDS_NO_MEMORY : NBX_RDS_BAD_LOCATOR; }

private:
    Hazard* hazard;
    Content* content = nullptr;
};

// Gives back the retired storage that no reader holds. The caller holds the
// store's lock. The slot's exchange and the hazard loads are sequentially
// consistent, as are a reader's hazard store and its second load of the
// slot: a reader either finds the slot changed or is seen here. Without
// memory for the list of held storage, everything waits for the next
// retirement.
void reclaim(Store& s) noexcept {
    std::vector<Content*> held;
    try {
        for (Hazard* h = hazards.load(std::memory_order_acquire); h != nullptr; h = h->next) {
            if (Content* c = h->held.load(std::memory_order_seq_cst)) held.push_back(c);
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    auto keep = std::partition(s.retired.begin(), s.retired.end(), [&](Content* c) {
        return std::find(held.begin(), held.end(), c) != held.end();
    });
    for (auto it = keep; it != s.retired.end(); ++it) delete *it;
    s.retired.erase(keep, s.retired.end());
}

bool held(const Content* content) {
    for (Hazard* h = hazards.load(std::memory_order_acquire); h != nullptr; h = h->next) {
        if (h->held.load(std::memory_order_seq_cst) == content) return true;
    }
    return false;
}

// Replaces the storage of a slot. The caller holds the store's lock. Without
// memory to retire the old storage it waits for its readers, which hold it
// only for one copy.
void replace(Store& s, std::atomic<Content*>& slot, Content* next) noexcept {
    Content* old = slot.exchange(next, std::memory_order_seq_cst);
    if (old == nullptr) return;
    try {
        s.retired.push_back(old);
    } catch (const std::bad_alloc&) {
        while (held(old)) std::this_thread::yield();
        delete old;
        return;
    }
    reclaim(s);
}

// A new object with a new locator number (never reused) and the bytes; 0
// when the numbers are used up. Throws std::bad_alloc.
sqludf_locator makeObject(Store& s, std::string_view bytes) {
    auto content = std::make_unique<Content>(bytes.size());
    if (!bytes.empty()) std::memcpy(content->bytes.get(), bytes.data(), bytes.size());
    content->length.store(bytes.size(), std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.lastLocator == std::numeric_limits<int32_t>::max()) return 0;
    auto* slot = slotOf(s.lastLocator + 1, true);
    slot->store(content.release(), std::memory_order_release);
    ++s.live;
    return ++s.lastLocator;
}

// Frees the locator's object; false for an unknown or freed one.
bool dropObject(Store& s, sqludf_locator locator) {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto* slot = slotOf(locator, false);
    if (slot == nullptr || slot->load(std::memory_order_relaxed) == nullptr) return false;
    replace(s, *slot, nullptr);
    --s.live;
    return true;
}


}  // namespace

extern "C" {

int sqludf_length(const sqludf_locator* locator, int32_t* length) {
    Store& s = store();
    Injection inj;
    if (takeInjection(s, NBXRuntimeCall::length, inj)) return inj.code;
    if (locator == nullptr || length == nullptr) return NBX_RDS_BAD_ARGUMENT;
    Reading reading(*locator);
    const Content* content = reading.get();
    if (content == nullptr) return reading.status();
    *length = static_cast<int32_t>(content->length.load(std::memory_order_acquire));
    return 0;
}

int sqludf_substr(const sqludf_locator* locator, int32_t start, int32_t count,
                  unsigned char* buffer, int32_t* copied) {
    Store& s = store();
    Injection inj;
    bool injected = takeInjection(s, NBXRuntimeCall::substr, inj);
    if (injected && !inj.shortTransfer) return inj.code;
    if (locator == nullptr || copied == nullptr || start < 1 || count < 0 ||
        (buffer == nullptr && count > 0)) {
        return NBX_RDS_BAD_ARGUMENT;
    }
    Reading reading(*locator);
    const Content* content = reading.get();
    if (content == nullptr) return reading.status();
    const std::size_t length = content->length.load(std::memory_order_acquire);
    std::size_t first = static_cast<std::size_t>(start) - 1;
    if (first > length || static_cast<std::size_t>(count) > length - first) return NBX_RDS_BAD_LOCATOR;
    int32_t n = count;
    if (injected) n = inj.missing >= count ? 0 : count - inj.missing;
    if (n > 0) std::memcpy(buffer, content->bytes.get() + first, static_cast<std::size_t>(n));
    *copied = n;
    return 0;
}

int sqludf_create_locator(int type, sqludf_locator* locator) {
    Store& s = store();
    Injection inj;
    if (takeInjection(s, NBXRuntimeCall::createLocator, inj)) return inj.code;
    if (locator == nullptr || type != NBX_BLOB_TYPE) return NBX_RDS_BAD_ARGUMENT;
    try {
        sqludf_locator made = makeObject(s, {});
        if (made == 0) return NBX_RDS_NO_MEMORY;
        *locator = made;   // nobody else knows the number yet
    } catch (const std::bad_alloc&) {
        return NBX_RDS_NO_MEMORY;
    }
    return 0;
}

int sqludf_append(const sqludf_locator* locator, const unsigned char* bytes, int32_t count,
                  int32_t* appended) {
    Store& s = store();
    Injection inj;
    bool injected = takeInjection(s, NBXRuntimeCall::append, inj);
    if (injected && !inj.shortTransfer) return inj.code;
    if (locator == nullptr || appended == nullptr || count < 0 ||
        (bytes == nullptr && count > 0)) {
        return NBX_RDS_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    auto* slot = slotOf(*locator, false);
    Content* content = slot == nullptr ? nullptr : slot->load(std::memory_order_relaxed);
    if (content == nullptr) return NBX_RDS_BAD_LOCATOR;
    const std::size_t held = content->length.load(std::memory_order_relaxed);
    int32_t n = count;
    if (injected) n = inj.missing >= count ? 0 : count - inj.missing;
    const auto add = static_cast<std::size_t>(n);
    if (add > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) - held) return NBX_RDS_NO_MEMORY;
    if (held + add > content->capacity) {
        // Readers may be reading the full storage: a larger copy replaces it.
        try {
            std::size_t capacity = std::max(held + add, 2 * content->capacity);
            auto larger = std::make_unique<Content>(capacity);
            if (held > 0) std::memcpy(larger->bytes.get(), content->bytes.get(), held);
            larger->length.store(held, std::memory_order_relaxed);
            content = larger.release();
        } catch (const std::bad_alloc&) {
            return NBX_RDS_NO_MEMORY;
        }
        replace(s, *slot, content);
    }
    if (add > 0) std::memcpy(content->bytes.get() + held, bytes, add);
    content->length.store(held + add, std::memory_order_release);
    *appended = n;
    return 0;
}

int sqludf_free_locator(const sqludf_locator* locator) {
    Store& s = store();
    Injection inj;
    if (takeInjection(s, NBXRuntimeCall::freeLocator, inj)) return inj.code;
    if (locator == nullptr) return NBX_RDS_BAD_ARGUMENT;
    return dropObject(s, *locator) ? 0 : NBX_RDS_BAD_LOCATOR;
}

}  // extern "C"

// ---- host side ---------------------------------------------------------------------

sqludf_locator nbxMakeLocator(std::string_view bytes) {
    sqludf_locator made = makeObject(store(), bytes);
    if (made == 0) throw std::bad_alloc();
    return made;
}

bool nbxReadLocator(sqludf_locator locator, std::string& bytes) {
    Reading reading(locator);
    const Content* content = reading.get();
    if (content == nullptr) return false;
    bytes.assign(reinterpret_cast<const char*>(content->bytes.get()),
                 content->length.load(std::memory_order_acquire));
    return true;
}

void nbxDropLocator(sqludf_locator locator) { (void)dropObject(store(), locator); }

std::size_t nbxLiveLocators() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.live;
}

void nbxInjectResult(NBXRuntimeCall call, int k, int code) { addInjection(call, k, false, code, 0); }

void nbxInjectShortTransfer(NBXRuntimeCall call, int k, int32_t missing) {
    if (call != NBXRuntimeCall::substr && call != NBXRuntimeCall::append) return;
    addInjection(call, k, true, 0, missing);
}

void nbxClearFaults() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.injectionMutex);
    for (auto& list : s.injections) list.clear();
    s.pending.store(0, std::memory_order_release);
}

long nbxCallCount(NBXRuntimeCall call) { return store().calls.total(index(call)); }
