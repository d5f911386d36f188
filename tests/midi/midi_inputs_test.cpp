#include "midi/midi_inputs.h"

#include "base/error.h"
#include "support/scripted_midi_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tonvarra::midi {
namespace {

using namespace std::chrono_literals;
using test::ScriptedMidiDriver;
using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;

struct Received {
    std::string input;
    Bytes bytes;
    std::thread::id thread;
    friend bool operator==(const Received& a, const Received& b) {
        return a.input == b.input && a.bytes == b.bytes;
    }
};

// Collects what its sinks receive.
struct Recorder {
    void OnMessage(std::string_view input, std::span<const std::uint8_t> message) {
        const std::lock_guard lock(mutex);
        messages.push_back(
            {std::string(input), Bytes(message.begin(), message.end()), std::this_thread::get_id()});
    }
    void OnDeviceEvent(const DeviceEvent& event) {
        const std::lock_guard lock(mutex);
        events.push_back(event);
        eventThreads.push_back(std::this_thread::get_id());
    }
    std::mutex mutex;
    std::vector<Received> messages;
    std::vector<DeviceEvent> events;
    std::vector<std::thread::id> eventThreads;
};

std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no exception)";
}

Bytes SysEx(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i % 0x7F);
    }
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

class MidiInputsTest : public ::testing::Test {
protected:
    MidiInputsTest() {
        auto owned =
            std::make_unique<ScriptedMidiDriver>(std::vector<std::string>{"Pads", "Keys", "Pads #2"});
        driver = owned.get();
        inputs.emplace(std::move(owned));
        inputs->setSink(MessageSink::bind<&Recorder::OnMessage>(&recorder));
        driver->ClearCalls(); // the listing at creation
    }

    Recorder recorder;
    ScriptedMidiDriver* driver = nullptr;
    std::optional<MidiInputs> inputs;
};

TEST_F(MidiInputsTest, HandsEveryMessageOfAnOpenInputOnByteForByteOnTheDeliveryThread) {
    EXPECT_THAT(inputs->names(), ElementsAre("Pads", "Keys", "Pads #2"));
    inputs->open("Pads #2");
    inputs->open("Keys");
    const std::vector<Received> sent = {
        {"Keys", {0x90, 0x3C, 0x64}, {}}, // note-on
        {"Pads #2", {0xC0, 0x05}, {}},    // program change: two bytes, nothing padded
        {"Pads #2", {0xF8}, {}},          // the clock is not filtered here
        {"Keys", {0xFE}, {}},             // nor is active sensing
        {"Keys", SysEx(6), {}},           // system-exclusive messages come whole
        {"Pads #2", SysEx(5000), {}},
        {"Keys", {0x80, 0x3C, 0x00}, {}},
    };
    for (const Received& m : sent) {
        ASSERT_TRUE(driver->Deliver(m.input, m.bytes));
    }
    EXPECT_FALSE(driver->Deliver("Pads", {0x90, 0x3C, 0x64})) << "a closed input is not opened by its twin";
    EXPECT_EQ(recorder.messages, sent);
    for (const Received& m : recorder.messages) {
        EXPECT_EQ(m.thread, driver->DeliveryThread());
        EXPECT_NE(m.thread, std::this_thread::get_id());
    }
}

TEST_F(MidiInputsTest, EmptySinkDropsMessagesWithoutFault) {
    inputs->open("Pads");
    inputs->setSink({});
    EXPECT_FALSE(inputs->sink());
    EXPECT_TRUE(driver->Deliver("Pads", {0x90, 0x3C, 0x64}));
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(inputs->deliveryFaults(), 0u);
}

TEST_F(MidiInputsTest, OpenAndCloseLeaveAnInputInTheTargetStateAlone) {
    inputs->open("Keys");
    inputs->open("Keys");
    EXPECT_TRUE(inputs->isOpen("Keys"));
    inputs->close("Keys");
    inputs->close("Keys");
    inputs->close("Pads");
    EXPECT_THAT(driver->Calls(), ElementsAre("open Keys", "close Keys"));
    EXPECT_FALSE(inputs->isOpen("Keys"));
    EXPECT_FALSE(driver->IsOpen("Keys"));
    EXPECT_FALSE(driver->Deliver("Keys", {0x90, 0x3C, 0x64}));
}

