// platform/oci/oci_host.h
// The database's side of the OCI stand-in, for tests and benchmarks: user
// sessions with their settings, context values and temporary objects; large
// objects made from bytes; external-procedure calls with an arena whose
// blocks are checked and freed when the call returns; a statement driver;
// counters and fault injection.
//
// Sessions are independent: calls of different sessions may run on different
// threads at once, and no per-call path takes a process-wide lock (fault
// injection looks at its list under a lock of its own only while an
// injection is pending). The calls of one session come one at a time.
#ifndef OCI_HOST_H
#define OCI_HOST_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/oci/oci_extproc.h"

// The settings of a new session.
struct OCISessionSettings {
    std::string characterSet = "UTF8";
    std::string language = "US";
    std::string territory = "AMERICA";
    // Number of logoff triggers that the trigger count query finds.
    int logoffTriggers = 1;
};

// One error registered with ociepmsg.
struct OCIRaisedError {
    int number = 0;
    std::string text;
    bool operator==(const OCIRaisedError&) const = default;
};

// What a procedure returned, as the driver must know it to check and copy it.
struct OCIProcedureResult {
    enum class Kind { none, text, number, locator };
    Kind kind = Kind::none;
    const void* pointer = nullptr;
    int length = 0;          // for a text: the returned length
    OCIInd indicator = 0;    // the returned indicator
};

// What one call did.
struct OCICallRecord {
    std::vector<OCIRaisedError> raised;   // in order
    OCIInd indicator = 0;
    bool returnedNull = true;   // the result pointer was null
    std::string text;           // a text result up to its terminator
    double number = 0.0;        // a number result
    std::string lobBytes;       // the object of a locator result
    // Overwritten guard bytes, a result outside the call's arena or whose
    // length is not the text's, an unknown locator; empty when none.
    std::string fault;
};

// A procedure call: the context and the call's index within its statement.
using OCIProcedureCall = std::function<OCIProcedureResult(OCIExtProcContext*, int index)>;

namespace oci_detail {
struct Session;
}

class OCI_EXPORT OCITestSession {
public:
    explicit OCITestSession(OCISessionSettings settings = {});
    OCITestSession(const OCITestSession&) = delete;
    OCITestSession& operator=(const OCITestSession&) = delete;
    ~OCITestSession();   // ends the session when end() was not called

    // ---- large objects (owned by the session, freed at its end) ----
    OCILobLocator* makeBlob(std::string_view bytes);
    OCILobLocator* makeClob(std::string_view text);   // in the session's character set
    // A second locator of the same object.
    OCILobLocator* copyLocator(const OCILobLocator* locator);
    // The object's bytes; false for an empty or unknown locator.
    bool readLob(const OCILobLocator* locator, std::string& bytes) const;

    // ---- objects for collections ----
    OCIString* makeString(std::string_view text);
    // A collection of `elements`, each with its null-indicator structure (both
    // stay owned by the caller).
    OCIColl* makeCollection(std::vector<std::pair<void*, void*>> elements);

    // ---- statements and calls ----
    void beginStatement();
    // Drops the statement's context values (duration 13).
    void endStatement();
    // One call in the current statement (a statement is begun when none is).
    OCICallRecord call(const OCIProcedureCall& procedure, int index = 0);
    // A statement of `calls` calls of one procedure.
    std::vector<OCICallRecord> runStatement(int calls, const OCIProcedureCall& procedure);
    // A statement of one call.
    OCICallRecord runOneCall(const OCIProcedureCall& procedure);

    // Leaves an error record in the session's error handle, as a failed call
    // does (for tests of error reporting).
    void setErrorRecord(int32_t code, std::string_view text);

    // Runs at session end, in a call of its own, when logoff triggers are
    // installed (the installation's trigger).
    void setLogoffAction(std::function<void(OCIExtProcContext*)> action);
    // Ends the session: the logoff action, then every context value and
    // temporary object is dropped. Returns what was still live: context
    // values left set, descriptors and statement handles that procedures did
    // not free, and faults seen on the way (frees of unknown handles); empty
    // when nothing. Later calls of end() return "".
    std::string end();

