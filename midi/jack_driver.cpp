#include "midi/jack_driver.h"

#include "base/doorbell.h"
#include "base/error.h"
#include "base/stage_times.h"
#include "midi/byte_ring.h"
#include "midi/driver_texts.h"
#include "midi/input_names.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <thread>
#include <vector>

namespace tonvarra::midi {

namespace {

using namespace std::chrono_literals;

// How often the driver looks for a server while it has none.
constexpr auto kReconnectEvery = 500ms;

void SilentJackMessage(const char*) {}

// A record in the ring: the slot's number and the generation of its port, then the bytes.
constexpr std::size_t kPrefix = 1 + sizeof(std::uint32_t);

// JackDriver: see MakeJackDriver.
//
// Threads: the caller's (inputs, open, close), JACK's process thread (Process,
// which reads only the atomics of slots_, writes the ring and rings bell_), the delivery
// thread (the ring to the sinks, under deliveryMutex_) and the watcher (the
// client's life and the list of inputs, under mutex_). JACK's notification
// thread only sets a flag for the watcher.
class JackDriver final : public MidiDriver {
public:
    JackDriver() {
        static std::once_flag silenced;
        // libjack prints its complaints (no server) on stderr; the program reports through its windows.
        std::call_once(silenced, [] {
            jack_set_error_function(&SilentJackMessage);
            jack_set_info_function(&SilentJackMessage);
        });
        {
            const std::lock_guard lock(mutex_);
            if (Connect()) {
                names_.Update(ListSources());
            }
        }
        delivery_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "jack-delivery");
            DeliveryLoop();
        });
        watcher_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "jack-watcher");
            WatchLoop();
        });
    }

    ~JackDriver() override {
        {
            const std::lock_guard lock(wakeMutex_);
            quit_ = true;
        }
        wake_.notify_all();
        watcher_.join();
        {
            const std::lock_guard lock(mutex_);
            if (client_ != nullptr) {
                // Ends the process callback before the ring and the slots go.
                jack_client_close(client_);
                client_ = nullptr;
            }
        }
        stopDelivery_.store(true);
        bell_.Ring();
        delivery_.join();
    }

    std::vector<std::string> inputs() override {
        const std::lock_guard lock(mutex_);
        return names_.Names();
    }

    void open(std::string_view name, MessageSink sink) override {
        const std::lock_guard lock(mutex_);
        if (client_ == nullptr) {
            throw Error(driver_texts::NoSystem);
        }
        if (std::any_of(open_.begin(), open_.end(),
                        [name](const Open& input) { return input.name == name; })) {
            throw Error(driver_texts::AlreadyOpen);
        }
        // The stable name is the source's full name; the watcher may not have seen it yet.
        const std::string source(name);
        jack_port_t* sourcePort = jack_port_by_name(client_, source.c_str());
        if (sourcePort == nullptr || (jack_port_flags(sourcePort) & JackPortIsOutput) == 0 ||
            std::strcmp(jack_port_type(sourcePort), JACK_DEFAULT_MIDI_TYPE) != 0) {
            throw Error(driver_texts::NotConnected);
        }
        const auto freeSlot = FreeSlot();
        if (!freeSlot) {
            throw Error(driver_texts::CouldNotConnect);
        }
        const std::size_t slot = *freeSlot;
        jack_port_t* port = jack_port_register(client_, PortNameFor(source).c_str(), JACK_DEFAULT_MIDI_TYPE,
                                               JackPortIsInput, 0);
        if (port == nullptr) {
            throw Error(driver_texts::CouldNotConnect);
        }
        // Read before the connection is made, so that the first message after it is not lost.
        const std::uint32_t generation = ++generations_;
        {
            const std::lock_guard delivering(deliveryMutex_);
            deliveries_[slot] = {source, sink, generation};
        }
        slots_[slot].generation.store(generation, std::memory_order_relaxed);
        slots_[slot].port.store(port); // publishes the generation too
        if (jack_connect(client_, source.c_str(), jack_port_name(port)) != 0) {
            slots_[slot].port.store(nullptr);
            WaitOutProcessCycle();
            jack_port_unregister(client_, port);
            const std::lock_guard delivering(deliveryMutex_);
            deliveries_[slot] = {};
            throw Error(driver_texts::CouldNotConnect);
        }
        open_.push_back({source, slot, port});
        // The server takes a new connection into its graph at a cycle's start: once a
        // cycle has run since, every message the source sends reaches the sink.
        WaitForCycles(2);
    }

    void close(std::string_view name) override {
        std::size_t slot = 0;
        {
            const std::lock_guard lock(mutex_);
            const auto found = std::find_if(open_.begin(), open_.end(),
                                            [name](const Open& input) { return input.name == name; });
            if (found == open_.end()) {
                return;
            }
            slot = found->slot;
            slots_[slot].port.store(nullptr);
            WaitOutProcessCycle();
            if (client_ != nullptr && found->port != nullptr) {
                jack_port_unregister(client_, found->port);
            }
            open_.erase(found);
        }
        // Taking the lock waits for a delivery under way; none follows once the sink is gone.
        const std::lock_guard delivering(deliveryMutex_);
        deliveries_[slot] = {};
    }

    void setDeviceEventSink(DeviceEventSink sink) override {
        const std::lock_guard lock(eventSinkMutex_);
        eventSink_ = sink;
    }

    std::uint64_t lostMessages() const override { return lost_.load(std::memory_order_relaxed); }

