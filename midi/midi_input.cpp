#include "midi/midi_input.h"

#include "base/error.h"
#include "midi/midi_driver.h"
#include "midi/short_message.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace tonvarra::midi {

TMidiInput::TMidiInput(std::unique_ptr<MidiDriver> driver)
    : inputs_(std::move(driver)) {
    inputs_.setSink(MessageSink::bind<&TMidiInput::Receive>(this));
}

TMidiInput::~TMidiInput() = default;

const std::string& TMidiInput::NameOf(std::int32_t DeviceIndex) const {
    const auto& names = inputs_.names();
    if (DeviceIndex < 0 || static_cast<std::size_t>(DeviceIndex) >= names.size()) {
        throw Error("TMidiInput: Device index out of bounds! (" + std::to_string(DeviceIndex) + ")");
    }
    return names[static_cast<std::size_t>(DeviceIndex)];
}

void TMidiInput::Receive(std::string_view input, std::span<const std::uint8_t> message) {
    const std::optional<ShortMessage> m = AsShortMessage(message);
    if (!m) {
        return;
    }
    const auto& names = inputs_.names();
    const auto index = std::find(names.begin(), names.end(), input) - names.begin();
    if (const ShortMessageHandler handler = handler_.Get()) {
        handler(static_cast<std::int32_t>(index), m->status, m->data1, m->data2);
    }
}

namespace {

struct Shared {
    std::mutex mutex;
    std::function<std::unique_ptr<MidiDriver>()> factory;
    std::unique_ptr<TMidiInput> input;
};

Shared& shared() {
    static Shared instance;
    return instance;
}

// A system without MIDI inputs, until the program chooses a driver.
class NoInputs final : public MidiDriver {
public:
    std::vector<std::string> inputs() override { return {}; }
    void open(std::string_view, MessageSink) override {
        throw Error("The MIDI input device is not connected.");
    }
    void close(std::string_view) override {}
    void setDeviceEventSink(DeviceEventSink) override {}
    std::uint64_t lostMessages() const override { return 0; }
};

} // namespace

TMidiInput& SharedMidiInput() {
    Shared& s = shared();
    const std::lock_guard lock(s.mutex);
    if (!s.input) {
        s.input = std::make_unique<TMidiInput>(s.factory ? s.factory() : std::make_unique<NoInputs>());
    }
    return *s.input;
}

void SetMidiDriverFactory(std::function<std::unique_ptr<MidiDriver>()> factory) {
    Shared& s = shared();
    const std::lock_guard lock(s.mutex);
    s.factory = std::move(factory);
}

void ResetSharedMidiInput() {
    std::unique_ptr<TMidiInput> old;
    {
        Shared& s = shared();
        const std::lock_guard lock(s.mutex);
        old = std::move(s.input);
    }
}

} // namespace tonvarra::midi
