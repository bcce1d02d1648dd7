// oracle/zel_ora_context.cc
// The session's ContextObject and the first-call protocol.
#include "oracle/zel_ora_context.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "kernel/foundation/zel_string.h"
#include "oracle/zel_ora_binding.h"
#include "oracle/zel_ora_errors.h"
#include "stored/zel_stored_model.h"

namespace {

// Keeps one state object per Oracle session and works out whether a call opens a new statement.
// checkFirstCall looks for the statement marker: if it is missing, the marker is set, the previous
// object destroyed and a fresh one stored; otherwise the stored object is fetched. The session
// value is read through getSessionContextPointer, which tests the stamp before anyone uses the
// pointer as a ContextObject. When the session has no object yet, the destroy step looks for the
// logoff trigger instead.
constexpr const char* kLogoffTrigger = "ZEL_LOGOFF_TRIGGER";
constexpr const char* kFreeMemoryStatement = "BEGIN DBMS_SESSION.FREE_UNUSED_USER_MEMORY; END;";

// The statement marker: the all-ones pointer value.
void* statementMarker() { return reinterpret_cast<void*>(~std::uintptr_t{0}); }

// A statement handle that is freed on every way out.
class StatementHandle {
public:
    explicit StatementHandle(const ocictx& h) : handles(h) {}
    ~StatementHandle() {
        // Covers the early returns of the callers; the status is dropped here, which is why the
        // normal path calls free() and checks its result.
        if (statement != nullptr) OCIHandleFree(statement, OCI_HTYPE_STMT);
    }
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
    OCIStatus allocate() {
        void* handle = nullptr;
        OCIStatus status = OCIHandleAlloc(handles.env, &handle, OCI_HTYPE_STMT, 0, nullptr);
        // The handle is kept only when allocation succeeded, so the destructor has nothing to free
        // after a failure.
        if (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO) {
            statement = static_cast<OCIStmt*>(handle);
        }
        return status;
    }
    OCIStatus free() {
        OCIStatus status = OCIHandleFree(statement, OCI_HTYPE_STMT);
        // A failed free is tried once more when the handle goes.
        if (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO) statement = nullptr;
        return status;
    }
    OCIStmt* get() const { return statement; }

private:
    // Held by reference: the ocictx must outlive this object.
    const ocictx& handles;
    OCIStmt* statement = nullptr;
};

OCIStatus getValue(const ocictx& handles, const char* key, void*& value) {
    // Cleared first, so a key with no stored value reads as null.
    value = nullptr;
    return OCIContextGetValue(handles.session, handles.err, key, CTX_KEY_LENGTH, &value);
}

}  // namespace

// ---- ContextObject ---------------------------------------------------------------------------

ContextObject::ContextObject()
    : stamp{ZEL_ORA_CONTEXT_MAGIC, ZEL_ORA_CONTEXT_LAYOUT, sizeof(ContextObject)},
      releaseEngines(&zelOraReleaseEngines) {}

ContextObject::~ContextObject() {
    // Runs first because the release function reads the engine handles out of this object, whose
    // members must still be alive.
    if (releaseEngines != nullptr) releaseEngines(*this);
    delete[] headerCopy;
    if (langContext.converter != nullptr) ZELString::deleteConverter(langContext.converter);
}

// Allocates and copies before dropping the old block, so a std::bad_alloc leaves the earlier
// headerCopy and headerLength intact and matching.
void ContextObject::copyHeader(const unsigned char* storedModel, const ZELStoredModelView& view) {
    std::size_t n = view.savedLength();
    auto* copy = new unsigned char[n];
    std::memcpy(copy, storedModel, n);
    delete[] headerCopy;
    headerCopy = copy;
    headerLength = static_cast<int>(n);
}

// ---- handles and context values ---------------------------------------------------------------

