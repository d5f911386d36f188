#include "kernel/evdev_reader.h"

#include <linux/input.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tonvarra::kernel_tests {

EvdevReader::EvdevReader(const std::string& node)
    : fd_(open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}

EvdevReader::~EvdevReader() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

ReadResult EvdevReader::Read(std::chrono::milliseconds timeout, std::size_t stopAfter) {
    ReadResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        input_event event{};
        const ssize_t n = read(fd_, &event, sizeof event);
        if (n == static_cast<ssize_t>(sizeof event)) {
            if (!(event.type == EV_SYN && event.code == SYN_REPORT && event.value == 0)) {
                result.events.push_back({event.type, event.code, event.value});
                if (stopAfter != 0 && result.events.size() >= stopAfter) {
                    return result;
                }
            }
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            result.error = errno;
            return result;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return result;
        }
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
}

bool EvdevReader::KeyDown(unsigned code) const {
    std::array<unsigned char, KEY_MAX / 8 + 1> keys{};
    if (ioctl(fd_, EVIOCGKEY(keys.size()), keys.data()) < 0) {
        return false;
    }
    return (keys[code / 8] & (1u << (code % 8))) != 0;
}

} // namespace tonvarra::kernel_tests
