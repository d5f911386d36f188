#pragma once

// The US keyboard layout: which key types a character. Ports that cannot ask a
// live layout (uinput, the port that sends nothing, the recording port of the
// tests) answer with it, and every port types control characters with it.

#include "keys/keyboard_port.h"

#include <optional>

namespace tonvarra::keys {

// The key and modifiers that type the Windows-1252 character c on a US layout,
// or nothing. Tab, CR, backspace, LF (Control+Enter) and Escape (Control+[)
// are the control characters that have keys.
[[nodiscard]] std::optional<KeyStroke> UsLayoutKeyFor(char c);

} // namespace tonvarra::keys
