#include "keys/us_layout.h"

#include <string_view>

namespace tonvarra::keys {
namespace {

// The punctuation keys: the character each types alone, and above it the one it
// types with Shift.
constexpr std::string_view kPlain = "`1234567890-=[]\\;',./";
constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";
static_assert(kPlain.size() == kShifted.size());

constexpr KeyStroke Plain(char c) {
    return {Key{static_cast<unsigned char>(c)}, {}};
}

constexpr KeyStroke Shifted(char c) {
    return {Key{static_cast<unsigned char>(c)}, {.shift = true}};
}

} // namespace

std::optional<KeyStroke> UsLayoutKeyFor(char c) {
    if ((c >= 'a' && c <= 'z') || c == ' ') {
        return Plain(c);
    }
    if (c >= 'A' && c <= 'Z') {
        return Shifted(static_cast<char>(c - 'A' + 'a'));
    }
    if (kPlain.find(c) != std::string_view::npos) {
        return Plain(c);
    }
    if (const auto at = kShifted.find(c); at != std::string_view::npos) {
        return Shifted(kPlain[at]);
    }
    switch (c) {
    case '\b':
        return KeyStroke{Key::Backspace, {}};
    case '\t':
        return KeyStroke{Key::Tab, {}};
    case '\r':
        return KeyStroke{Key::Enter, {}};
    case '\n':
        return KeyStroke{Key::Enter, {.control = true}};
    case '\x1B':
        return KeyStroke{Key{'['}, {.control = true}};
    default:
        return std::nullopt;
    }
}

} // namespace tonvarra::keys
