#pragma once

// XTestKeyboard: the KeyboardPort over X11. Key events go out through XTest on
// a Display connection of its own; characters map through the live XKB keymap.

#include "keys/keyboard_port.h"

#include <functional>
#include <memory>
#include <string>

namespace tonvarra::keys {

class XTestKeyboard : public KeyboardPort {
public:
    // A port on displayName (nullptr: $DISPLAY), or nullptr with the reason in
    // whyNot when the display cannot be opened or lacks XTest or XKB. When the
    // connection is lost later, connectionLost is called once with the text for
    // the user, and the port sends nothing any more.
    [[nodiscard]] static std::unique_ptr<XTestKeyboard> Open(std::function<void(std::string)> connectionLost,
                                                             std::string& whyNot,
                                                             const char* displayName = nullptr);
    ~XTestKeyboard() override; // releases every key it holds down

    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    [[nodiscard]] std::optional<KeyStroke> KeyFor(char c) override;
    void Press(Key key) override;
    void Release(Key key) override;
    [[nodiscard]] bool NumLockOn() override;
    void ToggleNumLock() override;
    void Flush() override;
    void ReleaseAll() override;

    struct Impl;

private:
    explicit XTestKeyboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tonvarra::keys
