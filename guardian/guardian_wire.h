#pragma once

// The wire between the program and its key guardian: a stream of three-byte
// records over the pipe, one per change of the keys the program holds down.
// Key codes are those of the port that pressed them (X keycodes under XTest).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tonvarra::guardian {

inline constexpr std::uint16_t kWireVersion = 1;

enum class Op : std::uint8_t {
    Hello = 'H',       // first record; the code is kWireVersion
    Pressed = 'P',     // the program is about to press this key
    Released = 'R',    // the program has released this key
    AllReleased = 'A', // the program has released every key it held
};

struct Record {
    Op op;
    std::uint16_t code = 0;
    friend bool operator==(const Record&, const Record&) = default;
};

inline constexpr std::size_t kRecordSize = 3;

[[nodiscard]] std::array<std::uint8_t, kRecordSize> Encode(Record record) noexcept;

// Reads records out of the byte stream in whatever pieces it arrives.
class WireDecoder {
public:
    // Appends the whole records of bytes to out. Returns an error text for a
    // stream that does not follow the wire (no Hello first, another version, an
    // unknown operation); the decoder then stays failed.
    [[nodiscard]] std::optional<std::string> Feed(std::span<const std::uint8_t> bytes,
                                                  std::vector<Record>& out);

    // Bytes of a record that has not arrived whole yet.
    [[nodiscard]] std::size_t Pending() const { return pending_; }

private:
    std::array<std::uint8_t, kRecordSize> partial_{};
    std::size_t pending_ = 0;
    bool greeted_ = false;
    bool failed_ = false;
};

} // namespace tonvarra::guardian
