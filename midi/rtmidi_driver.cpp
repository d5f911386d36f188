#include "midi/rtmidi_driver.h"

#include "base/error.h"
#include "base/stage_times.h"
#include "midi/delivery_queue.h"
#include "midi/driver_texts.h"
#include "midi/port_name.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace tonvarra::midi {

namespace {

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}
void SilentJackMessage(const char*) {}

// alsa-lib and libjack print their own complaints (no sequencer, no server) on stderr;
// a desktop program reports through its windows instead.
void SilenceLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&SilentAlsaError);
        jack_set_error_function(&SilentJackMessage);
        jack_set_info_function(&SilentJackMessage);
    });
}

// RtMidi prints a warning on stderr when its JACK client finds no server, so
// ask first, with libjack's own printing silenced.
bool JackServerRuns() {
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("tonvarra-probe", JackNoStartServer, &status);
    if (probe == nullptr) {
        return false;
    }
    jack_client_close(probe);
    return true;
}

// RtMidi prints on stderr before it throws when the sequencer cannot be opened,
// so try it first, as RtMidi would.
bool AlsaSequencerOpens() {
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
        return false;
    }
    snd_seq_close(sequencer);
    return true;
}

bool SystemThere(RtMidi::Api api) {
    return (api == RtMidi::LINUX_ALSA && AlsaSequencerOpens()) ||
           (api == RtMidi::UNIX_JACK && JackServerRuns());
}

// Whether source is connected to a port whose short name is portName, asked of the server.
bool JackConnected(const std::string& source, const std::string& portName) {
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("tonvarra-probe", JackNoStartServer, &status);
    if (probe == nullptr) {
        return false;
    }
    bool connected = false;
    if (jack_port_t* port = jack_port_by_name(probe, source.c_str())) {
        if (const char** peers = jack_port_get_all_connections(probe, port)) {
            for (const char** peer = peers; *peer != nullptr; ++peer) {
                const std::string name(*peer);
                connected = connected || (name.size() > portName.size() &&
                                          name.compare(name.size() - portName.size() - 1, std::string::npos,
                                                       ":" + portName) == 0);
            }
            jack_free(static_cast<void*>(peers));
        }
    }
    jack_client_close(probe);
    return connected;
}

// RtMidi reports through this once it is installed, instead of throwing or printing.
struct ErrorSink {
    std::atomic<bool> failed{false};

    static void Report(RtMidiError::Type type, const std::string&, void* sink) {
        if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) {
            static_cast<ErrorSink*>(sink)->failed.store(true);
        }
    }
};

