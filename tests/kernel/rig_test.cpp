// The rig itself: the guest offers what the kernel-path tests need. Runs only in
// the virtual machine of scripts/kernel-vm.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvarra::kernel_tests {
namespace {

bool IsCharDevice(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

TEST(KernelRig, TheSequencerListsMidiThroughAndFourVirmidiPorts) {
    ASSERT_TRUE(IsCharDevice("/dev/snd/seq")) << "no ALSA sequencer: is this the kernel-vm guest?";
    std::ifstream clients("/proc/asound/seq/clients");
    std::stringstream text;
    text << clients.rdbuf();
    const std::string listing = text.str();
    EXPECT_NE(listing.find("\"Midi Through Port-0\""), std::string::npos) << listing;
    for (const char* port : {"\"VirMIDI 0-0\"", "\"VirMIDI 0-1\"", "\"VirMIDI 0-2\"", "\"VirMIDI 0-3\""}) {
        EXPECT_NE(listing.find(port), std::string::npos) << port << " missing in\n" << listing;
    }
}

TEST(KernelRig, EachVirmidiPortHasARawMidiNodeThatTakesBytes) {
    int nodes = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd")) {
        const std::string name = entry.path().filename();
        if (!name.starts_with("midiC")) {
            continue;
        }
        ++nodes;
        const int fd = open(entry.path().c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << entry.path();
        const unsigned char noteOn[] = {0x90, 0x3C, 0x64};
        EXPECT_EQ(write(fd, noteOn, sizeof noteOn), static_cast<ssize_t>(sizeof noteOn)) << entry.path();
        close(fd);
    }
    EXPECT_EQ(nodes, 4);
}

TEST(KernelRig, UinputAndTheEventNodesAreThere) {
    const int fd = open("/dev/uinput", O_RDWR);
    EXPECT_GE(fd, 0) << "/dev/uinput does not open for writing";
    if (fd >= 0) {
        close(fd);
    }
    EXPECT_TRUE(std::filesystem::is_directory("/dev/input"));
}

} // namespace
} // namespace tonvarra::kernel_tests
