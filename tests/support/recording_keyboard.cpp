#include "recording_keyboard.h"

#include "keys/key_names.h"
#include "keys/us_layout.h"

#include <algorithm>
#include <cstdio>

namespace tonvarra::test {

std::string KeyName(keys::Key key) {
    using keys::Key;
    const auto keysym = static_cast<std::uint32_t>(key);
    if (keysym >= 'a' && keysym <= 'z') {
        return std::string(1, static_cast<char>(keysym - 'a' + 'A'));
    }
    if (keysym > ' ' && keysym < 0x7F) {
        return std::string(1, static_cast<char>(keysym));
    }
    switch (key) {
    case Key::Shift:
        return "SHIFT";
    case Key::Control:
        return "CTRL";
    case Key::Alt:
        return "ALT";
    case Key::AltGr:
        return "ALTGR";
    case Key::Backspace:
        return "BS"; // three names share it; one short one is enough
    case Key::Delete:
        return "DEL";
    case Key::Escape:
        return "ESC";
    default:
        break;
    }
    for (const auto& row : keys::KeyNames) {
        if (row.key == key) {
            return std::string(row.name);
        }
    }
    if (keysym == ' ') {
        return "SPACE";
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(keysym));
    return hex;
}

RecordingKeyboard::RecordingKeyboard()
    : mapping_(keys::UsLayoutKeyFor) {}

std::optional<keys::KeyStroke> RecordingKeyboard::KeyFor(char c) {
    std::lock_guard lock(mutex_);
    return mapping_(c);
}

void RecordingKeyboard::Record(keys::Key key, bool down) {
    events_.push_back({key, down});
    // Like a real key: a second down repeats, one up releases.
    std::erase(down_, key);
    if (down) {
        down_.push_back(key);
    }
}

void RecordingKeyboard::Press(keys::Key key) {
    std::lock_guard lock(mutex_);
    Record(key, true);
}

void RecordingKeyboard::Release(keys::Key key) {
    std::lock_guard lock(mutex_);
    Record(key, false);
}

bool RecordingKeyboard::NumLockOn() {
    std::lock_guard lock(mutex_);
    return numLock_;
}

void RecordingKeyboard::ToggleNumLock() {
    std::lock_guard lock(mutex_);
    numLock_ = !numLock_;
}

void RecordingKeyboard::Flush() {
    std::lock_guard lock(mutex_);
    ++flushes_;
}

void RecordingKeyboard::ReleaseAll() {
    std::lock_guard lock(mutex_);
    ++releaseAllCalls_;
    // In the order they went down.
    for (const keys::Key key : std::vector(down_)) {
        Record(key, false);
    }
}

void RecordingKeyboard::SetCharMapping(std::function<std::optional<keys::KeyStroke>(char)> mapping) {
    std::lock_guard lock(mutex_);
    mapping_ = std::move(mapping);
}

std::vector<RecordingKeyboard::Event> RecordingKeyboard::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::string RecordingKeyboard::Trace() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& event : events_) {
        if (!out.empty()) {
            out += ' ';
        }
        out += event.down ? '+' : '-';
        out += KeyName(event.key);
    }
    return out;
}

int RecordingKeyboard::Flushes() const {
    std::lock_guard lock(mutex_);
    return flushes_;
}

int RecordingKeyboard::ReleaseAllCalls() const {
    std::lock_guard lock(mutex_);
    return releaseAllCalls_;
}

std::vector<keys::Key> RecordingKeyboard::KeysDown() const {
    std::lock_guard lock(mutex_);
    return down_;
}

void RecordingKeyboard::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    down_.clear();
    flushes_ = 0;
    releaseAllCalls_ = 0;
}

} // namespace tonvarra::test
