#include "midi/system_driver.h"

#include "midi/alsa_seq_driver.h"
#include "midi/jack_driver.h"

#include <fcntl.h>
#include <unistd.h>

namespace tonvarra::midi {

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
