// platform/oci/oci_extproc.h
// Our stand-in for the call interface that Oracle's external-procedure agent
// offers the procedures it calls (library ociext). Written for this system
// from what its Oracle layer calls; the database is not installed here, so
// every Oracle procedure is built and tested against these declarations.
// Argument lists are our own: each function is documented where declared.
//
// Handles are opaque. The environment, service context, error handle and
// user session belong to the session of the calling procedure; statement
// handles and large-object locator descriptors are allocated by the
// procedure and must be freed by it (a descriptor returned as a procedure's
// result passes to the agent). Memory from ociepacm lives until the call
// returns.
//
// Statuses: OCI_SUCCESS, OCI_SUCCESS_WITH_INFO, OCI_ERROR (the error handle
// then holds a record for OCIErrorGet), OCI_INVALID_HANDLE (a null or unknown
// handle), OCI_NEED_DATA, OCI_NO_DATA. Every function checks its handles.
// Functions that take no error handle (handle and descriptor allocation and
// free, OCILobIsEqual) leave their record in the session's error handle.
#ifndef OCI_EXTPROC_H
#define OCI_EXTPROC_H

#include <cstddef>
#include <cstdint>

#define OCI_EXPORT __attribute__((visibility("default")))

extern "C" {

// ---- Scalar types ----------------------------------------------------------------

typedef int16_t OCIInd;       // null indicator: -1 NULL, 0 not NULL
typedef uint32_t OCILen;      // lengths, amounts and offsets of large objects
typedef int32_t OCIStatus;    // status of a call
typedef uint16_t OCIDuration; // lifetime of a context value or a temporary object

// ---- Opaque handles ----------------------------------------------------------------

struct OCIExtProcContext;   // the context of one external-procedure call
struct OCIEnv;              // environment handle
struct OCISvcCtx;           // service context
struct OCIError;            // error handle
struct OCISession;          // user session
struct OCIStmt;             // statement handle
struct OCIDefine;           // output column definition of a statement
struct OCILobLocator;       // large-object locator descriptor
struct OCIColl;             // collection of objects
struct OCIString;           // variable-length string of an object

// A number: 22 bytes in a layout of the stand-in's own (a set byte and a
// double); only the OCINumber functions read or write it.
struct OCINumber {
    unsigned char bytes[22];
};

}  // extern "C"

static_assert(sizeof(OCINumber) == 22, "an OCINumber is 22 bytes");

// ---- Constants ----------------------------------------------------------------------

inline constexpr OCIStatus OCI_SUCCESS = 0;
inline constexpr OCIStatus OCI_SUCCESS_WITH_INFO = 1;
inline constexpr OCIStatus OCI_ERROR = -1;
inline constexpr OCIStatus OCI_INVALID_HANDLE = -2;
inline constexpr OCIStatus OCI_NEED_DATA = 99;
inline constexpr OCIStatus OCI_NO_DATA = 100;

inline constexpr uint32_t OCI_HTYPE_ERROR = 2;    // error handle (OCIErrorGet)
inline constexpr uint32_t OCI_HTYPE_SVCCTX = 3;   // service context (OCIAttrGet)
inline constexpr uint32_t OCI_HTYPE_STMT = 4;     // statement handle
inline constexpr uint32_t OCI_DTYPE_LOB = 50;     // large-object locator descriptor
inline constexpr uint32_t OCI_ATTR_SESSION = 7;   // user session of a service context

inline constexpr OCIDuration OCI_DURATION_SESSION = 10;
inline constexpr OCIDuration OCI_DURATION_STATEMENT = 13;

inline constexpr uint16_t OCI_NLS_LANGUAGE = 53;
inline constexpr uint16_t OCI_NLS_TERRITORY = 54;
inline constexpr uint16_t OCI_NLS_CHARACTER_SET = 55;

inline constexpr int OCI_EXTPROC_ERROR = 29400;   // error number of ociepmsg
inline constexpr uint16_t OCI_EXT_INT = 3;        // external type: signed integer
inline constexpr uint32_t OCI_NTV_SYNTAX = 1;     // statement language
inline constexpr uint32_t OCI_DEFAULT = 0;        // mode
inline constexpr uint8_t OCI_TEMP_BLOB = 1;       // kinds of temporary objects
inline constexpr uint8_t OCI_TEMP_CLOB = 2;
inline constexpr uint8_t OCI_CS_IMPLICIT = 1;     // character set form
inline constexpr uint8_t OCI_ONE_PIECE = 0;       // a write in one piece
inline constexpr uint32_t OCI_NUMBER_SIGNED = 2;  // integer conversions

