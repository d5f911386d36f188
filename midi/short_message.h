#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tonvarra::midi {

// ShortMessage: a MIDI message of a status byte and up to two data bytes, the
// form that hotkeys and the learn lists work with.
struct ShortMessage {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    friend bool operator==(const ShortMessage&, const ShortMessage&) = default;
};

// The short message that a sink's bytes hold, with the data bytes that it lacks
// (the clock, a program change) as 0. Nothing for a system-exclusive message
// and for anything else that is not 1 to 3 bytes.
[[nodiscard]] inline std::optional<ShortMessage> AsShortMessage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > 3 || bytes[0] == 0xF0) {
        return std::nullopt;
    }
    return ShortMessage{bytes[0], bytes.size() > 1 ? bytes[1] : std::uint8_t{0},
                        bytes.size() > 2 ? bytes[2] : std::uint8_t{0}};
}

} // namespace tonvarra::midi
