#include "keys/key_sequence.h"

#include "base/cp1252.h"
#include "keys/key_names.h"

#include <algorithm>
#include <limits>

namespace tonvarra::keys {
namespace {

// Only a to z change, as in the byte-wise upper-casing of the group text.
constexpr char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

KeySequenceParser::KeySequenceParser(KeyboardPort& port, std::string_view text)
    : port_(port)
    , text_(text.substr(0, text.find('\0'))) {}

std::optional<KeyAction> KeySequenceParser::Next() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        switch (c) {
        case '(':
            ++pos_;
            return OpenGroup{};
        case ')':
            ++pos_;
            return CloseGroup{};
        case '+':
            ++pos_;
            return HoldModifier{Key::Shift};
        case '^':
            ++pos_;
            return HoldModifier{Key::Control};
        case '%':
            ++pos_;
            return HoldModifier{Key::Alt};
        case '~':
            ++pos_;
            return TypeKey{{Key::Enter, {}}, 1};
        case '{': {
            bool skipped = false;
            auto action = BraceGroup(skipped);
            if (skipped) {
                continue;
            }
            return action;
        }
        default: {
            ++pos_;
            const auto stroke = port_.KeyFor(c);
            if (!stroke) {
                return ShowMessage{kInvalidCharMessage};
            }
            return TypeKey{*stroke, 1};
        }
        }
    }
    return std::nullopt;
}

KeyStroke KeySequenceParser::BraceStroke(char brace) {
    // The layout's own answer first: the brace may sit elsewhere (German AltGr+7),
    // and the user asked for a brace. Without one, the US brace key.
    if (const auto stroke = port_.KeyFor(brace)) {
        return *stroke;
    }
    return {brace == '{' ? Key{'['} : Key{']'}, {.shift = true}};
}

std::optional<KeyAction> KeySequenceParser::BraceGroup(bool& skipped) {
    // "{{}" is a left brace; the three characters go whatever the third one is.
    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '{') {
        pos_ += 3;
        return TypeKey{BraceStroke('{'), 1};
    }
    ++pos_;
    std::size_t length = 0;
    for (;;) {
        if (pos_ >= text_.size()) {
            return UnclosedGroup{};
        }
        const char ch = text_[pos_++];
        if (ch == '}') {
            break;
        }
        if (length < kMaxGroupText) {
            groupText_[length++] = UpperAscii(ch);
        }
    }
    // A group directly followed by "}" types a right brace, which is how "{}}" works.
    if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return TypeKey{BraceStroke('}'), 1};
    }

    std::string_view name(groupText_, length);
    std::uint16_t count = 1;
    if (const auto blank = name.find(' '); blank != std::string_view::npos) {
        const std::string_view countText = name.substr(blank + 1);
        const auto value = ParseRepeatCount(countText);
        if (!value) {
            pos_ = text_.size();
            return BadRepeatCount{countText};
        }
        // A count below 1 types nothing, and one beyond the 16-bit counter types
        // its most: "{TAB -1}" must never wrap round to 65,535 Tabs.
        count = static_cast<std::uint16_t>(std::clamp<std::int32_t>(*value, 0, 0xFFFF));
        name = name.substr(0, blank);
    }

    if (name.size() == 1) {
        const auto stroke = port_.KeyFor(name[0]);
        if (!stroke) {
            skipped = true; // no message for a single character without a key
            return std::nullopt;
        }
        return TypeKey{*stroke, count};
    }
    const auto key = FindKeyName(name);
    if (!key) {
        return ShowMessage{kInvalidKeyNameMessage};
    }
    return TypeKey{{*key, {}}, count};
}

std::optional<std::int32_t> ParseRepeatCount(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // The magnitude may reach 2^31 so that INT32_MIN fits.
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > -kMin) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > kMax) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::string RepeatCountMessage(std::string_view countText) {
    std::string message = "'";
    message += Cp1252ToUtf8(countText);
    message += "' is not a valid integer value";
    return message;
}

} // namespace tonvarra::keys
