// udf/zel_lob_access.h
// Large-object access of the NBX functions over the runtime's locator
// functions, and the byte order of the stored-model format.
//
// The five locator routines return 0 on success; -2 after a failure of the
// runtime that they reported; or the runtime's own result when that is
// neither 0 nor a failure code (nothing reported then). A failure is reported
// by ZELGenerateMessage (on the statement's messaging where it runs, its
// trace left on), with the SQLSTATE of its row:
//
//   runtime result   length  read   create  append  free
//   -1, -4           38806   38806  38806   38806   38806
//   -2               38800   38800  38800   38800   38800
//   -3               38801   38802  38804   38803   38805
//
// A buffer that cannot be allocated (a length below 0 included) is 38920; a
// read that delivers fewer bytes than asked is 38802, an append that takes
// fewer than given 38803. The database information and the trace stream are
// only passed on.
#ifndef ZEL_LOB_ACCESS_H
#define ZEL_LOB_ACCESS_H

#include <array>
#include <bit>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "platform/nbx/nbx_udf.h"

// Reads the whole object into a new buffer (new[]) one byte longer than the
// object, zero-filled, so the content is zero-terminated; *bytesRead is the
// object's length. The caller deletes the buffer; it is null after a failure.
int ZELGetLobFromLocator(const sqludf_locator* locator, char* sqlstate, char* message,
                         const sqludf_dbinfo* dbinfo, const char* functionName,
                         char** buffer, int32_t* bytesRead, std::ostream* trace);

// Reads the first n bytes into a new zero-filled buffer of n + 1 bytes.
int ZELGetSubstrFromLocator(const sqludf_locator* locator, char* sqlstate, char* message,
                            const sqludf_dbinfo* dbinfo, const char* functionName, int32_t n,
                            char** buffer, int32_t* bytesRead, std::ostream* trace);

// Reads the whole object (n below 0) or its first n bytes into buffer, which
// grows when it is too small and is otherwise reused, so that a caller that
// keeps it reads row after row without allocating; buffer[*bytesRead] is a
// zero byte. The failures are those of ZELGetLobFromLocator.
int ZELReadLobIntoBuffer(const sqludf_locator* locator, char* sqlstate, char* message,
                         const sqludf_dbinfo* dbinfo, const char* functionName, int32_t n,
                         std::vector<char>& buffer, int32_t* bytesRead, std::ostream* trace);

// Creates a new, empty large object of the type (NBX_BLOB_TYPE for stored
// models) and writes its locator to *locator.
int ZELCreateLocator(int type, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                     const char* functionName, sqludf_locator* locator, std::ostream* trace);

// Appends count bytes; *appended is the number the runtime took.
int ZELAppendLocator(const sqludf_locator* locator, const char* bytes, int32_t count,
                     char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                     const char* functionName, int32_t* appended, std::ostream* trace);

// Releases the locator.
int ZELFreeLocator(const sqludf_locator* locator, char* sqlstate, char* message,
                   const sqludf_dbinfo* dbinfo, const char* functionName, std::ostream* trace);

// Between a host value and its stored big-endian form, in both directions:
// the result's bytes in memory are the value's bytes most significant first
// (the bytes reversed on this little-endian host, unchanged on a big-endian
// one), built from shifts so that every host gives the same stored bytes.
constexpr uint16_t ZELBigEndian16(uint16_t value) {
    const std::array<unsigned char, 2> bytes = {static_cast<unsigned char>(value >> 8),
                                                static_cast<unsigned char>(value)};
    return std::bit_cast<uint16_t>(bytes);
}
constexpr uint32_t ZELBigEndian32(uint32_t value) {
    const std::array<unsigned char, 4> bytes = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return std::bit_cast<uint32_t>(bytes);
}

#endif
