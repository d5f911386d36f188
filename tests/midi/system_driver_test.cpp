#include "base/error.h"
#include "midi/midi_inputs.h"
#include "midi/system_driver.h"

#include <gtest/gtest.h>

namespace tonvarra::midi {
namespace {

TEST(SystemDriver, TheCommandLineNamesASystemAndTheAutomaticChoicePrefersTheSequencer) {
    EXPECT_EQ(ParseMidiSystem("alsa"), MidiSystem::Alsa);
    EXPECT_EQ(ParseMidiSystem("jack"), MidiSystem::Jack);
    for (const char* wrong : {"", "ALSA", "pipewire", "jack "}) {
        EXPECT_EQ(ParseMidiSystem(wrong), std::nullopt) << wrong;
    }
    const struct {
        MidiSystem wanted;
        bool sequencer;
        MidiSystem chosen;
    } cases[] = {
        {MidiSystem::Automatic, true, MidiSystem::Alsa},
        {MidiSystem::Automatic, false, MidiSystem::Jack},
        {MidiSystem::Jack, true, MidiSystem::Jack},
        {MidiSystem::Alsa, false, MidiSystem::Alsa},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveMidiSystem(c.wanted, c.sequencer), c.chosen);
    }
}

// CTest points JACK_DEFAULT_SERVER at a server that does not exist, and this
// machine may have no sequencer: each driver then runs as on a machine without
// its system.
TEST(SystemDriver, WithoutTheirSystemDriversListNothingRefuseToOpenAndPrintNothing) {
    for (const MidiSystem system : {MidiSystem::Jack, MidiSystem::Alsa, MidiSystem::Automatic}) {
        if (system != MidiSystem::Jack && SequencerOpens()) {
            continue;
        }
        ::testing::internal::CaptureStderr();
        {
            MidiInputs inputs(MakeSystemDriver(system));
            EXPECT_TRUE(inputs.names().empty());
            try {
                inputs.open("system:midi_capture_1");
                ADD_FAILURE() << "open succeeded";
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "The MIDI system (ALSA sequencer or JACK server) is not available.");
            }
            EXPECT_EQ(inputs.lostMessages(), 0u);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << static_cast<int>(system);
    }
}

} // namespace
} // namespace tonvarra::midi
