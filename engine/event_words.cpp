#include "engine/event_words.h"

#include "engine/event_text.h"

#include <array>
#include <optional>

namespace tonvarra::engine {

namespace {

constexpr std::string_view kDot = " \u00b7 ";

// The third byte of a stored event: a value, any value, or any value but 0.
struct Third {
    VelocityMode mode = VelocityMode::Dependent;
    std::uint8_t value = 0;
};

std::string Hex(std::uint8_t byte) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0x0F]};
}

// Middle C (60) is C4, as most keyboards and DAWs print it. A stored key above
// 127 names no note; its byte is shown instead.
std::string NoteName(std::uint8_t key) {
    if (key > 0x7F) {
        return "key " + Hex(key);
    }
    static constexpr std::array<std::string_view, 12> names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                               "F#", "G",  "G#", "A",  "A#", "B"};
    return std::string(names[key % 12]) + std::to_string(key / 12 - 1);
}

std::string Channel(std::uint8_t status) {
    return std::string(kDot) + "ch " + std::to_string((status & 0x0F) + 1);
}

// " · val 127", or nothing where any value matches.
std::string Value(std::string_view word, const Third& third) {
    if (third.mode != VelocityMode::Dependent) {
        return {};
    }
    return std::string(kDot) + std::string(word) + " " + std::to_string(third.value);
}

std::string NoteWords(std::uint8_t status, std::uint8_t key, const Third& third) {
    const std::string note = "Note " + NoteName(key);
    const bool noteOn = (status & 0xF0) == 0x90;
    if (!noteOn || (third.mode == VelocityMode::Dependent && third.value == 0)) {
        // A note-off's velocity almost never matters to anybody reading the list.
        return note + " off" + Channel(status);
    }
    switch (third.mode) {
    case VelocityMode::Dependent:
        return note + " on" + Channel(status) + Value("vel", third);
    case VelocityMode::Independent:
        return note + " on/off" + Channel(status);
    case VelocityMode::KeyDown:
        return note + " on" + Channel(status);
    }
    return note;
}

std::string SystemWords(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    switch (status) {
    case 0xF0:
        return "SysEx";
    case 0xF1:
        return "Time code " + std::to_string(data1);
    case 0xF2:
        return "Song position " + std::to_string((data2 & 0x7F) << 7 | (data1 & 0x7F));
    case 0xF3:
        return "Song select " + std::to_string(data1);
    case 0xF6:
        return "Tune request";
    case 0xF7:
        return "End of SysEx";
    case 0xF8:
        return "Clock";
    case 0xFA:
        return "Start";
    case 0xFB:
        return "Continue";
    case 0xFC:
        return "Stop";
    case 0xFE:
        return "Active sensing";
    case 0xFF:
        return "Reset";
    default:
        return "Undefined " + Hex(status);
    }
}

std::string Words(std::uint8_t status, std::uint8_t data1, const Third& third) {
    if (status < 0x80) {
        return "No status byte " + Hex(status);
    }
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
        return NoteWords(status, data1, third);
    case 0xA0:
        return "Pressure " + NoteName(data1) + Channel(status) + Value("val", third);
    case 0xB0:
        return "CC " + std::to_string(data1) + Channel(status) + Value("val", third);
    case 0xC0:
        return "Program " + std::to_string(data1) + Channel(status);
    case 0xD0:
        return "Channel pressure " + std::to_string(data1) + Channel(status);
    case 0xE0:
        // The wildcard sits on the high byte, so no single value can be named.
        if (third.mode != VelocityMode::Dependent) {
            return "Pitch bend" + Channel(status);
        }
        return "Pitch bend " + std::to_string((third.value & 0x7F) << 7 | (data1 & 0x7F)) + Channel(status);
    default:
        return SystemWords(status, data1, third.value);
    }
}

} // namespace

std::string EventWords(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return Words(status, data1, Third{VelocityMode::Dependent, data2});
}

std::string StoredEventWords(std::string_view stored) {
    const std::optional<StoredEvent> event = CompileEventText(stored);
    if (!event) {
        return std::string(stored);
    }
    return Words(event->status, event->key, Third{event->mode, event->velocity});
}

} // namespace tonvarra::engine
