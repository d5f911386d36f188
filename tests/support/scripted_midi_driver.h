#pragma once

#include "midi/midi_driver.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tonvarra::test {

// ScriptedMidiDriver: a MIDI driver for tests. It lists the inputs it is
// given, keeps track of which are open, delivers messages and plays device
// events on a thread of its own, and fails on request.
//
//   auto owned = std::make_unique<ScriptedMidiDriver>(std::vector<std::string>{"Pads", "Keys"});
//   ScriptedMidiDriver& driver = *owned;   // valid while the manager lives
//   midi::MidiInputs inputs(std::move(owned));
//   inputs.open("Keys");
//   driver.Deliver("Keys", {0x90, 0x3C, 0x64});   // returns once the sink has returned
//
// All members may be called from any test thread.
class ScriptedMidiDriver final : public midi::MidiDriver {
public:
    // The driver's calls, kept by whoever holds it: it outlives the driver, so a test can
    // see what the manager did while it was destroyed.
    class CallLog {
    public:
        void Add(std::string call);
        [[nodiscard]] std::vector<std::string> Calls() const;
        void Clear();

    private:
        mutable std::mutex mutex_;
        std::vector<std::string> calls_;
    };

    enum class Operation { List, Open };

    explicit ScriptedMidiDriver(std::vector<std::string> inputs);
    // Ends the delivery thread.
    ~ScriptedMidiDriver() override;

    // From now on every call of operation throws tonvarra::Error with text.
    void Fail(Operation operation, std::string text);
    // Lets operation succeed again.
    void Heal(Operation operation);

    // Delivers one message of the input on the delivery thread and returns once the sink
    // has returned. False when the input is not open or not connected: the message was
    // dropped, as the system would drop it.
    bool Deliver(std::string_view input, std::vector<std::uint8_t> message);

    // Device events, played on the delivery thread as a system's watcher would; each
    // returns once the event sink has returned.
    // The input is listed again (at the end) and can be opened.
    void Appear(const std::string& input);
    // The input is no longer listed and cannot be opened; when it is open, it stays open
    // but receives nothing, until it is closed and opened again.
    void Vanish(const std::string& input);
    // The system went away: nothing is listed, no open input receives, and open fails
    // with the system's text until Reconnect.
    void LoseConnection();
    // The system is back, with no inputs until they Appear.
    void Reconnect();

    [[nodiscard]] bool IsOpen(std::string_view input) const;
    // Every driver call in order: "inputs", "open Pads", "close Pads", ...
    [[nodiscard]] std::vector<std::string> Calls() const { return log_->Calls(); }
    void ClearCalls() { log_->Clear(); }
    [[nodiscard]] std::shared_ptr<const CallLog> Log() const { return log_; }
    [[nodiscard]] std::thread::id DeliveryThread() const { return worker_.get_id(); }

    std::vector<std::string> inputs() override;
    void open(std::string_view name, midi::MessageSink sink) override;
    void close(std::string_view name) override;
    void setDeviceEventSink(midi::DeviceEventSink sink) override;
    std::uint64_t lostMessages() const override { return 0; }

private:
    struct OpenInput {
        midi::MessageSink sink;
        bool connected = true;
    };

    void Play(midi::DeviceEvent event);
    void RunOnDeliveryThread(std::function<void()> job);
    void WorkerLoop();

    mutable std::mutex mutex_;
    std::vector<std::string> listed_;
    std::map<std::string, OpenInput, std::less<>> open_;
    std::map<Operation, std::string> failures_;
    midi::DeviceEventSink eventSink_;
    bool systemLost_ = false;
    const std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();

    std::mutex jobsMutex_;
    std::condition_variable jobsChanged_;
    std::deque<std::function<void()>> jobs_;
    bool quit_ = false;
    std::thread worker_;
};

} // namespace tonvarra::test
