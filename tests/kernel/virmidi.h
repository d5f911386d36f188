#pragma once

// The VirMIDI ports of snd-virmidi as MIDI sources that a test controls: bytes
// written to the raw MIDI node of "VirMIDI C-n" reach the ALSA sequencer as the
// events of that port, parsed as a device's byte stream would be (running
// status included). Plug and unplug go through the kernel as for a real card.

#include <cstdint>
#include <span>
#include <string>

namespace tonvarra::kernel_tests {

// The sequencer's name of VirMIDI port n ("client name:port name", no address).
[[nodiscard]] std::string VirmidiPortName(int n);

// Writes to the raw MIDI node of VirMIDI port n. The node stays open for the
// source's life, so a status byte carries over between Send calls.
class VirmidiSource {
public:
    explicit VirmidiSource(int n = 0);
    ~VirmidiSource();
    VirmidiSource(const VirmidiSource&) = delete;
    VirmidiSource& operator=(const VirmidiSource&) = delete;

    [[nodiscard]] bool Ok() const { return fd_ >= 0; }
    [[nodiscard]] const std::string& Node() const { return node_; }
    // Writes every byte; false when the node refuses them (the card is gone).
    bool Send(std::span<const std::uint8_t> bytes);

private:
    std::string node_;
    int fd_ = -1;
};

// Unplugs the VirMIDI card the way a pulled USB device goes: the driver lets go
// of its device, the card and its sequencer clients vanish, subscribers or not.
bool UnplugVirmidi();
// Plugs it in again after UnplugVirmidi.
bool ReplugVirmidi();

// Runs modprobe or rmmod in the guest; true when it succeeded.
bool LoadModule(const std::string& name);
bool UnloadModule(const std::string& name);

} // namespace tonvarra::kernel_tests
