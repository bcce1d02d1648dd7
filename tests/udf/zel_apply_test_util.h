// Statements of the NBX apply functions for tests: a stored model and rows
// as locators (or values), run through the stand-in's statement driver, and
// the result getters applied to each result string.
#ifndef ZEL_APPLY_TEST_UTIL_H
#define ZEL_APPLY_TEST_UTIL_H

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nbx/nbx_driver.h"
#include "platform/nbx/nbx_host.h"

using ApplyLocatorFn = void (*)(const sqludf_locator*, const sqludf_locator*, char*,
                                const sqludf_nullind*, const sqludf_nullind*, sqludf_nullind*,
                                char*, const char*, const char*, char*, sqludf_scratchpad*,
                                const sqludf_call_type*, const sqludf_dbinfo*);
using ApplyValueFn = void (*)(const sqludf_lob*, const sqludf_lob*, char*, const sqludf_nullind*,
                              const sqludf_nullind*, sqludf_nullind*, char*, const char*,
                              const char*, char*, sqludf_scratchpad*, const sqludf_call_type*,
                              const sqludf_dbinfo*);

struct ApplyStatement {
    // The stored model of each call; a call past the end uses the last.
    std::vector<std::string> models;
    // The row of each scoring call: rows[0] goes with the first call.
    std::vector<std::string> rows;
    // Null indicators (model, row) per call index, the final call included.
    std::vector<std::vector<sqludf_nullind>> nulls;
    // Called before each call with its index (0 first, rows.size() final).
    std::function<void(int)> beforeCall;
    // Called after each call with the frame (scratchpad checks).
    std::function<void(int, NBXCallFrame&)> afterCall;
};

// Runs the statement with model and row passed as locators; every locator
// made is dropped afterwards.
inline std::vector<NBXCallRecord> runApply(ApplyLocatorFn apply, const ApplyStatement& s) {
    std::vector<sqludf_locator> models, rows;
    for (const std::string& m : s.models) models.push_back(nbxMakeLocator(m));
    for (const std::string& r : s.rows) rows.push_back(nbxMakeLocator(r));
    sqludf_locator empty = nbxMakeLocator("");
    NBXCallFrame frame;
    NBXStatementPlan plan;
    plan.normalCalls = static_cast<int>(s.rows.size()) - 1;
    plan.nullIndicators = s.nulls;
    auto records = nbxRunStatement(frame, plan, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                    sqludf_call_type type, int i) {
        if (s.beforeCall) s.beforeCall(i);
        size_t at = static_cast<size_t>(i);
        const sqludf_locator* model = &models[std::min(at, models.size() - 1)];
        const sqludf_locator* row = at < rows.size() ? &rows[at] : &empty;
        apply(model, row, f.result(), &ind[0], &ind[1], &f.resultIndicator, f.sqlstate(),
              f.functionName, f.specificName, f.message(), f.scratchpad(), &type, f.dbinfo());
        if (s.afterCall) s.afterCall(i, f);
    });
    for (sqludf_locator l : models) nbxDropLocator(l);
    for (sqludf_locator l : rows) nbxDropLocator(l);
    nbxDropLocator(empty);
    return records;
}

// The same with model and row passed as values, each with exactly its
// length as capacity (so that reading past it is seen by the sanitizers).
inline std::vector<NBXCallRecord> runApplyF(ApplyValueFn apply, const ApplyStatement& s) {
    std::vector<NBXLobValue> models, rows;
    for (const std::string& m : s.models) models.emplace_back(m);
    for (const std::string& r : s.rows) rows.emplace_back(r);
    NBXLobValue empty("");
    NBXCallFrame frame;
    NBXStatementPlan plan;
    plan.normalCalls = static_cast<int>(s.rows.size()) - 1;
    plan.nullIndicators = s.nulls;
    return nbxRunStatement(frame, plan, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                            sqludf_call_type type, int i) {
        if (s.beforeCall) s.beforeCall(i);
        size_t at = static_cast<size_t>(i);
        sqludf_lob* model = models[std::min(at, models.size() - 1)].get();
        sqludf_lob* row = at < rows.size() ? rows[at].get() : empty.get();
        apply(model, row, f.result(), &ind[0], &ind[1], &f.resultIndicator, f.sqlstate(),
              f.functionName, f.specificName, f.message(), f.scratchpad(), &type, f.dbinfo());
        if (s.afterCall) s.afterCall(i, f);
    });
}

// The records of a statement of three rows whose open failed: a null
// result with 38900 on the first call, 38905 with a null result on the two
// later rows (no engine reached), and a final call without a fault. Call it
// under ASSERT_NO_FATAL_FAILURE.
inline void expectFailedOpenStatement(const std::vector<NBXCallRecord>& records) {
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ(NBX_NULL, records[0].resultIndicator);
    EXPECT_EQ("38900", records[0].sqlstate) << records[0].message;
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ("38905", records[i].sqlstate) << i;
        EXPECT_EQ(NBX_NULL, records[i].resultIndicator) << i;
    }
    EXPECT_EQ("", records[3].fault);
}

// Runs each of count statements alone (run(s), s from 0), then on eight
// threads at once, thread t running statement t % count: every thread must
// give the lone run's results and SQLSTATEs. The lone runs go to *alone.
inline void expectSameOnEightThreads(size_t count, const std::function<std::vector<NBXCallRecord>(size_t)>& run,
                                     std::vector<std::vector<NBXCallRecord>>* alone = nullptr) {
    std::vector<std::vector<NBXCallRecord>> expected;
    for (size_t s = 0; s < count; ++s) expected.push_back(run(s));
    if (alone != nullptr) *alone = expected;
    std::vector<std::vector<NBXCallRecord>> got(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t) threads.emplace_back([&, t] { got[t] = run(t % count); });
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < 8; ++t) {
        const auto& want = expected[t % count];
        ASSERT_EQ(want.size(), got[t].size()) << t;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(want[i].result, got[t][i].result) << t << " " << i;
            EXPECT_EQ(want[i].sqlstate, got[t][i].sqlstate) << t << " " << i;
        }
    }
}

#endif
