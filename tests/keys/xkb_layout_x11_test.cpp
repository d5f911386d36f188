// The keymap map read from a real X server: the layout the server has now,
// and the group that is active on it.

#include "keys/evdev_stroke_print.h"
#include "keys/xkb_layout.h"
#include "support/x_key_recorder.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace tonvarra::keys {
namespace {

TEST(XkbLayoutFromXServer, TypesInTheServersLayout) {
    const test::XvfbServer server;
    // A client stays connected: the server goes back to its first keymap when
    // its last client leaves, as setxkbmap does.
    const test::XKeyRecorder client(server.DisplayName());
    ASSERT_TRUE(server.SetLayout("de"));
    const XkbLayout de = XkbLayout::FromXServer(server.DisplayName().c_str());
    EXPECT_EQ(de.KeyFor(U'z'), (EvdevStroke{KEY_Y, false, false, 0}));
    EXPECT_EQ(de.KeyFor(U'@'), (EvdevStroke{KEY_Q, false, true, 0}));

    ASSERT_TRUE(server.SetLayout("fr"));
    const XkbLayout fr = XkbLayout::FromXServer(server.DisplayName().c_str());
    EXPECT_EQ(fr.KeyFor(U'a'), (EvdevStroke{KEY_Q, false, false, 0}));
    EXPECT_EQ(fr.GroupName(0), "French");
}

} // namespace
} // namespace tonvarra::keys
