#include "engine/port_sender.h"

#include "keys/sendkeys.h"

namespace tonvarra::engine {

std::vector<std::string> PortSender::Send(std::string_view sequence, const keys::StopToken& stop) {
    // The result's flags only tell an empty, unclosed or stopped sequence apart; the messages say why.
    return keys::SendKeys(port_, sequence, true, stop).messages;
}

} // namespace tonvarra::engine
