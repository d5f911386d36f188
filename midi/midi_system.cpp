#include "midi/midi_system.h"

namespace tonvarra::midi {

std::optional<MidiSystem> ParseMidiSystem(std::string_view text) {
    if (text == "alsa") {
        return MidiSystem::Alsa;
    }
    if (text == "jack") {
        return MidiSystem::Jack;
    }
    return std::nullopt;
}

MidiSystem ResolveMidiSystem(MidiSystem wanted, bool sequencerOpens) {
    if (wanted != MidiSystem::Automatic) {
        return wanted;
    }
    return sequencerOpens ? MidiSystem::Alsa : MidiSystem::Jack;
}

} // namespace tonvarra::midi
