// The ALSA sequencer driver over a real sequencer: the VirMIDI ports of
// snd-virmidi are the sources, fed through their raw MIDI nodes, so the bytes
// take the way a USB controller's do (the kernel parses the byte stream into
// sequencer events, the driver turns them back into messages). Unplug and
// replug are rmmod and modprobe of snd-virmidi.

#include "base/error.h"
#include "kernel/virmidi.h"
#include "midi/alsa_seq_driver.h"
#include "midi/driver_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tonvarra::kernel_tests {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct Received {
    std::string input;
    Bytes bytes;

    friend bool operator==(const Received&, const Received&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Received& r) {
        out << r.input << ':';
        for (const auto b : r.bytes) {
            out << ' ' << std::hex << static_cast<int>(b) << std::dec;
        }
        return out;
    }
};

// Collects deliveries, lets the test wait for a number of them, and notes a
// delivery that runs while close() should have ended them all.
class Inbox {
public:
    void OnMessage(std::string_view input, std::span<const std::uint8_t> message) {
        inCall_.store(true);
        {
            const std::lock_guard lock(mutex_);
            items_.push_back({std::string(input), Bytes(message.begin(), message.end())});
        }
        changed_.notify_all();
        inCall_.store(false);
    }
    void OnDeviceEvent(const midi::DeviceEvent& event) {
        {
            const std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        changed_.notify_all();
    }
    // Waits until event has come (at any time since the inbox was made).
    bool WaitForEvent(const midi::DeviceEvent& event, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(
            lock, timeout, [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
    }
    void ClearEvents() {
        const std::lock_guard lock(mutex_);
        events_.clear();
    }

    [[nodiscard]] midi::MessageSink Sink() { return midi::MessageSink::bind<&Inbox::OnMessage>(this); }
    [[nodiscard]] midi::DeviceEventSink EventSink() {
        return midi::DeviceEventSink::bind<&Inbox::OnDeviceEvent>(this);
    }

    std::vector<Received> WaitFor(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return items_.size() >= count; });
        return items_;
    }
    std::size_t Count() {
        const std::lock_guard lock(mutex_);
        return items_.size();
    }
    [[nodiscard]] bool InCall() const { return inCall_.load(); }
    std::vector<midi::DeviceEvent> Events() {
        const std::lock_guard lock(mutex_);
        return events_;
    }
    void Clear() {
        const std::lock_guard lock(mutex_);
        items_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> items_;
    std::vector<midi::DeviceEvent> events_;
    std::atomic<bool> inCall_{false};
};

bool Lists(midi::MidiDriver& driver, const std::string& name) {
    const auto names = driver.inputs();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Every test starts with the VirMIDI card plugged in and leaves it so.
class AlsaDriver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadModule("snd-virmidi")) << "is this the kernel-vm guest?";
        driver_ = midi::MakeAlsaSeqDriver();
        driver_->setDeviceEventSink(inbox_.EventSink());
        name_ = VirmidiPortName(0);
    }
    void TearDown() override {
        driver_.reset();
        ReplugVirmidi(); // refused when the card is bound already
        LoadModule("snd-virmidi");
    }

    // One note-on through VirMIDI 0, and whether the driver hands it on in time
    // (a delivery takes milliseconds here, even under emulation).
    bool Delivers(std::uint8_t velocity, std::chrono::milliseconds timeout = 3s) {
        inbox_.Clear();
        VirmidiSource source;
        const Bytes noteOn = {0x90, 0x3C, velocity};
        return source.Ok() && source.Send(noteOn) &&
               inbox_.WaitFor(1, timeout) == std::vector<Received>{{name_, noteOn}};
    }

    // The text the driver refuses to open name with; empty when it opened it.
    std::string OpenError(const std::string& name) {
        try {
            driver_->open(name, inbox_.Sink());
        } catch (const Error& e) {
            return e.what();
        }
        return {};
    }

    Inbox inbox_;
    std::unique_ptr<midi::MidiDriver> driver_;
    std::string name_;
};

TEST_F(AlsaDriver, ListsTheSequencerPortsByTheirStableNames) {
    // Client and port names without the client:port address, which changes on a replug.
    const std::vector<std::string> expected = {"Midi Through:Midi Through Port-0", VirmidiPortName(0),
                                               VirmidiPortName(1), VirmidiPortName(2), VirmidiPortName(3)};
    EXPECT_EQ(driver_->inputs(), expected);
    EXPECT_EQ(name_, "Virtual Raw MIDI 0-0:VirMIDI 0-0");
}

TEST_F(AlsaDriver, RefusesAnInputThatIsNotThereOrAlreadyOpen) {
    EXPECT_EQ(OpenError("Virtual Raw MIDI 9-9:VirMIDI 9-9"), midi::driver_texts::NotConnected);
    driver_->open(name_, inbox_.Sink());
    EXPECT_EQ(OpenError(name_), midi::driver_texts::AlreadyOpen);
    driver_->close(name_);
}

