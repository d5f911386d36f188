#include "base/error.h"
#include "midi/midi_inputs.h"
#include "midi/rtmidi_driver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

namespace tonvarra::midi {
namespace {

// CTest points JACK_DEFAULT_SERVER at a server that does not exist, so these run
// as on a machine without a JACK server; the ALSA cases depend on /dev/snd/seq.

TEST(RtMidiDriver, WithoutJackServerTheJackBackEndListsNothingRefusesAndSaysNothing) {
    ::testing::internal::CaptureStderr();
    {
        auto driver = MakeRtMidiDriverFor(RtMidiBackend::Jack);
        EXPECT_TRUE(driver->inputs().empty());
        try {
            driver->open("system:midi_capture_1", {});
            ADD_FAILURE() << "open succeeded";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "The MIDI system (ALSA sequencer or JACK server) is not available.");
        }
        driver->close("system:midi_capture_1"); // not open: nothing happens
        EXPECT_EQ(driver->lostMessages(), 0u);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(RtMidiDriver, AutomaticChoiceNeverFailsOrPrints) {
    ::testing::internal::CaptureStderr();
    {
        MidiInputs inputs(MakeRtMidiDriver());
        if (!std::filesystem::exists("/dev/snd/seq")) {
            EXPECT_TRUE(inputs.names().empty());
        }
        for (const std::string& name : inputs.names()) {
            // ALSA's numeric "client:port" address changes on replug, so it is not part of the name.
            EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(name.back())) &&
                         name.find_last_of(':') > name.find_last_of(' '))
                << name;
        }
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace tonvarra::midi
