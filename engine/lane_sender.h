#pragma once

// What the key lane sends through: one key sequence at a time, with a way to
// learn at every key that a stop was asked for.

#include "keys/stop_token.h"

#include <string>
#include <string_view>
#include <vector>

namespace tonvarra::engine {

class LaneSender {
public:
    virtual ~LaneSender() = default;

    // Types one Windows-1252 key sequence whole. Once stop.StopRequested(), no
    // key goes down any more and nothing waits; the keys it pressed go up.
    // Returns the messages for the user, empty when the sequence went through.
    [[nodiscard]] virtual std::vector<std::string> Send(std::string_view sequence,
                                                        const keys::StopToken& stop) = 0;

    // Lets go of every key the program holds down.
    virtual void ReleaseAll() = 0;
};

} // namespace tonvarra::engine