OCIStatus getOCIHandles(OCIExtProcContext* context, ocictx& handles) {
    handles = ocictx();
    OCIStatus status = ociepgoe(context, &handles.env, &handles.svc, &handles.err);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) return status;
    // Comes second because the session is read from the service context that ociepgoe has just
    // filled in.
    return OCIAttrGet(handles.svc, OCI_HTYPE_SVCCTX, &handles.session, nullptr, OCI_ATTR_SESSION,
                      handles.err);
}

bool zelOraIsContextObject(const void* value) {
    if (value == nullptr) return false;
    // Every build's object begins with a stamp: only those bytes are read.
    ZELOraContextStamp found;
    // The value must point to at least a stamp's worth of readable bytes. Copying them out avoids
    // using the pointer as a ContextObject before its layout is known.
    std::memcpy(&found, value, sizeof found);
    return found.magic == ZEL_ORA_CONTEXT_MAGIC && found.layoutVersion == ZEL_ORA_CONTEXT_LAYOUT &&
           found.size == sizeof(ContextObject);
}

void zelOraRaiseForeignContext(OCIExtProcContext* context) {
    raiseSQLException(context, ZEL_ORA_FOREIGN_CONTEXT, ZEL_ORA_FOREIGN_CONTEXT_TEXT);
}

OCIStatus getSessionContextPointer(const ocictx& handles, ContextObject*& object, bool& foreign) {
    void* value = nullptr;
    OCIStatus status = getValue(handles, CTX_KEY_SESSION, value);
    // Null means nothing is stored and is not foreign, so callers must test foreign before they
    // take a null object as "no object".
    foreign = value != nullptr && !zelOraIsContextObject(value);
    object = foreign ? nullptr : static_cast<ContextObject*>(value);
    return status;
}

OCIStatus setSessionContextPointer(const ocictx& handles, ContextObject* object) {
    return OCIContextSetValue(handles.session, handles.err, OCI_DURATION_SESSION, CTX_KEY_SESSION,
                              CTX_KEY_LENGTH, object);
}

OCIStatus getStatementContextPointer(const ocictx& handles, void*& marker) {
    return getValue(handles, CTX_KEY_STATEMENT, marker);
}

OCIStatus setStatementContextPointer(const ocictx& handles, void* marker) {
    return OCIContextSetValue(handles.session, handles.err, OCI_DURATION_STATEMENT,
                              CTX_KEY_STATEMENT, CTX_KEY_LENGTH, marker);
}

// ---- the protocol ---------------------------------------------------------------------------

int createContextObject(OCIExtProcContext* context, const ocictx& handles,
                        ContextObject*& object) {
    // Does not look for an object already stored, so the old one has to be destroyed first, as
    // checkFirstCall does; storing over it would lose the only pointer to it.
    object = new ContextObject();
    if (isError(context, handles, setSessionContextPointer(handles, object), nullptr)) {
        delete object;
        object = nullptr;
        return -1;
    }
    return 0;
}

int destroyContextObject(OCIExtProcContext* context, const ocictx& handles,
                         const char* sqlFunctionName) {
    ContextObject* object = nullptr;
    bool foreign = false;
    if (isError(context, handles, getSessionContextPointer(handles, object, foreign),
                sqlFunctionName)) {
        return -1;
    }
    if (foreign) {
        zelOraRaiseForeignContext(context);
        return -5;
    }
    // No object usually means the session's first statement, the one moment the trigger is looked
    // up; later statements find an object and skip the query.
    if (object == nullptr) return checkLogoffTrigger(context, handles) < 0 ? -2 : 0;
    if (object->modelLocator != nullptr) {
        // A failed free is raised but does not stop the destruction. The pointer is cleared either
        // way, so the descriptor is not freed twice.
        isError(context, handles, OCIDescriptorFree(object->modelLocator, OCI_DTYPE_LOB),
                sqlFunctionName);
        object->modelLocator = nullptr;
    }
    // The session lets go of the object before it is deleted: when that
    // fails the object stays the session's, never a freed one.
    if (isError(context, handles, setSessionContextPointer(handles, nullptr), sqlFunctionName)) {
        return -3;
    }
    delete object;
    // Follows the delete so that memory given up by the object can be released too. On -4 the
    // object is already gone and the session value is null.
    if (freeOracleUserMemory(context, handles) != 0) return -4;
    return 0;
}

