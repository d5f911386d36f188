#include "support/scripted_midi_driver.h"

#include "base/error.h"
#include "midi/driver_texts.h"

#include <algorithm>
#include <future>
#include <utility>

namespace tonvarra::test {

namespace texts = midi::driver_texts;

ScriptedMidiDriver::ScriptedMidiDriver(std::vector<std::string> inputs)
    : listed_(std::move(inputs))
    , worker_([this] { WorkerLoop(); }) {}

ScriptedMidiDriver::~ScriptedMidiDriver() {
    {
        const std::lock_guard lock(jobsMutex_);
        quit_ = true;
    }
    jobsChanged_.notify_all();
    worker_.join();
}

void ScriptedMidiDriver::Fail(Operation operation, std::string text) {
    const std::lock_guard lock(mutex_);
    failures_[operation] = std::move(text);
}

void ScriptedMidiDriver::Heal(Operation operation) {
    const std::lock_guard lock(mutex_);
    failures_.erase(operation);
}

void ScriptedMidiDriver::RunOnDeliveryThread(std::function<void()> job) {
    if (std::this_thread::get_id() == worker_.get_id()) {
        job();
        return;
    }
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    {
        const std::lock_guard lock(jobsMutex_);
        jobs_.emplace_back([&task] { task(); });
    }
    jobsChanged_.notify_all();
    done.get();
}

void ScriptedMidiDriver::WorkerLoop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsChanged_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

bool ScriptedMidiDriver::Deliver(std::string_view input, std::vector<std::uint8_t> message) {
    bool delivered = false;
    RunOnDeliveryThread([&] {
        midi::MessageSink sink;
        {
            const std::lock_guard lock(mutex_);
            const auto found = open_.find(input);
            if (found == open_.end() || !found->second.connected) {
                return;
            }
            sink = found->second.sink;
        }
        sink(input, message);
        delivered = true;
    });
    return delivered;
}

void ScriptedMidiDriver::Play(midi::DeviceEvent event) {
    RunOnDeliveryThread([&] {
        midi::DeviceEventSink sink;
        {
            const std::lock_guard lock(mutex_);
            sink = eventSink_;
        }
        if (sink) {
            sink(event);
        }
    });
}

void ScriptedMidiDriver::Appear(const std::string& input) {
    {
        const std::lock_guard lock(mutex_);
        if (std::find(listed_.begin(), listed_.end(), input) == listed_.end()) {
            listed_.push_back(input);
        }
    }
    Play({midi::DeviceChange::Appeared, input});
}

void ScriptedMidiDriver::Vanish(const std::string& input) {
    {
        const std::lock_guard lock(mutex_);
        std::erase(listed_, input);
        if (const auto found = open_.find(input); found != open_.end()) {
            found->second.connected = false;
        }
    }
    Play({midi::DeviceChange::Vanished, input});
}

void ScriptedMidiDriver::LoseConnection() {
    {
        const std::lock_guard lock(mutex_);
        systemLost_ = true;
        listed_.clear();
        for (auto& [name, input] : open_) {
            input.connected = false;
        }
    }
    Play({midi::DeviceChange::ConnectionLost, {}});
}

void ScriptedMidiDriver::Reconnect() {
    const std::lock_guard lock(mutex_);
    systemLost_ = false;
}

bool ScriptedMidiDriver::IsOpen(std::string_view input) const {
    const std::lock_guard lock(mutex_);
    return open_.contains(input);
}

std::vector<std::string> ScriptedMidiDriver::inputs() {
    const std::lock_guard lock(mutex_);
    log_->Add("inputs");
    if (const auto failure = failures_.find(Operation::List); failure != failures_.end()) {
        throw Error(failure->second);
    }
    return listed_;
}

void ScriptedMidiDriver::open(std::string_view name, midi::MessageSink sink) {
    const std::lock_guard lock(mutex_);
    log_->Add("open " + std::string(name));
    if (const auto failure = failures_.find(Operation::Open); failure != failures_.end()) {
        throw Error(failure->second);
    }
    if (systemLost_) {
        throw Error(texts::NoSystem);
    }
    if (std::find(listed_.begin(), listed_.end(), name) == listed_.end()) {
        throw Error(texts::NotConnected);
    }
    if (open_.contains(name)) {
        throw Error(texts::AlreadyOpen);
    }
    open_.emplace(std::string(name), OpenInput{sink, true});
}

void ScriptedMidiDriver::close(std::string_view name) {
    {
        const std::lock_guard lock(mutex_);
        log_->Add("close " + std::string(name));
        const auto found = open_.find(name);
        if (found == open_.end()) {
            return;
        }
        open_.erase(found);
    }
    // Deliveries run one at a time on the delivery thread: once an empty job has
    // run there, the input's last delivery has ended.
    RunOnDeliveryThread([] {});
}

void ScriptedMidiDriver::setDeviceEventSink(midi::DeviceEventSink sink) {
    const std::lock_guard lock(mutex_);
    eventSink_ = sink;
}

void ScriptedMidiDriver::CallLog::Add(std::string call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> ScriptedMidiDriver::CallLog::Calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

void ScriptedMidiDriver::CallLog::Clear() {
    const std::lock_guard lock(mutex_);
    calls_.clear();
}

} // namespace tonvarra::test