    // ---- counters ----
    // Executions of a statement text in this session.
    long executions(std::string_view text) const;
    long liveDescriptors() const;        // allocated by procedures, not freed
    long liveStatementHandles() const;
    long liveTemporaries() const;
    // Context value of this session's key (null when none).
    void* contextValue(std::string_view key) const;
    // The handles a procedure gets from ociepgoe, for calls made without the
    // driver (benchmarks).
    OCIExtProcContext* newCallContext();
    void endCallContext(OCIExtProcContext* context);

    oci_detail::Session& state() { return *session; }

private:
    std::unique_ptr<oci_detail::Session> session;
};

// Reads of a locator's object through OCILobRead, since it was made.
OCI_EXPORT long ociLobReads(const OCILobLocator* locator);
// The value of a number set by an OCINumber function (NaN when unset).
OCI_EXPORT double ociNumberValue(const OCINumber* number);
OCI_EXPORT void ociSetNumber(OCINumber* number, double value);

// ---- The host side for a program written in C -------------------------------------
// A database agent is a C program: these functions give it a session of the
// default settings in the named character set ("UTF8" when null), large
// objects and call contexts, with C types only.
extern "C" {
// A new session; null when it cannot be made.
OCI_EXPORT OCITestSession* ociTestSessionBegin(const char* characterSet);
// Ends and frees the session: 0 when nothing was left live (end() gave ""), else 1.
OCI_EXPORT int ociTestSessionEnd(OCITestSession* session);
OCI_EXPORT OCILobLocator* ociTestMakeClob(OCITestSession* session, const char* text, size_t length);
OCI_EXPORT OCILobLocator* ociTestMakeBlob(OCITestSession* session, const char* bytes, size_t length);
// Copies up to `capacity` bytes of the object into `buffer`: the object's
// length (more than `capacity` when cut), or -1 for an empty or unknown locator.
OCI_EXPORT long ociTestReadLob(OCITestSession* session, const OCILobLocator* locator, char* buffer,
                               size_t capacity);
OCI_EXPORT OCIExtProcContext* ociTestCallContext(OCITestSession* session);
OCI_EXPORT void ociTestEndCallContext(OCITestSession* session, OCIExtProcContext* context);
// Ends the current statement: drops its context values.
OCI_EXPORT void ociTestEndStatement(OCITestSession* session);
}

// ---- Fault injection and call counts (process-wide) --------------------------------

enum class OCIFunction {
    ociepgoe, ociepacm, ociepmsg, attrGet, contextGetValue, contextSetValue, handleAlloc,
    handleFree, descriptorAlloc, descriptorFree, stmtPrepare, defineByPos, stmtExecute,
    lobGetLength, lobRead, lobWrite, lobCreateTemporary, lobIsEqual, lobLocatorAssign,
    lobTrim, nlsGetInfo, errorGet, numberFromInt, numberFromReal, numberToReal, collSize,
    collGetElem, stringPtr, count_
};

// The text that an injected OCI_ERROR leaves in the error handle.
OCI_EXPORT std::string ociInjectedErrorText(OCIFunction function);
// The k-th call (1 = the next) of the function from now on returns `status`
// (OCI_ERROR with an error record, or any other status) and does nothing
// else. For ociepacm any status makes it return null.
OCI_EXPORT void ociInjectStatus(OCIFunction function, int k, OCIStatus status);
// The k-th call (1 = the next) of the function from now on throws: an
// std::runtime_error "injected exception in <function>", or std::bad_alloc
// when memory is true. It stands for a failure that escapes the code of a
// procedure (the real interface never throws).
OCI_EXPORT void ociInjectThrow(OCIFunction function, int k, bool memory);
// The k-th OCILobRead from now on copies `missing` bytes fewer than it would
// (at least 0) and succeeds.
OCI_EXPORT void ociInjectShortRead(int k, OCILen missing);
OCI_EXPORT void ociClearFaults();
// Calls made of the function since the process started.
OCI_EXPORT long ociCallCount(OCIFunction function);

#endif
