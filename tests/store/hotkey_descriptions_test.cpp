// The hotkeys' descriptions: kept beside the hotkey file, never in it, and
// given back to the hotkey they were written for.

#include "store/hotkey_descriptions.h"

#include "store/hotkey_store.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace tonvarra::test {
namespace {

using store::HotkeyEntry;

HotkeyEntry Row(const std::string& name, const std::string& event, const std::string& description = {}) {
    HotkeyEntry entry{name, event, "x", "keyn", "-1", true};
    entry.description = description;
    return entry;
}

std::vector<std::string> Descriptions(const store::HotkeyTable::Rows& rows) {
    std::vector<std::string> texts;
    for (const HotkeyEntry& row : rows) {
        texts.push_back(row.description);
    }
    return texts;
}

TEST(HotkeyDescriptions, EveryTextSurvivesTheRoundTripOnTheRowItWasWrittenFor) {
    const std::string awkward = "two\r\nlines\tand a \\ backslash \\n not a break, caf\xC3\xA9";
    const store::HotkeyTable::Rows written = {Row("Play", "90, 3C, 7F", "first song"),
                                              Row("Quiet", "90, 3D, 7F"), Row("Play", "90, 3C, 7F", awkward),
                                              Row("Tab\\name", "B0, 07, $d", "named oddly")};
    const std::string bytes = store::FormatDescriptions(written);
    EXPECT_EQ(bytes.find("Quiet"), std::string::npos) << "a row without a description has no line";

    store::HotkeyTable::Rows read = written;
    for (HotkeyEntry& row : read) {
        row.description = "stale";
    }
    store::AttachDescriptions(read, bytes);
    EXPECT_EQ(read, written);
    EXPECT_EQ(store::FormatDescriptions({Row("Quiet", "90, 3D, 7F")}), "");
}

TEST(HotkeyDescriptions, LinesFollowTheirHotkeyByNameAndEventNotByPlace) {
    const std::string bytes = "Gone\t90, 40, 7F\tof a deleted hotkey\r\n"
                              "Play\t90, 3C, 7F\tplays\r\n"
                              "not a line of this file\r\n"
                              "Stop\t90, 3E, 7F\tstops\n";
    store::HotkeyTable::Rows rows = {Row("Stop", "90, 3E, 7F"), Row("Play", "90, 3C, 64"),
                                     Row("Play", "90, 3C, 7F")};
    store::AttachDescriptions(rows, bytes);
    EXPECT_EQ(Descriptions(rows), (std::vector<std::string>{"stops", "", "plays"}));
}

using HotkeyDescriptionFiles = StoreTest;

TEST_F(HotkeyDescriptionFiles, ASaveKeepsThemBesideTheHotkeyFileWhoseBytesStayTheSame) {
    const std::string hotkeys = "Play\x23\xFC\x23\xF6\x23"
                                "90, 3C, 7F#L#L#x#?#$#keyn\x23\x30\x23\xC4\x23-1\r\n";
    Put("files.cfg", "Live\r\n");
    Put("Live.tvr", hotkeys);
    Put("devices.cfg", "");
    store::HotkeyStore& store = Start();
    store.Load();
    ASSERT_EQ(store.table().size(), 1u);
    EXPECT_EQ(store.table().row(0).description, "");

    HotkeyEntry texts = store.table().row(0);
    texts.description = "the opener";
    store.table().replace(0, texts);
    store.Save();
    EXPECT_EQ(Get("Live.tvr"), hotkeys);
    EXPECT_EQ(Get("Live.descriptions"), "Play\t90, 3C, 7F\tthe opener\r\n");

    store.Load();
    EXPECT_EQ(store.table().row(0).description, "the opener");

    // With no description left the side file goes.
    texts.description.clear();
    store.table().replace(0, texts);
    store.Save();
    EXPECT_FALSE(Get("Live.descriptions").has_value());
    EXPECT_EQ(Get("Live.tvr"), hotkeys);
}

} // namespace
} // namespace tonvarra::test
