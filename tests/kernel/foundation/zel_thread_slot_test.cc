// Per-thread objects of a ZELThreadSlot: one per thread, freed when the thread
// ends, and those of threads still alive freed when the slot goes (the library
// unloads), never twice.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "kernel/foundation/zel_thread_slot.h"

namespace zel_thread_slot_test {

std::atomic<int> liveObjects{0};

struct Counted {
    Counted() { ++liveObjects; }
    ~Counted() { --liveObjects; }
    int value = 0;
};

TEST(ThreadSlot, EachThreadHasItsOwnObjectFreedWhenTheThreadEnds) {
    ZELThreadSlot<Counted> slot;
    EXPECT_EQ(nullptr, slot.peek());
    slot.get().value = 1;
    int seenByWorker = -1;
    std::thread worker([&] {
        seenByWorker = slot.get().value;   // a new object, not the main thread's
        slot.get().value = 2;
        EXPECT_EQ(2, liveObjects.load());
    });
    worker.join();
    EXPECT_EQ(0, seenByWorker);
    EXPECT_EQ(1, liveObjects.load()) << "the worker's object outlived its thread";
    EXPECT_EQ(1, slot.get().value);
    slot.reset();
    EXPECT_EQ(0, liveObjects.load());
    EXPECT_EQ(nullptr, slot.peek());
    EXPECT_EQ(0, slot.get().value);
}

TEST(ThreadSlot, DestroyingTheSlotFreesTheObjectsOfLiveThreadsOnce) {
    auto slot = std::make_unique<ZELThreadSlot<Counted>>();
    std::mutex mutex;
    std::condition_variable changed;
    bool made = false, slotGone = false;
    std::thread worker([&] {
        slot->get();
        std::unique_lock<std::mutex> lock(mutex);
        made = true;
        changed.notify_all();
        changed.wait(lock, [&] { return slotGone; });
        // The thread ends after its slot: nothing is freed a second time.
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return made; });
    }
    slot->get();
    EXPECT_EQ(2, liveObjects.load());
    slot.reset();
    EXPECT_EQ(0, liveObjects.load());
    {
        std::lock_guard<std::mutex> lock(mutex);
        slotGone = true;
    }
    changed.notify_all();
    worker.join();
    EXPECT_EQ(0, liveObjects.load());
}

}  // namespace zel_thread_slot_test
