#pragma once

// The texts that the program shows when a MIDI driver refuses, the same for
// every driver.
namespace tonvarra::midi::driver_texts {

inline constexpr const char* NoSystem = "The MIDI system (ALSA sequencer or JACK server) is not available.";
inline constexpr const char* NotConnected = "The MIDI input device is not connected.";
inline constexpr const char* AlreadyOpen = "The MIDI input device is already open.";
inline constexpr const char* CouldNotConnect = "The MIDI input device could not be connected.";

} // namespace tonvarra::midi::driver_texts
