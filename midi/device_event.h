#pragma once

#include "midi/sink.h"

#include <string>

namespace tonvarra::midi {

enum class DeviceChange {
    Appeared,       // an input with this name is there now
    Vanished,       // the input is gone; if it was open, it stays open but receives nothing
    ConnectionLost, // the MIDI system itself went away (the JACK server ended, the sequencer closed)
};

// DeviceEvent: a change of the inputs that a driver saw.
struct DeviceEvent {
    DeviceChange change = DeviceChange::Appeared;
    std::string input; // the input's stable name; empty for ConnectionLost

    friend bool operator==(const DeviceEvent&, const DeviceEvent&) = default;
};

// DeviceEventSink: where device events go, on a thread of the driver's.
using DeviceEventSink = Sink<const DeviceEvent&>;

} // namespace tonvarra::midi
