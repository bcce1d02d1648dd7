// platform/oci/oci_runtime.cc
// The functions that procedures call. Each counts its call, fires an
// injected status when one is due, checks its handles and works on the
// session that owns them; nothing here takes a process-wide lock except the
// injection list while an injection is pending.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/oci/oci_extproc.h"
#include "platform/oci/oci_host.h"
#include "platform/zel_call_counts.h"
#include "platform/oci/oci_state.h"

using oci_detail::HandleBase;
using oci_detail::HandleKind;
using oci_detail::Session;

namespace {

constexpr int kFunctions = static_cast<int>(OCIFunction::count_);
constexpr std::size_t kGuard = 16;
constexpr unsigned char kGuardByte = 0xA5;
constexpr unsigned char kFreshByte = 0xCD;
constexpr unsigned char kNumberSet = 0x4E;

// What an injection throws instead of returning (ociInjectThrow).
enum class Thrown { nothing, exception, memory };

struct Injection {
    long atCall;
    bool shortRead;
    OCIStatus status;
    OCILen missing;
    Thrown thrown = Thrown::nothing;
};

struct Faults {
    ZELCallCounts<kFunctions> calls;
    std::mutex mutex;   // injections
    std::vector<Injection> injections[kFunctions];
    std::atomic<long> pending{0};
};

Faults& faults() {
    static Faults f;
    return f;
}

long totalCalls(Faults& f, int i) { return f.calls.total(i); }

const char* functionName(OCIFunction f) {
    static const char* const names[kFunctions] = {
        "ociepgoe", "ociepacm", "ociepmsg", "OCIAttrGet", "OCIContextGetValue",
        "OCIContextSetValue", "OCIHandleAlloc", "OCIHandleFree", "OCIDescriptorAlloc",
        "OCIDescriptorFree", "OCIStmtPrepare", "OCIDefineByPos", "OCIStmtExecute",
        "OCILobGetLength", "OCILobRead", "OCILobWrite", "OCILobCreateTemporary",
        "OCILobIsEqual", "OCILobLocatorAssign", "OCILobTrim", "OCINlsGetInfo", "OCIErrorGet",
        "OCINumberFromInt", "OCINumberFromReal", "OCINumberToReal", "OCICollSize",
        "OCICollGetElem", "OCIStringPtr"};
    int i = static_cast<int>(f);
    return i >= 0 && i < kFunctions ? names[i] : "?";
}

// Counts the call and takes the injection that fires at it.
bool takeInjection(OCIFunction function, Injection& found) {
    Faults& f = faults();
    int i = static_cast<int>(function);
    f.calls.add(i);
    if (f.pending.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> lock(f.mutex);
    long n = totalCalls(f, i);
    auto& list = f.injections[i];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->atCall == n) {
            found = *it;
            list.erase(it);
            f.pending.fetch_sub(1, std::memory_order_release);
            if (found.thrown == Thrown::memory) throw std::bad_alloc();
            if (found.thrown == Thrown::exception) {
                throw std::runtime_error(std::string("injected exception in ") + functionName(function));
            }
            return true;
        }
    }
    return false;
}

void addInjection(OCIFunction function, int k, bool shortRead, OCIStatus status,
                  OCILen missing, Thrown thrown = Thrown::nothing) {
    Faults& f = faults();
    std::lock_guard<std::mutex> lock(f.mutex);
    int i = static_cast<int>(function);
    long at = totalCalls(f, i) + k;
    f.injections[i].push_back({at, shortRead, status, missing, thrown});
    f.pending.fetch_add(1, std::memory_order_release);
}

template <class T>
bool is(const T* handle, HandleKind kind) {
    return handle != nullptr && static_cast<const HandleBase*>(handle)->kind == kind;
}

// Records an error in the handle and returns OCI_ERROR.
OCIStatus fail(OCIError* err, int32_t code, const std::string& text) {
    if (is(err, HandleKind::error)) {
        err->hasRecord = true;
        err->code = code;
        err->text = text;
    }
    return OCI_ERROR;
}

