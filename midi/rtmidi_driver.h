#pragma once

#include "midi/midi_driver.h"

#include <memory>

namespace tonvarra::midi {

// Which of RtMidi's Linux back ends the driver lists and opens.
enum class RtMidiBackend {
    Automatic, // the ALSA sequencer, or JACK when there is no sequencer and a JACK server runs
    Alsa,
    Jack,
};

// The MIDI driver over RtMidi. When the chosen system is not there it lists no
// inputs, and says nothing about it on stderr. RtMidi cannot tell when ports
// come and go, so this driver sends no device events.
[[nodiscard]] std::unique_ptr<MidiDriver> MakeRtMidiDriver();
// The same over one back end only (tests choose JACK even where a sequencer exists).
[[nodiscard]] std::unique_ptr<MidiDriver> MakeRtMidiDriverFor(RtMidiBackend backend);

} // namespace tonvarra::midi
