#pragma once

// UinputKeyboard: the KeyboardPort over Linux uinput, for sessions without an X
// display (Wayland, the console). One virtual keyboard, made once and kept for
// the whole run; characters map by a US layout.

#include "keys/keyboard_port.h"

#include <memory>
#include <string>

namespace tonvarra::keys {

class UinputKeyboard : public KeyboardPort {
public:
    // A port with its virtual keyboard, or nullptr with the reason in whyNot.
    [[nodiscard]] static std::unique_ptr<UinputKeyboard> Open(std::string& whyNot,
                                                              const char* path = "/dev/uinput");
    ~UinputKeyboard() override; // releases every key it holds down

    UinputKeyboard(const UinputKeyboard&) = delete;
    UinputKeyboard& operator=(const UinputKeyboard&) = delete;

    [[nodiscard]] std::optional<KeyStroke> KeyFor(char c) override;
    void Press(Key key) override;
    void Release(Key key) override;
    [[nodiscard]] bool NumLockOn() override;
    void ToggleNumLock() override;
    void Flush() override;
    void ReleaseAll() override;

    // The device node of the virtual keyboard ("/dev/input/eventN"), for tests.
    [[nodiscard]] std::string DeviceNode() const;

    struct Impl;

private:
    explicit UinputKeyboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The evdev KEY_* code of a key on a US keyboard, 0 when it has none.
[[nodiscard]] unsigned EvdevKeyCode(Key key);

} // namespace tonvarra::keys
