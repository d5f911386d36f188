#pragma once

// The X keysyms that may stand for a Windows-1252 character. Numbers only, so
// no X header comes along.

#include <array>
#include <cstdint>

namespace tonvarra::keys {

// The keysyms that may stand for c, most usual first; 0 where there is none.
// Keymaps use the legacy keysym where one exists (EuroSign, Scaron), else the
// Unicode keysym.
[[nodiscard]] std::array<std::uint32_t, 2> Cp1252Keysyms(unsigned char c);

} // namespace tonvarra::keys
