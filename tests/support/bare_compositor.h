#pragma once

// BareCompositor: a Wayland compositor of the test's own that offers no
// globals at all: a display that answers, without a seat or any protocol.

#include <atomic>
#include <string>
#include <thread>

struct wl_display;

namespace tonvarra::test {

class BareCompositor {
public:
    // Listens on a socket in a folder of its own; throws std::runtime_error when it cannot.
    BareCompositor();
    ~BareCompositor();
    BareCompositor(const BareCompositor&) = delete;
    BareCompositor& operator=(const BareCompositor&) = delete;

    // The socket as an absolute path, for wl_display_connect.
    [[nodiscard]] const std::string& Socket() const { return socket_; }

private:
    std::string folder_;
    std::string socket_;
    wl_display* display_ = nullptr;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

} // namespace tonvarra::test