// Callback of a piecewise read or write; the layer passes none.
typedef OCIStatus (*OCICallbackLob)(void* context, const void* buffer, OCILen length,
                                    uint8_t piece);

// ---- Functions ----------------------------------------------------------------------

extern "C" {

// The environment, service context and error handle of the call's session.
OCI_EXPORT OCIStatus ociepgoe(OCIExtProcContext* context, OCIEnv** env, OCISvcCtx** svc,
                              OCIError** err);
// `size` bytes that stay valid until the call returns; null when none are left.
OCI_EXPORT void* ociepacm(OCIExtProcContext* context, size_t size);
// Registers error `number` with `length` bytes of `text`; the call goes on.
// 0, or -1 for a null context or text.
OCI_EXPORT int ociepmsg(OCIExtProcContext* context, int number, const char* text,
                        size_t length);

// Reads attribute `attributeType` of a handle: of a service context
// (OCI_HTYPE_SVCCTX) only OCI_ATTR_SESSION, an OCISession* written to
// *attribute. size may be null.
OCI_EXPORT OCIStatus OCIAttrGet(const void* handle, uint32_t handleType, void* attribute,
                                uint32_t* size, uint32_t attributeType, OCIError* err);

// Context values of a user session, keyed by `keyLength` bytes of `key`.
// Get writes null when no value is set. Set takes OCI_DURATION_SESSION
// (kept until the session ends) or OCI_DURATION_STATEMENT (dropped when the
// statement ends); a null value removes the key.
OCI_EXPORT OCIStatus OCIContextGetValue(OCISession* session, OCIError* err, const void* key,
                                        uint8_t keyLength, void** value);
OCI_EXPORT OCIStatus OCIContextSetValue(OCISession* session, OCIError* err,
                                        OCIDuration duration, const void* key,
                                        uint8_t keyLength, void* value);

// Statement handles (OCI_HTYPE_STMT) on the environment.
OCI_EXPORT OCIStatus OCIHandleAlloc(const OCIEnv* env, void** handle, uint32_t type,
                                    size_t extraMemory, void** userMemory);
OCI_EXPORT OCIStatus OCIHandleFree(void* handle, uint32_t type);
// Large-object locator descriptors (OCI_DTYPE_LOB), empty until a locator is
// assigned to them or a temporary object is created on them.
OCI_EXPORT OCIStatus OCIDescriptorAlloc(const OCIEnv* env, void** descriptor, uint32_t type,
                                        size_t extraMemory, void** userMemory);
OCI_EXPORT OCIStatus OCIDescriptorFree(void* descriptor, uint32_t type);

// A statement text of `length` bytes (language OCI_NTV_SYNTAX). The stand-in
// knows two statements: the logoff-trigger count query and the release of
// the session's unused memory; any other text is OCI_ERROR.
OCI_EXPORT OCIStatus OCIStmtPrepare(OCIStmt* statement, OCIError* err, const char* text,
                                    uint32_t length, uint32_t language, uint32_t mode);
// Output column `position` (from 1) into `value` of `valueSize` bytes and
// external type `dataType`; indicator, length and return code may be null.
OCI_EXPORT OCIStatus OCIDefineByPos(OCIStmt* statement, OCIDefine** define, OCIError* err,
                                    uint32_t position, void* value, int32_t valueSize,
                                    uint16_t dataType, void* indicator, uint16_t* length,
                                    uint16_t* returnCode, uint32_t mode);
// Runs a prepared statement `iterations` times (a query fetches its one row
// into the defined column).
OCI_EXPORT OCIStatus OCIStmtExecute(OCISvcCtx* svc, OCIStmt* statement, OCIError* err,
                                    uint32_t iterations, uint32_t rowOffset,
                                    const void* snapshotIn, void* snapshotOut, uint32_t mode);

// Length of the object: bytes of a BLOB, characters (in the session's
// character set) of a CLOB.
OCI_EXPORT OCIStatus OCILobGetLength(OCISvcCtx* svc, OCIError* err, OCILobLocator* locator,
                                     OCILen* length);
// Reads from `offset` (from 1; bytes of a BLOB, characters of a CLOB) at most
// *amount units, and no more bytes than `bufferLength`; *amount becomes the
// bytes copied. An offset past the end is OCI_NO_DATA with *amount 0.
OCI_EXPORT OCIStatus OCILobRead(OCISvcCtx* svc, OCIError* err, OCILobLocator* locator,
                                OCILen* amount, OCILen offset, void* buffer,
                                OCILen bufferLength, void* callbackContext,
                                OCICallbackLob callback, uint16_t characterSetId,
                                uint8_t characterSetForm);
// Writes *amount units (at most `bufferLength` bytes) at `offset` (from 1),
// overwriting what is there and extending the object; *amount becomes the
// units written. An offset beyond the end + 1 is OCI_ERROR.
OCI_EXPORT OCIStatus OCILobWrite(OCISvcCtx* svc, OCIError* err, OCILobLocator* locator,
                                 OCILen* amount, OCILen offset, const void* buffer,
                                 OCILen bufferLength, uint8_t piece, void* callbackContext,
                                 OCICallbackLob callback, uint16_t characterSetId,
                                 uint8_t characterSetForm);
// A new temporary object of `lobType` (OCI_TEMP_BLOB, OCI_TEMP_CLOB) on an
// allocated descriptor; duration OCI_DURATION_SESSION frees it at session end.
OCI_EXPORT OCIStatus OCILobCreateTemporary(OCISvcCtx* svc, OCIError* err,
                                           OCILobLocator* locator, uint16_t characterSetId,
                                           uint8_t characterSetForm, uint8_t lobType,
                                           bool cache, OCIDuration duration);
// *isEqual: both locators refer to the same large object.
OCI_EXPORT OCIStatus OCILobIsEqual(OCIEnv* env, const OCILobLocator* first,
                                   const OCILobLocator* second, bool* isEqual);
// Makes *destination (an allocated descriptor) refer to the source's object.
OCI_EXPORT OCIStatus OCILobLocatorAssign(OCISvcCtx* svc, OCIError* err,
                                         const OCILobLocator* source,
                                         OCILobLocator** destination);
// Cuts the object to `newLength` units (not longer than it is).
OCI_EXPORT OCIStatus OCILobTrim(OCISvcCtx* svc, OCIError* err, OCILobLocator* locator,
                                OCILen newLength);

// A setting of the user session (OCI_NLS_...) as a text with a terminator,
// cut to fit `bufferLength` bytes.
OCI_EXPORT OCIStatus OCINlsGetInfo(OCISession* session, OCIError* err, char* buffer,
                                   size_t bufferLength, uint16_t item);
// Record `record` (1) of an error handle (OCI_HTYPE_ERROR): its error code
// and its text with a terminator, cut to `bufferLength` bytes; sqlState may
// be null. OCI_NO_DATA when the handle holds no record.
OCI_EXPORT OCIStatus OCIErrorGet(void* handle, uint32_t record, char* sqlState,
                                 int32_t* errorCode, char* buffer, uint32_t bufferLength,
                                 uint32_t handleType);

// Numbers: from an integer of `size` bytes (1, 2, 4 or 8; OCI_NUMBER_SIGNED
// or unsigned 0), from a real of 4 or 8 bytes, and back to a real.
OCI_EXPORT OCIStatus OCINumberFromInt(OCIError* err, const void* integer, unsigned size,
                                      uint32_t signFlag, OCINumber* number);
OCI_EXPORT OCIStatus OCINumberFromReal(OCIError* err, const void* real, unsigned size,
                                       OCINumber* number);
OCI_EXPORT OCIStatus OCINumberToReal(OCIError* err, const OCINumber* number, unsigned size,
                                     void* real);

// Collections: their element count, and element `index` (from 0) with its
// null-indicator structure; *exists is false past the end.
OCI_EXPORT OCIStatus OCICollSize(OCIEnv* env, OCIError* err, const OCIColl* collection,
                                 int32_t* size);
OCI_EXPORT OCIStatus OCICollGetElem(OCIEnv* env, OCIError* err, const OCIColl* collection,
                                    int32_t index, bool* exists, void** element,
                                    void** elementIndicator);
// The text of an object's string, with a terminator; null for a null string.
OCI_EXPORT char* OCIStringPtr(OCIEnv* env, const OCIString* string);

}  // extern "C"

#endif
