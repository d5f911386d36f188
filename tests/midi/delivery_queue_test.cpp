#include "midi/delivery_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tonvarra::midi {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The receiving end: records each message, optionally slowly.
struct Receiver {
    void OnMessage(std::string_view input, std::span<const std::uint8_t> message) {
        std::unique_lock lock(mutex);
        inside = true;
        inputs.emplace_back(input);
        messages.emplace_back(message.begin(), message.end());
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
        changed.wait_for(lock, delay, [] { return false; });
        inside = false;
    }

    std::vector<Bytes> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 10s, [&] { return messages.size() >= count; });
        return messages;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> inputs;
    std::vector<Bytes> messages;
    std::vector<std::thread::id> threads;
    bool inside = false;
    std::chrono::milliseconds delay{0};
};

class DeliveryQueueTest : public ::testing::Test {
protected:
    explicit DeliveryQueueTest(std::size_t ringBytes = DeliveryQueue::DefaultRingBytes)
        : queue("Pads", MessageSink::bind<&Receiver::OnMessage>(&receiver), lost, ringBytes) {}

    void Push(const Bytes& bytes) { queue.Push(bytes); }

    Receiver receiver;
    std::atomic<std::uint64_t> lost{0};
    DeliveryQueue queue;
};

TEST_F(DeliveryQueueTest, MessagesFromAnotherThreadArriveWholeAndInOrderOnTheDeliveryThread) {
    Bytes dump(3000, 0x11);
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    constexpr int count = 20000;
    const auto message = [&](int i) -> Bytes {
        switch (i % 4) {
        case 0:
            return {0x90, static_cast<std::uint8_t>(i & 0x7F), 0x64};
        case 1:
            return {0xC0, static_cast<std::uint8_t>(i & 0x7F)}; // program change: 2 bytes
        case 2:
            return {0xF8}; // clock: 1 byte
        default:
            return i % 1000 == 3 ? dump : Bytes{0xF0, 0x7E, static_cast<std::uint8_t>(i & 0x7F), 0xF7};
        }
    };
    std::thread producer([&] {
        for (int i = 0; i < count; ++i) {
            const Bytes m = message(i);
            queue.Push(m);
        }
    });
    producer.join();
    const auto got = receiver.WaitFor(count);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(got[i], message(i)) << "message " << i;
    }
    const std::lock_guard lock(receiver.mutex);
    for (std::size_t i = 0; i < receiver.threads.size(); ++i) {
        ASSERT_EQ(receiver.inputs[i], "Pads");
        ASSERT_NE(receiver.threads[i], std::this_thread::get_id());
    }
    EXPECT_EQ(lost.load(), 0u);
}

TEST_F(DeliveryQueueTest, NoCallRunsOnceShutdownReturned) {
    receiver.delay = 30ms;
    for (int i = 0; i < 5; ++i) {
        Push({0x90, 0x3C, 0x64});
    }
    receiver.WaitFor(1);
    queue.Shutdown();
    std::size_t atShutdown = 0;
    {
        const std::lock_guard lock(receiver.mutex);
        EXPECT_FALSE(receiver.inside);
        atShutdown = receiver.messages.size();
    }
    EXPECT_LT(atShutdown, 5u) << "what still waited is dropped";
    Push({0x80, 0x3C, 0x00});
    std::this_thread::sleep_for(100ms);
    const std::lock_guard lock(receiver.mutex);
    EXPECT_EQ(receiver.messages.size(), atShutdown);
}

class SmallRingTest : public DeliveryQueueTest {
protected:
    SmallRingTest()
        : DeliveryQueueTest(64) {}
};

TEST_F(SmallRingTest, WhatDoesNotFitIsCountedNeverSilentlyDropped) {
    receiver.delay = 200ms; // the first delivery holds the thread while the ring fills
    constexpr std::size_t sent = 50;
    Push({0x90, 0x00, 0x64});
    receiver.WaitFor(1);
    for (std::size_t i = 1; i < sent; ++i) {
        Push({0x90, static_cast<std::uint8_t>(i), 0x64});
    }
    Push(Bytes(100, 0xF0)); // longer than the whole ring
    EXPECT_GT(lost.load(), 1u);
    const auto delivered = receiver.WaitFor(sent + 1 - lost.load()).size();
    EXPECT_EQ(delivered + lost.load(), sent + 1);
}

} // namespace
} // namespace tonvarra::midi
