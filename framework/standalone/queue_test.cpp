/*
 * Checks a bounded queue whose push never fails: when the queue is full, the push hands back the
 * oldest element in exchange. The single-threaded cases pin order, length, eviction and capacity.
 * The threaded cases run producers, which keep what their pushes evict, against consumers, which
 * pop, and then account for each element once. Consumers stop by a shared count of running
 * producers, and they must read it before each pop for an empty queue to mean the end.
 */
#include "framework/standalone/queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace nimbo {
namespace {

struct Item {
    int id = 0;
    bool operator==(const Item&) const = default;
};

TEST(BoundedQueue, PopsInOrderAndEmpty) {
    BoundedQueue<Item> queue(4);
    EXPECT_EQ(queue.pop(), std::nullopt);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(queue.force_push({i}), std::nullopt);
    EXPECT_EQ(queue.len(), 3u);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(queue.pop(), Item{i});
    EXPECT_EQ(queue.pop(), std::nullopt);
    EXPECT_EQ(queue.len(), 0u);
}

TEST(BoundedQueue, FullQueueEvictsTheOldest) {
    BoundedQueue<Item> queue(256);
    for (int i = 1; i <= 256; ++i) ASSERT_EQ(queue.force_push({i}), std::nullopt) << i;
    EXPECT_EQ(queue.len(), 256u);
    // With 1 to 256 inside, pushing 257 gives back 1 and the length stays 256, so the pops below
    // must yield 2 to 257.
    EXPECT_EQ(queue.force_push({257}), Item{1});
    EXPECT_EQ(queue.len(), 256u);
    for (int i = 2; i <= 257; ++i) ASSERT_EQ(queue.pop(), Item{i}) << i;
    EXPECT_EQ(queue.pop(), std::nullopt);
}

TEST(BoundedQueue, OrderSurvivesWrappingLaps) {
    // Capacity 3 has laps of 4, so positions skip index 3; run through many laps mixing
    // pushes, evictions and pops.
    BoundedQueue<Item> queue(3);
    // next_pop is the oldest id still inside. Evictions and pops both take from the old end, so
    // both advance it, and next_push - next_pop is the expected length.
    int next_push = 0;
    int next_pop = 0;
    for (int round = 0; round < 50; ++round) {
        // Pushes cycle through 1 to 5 and pops through 0 to 2, so 15 rounds push 45 items but pop
        // only 15; the surplus has to leave by eviction.
        const int pushes = 1 + round % 5;
        for (int k = 0; k < pushes; ++k) {
            if (auto evicted = queue.force_push({next_push++})) {
                EXPECT_EQ(evicted->id, next_pop) << round;
                ++next_pop;
            }
        }
        const int pops = round % 3;
        for (int k = 0; k < pops; ++k) {
            auto got = queue.pop();
            // The counts are chosen so that no pop here meets an empty queue: round 5 pushes one
            // and pops two, which works because round 4 leaves two inside.
            ASSERT_TRUE(got.has_value()) << round;
            EXPECT_EQ(got->id, next_pop++) << round;
        }
        EXPECT_EQ(queue.len(), std::size_t(next_push - next_pop)) << round;
    }
    while (auto got = queue.pop()) EXPECT_EQ(got->id, next_pop++);
    EXPECT_EQ(next_pop, next_push);
}

TEST(BoundedQueue, StateQueueKeepsOnlyTheNewest) {
    // The second push already evicts, so this case holds only while kStateQueueCapacity is 1.
    StateQueue queue(kStateQueueCapacity);
    EXPECT_EQ(queue.force_push({1, 2, 3}), std::nullopt);
    const auto evicted = queue.force_push({4, 5});
    EXPECT_EQ(evicted, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(queue.pop(), (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(queue.pop(), std::nullopt);
}

TEST(BoundedQueue, DestroysWhatIsLeft) {
    // Owning elements left inside are freed with the queue (the leak checker watches this).
    auto queue = std::make_shared<BoundedQueue<std::string>>(2);
    // A hundred characters exceed the in-place buffer of the common standard libraries, so each
    // string owns heap memory that could leak.
    queue->force_push(std::string(100, 'a'));
    queue->force_push(std::string(100, 'b'));
    // This third push exceeds the capacity of 2 and evicts the first string, which dies with the
    // ignored return value; two strings remain for the destructor.
    queue->force_push(std::string(100, 'c'));
    queue.reset();
}

TEST(BoundedQueue, InputQueueHoldsATenthOfASecond) {
    struct Case { double rate; std::size_t capacity; };
    // The expected capacity is a tenth of the rate, rounded down, but at least 1: 44109.9 gives
    // 4410, while 9.0 would give 0 and becomes 1. Zero, negative and NaN rates end at 1 too.
    const Case cases[] = {
        {48000, 4800}, {44100, 4410}, {44109.9, 4410}, {9.0, 1}, {0, 1}, {-48000, 1},
        {std::nan(""), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(input_queue_capacity(c.rate), c.capacity) << c.rate;
    InputQueue queue(input_queue_capacity(44100));
    EXPECT_EQ(queue.capacity(), 4410u);
}

// Several producers push numbered items into a small queue while two consumers pop: every item
// comes out exactly once (popped, evicted or left over), whole, and each producer's items reach a
// consumer in the order they were pushed.
TEST(BoundedQueueThreads, ProducersAndConsumersLoseNothing) {
    constexpr int kProducers = 4;
    constexpr int kConsumers = 2;
    constexpr int kPerProducer = 20000;

    struct Tagged {
        int producer = 0;
        int seq = 0;
        std::uint64_t check = 0;
    };
    // Multiplying by an odd constant is one to one modulo 2^64, so two different producer and seq
    // pairs never share a check. An item mixed from two pushes therefore fails the comparison.
    const auto check_of = [](int producer, int seq) {
        return (std::uint64_t(producer) << 32 | std::uint32_t(seq)) * 0x9E3779B97F4A7C15ull;
    };

    BoundedQueue<Tagged> queue(16);
    std::atomic<int> producers_left{kProducers};
    // Each thread appends only to its own inner vector and the outer ones keep their size, so no
    // lock is needed; the main thread reads them after the joins.
    std::vector<std::vector<Tagged>> evicted(kProducers);
    std::vector<std::vector<Tagged>> popped(kConsumers);

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (int s = 0; s < kPerProducer; ++s) {
                if (auto old = queue.force_push({p, s, check_of(p, s)})) evicted[p].push_back(*old);
            }
            producers_left.fetch_sub(1);
        });
    }
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&, c] {
            for (;;) {
                // Read before the pop: once the count is 0 no push can follow, so an empty pop
                // then means the queue is drained. Read after the pop, it could miss an item
                // pushed in between.
                const bool done = producers_left.load() == 0;
                if (auto item = queue.pop()) {
                    popped[c].push_back(*item);
                } else if (done) {
                    return;
                }
            }
        });
    }
    for (auto& t : threads) t.join();

