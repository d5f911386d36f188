#include "guardian/guardian_loop.h"
#include "guardian/guardian_wire.h"
#include "guardian/held_keys.h"
#include "guardian/key_guardian.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace tonvarra::guardian {
namespace {

std::vector<std::uint8_t> Bytes(const std::vector<Record>& records) {
    std::vector<std::uint8_t> bytes;
    for (const Record& r : records) {
        const auto encoded = Encode(r);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    return bytes;
}

constexpr Record kHello{Op::Hello, kWireVersion};

TEST(GuardianWire, DecodesTheSameRecordsWhateverPiecesTheyArriveIn) {
    const std::vector<Record> sent{kHello,
                                   {Op::Pressed, 50},
                                   {Op::Pressed, 23},
                                   {Op::Released, 23},
                                   {Op::AllReleased, 0},
                                   {Op::Pressed, 0x1234}};
    const auto bytes = Bytes(sent);
    for (const std::size_t piece : {1, 2, 4, 5, 64}) {
        WireDecoder decoder;
        std::vector<Record> got;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const auto n = std::min(piece, bytes.size() - at);
            ASSERT_FALSE(decoder.Feed(std::span(bytes).subspan(at, n), got)) << piece;
        }
        EXPECT_EQ(got, std::vector<Record>(sent.begin() + 1, sent.end())) << "pieces of " << piece;
        EXPECT_EQ(decoder.Pending(), 0U);
    }
}

TEST(GuardianWire, RefusesAStreamThatBreaksItsRulesAndStaysRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t recordsBefore;
    };
    const std::vector<Case> cases{
        {"a key before the greeting", Bytes({{Op::Pressed, 50}}), 0},
        {"another version", Bytes({{Op::Hello, kWireVersion + 1}}), 0},
        {"a second greeting", Bytes({kHello, {Op::Pressed, 50}, kHello}), 1},
        {"an unknown record", {'H', 1, 0, 'P', 50, 0, 'X', 0, 0, 'R', 50, 0}, 1},
    };
    for (const auto& c : cases) {
        WireDecoder decoder;
        std::vector<Record> got;
        EXPECT_TRUE(decoder.Feed(c.bytes, got)) << c.name;
        EXPECT_EQ(got.size(), c.recordsBefore) << c.name;
        EXPECT_TRUE(decoder.Feed(Bytes({{Op::Released, 50}}), got)) << c.name;
        EXPECT_EQ(got.size(), c.recordsBefore) << c.name;
    }
}

TEST(HeldKeys, FollowsTheKeysAsTheXServerDoesAndRemembersEveryKeyPressed) {
    struct Case {
        const char* name;
        std::vector<Record> records;
        std::vector<std::uint16_t> held;
        std::vector<std::uint16_t> touched;
    };
    const std::vector<Case> cases{
        {"held in the order pressed",
         {{Op::Pressed, 50}, {Op::Pressed, 23}, {Op::Pressed, 38}},
         {50, 23, 38},
         {50, 23, 38}},
        {"released", {{Op::Pressed, 50}, {Op::Pressed, 23}, {Op::Released, 50}}, {23}, {50, 23}},
        {"pressed twice, released once",
         {{Op::Pressed, 50}, {Op::Pressed, 50}, {Op::Released, 50}},
         {},
         {50}},
        {"a release of a key not held", {{Op::Pressed, 50}, {Op::Released, 23}}, {50}, {50}},
        {"all released",
         {{Op::Pressed, 50}, {Op::Pressed, 23}, {Op::AllReleased, 0}, {Op::Pressed, 9}},
         {9},
         {50, 23, 9}},
    };
    for (const auto& c : cases) {
        HeldKeys held;
        for (const Record& r : c.records) {
            held.Apply(r);
        }
        EXPECT_EQ(held.Held(), c.held) << c.name;
        EXPECT_EQ(held.Touched(), c.touched) << c.name;
    }
}

class RecordingReleaser final : public KeyReleaser {
public:
    struct Call {
        std::vector<std::uint16_t> held;
        std::vector<std::uint16_t> touched;
        friend bool operator==(const Call&, const Call&) = default;
    };
    void Release(std::span<const std::uint16_t> held, std::span<const std::uint16_t> touched) override {
        calls.push_back({{held.begin(), held.end()}, {touched.begin(), touched.end()}});
    }
    std::vector<Call> calls;
};

TEST(Guard, HandsOverTheKeysWhenThePipeClosesLastPressedFirst) {
    using Call = RecordingReleaser::Call;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<Call> released;
        bool error;
    };
    auto cutShort = Bytes({kHello, {Op::Pressed, 50}, {Op::Pressed, 23}});
    cutShort.insert(cutShort.end(), {'R', 23}); // the program died in the middle of a record
    auto broken = Bytes({kHello, {Op::Pressed, 50}});
    broken.insert(broken.end(), {'?', 0, 0});
    const std::vector<Case> cases{
        {"ended during a hold",
         Bytes({kHello, {Op::Pressed, 50}, {Op::Pressed, 23}, {Op::Released, 23}, {Op::Pressed, 65}}),
         {{{65, 50}, {50, 23, 65}}},
         false},
        {"ended with nothing held",
         Bytes({kHello, {Op::Pressed, 50}, {Op::Released, 50}}),
         {{{}, {50}}},
         false},
        {"ended before any key", Bytes({kHello}), {}, false},
        {"ended in the middle of a record", cutShort, {{{23, 50}, {50, 23}}}, false},
        {"a wire that breaks its rules", broken, {{{50}, {50}}}, true},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        close(fds[1]);
        RecordingReleaser releaser;
        const auto error = Guard(fds[0], releaser);
        close(fds[0]);
        EXPECT_EQ(releaser.calls, c.released) << c.name;
        EXPECT_EQ(error.has_value(), c.error) << c.name;
    }
}

TEST(KeyGuardian, SaysWhyItCannotStart) {
    struct Case {
        const char* name;
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        std::string why;
    };
    const std::vector<Case> cases{
        {"no such file", "/nonexistent/tonvarra-key-guardian", {}, "could not be started"},
        {"a display that does not open",
         TONVARRA_GUARDIAN,
         {"--x11", ":9999"},
         "The key guardian cannot open the X display :9999."},
        {"a program that ends without a word", "/bin/true", {}, "ended at once"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(KeyGuardian::Start(c.executable, c.arguments, why), nullptr) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
}

} // namespace
} // namespace tonvarra::guardian
