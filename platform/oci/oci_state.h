// platform/oci/oci_state.h
// Inside of the OCI stand-in: what its handles are. Not for the libraries,
// which see only the opaque types of oci_extproc.h.
#ifndef OCI_STATE_H
#define OCI_STATE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/oci/oci_extproc.h"
#include "platform/oci/oci_host.h"

namespace oci_detail {

struct Session;

// Every handle starts with its kind, so that a handle of the wrong kind or a
// pointer that is none of ours is refused.
enum class HandleKind : uint32_t {
    env = 0x0C1E0001,
    error,
    svc,
    session,
    statement,
    define,
    locator,
    collection,
    string,
    context,
};

struct HandleBase {
    HandleKind kind;
    Session* owner;
    HandleBase(HandleKind k, Session* s) : kind(k), owner(s) {}
};

struct Lob {
    std::vector<unsigned char> bytes;
    bool character = false;
    std::atomic<long> reads{0};
};

// Statement texts the stand-in knows.
inline constexpr const char* kTriggerQuery =
    "SELECT COUNT(*) FROM USER_TRIGGERS WHERE TRIGGER_NAME = 'ZEL_LOGOFF_TRIGGER'";
inline constexpr const char* kFreeMemoryStatement =
    "BEGIN DBMS_SESSION.FREE_UNUSED_USER_MEMORY; END;";

}  // namespace oci_detail

struct OCIEnv : oci_detail::HandleBase {
    explicit OCIEnv(oci_detail::Session* s) : HandleBase(oci_detail::HandleKind::env, s) {}
};
struct OCIError : oci_detail::HandleBase {
    explicit OCIError(oci_detail::Session* s) : HandleBase(oci_detail::HandleKind::error, s) {}
    bool hasRecord = false;
    int32_t code = 0;
    std::string text;
};
struct OCISvcCtx : oci_detail::HandleBase {
    explicit OCISvcCtx(oci_detail::Session* s) : HandleBase(oci_detail::HandleKind::svc, s) {}
};
struct OCISession : oci_detail::HandleBase {
    explicit OCISession(oci_detail::Session* s)
        : HandleBase(oci_detail::HandleKind::session, s) {}
};
struct OCIDefine : oci_detail::HandleBase {
    explicit OCIDefine(oci_detail::Session* s) : HandleBase(oci_detail::HandleKind::define, s) {}
    void* value = nullptr;
    int32_t size = 0;
    uint16_t type = 0;
};
struct OCIStmt : oci_detail::HandleBase {
    explicit OCIStmt(oci_detail::Session* s)
        : HandleBase(oci_detail::HandleKind::statement, s), define(s) {}
    std::string text;
    bool prepared = false;
    bool defined = false;
    OCIDefine define;
};
struct OCILobLocator : oci_detail::HandleBase {
    OCILobLocator(oci_detail::Session* s, bool host)
        : HandleBase(oci_detail::HandleKind::locator, s), hostOwned(host) {}
    std::shared_ptr<oci_detail::Lob> lob;
    bool hostOwned;
};
struct OCIString : oci_detail::HandleBase {
    OCIString(oci_detail::Session* s, std::string t)
        : HandleBase(oci_detail::HandleKind::string, s), text(std::move(t)) {}
    std::string text;
};
struct OCIColl : oci_detail::HandleBase {
    explicit OCIColl(oci_detail::Session* s) : HandleBase(oci_detail::HandleKind::collection, s) {}
    std::vector<std::pair<void*, void*>> elements;
};

struct OCIExtProcContext : oci_detail::HandleBase {
    explicit OCIExtProcContext(oci_detail::Session* s)
        : HandleBase(oci_detail::HandleKind::context, s) {}
    struct Block {
        unsigned char* start;
        size_t size;
    };
    std::vector<Block> blocks;
    std::vector<OCIRaisedError> raised;
};

namespace oci_detail {

struct ContextValue {
    void* value;
    OCIDuration duration;
};

struct Session {
    explicit Session(OCISessionSettings s)
        : settings(std::move(s)), env(this), err(this), svc(this), user(this) {}
    OCISessionSettings settings;
    OCIEnv env;
    OCIError err;
    OCISvcCtx svc;
    OCISession user;
    // The calls of a session come one at a time; the lock only keeps host
    // queries from another thread safe.
    mutable std::mutex mutex;
    std::map<std::string, ContextValue> values;
    std::set<OCILobLocator*> descriptors;        // allocated by procedures
    std::set<OCILobLocator*> hostLocators;       // made by the host
    std::set<OCIStmt*> statements;
    std::vector<std::shared_ptr<Lob>> temporaries;
    std::vector<std::unique_ptr<OCIString>> strings;
    std::vector<std::unique_ptr<OCIColl>> collections;
    std::map<std::string, long, std::less<>> executions;
    std::function<void(OCIExtProcContext*)> logoffAction;
    std::string fault;
    bool ended = false;
    bool inStatement = false;

    void note(const std::string& what) {
        if (!fault.empty()) fault += "; ";
        fault += what;
    }
};

// Whether the character set stores UTF-8 (CLOB lengths count characters).
bool isUtf8CharacterSet(const std::string& name);

}  // namespace oci_detail

#endif
