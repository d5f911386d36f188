#pragma once

// SwaySession: a real Wayland compositor for one test. sway runs headless with
// the pixman renderer and no input devices, in a runtime folder of its own.
// sway refuses to run as root, so when the tests run as root the compositor,
// its clients and the program run as the unprivileged user "nobody"; the test
// process itself may connect as root. Everything dies with the session.
//
// WevClient: the native client "wev" in such a session, focused, with every key
// it receives parsed from its output.

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tonvarra::test {

// A child process of the session's user, its output (stdout and stderr) read
// through a pipe.
class SessionProcess {
public:
    SessionProcess() = default;
    SessionProcess(pid_t pid, int outputFd)
        : pid_(pid)
        , outputFd_(outputFd) {}
    SessionProcess(SessionProcess&& other) noexcept;
    SessionProcess& operator=(SessionProcess&& other) noexcept;
    ~SessionProcess(); // SIGTERM, then SIGKILL after two seconds
    SessionProcess(const SessionProcess&) = delete;
    SessionProcess& operator=(const SessionProcess&) = delete;

    [[nodiscard]] pid_t Pid() const { return pid_; }
    // Appends what the process wrote until now, waiting at most timeout for the
    // first bytes; false once the output has ended.
    bool ReadOutput(std::string& into, std::chrono::milliseconds timeout);
    // Sends SIGTERM and waits up to timeout; the exit status, or -1.
    int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    [[nodiscard]] bool Running();

private:
    pid_t pid_ = -1;
    int outputFd_ = -1;
};

class SwaySession {
public:
    // Starts sway and waits until it accepts clients; throws std::runtime_error
    // with sway's own words when it cannot. extraConfig is appended to sway's
    // configuration.
    explicit SwaySession(const std::string& extraConfig = "");
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // The compositor's socket as an absolute path, for wl_display_connect.
    [[nodiscard]] const std::string& WaylandDisplay() const { return waylandDisplay_; }
    // The variables a client of this session needs (WAYLAND_DISPLAY,
    // XDG_RUNTIME_DIR, SWAYSOCK, HOME, PATH), as "NAME=value".
    [[nodiscard]] std::vector<std::string> ClientEnvironment() const;

    // Starts argv as the session's user with exactly ClientEnvironment() and
    // extraEnvironment; throws std::runtime_error when it cannot.
    [[nodiscard]] SessionProcess Start(const std::vector<std::string>& argv,
                                       const std::vector<std::string>& extraEnvironment = {}) const;
    // Runs a sway command through swaymsg; true when sway reports success.
    bool Command(const std::string& command) const;
    // What swaymsg prints for these arguments ("-t", "get_tree").
    [[nodiscard]] std::string Query(const std::vector<std::string>& arguments) const;
    // The titles of the windows sway manages now.
    [[nodiscard]] std::vector<std::string> WindowTitles() const;
    // sway's own output so far, for failure messages.
    [[nodiscard]] std::string Log();

private:
    std::string dir_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool switchUser_ = false;
    std::string waylandDisplay_;
    std::string swaySocket_;
    SessionProcess sway_;
    std::string log_;
};

class WevClient {
public:
    struct Key {
        bool press = false;
        std::uint32_t key = 0;                      // evdev code
        std::string sym;                            // "a", "Shift_L", "Tab"
        std::string utf8;                           // what it types, empty for none
        std::chrono::steady_clock::time_point at{}; // when this client read wev's line
    };

    // Starts wev in the session and gives its window the focus.
    explicit WevClient(const SwaySession& session);

    // Waits until the window has the keyboard (a keyboard must exist on the
    // seat first); false after timeout.
    bool WaitForKeyboard(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads events until count keys have arrived and no more come for a short
    // while, or until timeout; returns every key since the last Clear().
    const std::vector<Key>& WaitFor(std::size_t count,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads events until count keys have arrived in all or timeout has passed;
    // no wait beyond that.
    std::size_t Collect(std::size_t count, std::chrono::milliseconds timeout);
    void Clear() { keys_.clear(); }
    [[nodiscard]] const std::vector<Key>& Keys() const { return keys_; }
    // The text the key presses typed, one string.
    [[nodiscard]] std::string Typed() const;
    // The keys as a trace: "+Shift_L +a -a -Shift_L" (presses +, releases -).
    [[nodiscard]] std::string Trace() const;
    // The names of the modifiers the last modifiers event reported held down.
    [[nodiscard]] const std::string& Depressed() const { return depressed_; }
    // wev's raw output so far, for failure messages.
    [[nodiscard]] const std::string& Output() const { return output_; }

private:
    void Parse();

    SessionProcess process_;
    std::string output_;
    std::size_t parsed_ = 0;
    std::vector<Key> keys_;
    bool keyboard_ = false;
    std::string depressed_;
};

} // namespace tonvarra::test
