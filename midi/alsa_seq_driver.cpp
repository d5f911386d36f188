#include "midi/alsa_seq_driver.h"

#include "base/error.h"
#include "midi/driver_texts.h"
#include "midi/input_names.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace tonvarra::midi {

namespace alsa_seq {

std::optional<Announcement> ReadAnnouncement(const snd_seq_event_t& event, int ownClient) {
    if (event.source.client != SND_SEQ_CLIENT_SYSTEM || event.source.port != SND_SEQ_PORT_SYSTEM_ANNOUNCE) {
        return std::nullopt;
    }
    using Kind = Announcement::Kind;
    Kind kind{};
    switch (event.type) {
    case SND_SEQ_EVENT_PORT_START:
        kind = Kind::PortStarted;
        break;
    case SND_SEQ_EVENT_PORT_CHANGE:
        kind = Kind::PortChanged;
        break;
    case SND_SEQ_EVENT_PORT_EXIT:
        kind = Kind::PortExited;
        break;
    case SND_SEQ_EVENT_CLIENT_EXIT:
        kind = Kind::ClientExited;
        break;
    default:
        return std::nullopt;
    }
    const int client = event.data.addr.client;
    if (client == ownClient) {
        return std::nullopt;
    }
    return Announcement{kind, client, kind == Kind::ClientExited ? 0 : int{event.data.addr.port}};
}

bool IsSource(unsigned capability, int client, int ownClient) {
    constexpr unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    return (capability & readable) == readable && (capability & SND_SEQ_PORT_CAP_NO_EXPORT) == 0 &&
           client != SND_SEQ_CLIENT_SYSTEM && client != ownClient;
}

std::string StableName(std::string_view clientName, std::string_view portName) {
    return std::string(clientName) + ":" + std::string(portName);
}

EventDecoder::EventDecoder() {
    if (snd_midi_event_new(0, &parser_) < 0) {
        throw Error(driver_texts::NoSystem);
    }
    // Every message with its own status byte, as the sink's contract has it.
    snd_midi_event_no_status(parser_, 1);
}

EventDecoder::~EventDecoder() {
    snd_midi_event_free(parser_);
}

EventDecoder::Result EventDecoder::Decode(const snd_seq_event_t& event) {
    bytes_ = {};
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        return DecodeSysEx(event);
    }
    const long length =
        snd_midi_event_decode(parser_, shortMessage_.data(), static_cast<long>(shortMessage_.size()), &event);
    if (length <= 0) {
        return Result::Ignored;
    }
    bytes_ = std::span<const std::uint8_t>(shortMessage_.data(), static_cast<std::size_t>(length));
    return Result::Message;
}

EventDecoder::Result EventDecoder::DecodeSysEx(const snd_seq_event_t& event) {
    if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) != SND_SEQ_EVENT_LENGTH_VARIABLE) {
        return Result::Ignored;
    }
    const auto* part = static_cast<const std::uint8_t*>(event.data.ext.ptr);
    const std::size_t length = event.data.ext.len;
    if (part == nullptr || length == 0) {
        return Result::Ignored;
    }
    // A part that starts a message ends whatever was left unfinished.
    if (part[0] == 0xF0) {
        sysex_.clear();
        sysexTooLong_ = false;
    } else if (sysex_.empty() && !sysexTooLong_) {
        return Result::Ignored; // the rest of a message whose start came before the port opened
    }
    if (!sysexTooLong_ && sysex_.size() + length <= MaxSysEx) {
        sysex_.insert(sysex_.end(), part, part + length);
    } else {
        sysex_.clear();
        sysexTooLong_ = true;
    }
    if (part[length - 1] != 0xF7) {
        return Result::Partial;
    }
    if (sysexTooLong_) {
        sysexTooLong_ = false;
        return Result::TooLong;
    }
    bytes_ = sysex_;
    return Result::Message;
}

} // namespace alsa_seq

