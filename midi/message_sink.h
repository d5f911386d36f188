#pragma once

#include "midi/sink.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace tonvarra::midi {

// MessageSink: where the messages of MIDI inputs go, one call per message:
// the input's stable name and the message's bytes. A short message is its 1
// to 3 bytes as they came (no running status, nothing padded); a
// system-exclusive message is whole, from 0xF0 to 0xF7. Both views are valid
// during the call only.
using MessageSink = Sink<std::string_view, std::span<const std::uint8_t>>;

} // namespace tonvarra::midi
