// platform/zel_call_counts.h
// Per-function call counters of the stand-in runtimes. Threads count into
// one of 64 shards, each on a cache line of its own, so statements on many
// threads never contend for one counter; a total is summed when asked for.
#ifndef ZEL_CALL_COUNTS_H
#define ZEL_CALL_COUNTS_H

#include <atomic>

template <int Kinds>
class ZELCallCounts {
public:
    void add(int kind) { shard().n[kind].fetch_add(1, std::memory_order_relaxed); }

    long total(int kind) const {
        long n = 0;
        for (const Shard& s : shards) n += s.n[kind].load(std::memory_order_relaxed);
        return n;
    }

private:
    static constexpr int kShards = 64;
    struct alignas(64) Shard {
        std::atomic<long> n[Kinds] = {};
    };

    Shard& shard() {
        static thread_local int index = -1;   // the calling thread's shard
        if (index < 0) index = static_cast<int>(nextShard.fetch_add(1, std::memory_order_relaxed) % kShards);
        return shards[index];
    }

    Shard shards[kShards];
    std::atomic<unsigned> nextShard{0};
};

#endif
