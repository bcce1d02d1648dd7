// platform/nbx/nbx_host.h
// The database's side of the stand-in, for tests and for programs that call
// NBX functions: large objects made from bytes and read back, and fault
// injection for every runtime function. Thread safe; fault injection is
// process-wide and meant for tests that run one statement at a time.
#ifndef NBX_HOST_H
#define NBX_HOST_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/nbx/nbx_udf.h"

// A new large object holding the bytes; its locator.
NBX_RDS_EXPORT sqludf_locator nbxMakeLocator(std::string_view bytes);
// The object's bytes; false for an unknown or freed locator.
NBX_RDS_EXPORT bool nbxReadLocator(sqludf_locator locator, std::string& bytes);
// Releases an object that a test made (the runtime's free, without injection).
NBX_RDS_EXPORT void nbxDropLocator(sqludf_locator locator);
// Number of live (created and not freed) locators of the process.
NBX_RDS_EXPORT std::size_t nbxLiveLocators();

// A large-object value (sqludf_lob) in storage of its own, with room for
// `capacity` bytes followed by guard bytes. As an argument it carries the
// bytes; as a result its length on entry is the capacity.
class NBX_RDS_EXPORT NBXLobValue {
public:
    explicit NBXLobValue(std::string_view bytes);       // capacity = bytes' length
    NBXLobValue(std::string_view bytes, std::size_t capacity);
    static NBXLobValue result(std::size_t capacity);     // empty, length = capacity
    sqludf_lob* get() { return reinterpret_cast<sqludf_lob*>(storage.get()); }
    std::size_t capacity() const { return cap; }
    // The first `length` bytes (the whole capacity when length is out of range).
    std::string bytes() const;
    // Sets the length to the capacity and fills the bytes with a pattern, as a
    // database hands a result value to a function.
    void prepareAsResult();
    // False when bytes past the capacity were written.
    bool guardIntact() const;

private:
    std::size_t cap;
    std::unique_ptr<unsigned char[]> storage;
};

// ---- Fault injection ------------------------------------------------------------

enum class NBXRuntimeCall { length, substr, createLocator, append, freeLocator };

// The k-th call (1 = the next) of the function from now on returns `code`
// and does nothing else.
NBX_RDS_EXPORT void nbxInjectResult(NBXRuntimeCall call, int k, int code);
// The k-th call (1 = the next) of sqludf_substr or sqludf_append moves
// `missing` bytes fewer than asked (at least 0) and returns 0.
NBX_RDS_EXPORT void nbxInjectShortTransfer(NBXRuntimeCall call, int k, int32_t missing);
// Drops every pending injection.
NBX_RDS_EXPORT void nbxClearFaults();
// Calls made of the function since the process started.
NBX_RDS_EXPORT long nbxCallCount(NBXRuntimeCall call);

#endif
