#include "keys/keyboard_output.h"

#include <algorithm>
#include <cctype>

namespace tonvarra::keys {
namespace {

// How a user gives the program /dev/uinput: the package's udev rule lets the
// logged-in user open it, and these commands apply the rule without a reboot.
constexpr std::string_view kUinputFix =
    "To type into every window, let Tonvarra use /dev/uinput. The package installs the udev rule "
    "70-tonvarra-uinput.rules for that (after a build from source, first copy "
    "packaging/70-tonvarra-uinput.rules to /etc/udev/rules.d/). Apply it without a reboot:\n"
    "    sudo modprobe uinput\n"
    "    sudo udevadm control --reload-rules\n"
    "    sudo udevadm trigger --sysname-match=uinput\n"
    "then start Tonvarra again.";

std::string Reasons(const std::vector<OutputAttempt>& attempts) {
    std::string text;
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        if (i > 0) {
            text += i + 1 == attempts.size() ? ", and " : ", ";
        }
        text += attempts[i].whyNot;
    }
    return text;
}

} // namespace

std::string_view OutputName(KeyboardOutput output) {
    switch (output) {
    case KeyboardOutput::Uinput:
        return "uinput";
    case KeyboardOutput::Wayland:
        return "wayland";
    case KeyboardOutput::XTest:
        return "xtest";
    }
    return "";
}

std::string_view OutputTitle(KeyboardOutput output) {
    switch (output) {
    case KeyboardOutput::Uinput:
        return "uinput";
    case KeyboardOutput::Wayland:
        return "Wayland virtual keyboard";
    case KeyboardOutput::XTest:
        return "XTest";
    }
    return "";
}

std::optional<KeyboardOutput> ParseKeysOption(std::string_view value) {
    for (const auto output : {KeyboardOutput::Uinput, KeyboardOutput::Wayland, KeyboardOutput::XTest}) {
        if (value == OutputName(output)) {
            return output;
        }
    }
    return std::nullopt;
}

bool IsWaylandSession(const std::function<const char*(const char*)>& getenv) {
    const char* display = getenv("WAYLAND_DISPLAY");
    const char* type = getenv("XDG_SESSION_TYPE");
    return (display != nullptr && *display != '\0') ||
           (type != nullptr && std::string_view(type) == "wayland");
}

std::vector<KeyboardOutput> OutputOrder(bool waylandSession, std::optional<KeyboardOutput> requested) {
    std::vector<KeyboardOutput> order;
    if (waylandSession) {
        order = {KeyboardOutput::Uinput, KeyboardOutput::Wayland, KeyboardOutput::XTest};
    } else {
        order = {KeyboardOutput::XTest, KeyboardOutput::Uinput};
    }
    if (requested) {
        std::erase(order, *requested);
        order.insert(order.begin(), *requested);
    }
    return order;
}

OutputChoice ChooseOutput(bool waylandSession, std::optional<KeyboardOutput> requested,
                          const StartOutput& start) {
    OutputChoice choice{waylandSession, requested, std::nullopt, {}};
    for (const KeyboardOutput output : OutputOrder(waylandSession, requested)) {
        OutputAttempt attempt{output, "", false};
        if (start(output, attempt.whyNot, attempt.failedAtStart)) {
            choice.used = output;
            break;
        }
        choice.skipped.push_back(std::move(attempt));
    }
    return choice;
}

std::string KeyboardOutputLine(const OutputChoice& choice) {
    if (!choice.used) {
        return "Keyboard output: none";
    }
    std::string line = "Keyboard output: " + std::string(OutputTitle(*choice.used));
    if (choice.waylandSession && *choice.used == KeyboardOutput::XTest) {
        line += " (X11 windows only)";
    }
    return line;
}

std::optional<std::string> ChoiceMessage(const OutputChoice& choice) {
    if (!choice.used) {
        return "Keystrokes cannot be sent: " + Reasons(choice.skipped) +
               ". MIDI is received and matched, but hotkeys type nothing.\n\n" + std::string(kUinputFix);
    }
    const std::string used(OutputTitle(*choice.used));
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    if (choice.requested && *choice.requested != *choice.used) {
        const auto it = std::find_if(choice.skipped.begin(), choice.skipped.end(),
                                     [&](const OutputAttempt& a) { return a.output == *choice.requested; });
        add("--keys=" + std::string(OutputName(*choice.requested)) + " cannot be used: " +
            (it != choice.skipped.end() ? it->whyNot : std::string("it did not start")) + ".");
    }
    for (const auto& attempt : choice.skipped) {
        if (attempt.failedAtStart && attempt.output != choice.requested) {
            add(std::string(OutputTitle(attempt.output)) + " did not start: " + attempt.whyNot + ".");
        }
    }
    // Asked for by name, XTest needs no warning; the status line still says it.
    const bool x11Only = choice.waylandSession && *choice.used == KeyboardOutput::XTest &&
                         choice.requested != KeyboardOutput::XTest;
    if (x11Only) {
        std::vector<OutputAttempt> others;
        for (const auto& attempt : choice.skipped) {
            if (!attempt.failedAtStart && attempt.output != choice.requested) {
                others.push_back(attempt);
            }
        }
        if (!others.empty()) {
            std::string reasons = Reasons(others);
            reasons[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reasons[0])));
            add(reasons + ".");
        }
        add("Keys go out through XTest, so only X11 windows (programs running under Xwayland) receive them; "
            "native Wayland windows receive nothing.\n\n" +
            std::string(kUinputFix));
        return text;
    }
    if (text.empty()) {
        return std::nullopt;
    }
    add("Keys go out through " + used + " instead.");
    return text;
}

} // namespace tonvarra::keys
