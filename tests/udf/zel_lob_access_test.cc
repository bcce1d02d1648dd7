/*
 * Drives the LOB locator routines against the host of the tests and checks return code, SQLSTATE,
 * message and buffers, with faults injected into the runtime calls below them. For the fault
 * table, run() turns an Op into a routine call and runtimeCallOf() turns the same Op into the
 * runtime call that is to fail, so a row needs only the Op, the result and the expected state. The
 * fixture owns the SQLSTATE and message buffers, which keep their contents between calls of one
 * test. The byte order test at the end needs no fixture.
 */
#include "udf/zel_lob_access.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_msg.h"
#include "platform/nbx/nbx_host.h"
#include "tests/udf/zel_udf_test_util.h"

namespace zel_lob_access_test {

constexpr const char* kFunction = "DM_lobTest";

class LobAccess : public UdfTest {
protected:
    // Faults are cleared here so that one left unused by a test cannot strike in the next.
    void TearDown() override {
        nbxClearFaults();
        UdfTest::TearDown();
    }
    // Success must write neither buffer, so both still hold their initial values.
    void expectUntouched() {
        EXPECT_STREQ("00000", sqlstate);
        EXPECT_STREQ("", message);
    }
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000";
    char message[NBX_MESSAGE_TEXT_SIZE] = "";
    sqludf_dbinfo dbinfo{};
};

// length and read run the same routine, which asks for the length and then reads the bytes; they
// differ only in which of the two runtime calls gets the fault.
enum class Op { length, read, create, append, free };

// Runs one routine on a fresh object "abc" and returns its status.
int run(Op op, char* sqlstate, char* message, const sqludf_dbinfo* dbinfo) {
    sqludf_locator loc = nbxMakeLocator("abc");
    int rc = 0;
    // Starts as null, so a failed read must leave it null or set it back, and the delete[] below
    // is harmless either way.
    char* buffer = nullptr;
    int32_t n = 0;
    switch (op) {
    case Op::length:
    case Op::read:
        rc = ZELGetLobFromLocator(&loc, sqlstate, message, dbinfo, kFunction, &buffer, &n,
                                  nullptr);
        if (rc != 0) {
            EXPECT_EQ(nullptr, buffer);
        }
        delete[] buffer;
        break;
    case Op::create: {
        sqludf_locator made = 0;
        rc = ZELCreateLocator(NBX_BLOB_TYPE, sqlstate, message, dbinfo, kFunction, &made,
                              nullptr);
        // Only a successful create yields a locator to drop.
        if (rc == 0) nbxDropLocator(made);
        break;
    }
    case Op::append:
        rc = ZELAppendLocator(&loc, "de", 2, sqlstate, message, dbinfo, kFunction, &n, nullptr);
        break;
    case Op::free:
        rc = ZELFreeLocator(&loc, sqlstate, message, dbinfo, kFunction, nullptr);
        break;
    }
    nbxDropLocator(loc);
    return rc;
}

NBXRuntimeCall runtimeCallOf(Op op) {
    switch (op) {
    case Op::length: return NBXRuntimeCall::length;
    case Op::read: return NBXRuntimeCall::substr;
    case Op::create: return NBXRuntimeCall::createLocator;
    case Op::append: return NBXRuntimeCall::append;
    case Op::free: return NBXRuntimeCall::freeLocator;
    }
    // Not reached for the enumerators above; it gives the function a return value on every path.
    return NBXRuntimeCall::length;
}

TEST_F(LobAccess, RuntimeFailuresBecomeTheirSqlStates) {
    struct Case {
        Op op;
        int runtimeResult;
        const char* sqlstate;
    };
    // Result -2 gives 38800 for each operation. Result -3 gives each its own state: length 38801,
    // read 38802, append 38803, create 38804, free 38805. The other results tried, positive ones
    // included, give 38806.
    const Case cases[] = {
        {Op::length, -1, "38806"}, {Op::read, -1, "38806"},  {Op::create, -1, "38806"},
        {Op::append, -1, "38806"}, {Op::free, -1, "38806"},  {Op::length, -2, "38800"},
        {Op::read, -2, "38800"},   {Op::create, -2, "38800"}, {Op::append, -2, "38800"},
        {Op::free, -2, "38800"},   {Op::length, -3, "38801"}, {Op::read, -3, "38802"},
        {Op::create, -3, "38804"}, {Op::append, -3, "38803"}, {Op::free, -3, "38805"},
        {Op::length, -4, "38806"}, {Op::read, -4, "38806"},  {Op::create, -4, "38806"},
        {Op::append, -4, "38806"}, {Op::free, -4, "38806"},
        // Any other result is a failure of the runtime too, its code in the text.
        {Op::length, 5, "38806"},  {Op::read, 5, "38806"},   {Op::create, 5, "38806"},
        {Op::append, 5, "38806"},  {Op::free, 5, "38806"},   {Op::read, 1, "38806"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + " " +
                     std::to_string(c.runtimeResult));
        // The buffers belong to the fixture and still hold the previous row's report.
        std::strcpy(sqlstate, "00000");
        message[0] = '\0';
        ZELMsg::cvTraceLevel.store(4);   // a statement traced at level 4
        ZELMsg::init(nullptr, file("before.log").c_str(), nullptr, 4, file("trace.log").c_str(),
                     nullptr, nullptr);
        // Leaves an earlier message behind, so the checks of the last message below pass only if
        // the LOB routine's own report replaced it.
        ZELMsg::exception(-2, ZEL_KERNEL, 2097, "before");
        nbxInjectResult(runtimeCallOf(c.op), 1, c.runtimeResult);
        int rc = run(c.op, sqlstate, message, &dbinfo);
        EXPECT_EQ(-2, rc);
        // The runtime's result travels as the first message argument, in decimal: a result of -3
        // must appear as "-3".
        EXPECT_EQ(std::to_string(c.runtimeResult), ZELMsg::getLastMessageArg1().c_str());
        EXPECT_STREQ(c.sqlstate, sqlstate);
        EXPECT_STREQ(ZELMsg::getLastMessage().c_str(), message);
        EXPECT_NE('\0', message[0]);
        // The statement's messaging took the report and its trace stays on.
        EXPECT_EQ(std::atol(c.sqlstate), ZELMsg::getLastMessageNumber());
        EXPECT_EQ(4, ZELMsg::cvTraceLevel.load());
        std::string log = readFile(file("before.log"));
        // The leading newline requires the entry to start a line after an earlier one, such as
        // "\n38801 (E): ". The "before" message supplies that earlier text.
        EXPECT_NE(std::string::npos, log.find(std::string("\n") + c.sqlstate + " (E): ")) << log;
    }
}

TEST_F(LobAccess, ReadsAreZeroTerminatedAndEmptyObjectsGiveOneZeroByte) {
    struct Case {
        const char* content;
        // From 0 up this is a count of leading bytes, not an offset: 2 on "abc" reads "ab".
        int32_t first;   // -1: the whole object
        int32_t length;
        const char* bytes;
    };
    const Case cases[] = {
        {"", -1, 0, ""}, {"abc", 0, 0, ""}, {"abc", -1, 3, "abc"}, {"abc", 2, 2, "ab"},
        {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        sqludf_locator loc = nbxMakeLocator(c.content);
        char* buffer = nullptr;
        // Starts at -1, so an expected length of 0 must really have been written by the routine.
        int32_t n = -1;
        int rc = c.first < 0 ? ZELGetLobFromLocator(&loc, sqlstate, message, &dbinfo, kFunction,
                                                    &buffer, &n, nullptr)
                             : ZELGetSubstrFromLocator(&loc, sqlstate, message, &dbinfo,
                                                       kFunction, c.first, &buffer, &n, nullptr);
        ASSERT_EQ(0, rc) << c.content;
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(c.length, n);
        EXPECT_EQ(0, std::memcmp(c.bytes, buffer, static_cast<std::size_t>(n)));
        // The buffer holds at least n + 1 bytes, so even an empty object gives an allocated buffer
        // that the caller has to delete[].
        EXPECT_EQ('\0', buffer[n]);
        delete[] buffer;
        nbxDropLocator(loc);
    }
    expectUntouched();
}

TEST_F(LobAccess, ShortTransfersAndImpossibleSizesFail) {
    // The SQLSTATE buffer is not reset between the steps. Each step expects another state than the
    // one before, so a stale value would be noticed.
    sqludf_locator loc = nbxMakeLocator("abcdef");
    char* buffer = nullptr;
    int32_t n = 0;

    nbxInjectShortTransfer(NBXRuntimeCall::substr, 1, 1);
    EXPECT_EQ(-2, ZELGetLobFromLocator(&loc, sqlstate, message, &dbinfo, kFunction, &buffer, &n,
                                       nullptr));
    EXPECT_STREQ("38802", sqlstate);
    EXPECT_EQ(nullptr, buffer);

    nbxInjectShortTransfer(NBXRuntimeCall::append, 1, 1);
    EXPECT_EQ(-2, ZELAppendLocator(&loc, "gh", 2, sqlstate, message, &dbinfo, kFunction, &n,
                                   nullptr));
    EXPECT_STREQ("38803", sqlstate);
    // The count is set although the call fails: 1 of the 2 bytes was appended.
    EXPECT_EQ(1, n);

    // A negative count cannot be allocated: 38920, never an overflow.
    EXPECT_EQ(-2, ZELGetSubstrFromLocator(&loc, sqlstate, message, &dbinfo, kFunction, -1,
                                          &buffer, &n, nullptr));
    EXPECT_STREQ("38920", sqlstate);
    EXPECT_EQ(nullptr, buffer);

    // A freed locator: the read fails with 38801 at the length.
    nbxDropLocator(loc);
    EXPECT_EQ(-2, ZELGetLobFromLocator(&loc, sqlstate, message, &dbinfo, kFunction, &buffer, &n,
                                       nullptr));
    EXPECT_STREQ("38801", sqlstate);
}

// Follows one locator from creation to release. The ASSERT steps stop the test early, as the later
// ones need a usable locator.
TEST_F(LobAccess, CreatedLocatorTakesAppendedBytes) {
    sqludf_locator loc = 0;
    ASSERT_EQ(0, ZELCreateLocator(NBX_BLOB_TYPE, sqlstate, message, &dbinfo, kFunction, &loc,
                                  nullptr));
    int32_t n = 0;
    ASSERT_EQ(0, ZELAppendLocator(&loc, "xyz", 3, sqlstate, message, &dbinfo, kFunction, &n,
                                  nullptr));
    EXPECT_EQ(3, n);
    std::string bytes;
    ASSERT_TRUE(nbxReadLocator(loc, bytes));
    EXPECT_EQ("xyz", bytes);
    EXPECT_EQ(0, ZELFreeLocator(&loc, sqlstate, message, &dbinfo, kFunction, nullptr));
    // Asks the host directly, so the free must have released the object and not merely returned 0.
    EXPECT_FALSE(nbxReadLocator(loc, bytes));
    expectUntouched();
}

// The first two blocks expect a little-endian host. There the bytes 01 02 load as 0x0201, the
// conversion swaps them to 0x0102, and that value lies in memory as 02 01.
TEST(ByteOrder, StoredFormIsMostSignificantByteFirst) {
    const unsigned char in16[2] = {0x01, 0x02};
    uint16_t v16;
    // memcpy moves the raw bytes without any alignment or aliasing demands.
    std::memcpy(&v16, in16, 2);
    uint16_t out16 = ZELBigEndian16(v16);
    unsigned char got16[2];
    std::memcpy(got16, &out16, 2);
    EXPECT_EQ(0x02, got16[0]);
    EXPECT_EQ(0x01, got16[1]);

    const unsigned char in32[4] = {0x01, 0x02, 0x03, 0x04};
    uint32_t v32;
    std::memcpy(&v32, in32, 4);
    uint32_t out32 = ZELBigEndian32(v32);
    unsigned char got32[4];
    std::memcpy(got32, &out32, 4);
    // The same with four bytes: 0x04030201 becomes 0x01020304, stored as 04 03 02 01.
    EXPECT_EQ(0, std::memcmp(got32, "\x04\x03\x02\x01", 4));

    // A host value stored, and read back.
    uint32_t stored = ZELBigEndian32(0x0A0B0C0Du);
    std::memcpy(got32, &stored, 4);
    // Starting from a value instead of raw bytes, the stored order is the same on any host.
    EXPECT_EQ(0, std::memcmp(got32, "\x0A\x0B\x0C\x0D", 4));
    // The conversion is its own inverse, so one function serves both storing and reading back.
    EXPECT_EQ(0x0A0B0C0Du, ZELBigEndian32(stored));
    EXPECT_EQ(0xFFFEu, ZELBigEndian16(ZELBigEndian16(0xFFFEu)));
}

}  // namespace zel_lob_access_test
