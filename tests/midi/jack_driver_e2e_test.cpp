#include "base/error.h"
#include "midi/jack_driver.h"
#include "midi/midi_inputs.h"
#include "midi/system_driver.h"
#include "support/jack_midi_source.h"
#include "support/jack_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

// libjack's own lock-free structures use plain memory that ThreadSanitizer cannot follow.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libjack.so\n";
}

namespace tonvarra::midi {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct Received {
    std::string input;
    Bytes bytes;
    std::thread::id thread;
};

// Collects deliveries and lets the test wait for a number of them.
class Inbox {
public:
    void OnMessage(std::string_view input, std::span<const std::uint8_t> message) {
        Add({std::string(input), Bytes(message.begin(), message.end()), std::this_thread::get_id()});
    }

    std::vector<Received> WaitFor(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return items_.size() >= count; });
        return items_;
    }
    std::size_t Count() {
        const std::lock_guard lock(mutex_);
        return items_.size();
    }

    void OnDeviceEvent(const DeviceEvent& event) {
        {
            const std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        changed_.notify_all();
    }
    // Waits until event has arrived since the last wait that found it.
    bool WaitForEvent(const DeviceEvent& event, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        const bool found = changed_.wait_for(lock, timeout, [&] {
            return std::find(events_.begin() + static_cast<std::ptrdiff_t>(eventsSeen_), events_.end(),
                             event) != events_.end();
        });
        if (found) {
            eventsSeen_ = static_cast<std::size_t>(
                std::find(events_.begin() + static_cast<std::ptrdiff_t>(eventsSeen_), events_.end(), event) -
                events_.begin() + 1);
        }
        return found;
    }

private:
    void Add(Received item) {
        {
            const std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> items_;
    std::vector<DeviceEvent> events_;
    std::size_t eventsSeen_ = 0;
};

class JackInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Synchronous: in JACK's asynchronous mode a slow cycle (ThreadSanitizer's)
        // reads the source's buffer while the source's next cycle rewrites it.
        ASSERT_NO_THROW(server.emplace(test::JackServer::Options{.synchronous = true}));
        source.emplace("tonvarra-e2e-source", "pads out");
        input.emplace(MakeJackDriver());
        name = source->FullPortName();
        const auto& names = input->names();
        ASSERT_NE(std::find(names.begin(), names.end(), name), names.end());
        input->setSink(MessageSink::bind<&Inbox::OnMessage>(&inbox));
        input->setDeviceEventSink(DeviceEventSink::bind<&Inbox::OnDeviceEvent>(&inbox));
    }

    void TearDown() override {
        input.reset();
        source.reset();
        server.reset();
    }

    std::optional<test::JackServer> server;
    std::optional<test::JackMidiSource> source;
    std::optional<MidiInputs> input;
    Inbox inbox;
    std::string name;
};

TEST_F(JackInput, NoteOnReachesTheSinkOnADeliveryThread) {
    input->open(name);
    source->Send({{0x90, 0x3C, 0x64}});
    const auto got = inbox.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].input, name);
    EXPECT_EQ(got[0].bytes, (Bytes{0x90, 0x3C, 0x64}));
    EXPECT_NE(got[0].thread, std::this_thread::get_id());
}

TEST_F(JackInput, AThousandMessagesArriveCompleteAndInOrder) {
    input->open(name);
    std::vector<Bytes> sent;
    for (int i = 0; i < 1000; ++i) {
        sent.push_back({static_cast<std::uint8_t>(i % 2 == 0 ? 0x90 : 0x80),
                        static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>(i / 128)});
    }
    source->Send(sent);
    const auto got = inbox.WaitFor(sent.size());
    ASSERT_EQ(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(got[i].bytes, sent[i]) << "message " << i;
    }
    EXPECT_EQ(input->lostMessages(), 0u);
}

TEST_F(JackInput, ShortMessagesOfOneAndTwoBytesArriveAsTheyAre) {
    input->open(name);
    source->Send({{0xF8}, {0xC0, 0x05}});
    const auto got = inbox.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, (Bytes{0xF8}));
    EXPECT_EQ(got[1].bytes, (Bytes{0xC0, 0x05}));
}

TEST_F(JackInput, SysExArrivesWholeBetweenTheMessagesAroundIt) {
    input->open(name);
    Bytes dump(300);
    for (std::size_t i = 0; i < dump.size(); ++i) {
        dump[i] = static_cast<std::uint8_t>(i % 0x80);
    }
    dump.front() = 0xF0;
    dump.back() = 0xF7;
    source->Send({{0x80, 0x3C, 0x00}, dump, {0x90, 0x3C, 0x64}});
    const auto got = inbox.WaitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, (Bytes{0x80, 0x3C, 0x00}));
    EXPECT_EQ(got[1].bytes, dump);
    EXPECT_EQ(got[2].bytes, (Bytes{0x90, 0x3C, 0x64}));
}

TEST_F(JackInput, NothingArrivesAfterClose) {
    input->open(name);
    source->Send({{0x90, 0x3C, 0x64}});
    ASSERT_EQ(inbox.WaitFor(1).size(), 1u);
    input->close(name);
    source->Send({{0x80, 0x3C, 0x00}, {0x90, 0x3D, 0x64}});
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(inbox.Count(), 1u);
    // And it opens again.
    input->open(name);
    source->Send({{0x90, 0x3E, 0x64}});
    EXPECT_EQ(inbox.WaitFor(2).size(), 2u);
}

