#include "window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tonvarra::test {
namespace {

// The root window's property `name` as a list of windows; empty when unset.
std::vector<unsigned long> RootWindows(const std::string& displayName, const char* name) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        return {};
    }
    std::vector<unsigned long> windows;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, 4096,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        windows.assign(ids, ids + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    XCloseDisplay(display);
    return windows;
}

} // namespace

WindowManager::WindowManager(const std::string& displayName)
    : display_(displayName) {
    // openbox now and then fails to open a display that Xvfb has only just
    // announced; it is started again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Start()) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    throw std::runtime_error("openbox did not start");
}

bool WindowManager::Start() {
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive a crashed test
        if (getppid() != parent) {
            _exit(127);
        }
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        setenv("DISPLAY", display_.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // openbox sets _NET_SUPPORTING_WM_CHECK once it manages the screen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (RootWindows(display_, "_NET_SUPPORTING_WM_CHECK").empty()) {
        int status = 0;
        const bool ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (ended || std::chrono::steady_clock::now() > deadline) {
            if (!ended) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

WindowManager::~WindowManager() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::vector<unsigned long> WindowManager::Stacking() const {
    return RootWindows(display_, "_NET_CLIENT_LIST_STACKING");
}

unsigned long WindowManager::ActiveWindow() const {
    const std::vector<unsigned long> active = RootWindows(display_, "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active.front();
}

} // namespace tonvarra::test
