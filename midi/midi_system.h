#pragma once

#include <optional>
#include <string_view>

namespace tonvarra::midi {

// The MIDI systems that the program can be a client of.
enum class MidiSystem {
    Automatic, // the ALSA sequencer when /dev/snd/seq opens, else JACK
    Alsa,
    Jack,
};

// The system that a command line names: "alsa" or "jack"; nothing for any other text.
[[nodiscard]] std::optional<MidiSystem> ParseMidiSystem(std::string_view text);

// The system that Automatic stands for, given whether the sequencer's device opens;
// a named system stands for itself.
[[nodiscard]] MidiSystem ResolveMidiSystem(MidiSystem wanted, bool sequencerOpens);

} // namespace tonvarra::midi