// An injected status: OCI_ERROR leaves its record in the error handle.
OCIStatus injected(OCIFunction function, const Injection& inj, OCIError* err) {
    if (inj.status == OCI_ERROR) return fail(err, 24999, ociInjectedErrorText(function));
    return inj.status;
}

#define OCI_INJECT(function, err)                                 \
    do {                                                          \
        Injection inj_;                                           \
        if (takeInjection(function, inj_) && !inj_.shortRead) {   \
            return injected(function, inj_, err);                 \
        }                                                         \
    } while (0)

// The error handle of the session that owns a handle, for the functions
// that take none: their failures are read from the session's error handle.
OCIError* sessionError(const void* handle) {
    auto* base = static_cast<const HandleBase*>(handle);
    if (base == nullptr) return nullptr;
    switch (base->kind) {
        case HandleKind::env:
        case HandleKind::statement:
        case HandleKind::locator:
            return &base->owner->err;
        default:
            return nullptr;
    }
}

bool liveLocator(const OCILobLocator* locator) {
    if (!is(locator, HandleKind::locator)) return false;
    Session* s = locator->owner;
    std::lock_guard<std::mutex> lock(s->mutex);
    auto* l = const_cast<OCILobLocator*>(locator);
    return s->descriptors.count(l) != 0 || s->hostLocators.count(l) != 0;
}

// Byte offset of character `index` (from 0) of a UTF-8 text, or the text's
// size when it has fewer characters.
std::size_t utf8Offset(const std::vector<unsigned char>& bytes, std::size_t from,
                       std::size_t index) {
    std::size_t i = from;
    std::size_t chars = 0;
    while (i < bytes.size()) {
        if ((bytes[i] & 0xC0) != 0x80) {
            if (chars == index) return i;
            ++chars;
        }
        ++i;
    }
    return bytes.size();
}

bool characterCounting(const OCILobLocator* locator) {
    return locator->lob->character &&
           oci_detail::isUtf8CharacterSet(locator->owner->settings.characterSet);
}

