// udf/zel_lob_access.cc
// Large-object access over the runtime's locator functions.
#include "udf/zel_lob_access.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "udf/zel_udf_messages.h"

namespace {

// Wraps the runtime's locator functions so that their failures reach the caller as an SQLSTATE and
// a message. Each public routine bundles its output arguments in a Reporter and sends the
// runtime's result through map, which gives 0 or the status of the report; failureState picks the
// state from the operation and the code. A short read or append is turned into -3 first, so it
// takes the same path as a failure of the runtime. The two routines that allocate share readFirst,
// while ZELReadLobIntoBuffer fills the caller's vector itself.
enum class Operation { length, read, create, append, free };

// SQLSTATE of a runtime failure (any result but 0; codes the table does not
// name are failures of the runtime too, 38806).
const char* failureState(Operation op, int rc) {
    switch (rc) {
    case -1:
    case -4:
        return "38806";
    case -2:
        return "38800";
    case -3:
        // Only -3 depends on the operation: from an append it gives 38803 and from a read 38802,
        // while -2 gives 38800 whatever was being done.
        switch (op) {
        case Operation::length: return "38801";
        case Operation::read: return "38802";
        case Operation::create: return "38804";
        case Operation::append: return "38803";
        case Operation::free: return "38805";
        }
        return "38806";
    default:
        return "38806";
    }
}

struct Reporter {
    char* sqlstate;
    char* message;
    const sqludf_dbinfo* dbinfo;
    const char* functionName;
    std::ostream* trace;

    int report(const char* state, const char* argument = nullptr) const {
        // The state doubles as the message number, "38802" becoming 38802, so a state passed here
        // must consist of digits.
        return ZELGenerateMessage(-2, sqlstate, message, state, std::atol(state), dbinfo,
                                  functionName, trace, argument);
    }
    // The runtime's result as the routine's status: 0, or -2 after reporting
    // the failure with the runtime's code as the message argument.
    int map(Operation op, int rc) const { return rc == 0 ? 0 : failed(op, rc); }
    // Apart, so that a read that succeeds builds no text.
    [[gnu::noinline]] int failed(Operation op, int rc) const {
        const std::string code = std::to_string(rc);
        return report(failureState(op, rc), code.c_str());
    }
};

// A zero-filled buffer of n + 1 bytes, or null (n below 0 included).
char* zeroBuffer(int32_t n) {
    // Tested before the cast: -1 would turn into the largest size_t, the + 1 would wrap it to 0,
    // and an array without room for the terminator would come back as a success.
    if (n < 0) return nullptr;
    // Widened before the addition, because 2147483647 + 1 does not fit an int32_t.
    std::size_t size = static_cast<std::size_t>(n) + 1;
    char* buffer = new (std::nothrow) char[size];
    if (buffer != nullptr) std::memset(buffer, 0, size);
    return buffer;
}

// Reads bytes 1 to n into a new buffer of n + 1 zero bytes.
int readFirst(const sqludf_locator* locator, int32_t n, const Reporter& r, char** buffer,
              int32_t* bytesRead) {
    *buffer = nullptr;
    *bytesRead = 0;
    char* made = zeroBuffer(n);
    if (made == nullptr) return r.report("38920");
    int32_t copied = 0;
    int rc = sqludf_substr(locator, 1, n, reinterpret_cast<unsigned char*>(made), &copied);
    // With 100 bytes asked and 60 delivered, the result becomes -3, so the report is 38802 with
    // "-3" as its argument.
    if (rc == 0 && copied != n) rc = -3;   // a short read is a failed read
    int status = r.map(Operation::read, rc);
    // The outputs are still null and 0 here, so after a failure the caller has nothing to free.
    if (status != 0) {
        delete[] made;
        return status;
    }
    *buffer = made;
    *bytesRead = copied;
    return 0;
}

}  // namespace