TEST_F(MidiInputsTest, AnInputPluggedInLaterOpensByItsNameAndJoinsTheNamesOnlyThen) {
    for (const char* name : {"", "pads", "Pads #3", "Late"}) {
        EXPECT_EQ(MessageOf([&] { inputs->open(name); }), "The MIDI input device is not connected.");
        EXPECT_NO_THROW(inputs->close(name));
        EXPECT_FALSE(inputs->isOpen(name));
    }
    EXPECT_THAT(inputs->names(), ElementsAre("Pads", "Keys", "Pads #2"));

    driver->Appear("Late");
    inputs->open("Late");
    EXPECT_THAT(inputs->names(), ElementsAre("Pads", "Keys", "Pads #2", "Late"));
    ASSERT_TRUE(driver->Deliver("Late", {0x90, 0x3C, 0x64}));
    EXPECT_EQ(recorder.messages.back(), (Received{"Late", {0x90, 0x3C, 0x64}, {}}));
    inputs->close("Late");
    EXPECT_FALSE(driver->IsOpen("Late"));
}

TEST_F(MidiInputsTest, ARefusedOpenReportsTheDriversTextAndLeavesTheInputClosed) {
    const struct {
        const char* what;
        std::function<void(ScriptedMidiDriver&)> fault;
        std::string shown;
    } cases[] = {
        {"system refuses",
         [](ScriptedMidiDriver& d) { d.Fail(ScriptedMidiDriver::Operation::Open, "The device is busy."); },
         "The device is busy."},
        {"input gone", [](ScriptedMidiDriver& d) { d.Vanish("Keys"); },
         "The MIDI input device is not connected."},
        {"system gone", [](ScriptedMidiDriver& d) { d.LoseConnection(); },
         "The MIDI system (ALSA sequencer or JACK server) is not available."},
    };
    for (const auto& c : cases) {
        auto owned = std::make_unique<ScriptedMidiDriver>(std::vector<std::string>{"Pads", "Keys"});
        ScriptedMidiDriver& d = *owned;
        MidiInputs fresh(std::move(owned));
        c.fault(d);
        EXPECT_EQ(MessageOf([&] { fresh.open("Keys"); }), c.shown) << c.what;
        EXPECT_FALSE(fresh.isOpen("Keys")) << c.what;
        // Once the fault is gone, the input opens.
        d.Heal(ScriptedMidiDriver::Operation::Open);
        d.Reconnect();
        d.Appear("Keys");
        fresh.open("Keys");
        EXPECT_TRUE(d.IsOpen("Keys")) << c.what;
    }
}

TEST(MidiInputsCreation, AFailedListingThrowsTheDriversText) {
    auto owned = std::make_unique<ScriptedMidiDriver>(std::vector<std::string>{"Pads"});
    owned->Fail(ScriptedMidiDriver::Operation::List, "The MIDI system is not answering.");
    EXPECT_EQ(MessageOf([&] { MidiInputs inputs(std::move(owned)); }), "The MIDI system is not answering.");
}

TEST(MidiInputsLifetime, DestroyingTheManagerClosesTheOpenInputs) {
    auto owned = std::make_unique<ScriptedMidiDriver>(std::vector<std::string>{"Pads", "Keys", "Knobs"});
    const auto log = owned->Log();
    {
        MidiInputs inputs(std::move(owned));
        inputs.open("Pads");
        inputs.open("Knobs");
    }
    EXPECT_THAT(log->Calls(), ::testing::IsSupersetOf({"close Pads", "close Knobs"}));
    EXPECT_THAT(log->Calls(), ::testing::Not(::testing::Contains("close Keys")));
}

TEST_F(MidiInputsTest, ClosingFromInsideADeliveryFailsInsteadOfDeadlocking) {
    struct Closer {
        void OnMessage(std::string_view input, std::span<const std::uint8_t>) {
            error = MessageOf([&] { inputs->close(input); });
        }
        MidiInputs* inputs;
        std::string error;
    } closer{&*inputs, {}};
    inputs->open("Pads");
    inputs->setSink(MessageSink::bind<&Closer::OnMessage>(&closer));
    ASSERT_TRUE(driver->Deliver("Pads", {0x90, 0x3C, 0x64}));
    EXPECT_EQ(closer.error, "MidiInputs: Input \"Pads\" cannot be closed from inside a MIDI delivery");
    EXPECT_TRUE(inputs->isOpen("Pads"));
}

