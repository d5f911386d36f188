#include "guardian/guardian_loop.h"

#include "guardian/guardian_wire.h"
#include "guardian/held_keys.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace tonvarra::guardian {

std::optional<std::string> Guard(int fd, KeyReleaser& releaser) {
    WireDecoder decoder;
    HeldKeys held;
    std::vector<Record> records;
    std::optional<std::string> error;
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // ECONNRESET and the like: the program is gone just the same.
            if (errno != ECONNRESET) {
                error = std::string("the key guardian's pipe failed: ") + std::strerror(errno);
            }
            break;
        }
        if (n == 0) {
            break;
        }
        records.clear();
        error = decoder.Feed(std::span(buffer.data(), static_cast<std::size_t>(n)), records);
        for (const Record& record : records) {
            held.Apply(record);
        }
        if (error) {
            break;
        }
    }
    // A record cut short at the end cannot be a press: the program sends each whole.
    const std::vector<std::uint16_t> lastFirst(held.Held().rbegin(), held.Held().rend());
    if (!held.Touched().empty()) {
        releaser.Release(lastFirst, held.Touched());
    }
    return error;
}

} // namespace tonvarra::guardian
