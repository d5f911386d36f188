#include "engine/fake_lane_sender.h"

#include <stdexcept>

namespace tonvarra::test {

std::vector<std::string> FakeLaneSender::Send(std::string_view sequence, const keys::StopToken& stop) {
    {
        std::lock_guard lock(lock_);
        threads_.insert(std::this_thread::get_id());
        overlaps_ += inSend_ ? 1 : 0;
        inSend_ = true;
        trace_ += '<';
    }
    struct End {
        FakeLaneSender& self;
        ~End() {
            std::lock_guard lock(self.lock_);
            self.inSend_ = false;
            self.trace_ += '>';
        }
    } end{*this};

    if (sequence.starts_with('!')) {
        throw std::runtime_error(std::string(sequence.substr(1)));
    }
    if (sequence.starts_with('?')) {
        return {"Invalid Key Name"};
    }
    if (sequence == "=") {
        std::unique_lock lock(lock_);
        gateReached_ = true;
        gateChanged_.wait(lock, [this] { return gateOpen_; });
        gatePassed_ = Clock::now();
        return {};
    }
    bool shift = false;
    for (const char c : sequence) {
        if (stop.StopRequested()) {
            break;
        }
        if (perKey_.count() > 0) {
            std::this_thread::sleep_for(perKey_);
        }
        if (c == '+') {
            shift = true;
            Note('S', false);
        } else {
            Note(c, shift);
        }
    }
    if (shift) {
        Note('s', false);
    }
    return {};
}

void FakeLaneSender::ReleaseAll() {
    std::lock_guard lock(lock_);
    trace_ += '*';
}

void FakeLaneSender::OpenGate() {
    {
        std::lock_guard lock(lock_);
        gateOpen_ = true;
    }
    gateChanged_.notify_all();
}

void FakeLaneSender::Note(char c, bool shifted) {
    std::lock_guard lock(lock_);
    trace_ += c;
    keys_.push_back({c, shifted, Clock::now()});
}

std::string FakeLaneSender::Trace() const {
    std::lock_guard lock(lock_);
    return trace_;
}

std::vector<FakeLaneSender::Key> FakeLaneSender::Keys() const {
    std::lock_guard lock(lock_);
    return keys_;
}

std::size_t FakeLaneSender::Count(char key) const {
    std::lock_guard lock(lock_);
    std::size_t n = 0;
    for (const auto& k : keys_) {
        n += k.key == key ? 1 : 0;
    }
    return n;
}

FakeLaneSender::Clock::time_point FakeLaneSender::GatePassed() const {
    std::lock_guard lock(lock_);
    return gatePassed_;
}

bool FakeLaneSender::GateReached() const {
    std::lock_guard lock(lock_);
    return gateReached_;
}

int FakeLaneSender::Overlaps() const {
    std::lock_guard lock(lock_);
    return overlaps_;
}

std::size_t FakeLaneSender::Threads() const {
    std::lock_guard lock(lock_);
    return threads_.size();
}

} // namespace tonvarra::test
