#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tonvarra::midi {

// The stable name of an ALSA sequencer port as RtMidi names it ("client
// name:port name 20:0"): without the numeric client:port address, which
// changes when the device is plugged in again. Other names come back
// unchanged, and no name is shortened.
[[nodiscard]] std::string WithoutAlsaAddress(std::string_view name);

// The names in their order, with each repeat of an earlier name told apart by
// " #2", " #3", ... (the first that no other input has), so that every input
// can be opened by its name.
[[nodiscard]] std::vector<std::string> TellTwinsApart(std::vector<std::string> names);

} // namespace tonvarra::midi
