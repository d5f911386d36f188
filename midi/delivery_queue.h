#pragma once

#include "midi/byte_ring.h"
#include "midi/message_sink.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <thread>

namespace tonvarra::midi {

// DeliveryQueue: the hand-off between a MIDI system's receiving thread and the
// sink of one open input, on a delivery thread of the queue's own.
//
// The system may call Push from a real-time context (JACK's process cycle),
// where waiting or allocating loses messages: Push only copies into a
// lock-free ring. The delivery thread hands each message on, so a slow sink
// never holds up the system.
class DeliveryQueue {
public:
    static constexpr std::size_t DefaultRingBytes = 256 * 1024;

    // Hands each message to sink with input as its name. lost counts the messages that
    // could not be handed on; it must outlive the queue.
    DeliveryQueue(std::string input, MessageSink sink, std::atomic<std::uint64_t>& lost,
                  std::size_t ringBytes = DefaultRingBytes);
    ~DeliveryQueue();
    DeliveryQueue(const DeliveryQueue&) = delete;
    DeliveryQueue& operator=(const DeliveryQueue&) = delete;

    // One producer thread only. Never waits, never allocates; a message that does not
    // fit is counted as lost.
    void Push(std::span<const std::uint8_t> message);

    // Ends the delivery thread: returns once no call of the sink runs and none will
    // follow; what still waits is dropped. Call it after the producer's last Push,
    // never from inside the sink.
    void Shutdown();

private:
    void Wake();
    void DeliveryLoop();

    const std::string input_;
    const MessageSink sink_;
    std::atomic<std::uint64_t>& lost_;
    ByteRing ring_;
    std::atomic<bool> quit_{false};
    std::atomic<std::uint32_t> wake_{0};
    std::thread delivery_;
};

} // namespace tonvarra::midi
