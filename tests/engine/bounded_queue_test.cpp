#include "engine/bounded_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tonvarra::engine {
namespace {

TEST(BoundedQueue, RefusesWhenFullAndKeepsOrderAcrossLaps) {
    BoundedQueue<int> queue(3); // rounded up to 4
    ASSERT_EQ(queue.capacity(), 4U);
    for (int lap = 0; lap < 3; ++lap) {
        for (int i = 0; i < 4; ++i) {
            int v = lap * 10 + i;
            ASSERT_TRUE(queue.TryPush(v));
        }
        int extra = 99;
        EXPECT_FALSE(queue.TryPush(extra));
        EXPECT_EQ(extra, 99);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(queue.TryPop(), lap * 10 + i);
        }
        EXPECT_FALSE(queue.TryPop());
    }
}

TEST(BoundedQueue, ManyProducersLoseNothingAndKeepEachOnesOrder) {
    constexpr int kProducers = 4;
    constexpr int kEach = 20000;
    BoundedQueue<int> queue(64);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kEach; ++i) {
                int v = p * kEach + i;
                while (!queue.TryPush(v)) {
                    std::this_thread::yield();
                }
            }
        });
    }
    std::vector<int> last(kProducers, -1);
    int received = 0;
    while (received < kProducers * kEach) {
        const auto v = queue.TryPop();
        if (!v) {
            std::this_thread::yield();
            continue;
        }
        const int producer = *v / kEach;
        ASSERT_EQ(*v % kEach, last[producer] + 1) << "producer " << producer;
        last[producer] = *v % kEach;
        ++received;
    }
    for (auto& p : producers) {
        p.join();
    }
    EXPECT_FALSE(queue.TryPop());
}

} // namespace
} // namespace tonvarra::engine
