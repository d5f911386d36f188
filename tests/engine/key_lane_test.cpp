#include "engine/key_lane.h"

#include "engine/fake_lane_sender.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace tonvarra::engine {
namespace {

using namespace std::chrono_literals;
using test::FakeLaneSender;
using test::WaitUntil;

KeyLane::Sequence Keys(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

// Collects what the lane reports.
struct Reports {
    std::mutex lock;
    std::vector<std::string> messages;
    KeyLane::Reporter reporter() {
        return [this](std::string message) {
            std::lock_guard guard(lock);
            messages.push_back(std::move(message));
        };
    }
    std::vector<std::string> all() {
        std::lock_guard guard(lock);
        return messages;
    }
};

TEST(KeyLane, SequencesFromManyThreadsGoOutWholeAndBetweenTicks) {
    FakeLaneSender sender;
    Reports reports;
    KeyLane lane(sender, reports.reporter(), {.capacity = 4096, .repeatPeriod = 1ms, .dropped = {}});
    ASSERT_TRUE(lane.Hold(Keys("+r")));
    ASSERT_TRUE(WaitUntil([&] { return sender.Count('r') > 0; }));

    constexpr int kEach = 1000;
    std::atomic<int> handed{0};
    std::vector<std::thread> deliveries;
    for (const char* text : {"ab", "cd"}) {
        deliveries.emplace_back([&, text] {
            for (int i = 0; i < kEach; ++i) {
                handed += lane.Send(Keys(text)) ? 1 : 0;
                if (i % 50 == 0) {
                    std::this_thread::sleep_for(1ms); // let ticks fall between the pads
                }
            }
        });
    }
    for (auto& d : deliveries) {
        d.join();
    }
    ASSERT_TRUE(WaitUntil([&] { return sender.Count('a') + sender.Count('c') == std::size_t(handed); }));
    ASSERT_TRUE(lane.StopAndWait());

    EXPECT_EQ(handed + lane.Dropped(), 2U * kEach);
    EXPECT_GT(sender.Count('r'), 1U);
    EXPECT_EQ(sender.Overlaps(), 0);
    EXPECT_EQ(sender.Threads(), 1U);
    // Every sequence whole: nothing but whole pads and whole ticks, then the
    // stop, which may cut a last tick short.
    const std::string trace = sender.Trace();
    EXPECT_TRUE(std::regex_match(trace, std::regex(R"((<ab>|<cd>|<Srs>)*(<S?s?>)?\*)")))
        << trace.substr(trace.size() > 200 ? trace.size() - 200 : 0);
    for (const auto& key : sender.Keys()) {
        if (key.key != 'r' && key.key != 'S' && key.key != 's') {
            ASSERT_FALSE(key.shifted) << key.key;
        }
    }
}

TEST(KeyLane, AFullQueueDropsCountsAndNotifiesOnce) {
    FakeLaneSender sender;
    Reports reports;
    std::atomic<int> notices{0};
    KeyLane lane(sender, reports.reporter(),
                 {.capacity = 4, .repeatPeriod = 10ms, .dropped = [&] { ++notices; }});
    ASSERT_TRUE(lane.Send(Keys("=")));
    ASSERT_TRUE(WaitUntil([&] { return sender.GateReached(); }));

    // The lane is stuck in a sequence: the queue fills and refuses, without waiting.
    for (const char* text : {"a", "b", "c", "d"}) {
        EXPECT_TRUE(lane.Send(Keys(text))) << text;
    }
    EXPECT_FALSE(lane.Send(Keys("e")));
    EXPECT_FALSE(lane.Hold(Keys("h")));
    EXPECT_FALSE(lane.Send(Keys("f")));
    EXPECT_EQ(lane.Dropped(), 3U);
    EXPECT_EQ(notices.load(), 1); // one notice until the count is taken
    EXPECT_EQ(lane.TakeDropped(), 3U);
    EXPECT_FALSE(lane.Send(Keys("g")));
    EXPECT_EQ(notices.load(), 2);

    sender.OpenGate();
    ASSERT_TRUE(WaitUntil([&] { return sender.Count('d') == 1; }));
    EXPECT_EQ(sender.Trace(), "<><a><b><c><d>");
    EXPECT_FALSE(lane.Send(Keys("")));
    EXPECT_EQ(lane.Dropped(), 4U);
}

TEST(KeyLane, TicksThatFallDueDuringASequenceBecomeOne) {
    constexpr auto kPeriod = 20ms;
    FakeLaneSender sender;
    Reports reports;
    KeyLane lane(sender, reports.reporter(), {.capacity = 16, .repeatPeriod = kPeriod, .dropped = {}});
    ASSERT_TRUE(lane.Hold(Keys("r")));
    ASSERT_TRUE(WaitUntil([&] { return sender.Count('r') >= 1; }));
    ASSERT_TRUE(lane.Send(Keys("=")));
    ASSERT_TRUE(WaitUntil([&] { return sender.GateReached(); }));
    std::this_thread::sleep_for(10 * kPeriod); // ten ticks fall due meanwhile
    sender.OpenGate();
    std::this_thread::sleep_for(3 * kPeriod);
    ASSERT_TRUE(lane.StopAndWait());

    // Counted from the sequence's end on the lane's own thread: the time the lane
    // takes to wake when the gate opens is the scheduler's, not the lane's.
    const auto opened = sender.GatePassed();
    int soonAfter = 0;
    for (const auto& key : sender.Keys()) {
        soonAfter += key.key == 'r' && key.at >= opened && key.at < opened + kPeriod ? 1 : 0;
    }
    EXPECT_GE(soonAfter, 1);
    EXPECT_LE(soonAfter, 2) << "missed ticks were queued up instead of merged";
}

// The three ways a stop is asked for: "Stop all" on the GUI thread, the
// matcher's own disabling on a delivery thread, and quitting.
enum class StopRoute { StopAll, FromDeliveryThread, Quit };

void PrintTo(StopRoute route, std::ostream* out) {
    *out << (route == StopRoute::StopAll ? "StopAll"
             : route == StopRoute::Quit  ? "Quit"
                                         : "FromDeliveryThread");
}

class KeyLaneStop : public testing::TestWithParam<StopRoute> {};

TEST_P(KeyLaneStop, EndsTheSequenceAtItsNextKeyEmptiesTheQueueAndReleasesEverything) {
    FakeLaneSender sender(1ms); // a sequence of 500 keys takes half a second
    Reports reports;
    auto lane = std::make_unique<KeyLane>(sender, reports.reporter());
    ASSERT_TRUE(lane->Hold(Keys("+r")));
    ASSERT_TRUE(WaitUntil([&] { return sender.Count('r') >= 1; }));
    ASSERT_TRUE(lane->Send(Keys(std::string(500, 't'))));
    ASSERT_TRUE(lane->Send(Keys("x")));
    ASSERT_TRUE(lane->Send(Keys("y")));
    ASSERT_TRUE(WaitUntil([&] { return sender.Count('t') >= 5; }));

    switch (GetParam()) {
    case StopRoute::StopAll:
        ASSERT_TRUE(lane->StopAndWait());
        break;
    case StopRoute::FromDeliveryThread: {
        std::uint64_t stop = 0;
        std::thread([&] { stop = lane->Stop(); }).join();
        ASSERT_TRUE(lane->WaitStopped(stop));
        break;
    }
    case StopRoute::Quit:
        lane.reset();
        break;
    }
    const std::string afterStop = sender.Trace();
    EXPECT_LT(sender.Count('t'), 100U);
    EXPECT_EQ(afterStop.back(), '*') << "every key released last";
    EXPECT_EQ(afterStop.find_first_of("xy"), std::string::npos) << "the queue was not emptied";
    if (!lane) {
        return;
    }
    EXPECT_FALSE(lane->Repeating());
    // The lane goes on: what comes after the stop goes out, and no tick of the old hold.
    ASSERT_TRUE(lane->Send(Keys("z")));
    ASSERT_TRUE(WaitUntil([&] { return sender.Count('z') == 1; }));
    std::this_thread::sleep_for(3 * KeyLane::kRepeatPeriod);
    EXPECT_EQ(sender.Trace(), afterStop + "<z>");
}

INSTANTIATE_TEST_SUITE_P(Routes, KeyLaneStop,
                         testing::Values(StopRoute::StopAll, StopRoute::FromDeliveryThread, StopRoute::Quit),
                         [](const auto& info) {
                             switch (info.param) {
                             case StopRoute::StopAll:
                                 return "StopAll";
                             case StopRoute::FromDeliveryThread:
                                 return "FromDeliveryThread";
                             case StopRoute::Quit:
                                 break;
                             }
                             return "Quit";
                         });

TEST(KeyLane, FailuresAreReportedOnceAndTheLaneGoesOn) {
    FakeLaneSender sender;
    Reports reports;
    KeyLane lane(sender, reports.reporter(), {.capacity = 16, .repeatPeriod = 2ms, .dropped = {}});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(lane.Send(Keys("!port lost")));
    }
    ASSERT_TRUE(lane.Send(Keys("ok")));
    ASSERT_TRUE(WaitUntil([&] { return sender.Count('k') == 1; }));
    EXPECT_EQ(sender.Trace(), "<>*<>*<>*<ok>") << "keys released after each throw";

    // A tick that fails ends the hold (it would fail every period) and is reported once.
    ASSERT_TRUE(lane.Hold(Keys("?")));
    ASSERT_TRUE(WaitUntil([&] { return !lane.Repeating(); }));
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sender.Trace(), "<>*<>*<>*<ok><>");
    EXPECT_EQ(reports.all(), (std::vector<std::string>{"port lost", "Invalid Key Name"}));

