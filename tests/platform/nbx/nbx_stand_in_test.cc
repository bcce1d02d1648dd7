/*
 * Checks the runtime that hands out locators for large objects, and the driver that calls a
 * function body as a statement would. The Runtime tests create, grow, read and free objects
 * through the sqludf calls, with injected results and short transfers standing in for failures,
 * and with several threads at once. Call counts and injected faults belong to the whole process,
 * so the fixture clears the faults after each test and the counting tests compare with a starting
 * value. The Driver tests pass lambdas as the function body, then compare the record that each
 * call leaves, including any buffer overrun it reports.
 */
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nbx/nbx_driver.h"
#include "platform/nbx/nbx_host.h"
#include "platform/nbx/nbx_udf.h"

namespace nbx_stand_in_test {

// Reads through the host's own call instead of sqludf_length and sqludf_substr, so content checks
// do not lean on the functions being tested. An unreadable locator fails the test without stopping
// it.
std::string readAll(sqludf_locator locator) {
    std::string bytes;
    EXPECT_TRUE(nbxReadLocator(locator, bytes));
    return bytes;
}

class Runtime : public testing::Test {
protected:
    // An injected fault whose call was not reached would otherwise fire in a later test.
    void TearDown() override { nbxClearFaults(); }
};

TEST_F(Runtime, CreatedObjectIsEmptyAndAppendGrowsIt) {
    sqludf_locator loc = 0;
    ASSERT_EQ(0, sqludf_create_locator(NBX_BLOB_TYPE, &loc));
    // Starting at -1 tells a delivered length of 0 from one that was not written.
    int32_t length = -1;
    ASSERT_EQ(0, sqludf_length(&loc, &length));
    EXPECT_EQ(0, length);

    int32_t appended = 0;
    ASSERT_EQ(0, sqludf_append(&loc, reinterpret_cast<const unsigned char*>("abc"), 3, &appended));
    EXPECT_EQ(3, appended);
    ASSERT_EQ(0, sqludf_append(&loc, reinterpret_cast<const unsigned char*>("de"), 2, &appended));
    ASSERT_EQ(0, sqludf_length(&loc, &length));
    EXPECT_EQ(5, length);
    EXPECT_EQ("abcde", readAll(loc));
    // 405 is refused as an object type, with the argument error and not the bad-locator one.
    EXPECT_EQ(NBX_RDS_BAD_ARGUMENT, sqludf_create_locator(405, &loc));
    nbxDropLocator(loc);
}

// Malformed arguments (a start of 0, a negative count) give -1; a well-formed range that leaves
// the object gives -3.
TEST_F(Runtime, SubstrCountsFromOneAndChecksItsRange) {
    sqludf_locator loc = nbxMakeLocator("hello");
    struct Case {
        int32_t start, count;
        int rc;
        const char* bytes;
    };
    // A range fits when start - 1 + count is at most 5, the length of "hello". So 6,0 is the empty
    // range just past the end (5) and passes, while 7,0 and 5,2 both come to 6 and fail.
    const Case cases[] = {
        {1, 5, 0, "hello"}, {2, 3, 0, "ell"}, {5, 1, 0, "o"},   {6, 0, 0, ""},
        {1, 0, 0, ""},      {0, 1, -1, ""},   {1, -1, -1, ""},  {1, 6, -3, ""},
        {5, 2, -3, ""},     {7, 0, -3, ""},
    };
    for (const Case& c : cases) {
        unsigned char buffer[8] = {};
        int32_t copied = -1;
        EXPECT_EQ(c.rc, sqludf_substr(&loc, c.start, c.count, buffer, &copied))
            << c.start << "," << c.count;
        // The copied count is meaningful only on success, and it bounds the string because the
        // bytes come without a terminator.
        if (c.rc == 0) {
            EXPECT_EQ(std::string(c.bytes), std::string(reinterpret_cast<char*>(buffer),
                                                         static_cast<std::size_t>(copied)));
        }
    }
    int32_t copied = 0;
    // The range 1,1 is valid for "hello", so the -1 comes from the null locator here and from the
    // null buffer in the next call.
    EXPECT_EQ(-1, sqludf_substr(nullptr, 1, 1, nullptr, &copied));
    EXPECT_EQ(-1, sqludf_substr(&loc, 1, 1, nullptr, &copied));
    nbxDropLocator(loc);
}

TEST_F(Runtime, AFreedLocatorFailsEverywhereAndIsNeverReused) {
    // Counted relative to the start, since the number of live locators is kept across tests.
    std::size_t live = nbxLiveLocators();
    sqludf_locator loc = nbxMakeLocator("x");
    EXPECT_EQ(live + 1, nbxLiveLocators());
    ASSERT_EQ(0, sqludf_free_locator(&loc));
    EXPECT_EQ(live, nbxLiveLocators());

    int32_t n = 0;
    unsigned char byte = 0;
    EXPECT_EQ(-3, sqludf_length(&loc, &n));
    // Even a read of no bytes checks the locator first, so a count of 0 does not hide that the
    // object is gone.
    EXPECT_EQ(-3, sqludf_substr(&loc, 1, 0, &byte, &n));
    EXPECT_EQ(-3, sqludf_append(&loc, &byte, 1, &n));
    EXPECT_EQ(-3, sqludf_free_locator(&loc));
    std::string bytes;
    EXPECT_FALSE(nbxReadLocator(loc, bytes));

    sqludf_locator next = 0;
    ASSERT_EQ(0, sqludf_create_locator(NBX_BLOB_TYPE, &next));
    // Numbers keep rising after a free. A stale locator therefore cannot come to mean a newer
    // object.
    EXPECT_GT(next, loc);
    nbxDropLocator(next);
}

TEST_F(Runtime, InjectedResultFiresExactlyAtTheChosenCall) {
    sqludf_locator loc = nbxMakeLocator("abc");
    const int codes[] = {-1, -2, -3, -4, 5};
    for (int code : codes) {
        // The 3 counts from this injection, not from the start of the process. Of the four calls
        // below, the first two succeed, the third returns the code, and the fourth works again
        // because the injection fires once.
        nbxInjectResult(NBXRuntimeCall::length, 3, code);
        int32_t length = 0;
        EXPECT_EQ(0, sqludf_length(&loc, &length));
        EXPECT_EQ(0, sqludf_length(&loc, &length));
        // A marker that the failing call must leave alone.
        length = 77;
        EXPECT_EQ(code, sqludf_length(&loc, &length));
        EXPECT_EQ(77, length);   // nothing delivered
        EXPECT_EQ(0, sqludf_length(&loc, &length));
        EXPECT_EQ(3, length);
    }
    // Other functions keep their own counts.
    nbxInjectResult(NBXRuntimeCall::freeLocator, 1, -4);
    int32_t length = 0;
    EXPECT_EQ(0, sqludf_length(&loc, &length));
    // An injected failure does none of the work: the object stays live, so the second free still
    // finds it and returns 0.
    EXPECT_EQ(-4, sqludf_free_locator(&loc));
    EXPECT_EQ(0, sqludf_free_locator(&loc));
}

TEST_F(Runtime, ShortTransfersMoveFewerBytesAndSucceed) {
    sqludf_locator loc = nbxMakeLocator("abcdef");
    // The first substr call moves two bytes fewer than asked: 6 - 2 = 4. It still returns 0, so a
    // caller must look at the copied count.
    nbxInjectShortTransfer(NBXRuntimeCall::substr, 1, 2);
    unsigned char buffer[8] = {};
    int32_t n = 0;
    EXPECT_EQ(0, sqludf_substr(&loc, 1, 6, buffer, &n));
    EXPECT_EQ(4, n);

    // A shortfall larger than the request stops at zero: 2 - 10 gives 0 bytes appended, not a
    // negative count, and the object is unchanged.
    nbxInjectShortTransfer(NBXRuntimeCall::append, 1, 10);
    EXPECT_EQ(0, sqludf_append(&loc, reinterpret_cast<const unsigned char*>("gh"), 2, &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ("abcdef", readAll(loc));
    nbxDropLocator(loc);
}

TEST_F(Runtime, ThreadsGetDistinctLocators) {
    // Sized before the threads start and not resized afterwards, so each thread's reference to its
    // own vector stays valid and no lock is needed.
    std::vector<std::vector<sqludf_locator>> made(4);
    std::vector<std::thread> threads;
    for (auto& mine : made) {
        threads.emplace_back([&mine] {
            for (int i = 0; i < 200; ++i) {
                sqludf_locator loc = 0;
                int32_t n = 0;
                // A failed create or append just leaves the vector short, which the count of 200
                // below reveals on the main thread.
                if (sqludf_create_locator(NBX_BLOB_TYPE, &loc) == 0 &&
                    sqludf_append(&loc, reinterpret_cast<const unsigned char*>("z"), 1, &n) == 0) {
                    mine.push_back(loc);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    // The set folds duplicates: 4 threads of 200 locators reach 800 only if no number was given
    // out twice.
    std::set<sqludf_locator> all;
    for (auto& mine : made) {
        EXPECT_EQ(200u, mine.size());
        for (sqludf_locator loc : mine) {
            all.insert(loc);
            EXPECT_EQ("z", readAll(loc));
            nbxDropLocator(loc);
        }
    }
    EXPECT_EQ(800u, all.size());
}

TEST_F(Runtime, CallsOfEveryThreadAreCountedAndInjectionCountsFromThem) {
    sqludf_locator loc = nbxMakeLocator("abc");
    // Earlier tests have already called sqludf_length, so the check is on the increase: 4 threads
    // of 250 calls make 1000.
    long before = nbxCallCount(NBXRuntimeCall::length);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([loc] {
            for (int i = 0; i < 250; ++i) {
                int32_t length = 0;
                (void)sqludf_length(&loc, &length);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(before + 1000, nbxCallCount(NBXRuntimeCall::length));

    // The calls of finished threads count towards the next injection too.
    nbxInjectResult(NBXRuntimeCall::length, 2, -4);
    int32_t length = 0;
    EXPECT_EQ(0, sqludf_length(&loc, &length));
    EXPECT_EQ(-4, sqludf_length(&loc, &length));
    nbxDropLocator(loc);
}

// Readers that race the free of their locator, and the making of new objects
// that may take over its storage, get either its own bytes or "bad locator".
TEST_F(Runtime, ReadersRacingAFreeNeverSeeAnotherObject) {
    std::atomic<bool> stop{false};
    std::atomic<long> wrong{0};
    std::vector<sqludf_locator> locators;
    // Filled before the readers start and only read while they run, so the vector itself needs no
    // lock.
    for (int i = 0; i < 64; ++i) locators.push_back(nbxMakeLocator("object"));
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            unsigned char buffer[6] = {};
            while (!stop.load()) {
                for (sqludf_locator loc : locators) {
                    int32_t n = 0;
                    int rc = sqludf_substr(&loc, 1, 6, buffer, &n);
                    // A successful read must deliver "object", and a failed one must say -3.
                    // Anything else, including another error code, counts as wrong.
                    if (rc == 0 ? std::memcmp(buffer, "object", 6) != 0 : rc != -3) ++wrong;
                }
            }
        });
    }
    for (sqludf_locator loc : locators) {
        EXPECT_EQ(0, sqludf_free_locator(&loc));
        // "OTHERS" has the same six bytes of length as "object", so a reader that was handed
        // reused storage would succeed with different text instead of failing on the range.
        nbxDropLocator(nbxMakeLocator("OTHERS"));
    }
    stop = true;
    // Joining first makes the count final and ends the use of the locals that the readers hold by
    // reference.
    for (auto& t : readers) t.join();
    EXPECT_EQ(0, wrong.load());
}

// Readers of an object that another thread keeps appending to (its storage
// replaced by larger copies as it grows) always see a prefix of what was
// appended: the length they get, then exactly those bytes.
TEST_F(Runtime, ReadersOfAGrowingObjectSeeWhatWasAppended) {
    sqludf_locator loc = 0;
    ASSERT_EQ(0, sqludf_create_locator(NBX_BLOB_TYPE, &loc));
    // The expected byte depends only on its position: 3, 10, 17 and so on, modulo 256. As 7 is
    // odd, the pattern repeats only after 256 bytes, so misplaced or stale bytes are likely to
    // show.
    auto byteAt = [](std::size_t i) { return static_cast<unsigned char>(i * 7 + 3); };
    constexpr int kAppends = 2000;
    std::atomic<bool> stop{false};
    std::atomic<long> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            std::vector<unsigned char> buffer;
            while (!stop.load()) {
                int32_t length = 0, copied = 0;
                if (sqludf_length(&loc, &length) != 0) ++wrong;
                // The extra byte keeps data() from being null while the object is still empty,
                // since a null buffer is refused with -1 even though the range 1,0 is valid.
                buffer.assign(static_cast<std::size_t>(length) + 1, 0);
                // The object may have grown since its length was read. The range still fits
                // because it only grows, and exactly the requested number of bytes must come back.
                if (sqludf_substr(&loc, 1, length, buffer.data(), &copied) != 0 || copied != length) ++wrong;
                for (int32_t i = 0; i < copied; ++i)
                    if (buffer[static_cast<std::size_t>(i)] != byteAt(static_cast<std::size_t>(i))) ++wrong;
            }
        });
    }
    std::size_t total = 0;
    for (int k = 0; k < kAppends; ++k) {
        unsigned char piece[37];
        // Continues the pattern from the bytes already appended. Pieces of 37 bytes do not line up
        // with its period of 256, and 2000 of them make 74000 bytes.
        for (std::size_t i = 0; i < sizeof piece; ++i) piece[i] = byteAt(total + i);
        int32_t appended = 0;
        ASSERT_EQ(0, sqludf_append(&loc, piece, static_cast<int32_t>(sizeof piece), &appended));
        total += sizeof piece;
    }
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(total, readAll(loc).size());
    nbxDropLocator(loc);
}

// ---- statement driver --------------------------------------------------------------

TEST(Driver, ScratchpadIsZeroedOnceAndPassedUnchanged) {
    NBXCallFrame frame;
    NBXStatementPlan plan;
    // Three normal calls between a first and a final one make five records, hence the five
    // indicator pairs on the next line.
    plan.normalCalls = 3;
    plan.nullIndicators = {{0, 0}, {-1, 0}, {0, 0}, {0, -1}, {-1, -1}};
    std::vector<int32_t> seen;
    std::vector<std::string> states;
    std::vector<std::vector<sqludf_nullind>> indicators;
    auto records = nbxRunStatement(frame, plan,
        [&](NBXCallFrame& f, const sqludf_nullind* ind, sqludf_call_type type, int) {
            int32_t counter;
            // Copied out with memcpy because the scratchpad is raw bytes, with no promise here
            // that it is aligned for an int32_t.
            std::memcpy(&counter, f.scratchpad()->data, sizeof counter);
            seen.push_back(counter);
            bool allZero = true;
            for (std::size_t i = sizeof counter; i < NBX_SCRATCHPAD_CAPACITY; ++i) {
                allZero = allZero && f.scratchpad()->data[i] == 0;
            }
            EXPECT_TRUE(allZero);
            // The new count goes back into the scratchpad, and finding it there in the next call
            // is what proves that the bytes were carried over.
            ++counter;
            std::memcpy(f.scratchpad()->data, &counter, sizeof counter);
            // Taken before the junk is written below, so "00000|" shows that the driver reset both
            // the state and the message for this call.
            states.push_back(std::string(f.sqlstate()) + "|" + f.message());
            indicators.push_back({ind[0], ind[1]});
            // Leave junk for the next call to find cleared.
            std::strcpy(f.sqlstate(), "38900");
            std::strcpy(f.message(), "junk");
            f.resultIndicator = type == NBX_FINAL_CALL ? 0 : -1;
        });
    ASSERT_EQ(5u, records.size());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), seen);
    EXPECT_EQ(std::vector<std::string>(5, "00000|"), states);
    EXPECT_EQ(plan.nullIndicators, indicators);
    EXPECT_EQ(NBX_FIRST_CALL, records[0].callType);
    EXPECT_EQ(NBX_NORMAL_CALL, records[2].callType);
    EXPECT_EQ(NBX_FINAL_CALL, records[4].callType);
    // The record keeps what this call wrote, although the next call finds those buffers reset.
    EXPECT_EQ("38900", records[1].sqlstate);
    EXPECT_EQ("junk", records[1].message);
    for (const auto& r : records) EXPECT_EQ("", r.fault);

    // A second statement starts from a zeroed scratchpad again.
    seen.clear();
    // The same frame ended the first statement with a count of 5, so starting at 0 shows that the
    // driver cleared it. The default plan makes two calls.
    nbxRunStatement(frame, NBXStatementPlan{}, [&](NBXCallFrame& f, const sqludf_nullind*,
                                                   sqludf_call_type, int) {
        int32_t counter;
        std::memcpy(&counter, f.scratchpad()->data, sizeof counter);
        seen.push_back(counter);
        ++counter;
        std::memcpy(f.scratchpad()->data, &counter, sizeof counter);
    });
    EXPECT_EQ((std::vector<int32_t>{0, 1}), seen);
}

TEST(Driver, OneByteWrittenPastAnyBufferIsCaught) {
    struct Case {
        const char* name;
        void (*write)(NBXCallFrame&);
        const char* fault;
    };
    // Most rows write the byte at index size, the first one outside. Two rows stay inside their
    // buffer but break its form: four characters of SQLSTATE, and a message filled to the end with
    // no terminator.
    const Case cases[] = {
        {"result", [](NBXCallFrame& f) { f.result()[f.resultSize()] = 'x'; },
         "text result written past its end"},
        {"value", [](NBXCallFrame& f) { f.lobResult()->data[f.resultSize()] = 'x'; },
         "value result written past its capacity"},
        {"sqlstate", [](NBXCallFrame& f) { f.sqlstate()[NBX_SQLSTATE_SIZE] = 1; },
         "SQLSTATE written past its end"},
        {"short sqlstate", [](NBXCallFrame& f) { std::strcpy(f.sqlstate(), "0123"); },
         "SQLSTATE not five characters and a terminator"},
        {"message", [](NBXCallFrame& f) { f.message()[NBX_MESSAGE_TEXT_SIZE] = 'x'; },
         "message text written past its end"},
        {"unterminated", [](NBXCallFrame& f) { std::memset(f.message(), 'm', NBX_MESSAGE_TEXT_SIZE); },
         "message text without terminator"},
        {"scratchpad", [](NBXCallFrame& f) { f.scratchpad()->data[100] = 1; },
         "scratchpad written past its declared size"},
    };
    for (const Case& c : cases) {
        // A new frame per row keeps one row's damage out of the next. With a scratchpad declared
        // as 100 bytes, 0 to 99 are valid and 100 is the first one past.
        NBXCallFrame frame(NBX_MODEL_TYPE_SIZE, 100);
        NBXCallRecord record = nbxRunOneCall(
            frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind*, sqludf_call_type, int) {
                // Leaves the text result properly terminated, so the fault reported can only come
                // from the write under test.
                f.result()[0] = '\0';
                c.write(f);
            });
        EXPECT_EQ(c.fault, record.fault) << c.name;
    }
    // Writing the whole of every buffer, terminators included, is fine.
    NBXCallFrame frame(NBX_MODEL_TYPE_SIZE, 100);
    NBXCallRecord record = nbxRunOneCall(
        frame, {0}, [](NBXCallFrame& f, const sqludf_nullind*, sqludf_call_type, int) {
            std::memset(f.result(), 'r', f.resultSize() - 1);
            f.result()[f.resultSize() - 1] = '\0';
            // The value result carries its own length and needs no terminator, so it may fill its
            // whole size, unlike the text result above.
            std::memset(f.lobResult()->data, 'v', f.resultSize());
            std::memset(f.message(), 'm', NBX_MESSAGE_TEXT_LEN);
            std::memset(f.scratchpad()->data, 's', 100);
            f.resultIndicator = 0;
        });
    EXPECT_EQ("", record.fault);
    EXPECT_EQ(std::string(NBX_MODEL_TYPE_LEN, 'r'), record.result);
    EXPECT_EQ(std::string(NBX_MESSAGE_TEXT_LEN, 'm'), record.message);
    EXPECT_EQ(std::string(NBX_MODEL_TYPE_SIZE, 'v'), frame.lobResultValue().bytes());
}

TEST(Driver, ResultIndicatorLeftUnsetIsSeen) {
    NBXCallFrame frame;
    NBXCallRecord record = nbxRunOneCall(
        frame, {0}, [](NBXCallFrame&, const sqludf_nullind*, sqludf_call_type, int) {});
    // The driver presets -2, which differs from both 0 and -1, so a body that forgets the
    // indicator can be told from one that set it.
    EXPECT_EQ(-2, record.resultIndicator);
    // The length is preset to the full capacity, so a body that does not set it returns the whole
    // buffer.
    EXPECT_EQ(NBX_APPLY_RESULT_SIZE, static_cast<std::size_t>(frame.lobResult()->length));
}

}  // namespace nbx_stand_in_test
