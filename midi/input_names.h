#pragma once

#include "midi/device_event.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tonvarra::midi {

// InputNames: the stable names of the inputs that a MIDI system has now.
//
// The system knows an input by a key that may change when the device is
// plugged in again (an ALSA client:port address); the program knows it by the
// name the system shows for it, which does not. Of inputs that share a name,
// the one that appeared first has it plain and each later one gets " #2",
// " #3", ... (the lowest number that no input there has), kept for as long as
// it stays. One thread at a time.
class InputNames {
public:
    // An input of the system: its key and the name that the system shows.
    struct Listed {
        std::string key;
        std::string name;
    };

    // Notes that the input key is there; returns its stable name. A key that is
    // there already keeps its name.
    const std::string& Add(std::string_view key, std::string_view name);
    // Forgets the input key; its stable name, or nothing for a key that is not there.
    std::optional<std::string> Remove(std::string_view key);
    // Makes the inputs those of listed, in its order for the new ones: the
    // events that tell the change, the inputs that went first.
    std::vector<DeviceEvent> Update(const std::vector<Listed>& listed);
    void Clear() { inputs_.clear(); }

    [[nodiscard]] std::optional<std::string> KeyOf(std::string_view stableName) const;
    [[nodiscard]] std::optional<std::string> NameOf(std::string_view key) const;
    // Every stable name, in the order in which the inputs appeared.
    [[nodiscard]] std::vector<std::string> Names() const;

private:
    [[nodiscard]] bool Taken(std::string_view stableName) const;

    std::vector<std::pair<std::string, std::string>> inputs_; // key, stable name
};

} // namespace tonvarra::midi
