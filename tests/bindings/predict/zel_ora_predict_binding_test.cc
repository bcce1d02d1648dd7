// The Oracle value-prediction binding over an engine table of this program:
// test engines in the RBF and neural slots show the dispatch, a failed open,
// warnings and the frees for every engine kind.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bindings/predict/zel_predict_engines.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "libs/oraappdata/oraappdata.h"
#include "oracle/zel_ora_apply.h"
#include "tests/bindings/predict/zel_orapredict_test_util.h"
#include "stored/zel_stored_model.h"

namespace zel_ora_predict_binding_test {

using zel_ora_test::freeAtLogoff;
using zel_ora_test::OraTest;

// opened rises at an open and falls at a release, so zero means that no handle is left over. frees
// only rises between two resets, so it also shows a repeated free.
struct Counts {
    std::atomic<int> opened{0};   // handles open now
    std::atomic<int> frees{0};    // frees of a handle
};
// One set of counters for each test engine. The address of gRbf also serves as the mark by which
// fetch tells an RBF handle from a neural one.
Counts gRbf;
Counts gNeural;

// The handle carries its own result: fetch gives out a pointer into it, which the next fetch
// overwrites and release ends.
struct Handle {
    Counts* counts;
    ZELModelPredictedValue result;
};

// The model text as narrow text (its UTF-16BE units' low bytes).
std::string narrow(const void* text, long bytes) {
    // bytes counts bytes, not units. The loop starts at index 1 and steps by 2, so the bytes 00 3C
    // 00 50 give "<P".
    std::string out;
    const auto* b = static_cast<const unsigned char*>(text);
    for (long i = 1; i < bytes; i += 2) out += static_cast<char>(b[i]);
    return out;
}

// RBF: an open of a text holding "odd-regions" fails after building half a
// handle; fetch gives the row's length and region 7.
short rbfOpen(const void* text, long bytes, int, const char*, ZELLangContext*, void** handle) {
    *handle = new Handle{&gRbf, {}};
    // Counted before the text is looked at, so the handle of a failed open counts as open until
    // the caller releases it.
    ++gRbf.opened;
    if (narrow(text, bytes).find("odd-regions") != std::string::npos) {
        return ZELMsg::exception(ZEL_STATUS_ERROR, ZEL_KERNEL, 7506, "odd-regions");
    }
    return 0;
}

// Neural: the row "warn" gives a warning; the value is half the row's length.
short neuralOpen(const void*, long, int, const char*, ZELLangContext*, void** handle) {
    *handle = new Handle{&gNeural, {}};
    ++gNeural.opened;
    return 0;
}

short fetch(void* handle, const char* row, ZELModelPredictedValue** result) {
    auto* h = static_cast<Handle*>(handle);
    const bool rbf = h->counts == &gRbf;
    // Starting from a new value keeps the flags and the region of the former row out of this one.
    h->result = ZELModelPredictedValue();
    // "abc" gives 3 for RBF, and "warn" gives 4 / 2.0 = 2 for neural. The divisor is a double, so
    // an odd length keeps its half.
    h->result.predictedValue = rbf ? static_cast<double>(std::strlen(row)) : std::strlen(row) / 2.0;
    h->result.predictedValueSet = 1;
    if (rbf) {
        h->result.regionId = 7;
        h->result.regionIdSet = 1;
    }
    *result = &h->result;
    // The result is already filled and handed out here, so a row with a warning still has its
    // value.
    if (!rbf && std::strcmp(row, "warn") == 0) {
        return ZELMsg::exception(ZEL_STATUS_WARNING, ZEL_KERNEL, 7506, "warned");
    }
    return 0;
}

// A null handle succeeds without being counted. The counters are reached through the handle, so
// they are updated before the delete.
short release(void* handle) {
    if (handle == nullptr) return 0;
    auto* h = static_cast<Handle*>(handle);
    --h->counts->opened;
    ++h->counts->frees;
    delete h;
    return 0;
}

const ZELPredictEngine kRbf{rbfOpen, fetch, release};
const ZELPredictEngine kNeural{neuralOpen, fetch, release};

// A stored model of a kind with a text.
std::string storedModel(int16_t kind, const std::string& text) {
    // Each char becomes one UTF-16 unit, which is right for the ASCII texts used in these tests.
    std::u16string units(text.begin(), text.end());
    const std::u16string name = u"m";
    size_t length = 0;
    // The new array belongs to the caller. It is copied by its length, as the UTF-16 text holds
    // zero bytes, and then deleted.
    unsigned char* bytes = zelNewStoredModel(kind, 0, name.data(), name.size(), units.data(),
                                             units.size(), length);
    std::string model(reinterpret_cast<char*>(bytes), length);
    delete[] bytes;
    return model;
}

OCIProcedureResult applyRow(OCIExtProcContext* c, OCILobLocator* model, const char* row) {
    // -5 is neither 0 nor -1, the two indicators the tests expect, so a call that leaves the
    // indicator unset is noticed.
    OCIInd indicator = -5;
    int length = -5;
    char* text = zelApplyAnyModel(c, model, 0, nullptr, row, static_cast<int>(std::strlen(row)), 0,
                                  &indicator, &length, "DM_applyRegModel");
    return OCIProcedureResult{OCIProcedureResult::Kind::text, text, length, indicator};
}

class OraPredictBinding : public OraTest {
protected:
    void SetUp() override {
        OraTest::SetUp();
        // Only frees is reset. opened must already be back at zero, because TearDown of the test
        // before demands it.
        gRbf.frees = 0;
        gNeural.frees = 0;
    }
    void TearDown() override {
        EXPECT_EQ(0, gRbf.opened.load());
        EXPECT_EQ(0, gNeural.opened.load());
        OraTest::TearDown();
    }
    static std::vector<OCICallRecord> run(OCITestSession& session, const std::string& model,
                                          const std::vector<const char*>& rows) {
        // One locator serves all rows, and the rows are the calls of a single statement.
        OCILobLocator* blob = session.makeBlob(model);
        return session.runStatement(static_cast<int>(rows.size()), [&](OCIExtProcContext* c, int i) {
            return applyRow(c, blob, rows[i]);
        });
    }
};

TEST_F(OraPredictBinding, AnRbfModelGivesItsRegion) {
    OCITestSession session;
    freeAtLogoff(session);
    const auto records = run(session, storedModel(16, "<PMML/>"), {"abc", "abcdef"});
    // The value is the row's length, so 3 and 6 show that each row reached fetch with its own
    // text.
    EXPECT_EQ("<predVal>3</predVal><RegionID>7</RegionID>", records[0].text);
    EXPECT_EQ("<predVal>6</predVal><RegionID>7</RegionID>", records[1].text);
    EXPECT_EQ(16, orapredicttest::sessionObject(session)->modelKind);
    EXPECT_EQ("", session.end());
    EXPECT_EQ(1, gRbf.frees.load());
}

TEST_F(OraPredictBinding, AFailedOpenLeavesNoHandleAndLaterRowsReport20007) {
    OCITestSession session;
    freeAtLogoff(session);
    const auto records = run(session, storedModel(16, "<PMML odd-regions/>"), {"a", "b", "c"});
    ASSERT_EQ(1u, records[0].raised.size());
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(0u, records[0].raised[0].text.rfind("ORA-20001: ", 0)) << records[0].raised[0].text;
    EXPECT_NE(std::string::npos, records[0].raised[0].text.find("7506"));
    // The half-built handle went at once; no later row reaches it.
    EXPECT_EQ(1, gRbf.frees.load());
    EXPECT_EQ(nullptr, orapredicttest::sessionObject(session)->rbfHandle);
    for (int i : {1, 2}) {
        ASSERT_EQ(1u, records[i].raised.size()) << i;
        EXPECT_EQ(0u, records[i].raised[0].text.rfind("ORA-20007: ", 0)) << records[i].raised[0].text;
        EXPECT_EQ(-1, records[i].indicator);
    }
    EXPECT_EQ("", session.end());
    // Still one after logoff: the handle released at the failed open is not released a second
    // time.
    EXPECT_EQ(1, gRbf.frees.load());
}

TEST_F(OraPredictBinding, AWarningOnEveryRowIsKeptOnceAndEveryRowReturns) {
    OCITestSession session;
    freeAtLogoff(session);
    // Kind 18 leads to the neural engine. "warn" has four characters, so its value is 2, and the
    // missing RegionID shows that no region was set.
    const auto records = run(session, storedModel(18, "<PMML/>"), {"warn", "warn", "warn"});
    for (const OCICallRecord& r : records) {
        EXPECT_TRUE(r.raised.empty());
        EXPECT_EQ("<predVal>2</predVal>", r.text);
    }
    // The warning stays in the session object as a code and a flag. It is not raised, so the
    // statement goes on.
    EXPECT_STREQ("20002", orapredicttest::sessionObject(session)->sqlCode);
    EXPECT_EQ(1, orapredicttest::sessionObject(session)->warningIssued);
    EXPECT_EQ("", session.end());
}

TEST_F(OraPredictBinding, KindsWithoutAnEngineAreAnotherFamily) {
    // The first row reports the wrong family with 20005. No engine was opened, so the second row
    // reports 20007.
    for (int16_t kind : {24, 4, 10}) {   // the regression slot of this table is empty
        OCITestSession session;
        freeAtLogoff(session);
        const auto records = run(session, storedModel(kind, "<PMML/>"), {"a", "b"});
        ASSERT_EQ(1u, records[0].raised.size()) << kind;
        EXPECT_EQ(0u, records[0].raised[0].text.rfind("ORA-20005: ", 0)) << records[0].raised[0].text;
        ASSERT_EQ(1u, records[1].raised.size()) << kind;
        EXPECT_EQ(0u, records[1].raised[0].text.rfind("ORA-20007: ", 0)) << records[1].raised[0].text;
        EXPECT_EQ("", session.end());
    }
}

TEST_F(OraPredictBinding, MemoryFreeOfTheApplicationDataLibraryFreesTheEngineOnce) {
    OCITestSession session;
    // freeAtLogoff is not called yet, so the engine stays open after the statement and memoryFree
    // is what has to release it.
    run(session, storedModel(16, "<PMML/>"), {"a"});
    EXPECT_EQ(1, gRbf.opened.load());
    // The second round finds the engine already gone, and the count stays at 1.
    for (int i = 0; i < 2; ++i) {
        session.runOneCall([](OCIExtProcContext* c, int) {
            memoryFree(c);
            return OCIProcedureResult{};
        });
        EXPECT_EQ(1, gRbf.frees.load()) << i;
    }
    // A new statement's first call frees the engine of the one before.
    run(session, storedModel(18, "<PMML/>"), {"a"});
    run(session, storedModel(18, "<PMML/>"), {"a"});
    EXPECT_EQ(1, gNeural.frees.load());
    // Called only now, so that logoff releases the engine of the last statement and brings the
    // neural count to 2.
    freeAtLogoff(session);
    EXPECT_EQ("", session.end());
    EXPECT_EQ(2, gNeural.frees.load());
}

TEST(OraResultElements, ReadersTakeAnElementOutOfAResultString) {
    struct Case {
        const char* text;
        const char* element;
        const char* content;   // zelModelGetResultElemStr
        int realMissing;       // zelModelGetResultElemDouble's notFound
        double real;
        int intMissing;        // zelModelGetResultElemInt's notFound
        int32_t integer;
    } cases[] = {
        {"<predVal>11.5</predVal>", "predVal", "11.5", 0, 11.5, 0, 11},
        {"<predVal>x</predVal>", "predVal", "x", 1, 0.0, 0, 0},
        {"<predVal/>", "predVal", "", 1, 0.0, 1, 0},
        {"<predVal></predVal>", "predVal", "", 1, 0.0, 0, 0},
        {"<RegionID>-99999999999</RegionID>", "RegionID", "-99999999999", 0, -99999999999.0, 0,
         INT32_MIN},
        {"<Score1>1</Score1>", "predVal", "", 1, 0.0, 1, 0},
    };
    // The number readers differ on bad content: for "x" the double reader reports the value as
    // missing, while the integer reader gives 0 as found. The integer reader also cuts 11.5 to 11
    // and holds -99999999999 at INT32_MIN.
    for (const Case& c : cases) {
        const int length = static_cast<int>(std::strlen(c.text));
        // Without a buffer the reader returns a new array that the caller must delete. With a
        // buffer it fills and returns that one.
        std::unique_ptr<char[]> content(zelModelGetResultElemStr(c.element, c.text, length, nullptr));
        EXPECT_STREQ(c.content, content.get()) << c.text;
        char buffer[64];
        EXPECT_EQ(buffer, zelModelGetResultElemStr(c.element, c.text, length, buffer));
        EXPECT_STREQ(c.content, buffer) << c.text;
        int missing = -1;
        EXPECT_EQ(c.real, zelModelGetResultElemDouble(c.element, c.text, length, missing)) << c.text;
        EXPECT_EQ(c.realMissing, missing) << c.text;
        EXPECT_EQ(c.integer, zelModelGetResultElemInt(c.element, c.text, length, missing)) << c.text;
        EXPECT_EQ(c.intMissing, missing) << c.text;
    }
    // Nothing past the given length is read.
    int missing = -1;
    // The ten characters are exactly "<RegionID>", so the 12 lies outside: the element counts as
    // found, with the value 0.
    EXPECT_EQ(0, zelModelGetResultElemInt("RegionID", "<RegionID>12</RegionID>", 10, missing));
    EXPECT_EQ(0, missing);
}

}  // namespace zel_ora_predict_binding_test

// This program's engine table: the test engines, no regression engine.
const ZELPredictEngines& zelPredictEngines() {
    namespace t = zel_ora_predict_binding_test;
    // The RBF engine is in the first slot and the neural engine in the second. The null slots are
    // what the test of kinds without an engine relies on.
    static const ZELPredictEngines engines{&t::kRbf, &t::kNeural, nullptr, nullptr, nullptr, nullptr};
    return engines;
}
