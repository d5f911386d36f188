#pragma once

// KeyboardOutput: which way keys leave the program, chosen once at start, and
// what the user is told about it. An X11 session types through XTest. A
// Wayland session types through uinput when /dev/uinput is writable, else
// through the compositor's virtual-keyboard protocol, else through XTest,
// which only X11 windows (Xwayland) receive. --keys=uinput|wayland|xtest puts
// one first. A way that cannot start gives way to the next, with its reason.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonvarra::keys {

enum class KeyboardOutput { Uinput, Wayland, XTest };

// The name on the command line: "uinput", "wayland", "xtest".
[[nodiscard]] std::string_view OutputName(KeyboardOutput output);
// The name the user reads: "uinput", "Wayland virtual keyboard", "XTest".
[[nodiscard]] std::string_view OutputTitle(KeyboardOutput output);
// The value of --keys, or nothing when it names no output.
[[nodiscard]] std::optional<KeyboardOutput> ParseKeysOption(std::string_view value);

// WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE is "wayland".
[[nodiscard]] bool IsWaylandSession(const std::function<const char*(const char*)>& getenv);

// The outputs to try, in order: the session's order with a requested one first.
[[nodiscard]] std::vector<KeyboardOutput> OutputOrder(bool waylandSession,
                                                      std::optional<KeyboardOutput> requested);

// One output that was tried and did not start.
struct OutputAttempt {
    KeyboardOutput output;
    std::string whyNot;
    // It was there to use (the device opened, the compositor answered) and
    // still failed; an output that is simply absent or not allowed is a normal
    // step of the order, not a failure to report.
    bool failedAtStart = false;
};

struct OutputChoice {
    bool waylandSession = false;
    std::optional<KeyboardOutput> requested;
    std::optional<KeyboardOutput> used; // nothing: no output works, keys go nowhere
    std::vector<OutputAttempt> skipped; // tried before the one used, in order
};

// Tries each output of the order with start (true: it runs; false: whyNot and
// failedAtStart say why not) until one runs.
using StartOutput = std::function<bool(KeyboardOutput, std::string& whyNot, bool& failedAtStart)>;
[[nodiscard]] OutputChoice ChooseOutput(bool waylandSession, std::optional<KeyboardOutput> requested,
                                        const StartOutput& start);

// The line for the status bar and the info panel: "Keyboard output: uinput".
[[nodiscard]] std::string KeyboardOutputLine(const OutputChoice& choice);
// What the user must hear once, in a message that does not stop the program,
// or nothing when the choice went as expected: keys that reach only X11
// windows, a requested or started output that did not run, or no output.
[[nodiscard]] std::optional<std::string> ChoiceMessage(const OutputChoice& choice);

} // namespace tonvarra::keys
