#pragma once

// Stage times: when a message passed each stage on its way from the MIDI
// system to the key event, for the latency benchmark's breakdown. Compiled in
// only when TONVARRA_STAGE_TIMES is defined (the bench preset); in every other
// build MarkStage is an empty inline function and nothing is stored.
//
// Each stage keeps its own list of monotonic clock readings (the steady
// clock's epoch, so the benchmark can set them beside its own); the benchmark
// assigns them to its notes by time, as it sends one note at a time. A mark
// never waits and never allocates: it may run inside JACK's real-time cycle.
// When the process ends, the lists go to the file that the environment
// variable TONVARRA_STAGE_TIMES_FILE names, one "stage nanoseconds" line each.

#include <cstdint>
#include <string_view>

namespace tonvarra::base {

enum class Stage : std::uint8_t {
    JackCycle,    // the driver has the message, in JACK's process cycle
    Ring,         // the message is in the ring for its delivery thread
    DeliveryWake, // the delivery thread has taken it out of the ring
    Match,        // the matcher found the hotkey that fires
    LaneWake,     // the key lane has taken the sequence
    PortCall,     // the keyboard port is called for the first key event
    XAnswer,      // the X server answered the port's round trip
};
inline constexpr int kStageCount = 7;

// The stage's name in the file: "jack-cycle", "ring", ...
[[nodiscard]] std::string_view StageName(Stage stage);

#ifdef TONVARRA_STAGE_TIMES
void MarkStage(Stage stage) noexcept;
#else
inline void MarkStage(Stage) noexcept {}
#endif

} // namespace tonvarra::base
