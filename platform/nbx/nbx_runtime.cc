// platform/nbx/nbx_runtime.cc
// The stand-in's runtime library: an in-memory store of large objects keyed
// by locator, with fault injection for every function.
//
// Statements on many threads read their rows side by side, as a database's
// runtime lets them, so the read path (length, substr) touches nothing that
// other statements write: a locator's slot is found in a table indexed by
// its number (locators count up and are never reused) without a lock, and
// only the object's own lock is taken. Objects are recycled, never freed
// while the process runs, so a reader that meets an object just freed or
// given to another locator sees its number change and answers "bad
// locator". Creating and freeing take the store's lock. Calls are counted
// per thread in counters summed on demand; the injection lists have a lock
// of their own and are looked at only while one is pending.
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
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

// One large object. `locator` is 0 while the object waits on the free list.
struct Object {
    std::shared_mutex mutex;   // locator and bytes
    int32_t locator = 0;
    std::vector<unsigned char> bytes;
};

// Slots of 4096 consecutive locators; 2^19 of them cover every positive int32_t.
constexpr int kSlotBits = 12;
constexpr std::size_t kSlotsPerChunk = std::size_t{1} << kSlotBits;
constexpr std::size_t kChunks = (std::size_t{1} << 31) >> kSlotBits;
struct Chunk {
    std::atomic<Object*> slots[kSlotsPerChunk] = {};
};

// The table's first level: zero-initialised static storage, so that only the
// pages of chunks in use are ever touched.
std::atomic<Chunk*> chunks[kChunks];

struct Store {
    std::mutex mutex;   // the table's writers, lastLocator, objects, freeList
    int32_t lastLocator = 0;
    std::vector<std::unique_ptr<Object>> objects;   // every object ever made
    std::vector<Object*> freeList;
    ZELCallCounts<kCallKinds> calls;
    std::mutex injectionMutex;   // injections
    std::vector<Injection> injections[kCallKinds];
    std::atomic<long> pending{0};   // injections in all lists

    ~Store() {
        for (auto& chunk : chunks) delete chunk.exchange(nullptr, std::memory_order_relaxed);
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

// Inlined with find into the read path, where make is false.
[[gnu::always_inline]] inline std::atomic<Object*>* slotOf(int32_t locator, bool make) {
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

// The object of a locator, or null; the caller checks its number under its lock.
[[gnu::always_inline]] inline Object* find(const sqludf_locator* locator) {
    auto* slot = slotOf(*locator, false);
    return slot == nullptr ? nullptr : slot->load(std::memory_order_acquire);
}

// A new object with a new locator number (never reused); nullptr when the
// numbers are used up. Throws std::bad_alloc.
Object* makeObject(Store& s, std::vector<unsigned char> bytes) {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.lastLocator == std::numeric_limits<int32_t>::max()) return nullptr;
    auto* slot = slotOf(s.lastLocator + 1, true);
    if (s.freeList.empty()) {
        if (s.objects.size() == s.objects.capacity()) {
            s.objects.reserve(s.objects.size() < 16 ? 16 : 2 * s.objects.size());
            s.freeList.reserve(s.objects.capacity());   // room for every object
        }
        s.objects.push_back(std::make_unique<Object>());
        s.freeList.push_back(s.objects.back().get());
    }
    Object* object = s.freeList.back();
    s.freeList.pop_back();
    {
        std::unique_lock<std::shared_mutex> objectLock(object->mutex);
        object->locator = ++s.lastLocator;
        object->bytes = std::move(bytes);
    }
    slot->store(object, std::memory_order_release);
    return object;
}

// Frees the locator's object; false for an unknown or freed one.
bool dropObject(Store& s, sqludf_locator locator) {
    std::lock_guard<std::mutex> lock(s.mutex);
    auto* slot = slotOf(locator, false);
    Object* object = slot == nullptr ? nullptr : slot->load(std::memory_order_relaxed);
    if (object == nullptr) return false;
    slot->store(nullptr, std::memory_order_release);
    {
        std::unique_lock<std::shared_mutex> objectLock(object->mutex);
        object->locator = 0;
        std::vector<unsigned char>().swap(object->bytes);
    }
    s.freeList.push_back(object);   // room reserved when the object was made
    return true;
}

using Reading = std::shared_lock<std::shared_mutex>;
using Writing = std::unique_lock<std::shared_mutex>;

}  // namespace

extern "C" {

int sqludf_length(const sqludf_locator* locator, int32_t* length) {
    Store& s = store();
    Injection inj;
    if (takeInjection(s, NBXRuntimeCall::length, inj)) return inj.code;
    if (locator == nullptr || length == nullptr) return NBX_RDS_BAD_ARGUMENT;
    Object* object = find(locator);
    if (object == nullptr) return NBX_RDS_BAD_LOCATOR;
    Reading lock(object->mutex);
    if (object->locator != *locator) return NBX_RDS_BAD_LOCATOR;
    *length = static_cast<int32_t>(object->bytes.size());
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
    Object* object = find(locator);
    if (object == nullptr) return NBX_RDS_BAD_LOCATOR;
    Reading lock(object->mutex);
    if (object->locator != *locator) return NBX_RDS_BAD_LOCATOR;
    const auto& bytes = object->bytes;
    std::size_t first = static_cast<std::size_t>(start) - 1;
    if (first > bytes.size() || static_cast<std::size_t>(count) > bytes.size() - first) {
        return NBX_RDS_BAD_LOCATOR;
    }
    int32_t n = count;
    if (injected) n = inj.missing >= count ? 0 : count - inj.missing;
    if (n > 0) std::memcpy(buffer, bytes.data() + first, static_cast<std::size_t>(n));
    *copied = n;
    return 0;
}

int sqludf_create_locator(int type, sqludf_locator* locator) {
    Store& s = store();
    Injection inj;
    if (takeInjection(s, NBXRuntimeCall::createLocator, inj)) return inj.code;
    if (locator == nullptr || type != NBX_BLOB_TYPE) return NBX_RDS_BAD_ARGUMENT;
    try {
        Object* made = makeObject(s, {});
        if (made == nullptr) return NBX_RDS_NO_MEMORY;
        *locator = made->locator;   // nobody else knows the number yet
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
    Object* object = find(locator);
    if (object == nullptr) return NBX_RDS_BAD_LOCATOR;
    Writing lock(object->mutex);
    if (object->locator != *locator) return NBX_RDS_BAD_LOCATOR;
    auto& held = object->bytes;
    int32_t n = count;
    if (injected) n = inj.missing >= count ? 0 : count - inj.missing;
    if (static_cast<std::size_t>(n) >
        static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) - held.size()) {
        return NBX_RDS_NO_MEMORY;
    }
    try {
        held.insert(held.end(), bytes, bytes + n);
    } catch (const std::bad_alloc&) {
        return NBX_RDS_NO_MEMORY;
    }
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
    Object* made = makeObject(store(), std::vector<unsigned char>(bytes.begin(), bytes.end()));
    if (made == nullptr) throw std::bad_alloc();
    return made->locator;
}

bool nbxReadLocator(sqludf_locator locator, std::string& bytes) {
    Object* object = find(&locator);
    if (object == nullptr) return false;
    Reading lock(object->mutex);
    if (object->locator != locator) return false;
    bytes.assign(object->bytes.begin(), object->bytes.end());
    return true;
}

void nbxDropLocator(sqludf_locator locator) { (void)dropObject(store(), locator); }

std::size_t nbxLiveLocators() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.objects.size() - s.freeList.size();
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
