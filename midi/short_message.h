#pragma once

#include <cstddef>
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

// The length of the message that a status byte begins: 1 to 3, or 0 for a
// byte that begins no short message (a data byte, 0xF0 and 0xF7).
[[nodiscard]] constexpr std::size_t ShortMessageLength(std::uint8_t status) {
    if (status < 0x80 || status == 0xF0 || status == 0xF7) {
        return 0;
    }
    if (status < 0xF0) {
        return (status & 0xE0) == 0xC0 ? 2 : 3; // program change and channel pressure have one data byte
    }
    if (status == 0xF1 || status == 0xF3) {
        return 2;
    }
    return status == 0xF2 ? 3 : 1;
}

// The short message that a sink's bytes hold, with the data bytes that its
// status does not have (the clock, a program change) as 0. Nothing for a
// system-exclusive message and for bytes that are no whole short message: a
// data byte in place of the status, a status byte among the data, fewer or
// more bytes than the status says. Such bytes can come from any program that
// writes to a JACK port; read as a message they would match hotkeys they
// were never meant for.
[[nodiscard]] inline std::optional<ShortMessage> AsShortMessage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() != ShortMessageLength(bytes[0])) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if (bytes[i] >= 0x80) {
            return std::nullopt;
        }
    }
    return ShortMessage{bytes[0], bytes.size() > 1 ? bytes[1] : std::uint8_t{0},
                        bytes.size() > 2 ? bytes[2] : std::uint8_t{0}};
}

} // namespace tonvarra::midi