namespace {

using alsa_seq::Announcement;

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

constexpr auto kReconnectEvery = std::chrono::milliseconds(1000);

std::string KeyOf(int client, int port) {
    return std::to_string(client) + ":" + std::to_string(port);
}

std::optional<std::pair<int, int>> AddressOf(std::string_view key) {
    const auto colon = key.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{std::stoi(std::string(key.substr(0, colon))),
                     std::stoi(std::string(key.substr(colon + 1)))};
}

// AlsaSeqDriver: see MakeAlsaSeqDriver. mutex_ guards the sequencer handle, the
// names and the open inputs; the input thread holds it while it hands one batch
// of events on, so close() returns only after the input's last delivery.
class AlsaSeqDriver final : public MidiDriver {
public:
    AlsaSeqDriver()
        : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        static std::once_flag silenced;
        // alsa-lib prints its complaints on stderr; the program reports through its windows.
        std::call_once(silenced, [] { snd_lib_error_set_handler(&SilentAlsaError); });
        if (wake_ < 0) {
            throw Error(driver_texts::NoSystem);
        }
        {
            const std::lock_guard lock(mutex_);
            if (Connect()) {
                names_.Update(ListSources());
            }
        }
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "alsa-seq-input");
            InputLoop();
        });
    }

    ~AlsaSeqDriver() override {
        quit_.store(true);
        Wake();
        thread_.join();
        const std::lock_guard lock(mutex_);
        open_.clear();
        Disconnect();
        ::close(wake_);
    }

    std::vector<std::string> inputs() override {
        const std::lock_guard lock(mutex_);
        return names_.Names();
    }

    void open(std::string_view name, MessageSink sink) override {
        const std::lock_guard lock(mutex_);
        if (seq_ == nullptr) {
            throw Error(driver_texts::NoSystem);
        }
        if (std::any_of(open_.begin(), open_.end(),
                        [name](const auto& entry) { return entry.second.name == name; })) {
            throw Error(driver_texts::AlreadyOpen);
        }
        const std::optional<std::string> key = names_.KeyOf(name);
        const auto address = key ? AddressOf(*key) : std::nullopt;
        if (!address) {
            throw Error(driver_texts::NotConnected);
        }
        // ALSA port names hold up to 63 characters.
        const std::string portName(name.substr(0, 63));
        const int port = snd_seq_create_simple_port(
            seq_, portName.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0) {
            throw Error(driver_texts::CouldNotConnect);
        }
        if (snd_seq_connect_from(seq_, port, address->first, address->second) < 0) {
            snd_seq_delete_simple_port(seq_, port);
            throw Error(driver_texts::CouldNotConnect);
        }
        Input& input = open_[port];
        input.name = std::string(name);
        input.sink = sink;
    }

    void close(std::string_view name) override {
        const std::lock_guard lock(mutex_);
        const auto found = std::find_if(open_.begin(), open_.end(),
                                        [name](const auto& entry) { return entry.second.name == name; });
        if (found == open_.end()) {
            return;
        }
        if (seq_ != nullptr && found->second.live) {
            snd_seq_delete_simple_port(seq_, found->first);
        }
        open_.erase(found);
    }

    void setDeviceEventSink(DeviceEventSink sink) override {
        const std::lock_guard lock(mutex_);
        eventSink_ = sink;
    }

    std::uint64_t lostMessages() const override { return lost_.load(std::memory_order_relaxed); }

