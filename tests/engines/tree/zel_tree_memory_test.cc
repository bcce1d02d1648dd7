/*
 * These tests drive the process-wide memory account through charges, arrays, matrices and
 * dictionaries. A charge is refused with message 8505 when the total would exceed limit times
 * relaxation, while passing the plain limit gives a warning a single time. The tests compare
 * against the account as it stands at their start, since other objects are counted too. After
 * refused constructions, a failed growth and concurrent use, the account has to return to its
 * earlier value.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engines/tree/zel_tree_arrays.h"
#include "engines/tree/zel_tree_dictionary.h"
#include "engines/tree/zel_tree_split.h"
#include "tests/engines/tree/zel_tree_test_util.h"
#include "tests/kernel/data/zel_data_test_util.h"

namespace zel_tree_memory_test {

TEST(TreeMemory, HardCheckPassesAtLimitTimesRelaxationAndFailsOneByteAbove) {
    MessageLog log;
    MemorySettingsGuard guard;
    int64_t base = memoryInUse();
    ASSERT_GT(base, 0);  // the weights and the name dictionary are counted at load
    treeSettings().memory.memoryLimit = 2 * base;
    treeSettings().memory.relaxation = 1.5f;  // allowed: exactly 3 × base
    {
        TreeMemoryCharge exact(2 * base);
        EXPECT_EQ(3 * base, memoryInUse());
        // One byte over 3 × base is refused, and the refused byte must not stay in the account.
        // The message carries the plain limit and the total that was asked for, 3 × base + 1.
        EXPECT_EQ(-2, stopStatusOf([] { TreeMemoryCharge more(1); }));
        EXPECT_EQ(3 * base, memoryInUse());
        auto entries = log.take();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(8505, entries[0].number);
        EXPECT_EQ("(E)", entries[0].tag);
        EXPECT_EQ(ZELString::fromInt(static_cast<long>(2 * base)), ZELMsg::getLastMessageArg1());
        EXPECT_EQ(ZELString::fromInt(static_cast<long>(3 * base + 1)), ZELMsg::getLastMessageArg2());
    }
    // The charge of 2 × base ended with its scope, which returned it.
    EXPECT_EQ(base, memoryInUse());
}

TEST(TreeMemory, RelaxationBelowOneFailsTheHardCheckBeforeTheWarningLimit) {
    MessageLog log;
    MemorySettingsGuard guard;
    int64_t base = memoryInUse();
    treeSettings().memory.memoryLimit = base + 10;  // allowed: (base + 10) / 2 < base
    treeSettings().memory.relaxation = 0.5f;
    EXPECT_EQ(-2, stopStatusOf([] { BoundedArray<int> a(1, 0); }));
    // The two checks are independent: the hard one uses half of the limit here, the warning the
    // whole of it, and base is still 10 bytes short of that.
    EXPECT_FALSE(memoryLimitWarning());  // in use is still below the limit
    EXPECT_EQ((std::vector<long>{8505}), log.takeNumbers());
    EXPECT_EQ(base, memoryInUse());
}

TEST(TreeMemory, WarningComesOncePerProcess) {
    MessageLog log;
    MemorySettingsGuard guard;
    // The flag outlives a test, so it is cleared here; a warning given earlier in the process
    // would otherwise suppress the one expected below.
    treeSettings().memory.warned = false;
    treeSettings().memory.memoryLimit = memoryInUse() - 1;
    EXPECT_TRUE(memoryLimitWarning());
    EXPECT_FALSE(memoryLimitWarning());
    auto entries = log.take();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(8601, entries[0].number);
    EXPECT_EQ("(W)", entries[0].tag);
}

TEST(TreeMemory, LimitZeroFailsTheFirstCountedAllocation) {
    MessageLog log;
    MemorySettingsGuard guard;
    int64_t base = memoryInUse();
    treeSettings().memory.memoryLimit = 0;  // "-buf 0"
    EXPECT_EQ(-2, stopStatusOf([] { Matrix m(1, 1); }));
    // The check also fails without a new allocation, because what is already in use exceeds a
    // limit of 0.
    EXPECT_EQ(-2, stopStatusOf([] { checkMemoryLimit(); }));
    EXPECT_EQ(base, memoryInUse());
}

// Members are built in the order of declaration, so the first three are already charged when the
// last one is refused. Unwinding destroys them in reverse, and that must return their charges;
// moving the large array to the front would test nothing.
struct Nested {
    BoundedArray<int> small{100, 0};
    Matrix matrix{10, 10};
    ValueDictionary dictionary{50, 0.8f};
    BoundedArray<double> huge{1 << 26, 0.0};  // 256 MiB counted: over the budget
};

TEST(TreeMemory, StopFromInsideNestedObjectsLeavesTheAccountUnchanged) {
    MessageLog log;
    MemorySettingsGuard guard;
    treeSettings().memory.memoryLimit = 67108864;
    treeSettings().memory.relaxation = 1.2f;
    int64_t base = memoryInUse();
    EXPECT_EQ(-2, stopStatusOf([] { Nested n; }));
    EXPECT_EQ(base, memoryInUse());

    // A growth that fails leaves the array as it was.
    BoundedArray<int> array(20, 7);
    array.setSize(20);
    int64_t before = memoryInUse();
    // Lowered after the array exists, so that its growth is the step that fails and not its
    // construction.
    treeSettings().memory.memoryLimit = 0;
    EXPECT_EQ(-2, stopStatusOf([&] { array.grow(1); }));
    EXPECT_EQ(20, array.capacity());
    EXPECT_EQ(before, memoryInUse());
}

TEST(TreeMemory, ConcurrentThreadsEndAtTheStartingValue) {
    int64_t base = memoryInUse();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 300; ++i) {
                // Capacities run from 0 to 6 and 50 values follow, so every round also grows the
                // array and changes its charge repeatedly.
                BoundedArray<int> array(i % 7, 0);
                for (int k = 0; k < 50; ++k) array.append(k);
                ValueDictionary dictionary(4, 0.8f);
                for (int k = 0; k < 20; ++k) dictionary.lookupOrAdd(std::to_string(k + t), false);
                TreeAttribute attribute("X", FEATURE_CONTINUOUS);
                SplitCondition condition(&attribute, 1.0f, 0.0);
                Matrix matrix(3, 3);
            }
        });
    }
    // The account is read after the joins, when the threads' objects are gone. An update lost
    // between two threads would leave a lasting difference.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(base, memoryInUse());
}

}  // namespace zel_tree_memory_test
