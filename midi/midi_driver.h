#pragma once

#include "midi/device_event.h"
#include "midi/message_sink.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tonvarra::midi {

// MidiDriver: one MIDI system (the ALSA sequencer, JACK, or a test's script)
// under the MIDI input manager. Inputs are named, not numbered: a name stays
// the same while the system runs and when the device is plugged in again
// ("client:port" under JACK, "client name:port name" under the ALSA
// sequencer), so it can be stored. Failures throw tonvarra::Error with the text
// that the program shows. inputs, open and close are called from one thread.
class MidiDriver {
public:
    virtual ~MidiDriver() = default;

    // The inputs there are now, in the system's order. No two names are equal:
    // a driver tells inputs of one name apart by " #2", " #3", ... in this order.
    [[nodiscard]] virtual std::vector<std::string> inputs() = 0;

    // Opens the input called name. From then on each of its messages reaches sink
    // (see MessageSink) in arrival order, one call at a time, on a thread of the
    // driver's that is never the caller's. Throws for an input that is not there or
    // already open, and when the system refuses.
    virtual void open(std::string_view name, MessageSink sink) = 0;

    // Closes the input and returns once no call of its sink runs any more and none
    // will follow; does nothing for an input that is not open. Never fails, and must
    // not be called from inside the input's sink.
    virtual void close(std::string_view name) = 0;

    // Where device events go from now on; an event goes to the sink before or after
    // the change, never half. Empty drops them. A driver that cannot watch its
    // system sends none.
    virtual void setDeviceEventSink(DeviceEventSink sink) = 0;

    // Messages that arrived but could not be handed on (the hand-off ring was
    // full), over all inputs since the driver was made.
    [[nodiscard]] virtual std::uint64_t lostMessages() const = 0;

protected:
    MidiDriver() = default;
    MidiDriver(const MidiDriver&) = delete;
    MidiDriver& operator=(const MidiDriver&) = delete;
};

} // namespace tonvarra::midi