private:
    struct Input {
        std::string name;
        MessageSink sink;
        alsa_seq::EventDecoder decoder;
        bool live = true; // false once the sequencer that held its port went away
    };

    // Under mutex_. Opens the sequencer and follows its announcements; false when it cannot.
    bool Connect() {
        snd_seq_t* seq = nullptr;
        if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            return false;
        }
        snd_seq_set_client_name(seq, "Tonvarra");
        // Private: nobody else may route to or from it, and patchbays do not list it.
        const int announce = snd_seq_create_simple_port(seq, "announcements",
                                                        SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                        SND_SEQ_PORT_TYPE_APPLICATION);
        if (announce < 0 ||
            snd_seq_connect_from(seq, announce, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
            snd_seq_close(seq);
            return false;
        }
        seq_ = seq;
        ownClient_ = snd_seq_client_id(seq);
        announcePort_ = announce;
        return true;
    }

    // Under mutex_.
    void Disconnect() {
        if (seq_ != nullptr) {
            snd_seq_close(seq_);
            seq_ = nullptr;
        }
        for (auto& [port, input] : open_) {
            input.live = false;
        }
    }

    // Under mutex_: the sources there are now, in the sequencer's order.
    std::vector<InputNames::Listed> ListSources() {
        std::vector<InputNames::Listed> sources;
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq_, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq_, port) >= 0) {
                if (alsa_seq::IsSource(snd_seq_port_info_get_capability(port), id, ownClient_)) {
                    sources.push_back({KeyOf(id, snd_seq_port_info_get_port(port)),
                                       alsa_seq::StableName(snd_seq_client_info_get_name(client),
                                                            snd_seq_port_info_get_name(port))});
                }
            }
        }
        return sources;
    }

    // Under mutex_: the port as a source, or nothing when it is none (or gone again).
    std::optional<InputNames::Listed> Source(int client, int port) {
        snd_seq_client_info_t* clientInfo = nullptr;
        snd_seq_port_info_t* portInfo = nullptr;
        snd_seq_client_info_alloca(&clientInfo);
        snd_seq_port_info_alloca(&portInfo);
        if (snd_seq_get_any_client_info(seq_, client, clientInfo) < 0 ||
            snd_seq_get_any_port_info(seq_, client, port, portInfo) < 0 ||
            !alsa_seq::IsSource(snd_seq_port_info_get_capability(portInfo), client, ownClient_)) {
            return std::nullopt;
        }
        return InputNames::Listed{KeyOf(client, port),
                                  alsa_seq::StableName(snd_seq_client_info_get_name(clientInfo),
                                                       snd_seq_port_info_get_name(portInfo))};
    }

    // Under mutex_.
    void Announce(const Announcement& news, std::vector<DeviceEvent>& events) {
        using Kind = Announcement::Kind;
        const std::string key = KeyOf(news.client, news.port);
        if (news.kind == Kind::ClientExited) {
            const std::string prefix = std::to_string(news.client) + ":";
            for (const std::string& name : names_.Names()) {
                if (names_.KeyOf(name)->starts_with(prefix)) {
                    names_.Remove(*names_.KeyOf(name));
                    events.push_back({DeviceChange::Vanished, name});
                }
            }
            return;
        }
        if (news.kind == Kind::PortExited) {
            if (std::optional<std::string> name = names_.Remove(key)) {
                events.push_back({DeviceChange::Vanished, std::move(*name)});
            }
            return;
        }
        // Started or changed: the port is listed when it is a source now, under the
        // name it had when it was first listed.
        const std::optional<InputNames::Listed> source = Source(news.client, news.port);
        const bool listed = names_.NameOf(key).has_value();
        if (source && !listed) {
            events.push_back({DeviceChange::Appeared, names_.Add(source->key, source->name)});
        } else if (!source && listed) {
            events.push_back({DeviceChange::Vanished, *names_.Remove(key)});
        }
    }

    // Under mutex_.
    void Deliver(const snd_seq_event_t& event) {
        const auto found = open_.find(event.dest.port);
        if (found == open_.end()) {
            return;
        }
        Input& input = found->second;
        switch (input.decoder.Decode(event)) {
        case alsa_seq::EventDecoder::Result::Message:
            if (input.sink) {
                input.sink(input.name, input.decoder.Bytes());
            }
            break;
        case alsa_seq::EventDecoder::Result::TooLong:
            lost_.fetch_add(1, std::memory_order_relaxed);
            break;
        case alsa_seq::EventDecoder::Result::Partial:
        case alsa_seq::EventDecoder::Result::Ignored:
            break;
        }
    }

    // Takes every event that waits; false when the sequencer went away.
    bool Drain(std::vector<DeviceEvent>& events) {
        const std::lock_guard lock(mutex_);
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int result = snd_seq_event_input(seq_, &event);
            if (result == -EAGAIN) {
                return true;
            }
            if (result == -ENOSPC) {
                // The sequencer's input pool overflowed: events were dropped there.
                lost_.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (result < 0 || event == nullptr) {
                if (result == -EINTR) {
                    continue;
                }
                Disconnect();
                names_.Clear();
                events.push_back({DeviceChange::ConnectionLost, {}});
                return false;
            }
            if (event->dest.port == announcePort_) {
                if (const auto news = alsa_seq::ReadAnnouncement(*event, ownClient_)) {
                    Announce(*news, events);
                }
            } else {
                Deliver(*event);
            }
        }
    }

    void Tell(const std::vector<DeviceEvent>& events) {
        if (events.empty()) {
            return; // the common case: a wake that brought only messages
        }
        DeviceEventSink sink;
        {
            const std::lock_guard lock(mutex_);
            sink = eventSink_;
        }
        if (sink) {
            for (const DeviceEvent& event : events) {
                sink(event);
            }
        }
    }

    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

    // Waits for the sequencer's events or a wake; false when the driver ends.
    // The input thread's own; pollFds_ keeps its room, so a wake allocates nothing.
    bool Wait(snd_seq_t* seq, int timeoutMs) {
        pollFds_.assign(1, {wake_, POLLIN, 0});
        if (seq != nullptr) {
            const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
            pollFds_.resize(1 + static_cast<std::size_t>(std::max(count, 0)));
            snd_seq_poll_descriptors(seq, pollFds_.data() + 1, static_cast<unsigned>(count), POLLIN);
        }
        ::poll(pollFds_.data(), pollFds_.size(), timeoutMs);
        if ((pollFds_[0].revents & POLLIN) != 0) {
            std::uint64_t drained = 0;
            [[maybe_unused]] const auto read = ::read(wake_, &drained, sizeof drained);
        }
        return !quit_.load();
    }

    void InputLoop() {
        for (;;) {
            snd_seq_t* seq = nullptr;
            {
                const std::lock_guard lock(mutex_);
                seq = seq_;
            }
            if (seq == nullptr) {
                if (!Wait(nullptr, static_cast<int>(kReconnectEvery.count()))) {
                    return;
                }
                std::vector<DeviceEvent> events;
                {
                    const std::lock_guard lock(mutex_);
                    if (Connect()) {
                        events = names_.Update(ListSources());
                    }
                }
                Tell(events);
                continue;
            }
            // Only this thread closes the handle, so it stays valid while it waits.
            if (!Wait(seq, -1)) {
                return;
            }
            std::vector<DeviceEvent> events;
            Drain(events);
            Tell(events);
        }
    }

    mutable std::mutex mutex_;
    snd_seq_t* seq_ = nullptr;
    int ownClient_ = -1;
    int announcePort_ = -1;
    InputNames names_;
    std::map<int, Input> open_; // by the program's port number
    DeviceEventSink eventSink_;
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<bool> quit_{false};
    const int wake_;
    std::vector<pollfd> pollFds_;
    std::thread thread_;
};

} // namespace

std::unique_ptr<MidiDriver> MakeAlsaSeqDriver() {
    return std::make_unique<AlsaSeqDriver>();
}

} // namespace tonvarra::midi
