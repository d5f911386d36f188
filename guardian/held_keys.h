#pragma once

// HeldKeys: the guardian's account of the keys the program holds down, and of
// every key it has pressed at all.

#include "guardian/guardian_wire.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace tonvarra::guardian {

class HeldKeys {
public:
    // A key pressed twice is still one key down: a single release lets it up,
    // as it does in the X server.
    void Apply(const Record& record);

    // In the order they went down; letting them up last first lifts a modifier
    // after the keys it shifts.
    [[nodiscard]] const std::vector<std::uint16_t>& Held() const { return held_; }
    // Every key pressed since the start, held or not, in the order first pressed.
    [[nodiscard]] const std::vector<std::uint16_t>& Touched() const { return touched_; }

private:
    std::vector<std::uint16_t> held_;
    std::vector<std::uint16_t> touched_;
    std::bitset<65536> isTouched_;
};

} // namespace tonvarra::guardian
