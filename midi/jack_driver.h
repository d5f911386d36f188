#pragma once

#include "midi/midi_driver.h"

#include <memory>

namespace tonvarra::midi {

// The MIDI driver over JACK: one client "Tonvarra" with one MIDI input port per
// open device, named after it and connected to the device's port. An input's
// stable name is the JACK port's full name ("client:port"). Port registration
// and connection callbacks make it look at the ports again; a server that shuts
// down is a lost connection, and the driver joins the server again once one
// runs. The process callback only copies the bytes into a lock-free ring and
// wakes a delivery thread of the driver's, which hands them on.
[[nodiscard]] std::unique_ptr<MidiDriver> MakeJackDriver();

} // namespace tonvarra::midi
