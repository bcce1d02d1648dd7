// platform/nbx/nbx_udf.h
// Our stand-in for the NBX database's interface of user-defined functions and
// for its runtime library of large-object locator functions (library nbxrds).
// Written for this system from what its UDF layer passes and relies on; the
// real database is not installed here, so every NBX function is built and
// tested against these declarations.
//
// Argument conventions of an entry point, in order: the SQL arguments; the
// result; one 16-bit null indicator per SQL argument and one for the result
// (-1 null, 0 not null; the function sets the result's); the SQLSTATE buffer
// (5 characters and a terminator); the function name; the specific name; the
// message-text buffer (70 characters and a terminator); for functions with a
// scratchpad, the scratchpad and the call type; last, for all but the result
// getters, the database information record.
//
// The result capacities below are fixed by the functions' declarations in the
// database; code that writes a result takes its room from these constants and
// from nowhere else.
#ifndef NBX_UDF_H
#define NBX_UDF_H

#include <cstddef>
#include <cstdint>

#define NBX_RDS_EXPORT __attribute__((visibility("default")))

// ---- Sizes --------------------------------------------------------------------

// SQLSTATE: 5 characters and a terminator.
inline constexpr std::size_t NBX_SQLSTATE_LEN = 5;
inline constexpr std::size_t NBX_SQLSTATE_SIZE = NBX_SQLSTATE_LEN + 1;
// Message text: 70 characters and a terminator.
inline constexpr std::size_t NBX_MESSAGE_TEXT_LEN = 70;
inline constexpr std::size_t NBX_MESSAGE_TEXT_SIZE = NBX_MESSAGE_TEXT_LEN + 1;
// Data area of a scratchpad, in bytes.
inline constexpr std::size_t NBX_SCRATCHPAD_CAPACITY = 256;

// Result capacities of the declared functions: characters, without the
// terminator that follows them (a buffer is LEN + 1 bytes).
inline constexpr std::size_t NBX_APPLY_RESULT_LEN = 4000;   // result string of an apply
inline constexpr std::size_t NBX_GETTER_TEXT_LEN = 4000;    // text result of a getter
inline constexpr std::size_t NBX_MODEL_NAME_LEN = 4000;     // model name
inline constexpr std::size_t NBX_MODEL_TYPE_LEN = 32;       // model type text
inline constexpr std::size_t NBX_APPLY_RESULT_SIZE = NBX_APPLY_RESULT_LEN + 1;
inline constexpr std::size_t NBX_GETTER_TEXT_SIZE = NBX_GETTER_TEXT_LEN + 1;
inline constexpr std::size_t NBX_MODEL_NAME_SIZE = NBX_MODEL_NAME_LEN + 1;
inline constexpr std::size_t NBX_MODEL_TYPE_SIZE = NBX_MODEL_TYPE_LEN + 1;

// Type code of a binary large object, for sqludf_create_locator.
inline constexpr int NBX_BLOB_TYPE = 404;

// Null indicator values.
inline constexpr int16_t NBX_NULL = -1;
inline constexpr int16_t NBX_NOT_NULL = 0;

// ---- Records ------------------------------------------------------------------

extern "C" {

// A null indicator: -1 null, 0 not null.
typedef int16_t sqludf_nullind;

// The call type of a function with a scratchpad (NBX_FIRST_CALL, ...).
typedef int32_t sqludf_call_type;

// The statement's scratchpad: zero-filled by the database before the first
// call and passed unchanged to every call of the statement. `length` is the
// declared size of the data area (at most NBX_SCRATCHPAD_CAPACITY); a function
// must not write past it. The data area is aligned for pointers, so records
// with pointers may be kept at its start.
struct sqludf_scratchpad {
    int32_t length;
    alignas(8) char data[NBX_SCRATCHPAD_CAPACITY];
};

// A large-object value: the length in bytes, then the bytes. As an argument it
// carries the value; as a result the function writes the bytes and sets the
// length, and the length on entry is the result's capacity.
struct sqludf_lob {
    int32_t length;
    char data[];
};

// The database's code pages (CCSIDs).
struct sqludf_codepages {
    int32_t sbcs;   // single-byte
    int32_t dbcs;   // double-byte
    int32_t comp;   // composite; 0 when the database has none
};

// Database information record. The layer reads only the code pages.
struct sqludf_dbinfo {
    uint16_t dbnamelen;
    char dbname[128];
    uint16_t authidlen;
    char authid[128];
    sqludf_codepages codepg;
    char reserved[64];
};

// A large-object locator: a 32-bit handle, passed by pointer.
typedef int32_t sqludf_locator;

}  // extern "C"

inline constexpr sqludf_call_type NBX_FIRST_CALL = -1;
inline constexpr sqludf_call_type NBX_NORMAL_CALL = 0;
inline constexpr sqludf_call_type NBX_FINAL_CALL = 1;

// ---- Runtime library (nbxrds) -------------------------------------------------
// Each function returns 0 on success or a negative failure code:
//   -1  bad argument: a null pointer, a negative count, a start below 1, or a
//       type code other than NBX_BLOB_TYPE;
//   -2  the store has run out of memory;
//   -3  unknown or freed locator, or a range outside the object;
//   -4  any other failure (only by fault injection).
// The functions are thread safe. Locator numbers are never reused within a
// process.
inline constexpr int NBX_RDS_BAD_ARGUMENT = -1;
inline constexpr int NBX_RDS_NO_MEMORY = -2;
inline constexpr int NBX_RDS_BAD_LOCATOR = -3;
inline constexpr int NBX_RDS_FAILURE = -4;

extern "C" {

// The object's length in bytes.
NBX_RDS_EXPORT int sqludf_length(const sqludf_locator* locator, int32_t* length);
// Copies `count` bytes from position `start` (the first byte is 1) into
// `buffer` and gives how many were copied. A range that reaches past the
// object's end is -3; a count of 0 at start 1 of an empty object succeeds.
NBX_RDS_EXPORT int sqludf_substr(const sqludf_locator* locator, int32_t start, int32_t count,
                                 unsigned char* buffer, int32_t* copied);
// A new, empty large object of the given type, written to *locator.
NBX_RDS_EXPORT int sqludf_create_locator(int type, sqludf_locator* locator);
// Appends `count` bytes and gives how many were appended.
NBX_RDS_EXPORT int sqludf_append(const sqludf_locator* locator, const unsigned char* bytes,
                                 int32_t count, int32_t* appended);
// Releases the locator and its object.
NBX_RDS_EXPORT int sqludf_free_locator(const sqludf_locator* locator);

}  // extern "C"

#endif
