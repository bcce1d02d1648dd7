// platform/nbx/nbx_runtime.cc
// The stand-in's runtime library: an in-memory store of large objects keyed
// by locator, with fault injection for every function. Reads (length,
// substr) share the store's lock, so that statements on several threads read
// their rows side by side, as a database's runtime lets them; everything
// that changes an object or the set of objects holds it alone. Call counts
// are atomic; the injection lists have a lock of their own and are looked at
// only while one is pending.
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "platform/nbx/nbx_host.h"
#include "platform/nbx/nbx_udf.h"

namespace {

constexpr int kCallKinds = 5;

struct Injection {
    long atCall;        // the call number (of its function) it fires at
    bool shortTransfer;
    int code;           // returned code, when not a short transfer
    int32_t missing;    // bytes held back, for a short transfer
};

struct Store {
    std::shared_mutex mutex;   // objects and lastLocator
    std::unordered_map<int32_t, std::vector<unsigned char>> objects;
    int32_t lastLocator = 0;
    std::atomic<long> calls[kCallKinds] = {};
    std::mutex injectionMutex;   // injections
    std::vector<Injection> injections[kCallKinds];
    std::atomic<long> pending{0};   // injections in all lists
};

Store& store() {
    static Store s;
    return s;
}

int index(NBXRuntimeCall call) { return static_cast<int>(call); }

// Counts the call and takes the injection that fires at it.
bool takeInjection(Store& s, NBXRuntimeCall call, Injection& found) {
    int i = index(call);
    long n = s.calls[i].fetch_add(1, std::memory_order_relaxed) + 1;
    if (s.pending.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> lock(s.injectionMutex);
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

void addInjection(NBXRuntimeCall call, int k, bool shortTransfer, int code, int32_t missing) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.injectionMutex);
    long at = s.calls[index(call)].load(std::memory_order_relaxed) + k;
    s.injections[index(call)].push_back({at, shortTransfer, code, missing});
    s.pending.fetch_add(1, std::memory_order_release);
}

// A new locator number; never reused. Caller holds the lock alone.
int nextLocator(Store& s, int32_t& locator) {
    if (s.lastLocator == std::numeric_limits<int32_t>::max()) return NBX_RDS_NO_MEMORY;
    locator = ++s.lastLocator;
    return 0;
}

std::vector<unsigned char>* find(Store& s, const sqludf_locator* locator) {
    auto it = s.objects.find(*locator);
    return it == s.objects.end() ? nullptr : &it->second;
}

using Reading = std::shared_lock<std::shared_mutex>;
using Writing = std::unique_lock<std::shared_mutex>;

}  // namespace

extern "C" {

int sqludf_length(const sqludf_locator* locator, int32_t* length) {
    Store& s = store();
    Injection inj;
    if (takeInjection(s, NBXRuntimeCall::length, inj)) return inj.code;
    Reading lock(s.mutex);
    if (locator == nullptr || length == nullptr) return NBX_RDS_BAD_ARGUMENT;
    auto* object = find(s, locator);
    if (object == nullptr) return NBX_RDS_BAD_LOCATOR;
    *length = static_cast<int32_t>(object->size());
    return 0;
}

int sqludf_substr(const sqludf_locator* locator, int32_t start, int32_t count,
                  unsigned char* buffer, int32_t* copied) {
    Store& s = store();
    Injection inj;
    bool injected = takeInjection(s, NBXRuntimeCall::substr, inj);
    if (injected && !inj.shortTransfer) return inj.code;
    Reading lock(s.mutex);
    if (locator == nullptr || copied == nullptr || start < 1 || count < 0 ||
        (buffer == nullptr && count > 0)) {
        return NBX_RDS_BAD_ARGUMENT;
    }
    auto* object = find(s, locator);
    if (object == nullptr) return NBX_RDS_BAD_LOCATOR;
    std::size_t first = static_cast<std::size_t>(start) - 1;
    if (first > object->size() || static_cast<std::size_t>(count) > object->size() - first) {
        return NBX_RDS_BAD_LOCATOR;
    }
    int32_t n = count;
    if (injected) n = inj.missing >= count ? 0 : count - inj.missing;
    if (n > 0) std::memcpy(buffer, object->data() + first, static_cast<std::size_t>(n));
    *copied = n;
    return 0;
}

int sqludf_create_locator(int type, sqludf_locator* locator) {
    Store& s = store();
    Injection inj;
    if (takeInjection(s, NBXRuntimeCall::createLocator, inj)) return inj.code;
    Writing lock(s.mutex);
    if (locator == nullptr || type != NBX_BLOB_TYPE) return NBX_RDS_BAD_ARGUMENT;
    int32_t made = 0;
    if (int rc = nextLocator(s, made); rc != 0) return rc;
    try {
        s.objects.emplace(made, std::vector<unsigned char>());
    } catch (const std::bad_alloc&) {
        return NBX_RDS_NO_MEMORY;
    }
    *locator = made;
    return 0;
}

int sqludf_append(const sqludf_locator* locator, const unsigned char* bytes, int32_t count,
                  int32_t* appended) {
    Store& s = store();
    Injection inj;
    bool injected = takeInjection(s, NBXRuntimeCall::append, inj);
    if (injected && !inj.shortTransfer) return inj.code;
    Writing lock(s.mutex);
    if (locator == nullptr || appended == nullptr || count < 0 ||
        (bytes == nullptr && count > 0)) {
        return NBX_RDS_BAD_ARGUMENT;
    }
    auto* object = find(s, locator);
    if (object == nullptr) return NBX_RDS_BAD_LOCATOR;
    int32_t n = count;
    if (injected) n = inj.missing >= count ? 0 : count - inj.missing;
    if (static_cast<std::size_t>(n) >
        static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) - object->size()) {
        return NBX_RDS_NO_MEMORY;
    }
    try {
        object->insert(object->end(), bytes, bytes + n);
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
    Writing lock(s.mutex);
    if (locator == nullptr) return NBX_RDS_BAD_ARGUMENT;
    return s.objects.erase(*locator) == 1 ? 0 : NBX_RDS_BAD_LOCATOR;
}

}  // extern "C"

// ---- host side ---------------------------------------------------------------------

sqludf_locator nbxMakeLocator(std::string_view bytes) {
    Store& s = store();
    Writing lock(s.mutex);
    int32_t made = 0;
    if (nextLocator(s, made) != 0) throw std::bad_alloc();
    s.objects.emplace(made, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    return made;
}

bool nbxReadLocator(sqludf_locator locator, std::string& bytes) {
    Store& s = store();
    Reading lock(s.mutex);
    auto* object = find(s, &locator);
    if (object == nullptr) return false;
    bytes.assign(object->begin(), object->end());
    return true;
}

void nbxDropLocator(sqludf_locator locator) {
    Store& s = store();
    Writing lock(s.mutex);
    s.objects.erase(locator);
}

std::size_t nbxLiveLocators() {
    Store& s = store();
    Reading lock(s.mutex);
    return s.objects.size();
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

long nbxCallCount(NBXRuntimeCall call) {
    return store().calls[index(call)].load(std::memory_order_relaxed);
}