    // A new hotkey table may report the same failure again.
    lane.ForgetReported();
    ASSERT_TRUE(lane.Send(Keys("!port lost")));
    ASSERT_TRUE(WaitUntil([&] { return reports.all().size() == 3; }));
}

TEST(KeyLane, AHoldEndedAfterItWasHandedOverNeverStarts) {
    FakeLaneSender sender;
    Reports reports;
    KeyLane lane(sender, reports.reporter(), {.capacity = 16, .repeatPeriod = 2ms, .dropped = {}});
    ASSERT_TRUE(lane.Send(Keys("=")));
    ASSERT_TRUE(WaitUntil([&] { return sender.GateReached(); }));
    ASSERT_TRUE(lane.Hold(Keys("r")));
    lane.StopHold(); // a note off that came right after the note on
    sender.OpenGate();
    ASSERT_TRUE(lane.WaitSent());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sender.Trace(), "<>");
    EXPECT_FALSE(lane.Repeating());
    EXPECT_EQ(lane.LastHeld(), "");

    lane.SetHoldsAllowed(false);
    EXPECT_FALSE(lane.Hold(Keys("q")));
    lane.SetHoldsAllowed(true);
    ASSERT_TRUE(lane.Hold(Keys("r")));
    ASSERT_TRUE(WaitUntil([&] { return sender.Count('r') >= 2; }));
    // Replacing a running hold keeps it running, and disallowing holds does not end it.
    ASSERT_TRUE(lane.Hold(Keys("h")));
    lane.SetHoldsAllowed(false);
    ASSERT_TRUE(WaitUntil([&] { return sender.Count('h') >= 2; }));
    EXPECT_TRUE(lane.Repeating());
    EXPECT_EQ(lane.LastHeld(), "h");
}

} // namespace
} // namespace tonvarra::engine
