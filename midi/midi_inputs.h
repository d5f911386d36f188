#pragma once

#include "midi/device_event.h"
#include "midi/message_sink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tonvarra::midi {

class MidiDriver;

// MidiInputs: the MIDI input manager. It lists the inputs of one driver, opens
// and closes them by name, and hands every message of every open input to the
// one sink that is set, on a delivery thread of the driver's, never on the
// thread that opens and closes (the GUI thread). Open, close and the sinks'
// replacement belong to that one thread. Failures throw tonvarra::Error with
// the text that the program shows.
class MidiInputs {
public:
    // Lists the inputs through the driver, once; throws what the driver throws.
    explicit MidiInputs(std::unique_ptr<MidiDriver> driver);
    // Closes every input that is still open, so no delivery outlives the manager.
    ~MidiInputs();
    MidiInputs(const MidiInputs&) = delete;
    MidiInputs& operator=(const MidiInputs&) = delete;

    // The stable name of every input listed when the manager was made, in the
    // system's order, then of every input opened since that was not among them.
    // A name stays when its device goes.
    [[nodiscard]] const std::vector<std::string>& names() const;

    // Does nothing when the input is open already. Throws the driver's text, also
    // for an input that is not there (a device plugged in later opens by its name).
    void open(std::string_view name);
    // Does nothing when the input is closed; returns only after its last delivery
    // has ended. Throws from inside a delivery, where waiting for the delivery to
    // end would never return.
    void close(std::string_view name);
    [[nodiscard]] bool isOpen(std::string_view name) const;

    // The sink of every open input's messages, replaced as one unit: a delivery
    // calls the old sink or the new one, never one's method with the other's
    // object. Empty drops the messages.
    void setSink(MessageSink sink);
    [[nodiscard]] MessageSink sink() const;

    // Where the driver's device events go (on a thread of the driver's); empty drops them.
    void setDeviceEventSink(DeviceEventSink sink);
    [[nodiscard]] DeviceEventSink deviceEventSink() const;

    // Calls of a sink that threw: on a delivery thread nothing could report them.
    [[nodiscard]] std::uint64_t deliveryFaults() const;
    // Messages the driver received but could not hand on (see MidiDriver::lostMessages).
    [[nodiscard]] std::uint64_t lostMessages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tonvarra::midi