TEST_F(JackInput, CloseReturnsOnlyAfterTheLastDeliveryEnded) {
    struct Slow {
        void OnMessage(std::string_view, std::span<const std::uint8_t>) {
            inside = true;
            ++calls;
            std::this_thread::sleep_for(50ms);
            inside = false;
        }
        std::atomic<bool> inside{false};
        std::atomic<int> calls{0};
    } slow;
    input->setSink(MessageSink::bind<&Slow::OnMessage>(&slow));
    input->open(name);
    source->Send({{0x90, 0x3C, 0x64}, {0x90, 0x3D, 0x64}, {0x90, 0x3E, 0x64}, {0x90, 0x3F, 0x64}});
    for (int i = 0; i < 1000 && slow.calls == 0; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GT(slow.calls.load(), 0);
    input->close(name);
    EXPECT_FALSE(slow.inside.load());
    const int afterClose = slow.calls.load();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(slow.calls.load(), afterClose);
}

TEST_F(JackInput, ADeviceThatWentAwayFailsToOpenWithAClearMessage) {
    source.reset();
    try {
        input->open(name);
        ADD_FAILURE() << "Open succeeded";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "The MIDI input device is not connected.");
    }
    EXPECT_FALSE(input->isOpen(name));
    // Plugged in again under the same name, it opens under that name.
    source.emplace("tonvarra-e2e-source", "pads out");
    input->open(name);
    source->Send({{0x90, 0x3C, 0x64}});
    EXPECT_EQ(inbox.WaitFor(1).size(), 1u);
}

TEST_F(JackInput, AReplugIsTheSameInputAgainAndOpensUnderItsName) {
    input->open(name);
    source.reset();
    ASSERT_TRUE(inbox.WaitForEvent({DeviceChange::Vanished, name}));
    source.emplace("tonvarra-e2e-source", "pads out");
    ASSERT_TRUE(inbox.WaitForEvent({DeviceChange::Appeared, name}));
    // What the program does on the news: the stale input goes, the new one opens.
    input->close(name);
    input->open(name);
    source->Send({{0x90, 0x3C, 0x64}});
    const auto got = inbox.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].input, name);
}

TEST_F(JackInput, ALatePluggedSourceIsAnnouncedAtTheEndOfTheListAndOpens) {
    test::JackMidiSource late("tonvarra-late", "keys out");
    ASSERT_TRUE(inbox.WaitForEvent({DeviceChange::Appeared, late.FullPortName()}));
    input->open(late.FullPortName());
    EXPECT_EQ(input->names().back(), late.FullPortName());
    late.Send({{0xB0, 0x07, 0x64}});
    ASSERT_EQ(inbox.WaitFor(1).size(), 1u);
    EXPECT_EQ(inbox.WaitFor(1)[0].input, late.FullPortName());
}

TEST_F(JackInput, AKilledServerIsALostConnectionAndTheDriverJoinsItsSuccessor) {
    input->open(name);
    const std::string serverName = server->Name();
    source.reset();
    server->Kill(SIGKILL);
    ASSERT_TRUE(inbox.WaitForEvent({DeviceChange::ConnectionLost, {}}));
    try {
        input->close(name);
        input->open(name);
        ADD_FAILURE() << "open succeeded without a server";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "The MIDI system (ALSA sequencer or JACK server) is not available.");
    }

    server.reset();
    ASSERT_NO_THROW(server.emplace(test::JackServer::Options{.name = serverName, .synchronous = true}));
    source.emplace("tonvarra-e2e-source", "pads out");
    ASSERT_TRUE(inbox.WaitForEvent({DeviceChange::Appeared, name}, 20s));
    input->open(name);
    source->Send({{0x90, 0x3C, 0x64}});
    EXPECT_EQ(inbox.WaitFor(1).size(), 1u);
}

TEST_F(JackInput, EveryOpenInputIsAPortOfOneTonvarraClient) {
    test::JackMidiSource second("tonvarra-e2e-second", "keys out");
    input->open(name);
    input->open(second.FullPortName());
    std::set<std::string> ours;
    std::set<std::string> clients;
    for (const std::string& port : test::JackPorts()) {
        const std::string client = port.substr(0, port.find(':'));
        if (client.starts_with("Tonvarra")) {
            clients.insert(client);
            ours.insert(port);
        }
    }
    EXPECT_EQ(clients, std::set<std::string>{"Tonvarra"});
    EXPECT_EQ(ours, (std::set<std::string>{"Tonvarra:" + name, "Tonvarra:" + second.FullPortName()}));
    EXPECT_EQ(source->Connections(), 1);
    EXPECT_EQ(second.Connections(), 1);
}

TEST_F(JackInput, AutomaticChoiceUsesJackWhenThereIsNoSequencer) {
    if (std::filesystem::exists("/dev/snd/seq")) {
        GTEST_SKIP() << "this machine has an ALSA sequencer, which the automatic choice prefers";
    }
    MidiInputs automatic(MakeSystemDriver(MidiSystem::Automatic));
    const auto& names = automatic.names();
    EXPECT_NE(std::find(names.begin(), names.end(), source->FullPortName()), names.end());
}

} // namespace
} // namespace tonvarra::midi
