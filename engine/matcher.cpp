#include "engine/matcher.h"

#include "base/cp1252.h"
#include "base/stage_times.h"
#include "engine/event_text.h"
#include "engine/hotkey_index.h"
#include "engine/key_lane.h"
#include "engine/port_sender.h"
#include "midi/short_message.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <set>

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
        : sender(port)
        , lane(sender, nullptr,
               {options.laneCapacity, options.keyRepeatPeriod, std::move(options.dropped),
                std::move(options.laneFailed),
                [report](std::string message, std::string_view sequence) {
                    if (report) {
                        report(std::move(message), Cp1252ToUtf8(sequence));
                    }
                }})
        , report(std::move(report))
        , incoming(std::move(incoming)) {}

    void Match(const Event& event);
    void Fire(const std::shared_ptr<const HotkeyIndex>& table, std::size_t row, const Event& event);
    void Notify();
    void ReportNow(const std::string& message) noexcept;
    void ReportUntypableOnce(std::size_t row) noexcept;

    PortSender sender;
    KeyLane lane; // quits first: its last stop still reaches the port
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

    // The rows whose untypable sequence was reported; taken on that failure only.
    std::mutex untypableLock;
    std::set<std::size_t> untypableReported;
};

Matcher::Matcher(keys::KeyboardPort& port, Reporter report, IncomingNotifier incoming)
    : Matcher(port, std::move(report), std::move(incoming), Options{}) {}

Matcher::Matcher(keys::KeyboardPort& port, Reporter report, IncomingNotifier incoming, Options options)
    : impl_(std::make_unique<Impl>(port, std::move(report), std::move(incoming), options)) {}

// The lane quits with the matcher: the sequence under way ends, every key goes up.
Matcher::~Matcher() = default;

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
    // The message's own bytes, not lastEvent: another device's delivery may have replaced it.
    try {
        impl_->Match(event);
    } catch (const std::exception& e) {
        impl_->ReportNow(e.what());
    } catch (...) {
        impl_->ReportNow("The MIDI message could not be handled.");
    }
    // After the key is on its way: the notice wakes the window's thread, which
    // would otherwise take the core before the key lane does.
    impl_->Notify();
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
    // The old table is freed here, outside the lock, unless a delivery, a
    // queued sequence or a hold still uses it.
    impl_->lane.ForgetReported();
    std::lock_guard lock(impl_->untypableLock);
    impl_->untypableReported.clear();
}

void Matcher::SetFiringEnabled(bool enabled) {
    impl_->firingEnabled.store(enabled);
    impl_->lane.SetHoldsAllowed(enabled);
}

bool Matcher::FiringEnabled() const {
    return impl_->firingEnabled.load();
}
bool Matcher::ReleaseStopArmed() const {
    return impl_->releaseStopArmed.load();
}
bool Matcher::Repeating() const {
    return impl_->lane.Repeating();
}
std::string Matcher::HeldSequence() const {
    return Cp1252ToUtf8(impl_->lane.LastHeld());
}

void Matcher::StopAll() {
    impl_->holdOrigin.store(kNoOrigin);
    // The lane releases the keys on its own thread, the only one that uses the port.
    if (!impl_->lane.StopAndWait()) {
        impl_->ReportNow("The keys could not be released: the keyboard does not answer.");
    }
}

bool Matcher::WaitSent(std::chrono::milliseconds timeout) {
    return impl_->lane.WaitSent(timeout);
}

std::uint64_t Matcher::TakeDropped() {
    return impl_->lane.TakeDropped();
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
        lane.StopHold();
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
        lane.StopHold();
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
    base::MarkStage(base::Stage::Match);
    if (!hotkey.keys) {
        if (hotkey.action != store::Action::Once) {
            holdOrigin.store(kNoOrigin);
            lane.StopHold(); // the hold could never be sent
        }
        ReportUntypableOnce(row);
        return;
    }
    // Shares the table's copy of the text: no allocation on the delivery thread,
    // and the lane never waits for it to be copied.
    KeyLane::Sequence keys(current, &*hotkey.keys);
    switch (hotkey.action) {
    case store::Action::Once:
        (void)lane.Send(std::move(keys)); // a drop is counted and shown by the window
        break;
    case store::Action::Hold:
    case store::Action::HoldUntilRelease:
        if (lane.Hold(std::move(keys))) {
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

void Matcher::Impl::ReportUntypableOnce(std::size_t row) noexcept {
    try {
        {
            std::lock_guard lock(untypableLock);
            if (!untypableReported.insert(row).second) {
                return;
            }
        }
        ReportNow(kUntypable);
    } catch (...) {
        // Out of memory for the set: the message is not worth more.
    }
}

void Matcher::Impl::ReportNow(const std::string& message) noexcept {
    try {
        if (report) {
            report(message, {});
        }
    } catch (...) {
        // The reporter belongs to the window; its failure must not end this thread.
    }
}

} // namespace tonvarra::engine