int checkFirstCall(OCIExtProcContext* context, const ocictx& handles, ContextObject*& object) {
    object = nullptr;
    void* marker = nullptr;
    if (isError(context, handles, getStatementContextPointer(handles, marker), nullptr)) {
        return -1;
    }
    if (marker == nullptr) {
        // The marker is set before the object exists. If a later step fails, the statement's next
        // call finds the marker and returns 0, possibly with a null object, so callers must check
        // object even on 0.
        if (isError(context, handles, setStatementContextPointer(handles, statementMarker()),
                    nullptr)) {
            return -1;
        }
        // A session value of another layout stays the session's.
        if (destroyContextObject(context, handles, nullptr) == -5) return -1;
        return createContextObject(context, handles, object) == 0 ? 1 : -1;
    }
    bool foreign = false;
    if (isError(context, handles, getSessionContextPointer(handles, object, foreign), nullptr)) {
        return -1;
    }
    if (foreign) {
        zelOraRaiseForeignContext(context);
        return -1;
    }
    return 0;
}

int checkLogoffTrigger(OCIExtProcContext* context, const ocictx& handles) {
    char query[128];
    // The name is a constant, so it is formatted in without a bind variable. The text takes 76
    // characters plus the terminator, within the 128 of query. USER_TRIGGERS lists only triggers
    // owned by the current user.
    std::snprintf(query, sizeof query,
                  "SELECT COUNT(*) FROM USER_TRIGGERS WHERE TRIGGER_NAME = '%s'", kLogoffTrigger);
    StatementHandle statement(handles);
    if (isError(context, handles, statement.allocate(), nullptr)) return -1;
    if (isError(context, handles,
                OCIStmtPrepare(statement.get(), handles.err, query,
                               static_cast<uint32_t>(std::strlen(query)), OCI_NTV_SYNTAX,
                               OCI_DEFAULT),
                nullptr)) {
        return -2;
    }
    int32_t count = 0;
    OCIDefine* define = nullptr;
    // Registers the address of count; OCI writes to it during the execute below, so count must
    // stay in scope until then.
    if (isError(context, handles,
                OCIDefineByPos(statement.get(), &define, handles.err, 1, &count, sizeof count,
                               OCI_EXT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT),
                nullptr)) {
        return -3;
    }
    // An iteration count of 1 makes the execute fetch the first row as well. COUNT(*) gives
    // exactly one row, so no separate fetch is needed.
    if (isError(context, handles,
                OCIStmtExecute(handles.svc, statement.get(), handles.err, 1, 0, nullptr, nullptr,
                               OCI_DEFAULT),
                nullptr)) {
        return -4;
    }
    // Freed before the count is judged, so a failed free gives -5 even when the trigger exists.
    if (isError(context, handles, statement.free(), nullptr)) return -5;
    if (count > 0) return count;
    raiseSQLException(context, "20501", ZEL_ORA_NO_LOGOFF_TRIGGER_TEXT);
    return -6;
}

int freeOracleUserMemory(OCIExtProcContext* context, const ocictx& handles) {
    StatementHandle statement(handles);
    if (isError(context, handles, statement.allocate(), nullptr)) return -1;
    if (isError(context, handles,
                OCIStmtPrepare(statement.get(), handles.err, kFreeMemoryStatement,
                               static_cast<uint32_t>(std::strlen(kFreeMemoryStatement)),
                               OCI_NTV_SYNTAX, OCI_DEFAULT),
                nullptr)) {
        return -2;
    }
    // The statement is a PL/SQL block, not a query: the 1 means run it once, and there is no
    // output to define.
    if (isError(context, handles,
                OCIStmtExecute(handles.svc, statement.get(), handles.err, 1, 0, nullptr, nullptr,
                               OCI_DEFAULT),
                nullptr)) {
        return -3;
    }
    if (isError(context, handles, statement.free(), nullptr)) return -4;
    return 0;
}