private:
    static constexpr std::size_t kSlots = 128;

    // What the process callback reads of one open input.
    struct Slot {
        std::atomic<jack_port_t*> port{nullptr};
        std::atomic<std::uint32_t> generation{0};
    };
    // What the delivery thread needs of one open input.
    struct Delivery {
        std::string name;
        MessageSink sink;
        std::uint32_t generation = 0;
    };
    // A MIDI output port that registered or went, as the notification thread saw it.
    struct PortNews {
        std::string name;
        bool registered = false;
    };
    // An open input, as the caller's thread and the watcher know it.
    struct Open {
        std::string name;
        std::size_t slot = 0;
        jack_port_t* port = nullptr; // nothing once the server that held it went away
    };

    // Under mutex_. Joins the server as "Tonvarra"; false when none runs.
    bool Connect() {
        jack_status_t status{};
        jack_client_t* client = jack_client_open("Tonvarra", JackNoStartServer, &status);
        if (client == nullptr) {
            return false;
        }
        callbackClient_.store(client);
        jack_set_process_callback(client, &JackDriver::Process, this);
        jack_set_port_registration_callback(client, &JackDriver::OnRegistration, this);
        jack_set_port_connect_callback(client, &JackDriver::OnConnect, this);
        jack_on_info_shutdown(client, &JackDriver::OnShutdown, this);
        if (jack_activate(client) != 0) {
            jack_client_close(client);
            callbackClient_.store(nullptr);
            return false;
        }
        client_ = client;
        hasClient_.store(true);
        return true;
    }

    // Under mutex_: the MIDI output ports of the server, in its order.
    std::vector<InputNames::Listed> ListSources() {
        std::vector<InputNames::Listed> sources;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        if (ports == nullptr) {
            return sources;
        }
        for (const char** port = ports; *port != nullptr; ++port) {
            sources.push_back({*port, *port});
        }
        jack_free(static_cast<void*>(ports));
        return sources;
    }

    // Under mutex_: what changed since the last look, with the news of the ports
    // that registered or went since.
    std::vector<DeviceEvent> Rescan(const std::vector<PortNews>& news) {
        std::vector<DeviceEvent> events;
        for (const PortNews& port : news) {
            if (port.registered) {
                gone_.erase(port.name);
            } else if (gone_.insert(port.name).second && names_.Remove(port.name)) {
                events.push_back({DeviceChange::Vanished, port.name});
            }
        }
        std::vector<InputNames::Listed> listed = ListSources();
        // A port that went is listed for a while after the news; once it is not, it is
        // no longer waited for.
        std::erase_if(gone_, [&listed](const std::string& name) {
            return std::none_of(listed.begin(), listed.end(),
                                [&name](const InputNames::Listed& port) { return port.key == name; });
        });
        std::erase_if(listed, [this](const InputNames::Listed& port) { return gone_.contains(port.key); });
        for (DeviceEvent& event : names_.Update(listed)) {
            events.push_back(std::move(event));
        }
        return events;
    }

    // Under mutex_: the server went away; its ports with it.
    void DropClient() {
        for (Slot& slot : slots_) {
            slot.port.store(nullptr);
        }
        for (Open& input : open_) {
            input.port = nullptr;
        }
        jack_client_close(client_);
        client_ = nullptr;
        callbackClient_.store(nullptr);
        hasClient_.store(false);
        names_.Clear();
        gone_.clear();
    }

    [[nodiscard]] std::optional<std::size_t> FreeSlot() const {
        for (std::size_t slot = 0; slot < kSlots; ++slot) {
            if (std::none_of(open_.begin(), open_.end(),
                             [slot](const Open& input) { return input.slot == slot; })) {
                return slot;
            }
        }
        return std::nullopt;
    }

    // JACK's port names are limited; the device's name is cut to fit.
    std::string PortNameFor(const std::string& source) const {
        const std::size_t room =
            static_cast<std::size_t>(jack_port_name_size()) - std::strlen(jack_get_client_name(client_)) - 2;
        return source.substr(0, room);
    }

    // After a slot's port was taken away: a cycle that may still have it has ended
    // when this returns. The process callback marks the time it reads the slots.
    void WaitOutProcessCycle() const {
        const auto deadline = std::chrono::steady_clock::now() + 200ms;
        while (busy_.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100us);
        }
    }

    // Waits until count process cycles have ended, or a time in which a running
    // server would have run them.
    void WaitForCycles(std::uint64_t count) const {
        const std::uint64_t until = cycles_.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + 500ms;
        while (cycles_.load() < until && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(200us);
        }
    }

    // JACK's real-time thread: no allocation, no lock, nothing that waits. A cycle
    // that brought messages rings the delivery thread's doorbell once, which is a
    // futex wake only while that thread sleeps and never blocks: polling on JACK's
    // clock instead cost a wake-up every period and up to a period's delay.
    static int Process(jack_nframes_t frames, void* self) {
        auto& driver = *static_cast<JackDriver*>(self);
        driver.busy_.store(true);
        bool pushed = false;
        for (std::size_t i = 0; i < kSlots; ++i) {
            jack_port_t* port = driver.slots_[i].port.load();
            if (port == nullptr) {
                continue;
            }
            const std::uint32_t generation = driver.slots_[i].generation.load(std::memory_order_relaxed);
            std::array<std::uint8_t, kPrefix> prefix{static_cast<std::uint8_t>(i)};
            std::memcpy(prefix.data() + 1, &generation, sizeof generation);
            void* buffer = jack_port_get_buffer(port, frames);
            const jack_nframes_t count = jack_midi_get_event_count(buffer);
            for (jack_nframes_t e = 0; e < count; ++e) {
                jack_midi_event_t event{};
                if (jack_midi_event_get(&event, buffer, e) != 0 || event.size == 0) {
                    continue;
                }
                base::MarkStage(base::Stage::JackCycle);
                if (!driver.ring_.Push(prefix, std::span<const std::uint8_t>(event.buffer, event.size))) {
                    driver.lost_.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                base::MarkStage(base::Stage::Ring);
                pushed = true;
            }
        }
        driver.busy_.store(false);
        driver.cycles_.fetch_add(1, std::memory_order_release);
        if (pushed) {
            driver.bell_.Ring();
        }
        return 0;
    }

    // JACK's notification thread: note the news for the watcher. A port that goes is
    // still listed while this runs, so its name is noted here.
    static void OnRegistration(jack_port_id_t id, int registered, void* self) {
        auto& driver = *static_cast<JackDriver*>(self);
        jack_client_t* client = driver.callbackClient_.load();
        jack_port_t* port = client != nullptr ? jack_port_by_id(client, id) : nullptr;
        if (port != nullptr && (jack_port_flags(port) & JackPortIsOutput) != 0 &&
            std::strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) == 0) {
            const std::lock_guard lock(driver.wakeMutex_);
            driver.portNews_.push_back({jack_port_name(port), registered != 0});
        }
        driver.Notify(false);
    }
    static void OnConnect(jack_port_id_t, jack_port_id_t, int, void* self) {
        static_cast<JackDriver*>(self)->Notify(false);
    }
    static void OnShutdown(jack_status_t, const char*, void* self) {
        static_cast<JackDriver*>(self)->Notify(true);
    }

    void Notify(bool shutdown) {
        {
            const std::lock_guard lock(wakeMutex_);
            (shutdown ? shutdown_ : rescan_) = true;
        }
        wake_.notify_all();
    }

    void DeliveryLoop() {
        // Left uninitialised: only the pages that records are copied into ever take memory.
        const std::span<std::uint8_t> record(recordBuffer_.get(), ring_.Capacity());
        while (!stopDelivery_.load()) {
            const std::uint32_t armed = bell_.Arm();
            if (std::size_t length = ring_.Pop(record)) {
                bell_.Disarm();
                base::MarkStage(base::Stage::DeliveryWake);
                Deliver(record, length);
                continue;
            }
            bell_.Sleep(armed, std::nullopt);
        }
    }

    void Deliver(std::span<const std::uint8_t> record, std::size_t length) {
        if (length <= kPrefix || length > record.size()) {
            return;
        }
        std::uint32_t generation = 0;
        std::memcpy(&generation, record.data() + 1, sizeof generation);
        const std::lock_guard delivering(deliveryMutex_);
        const Delivery& delivery = deliveries_[record[0] % kSlots];
        // A message of an input closed since, whose slot another input may have now, goes nowhere.
        if (delivery.sink && delivery.generation == generation) {
            delivery.sink(delivery.name,
                          std::span<const std::uint8_t>(record.data() + kPrefix, length - kPrefix));
        }
    }

    void WatchLoop() {
        for (;;) {
            bool shutdown = false;
            bool rescan = false;
            std::vector<PortNews> ports;
            {
                std::unique_lock lock(wakeMutex_);
                const auto news = [this] { return quit_ || shutdown_ || rescan_; };
                // hasClient_, not mutex_: the caller's thread may hold mutex_ while JACK
                // waits for its notification thread, which waits for wakeMutex_.
                if (hasClient_.load()) {
                    wake_.wait(lock, news);
                } else {
                    wake_.wait_for(lock, kReconnectEvery, news);
                }
                if (quit_) {
                    return;
                }
                shutdown = std::exchange(shutdown_, false);
                rescan = std::exchange(rescan_, false);
                ports.swap(portNews_);
            }
            std::vector<DeviceEvent> events;
            {
                const std::lock_guard lock(mutex_);
                if (shutdown && client_ != nullptr) {
                    DropClient();
                    events.push_back({DeviceChange::ConnectionLost, {}});
                }
                if (client_ == nullptr) {
                    if (!shutdown && Connect()) {
                        events = names_.Update(ListSources());
                    }
                } else if (rescan) {
                    events = Rescan(ports);
                }
            }
            Tell(events);
        }
    }

    void Tell(const std::vector<DeviceEvent>& events) {
        DeviceEventSink sink;
        {
            const std::lock_guard lock(eventSinkMutex_);
            sink = eventSink_;
        }
        if (sink) {
            for (const DeviceEvent& event : events) {
                sink(event);
            }
        }
    }

    // Read by the process callback.
    std::array<Slot, kSlots> slots_;
    std::atomic<bool> busy_{false};
    std::atomic<std::uint64_t> cycles_{0};
    // Eight of JACK's MIDI port buffers (32 KB each with jackd 1.9): room for a few
    // cycles' worth of the largest events while the delivery thread is held up.
    ByteRing ring_{256 << 10};
    std::unique_ptr<std::uint8_t[]> recordBuffer_ =
        std::make_unique_for_overwrite<std::uint8_t[]>(ring_.Capacity());
    base::Doorbell bell_; // the delivery thread's
    std::atomic<std::uint64_t> lost_{0};

    std::mutex mutex_;
    jack_client_t* client_ = nullptr;
    std::atomic<bool> hasClient_{false};
    std::atomic<jack_client_t*> callbackClient_{nullptr}; // for the notification thread
    InputNames names_;
    std::set<std::string, std::less<>> gone_; // ports that went but may still be listed
    std::vector<Open> open_;
    std::uint32_t generations_ = 0;

    std::mutex deliveryMutex_;
    std::array<Delivery, kSlots> deliveries_;
    std::atomic<bool> stopDelivery_{false};
    std::thread delivery_;

    std::mutex eventSinkMutex_;
    DeviceEventSink eventSink_;

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    bool shutdown_ = false;
    bool rescan_ = false;
    std::vector<PortNews> portNews_;
    std::thread watcher_;
};

} // namespace

std::unique_ptr<MidiDriver> MakeJackDriver() {
    return std::make_unique<JackDriver>();
}

} // namespace tonvarra::midi
