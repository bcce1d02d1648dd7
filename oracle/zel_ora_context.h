// oracle/zel_ora_context.h
// The Oracle layer's per-session state and the protocol that tells a
// statement's first call from its later ones.
//
// The session's ContextObject hangs on the user session as a context value
// (key CTX_KEY_SESSION, session duration); a statement marker (key
// CTX_KEY_STATEMENT, statement duration) is set by a statement's first call.
// Every Oracle library of a session uses the same two keys, so they share one
// ContextObject: an object made by one library may be destroyed by another.
// The object therefore records, when it is made, the engine release function
// of the library that made it (zelOraReleaseEngines of that library's
// binding), and its destructor calls that function, whichever library runs
// it. The agent keeps the libraries loaded while the session lives.
//
// The layer does not free the session's object when the session ends: the
// installation's logoff trigger ZEL_LOGOFF_TRIGGER calls DM_memoryFree for
// that; without the trigger the first statement of a session raises
// ORA-20501 (and still goes on).
//
// Every library of a session reads the object that any of them made, so the
// object begins with a stamp: a magic number, the layout version and the
// object's size. The session's value is checked against this build's stamp
// where it is fetched (getSessionContextPointer); a value of another layout
// (another build of the libraries in one agent, a partial upgrade) raises
// ORA-20504 and is left as it is: neither read further, freed nor replaced.
// The layout version is derived from ContextObject's members by the compiler
// (kZELOraContextMembers below): a new member gets a line there, which the
// build checks.
//
// Threads: the calls of one session come one at a time; nothing is locked.
#ifndef ZEL_ORA_CONTEXT_H
#define ZEL_ORA_CONTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "kernel/foundation/zel_dom_document.h"
#include "oracle/zel_ora_layout.h"
#include "platform/oci/oci_extproc.h"

struct ZELStoredModelView;

// The OCI handles of one call.
struct ocictx {
    OCIEnv* env = nullptr;
    OCISvcCtx* svc = nullptr;
    OCIError* err = nullptr;
    OCISession* session = nullptr;
};

// Context keys, passed with their length (8).
inline constexpr const char CTX_KEY_SESSION[] = "01234567";
inline constexpr const char CTX_KEY_STATEMENT[] = "89ABCDEF";
inline constexpr unsigned char CTX_KEY_LENGTH = 8;

// The stamp that begins every ContextObject.
struct ZELOraContextStamp {
    uint32_t magic;
    uint32_t layoutVersion;
    uint64_t size;
};
inline constexpr uint32_t ZEL_ORA_CONTEXT_MAGIC = 0x5A454C43;   // "ZELC"

struct ContextObject;
// Frees the engine handles of one library's engines.
using ZELOraEngineRelease = void (*)(ContextObject& object);

// Per-session state. No base class, no virtual operations: the same layout
// in every Oracle library of the process.
struct ContextObject {
    // First: this build's stamp (magic, layout version, sizeof(ContextObject)).
    ZELOraContextStamp stamp;
    int modelKind = 0;   // ZEL_ResultType of the statement's stored model; 0 before open
    void* treeHandle = nullptr;
    void* neuralClassifHandle = nullptr;
    void* rbfHandle = nullptr;
    void* neuralPredictionHandle = nullptr;
    void* demoClusteringHandle = nullptr;
    void* neuralClusteringHandle = nullptr;
    void* regressionHandle = nullptr;
    int warningIssued = 0;        // 1 once a fetch warning became pending
    ZELLangContext langContext;   // converter owned (set when errors and trace start)
    int initialized = 0;          // 1 once errors and trace started
    int callCount = 0;
    int headerLength = 0;                    // bytes in headerCopy
    unsigned char* headerCopy = nullptr;     // owned, new[]
    OCILobLocator* modelLocator = nullptr;   // owned descriptor (freed by destroyContextObject)
    char sqlCode[6] = {};                    // pending error code; empty: none
    char sqlMessage[256] = {};               // pending message, at most 255 bytes
    // What errors and trace were started with, to start them again on a
    // thread whose messaging an import or attribute procedure ended.
    int codePage = 0;
    std::string localeLanguage;
    std::string localeCountry;
    std::string header;
    // The engine release function of the library that made the object.
    ZELOraEngineRelease releaseEngines;

