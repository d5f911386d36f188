#include "engine/matcher.h"

#include "support/recording_keyboard.h"
#include "typed_letters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tonvarra::engine {
namespace {

using namespace std::chrono_literals;
using test::RecordingKeyboard;

store::HotkeyEntry Hotkey(const char* event, const char* action, const char* keys) {
    store::HotkeyEntry entry;
    entry.event = event;
    entry.keys = keys;
    entry.action = action;
    entry.enabled = true;
    return entry;
}

store::HotkeyTable::Snapshot Table(int generation) {
    store::HotkeyTable::Rows rows = {
        Hotkey("90, 3C, 64", "keyn", "a"),
        Hotkey("91, 3C, 64", "keyn", "b"),
        Hotkey("92, 40, $d", "keystroker", "h"),
        Hotkey("92, 41, 7F", "keystroke", "j"),
    };
    // Filler that changes with every publication, so each one is a new table.
    for (int i = 0; i < generation % 50; ++i) {
        rows.push_back(Hotkey("B0, 07, 00", "keyn", "z"));
    }
    return std::make_shared<const store::HotkeyTable::Rows>(std::move(rows));
}

// Two devices deliver on their own threads while the GUI thread publishes table
// after table and "Stop all" runs, and a third thread holds and releases. Each
// "keyn" message types its own letter once, unless "Stop all" emptied it out of
// the lane's queue or the full queue dropped it; nothing may stay down.
TEST(MatcherThreads, DeliveriesPublicationsAndTheRepeatMeet) {
    RecordingKeyboard port;
    std::atomic<int> reports{0};
    std::atomic<int> notifications{0};
    Matcher matcher(
        port, [&](std::string, std::string) { ++reports; }, [&] { ++notifications; },
        {.keyRepeatPeriod = 1ms});
    matcher.Publish(Table(0));

    constexpr int kMessages = 1500;
    std::atomic<bool> delivering{true};
    auto device = [&](std::uint8_t status) {
        for (int i = 0; i < kMessages; ++i) {
            const std::uint8_t message[] = {status, 0x3C, 0x64};
            matcher.OnMessage(status == 0x90 ? "Pads" : "Keys", message);
        }
    };
    std::thread first(device, 0x90);
    std::thread second(device, 0x91);
    std::atomic<int> held{0};
    std::thread holder([&] {
        for (int i = 0; delivering.load(); ++i) {
            held += 2;
            const std::uint8_t press[] = {0x92, static_cast<std::uint8_t>(i % 2 ? 0x40 : 0x41),
                                          static_cast<std::uint8_t>(i % 2 ? 0x64 : 0x7F)};
            matcher.OnMessage("Faders", press);
            std::this_thread::sleep_for(100us);
            const std::uint8_t release[] = {0x92, 0x40, 0x00};
            matcher.OnMessage("Faders", release);
        }
    });
    std::thread gui([&] {
        for (int generation = 1; delivering.load(); ++generation) {
            matcher.Publish(Table(generation));
            (void)matcher.TakeIncomingText();
            if (generation % 16 == 0) {
                matcher.StopAll();
            }
            (void)matcher.Repeating();
        }
    });
    first.join();
    second.join();
    delivering = false;
    holder.join();
    gui.join();
    matcher.StopAll();

    const std::string typed = test::TypedLetters(port);
    const auto a = std::count(typed.begin(), typed.end(), 'a');
    const auto b = std::count(typed.begin(), typed.end(), 'b');
    EXPECT_LE(a, kMessages);
    EXPECT_LE(b, kMessages);
    // How much of the storm gets typed depends on the scheduler: "Stop all" and
    // the full queue may take any share of it. What is dropped is counted, the
    // holder's sequences among it.
    EXPECT_LE(static_cast<std::uint64_t>(a + b) + matcher.TakeDropped(),
              static_cast<std::uint64_t>(2 * kMessages + held.load()));
    EXPECT_EQ(std::count(typed.begin(), typed.end(), 'z'), 0);

    // After the storm the matcher still matches the last table and types every
    // message that the queue has room for.
    constexpr int kAfter = 100;
    for (int i = 0; i < kAfter; ++i) {
        const std::uint8_t message[] = {static_cast<std::uint8_t>(i % 2 ? 0x91 : 0x90), 0x3C, 0x64};
        matcher.OnMessage("Pads", message);
    }
    ASSERT_TRUE(matcher.WaitSent());
    const std::string after = test::TypedLetters(port).substr(typed.size());
    EXPECT_EQ(std::count(after.begin(), after.end(), 'a'), kAfter / 2);
    EXPECT_EQ(std::count(after.begin(), after.end(), 'b'), kAfter / 2);
    EXPECT_FALSE(matcher.Repeating());
    EXPECT_TRUE(port.KeysDown().empty());
    EXPECT_EQ(reports.load(), 0);
    EXPECT_GE(notifications.load(), 1);
}

// A pad types "x" again and again while a held "+{RIGHT}" repeats every
// millisecond: each pad's sequence must go out between two ticks, so no x may
// come out shifted. Before the lane, the pads' sequences (on the delivery
// thread) and the ticks (on the repeat's thread) met inside each other.
TEST(MatcherThreads, PadSequencesNeverMeetAHeldModifier) {
    RecordingKeyboard port;
    Matcher matcher(
        port, [](std::string, std::string) {}, [] {}, {.keyRepeatPeriod = 1ms});
    matcher.Publish(std::make_shared<const store::HotkeyTable::Rows>(store::HotkeyTable::Rows{
        Hotkey("90, 3C, 64", "keystroke", "+{RIGHT}"), Hotkey("90, 3D, 64", "keyn", "x")}));
    const std::uint8_t hold[] = {0x90, 0x3C, 0x64};
    matcher.OnMessage("Pads", hold);

    constexpr int kPads = 20000;
    std::thread delivery([&] {
        const std::uint8_t pad[] = {0x90, 0x3D, 0x64};
        for (int i = 0; i < kPads; ++i) {
            matcher.OnMessage("Pads", pad);
            if (i % 128 == 127) {
                matcher.WaitSent(); // a pace the queue holds, so that nothing is dropped
            }
        }
    });
    delivery.join();
    ASSERT_TRUE(matcher.WaitSent());
    matcher.StopAll();

    int xs = 0;
    int shifted = 0;
    int ticks = 0;
    bool shift = false;
    for (const auto& event : port.Events()) {
        if (event.key == keys::Key::Shift) {
            shift = event.down;
        } else if (event.key == keys::Key{'x'} && event.down) {
            ++xs;
            shifted += shift ? 1 : 0;
        } else if (event.key == keys::Key::Right && event.down) {
            ++ticks;
        }
    }
    EXPECT_EQ(xs, kPads);
    EXPECT_EQ(shifted, 0);
    EXPECT_GT(ticks, 1) << "the hold did not run beside the pads";
    EXPECT_EQ(matcher.TakeDropped(), 0U);
}

} // namespace
} // namespace tonvarra::engine
