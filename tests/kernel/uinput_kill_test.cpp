// What the kernel and evdev readers see of a key that a process holds through
// the uinput port when that process is killed with SIGKILL: it cannot release
// anything itself, so whatever happens is the kernel's doing. The key guardian
// builds on this.

#include "kernel/evdev_reader.h"
#include "keys/uinput_keyboard.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>

#include <cerrno>
#include <csignal>
#include <future>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tonvarra::kernel_tests {
namespace {

using namespace std::chrono_literals;

// A child process that holds Shift down through the uinput port until it is killed.
class ShiftHolder {
public:
    ShiftHolder() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            HoldShift(fds[1]); // never returns
        }
        close(fds[1]);
        char buffer[256];
        std::string line;
        ssize_t n = 0;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            line.append(buffer, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        if (!line.empty() && line.back() == '\n') {
            node_ = line.substr(0, line.size() - 1);
        }
    }
    ~ShiftHolder() {
        if (pid_ > 0) {
            Kill();
        }
    }
    ShiftHolder(const ShiftHolder&) = delete;
    ShiftHolder& operator=(const ShiftHolder&) = delete;

    // The holder's device node, empty when it could not make its keyboard.
    [[nodiscard]] const std::string& Node() const { return node_; }

    // SIGKILL, and returns once the process is reaped: its files, the uinput one
    // included, are closed by then.
    void Kill() {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    [[noreturn]] static void HoldShift(int out) {
        std::string whyNot;
        auto port = keys::UinputKeyboard::Open(whyNot);
        if (port == nullptr) {
            _exit(1);
        }
        port->Press(keys::Key::Shift);
        const std::string line = port->DeviceNode() + "\n";
        if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            _exit(1);
        }
        close(out);
        for (;;) {
            pause();
        }
    }

    pid_t pid_ = -1;
    std::string node_;
};

TEST(UinputKill, AReaderWaitingOnTheDeviceSeesShiftReleasedThenTheDeviceGone) {
    ShiftHolder holder;
    ASSERT_FALSE(holder.Node().empty()) << "the holder could not make its keyboard";
    EvdevReader reader(holder.Node());
    ASSERT_TRUE(reader.Ok()) << holder.Node();
    ASSERT_TRUE(reader.KeyDown(KEY_LEFTSHIFT)) << "the kernel does not hold Shift down before the kill";

    auto waiting = std::async(std::launch::async, [&] { return reader.Read(5s); });
    // Let the reader reach poll() before the holder dies.
    std::this_thread::sleep_for(100ms);
    holder.Kill();
    const ReadResult seen = waiting.get();

    // The input core lets go of every key of a device it unregisters, ended by a
    // SYN_REPORT of value 1, then the reader's file fails with ENODEV.
    const std::vector<InputEvent> expected = {{EV_KEY, KEY_LEFTSHIFT, 0}, {EV_SYN, SYN_REPORT, 1}};
    EXPECT_EQ(seen.events, expected);
    EXPECT_EQ(seen.error, ENODEV);
}

TEST(UinputKill, AReaderThatReadsLaterGetsOnlyENODEVAndKeepsShiftDownInItsState) {
    ShiftHolder holder;
    ASSERT_FALSE(holder.Node().empty()) << "the holder could not make its keyboard";
    EvdevReader reader(holder.Node());
    ASSERT_TRUE(reader.Ok()) << holder.Node();
    libevdev* state = nullptr;
    ASSERT_EQ(libevdev_new_from_fd(reader.Fd(), &state), 0);
    ASSERT_EQ(libevdev_get_event_value(state, EV_KEY, KEY_LEFTSHIFT), 1);

    holder.Kill();

    // The release was queued for this reader too, but a file whose device is
    // gone reads nothing more: the queued release is lost.
    input_event event{};
    EXPECT_EQ(libevdev_next_event(state, LIBEVDEV_READ_FLAG_NORMAL, &event), -ENODEV);
    EXPECT_EQ(libevdev_get_event_value(state, EV_KEY, KEY_LEFTSHIFT), 1)
        << "libevdev's state has learnt the release after all";
    EXPECT_EQ(reader.Read(100ms).error, ENODEV);
    // The node is gone by the time the holder is reaped.
    struct stat info {};
    EXPECT_NE(stat(holder.Node().c_str(), &info), 0);
    EXPECT_EQ(errno, ENOENT);
    libevdev_free(state);
}

} // namespace
} // namespace tonvarra::kernel_tests
