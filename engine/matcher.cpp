#include "engine/matcher.h"

#include "base/cp1252.h"
#include "engine/event_text.h"
#include "engine/guarded_sender.h"
#include "engine/hotkey_index.h"
#include "engine/key_repeat.h"
#include "midi/short_message.h"

#include <atomic>
#include <exception>
#include <mutex>

namespace tonvarra::engine {

namespace {

constexpr std::uint8_t kActiveSensing = 0xFE;
constexpr const char* kUntypable = "The key sequence holds a character that no key can type.";

struct Event {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

[[nodiscard]] bool IsNoteOff(std::uint8_t status) {
    return (status & 0xF0) == 0x80;
}

// The key of a hold that stops on its own release, packed with a mark that
// tells it from "no such hold".
constexpr std::uint32_t kNoOrigin = 0;
[[nodiscard]] std::uint32_t OriginOf(const Event& press) {
    return 0x10000u | static_cast<std::uint32_t>(press.status) << 8 | press.data1;
}

// Whether `event` lets go of the key that `origin` pressed: the same status and
// key with velocity 0, or for a note-on the note-off of the same channel and note.
[[nodiscard]] bool Releases(const Event& event, std::uint32_t origin) {
    if (origin == kNoOrigin || event.data1 != (origin & 0xFF)) {
        return false;
    }
    const auto status = static_cast<std::uint8_t>(origin >> 8);
    if (event.status == status) {
        return event.data2 == 0;
    }
    return (status & 0xF0) == 0x90 && event.status == ((status & 0x0F) | 0x80);
}

} // namespace

struct Matcher::Impl {
    Impl(keys::KeyboardPort& port, Reporter report, IncomingNotifier incoming, Options options)
        : sender(port, report)
        , repeat(sender, options.keyRepeatPeriod)
        , report(std::move(report))
        , incoming(std::move(incoming)) {}

    void Match(const Event& event);
    void Fire(const std::shared_ptr<const HotkeyIndex>& table, std::size_t row, const Event& event);
    void Notify();
    void ReportNow(const std::string& message) noexcept;

    GuardedSender sender;
    KeyRepeat repeat;
    Reporter report;
    IncomingNotifier incoming;

    // eventLock guards lastEvent only, and only while its three bytes are copied.
    std::mutex eventLock;
    Event lastEvent;
    bool anyEvent = false;
    std::atomic<bool> incomingPending{false};