TEST_F(MidiInputsTest, CloseReturnsOnlyAfterTheLastDeliveryEnded) {
    struct Slow {
        void OnMessage(std::string_view, std::span<const std::uint8_t>) {
            inside = true;
            entered.test_and_set();
            entered.notify_all();
            std::this_thread::sleep_for(50ms);
            inside = false;
        }
        std::atomic<bool> inside{false};
        std::atomic_flag entered;
    } slow;
    inputs->open("Pads");
    inputs->setSink(MessageSink::bind<&Slow::OnMessage>(&slow));
    std::thread player([&] { driver->Deliver("Pads", {0x90, 0x3C, 0x64}); });
    slow.entered.wait(false);
    inputs->close("Pads");
    EXPECT_FALSE(slow.inside.load());
    player.join();
}

TEST_F(MidiInputsTest, AThrowingSinkIsCountedAndDeliveryGoesOn) {
    struct Thrower {
        void OnMessage(std::string_view, std::span<const std::uint8_t>) { throw Error("boom"); }
    } thrower;
    inputs->open("Pads");
    inputs->setSink(MessageSink::bind<&Thrower::OnMessage>(&thrower));
    EXPECT_TRUE(driver->Deliver("Pads", {0x90, 0x3C, 0x64}));
    EXPECT_EQ(inputs->deliveryFaults(), 1u);
    inputs->setSink(MessageSink::bind<&Recorder::OnMessage>(&recorder));
    EXPECT_TRUE(driver->Deliver("Pads", {0x80, 0x3C, 0x00}));
    EXPECT_EQ(recorder.messages.size(), 1u);
}

TEST_F(MidiInputsTest, DeviceEventsReachTheirOwnSinkOnTheDriversThread) {
    inputs->setDeviceEventSink(DeviceEventSink::bind<&Recorder::OnDeviceEvent>(&recorder));
    inputs->open("Keys");
    driver->Vanish("Keys");
    EXPECT_FALSE(driver->Deliver("Keys", {0x90, 0x3C, 0x64})) << "a vanished input receives nothing";
    driver->Appear("Keys");
    driver->Appear("Knobs");
    driver->LoseConnection();
    EXPECT_THAT(recorder.events, ElementsAre(DeviceEvent{DeviceChange::Vanished, "Keys"},
                                             DeviceEvent{DeviceChange::Appeared, "Keys"},
                                             DeviceEvent{DeviceChange::Appeared, "Knobs"},
                                             DeviceEvent{DeviceChange::ConnectionLost, ""}));
    for (const std::thread::id thread : recorder.eventThreads) {
        EXPECT_EQ(thread, driver->DeliveryThread());
    }
    EXPECT_TRUE(recorder.messages.empty());
    // The input that vanished while open is still open here, so that it can be closed.
    EXPECT_TRUE(inputs->isOpen("Keys"));
    inputs->close("Keys");
    EXPECT_FALSE(driver->IsOpen("Keys"));
}

// A sink is an object and a method: a delivery must never call one sink's
// method with another sink's object.
struct Tagged {
    void OnA(std::string_view, std::span<const std::uint8_t>) { Check(1); }
    void OnB(std::string_view, std::span<const std::uint8_t>) { Check(2); }
    void Check(int expected) {
        if (tag != expected) {
            torn.store(true);
        }
        calls.fetch_add(1);
    }
    int tag = 0;
    std::atomic<int> calls{0};
    std::atomic<bool> torn{false};
};

TEST_F(MidiInputsTest, ReplacingTheSinkWhileDeliveringNeverMixesObjectAndMethod) {
    Tagged a{1};
    Tagged b{2};
    inputs->open("Pads");
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (int i = 0; !done.load(); ++i) {
            switch (i % 3) {
            case 0:
                inputs->setSink(MessageSink::bind<&Tagged::OnA>(&a));
                break;
            case 1:
                inputs->setSink(MessageSink::bind<&Tagged::OnB>(&b));
                break;
            default:
                inputs->setSink({});
                break;
            }
        }
    });
    constexpr int sent = 2000;
    for (int i = 0; i < sent; ++i) {
        driver->Deliver("Pads", {0x90, 0x3C, static_cast<std::uint8_t>(i & 0x7F)});
    }
    done.store(true);
    swapper.join();
    EXPECT_FALSE(a.torn.load());
    EXPECT_FALSE(b.torn.load());
    EXPECT_LE(a.calls + b.calls, sent);
}

} // namespace
} // namespace tonvarra::midi
