#pragma once

// The manager's former index-based face, kept over MidiInputs only until its
// callers move to names; new code uses midi/midi_inputs.h.

#include "midi/handler_slot.h"
#include "midi/midi_inputs.h"
#include "midi/short_message_handler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tonvarra::midi {

class MidiDriver;

class TMidiInput {
public:
    explicit TMidiInput(std::unique_ptr<MidiDriver> driver);
    ~TMidiInput();
    TMidiInput(const TMidiInput&) = delete;
    TMidiInput& operator=(const TMidiInput&) = delete;

    [[nodiscard]] const std::vector<std::string>& DeviceNames() const { return inputs_.names(); }
    void Open(std::int32_t DeviceIndex) { inputs_.open(NameOf(DeviceIndex)); }
    void Close(std::int32_t DeviceIndex) { inputs_.close(NameOf(DeviceIndex)); }
    [[nodiscard]] bool IsOpen(std::int32_t DeviceIndex) const { return inputs_.isOpen(NameOf(DeviceIndex)); }

    // Short messages only, with missing data bytes as 0; system-exclusive messages are dropped.
    void SetOnShortMessage(ShortMessageHandler handler) { handler_.Set(handler); }
    [[nodiscard]] ShortMessageHandler OnShortMessage() const { return handler_.Get(); }

    [[nodiscard]] std::uint64_t DeliveryFaults() const { return inputs_.deliveryFaults(); }
    [[nodiscard]] std::uint64_t LostMessages() const { return inputs_.lostMessages(); }

private:
    [[nodiscard]] const std::string& NameOf(std::int32_t DeviceIndex) const;
    void Receive(std::string_view input, std::span<const std::uint8_t> message);

    HandlerSlot<ShortMessageHandler> handler_;
    MidiInputs inputs_;
};

TMidiInput& SharedMidiInput();
void SetMidiDriverFactory(std::function<std::unique_ptr<MidiDriver>()> factory);
void ResetSharedMidiInput();

} // namespace tonvarra::midi
