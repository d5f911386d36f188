#include "midi/midi_inputs.h"

#include "base/error.h"
#include "midi/midi_driver.h"
#include "midi/sink_slot.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace tonvarra::midi {

namespace {

// Set while this thread runs a sink for a manager, so that a close from inside
// a delivery fails instead of waiting for itself.
thread_local const void* deliveringFor = nullptr;

class DeliveryMark {
public:
    explicit DeliveryMark(const void* manager)
        : outer_(std::exchange(deliveringFor, manager)) {}
    ~DeliveryMark() { deliveringFor = outer_; }
    DeliveryMark(const DeliveryMark&) = delete;
    DeliveryMark& operator=(const DeliveryMark&) = delete;

private:
    const void* outer_;
};

} // namespace

struct MidiInputs::Impl {
    // One input of the list. Its address is the object of the sink that the driver
    // calls, so a delivery finds its input without a lookup.
    struct Input {
        Impl* owner = nullptr;
        std::string name;
        bool open = false;

        void Receive(std::string_view, std::span<const std::uint8_t> message) {
            const DeliveryMark mark(owner);
            // No exception may leave the driver's thread; a fault is counted instead.
            try {
                if (const MessageSink sink = owner->sink.Get()) {
                    sink(name, message);
                }
            } catch (...) {
                owner->deliveryFaults.fetch_add(1, std::memory_order_relaxed);
            }
        }
    };

    explicit Impl(std::unique_ptr<MidiDriver> d)
        : driver(std::move(d)) {}

    void OnDeviceEvent(const DeviceEvent& event) {
        const DeliveryMark mark(this);
        try {
            if (const DeviceEventSink sink = deviceEvents.Get()) {
                sink(event);
            }
        } catch (...) {
            deliveryFaults.fetch_add(1, std::memory_order_relaxed);
        }
    }

    [[nodiscard]] Input* Find(std::string_view name) const {
        const auto found = std::find_if(inputs.begin(), inputs.end(),
                                        [name](const auto& input) { return input->name == name; });
        return found == inputs.end() ? nullptr : found->get();
    }

    std::vector<std::string> names;
    std::vector<std::unique_ptr<Input>> inputs; // by address: the driver holds pointers to them
    SinkSlot<MessageSink> sink;
    SinkSlot<DeviceEventSink> deviceEvents;
    std::atomic<std::uint64_t> deliveryFaults{0};
    // Declared last so that it is destroyed first: the driver's threads end before
    // the inputs and slots that they call go away.
    std::unique_ptr<MidiDriver> driver;
};

MidiInputs::MidiInputs(std::unique_ptr<MidiDriver> driver)
    : impl_(std::make_unique<Impl>(std::move(driver))) {
    impl_->names = impl_->driver->inputs();
    for (const std::string& name : impl_->names) {
        impl_->inputs.push_back(std::make_unique<Impl::Input>(Impl::Input{impl_.get(), name, false}));
    }
    impl_->driver->setDeviceEventSink(DeviceEventSink::bind<&Impl::OnDeviceEvent>(impl_.get()));
}

MidiInputs::~MidiInputs() {
    for (const auto& input : impl_->inputs) {
        if (input->open) {
            impl_->driver->close(input->name);
        }
    }
}

const std::vector<std::string>& MidiInputs::names() const {
    return impl_->names;
}

void MidiInputs::open(std::string_view name) {
    Impl::Input* input = impl_->Find(name);
    if (input == nullptr) {
        // Listed from now on only when it opens; the driver's sink needs its address first.
        auto added = std::make_unique<Impl::Input>(Impl::Input{impl_.get(), std::string(name), false});
        impl_->driver->open(added->name, MessageSink::bind<&Impl::Input::Receive>(added.get()));
        added->open = true;
        impl_->names.push_back(added->name);
        impl_->inputs.push_back(std::move(added));
        return;
    }
    if (input->open) {
        return;
    }
    impl_->driver->open(input->name, MessageSink::bind<&Impl::Input::Receive>(input));
    input->open = true;
}

void MidiInputs::close(std::string_view name) {
    Impl::Input* input = impl_->Find(name);
    if (input == nullptr || !input->open) {
        return;
    }
    if (deliveringFor == impl_.get()) {
        throw Error("MidiInputs: Input \"" + input->name + "\" cannot be closed from inside a MIDI delivery");
    }
    impl_->driver->close(input->name);
    input->open = false;
}

bool MidiInputs::isOpen(std::string_view name) const {
    const Impl::Input* input = impl_->Find(name);
    return input != nullptr && input->open;
}

void MidiInputs::setSink(MessageSink sink) {
    impl_->sink.Set(sink);
}

MessageSink MidiInputs::sink() const {
    return impl_->sink.Get();
}

void MidiInputs::setDeviceEventSink(DeviceEventSink sink) {
    impl_->deviceEvents.Set(sink);
}

DeviceEventSink MidiInputs::deviceEventSink() const {
    return impl_->deviceEvents.Get();
}

std::uint64_t MidiInputs::deliveryFaults() const {
    return impl_->deliveryFaults.load(std::memory_order_relaxed);
}

std::uint64_t MidiInputs::lostMessages() const {
    return impl_->driver->lostMessages();
}

} // namespace tonvarra::midi