    // Held only to copy or swap the pointer; the table itself is never changed.
    mutable std::mutex tableLock;
    std::shared_ptr<const HotkeyIndex> table = std::make_shared<const HotkeyIndex>();
    [[nodiscard]] std::shared_ptr<const HotkeyIndex> CurrentTable() const {
        std::lock_guard lock(tableLock);
        return table;
    }
    std::atomic<bool> firingEnabled{true};
    std::atomic<bool> releaseStopArmed{false};
    // The key whose release ends the running hold, whatever table is published
    // by then; kNoOrigin when the hold does not stop on a release of its own.
    std::atomic<std::uint32_t> holdOrigin{kNoOrigin};
};

Matcher::Matcher(keys::KeyboardPort& port, Reporter report, IncomingNotifier incoming)
    : Matcher(port, std::move(report), std::move(incoming), Options{}) {}

Matcher::Matcher(keys::KeyboardPort& port, Reporter report, IncomingNotifier incoming, Options options)
    : impl_(std::make_unique<Impl>(port, std::move(report), std::move(incoming), options)) {}

Matcher::~Matcher() {
    impl_->repeat.SwitchOffAndWait();
    try {
        impl_->sender.port().ReleaseAll();
    } catch (...) {
        // Nothing to tell at the program's end.
    }
}

void Matcher::OnMessage(std::string_view /*input: any open input fires*/,
                        std::span<const std::uint8_t> message) {
    const std::optional<midi::ShortMessage> m = midi::AsShortMessage(message);
    if (!m || m->status == kActiveSensing) {
        return;
    }
    const Event event{m->status, m->data1, m->data2};
    {
        std::lock_guard lock(impl_->eventLock);
        impl_->lastEvent = event;
        impl_->anyEvent = true;
    }
    impl_->Notify();
    // The message's own bytes, not lastEvent: another device's delivery may have replaced it.
    try {
        impl_->Match(event);
    } catch (const std::exception& e) {
        impl_->ReportNow(e.what());
    } catch (...) {
        impl_->ReportNow("The MIDI message could not be handled.");
    }
}

midi::MessageSink Matcher::sink() {
    return midi::MessageSink::bind<&Matcher::OnMessage>(this);
}

void Matcher::Publish(const store::HotkeyTable::Snapshot& rows) {
    auto compiled = rows ? std::make_shared<const HotkeyIndex>(*rows) : std::make_shared<const HotkeyIndex>();
    {
        std::lock_guard lock(impl_->tableLock);
        impl_->table.swap(compiled);
    }
    // The old table is freed here, outside the lock, unless a delivery or a hold still uses it.
    impl_->sender.ForgetReported();
}

void Matcher::SetFiringEnabled(bool enabled) {
    impl_->firingEnabled.store(enabled);
    impl_->repeat.SetHoldsAllowed(enabled);
}

bool Matcher::FiringEnabled() const {
    return impl_->firingEnabled.load();
}
bool Matcher::ReleaseStopArmed() const {
    return impl_->releaseStopArmed.load();
}
bool Matcher::Repeating() const {
    return impl_->repeat.Enabled();
}
std::string Matcher::HeldSequence() const {
    return Cp1252ToUtf8(impl_->repeat.HeldSequence());
}

void Matcher::StopAll() {
    impl_->holdOrigin.store(kNoOrigin);
    impl_->repeat.SwitchOffAndWait();
    try {
        impl_->sender.port().ReleaseAll();
    } catch (const std::exception& e) {
        impl_->ReportNow(e.what());
    }
}

std::string Matcher::TakeIncomingText() {
    // Cleared before reading, so a message that arrives after the read notifies again.
    impl_->incomingPending.store(false);
    Event event;
    {
        std::lock_guard lock(impl_->eventLock);
        if (!impl_->anyEvent) {
            return "Incoming:";
        }
        event = impl_->lastEvent;
    }
    return IncomingText(event.status, event.data1, event.data2);
}

void Matcher::Impl::Notify() {
    // One notification at a time: a flood of messages shows only the newest text.
    if (incomingPending.exchange(true)) {
        return;
    }
    try {
        if (incoming) {
            incoming();
        }
    } catch (...) {
        incomingPending.store(false);
    }
}

void Matcher::Impl::Match(const Event& event) {
    // The release of the key that started a "Stop on midi key release" hold ends
    // it even when the table that held its hotkey has been replaced since.
    if (std::uint32_t origin = holdOrigin.load();
        Releases(event, origin) && holdOrigin.compare_exchange_strong(origin, kNoOrigin)) {
        repeat.SwitchOff();
    }
    const auto current = CurrentTable();
    const bool armed = releaseStopArmed.load();
    ScanResult found = current->Scan(event.status, event.data1, event.data2, armed);
    // Most pads send a note-off "8n kk vv" when let go: it is a release like
    // "9n kk 00". A hotkey stored for the note-off itself still matches it first.
    if (IsNoteOff(event.status)) {
        const ScanResult asRelease =
            current->Scan(static_cast<std::uint8_t>(event.status | 0x10), event.data1, 0, armed);
        found.releaseStop = found.releaseStop || asRelease.releaseStop;
        if (found.row == ScanResult::kNone) {
            found.row = asRelease.row;
        }
    }
    if (found.releaseStop) {
        holdOrigin.store(kNoOrigin);
        repeat.SwitchOff();
    }
    // A matched hotkey that may not fire is not replaced by an earlier one.
    if (found.row == ScanResult::kNone || !firingEnabled.load()) {
        return;
    }
    Fire(current, static_cast<std::size_t>(found.row), event);
}

void Matcher::Impl::Fire(const std::shared_ptr<const HotkeyIndex>& current, std::size_t row,
                         const Event& event) {
    const CompiledHotkey& hotkey = current->row(row);
    if (!hotkey.enabled || hotkey.action == store::Action::Other) {
        return;
    }
    if (!hotkey.keys) {
        if (hotkey.action != store::Action::Once) {
            holdOrigin.store(kNoOrigin);
            repeat.SwitchOff(); // the hold could never be sent
        }
        sender.ReportOnce(std::to_string(row), {kUntypable});
        return;
    }
    switch (hotkey.action) {
    case store::Action::Once:
        sender.ReportOnce(*hotkey.keys, sender.Send(*hotkey.keys));
        break;
    case store::Action::Hold:
    case store::Action::HoldUntilRelease:
        // Shares the table's copy of the text: no allocation on the delivery thread.
        if (repeat.Hold(KeyRepeat::Sequence(current, &*hotkey.keys))) {
            const bool ownRelease = hotkey.action == store::Action::HoldUntilRelease;
            // A hold fired by a release has no key down that could end it.
            holdOrigin.store(ownRelease && event.data2 != 0 && !IsNoteOff(event.status) ? OriginOf(event)
                                                                                        : kNoOrigin);
            if (ownRelease) {
                releaseStopArmed.store(true);
            }
        }
        break;
    case store::Action::Other:
        break;
    }
}

void Matcher::Impl::ReportNow(const std::string& message) noexcept {
    try {
        if (report) {
            report(message);
        }
    } catch (...) {
        // The reporter belongs to the window; its failure must not end this thread.
    }
}

} // namespace tonvarra::engine