    std::vector<int> seen(kProducers * kPerProducer, 0);
    // A failed ASSERT returns from this lambda only, so a damaged item is not counted and the test
    // goes on. Producer 2, seq 5 counts at index 40005.
    const auto account = [&](const Tagged& item) {
        ASSERT_GE(item.producer, 0);
        ASSERT_LT(item.producer, kProducers);
        ASSERT_EQ(item.check, check_of(item.producer, item.seq));
        ++seen[item.producer * kPerProducer + item.seq];
    };
    for (const auto& list : evicted) for (const auto& item : list) account(item);
    for (const auto& list : popped) {
        // Starts at -1 so that seq 0 passes. Gaps are fine, since other items may be evicted or
        // reach the other consumer; seq only has to rise.
        std::vector<int> last(kProducers, -1);
        for (const auto& item : list) {
            account(item);
            EXPECT_GT(item.seq, last[item.producer]) << "producer " << item.producer;
            last[item.producer] = item.seq;
        }
    }
    while (auto item = queue.pop()) account(*item);
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << "item " << i;
}

// Owning elements crossing threads: every state pushed is either popped whole or evicted whole,
// and each is freed exactly once.
TEST(BoundedQueueThreads, StatesChangeHandsWhole) {
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 5000;
    StateQueue queue(kStateQueueCapacity);
    std::atomic<int> producers_left{kProducers};
    std::atomic<int> accounted{0};
    // A state filled with v must hold v + 1 bytes, so length and content check each other: 249
    // means 250 bytes of 249.
    const auto whole = [](const std::vector<std::uint8_t>& state) {
        if (state.empty()) return false;
        for (const auto b : state) if (b != state[0]) return false;
        return state.size() == std::size_t(state[0]) + 1;
    };

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (int s = 0; s < kPerProducer; ++s) {
                const auto fill = static_cast<std::uint8_t>((p * 7 + s) % 250);
                if (auto old = queue.force_push(std::vector<std::uint8_t>(fill + 1u, fill))) {
                    EXPECT_TRUE(whole(*old));
                    accounted.fetch_add(1);
                }
            }
            producers_left.fetch_sub(1);
        });
    }
    threads.emplace_back([&] {
        for (;;) {
            // The order matters more here: nothing drains the queue after the joins, so a consumer
            // leaving early would strand a state and the total would fall short.
            const bool done = producers_left.load() == 0;
            if (auto state = queue.pop()) {
                EXPECT_TRUE(whole(*state));
                accounted.fetch_add(1);
            } else if (done) {
                return;
            }
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(accounted.load(), kProducers * kPerProducer);
}

}  // namespace
}  // namespace nimbo
