#include "midi/short_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace tonvarra::midi {
namespace {

TEST(ShortMessage, TakesOneToThreeBytesAndNoSystemExclusiveMessage) {
    using Bytes = std::vector<std::uint8_t>;
    const struct {
        Bytes bytes;
        std::optional<ShortMessage> message;
    } cases[] = {
        {{0x90, 0x3C, 0x64}, ShortMessage{0x90, 0x3C, 0x64}},
        {{0xC0, 0x05}, ShortMessage{0xC0, 0x05, 0x00}},
        {{0xF8}, ShortMessage{0xF8, 0x00, 0x00}},
        {{0xFE}, ShortMessage{0xFE, 0x00, 0x00}}, // dropping active sensing is the receiver's choice
        {{0xF0, 0xF7}, std::nullopt},             // short, but system-exclusive
        {{0xF0, 0x7E, 0xF7}, std::nullopt},
        {{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}, std::nullopt},
        {{0x90, 0x3C, 0x64, 0x3D}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AsShortMessage(c.bytes), c.message) << ::testing::PrintToString(c.bytes);
    }
}

} // namespace
} // namespace tonvarra::midi
