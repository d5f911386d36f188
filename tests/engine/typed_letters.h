#pragma once

#include "support/recording_keyboard.h"

#include <cstdint>
#include <string>

namespace tonvarra::test {

// The letters that the port typed, in order, in lower case ("ab" for a, then b).
inline std::string TypedLetters(const RecordingKeyboard& port) {
    std::string letters;
    for (const auto& event : port.Events()) {
        const auto keysym = static_cast<std::uint32_t>(event.key);
        if (event.down && keysym >= 'a' && keysym <= 'z') {
            letters += static_cast<char>(keysym);
        }
    }
    return letters;
}

} // namespace tonvarra::test
