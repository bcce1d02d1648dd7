// oracle/zel_ora_lob.h
// Large-object access of the Oracle layer. Every function returns the OCI
// status of its first failing call unraised: the caller passes it to
// isError.
#ifndef ZEL_ORA_LOB_H
#define ZEL_ORA_LOB_H

#include <cstddef>
#include <cstdint>

#include "oracle/zel_ora_context.h"
#include "platform/oci/oci_extproc.h"

inline constexpr int ZEL_LOB_BINARY = 1;      // bytes
inline constexpr int ZEL_LOB_CHARACTER = 2;   // characters of the session's set

// Reads a whole large object (at most `length` units when length is not 0).
// On 0: buffer is a new[] array that the caller deletes with delete[], of
// the room the read needed (4 bytes a character in character mode) + 2;
// length is the amount read in bytes, and two zero bytes follow it. On a
// failure buffer is null and length the amount the failed read gave (0 when
// the length could not be read). Sizes are computed in 64 bits; room that
// cannot be allocated throws std::bad_alloc.
OCIStatus zelGetLob(const ocictx& handles, OCILobLocator* locator, char*& buffer,
                    uint64_t& length, int mode);

// A new locator descriptor with a temporary object of `kind` (OCI_TEMP_BLOB)
// for the session; on a failure nothing is left and locator is null.
OCIStatus zelCreateLob(const ocictx& handles, OCILobLocator*& locator, uint8_t kind);

// Writes the bytes from offset 1 in one piece.
OCIStatus zelWriteLob(const ocictx& handles, OCILobLocator* locator, const char* buffer,
                      uint32_t length);

// Whether the bytes are a stored model that passes every reader check.
bool modelHeaderIsOk(const unsigned char* model, size_t length);

// Strips an enclosing row element from a row string in place of text and
// length; a text that is left empty, or has no such element, stays as it is.
void zelRemoveRowTag(char*& text, long& length);

#endif
