#include "dialogs/hotkey_assistant.h"

#include "midi/midi_inputs.h"
#include "support/scripted_midi_driver.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tonvarra::dialogs {
namespace {

TEST(HotkeyAssistant, TakesTheSinkAtCreationAndLearnsWhileHoldingItHidden) {
    auto owned = std::make_unique<test::ScriptedMidiDriver>(std::vector<std::string>{"Pads"});
    test::ScriptedMidiDriver& driver = *owned;
    midi::MidiInputs input(std::move(owned));
    input.open("Pads");
    HotkeyAssistant assistant(input);
    EXPECT_FALSE(assistant.isVisible());
    EXPECT_EQ(assistant.windowTitle(), "Assistent");

    ASSERT_TRUE(driver.Deliver("Pads", {0xFE}));
    ASSERT_TRUE(driver.Deliver("Pads", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7})); // not a hotkey's message
    ASSERT_TRUE(driver.Deliver("Pads", {0x90, 0x3C, 0x64}));
    auto* learnView = assistant.findChild<QListWidget*>(QStringLiteral("learnView"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return learnView->count() == 1; }, 5000));
    EXPECT_EQ(learnView->item(0)->text(), "Note C4 on · ch 1 · vel 100");
    auto* devices = assistant.findChild<QListWidget*>(QStringLiteral("deviceList"));
    ASSERT_EQ(devices->count(), 1);
    EXPECT_EQ(devices->item(0)->checkState(), Qt::Unchecked);
}

} // namespace
} // namespace tonvarra::dialogs