int ZELGetLobFromLocator(const sqludf_locator* locator, char* sqlstate, char* message,
                         const sqludf_dbinfo* dbinfo, const char* functionName, char** buffer,
                         int32_t* bytesRead, std::ostream* trace) {
    Reporter r{sqlstate, message, dbinfo, functionName, trace};
    *buffer = nullptr;
    *bytesRead = 0;
    int32_t length = 0;
    int status = r.map(Operation::length, sqludf_length(locator, &length));
    if (status != 0) return status;
    // A negative length can arrive with result 0. Without this test readFirst would report it as
    // exhausted memory, 38920.
    if (length < 0) return r.report("38801");
    return readFirst(locator, length, r, buffer, bytesRead);
}

int ZELReadLobIntoBuffer(const sqludf_locator* locator, char* sqlstate, char* message,
                         const sqludf_dbinfo* dbinfo, const char* functionName, int32_t n,
                         std::vector<char>& buffer, int32_t* bytesRead, std::ostream* trace) {
    Reporter r{sqlstate, message, dbinfo, functionName, trace};
    *bytesRead = 0;
    // From here on n is the object's own length when the caller asked for the whole object, and
    // the rest of the routine is the same for both cases.
    if (n < 0) {
        int status = r.map(Operation::length, sqludf_length(locator, &n));
        if (status != 0) return status;
        if (n < 0) return r.report("38801");
    }
    try {
        // The vector never shrinks: after a row of 100 bytes it keeps its 101 for a row of 40. Its
        // size therefore says nothing about the content; *bytesRead does.
        if (buffer.size() < static_cast<std::size_t>(n) + 1) buffer.resize(static_cast<std::size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
        return r.report("38920");
    }
    int32_t copied = 0;
    int rc = sqludf_substr(locator, 1, n, reinterpret_cast<unsigned char*>(buffer.data()), &copied);
    if (rc == 0 && copied != n) rc = -3;   // a short read is a failed read
    // A reused buffer may still hold the bytes of an earlier row, so the terminator is set each
    // time. After a failure it goes to position 0 and the buffer reads as an empty string.
    buffer[static_cast<std::size_t>(rc == 0 ? n : 0)] = '\0';
    int status = r.map(Operation::read, rc);
    if (status == 0) *bytesRead = n;
    return status;
}

int ZELGetSubstrFromLocator(const sqludf_locator* locator, char* sqlstate, char* message,
                            const sqludf_dbinfo* dbinfo, const char* functionName, int32_t n,
                            char** buffer, int32_t* bytesRead, std::ostream* trace) {
    Reporter r{sqlstate, message, dbinfo, functionName, trace};
    // A negative n does not mean the whole object here, unlike in ZELReadLobIntoBuffer: zeroBuffer
    // returns null and the call ends with 38920.
    return readFirst(locator, n, r, buffer, bytesRead);
}

int ZELCreateLocator(int type, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                     const char* functionName, sqludf_locator* locator, std::ostream* trace) {
    Reporter r{sqlstate, message, dbinfo, functionName, trace};
    return r.map(Operation::create, sqludf_create_locator(type, locator));
}

int ZELAppendLocator(const sqludf_locator* locator, const char* bytes, int32_t count,
                     char* sqlstate, char* message, const sqludf_dbinfo* dbinfo,
                     const char* functionName, int32_t* appended, std::ostream* trace) {
    Reporter r{sqlstate, message, dbinfo, functionName, trace};
    int32_t taken = 0;
    int rc = sqludf_append(locator, reinterpret_cast<const unsigned char*>(bytes), count, &taken);
    if (rc == 0 && taken != count) rc = -3;   // a short append stored a truncated object
    // Written before the result is mapped, so the caller also gets the count after a failed
    // append. The pointer may be null.
    if (appended != nullptr) *appended = taken;
    return r.map(Operation::append, rc);
}

int ZELFreeLocator(const sqludf_locator* locator, char* sqlstate, char* message,
                   const sqludf_dbinfo* dbinfo, const char* functionName, std::ostream* trace) {
    Reporter r{sqlstate, message, dbinfo, functionName, trace};
    return r.map(Operation::free, sqludf_free_locator(locator));
}
