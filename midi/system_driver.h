#pragma once

#include "midi/midi_driver.h"
#include "midi/midi_system.h"

#include <memory>

namespace tonvarra::midi {

// Whether /dev/snd/seq opens now.
[[nodiscard]] bool SequencerOpens();

// The driver of that system (Automatic resolved now). A system that is not there
// gives a driver without inputs, which joins the system once it is there.
[[nodiscard]] std::unique_ptr<MidiDriver> MakeSystemDriver(MidiSystem system);

} // namespace tonvarra::midi
