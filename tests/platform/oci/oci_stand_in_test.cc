// The OCI stand-in: sessions, context values, large objects, call memory,
// statements and fault injection.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/oci/oci_extproc.h"
#include "platform/oci/oci_host.h"

namespace oci_stand_in_test {

// Filled by handlesOf inside a call; the tests do not free these handles.
struct Handles {
    OCIEnv* env = nullptr;
    OCISvcCtx* svc = nullptr;
    OCIError* err = nullptr;
    OCISession* session = nullptr;
};

// The session is not handed over directly: it is read as an attribute of the service context,
// using the error handle from the first call. The context values and language settings below hang
// on that session handle.
Handles handlesOf(OCIExtProcContext* context) {
    Handles h;
    EXPECT_EQ(OCI_SUCCESS, ociepgoe(context, &h.env, &h.svc, &h.err));
    EXPECT_EQ(OCI_SUCCESS,
              OCIAttrGet(h.svc, OCI_HTYPE_SVCCTX, &h.session, nullptr, OCI_ATTR_SESSION, h.err));
    return h;
}

// Exactly eight characters, passed with an explicit length of 8, so the terminator is not part of
// the key.
constexpr char kKey[] = "01234567";

// A key that is not set is no error: the read returns OCI_SUCCESS and the value is null.
void* getValue(const Handles& h, const char* key) {
    void* value = nullptr;
    EXPECT_EQ(OCI_SUCCESS, OCIContextGetValue(h.session, h.err, key, 8, &value));
    return value;
}

class StandIn : public testing::Test {
protected:
    // Injections are kept outside the sessions, so one left over would fire in a later test.
    void TearDown() override { ociClearFaults(); }
};

TEST_F(StandIn, StatementValuesVanishAtStatementEndAndSessionValuesAtSessionEnd) {
    OCITestSession session;
    // The addresses of these two variables are what is stored and compared; their contents do not
    // matter.
    int statementValue = 0;
    int sessionValue = 0;
    session.runOneCall([&](OCIExtProcContext* c, int) {
        Handles h = handlesOf(c);
        EXPECT_EQ(OCI_SUCCESS, OCIContextSetValue(h.session, h.err, OCI_DURATION_STATEMENT,
                                                  "89ABCDEF", 8, &statementValue));
        EXPECT_EQ(OCI_SUCCESS, OCIContextSetValue(h.session, h.err, OCI_DURATION_SESSION, kKey,
                                                  8, &sessionValue));
        EXPECT_EQ(&statementValue, getValue(h, "89ABCDEF"));
        return OCIProcedureResult{};
    });
    // Each runOneCall is a statement of its own, so this second call finds the statement value
    // gone and the session value still there.
    session.runOneCall([&](OCIExtProcContext* c, int) {
        Handles h = handlesOf(c);
        EXPECT_EQ(nullptr, getValue(h, "89ABCDEF"));
        EXPECT_EQ(&sessionValue, getValue(h, kKey));
        // 12 is not an accepted duration. The value stored in the previous call survives the
        // refusal, as the report below still names it.
        EXPECT_EQ(OCI_ERROR, OCIContextSetValue(h.session, h.err, 12, kKey, 8, &sessionValue));
        return OCIProcedureResult{};
    });
    std::string report = session.end();
    // The end of the session reports a session value that was not cleared, by its key, and then
    // drops it.
    EXPECT_NE(std::string::npos, report.find("context value 01234567 still set")) << report;
    EXPECT_EQ(nullptr, session.contextValue(kKey));
}

// Both sessions store under the same key, each the address of its own local. If the values were
// shared, one thread would read the other's address.
TEST_F(StandIn, SessionsNeverShareValuesAndRunOnThreadsAtOnce) {
    auto run = [](int seed, bool& ok) {
        OCITestSession session;
        int value = seed;
        ok = true;
        for (int i = 0; i < 200; ++i) {
            session.runOneCall([&](OCIExtProcContext* c, int) {
                Handles h = handlesOf(c);
                void* seen = nullptr;
                OCIContextGetValue(h.session, h.err, kKey, 8, &seen);
                // The first call has nothing stored yet; from the second on, the value set by the
                // previous call must come back.
                if (i > 0 && seen != &value) ok = false;
                OCIContextSetValue(h.session, h.err, OCI_DURATION_SESSION, kKey, 8, &value);
                return OCIProcedureResult{};
            });
        }
        session.setLogoffAction({});
        // The value is still set here, so the report would name it; this test does not look at the
        // report.
        session.end();
    };
    // Starts false, so a thread that did not get as far as its loop also fails the check.
    bool ok1 = false;
    bool ok2 = false;
    // std::thread copies its arguments; std::ref makes the result reach ok1 here.
    std::thread t1(run, 1, std::ref(ok1));
    std::thread t2(run, 2, std::ref(ok2));
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

// Misuse does not fail at the moment it happens. The check runs when the call returns and leaves
// its finding in the fault field of the record, which is empty for a clean call.
TEST_F(StandIn, CallMemoryIsCheckedWhenTheCallReturns) {
    OCITestSession session;
    OCICallRecord past = session.runOneCall([](OCIExtProcContext* c, int) {
        auto* p = static_cast<char*>(ociepacm(c, 8));
        std::memcpy(p, "12345678", 8);
        p[8] = '\0';   // one byte past the block
        return OCIProcedureResult{};
    });
    EXPECT_NE(std::string::npos, past.fault.find("write past a block")) << past.fault;

    OCICallRecord good = session.runOneCall([](OCIExtProcContext* c, int) {
        auto* p = static_cast<char*>(ociepacm(c, 4));
        std::memcpy(p, "abc", 4);
        // The text lies in call memory and its length of 3 leaves out the terminator; these are
        // the two conditions that the next two calls break in turn.
        return OCIProcedureResult{OCIProcedureResult::Kind::text, p, 3, 0};
    });
    EXPECT_EQ("", good.fault);
    EXPECT_EQ("abc", good.text);

    // The same text as before, and static so that it outlives the lambda. What is refused is
    // solely that the pointer did not come from ociepacm.
    static const char outside[] = "abc";
    OCICallRecord foreign = session.runOneCall([](OCIExtProcContext*, int) {
        return OCIProcedureResult{OCIProcedureResult::Kind::text, outside, 3, 0};
    });
    EXPECT_NE(std::string::npos, foreign.fault.find("outside the call's memory"));

    OCICallRecord wrongLength = session.runOneCall([](OCIExtProcContext* c, int) {
        auto* p = static_cast<char*>(ociepacm(c, 4));
        std::memcpy(p, "abc", 4);
        // The 4 counts the terminator, while the text is three characters long.
        return OCIProcedureResult{OCIProcedureResult::Kind::text, p, 4, 0};
    });
    EXPECT_NE(std::string::npos, wrongLength.fault.find("returned length 4"));
}

// Raising an error neither ends the call nor discards its result: both errors are recorded, and
// the number 7 is still returned.
TEST_F(StandIn, RaisedErrorsAreRecordedInOrderAndTheCallGoesOn) {
    OCITestSession session;
    OCICallRecord record = session.runOneCall([](OCIExtProcContext* c, int) {
        ociepmsg(c, 29400, "ORA-20001: one", 14);
        // The length decides what is kept: 14 characters of this text are "ORA-20002: two".
        ociepmsg(c, 29400, "ORA-20002: two and more", 14);
        // A returned number must live in call memory too, so it is allocated there and not on the
        // stack.
        auto* n = static_cast<OCINumber*>(ociepacm(c, sizeof(OCINumber)));
        int32_t seven = 7;
        OCIError* err = nullptr;
        OCIEnv* env = nullptr;
        OCISvcCtx* svc = nullptr;
        ociepgoe(c, &env, &svc, &err);
        OCINumberFromInt(err, &seven, 4, OCI_NUMBER_SIGNED, n);
        return OCIProcedureResult{OCIProcedureResult::Kind::number, n, 0, 0};
    });
    std::vector<OCIRaisedError> expected = {{29400, "ORA-20001: one"}, {29400, "ORA-20002: two"}};
    EXPECT_EQ(expected, record.raised);
    EXPECT_EQ(7.0, record.number);
}

TEST_F(StandIn, LargeObjectsCountBytesOrCharactersAndReadFromOne) {
    OCITestSession session;
    // The explicit length of 5 is needed because the data holds a zero byte, at which a plain
    // literal would end.
    OCILobLocator* blob = session.makeBlob(std::string("a\0b\xC3\xA9", 5));
    OCILobLocator* clob = session.makeClob("x\xC3\xA9y");   // 3 characters, 4 bytes
    session.runOneCall([&](OCIExtProcContext* c, int) {
        Handles h = handlesOf(c);
        OCILen length = 0;
        EXPECT_EQ(OCI_SUCCESS, OCILobGetLength(h.svc, h.err, blob, &length));
        EXPECT_EQ(5u, length);
        EXPECT_EQ(OCI_SUCCESS, OCILobGetLength(h.svc, h.err, clob, &length));
        EXPECT_EQ(3u, length);

        char buffer[16] = {};
        // For a character object the amount goes in as characters and comes back as bytes. Asking
        // for 3 returns 4, because the middle character takes two bytes in UTF-8.
        OCILen amount = 3;
        EXPECT_EQ(OCI_SUCCESS, OCILobRead(h.svc, h.err, clob, &amount, 1, buffer, sizeof buffer,
                                          nullptr, nullptr, 0, OCI_CS_IMPLICIT));
        EXPECT_EQ(4u, amount);   // bytes
        EXPECT_EQ("x\xC3\xA9y", std::string(buffer, amount));

        // Offset 2 is the second byte, so two bytes of room receive the zero byte and the "b".
        amount = 5;   // more than the room: at most the buffer's bytes
        EXPECT_EQ(OCI_SUCCESS, OCILobRead(h.svc, h.err, blob, &amount, 2, buffer, 2, nullptr,
                                          nullptr, 0, OCI_CS_IMPLICIT));
        EXPECT_EQ(2u, amount);
        EXPECT_EQ(std::string("\0b", 2), std::string(buffer, amount));

        // The object has 5 bytes, so offset 6 lies past its end. That is OCI_NO_DATA with an
        // amount of 0, whereas offset 0 is an error because offsets start at 1.
        amount = 1;
        EXPECT_EQ(OCI_NO_DATA, OCILobRead(h.svc, h.err, blob, &amount, 6, buffer, 4, nullptr,
                                          nullptr, 0, OCI_CS_IMPLICIT));
        EXPECT_EQ(0u, amount);
        EXPECT_EQ(OCI_ERROR, OCILobRead(h.svc, h.err, blob, &amount, 0, buffer, 4, nullptr,
                                        nullptr, 0, OCI_CS_IMPLICIT));
        return OCIProcedureResult{};
    });
    // The read past the end is one of the two counted, although it delivered nothing.
    EXPECT_EQ(2, ociLobReads(blob));   // the refused offset 0 is no read
    EXPECT_EQ(1, ociLobReads(clob));
}

TEST_F(StandIn, WritesOverwriteFromOneAndExtendAndTrimCuts) {
    OCITestSession session;
    OCILobLocator* blob = session.makeBlob("abcdef");
    session.runOneCall([&](OCIExtProcContext* c, int) {
        Handles h = handlesOf(c);
        // Bytes 1 to 3 are replaced and the rest stays: "abcdef" becomes "XYZdef".
        OCILen amount = 3;
        EXPECT_EQ(OCI_SUCCESS, OCILobWrite(h.svc, h.err, blob, &amount, 1, "XYZ", 3, OCI_ONE_PIECE,
                                           nullptr, nullptr, 0, OCI_CS_IMPLICIT));
        // Four bytes from offset 5 cover positions 5 to 8, so "ef" is overwritten and the object
        // grows from 6 bytes to 8.
        amount = 4;
        EXPECT_EQ(OCI_SUCCESS, OCILobWrite(h.svc, h.err, blob, &amount, 5, "1234", 4,
                                           OCI_ONE_PIECE, nullptr, nullptr, 0, OCI_CS_IMPLICIT));
        return OCIProcedureResult{};
    });
    std::string bytes;
    ASSERT_TRUE(session.readLob(blob, bytes));
    EXPECT_EQ("XYZd1234", bytes);
    session.runOneCall([&](OCIExtProcContext* c, int) {
        Handles h = handlesOf(c);
        EXPECT_EQ(OCI_SUCCESS, OCILobTrim(h.svc, h.err, blob, 2));
        // The object is 2 bytes long by now. Trimming can only shorten, so a length of 3 is
        // refused and "XY" remains.
        EXPECT_EQ(OCI_ERROR, OCILobTrim(h.svc, h.err, blob, 3));
        return OCIProcedureResult{};
    });
    ASSERT_TRUE(session.readLob(blob, bytes));
    EXPECT_EQ("XY", bytes);
}

// Equality is about identity, not content: a and b hold the same bytes but are different objects,
// while a copied locator still means the object of a.
TEST_F(StandIn, LocatorsAreEqualOnlyForTheSameObject) {
    OCITestSession session;
    OCILobLocator* a = session.makeBlob("same");
    OCILobLocator* b = session.makeBlob("same");
    OCILobLocator* a2 = session.copyLocator(a);
    // Calls are counted for the whole process, so the check at the end uses the increase of 3.
    long before = ociCallCount(OCIFunction::lobIsEqual);
    session.runOneCall([&](OCIExtProcContext* c, int) {
        Handles h = handlesOf(c);
        bool equal = true;
        EXPECT_EQ(OCI_SUCCESS, OCILobIsEqual(h.env, a, b, &equal));
        EXPECT_FALSE(equal);
        EXPECT_EQ(OCI_SUCCESS, OCILobIsEqual(h.env, a, a2, &equal));
        EXPECT_TRUE(equal);
        void* kept = nullptr;
        EXPECT_EQ(OCI_SUCCESS, OCIDescriptorAlloc(h.env, &kept, OCI_DTYPE_LOB, 0, nullptr));
        auto* locator = static_cast<OCILobLocator*>(kept);
        // The descriptor has to be allocated first; the assignment then makes it refer to the
        // object of a without copying the bytes.
        EXPECT_EQ(OCI_SUCCESS, OCILobLocatorAssign(h.svc, h.err, a, &locator));
        EXPECT_EQ(OCI_SUCCESS, OCILobIsEqual(h.env, a, locator, &equal));
        EXPECT_TRUE(equal);
        // Only the descriptor allocated in this call is counted, not the locators made by the
        // session's helpers.
        EXPECT_EQ(1, session.liveDescriptors());
        EXPECT_EQ(OCI_SUCCESS, OCIDescriptorFree(kept, OCI_DTYPE_LOB));
        return OCIProcedureResult{};
    });
    EXPECT_EQ(3, ociCallCount(OCIFunction::lobIsEqual) - before);
    EXPECT_EQ(0, session.liveDescriptors());
    EXPECT_EQ("", session.end());
}

TEST_F(StandIn, TemporaryObjectsReturnedPassToTheAgentAndLeftOnesAreReported) {
    OCITestSession session;
    OCICallRecord record = session.runOneCall([](OCIExtProcContext* c, int) {
        Handles h = handlesOf(c);
        void* d = nullptr;
        OCIDescriptorAlloc(h.env, &d, OCI_DTYPE_LOB, 0, nullptr);
        auto* locator = static_cast<OCILobLocator*>(d);
        EXPECT_EQ(OCI_SUCCESS, OCILobCreateTemporary(h.svc, h.err, locator, 0, OCI_CS_IMPLICIT,
                                                     OCI_TEMP_BLOB, true,
                                                     OCI_DURATION_SESSION));
        OCILen amount = 2;
        OCILobWrite(h.svc, h.err, locator, &amount, 1, "hi", 2, OCI_ONE_PIECE, nullptr, nullptr,
                    0, OCI_CS_IMPLICIT);
        // Returning the locator hands over both the descriptor and the temporary object. The body
        // frees neither, yet both live counts are 0 afterwards and the bytes are in the record.
        return OCIProcedureResult{OCIProcedureResult::Kind::locator, locator, 0, 0};
    });
    EXPECT_EQ("", record.fault);
    EXPECT_EQ("hi", record.lobBytes);
    EXPECT_EQ(0, session.liveDescriptors());
    EXPECT_EQ(0, session.liveTemporaries());

    // This call returns no locator, so nothing takes over the descriptor and the statement handle
    // it leaves behind. Both are reported when the session ends.
    session.runOneCall([](OCIExtProcContext* c, int) {
        Handles h = handlesOf(c);
        void* d = nullptr;
        OCIDescriptorAlloc(h.env, &d, OCI_DTYPE_LOB, 0, nullptr);
        void* s = nullptr;
        OCIHandleAlloc(h.env, &s, OCI_HTYPE_STMT, 0, nullptr);
        return OCIProcedureResult{};
    });
    std::string report = session.end();
    EXPECT_NE(std::string::npos, report.find("1 descriptor(s) not freed")) << report;
    EXPECT_NE(std::string::npos, report.find("1 statement handle(s) not freed")) << report;
}

TEST_F(StandIn, OnlyTheTwoKnownStatementsRunAndTheTriggerQueryCounts) {
    const std::string query =
        "SELECT COUNT(*) FROM USER_TRIGGERS WHERE TRIGGER_NAME = 'ZEL_LOGOFF_TRIGGER'";
    OCISessionSettings settings;
    // The value that the trigger query will deliver.
    settings.logoffTriggers = 3;
    OCITestSession session(settings);
    session.runOneCall([&](OCIExtProcContext* c, int) {
        Handles h = handlesOf(c);
        void* s = nullptr;
        EXPECT_EQ(OCI_SUCCESS, OCIHandleAlloc(h.env, &s, OCI_HTYPE_STMT, 0, nullptr));
        auto* statement = static_cast<OCIStmt*>(s);
        const char* other = "DROP TABLE T";
        // 12 is the length of "DROP TABLE T". The refusal comes at prepare, before anything could
        // be executed.
        EXPECT_EQ(OCI_ERROR, OCIStmtPrepare(statement, h.err, other, 12, OCI_NTV_SYNTAX,
                                            OCI_DEFAULT));
        char text[512] = {};
        int32_t code = 0;
        // The refused statement leaves its text on the error handle, so a failing test shows which
        // statement was not known.
        EXPECT_EQ(OCI_SUCCESS,
                  OCIErrorGet(h.err, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR));
        EXPECT_NE(nullptr, std::strstr(text, "DROP TABLE T"));
        EXPECT_EQ(OCI_SUCCESS, OCIStmtPrepare(statement, h.err, query.c_str(),
                                              static_cast<uint32_t>(query.size()),
                                              OCI_NTV_SYNTAX, OCI_DEFAULT));
        int32_t count = 0;
        OCIDefine* define = nullptr;
        // The output variable must be defined before the execute: with an iteration count of 1,
        // the execute itself fetches the row into count, and no separate fetch follows. The 4 is
        // the size of that int32_t.
        EXPECT_EQ(OCI_SUCCESS, OCIDefineByPos(statement, &define, h.err, 1, &count, 4,
                                              OCI_EXT_INT, nullptr, nullptr, nullptr,
                                              OCI_DEFAULT));
        EXPECT_EQ(OCI_SUCCESS,
                  OCIStmtExecute(h.svc, statement, h.err, 1, 0, nullptr, nullptr, OCI_DEFAULT));
        EXPECT_EQ(3, count);
        EXPECT_EQ(OCI_SUCCESS, OCIHandleFree(statement, OCI_HTYPE_STMT));
        return OCIProcedureResult{};
    });
    // Executions are counted by the exact statement text. A statement that was refused at prepare
    // counts 0.
    EXPECT_EQ(1, session.executions(query));
    EXPECT_EQ(0, session.executions("DROP TABLE T"));
    EXPECT_EQ(0, session.liveStatementHandles());
}

// Fails the third of four reads with each status in turn; the reads before and after it succeed.
TEST_F(StandIn, AnInjectedStatusFiresAtExactlyTheChosenCall) {
    struct Case {
        OCIStatus status;
    } cases[] = {{OCI_ERROR}, {OCI_INVALID_HANDLE}, {OCI_NEED_DATA}, {OCI_NO_DATA}};
    for (const auto& c : cases) {
        OCITestSession session;
        // The position counts from the injection, so every row starts afresh whatever the earlier
        // rows have called.
        ociInjectStatus(OCIFunction::nlsGetInfo, 3, c.status);
        std::vector<OCIStatus> seen;
        std::string errorText;
        session.runOneCall([&](OCIExtProcContext* context, int) {
            Handles h = handlesOf(context);
            char buffer[100];
            for (int i = 0; i < 4; ++i) {
                seen.push_back(
                    OCINlsGetInfo(h.session, h.err, buffer, sizeof buffer, OCI_NLS_LANGUAGE));
                // The message is fetched right after the failure, before the next read, and just
                // for OCI_ERROR, the status whose text is compared below.
                if (seen.back() == OCI_ERROR) {
                    int32_t code = 0;
                    char text[512] = {};
                    OCIErrorGet(h.err, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
                    errorText = text;
                }
            }
            return OCIProcedureResult{};
        });
        std::vector<OCIStatus> expected = {OCI_SUCCESS, OCI_SUCCESS, c.status, OCI_SUCCESS};
        EXPECT_EQ(expected, seen) << c.status;
        if (c.status == OCI_ERROR) {
            EXPECT_EQ(ociInjectedErrorText(OCIFunction::nlsGetInfo), errorText);
        }
    }
}

TEST_F(StandIn, CallMemoryAndReadsCanBeMadeToFail) {
    OCITestSession session;
    OCILobLocator* blob = session.makeBlob("abcdef");
    // ociepacm returns a pointer and has no status to give back, so the injected error appears as
    // a null block. The first allocation still succeeds.
    ociInjectStatus(OCIFunction::ociepacm, 2, OCI_ERROR);
    // The first read delivers two bytes fewer than it could, 6 - 2 = 4, and still returns
    // OCI_SUCCESS. A reader must therefore go by the amount and not by the status.
    ociInjectShortRead(1, 2);
    session.runOneCall([&](OCIExtProcContext* c, int) {
        EXPECT_NE(nullptr, ociepacm(c, 4));
        EXPECT_EQ(nullptr, ociepacm(c, 4));
        Handles h = handlesOf(c);
        char buffer[8];
        OCILen amount = 6;
        EXPECT_EQ(OCI_SUCCESS, OCILobRead(h.svc, h.err, blob, &amount, 1, buffer, sizeof buffer,
                                          nullptr, nullptr, 0, OCI_CS_IMPLICIT));
        EXPECT_EQ(4u, amount);
        return OCIProcedureResult{};
    });
}

TEST_F(StandIn, SessionSettingsAreReadAndCut) {
    OCISessionSettings settings;
    settings.characterSet = "WE8MSWIN1252";
    settings.language = "GERMAN";
    settings.territory = "GERMANY";
    OCITestSession session(settings);
    session.runOneCall([](OCIExtProcContext* c, int) {
        Handles h = handlesOf(c);
        char buffer[100];
        EXPECT_EQ(OCI_SUCCESS, OCINlsGetInfo(h.session, h.err, buffer, sizeof buffer,
                                             OCI_NLS_CHARACTER_SET));
        EXPECT_STREQ("WE8MSWIN1252", buffer);
        // Four bytes of room hold three characters and the terminator, so GERMANY is cut to "GER".
        // The cut is not reported: the status is still OCI_SUCCESS.
        EXPECT_EQ(OCI_SUCCESS,
                  OCINlsGetInfo(h.session, h.err, buffer, 4, OCI_NLS_TERRITORY));
        EXPECT_STREQ("GER", buffer);
        return OCIProcedureResult{};
    });
}

}  // namespace oci_stand_in_test
