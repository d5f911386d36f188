#include "engine/guarded_sender.h"

#include "keys/sendkeys.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

namespace tonvarra::engine {

namespace {

// Passes the key events of the one SendKeys call it serves through. Once
// aborted it lets only the releases of keys it pressed through.
class AbortablePort final : public keys::KeyboardPort {
public:
    AbortablePort(keys::KeyboardPort& inner, const std::atomic<bool>* abort)
        : inner_(inner)
        , abort_(abort) {}

    std::optional<keys::KeyStroke> KeyFor(char c) override { return inner_.KeyFor(c); }
    void Press(keys::Key key) override {
        if (Aborted()) {
            return;
        }
        inner_.Press(key);
        if (std::ranges::find(down_.begin(), down_.begin() + downCount_, key) == down_.begin() + downCount_ &&
            downCount_ < down_.size()) {
            down_[downCount_++] = key;
        }
    }
    void Release(keys::Key key) override {
        const auto end = down_.begin() + downCount_;
        const auto at = std::ranges::find(down_.begin(), end, key);
        const bool wasDown = at != end;
        if (wasDown) {
            *at = down_[--downCount_];
        }
        if (!Aborted() || wasDown) {
            inner_.Release(key);
        }
    }
    bool NumLockOn() override { return inner_.NumLockOn(); }
    void ToggleNumLock() override {
        if (!Aborted()) {
            inner_.ToggleNumLock();
        }
    }
    void Flush() override {
        if (!Aborted()) {
            inner_.Flush();
        }
    }
    void ReleaseAll() override { inner_.ReleaseAll(); }

private:
    [[nodiscard]] bool Aborted() const {
        return abort_ != nullptr && abort_->load(std::memory_order_relaxed);
    }

    keys::KeyboardPort& inner_;
    const std::atomic<bool>* abort_;
    // A call holds four modifiers and one key at most; no allocation per call.
    std::array<keys::Key, 8> down_{};
    std::size_t downCount_ = 0;
};

} // namespace

GuardedSender::GuardedSender(keys::KeyboardPort& port, Reporter report)
    : port_(port)
    , report_(std::move(report)) {}

std::vector<std::string> GuardedSender::Send(std::string_view sequence, const std::atomic<bool>* abort) {
    AbortablePort port(port_, abort);
    try {
        // The result's flag only tells an empty or unclosed sequence apart; the messages say why.
        return keys::SendKeys(port, sequence, true).messages;
    } catch (const std::exception& e) {
        return {e.what()};
    } catch (...) {
        return {"The key sequence could not be sent."};
    }
}

void GuardedSender::ReportOnce(std::string_view sequence, const std::vector<std::string>& messages) {
    for (const auto& message : messages) {
        std::string key(sequence);
        key += '\0';
        key += message;
        {
            std::lock_guard lock(reportedLock_);
            if (!reported_.insert(std::move(key)).second) {
                continue;
            }
        }
        try {
            report_(message);
        } catch (...) {
            // The reporter belongs to the window; its failure must not end this thread.
        }
    }
}

void GuardedSender::ForgetReported() {
    std::lock_guard lock(reportedLock_);
    reported_.clear();
}

} // namespace tonvarra::engine
