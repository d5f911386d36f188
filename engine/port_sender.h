#pragma once

// PortSender: the key lane's sender in the program, SendKeys over the keyboard
// port with waiting requested and the lane's stop as its cancellation point.

#include "engine/lane_sender.h"
#include "keys/keyboard_port.h"

namespace tonvarra::engine {

class PortSender final : public LaneSender {
public:
    explicit PortSender(keys::KeyboardPort& port)
        : port_(port) {}

    // A port that fails throws on; the lane reports it and releases every key.
    [[nodiscard]] std::vector<std::string> Send(std::string_view sequence,
                                                const keys::StopToken& stop) override;
    void ReleaseAll() override { port_.ReleaseAll(); }

private:
    keys::KeyboardPort& port_;
};

} // namespace tonvarra::engine