// A client of the system, or nothing when the system went away since the
// driver was made (the ALSA back end throws then, and RtMidi does not fall back).
std::unique_ptr<RtMidiIn> MakeIn(RtMidi::Api api, ErrorSink& errors) {
    if (!SystemThere(api)) {
        return nullptr;
    }
    try {
        auto in = std::make_unique<RtMidiIn>(api, "Tonvarra");
        in->setErrorCallback(&ErrorSink::Report, &errors);
        return in;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

// The inputs' stable names, by RtMidi's port number.
std::vector<std::string> StableNames(RtMidiIn& in) {
    std::vector<std::string> names;
    const unsigned count = in.getPortCount();
    for (unsigned port = 0; port < count; ++port) {
        const std::string listed = in.getPortName(port);
        names.push_back(in.getCurrentApi() == RtMidi::LINUX_ALSA ? WithoutAlsaAddress(listed) : listed);
    }
    return TellTwinsApart(std::move(names));
}

// One open input: its RtMidi client and the queue that hands its messages on.
// RtMidi calls OnMessage on its own input thread (ALSA) or inside JACK's
// real-time cycle; the queue's delivery thread calls the sink.
struct Port {
    Port(std::string name, MessageSink sink, std::atomic<std::uint64_t>& lost)
        : queue(std::move(name), sink, lost) {}
    ~Port() { Shutdown(); }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    static void OnMessage(double, std::vector<unsigned char>* message, void* self) {
        if (message != nullptr) {
            base::MarkStage(base::Stage::JackCycle);
            static_cast<Port*>(self)->queue.Push(*message);
        }
    }

    // RtMidi's deliveries end first (closing joins its input thread, or leaves
    // JACK's cycle), then the queue's, so no call of the sink outlives the port.
    void Shutdown() {
        in.reset();
        queue.Shutdown();
    }

    ErrorSink errors;
    DeliveryQueue queue;
    std::unique_ptr<RtMidiIn> in;
};

// RtMidiDriver: the MIDI driver over RtMidi's ALSA sequencer or JACK back end.
// One RtMidi client per open input.
class RtMidiDriver final : public MidiDriver {
public:
    explicit RtMidiDriver(RtMidiBackend backend) {
        SilenceLibraries();
        if (backend != RtMidiBackend::Jack && SystemThere(RtMidi::LINUX_ALSA)) {
            api_ = RtMidi::LINUX_ALSA;
        } else if (backend != RtMidiBackend::Alsa && SystemThere(RtMidi::UNIX_JACK)) {
            api_ = RtMidi::UNIX_JACK;
        }
    }

    ~RtMidiDriver() override { ports_.clear(); }

    std::vector<std::string> inputs() override {
        ErrorSink errors;
        const std::unique_ptr<RtMidiIn> lister = MakeIn(api_, errors);
        return lister ? StableNames(*lister) : std::vector<std::string>{};
    }

    void open(std::string_view name, MessageSink sink) override {
        if (ports_.contains(name)) {
            throw Error(driver_texts::AlreadyOpen);
        }
        auto port = std::make_unique<Port>(std::string(name), sink, lost_);
        port->in = MakeIn(api_, port->errors);
        if (!port->in) {
            throw Error(driver_texts::NoSystem);
        }
        // RtMidi's port numbers shift when devices come and go, so the input is
        // looked up by its name now.
        const std::vector<std::string> names = StableNames(*port->in);
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) {
            throw Error(driver_texts::NotConnected);
        }
        const auto number = static_cast<unsigned>(found - names.begin());
        const std::string source = port->in->getPortName(number);
        // Everything reaches the sink: whoever receives drops what they do not want.
        port->in->ignoreTypes(false, false, false);
        port->in->setCallback(&Port::OnMessage, port.get());
        const std::string portName = "in-" + std::to_string(::getpid()) + "-" + std::to_string(++opened_);
        port->in->openPort(number, portName);
        // RtMidi's JACK back end does not check its connection, so ask the server.
        const bool connected =
            api_ == RtMidi::UNIX_JACK ? JackConnected(source, portName) : port->in->isPortOpen();
        if (port->errors.failed.load() || !connected) {
            throw Error(driver_texts::CouldNotConnect);
        }
        ports_.emplace(std::string(name), std::move(port));
    }

    void close(std::string_view name) override {
        const auto found = ports_.find(name);
        if (found == ports_.end()) {
            return;
        }
        const std::unique_ptr<Port> port = std::move(found->second);
        ports_.erase(found);
        port->Shutdown();
    }

    // RtMidi cannot tell when ports come and go: there are no events to send.
    void setDeviceEventSink(DeviceEventSink) override {}

    std::uint64_t lostMessages() const override { return lost_.load(std::memory_order_relaxed); }

private:
    RtMidi::Api api_ = RtMidi::UNSPECIFIED; // no system: no inputs
    std::atomic<std::uint64_t> lost_{0};
    unsigned long opened_ = 0;
    std::map<std::string, std::unique_ptr<Port>, std::less<>> ports_;
};

} // namespace

std::unique_ptr<MidiDriver> MakeRtMidiDriver() {
    return MakeRtMidiDriverFor(RtMidiBackend::Automatic);
}

std::unique_ptr<MidiDriver> MakeRtMidiDriverFor(RtMidiBackend backend) {
    return std::make_unique<RtMidiDriver>(backend);
}

} // namespace tonvarra::midi