struct StreamCase {
    const char* name;
    std::vector<Bytes> writes; // each one write() to the raw MIDI node
    std::vector<Bytes> expected;
};

Bytes SysEx(std::size_t dataBytes) {
    Bytes message(dataBytes + 2, 0);
    message.front() = 0xF0;
    for (std::size_t i = 1; i <= dataBytes; ++i) {
        message[i] = static_cast<std::uint8_t>(i % 0x80);
    }
    message.back() = 0xF7;
    return message;
}

class AlsaDriverStream : public AlsaDriver, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(AlsaDriverStream, DeliversTheMessagesOfTheByteStreamWholeAndInOrder) {
    const StreamCase& c = GetParam();
    driver_->open(name_, inbox_.Sink());
    VirmidiSource source;
    ASSERT_TRUE(source.Ok()) << source.Node();
    for (const Bytes& bytes : c.writes) {
        ASSERT_TRUE(source.Send(bytes));
    }
    std::vector<Received> expected;
    for (const Bytes& bytes : c.expected) {
        expected.push_back({name_, bytes});
    }
    EXPECT_EQ(inbox_.WaitFor(expected.size()), expected);
    driver_->close(name_);
    EXPECT_EQ(inbox_.Count(), expected.size()) << "more messages than the stream holds";
    EXPECT_EQ(driver_->lostMessages(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    VirmidiBytes, AlsaDriverStream,
    ::testing::Values(
        StreamCase{"NoteOn", {{0x90, 0x3C, 0x64}}, {{0x90, 0x3C, 0x64}}},
        // Running status: the status byte is sent once, each message arrives whole.
        StreamCase{"RunningStatus",
                   {{0x90, 0x3C, 0x64, 0x3E, 0x64, 0x3C, 0x00}},
                   {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}, {0x90, 0x3C, 0x00}}},
        StreamCase{"RunningStatusAcrossWrites",
                   {{0xB0, 0x07, 0x10}, {0x07}, {0x20}},
                   {{0xB0, 0x07, 0x10}, {0xB0, 0x07, 0x20}}},
        StreamCase{
            "OneAndTwoByteMessages", {{0xC0, 0x05, 0xF8, 0xD0, 0x40}}, {{0xC0, 0x05}, {0xF8}, {0xD0, 0x40}}},
        // A clock byte may come between the bytes of another message.
        StreamCase{"RealTimeInsideANote", {{0x90, 0x3C, 0xF8, 0x64}}, {{0xF8}, {0x90, 0x3C, 0x64}}},
        StreamCase{"SysExOfOneByte", {SysEx(1)}, {SysEx(1)}},
        StreamCase{
            "SysExOf300BytesThenANote", {SysEx(300), {0x90, 0x3C, 0x64}}, {SysEx(300), {0x90, 0x3C, 0x64}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlsaDriver, CloseWhileMessagesFlowReturnsAfterTheLastDelivery) {
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        VirmidiSource source;
        const Bytes noteOn = {0x90, 0x3C, 0x64};
        while (!stop.load() && source.Send(noteOn)) {
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int round = 0; round < 5; ++round) {
        driver_->open(name_, inbox_.Sink());
        const std::size_t before = inbox_.Count();
        inbox_.WaitFor(before + 20);
        driver_->close(name_);
        EXPECT_FALSE(inbox_.InCall()) << "a delivery runs after close returned";
        const std::size_t atClose = inbox_.Count();
        EXPECT_GE(atClose, before + 20) << "round " << round;
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(inbox_.Count(), atClose) << "a delivery came after close returned";
    }
    stop.store(true);
    writer.join();
}

TEST_F(AlsaDriver, ClosingLetsGoOfTheSequencerSubscription) {
    driver_->open(name_, inbox_.Sink());
    // The kernel keeps snd-virmidi while a client is subscribed to one of its
    // ports, so the module only unloads if close really unsubscribed.
    EXPECT_FALSE(UnloadModule("snd_virmidi"));
    driver_->close(name_);
    EXPECT_TRUE(UnloadModule("snd_virmidi"));
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(AlsaDriver, UnplugAndReplugAreAnnouncedAndTheInputOpensAgainUnderItsName) {
    driver_->open(name_, inbox_.Sink());
    ASSERT_TRUE(Delivers(0x64));

    ASSERT_TRUE(UnplugVirmidi());
    EXPECT_TRUE(inbox_.WaitForEvent({midi::DeviceChange::Vanished, name_}));
    EXPECT_FALSE(Lists(*driver_, name_));
    EXPECT_TRUE(Lists(*driver_, "Midi Through:Midi Through Port-0"));
    EXPECT_EQ(OpenError(VirmidiPortName(1)), midi::driver_texts::NotConnected);

    const auto replugged = std::chrono::steady_clock::now();
    ASSERT_TRUE(ReplugVirmidi());
    ASSERT_TRUE(inbox_.WaitForEvent({midi::DeviceChange::Appeared, name_}));
    const double announced = MillisecondsSince(replugged);
    EXPECT_TRUE(Lists(*driver_, name_)) << "the replugged port has another name";
    // The input opened before the unplug hears nothing until it is opened again,
    // which is what the program does when it hears the news.
    EXPECT_FALSE(Delivers(0x65, 500ms));
    driver_->close(name_);
    driver_->open(name_, inbox_.Sink());
    EXPECT_TRUE(Delivers(0x66)) << "the replugged port does not deliver after a new open";
    driver_->close(name_);
    // A figure for the report, not a goal: the guest runs under emulation.
    std::cout << "figure: modprobe returned to the Appeared event: " << announced << " ms\n";
}

TEST_F(AlsaDriver, LatePlugIsAnnouncedListedAtTheEndAndOpensOnTheSameDriver) {
    driver_.reset();
    ASSERT_TRUE(UnloadModule("snd_virmidi"));
    driver_ = midi::MakeAlsaSeqDriver();
    driver_->setDeviceEventSink(inbox_.EventSink());
    EXPECT_FALSE(Lists(*driver_, name_));

    ASSERT_TRUE(LoadModule("snd-virmidi"));
    ASSERT_TRUE(inbox_.WaitForEvent({midi::DeviceChange::Appeared, name_}));
    // The card's four ports come one by one; the others may follow this one's news.
    auto names = driver_->inputs();
    for (const auto until = std::chrono::steady_clock::now() + 5s;
         names.size() < 5u && std::chrono::steady_clock::now() < until; names = driver_->inputs()) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names.front(), "Midi Through:Midi Through Port-0");
    driver_->open(name_, inbox_.Sink());
    EXPECT_TRUE(Delivers(0x64));
    driver_->close(name_);
}

TEST_F(AlsaDriver, ACardThatVanishesWhileItDeliversEndsQuietlyAndComesBack) {
    driver_->open(name_, inbox_.Sink());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        VirmidiSource source;
        const Bytes noteOn = {0x90, 0x3C, 0x64};
        while (!stop.load() && source.Send(noteOn)) {
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_GE(inbox_.WaitFor(20).size(), 20u);
    ASSERT_TRUE(UnplugVirmidi());
    EXPECT_TRUE(inbox_.WaitForEvent({midi::DeviceChange::Vanished, name_}));
    stop.store(true);
    writer.join();
    const std::size_t afterUnplug = inbox_.Count();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(inbox_.Count(), afterUnplug);
    EXPECT_FALSE(inbox_.InCall());

    ASSERT_TRUE(ReplugVirmidi());
    ASSERT_TRUE(inbox_.WaitForEvent({midi::DeviceChange::Appeared, name_}));
    driver_->close(name_);
    driver_->open(name_, inbox_.Sink());
    EXPECT_TRUE(Delivers(0x64));
    driver_->close(name_);
}

// What `aconnect -l` prints about the clients whose name starts with "Tonvarra":
// each such client line and the port lines under it.
std::vector<std::string> TonvarraInAconnect() {
    std::vector<std::string> lines;
    FILE* out = ::popen("/usr/bin/aconnect -l 2>&1", "r");
    if (out == nullptr) {
        return lines;
    }
    char buffer[512];
    bool inside = false;
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        if (line.starts_with("client ")) {
            inside = line.find(": 'Tonvarra") != std::string::npos;
        }
        if (inside && !line.starts_with("\tConnect")) {
            lines.push_back(line);
        }
    }
    ::pclose(out);
    return lines;
}

TEST_F(AlsaDriver, APatchbaySeesOneTonvarraClientWithOnePortPerOpenDevice) {
    driver_->open(name_, inbox_.Sink());
    driver_->open(VirmidiPortName(1), inbox_.Sink());
    const std::vector<std::string> shown = TonvarraInAconnect();
    ASSERT_EQ(shown.size(), 3u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[0].find(": 'Tonvarra' [type=user"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("'" + name_ + "'"), std::string::npos) << shown[1];
    EXPECT_NE(shown[2].find("'" + VirmidiPortName(1) + "'"), std::string::npos) << shown[2];

    driver_->close(name_);
    driver_->close(VirmidiPortName(1));
    for (const std::string& line : TonvarraInAconnect()) {
        EXPECT_FALSE(line.starts_with("    ")) << "a port stays after close: " << line;
    }
}

} // namespace
} // namespace tonvarra::kernel_tests
