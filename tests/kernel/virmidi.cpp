#include "kernel/virmidi.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace tonvarra::kernel_tests {

namespace {

constexpr const char* kPlatformDriver = "/sys/bus/platform/drivers/snd_virmidi";
constexpr const char* kPlatformDevice = "snd_virmidi.0";

// The number of the VirMIDI card: it need not be 0 once other cards come and go.
int VirmidiCard() {
    for (int card = 0; card < 32; ++card) {
        std::ifstream id("/proc/asound/card" + std::to_string(card) + "/id");
        std::string text;
        if (id >> text && text == "VirMIDI") {
            return card;
        }
    }
    return -1;
}

bool WriteSysfs(const std::string& file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

std::string VirmidiPortName(int n) {
    const int card = VirmidiCard();
    const std::string cn = std::to_string(card < 0 ? 0 : card) + "-" + std::to_string(n);
    return "Virtual Raw MIDI " + cn + ":VirMIDI " + cn;
}

VirmidiSource::VirmidiSource(int n) {
    const int card = VirmidiCard();
    if (card < 0) {
        return;
    }
    node_ = "/dev/snd/midiC" + std::to_string(card) + "D" + std::to_string(n);
    fd_ = open(node_.c_str(), O_WRONLY | O_CLOEXEC);
}

VirmidiSource::~VirmidiSource() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool VirmidiSource::Send(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool UnplugVirmidi() {
    return WriteSysfs(std::string(kPlatformDriver) + "/unbind", kPlatformDevice);
}

bool ReplugVirmidi() {
    return WriteSysfs(std::string(kPlatformDriver) + "/bind", kPlatformDevice);
}

bool LoadModule(const std::string& name) {
    return Run("modprobe " + name);
}

bool UnloadModule(const std::string& name) {
    return Run("rmmod " + name);
}

} // namespace tonvarra::kernel_tests
