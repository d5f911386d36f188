#pragma once

// EventWords: a MIDI event as a person reads it, "Note C4 on · ch 1 · vel 100",
// for the hotkey list, the status bar and the learn lists. The bytes stay the
// truth; these words only explain them, so every window shows them beside the
// bytes or in a tooltip.

#include <cstdint>
#include <string>
#include <string_view>

namespace tonvarra::engine {

// The words for one short message: "Note C4 on · ch 1 · vel 100", "Note C4 off · ch 1"
// (a note-on of velocity 0 too), "CC 7 · ch 1 · val 127", "Program 5 · ch 1",
// "Pitch bend 8192 · ch 1", "Clock", ... Middle C (60) is C4. Texts are UTF-8.
[[nodiscard]] std::string EventWords(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

// The words for an event as a hotkey file stores it, "90, 3C, 64" or with a
// velocity field " *" (any value) or "$d" (key down). A text that can never
// match a message comes back unchanged.
[[nodiscard]] std::string StoredEventWords(std::string_view stored);

} // namespace tonvarra::engine
