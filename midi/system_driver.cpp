#include "midi/system_driver.h"

#include "midi/alsa_seq_driver.h"
#include "midi/jack_driver.h"

#include <fcntl.h>
#include <unistd.h>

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

bool SequencerOpens() {
    const int fd = ::open("/dev/snd/seq", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

std::unique_ptr<MidiDriver> MakeSystemDriver(MidiSystem system) {
    if (ResolveMidiSystem(system, system == MidiSystem::Automatic && SequencerOpens()) == MidiSystem::Alsa) {
        return MakeAlsaSeqDriver();
    }
    return MakeJackDriver();
}

} // namespace tonvarra::midi
