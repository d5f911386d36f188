#pragma once

// UinputKeyboard: the KeyboardPort over Linux uinput. It makes one virtual
// keyboard device for the whole run; the compositor (or the X server) reads
// its keys through the user's own keymap, so characters map by that keymap
// (the seat's, the X server's, or one compiled from the XKB names).

#include "keys/keyboard_port.h"
#include "keys/xkb_layout.h"

#include <linux/input.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tonvarra::keys {

class UinputKeyboard : public KeyboardPort {
public:
    // Where the port's events go: the device, or a test's recorder. Each key
    // event comes with its SYN_REPORT.
    using EventSink = std::function<void(std::span<const input_event>)>;

    // A port with its virtual keyboard, or nullptr with the reason in whyNot;
    // failedAtStart tells a device that opened but could not be made. layout
    // is asked only once the device has opened.
    [[nodiscard]] static std::unique_ptr<UinputKeyboard> Open(const std::function<XkbLayout()>& layout,
                                                              std::string& whyNot, bool& failedAtStart,
                                                              const char* path = "/dev/uinput");
    // A port whose events go to sink instead of a device.
    [[nodiscard]] static std::unique_ptr<UinputKeyboard> WithSink(XkbLayout layout, EventSink sink);
    ~UinputKeyboard() override; // releases every key it holds down

    UinputKeyboard(const UinputKeyboard&) = delete;
    UinputKeyboard& operator=(const UinputKeyboard&) = delete;

    // A character the active group cannot type is refused: the compositor
    // reads these keys in the group the user has active.
    [[nodiscard]] std::optional<KeyStroke> KeyFor(char c) override;
    void Press(Key key) override;
    void Release(Key key) override;
    [[nodiscard]] bool NumLockOn() override;
    void ToggleNumLock() override;
    void Flush() override;
    void ReleaseAll() override;

    // The user switched layout groups.
    void SetActiveGroup(std::uint32_t group);
    // The device node of the virtual keyboard ("/dev/input/eventN"); empty with a sink.
    [[nodiscard]] std::string DeviceNode() const;
    [[nodiscard]] const XkbLayout& Layout() const;

    struct Impl;

private:
    explicit UinputKeyboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tonvarra::keys
