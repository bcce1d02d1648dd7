// The session's ContextObject and the first-call protocol.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oracle/zel_ora_context.h"
#include "libs/oraappdata/oraappdata.h"
#include "oracle/zel_ora_errors.h"
#include "platform/oci/oci_host.h"
#include "tests/oracle/zel_ora_test_binding.h"
#include "tests/oracle/zel_ora_test_util.h"
#include "stored/zel_stored_model.h"

namespace zel_ora_context_test {

using zel_ora_test::handlesOf;
using zel_ora_test::OraTest;

const std::string kMemoryStatement = "BEGIN DBMS_SESSION.FREE_UNUSED_USER_MEMORY; END;";
const std::string kTriggerQuery =
    "SELECT COUNT(*) FROM USER_TRIGGERS WHERE TRIGGER_NAME = 'ZEL_LOGOFF_TRIGGER'";

// What the first-call protocol gave one call.
struct Seen {
    // Starts at -2 because checkFirstCall is expected to answer 1 (first call of a statement), 0
    // (later call) or -1 (failure), so a value that was never set stands out.
    int first = -2;
    ContextObject* object = nullptr;
};

// A call of an apply procedure up to its engine: the protocol, then on a
// first call an open engine and a kept model locator.
OCIProcedureCall applyLike(OCILobLocator* model, std::vector<Seen>& seen) {
    // The locator is captured as a pointer and the list by reference; both must outlive the
    // statement that runs this call.
    return [model, &seen](OCIExtProcContext* c, int) {
        ocictx h = handlesOf(c);
        Seen s;
        s.first = checkFirstCall(c, h, s.object);
        if (s.first == 1) {
            // Only the address counts, as a non-null handle. It is static because the object keeps
            // it beyond this call and the engine is released during a later statement or at
            // logoff.
            static int engine = 0;
            s.object->treeHandle = &engine;
            ++gOraTestOpenEngines;
            void* d = nullptr;
            // OCILobLocatorAssign copies into a locator that must already be allocated, so the
            // descriptor comes first. The object then holds its own copy, which has to be freed
            // with the object and shows in liveDescriptors until then.
            EXPECT_EQ(OCI_SUCCESS, OCIDescriptorAlloc(h.env, &d, OCI_DTYPE_LOB, 0, nullptr));
            auto* kept = static_cast<OCILobLocator*>(d);
            EXPECT_EQ(OCI_SUCCESS, OCILobLocatorAssign(h.svc, h.err, model, &kept));
            s.object->modelLocator = kept;
        }
        seen.push_back(s);
        return OCIProcedureResult{};
    };
}

class SessionContext : public OraTest {
protected:
    // The counters are global to the test program. Without the reset, the exact counts below would
    // depend on which tests ran before.
    void SetUp() override {
        OraTest::SetUp();
        gOraTestReleases = 0;
        gOraTestOpenEngines = 0;
    }
};

// Walks through two statements of one session. The first, of three calls, gives 1, 0, 0 and one
// shared object. The second gives 1 again, and its first call frees the old object with its engine
// and locator before a new one takes its place.
TEST_F(SessionContext, TheNextStatementsFirstCallReplacesTheObjectOnce) {
    OCITestSession session;
    OCILobLocator* model = session.makeBlob("model");
    std::vector<Seen> seen;
    auto first = session.runStatement(3, applyLike(model, seen));
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(1, seen[0].first);
    EXPECT_EQ(0, seen[1].first);
    EXPECT_EQ(0, seen[2].first);
    EXPECT_EQ(seen[0].object, seen[1].object);
    EXPECT_EQ(seen[0].object, seen[2].object);
    for (const auto& r : first) EXPECT_TRUE(r.raised.empty());
    // The object stays the session's value (duration 10) after the statement,
    // the marker (duration 13) goes.
    EXPECT_EQ(seen[0].object, session.contextValue("01234567"));
    EXPECT_EQ(nullptr, session.contextValue("89ABCDEF"));
    // The one live descriptor is the kept copy of the model locator, which stays with the object
    // between statements.
    EXPECT_EQ(1, session.liveDescriptors());
    // Nothing has been freed yet, so no memory is given back in the first statement. After the
    // second one the count is 1, because replacing the object is what triggers it.
    EXPECT_EQ(0, session.executions(kMemoryStatement));
    EXPECT_EQ(1, session.executions(kTriggerQuery));

    seen.clear();
    auto second = session.runStatement(2, applyLike(model, seen));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(1, seen[0].first);
    EXPECT_EQ(1, gOraTestReleases.load());   // the first engine, freed once
    EXPECT_EQ(1, gOraTestOpenEngines.load());
    EXPECT_EQ(1, session.liveDescriptors());   // only the second statement's
    EXPECT_EQ(1, session.executions(kMemoryStatement));
    // Still 1 after two statements: the trigger is looked up once in the session and not again
    // when the object is replaced.
    EXPECT_EQ(1, session.executions(kTriggerQuery));
    EXPECT_EQ(seen[0].object, session.contextValue("01234567"));
    for (const auto& r : second) EXPECT_TRUE(r.raised.empty());

    // Release as the installation's logoff trigger does.
    zel_ora_test::freeAtLogoff(session);
    EXPECT_EQ("", session.end());
    // One release for each statement's engine: the first when the second statement began, the
    // second at logoff.
    EXPECT_EQ(2, gOraTestReleases.load());
}

// A missing trigger is reported but doesn't stop the protocol: the first call still answers 1 and
// gets an object. The second call raises nothing, because the check belongs to the first call.
TEST_F(SessionContext, WithoutTheLogoffTriggerTheFirstStatementRaises20501AndGoesOn) {
    struct Case {
        int triggers;
        std::vector<OCIRaisedError> raised;
    } cases[] = {
        {0, {{29400, "ORA-20501: zelmx.DM_initialize must be called first"}}},
        {1, {}},
    };
    for (const auto& c : cases) {
        OCISessionSettings settings;
        settings.logoffTriggers = c.triggers;
        OCITestSession session(settings);
        OCILobLocator* model = session.makeBlob("model");
        std::vector<Seen> seen;
        auto records = session.runStatement(2, applyLike(model, seen));
        EXPECT_EQ(c.raised, records[0].raised) << c.triggers;
        EXPECT_TRUE(records[1].raised.empty());
        EXPECT_EQ(1, seen[0].first);
        ASSERT_NE(nullptr, seen[0].object);
        EXPECT_EQ(seen[0].object, seen[1].object);
        // Destroying needs the handles of a running call, hence a call of its own. It must come
        // before the end of the session, whose check expects that nothing is left over.
        session.runOneCall([](OCIExtProcContext* ctx, int) {
            ocictx h = handlesOf(ctx);
            EXPECT_EQ(0, destroyContextObject(ctx, h, nullptr));
            return OCIProcedureResult{};
        });
        EXPECT_EQ("", session.end());
    }
}

TEST_F(SessionContext, KeysOfEightBytesAreSharedWithEveryLibraryOfTheSession) {
    OCITestSession session;
    ContextObject* made = nullptr;
    session.runOneCall([&](OCIExtProcContext* c, int) {
        ocictx h = handlesOf(c);
        EXPECT_EQ(1, checkFirstCall(c, h, made));
        void* marker = nullptr;
        EXPECT_EQ(OCI_SUCCESS, getStatementContextPointer(h, marker));
        EXPECT_NE(nullptr, marker);
        // What another library reads with the same eight bytes.
        void* value = nullptr;
        // Of the key only the first eight bytes count, so "0123456789" with length 8 finds the
        // object stored under "01234567". With length 7 the key is a different one, and the value
        // comes back null.
        EXPECT_EQ(OCI_SUCCESS, OCIContextGetValue(h.session, h.err, "0123456789", 8, &value));
        EXPECT_EQ(made, value);
        EXPECT_EQ(OCI_SUCCESS, OCIContextGetValue(h.session, h.err, "0123456", 7, &value));
        EXPECT_EQ(nullptr, value);
        return OCIProcedureResult{};
    });
    session.runOneCall([](OCIExtProcContext* c, int) {
        ocictx h = handlesOf(c);
        EXPECT_EQ(0, destroyContextObject(c, h, nullptr));
        return OCIProcedureResult{};
    });
    EXPECT_EQ("", session.end());
}

// The session holds the object of another build (another magic number,
// layout version or size): every fetch of it raises 20504 and nothing of it
// is read further, freed or replaced.
TEST_F(SessionContext, AnObjectOfAnotherLayoutIsRaisedAndLeftAsItIs) {
    // The stamp this build expects. Each case below changes exactly one of its three fields, so
    // each comparison is shown to refuse on its own.
    const ZELOraContextStamp ours{ZEL_ORA_CONTEXT_MAGIC, ZEL_ORA_CONTEXT_LAYOUT, sizeof(ContextObject)};
    struct Case {
        const char* what;
        ZELOraContextStamp stamp;
    } cases[] = {
        {"magic number", {ours.magic ^ 1u, ours.layoutVersion, ours.size}},
        {"layout version", {ours.magic, ours.layoutVersion + 1, ours.size}},
        {"size", {ours.magic, ours.layoutVersion, ours.size + 8}},
    };
    const std::vector<OCIRaisedError> refused = {{29400, std::string("ORA-20504: ") + ZEL_ORA_FOREIGN_CONTEXT_TEXT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OCITestSession session;
        // Plain bytes stand in for the other build's object. The fill 0x5A and the 64 bytes of
        // reserve make a write into or just behind the object show in the comparison with the copy
        // taken below. The stamp is copied to offset 0, where the check reads it.
        std::vector<unsigned char> foreign(sizeof(ContextObject) + 64, 0x5A);
        std::memcpy(foreign.data(), &c.stamp, sizeof c.stamp);
        const std::vector<unsigned char> before = foreign;
        auto* value = reinterpret_cast<ContextObject*>(foreign.data());
        session.runOneCall([&](OCIExtProcContext* ctx, int) {
            EXPECT_EQ(OCI_SUCCESS, setSessionContextPointer(handlesOf(ctx), value));
            return OCIProcedureResult{};
        });
        OCILobLocator* model = session.makeBlob("model");
        std::vector<Seen> seen;
        auto statement = session.runStatement(2, applyLike(model, seen));
        ASSERT_EQ(2u, seen.size());
        // The second call is refused like the first. A 0 or 1 there would mean that the first call
        // had put an object of its own in place of the foreign one.
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(-1, seen[i].first) << i;
            EXPECT_EQ(nullptr, seen[i].object) << i;
            EXPECT_EQ(refused, statement[i].raised) << i;
        }
        // Freeing is refused in the same way, as it has to fetch the object first: the error is
        // raised and the memory stays untouched.
        EXPECT_EQ(refused, session.runOneCall([](OCIExtProcContext* ctx, int) {
                               memoryFree(ctx);
                               return OCIProcedureResult{};
                           }).raised);
        EXPECT_EQ(static_cast<void*>(value), session.contextValue("01234567"));
        EXPECT_EQ(before, foreign);
        EXPECT_EQ(0, gOraTestReleases.load());
        // The buffer belongs to this pass of the loop and the session holds a mere pointer to it.
        // The value is set to null before the buffer goes, or the end of the session would find a
        // dangling pointer.
        session.runOneCall([&](OCIExtProcContext* ctx, int) {
            EXPECT_EQ(OCI_SUCCESS, setSessionContextPointer(handlesOf(ctx), nullptr));
            return OCIProcedureResult{};
        });
        EXPECT_EQ("", session.end());
    }
}

TEST_F(SessionContext, AnObjectThatCannotBeStoredIsRaisedAndNotLeft) {
    OCITestSession session;
    // The marker's set is the first, the object's the second.
    ociInjectStatus(OCIFunction::contextSetValue, 2, OCI_ERROR);
    // Starts as a non-null pointer that is never followed, so the null checked below proves that
    // checkFirstCall resets it on failure.
    ContextObject* made = reinterpret_cast<ContextObject*>(1);
    OCICallRecord record = session.runOneCall([&](OCIExtProcContext* c, int) {
        ocictx h = handlesOf(c);
        EXPECT_EQ(-1, checkFirstCall(c, h, made));
        return OCIProcedureResult{};
    });
    EXPECT_EQ(nullptr, made);
    ASSERT_EQ(1u, record.raised.size());
    EXPECT_EQ(ociInjectedErrorText(OCIFunction::contextSetValue), record.raised[0].text);
    // The object was made but not stored; it must not be reachable through the session afterwards.
    EXPECT_EQ(nullptr, session.contextValue("01234567"));
}

// The cases follow the steps of the check in order, and each failing step has its own result from
// -1 to -5, so the result tells where the check stopped.
TEST_F(SessionContext, ATriggerCheckThatFailsFreesItsStatementHandle) {
    struct Case {
        OCIFunction function;
        int result;
    } cases[] = {
        {OCIFunction::handleAlloc, -1},  {OCIFunction::stmtPrepare, -2},
        {OCIFunction::defineByPos, -3},  {OCIFunction::stmtExecute, -4},
        {OCIFunction::handleFree, -5},
    };
    for (const auto& c : cases) {
        OCITestSession session;
        ociInjectStatus(c.function, 1, OCI_ERROR);
        OCICallRecord record = session.runOneCall([&](OCIExtProcContext* ctx, int) {
            ocictx h = handlesOf(ctx);
            EXPECT_EQ(c.result, checkLogoffTrigger(ctx, h));
            return OCIProcedureResult{};
        });
        ASSERT_EQ(1u, record.raised.size());
        EXPECT_EQ(ociInjectedErrorText(c.function), record.raised[0].text);
        // Once allocated, the handle must be freed whichever later step fails; in the last case
        // the free itself reports the error and the count must be 0 all the same.
        EXPECT_EQ(0, session.liveStatementHandles()) << c.result;
        // Takes back the injected fault, so that it can't reach into the next case.
        ociClearFaults();
    }
}

TEST_F(SessionContext, TheHeaderCopyTakesTheCheckedHeaderAndBlock) {
    // A stored model with a three-unit name and a two-byte text.
    std::string model(36 + 6 + 22 + 2 + 2, '\0');
    // Writes a number as two bytes, high byte first: 42 becomes 00 2A, and 'a' becomes 00 61.
    auto put16 = [&](std::size_t at, int v) {
        model[at] = static_cast<char>(v >> 8);
        model[at + 1] = static_cast<char>(v & 0xFF);
    };
    model.replace(0, 3, "ZEL");
    put16(8, 4);
    put16(10, 1);
    put16(12, 42);
    // The name has 3 units, which lie at 34, 36 and 38; the unit at 40 stays zero and ends it. The
    // block that begins with "zel" therefore starts at 42, the number written at offset 12.
    put16(32, 3);
    put16(34, 'a');
    put16(36, 'b');
    put16(38, 'c');
    model.replace(42, 3, "zel");
    put16(42 + 6, 16);
    put16(42 + 10, 2);
    put16(42 + 14, 2);
    put16(64, 'x');
    ZELStoredModelView view;
    auto* bytes = reinterpret_cast<const unsigned char*>(model.data());
    // copyHeader works from the view, so the model must have passed this check first.
    ASSERT_EQ(0, zelReadStoredModel(bytes, model.size(), view));
    ContextObject object;
    object.copyHeader(bytes, view);
    // 42 bytes of header and name plus the 22 bytes of the block give 64. The text starting at 64
    // is not copied.
    EXPECT_EQ(64, object.headerLength);
    EXPECT_EQ(0, std::memcmp(object.headerCopy, bytes, 64));
}

}  // namespace zel_ora_context_test
