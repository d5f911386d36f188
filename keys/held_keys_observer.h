#pragma once

// HeldKeysObserver: told by a keyboard port of every key it holds down, so that
// someone outside the program (the key guardian) can let them go should the
// program end without doing so itself. Keys are numbered as the port sends them
// (X keycodes under XTest).

#include <cstdint>

namespace tonvarra::keys {

class HeldKeysObserver {
public:
    virtual ~HeldKeysObserver() = default;
    // Called before the key goes down, so that no key is down unannounced.
    virtual void Pressed(std::uint16_t code) noexcept = 0;
    virtual void Released(std::uint16_t code) noexcept = 0;
    virtual void AllReleased() noexcept = 0;
};

} // namespace tonvarra::keys
