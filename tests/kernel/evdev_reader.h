#pragma once

// EvdevReader: one reader of a /dev/input/event node, for the tests that watch
// what a uinput device really hands to the kernel's input core.

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace tonvarra::kernel_tests {

struct InputEvent {
    unsigned type = 0;
    unsigned code = 0;
    int value = 0;

    friend bool operator==(const InputEvent&, const InputEvent&) = default;
    friend std::ostream& operator<<(std::ostream& out, const InputEvent& e) {
        return out << '{' << e.type << ", " << e.code << ", " << e.value << '}';
    }
};

// What a read loop ended with: the events read, and the errno that ended it
// (0 when the time ran out first).
struct ReadResult {
    std::vector<InputEvent> events;
    int error = 0;
};

class EvdevReader {
public:
    // Opens the node non-blocking; Ok() says whether that worked.
    explicit EvdevReader(const std::string& node);
    ~EvdevReader();
    EvdevReader(const EvdevReader&) = delete;
    EvdevReader& operator=(const EvdevReader&) = delete;

    [[nodiscard]] bool Ok() const { return fd_ >= 0; }
    [[nodiscard]] int Fd() const { return fd_; }

    // Waits for events until the reader fails (the device is gone), the time
    // runs out, or stopAfter events (when not 0) were kept. It keeps every event
    // but the SYN_REPORTs of value 0 that end each ordinary frame.
    [[nodiscard]] ReadResult Read(std::chrono::milliseconds timeout, std::size_t stopAfter = 0);

    // Whether the kernel holds this key down on the device now (EVIOCGKEY).
    [[nodiscard]] bool KeyDown(unsigned code) const;

private:
    int fd_ = -1;
};

} // namespace tonvarra::kernel_tests