    ContextObject();
    ~ContextObject();
    ContextObject(const ContextObject&) = delete;
    ContextObject& operator=(const ContextObject&) = delete;

    // Keeps header and model block of a checked stored model (its first
    // view.savedLength() bytes). Throws std::bad_alloc.
    void copyHeader(const unsigned char* storedModel, const ZELStoredModelView& view);
};

// ContextObject's members in declaration order, from which the layout
// version of the stamp is derived.
inline constexpr ZELOraMemberLayout kZELOraContextMembers[] = {
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, stamp),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, modelKind),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, treeHandle),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, neuralClassifHandle),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, rbfHandle),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, neuralPredictionHandle),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, demoClusteringHandle),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, neuralClusteringHandle),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, regressionHandle),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, warningIssued),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, langContext),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, initialized),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, callCount),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, headerLength),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, headerCopy),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, modelLocator),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, sqlCode),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, sqlMessage),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, codePage),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, localeLanguage),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, localeCountry),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, header),
    ZEL_ORA_MEMBER_LAYOUT(ContextObject, releaseEngines),
};
static_assert(std::is_standard_layout_v<ContextObject>, "offsetof and the stamp need a standard layout");
static_assert(offsetof(ContextObject, stamp) == 0, "every build's object begins with its stamp");
static_assert(zelOraMembersCover(kZELOraContextMembers, sizeof(ContextObject), alignof(ContextObject)),
              "kZELOraContextMembers lists ContextObject's members, all of them, in declaration order");
inline constexpr uint32_t ZEL_ORA_CONTEXT_LAYOUT =
    zelOraLayoutFingerprint(kZELOraContextMembers, sizeof(ContextObject), alignof(ContextObject));

// The handles of the call: ociepgoe, then the user session of the service
// context. Returns the first failing status (not raised), else 0.
OCIStatus getOCIHandles(OCIExtProcContext* context, ocictx& handles);

// The two context values. Return the OCI status (not raised). The session's
// object is null when none is stored, and also when the stored value does
// not begin with this build's stamp: foreign then becomes true (raise it with
// zelOraRaiseForeignContext) and the value is not touched.
OCIStatus getSessionContextPointer(const ocictx& handles, ContextObject*& object, bool& foreign);
OCIStatus setSessionContextPointer(const ocictx& handles, ContextObject* object);
OCIStatus getStatementContextPointer(const ocictx& handles, void*& marker);
OCIStatus setStatementContextPointer(const ocictx& handles, void* marker);

// A new object that becomes the session value. Throws std::bad_alloc; -1
// (raised, the object deleted, out null) when it cannot be stored.
int createContextObject(OCIExtProcContext* context, const ocictx& handles,
                        ContextObject*& object);
// Whether a session value begins with this build's stamp (null: false).
bool zelOraIsContextObject(const void* value);
// Raises ORA-20504: the session holds an object of another layout.
void zelOraRaiseForeignContext(OCIExtProcContext* context);

// Destroys the session's object: its kept locator descriptor, the object
// (its engines through the recorded release), the session value, and the
// session's unused memory. Without an object it checks the logoff trigger
// instead (-2 when that check failed or found none). 0, or -1, -3, -4; -5
// for an object of another layout (raised, left as it is).
int destroyContextObject(OCIExtProcContext* context, const ocictx& handles,
                         const char* sqlFunctionName);
// 1 for a statement's first call (a new object in `object`), 0 for a later
// call (the session's object, null when none is stored), -1 on an OCI
// failure or a session object of another layout (raised; nothing made).
int checkFirstCall(OCIExtProcContext* context, const ocictx& handles, ContextObject*& object);
// The number of logoff triggers ZEL_LOGOFF_TRIGGER when above 0; else
// ORA-20501 is raised and the result is -6; -1 to -5 for an OCI failure at
// its steps (raised).
int checkLogoffTrigger(OCIExtProcContext* context, const ocictx& handles);
// Releases the session's unused memory: 0, or -1 to -4 (raised).
int freeOracleUserMemory(OCIExtProcContext* context, const ocictx& handles);

#endif
