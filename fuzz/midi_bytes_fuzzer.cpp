// The way MIDI bytes reach the matcher: the driver's records (short messages,
// system-exclusive messages of any length, stray bytes) go through the
// hand-off ring and are read as short messages. The input is a script of
// pushes and pops against a ring of a size it chooses; the ring hands on
// exactly the records it took, whole and in order, and drops only those that
// do not fit; and no short message is read from bytes that are longer or
// shorter than their status byte says, or that hold no status byte.

#include "fuzz/fuzz_check.h"
#include "midi/byte_ring.h"
#include "midi/short_message.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

using namespace tonvarra;

// The length of the message that a status byte begins, or 0 where none may.
std::size_t LengthOf(std::uint8_t status) { // the lengths MIDI 1.0 gives each status
    if (status < 0x80 || status == 0xF0 || status == 0xF7) {
        return 0;
    }
    if (status < 0xF0) {
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    }
    if (status == 0xF1 || status == 0xF3) {
        return 2;
    }
    return status == 0xF2 ? 3 : 1;
}

void CheckShortMessage(std::span<const std::uint8_t> bytes) {
    const std::optional<midi::ShortMessage> message = midi::AsShortMessage(bytes);
    if (!message) {
        return;
    }
    fuzz::Check(!bytes.empty() && bytes.size() == LengthOf(bytes[0]),
                "a short message was read from bytes of the wrong length");
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        fuzz::Check(bytes[i] < 0x80, "a short message was read with a status byte among its data");
    }
    const std::uint8_t expected[3] = {bytes[0], bytes.size() > 1 ? bytes[1] : std::uint8_t{0},
                                      bytes.size() > 2 ? bytes[2] : std::uint8_t{0}};
    fuzz::Check(message->status == expected[0] && message->data1 == expected[1] &&
                    message->data2 == expected[2],
                "a short message was read as other bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    midi::ByteRing ring(std::size_t{64} << (data[0] % 6)); // 64 bytes to 2 KiB: wrap often
    std::deque<std::vector<std::uint8_t>> model;
    std::vector<std::uint8_t> out(ring.Capacity());
    std::size_t at = 1;
    auto take = [&](std::size_t n) {
        const std::size_t got = std::min(n, size - at);
        std::span<const std::uint8_t> bytes(data + at, got);
        at += got;
        return bytes;
    };
    while (at < size) {
        const std::uint8_t op = data[at++];
        if (op & 0x80) {
            // A pop into a buffer of 1 to all of the ring's bytes.
            const std::size_t room =
                op & 0x40 ? out.size() : (static_cast<std::size_t>(op & 0x3F) * 7 + 1) % out.size() + 1;
            const std::size_t length = ring.Pop(std::span(out.data(), room));
            if (model.empty()) {
                fuzz::Check(length == 0, "an empty ring handed on a record");
                continue;
            }
            const std::vector<std::uint8_t> expected = std::move(model.front());
            model.pop_front();
            if (expected.size() > room) {
                fuzz::Check(length == room + 1, "a record too long for the buffer was not reported so");
                continue;
            }
            fuzz::Check(length == expected.size() &&
                            std::equal(expected.begin(), expected.end(), out.begin()),
                        "the ring handed on other bytes than it took");
            CheckShortMessage(std::span<const std::uint8_t>(out.data(), length));
        } else {
            // A push of a record of 0 to 127 bytes, or of a system-exclusive
            // message as long as the next byte says times 16.
            std::vector<std::uint8_t> record;
            if (op == 0x7F && at < size) {
                const std::size_t length = std::size_t{data[at++]} * 16;
                record.assign(length, 0x01);
                if (!record.empty()) {
                    record.front() = 0xF0;
                    record.back() = 0xF7;
                }
            } else {
                const std::span<const std::uint8_t> bytes = take(op);
                record.assign(bytes.begin(), bytes.end());
            }
            CheckShortMessage(record);
            if (ring.Push(record)) {
                model.push_back(std::move(record));
            } else {
                std::size_t held = 0;
                for (const auto& r : model) {
                    held += sizeof(std::uint32_t) + r.size();
                }
                fuzz::Check(held + sizeof(std::uint32_t) + record.size() > ring.Capacity(),
                            "the ring refused a record that fitted");
            }
        }
    }
    return 0;
}
