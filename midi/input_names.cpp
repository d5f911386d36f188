#include "midi/input_names.h"

#include <algorithm>

namespace tonvarra::midi {

const std::string& InputNames::Add(std::string_view key, std::string_view name) {
    for (const auto& input : inputs_) {
        if (input.first == key) {
            return input.second;
        }
    }
    std::string stable(name);
    for (int n = 2; Taken(stable); ++n) {
        stable = std::string(name) + " #" + std::to_string(n);
    }
    return inputs_.emplace_back(std::string(key), std::move(stable)).second;
}

std::optional<std::string> InputNames::Remove(std::string_view key) {
    const auto found =
        std::find_if(inputs_.begin(), inputs_.end(), [key](const auto& input) { return input.first == key; });
    if (found == inputs_.end()) {
        return std::nullopt;
    }
    std::string name = std::move(found->second);
    inputs_.erase(found);
    return name;
}

std::vector<DeviceEvent> InputNames::Update(const std::vector<Listed>& listed) {
    std::vector<DeviceEvent> events;
    std::vector<std::string> gone;
    for (const auto& [key, name] : inputs_) {
        const bool stays = std::any_of(listed.begin(), listed.end(),
                                       [&key = key](const Listed& input) { return input.key == key; });
        if (!stays) {
            gone.push_back(key);
        }
    }
    for (const std::string& key : gone) {
        events.push_back({DeviceChange::Vanished, *Remove(key)});
    }
    for (const Listed& input : listed) {
        if (!NameOf(input.key)) {
            events.push_back({DeviceChange::Appeared, Add(input.key, input.name)});
        }
    }
    return events;
}

std::optional<std::string> InputNames::KeyOf(std::string_view stableName) const {
    for (const auto& [key, name] : inputs_) {
        if (name == stableName) {
            return key;
        }
    }
    return std::nullopt;
}

std::optional<std::string> InputNames::NameOf(std::string_view key) const {
    for (const auto& input : inputs_) {
        if (input.first == key) {
            return input.second;
        }
    }
    return std::nullopt;
}

std::vector<std::string> InputNames::Names() const {
    std::vector<std::string> names;
    names.reserve(inputs_.size());
    for (const auto& input : inputs_) {
        names.push_back(input.second);
    }
    return names;
}

bool InputNames::Taken(std::string_view stableName) const {
    return std::any_of(inputs_.begin(), inputs_.end(),
                       [stableName](const auto& input) { return input.second == stableName; });
}

} // namespace tonvarra::midi
