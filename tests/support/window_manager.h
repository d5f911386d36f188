#pragma once

// WindowManager: openbox on a test's own X server, for tests where stacking and
// focus matter; and what a test reads of the stacking the manager keeps.

#include <string>
#include <sys/types.h>
#include <vector>

namespace tonvarra::test {

class WindowManager {
public:
    // Starts openbox on displayName and waits until it manages the screen;
    // throws std::runtime_error when it cannot.
    explicit WindowManager(const std::string& displayName);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // The managed client windows from the bottom to the top
    // (_NET_CLIENT_LIST_STACKING).
    [[nodiscard]] std::vector<unsigned long> Stacking() const;
    // The window that has the focus (_NET_ACTIVE_WINDOW); 0 for none.
    [[nodiscard]] unsigned long ActiveWindow() const;

private:
    // One try; false when openbox ended or did not get ready.
    bool Start();

    std::string display_;
    pid_t pid_ = -1;
};

} // namespace tonvarra::test
