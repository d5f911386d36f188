#pragma once

// The key guardian's work, apart from the X connection it releases keys with:
// follow the wire until the program's end of the pipe closes, whatever closed
// it, then let go of the keys the program still held.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tonvarra::guardian {

class KeyReleaser {
public:
    virtual ~KeyReleaser() = default;
    // held: the keys the program held when it ended, to go up in this order.
    // touched: every key it pressed. Its last releases may not have been served
    // yet when it ended, and a server drops what a dead client still had
    // queued, so any of these that is still down goes up too.
    virtual void Release(std::span<const std::uint16_t> held, std::span<const std::uint16_t> touched) = 0;
};

// Reads records from fd until it reaches its end or fails, then hands the keys
// to the releaser, the last pressed first. A wire that breaks its rules ends the
// watch early: what is known so far is released and the error returned.
[[nodiscard]] std::optional<std::string> Guard(int fd, KeyReleaser& releaser);

} // namespace tonvarra::guardian