// Units of the object: bytes, or characters of a UTF-8 CLOB.
std::size_t units(const OCILobLocator* locator) {
    const auto& bytes = locator->lob->bytes;
    if (!characterCounting(locator)) return bytes.size();
    return static_cast<std::size_t>(std::count_if(
        bytes.begin(), bytes.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// Byte offset of unit `index` (from 0).
std::size_t byteOffset(const OCILobLocator* locator, std::size_t index) {
    if (!characterCounting(locator)) return std::min(index, locator->lob->bytes.size());
    return utf8Offset(locator->lob->bytes, 0, index);
}

OCIStatus checkedLocator(const OCILobLocator* locator, OCIError* err) {
    if (!liveLocator(locator)) return OCI_INVALID_HANDLE;
    if (!locator->lob) return fail(err, 22275, "invalid LOB locator: no large object");
    return OCI_SUCCESS;
}

}  // namespace

namespace oci_detail {

bool isUtf8CharacterSet(const std::string& name) {
    return name == "UTF8" || name == "AL32UTF8" || name == "UTF-8";
}

}  // namespace oci_detail

// ---- host side: injection -------------------------------------------------------------

std::string ociInjectedErrorText(OCIFunction function) {
    return std::string("ORA-24999: injected failure of ") + functionName(function);
}

void ociInjectStatus(OCIFunction function, int k, OCIStatus status) {
    addInjection(function, k, false, status, 0);
}

void ociInjectThrow(OCIFunction function, int k, bool memory) {
    addInjection(function, k, false, 0, 0, memory ? Thrown::memory : Thrown::exception);
}

void ociInjectShortRead(int k, OCILen missing) {
    addInjection(OCIFunction::lobRead, k, true, 0, missing);
}

void ociClearFaults() {
    Faults& f = faults();
    std::lock_guard<std::mutex> lock(f.mutex);
    for (auto& list : f.injections) list.clear();
    f.pending.store(0, std::memory_order_release);
}

long ociCallCount(OCIFunction function) {
    return totalCalls(faults(), static_cast<int>(function));
}

long ociLobReads(const OCILobLocator* locator) {
    if (!is(locator, HandleKind::locator) || !locator->lob) return 0;
    return locator->lob->reads.load(std::memory_order_relaxed);
}

double ociNumberValue(const OCINumber* number) {
    if (number == nullptr || number->bytes[0] != kNumberSet) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double v;
    std::memcpy(&v, number->bytes + 1, sizeof v);
    return v;
}

void ociSetNumber(OCINumber* number, double value) {
    std::memset(number->bytes, 0, sizeof number->bytes);
    number->bytes[0] = kNumberSet;
    std::memcpy(number->bytes + 1, &value, sizeof value);
}

// ---- the call interface ------------------------------------------------------------------

extern "C" {

OCIStatus ociepgoe(OCIExtProcContext* context, OCIEnv** env, OCISvcCtx** svc, OCIError** err) {
    if (!is(context, HandleKind::context)) return OCI_INVALID_HANDLE;
    OCI_INJECT(OCIFunction::ociepgoe, &context->owner->err);
    if (env == nullptr || svc == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
    Session* s = context->owner;
    *env = &s->env;
    *svc = &s->svc;
    *err = &s->err;
    return OCI_SUCCESS;
}

void* ociepacm(OCIExtProcContext* context, size_t size) {
    if (!is(context, HandleKind::context)) return nullptr;
    Injection inj;
    if (takeInjection(OCIFunction::ociepacm, inj)) return nullptr;
    if (size > std::numeric_limits<size_t>::max() - kGuard) return nullptr;
    auto* block = new (std::nothrow) unsigned char[size + kGuard];
    if (block == nullptr) return nullptr;
    std::memset(block, kFreshByte, size);
    std::memset(block + size, kGuardByte, kGuard);
    try {
        context->blocks.push_back({block, size});
    } catch (const std::bad_alloc&) {
        delete[] block;
        return nullptr;
    }
    return block;
}

int ociepmsg(OCIExtProcContext* context, int number, const char* text, size_t length) {
    if (!is(context, HandleKind::context) || text == nullptr) return -1;
    Injection inj;
    if (takeInjection(OCIFunction::ociepmsg, inj)) return -1;
    context->raised.push_back({number, std::string(text, length)});
    return 0;
}

OCIStatus OCIAttrGet(const void* handle, uint32_t handleType, void* attribute, uint32_t* size,
                     uint32_t attributeType, OCIError* err) {
    OCI_INJECT(OCIFunction::attrGet, err);
    auto* svc = static_cast<const OCISvcCtx*>(handle);
    if (handleType != OCI_HTYPE_SVCCTX || !is(svc, HandleKind::svc) ||
        !is(err, HandleKind::error) || attribute == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    if (attributeType != OCI_ATTR_SESSION) return fail(err, 24315, "illegal attribute type");
    *static_cast<OCISession**>(attribute) = &svc->owner->user;
    if (size != nullptr) *size = sizeof(OCISession*);
    return OCI_SUCCESS;
}

OCIStatus OCIContextGetValue(OCISession* session, OCIError* err, const void* key,
                             uint8_t keyLength, void** value) {
    OCI_INJECT(OCIFunction::contextGetValue, err);
    if (!is(session, HandleKind::session) || !is(err, HandleKind::error) || key == nullptr ||
        value == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    Session* s = session->owner;
    std::lock_guard<std::mutex> lock(s->mutex);
    auto it = s->values.find(std::string(static_cast<const char*>(key), keyLength));
    *value = it == s->values.end() ? nullptr : it->second.value;
    return OCI_SUCCESS;
}

OCIStatus OCIContextSetValue(OCISession* session, OCIError* err, OCIDuration duration,
                             const void* key, uint8_t keyLength, void* value) {
    OCI_INJECT(OCIFunction::contextSetValue, err);
    if (!is(session, HandleKind::session) || !is(err, HandleKind::error) || key == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    if (duration != OCI_DURATION_SESSION && duration != OCI_DURATION_STATEMENT) {
        return fail(err, 21500, "context value with an unsupported duration");
    }
    Session* s = session->owner;
    std::lock_guard<std::mutex> lock(s->mutex);
    std::string k(static_cast<const char*>(key), keyLength);
    if (value == nullptr) {
        s->values.erase(k);
    } else {
        s->values[k] = {value, duration};
    }
    return OCI_SUCCESS;
}

OCIStatus OCIHandleAlloc(const OCIEnv* env, void** handle, uint32_t type, size_t extraMemory,
                         void** /*userMemory*/) {
    OCI_INJECT(OCIFunction::handleAlloc, sessionError(env));
    if (!is(env, HandleKind::env) || handle == nullptr || type != OCI_HTYPE_STMT ||
        extraMemory != 0) {
        return OCI_INVALID_HANDLE;
    }
    Session* s = env->owner;
    auto* statement = new (std::nothrow) OCIStmt(s);
    if (statement == nullptr) return OCI_ERROR;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->statements.insert(statement);
    *handle = statement;
    return OCI_SUCCESS;
}

OCIStatus OCIHandleFree(void* handle, uint32_t type) {
    auto* statement = static_cast<OCIStmt*>(handle);
    OCI_INJECT(OCIFunction::handleFree, sessionError(statement));
    if (type != OCI_HTYPE_STMT || !is(statement, HandleKind::statement)) {
        return OCI_INVALID_HANDLE;
    }
    Session* s = statement->owner;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->statements.erase(statement) == 0) {
            s->note("free of an unknown statement handle");
            return OCI_INVALID_HANDLE;
        }
    }
    delete statement;
    return OCI_SUCCESS;
}

OCIStatus OCIDescriptorAlloc(const OCIEnv* env, void** descriptor, uint32_t type,
                             size_t extraMemory, void** /*userMemory*/) {
    OCI_INJECT(OCIFunction::descriptorAlloc, sessionError(env));
    if (!is(env, HandleKind::env) || descriptor == nullptr || type != OCI_DTYPE_LOB ||
        extraMemory != 0) {
        return OCI_INVALID_HANDLE;
    }
    Session* s = env->owner;
    auto* locator = new (std::nothrow) OCILobLocator(s, false);
    if (locator == nullptr) return OCI_ERROR;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->descriptors.insert(locator);
    *descriptor = locator;
    return OCI_SUCCESS;
}

OCIStatus OCIDescriptorFree(void* descriptor, uint32_t type) {
    auto* locator = static_cast<OCILobLocator*>(descriptor);
    OCI_INJECT(OCIFunction::descriptorFree, sessionError(locator));
    if (type != OCI_DTYPE_LOB || !is(locator, HandleKind::locator)) return OCI_INVALID_HANDLE;
    Session* s = locator->owner;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->descriptors.erase(locator) == 0) {
            s->note("free of a descriptor that no procedure allocated");
            return OCI_INVALID_HANDLE;
        }
    }
    delete locator;
    return OCI_SUCCESS;
}

OCIStatus OCIStmtPrepare(OCIStmt* statement, OCIError* err, const char* text, uint32_t length,
                         uint32_t language, uint32_t mode) {
    OCI_INJECT(OCIFunction::stmtPrepare, err);
    if (!is(statement, HandleKind::statement) || !is(err, HandleKind::error) ||
        text == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    std::string given(text, length);
    if (language != OCI_NTV_SYNTAX || mode != OCI_DEFAULT ||
        (given != oci_detail::kTriggerQuery && given != oci_detail::kFreeMemoryStatement)) {
        return fail(err, 900, "ORA-00900: the stand-in does not know the statement: " + given);
    }
    statement->text = std::move(given);
    statement->prepared = true;
    return OCI_SUCCESS;
}

OCIStatus OCIDefineByPos(OCIStmt* statement, OCIDefine** define, OCIError* err,
                         uint32_t position, void* value, int32_t valueSize, uint16_t dataType,
                         void* /*indicator*/, uint16_t* /*length*/, uint16_t* /*returnCode*/,
                         uint32_t /*mode*/) {
    OCI_INJECT(OCIFunction::defineByPos, err);
    if (!is(statement, HandleKind::statement) || !is(err, HandleKind::error) ||
        define == nullptr || value == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    if (!statement->prepared || position != 1) {
        return fail(err, 1007, "ORA-01007: no such column in the select list");
    }
    statement->define.value = value;
    statement->define.size = valueSize;
    statement->define.type = dataType;
    statement->defined = true;
    *define = &statement->define;
    return OCI_SUCCESS;
}

OCIStatus OCIStmtExecute(OCISvcCtx* svc, OCIStmt* statement, OCIError* err, uint32_t iterations,
                         uint32_t /*rowOffset*/, const void* /*snapshotIn*/,
                         void* /*snapshotOut*/, uint32_t /*mode*/) {
    OCI_INJECT(OCIFunction::stmtExecute, err);
    if (!is(svc, HandleKind::svc) || !is(statement, HandleKind::statement) ||
        !is(err, HandleKind::error) || statement->owner != svc->owner) {
        return OCI_INVALID_HANDLE;
    }
    if (!statement->prepared) return fail(err, 24337, "statement handle not prepared");
    Session* s = svc->owner;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->executions[statement->text] += 1;
    }
    if (statement->text == oci_detail::kTriggerQuery) {
        if (iterations != 1 || !statement->defined || statement->define.type != OCI_EXT_INT ||
            statement->define.size != 4) {
            return fail(err, 1008, "ORA-01008: the count is not defined as a 4-byte integer");
        }
        int32_t count = s->settings.logoffTriggers;
        std::memcpy(statement->define.value, &count, sizeof count);
    }
    return OCI_SUCCESS;
}

OCIStatus OCILobGetLength(OCISvcCtx* svc, OCIError* err, OCILobLocator* locator,
                          OCILen* length) {
    OCI_INJECT(OCIFunction::lobGetLength, err);
    if (!is(svc, HandleKind::svc) || !is(err, HandleKind::error) || length == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    if (OCIStatus st = checkedLocator(locator, err); st != OCI_SUCCESS) return st;
    *length = static_cast<OCILen>(units(locator));
    return OCI_SUCCESS;
}

OCIStatus OCILobRead(OCISvcCtx* svc, OCIError* err, OCILobLocator* locator, OCILen* amount,
                     OCILen offset, void* buffer, OCILen bufferLength, void* /*callbackContext*/,
                     OCICallbackLob callback, uint16_t /*characterSetId*/,
                     uint8_t /*characterSetForm*/) {
    Injection inj;
    bool injectedHere = takeInjection(OCIFunction::lobRead, inj);
    if (injectedHere && !inj.shortRead) return injected(OCIFunction::lobRead, inj, err);
    if (!is(svc, HandleKind::svc) || !is(err, HandleKind::error) || amount == nullptr ||
        buffer == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    if (OCIStatus st = checkedLocator(locator, err); st != OCI_SUCCESS) return st;
    if (callback != nullptr) return fail(err, 22993, "piecewise reads are not supported");
    if (offset < 1) return fail(err, 22992, "offset below 1");
    locator->lob->reads.fetch_add(1, std::memory_order_relaxed);
    const auto& bytes = locator->lob->bytes;
    std::size_t total = units(locator);
    if (offset > total) {
        *amount = 0;
        return OCI_NO_DATA;
    }
    std::size_t first = byteOffset(locator, offset - 1);
    std::size_t last = std::min(byteOffset(locator, offset - 1 + std::size_t{*amount}),
                                bytes.size());
    std::size_t n = last - first;
    if (n > bufferLength) {
        n = bufferLength;
        // Whole characters only.
        if (characterCounting(locator)) {
            while (n > 0 && first + n < bytes.size() && (bytes[first + n] & 0xC0) == 0x80) --n;
        }
    }
    if (injectedHere) n = inj.missing >= n ? 0 : n - inj.missing;
    if (n > 0) std::memcpy(buffer, bytes.data() + first, n);
    *amount = static_cast<OCILen>(n);
    return OCI_SUCCESS;
}

OCIStatus OCILobWrite(OCISvcCtx* svc, OCIError* err, OCILobLocator* locator, OCILen* amount,
                      OCILen offset, const void* buffer, OCILen bufferLength, uint8_t piece,
                      void* /*callbackContext*/, OCICallbackLob callback,
                      uint16_t /*characterSetId*/, uint8_t /*characterSetForm*/) {
    OCI_INJECT(OCIFunction::lobWrite, err);
    if (!is(svc, HandleKind::svc) || !is(err, HandleKind::error) || amount == nullptr ||
        (buffer == nullptr && bufferLength > 0)) {
        return OCI_INVALID_HANDLE;
    }
    if (OCIStatus st = checkedLocator(locator, err); st != OCI_SUCCESS) return st;
    if (callback != nullptr || piece != OCI_ONE_PIECE) {
        return fail(err, 22993, "piecewise writes are not supported");
    }
    if (offset < 1 || offset > units(locator) + 1) {
        return fail(err, 22992, "write offset outside the object");
    }
    auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t n = std::min<std::size_t>(bufferLength, *amount);
    OCILen written = static_cast<OCILen>(n);
    if (characterCounting(locator)) {
        // The bytes of the first *amount characters in the buffer.
        std::vector<unsigned char> given(in, in + bufferLength);
        n = utf8Offset(given, 0, *amount);
        written = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if ((given[i] & 0xC0) != 0x80) ++written;
        }
    }
    auto& bytes = locator->lob->bytes;
    std::size_t start = byteOffset(locator, offset - 1);
    // The units written over: as many characters of the object as were
    // written, whatever their length in bytes, or as many bytes.
    std::size_t end = characterCounting(locator) ? byteOffset(locator, offset - 1 + std::size_t{written})
                                                 : std::min(start + n, bytes.size());
    try {
        std::vector<unsigned char> replaced;
        replaced.reserve(bytes.size() - (end - start) + n);
        replaced.insert(replaced.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
        replaced.insert(replaced.end(), in, in + n);
        replaced.insert(replaced.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
        bytes.swap(replaced);
    } catch (const std::bad_alloc&) {
        return fail(err, 4030, "out of memory");
    }
    *amount = written;
    return OCI_SUCCESS;
}

OCIStatus OCILobCreateTemporary(OCISvcCtx* svc, OCIError* err, OCILobLocator* locator,
                                uint16_t /*characterSetId*/, uint8_t characterSetForm,
                                uint8_t lobType, bool /*cache*/, OCIDuration duration) {
    OCI_INJECT(OCIFunction::lobCreateTemporary, err);
    if (!is(svc, HandleKind::svc) || !is(err, HandleKind::error) || !liveLocator(locator)) {
        return OCI_INVALID_HANDLE;
    }
    if ((lobType != OCI_TEMP_BLOB && lobType != OCI_TEMP_CLOB) ||
        characterSetForm != OCI_CS_IMPLICIT ||
        (duration != OCI_DURATION_SESSION && duration != OCI_DURATION_STATEMENT)) {
        return fail(err, 22275, "invalid arguments for a temporary large object");
    }
    auto lob = std::make_shared<oci_detail::Lob>();
    lob->character = lobType == OCI_TEMP_CLOB;
    Session* s = svc->owner;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->temporaries.push_back(lob);
    locator->lob = std::move(lob);
    return OCI_SUCCESS;
}

OCIStatus OCILobIsEqual(OCIEnv* env, const OCILobLocator* first, const OCILobLocator* second,
                        bool* isEqual) {
    OCI_INJECT(OCIFunction::lobIsEqual, sessionError(env));
    if (!is(env, HandleKind::env) || isEqual == nullptr || !liveLocator(first) ||
        !liveLocator(second)) {
        return OCI_INVALID_HANDLE;
    }
    *isEqual = first->lob != nullptr && first->lob == second->lob;
    return OCI_SUCCESS;
}

OCIStatus OCILobLocatorAssign(OCISvcCtx* svc, OCIError* err, const OCILobLocator* source,
                              OCILobLocator** destination) {
    OCI_INJECT(OCIFunction::lobLocatorAssign, err);
    if (!is(svc, HandleKind::svc) || !is(err, HandleKind::error) || destination == nullptr ||
        !liveLocator(source) || !liveLocator(*destination)) {
        return OCI_INVALID_HANDLE;
    }
    (*destination)->lob = source->lob;
    return OCI_SUCCESS;
}

OCIStatus OCILobTrim(OCISvcCtx* svc, OCIError* err, OCILobLocator* locator, OCILen newLength) {
    OCI_INJECT(OCIFunction::lobTrim, err);
    if (!is(svc, HandleKind::svc) || !is(err, HandleKind::error)) return OCI_INVALID_HANDLE;
    if (OCIStatus st = checkedLocator(locator, err); st != OCI_SUCCESS) return st;
    if (newLength > units(locator)) return fail(err, 22926, "trim length beyond the object");
    locator->lob->bytes.resize(byteOffset(locator, newLength));
    return OCI_SUCCESS;
}

OCIStatus OCINlsGetInfo(OCISession* session, OCIError* err, char* buffer, size_t bufferLength,
                        uint16_t item) {
    OCI_INJECT(OCIFunction::nlsGetInfo, err);
    if (!is(session, HandleKind::session) || !is(err, HandleKind::error) || buffer == nullptr ||
        bufferLength == 0) {
        return OCI_INVALID_HANDLE;
    }
    const OCISessionSettings& settings = session->owner->settings;
    const std::string* text = item == OCI_NLS_LANGUAGE        ? &settings.language
                              : item == OCI_NLS_TERRITORY     ? &settings.territory
                              : item == OCI_NLS_CHARACTER_SET ? &settings.characterSet
                                                              : nullptr;
    if (text == nullptr) return fail(err, 24600, "unknown NLS item");
    std::size_t n = std::min(text->size(), bufferLength - 1);
    std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return OCI_SUCCESS;
}

OCIStatus OCIErrorGet(void* handle, uint32_t record, char* sqlState, int32_t* errorCode,
                      char* buffer, uint32_t bufferLength, uint32_t handleType) {
    OCI_INJECT(OCIFunction::errorGet, nullptr);
    auto* err = static_cast<OCIError*>(handle);
    if (handleType != OCI_HTYPE_ERROR || !is(err, HandleKind::error) || buffer == nullptr ||
        bufferLength == 0) {
        return OCI_INVALID_HANDLE;
    }
    if (record != 1 || !err->hasRecord) return OCI_NO_DATA;
    std::size_t n = std::min<std::size_t>(err->text.size(), bufferLength - 1);
    std::memcpy(buffer, err->text.data(), n);
    buffer[n] = '\0';
    if (errorCode != nullptr) *errorCode = err->code;
    if (sqlState != nullptr) std::memcpy(sqlState, "HY000", 6);
    return OCI_SUCCESS;
}

OCIStatus OCINumberFromInt(OCIError* err, const void* integer, unsigned size, uint32_t signFlag,
                           OCINumber* number) {
    OCI_INJECT(OCIFunction::numberFromInt, err);
    if (!is(err, HandleKind::error) || integer == nullptr || number == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    double v;
    bool sign = signFlag == OCI_NUMBER_SIGNED;
    switch (size) {
        case 1: v = sign ? *static_cast<const int8_t*>(integer) : *static_cast<const uint8_t*>(integer); break;
        case 2: v = sign ? *static_cast<const int16_t*>(integer) : *static_cast<const uint16_t*>(integer); break;
        case 4: v = sign ? *static_cast<const int32_t*>(integer) : *static_cast<const uint32_t*>(integer); break;
        case 8:
            v = sign ? static_cast<double>(*static_cast<const int64_t*>(integer))
                     : static_cast<double>(*static_cast<const uint64_t*>(integer));
            break;
        default: return fail(err, 22053, "unsupported integer size");
    }
    ociSetNumber(number, v);
    return OCI_SUCCESS;
}

OCIStatus OCINumberFromReal(OCIError* err, const void* real, unsigned size, OCINumber* number) {
    OCI_INJECT(OCIFunction::numberFromReal, err);
    if (!is(err, HandleKind::error) || real == nullptr || number == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    double v;
    if (size == sizeof(double)) {
        std::memcpy(&v, real, sizeof v);
    } else if (size == sizeof(float)) {
        float f;
        std::memcpy(&f, real, sizeof f);
        v = f;
    } else {
        return fail(err, 22053, "unsupported real size");
    }
    if (!std::isfinite(v)) return fail(err, 22053, "the real is not a finite number");
    ociSetNumber(number, v);
    return OCI_SUCCESS;
}

OCIStatus OCINumberToReal(OCIError* err, const OCINumber* number, unsigned size, void* real) {
    OCI_INJECT(OCIFunction::numberToReal, err);
    if (!is(err, HandleKind::error) || number == nullptr || real == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    double v = ociNumberValue(number);
    if (std::isnan(v)) return fail(err, 22060, "the number is not initialized");
    if (size == sizeof(double)) {
        std::memcpy(real, &v, sizeof v);
    } else if (size == sizeof(float)) {
        float f = static_cast<float>(v);
        std::memcpy(real, &f, sizeof f);
    } else {
        return fail(err, 22053, "unsupported real size");
    }
    return OCI_SUCCESS;
}

OCIStatus OCICollSize(OCIEnv* env, OCIError* err, const OCIColl* collection, int32_t* size) {
    OCI_INJECT(OCIFunction::collSize, err);
    if (!is(env, HandleKind::env) || !is(err, HandleKind::error) ||
        !is(collection, HandleKind::collection) || size == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    *size = static_cast<int32_t>(collection->elements.size());
    return OCI_SUCCESS;
}

OCIStatus OCICollGetElem(OCIEnv* env, OCIError* err, const OCIColl* collection, int32_t index,
                         bool* exists, void** element, void** elementIndicator) {
    OCI_INJECT(OCIFunction::collGetElem, err);
    if (!is(env, HandleKind::env) || !is(err, HandleKind::error) ||
        !is(collection, HandleKind::collection) || exists == nullptr || element == nullptr) {
        return OCI_INVALID_HANDLE;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= collection->elements.size()) {
        *exists = false;
        *element = nullptr;
        if (elementIndicator != nullptr) *elementIndicator = nullptr;
        return OCI_SUCCESS;
    }
    const auto& e = collection->elements[static_cast<std::size_t>(index)];
    *exists = true;
    *element = e.first;
    if (elementIndicator != nullptr) *elementIndicator = e.second;
    return OCI_SUCCESS;
}

char* OCIStringPtr(OCIEnv* env, const OCIString* string) {
    Injection inj;
    if (takeInjection(OCIFunction::stringPtr, inj)) return nullptr;
    if (!is(env, HandleKind::env) || !is(string, HandleKind::string)) return nullptr;
    return const_cast<char*>(string->text.c_str());
}

}  // extern "C"
