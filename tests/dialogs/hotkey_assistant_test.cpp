// "New hotkey (wizard)": play, choose, name, done.

#include "dialogs/hotkey_assistant.h"

#include "dialog_fixture.h"
#include "dialogs/learn_list.h"

#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <vector>

namespace tonvarra::dialogs::test {
namespace {

TEST(LearnEventWords, SayWhatWasPlayedInWords) {
    const struct {
        std::uint8_t status, data1, data2;
        const char* words;
    } cases[] = {
        {0x90, 0x3C, 0x64, "Note C4, channel 1, velocity 100"},
        {0x9F, 0x00, 0x01, "Note C-1, channel 16, velocity 1"},
        {0x91, 0x7F, 0x7F, "Note G9, channel 2, velocity 127"},
        {0x80, 0x3D, 0x40, "Note off C#4, channel 1, velocity 64"},
        {0xB0, 0x07, 0x7F, "Controller 7, channel 1, value 127"},
        {0xC2, 0x04, 0x00, "Program 5, channel 3"},
        {0xE0, 0x00, 0x40, "Pitch bend, channel 1, value 8192"},
        {0xF8, 0x00, 0x00, "System message F8, 00, 00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LearnEventWords(c.status, c.data1, c.data2), c.words) << c.words;
}

class HotkeyAssistantTest : public DialogFixture {
protected:
    HotkeyAssistantTest() {
        assistant = std::make_unique<HotkeyAssistant>(*midi, *store, keyboard, prompts, &mainWindow);
    }
    ~HotkeyAssistantTest() override { assistant.reset(); }

    void open() {
        mainWindow.setEnabled(false);
        assistant->show();
    }
    template <class T> T* part(const char* name) const {
        T* found = assistant->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* button) const { part<QPushButton>(button)->click(); }
    QString heard() const { return part<QLabel>("heardLabel")->text(); }

    std::unique_ptr<HotkeyAssistant> assistant;
};

TEST_F(HotkeyAssistantTest, HiddenItTakesNoMessagesAndClosedItGivesTheSlotBack) {
    const std::string before = FileBytes("Default.tvr");
    store->ConnectEnabledDevices(); // the main window's handler in the slot
    EXPECT_EQ(midi->sink(), store->messageSink());
    ASSERT_TRUE(driver->Deliver("Pads", {0x90, 0x3C, 0x64}));
    QApplication::processEvents();
    EXPECT_EQ(heard(), "Waiting for a MIDI message...");
    EXPECT_EQ(main.messages, 1);

    open();
    EXPECT_NE(midi->sink(), store->messageSink());
    QTest::keyClick(assistant.get(), Qt::Key_Escape);
    EXPECT_FALSE(assistant->isVisible());
    EXPECT_EQ(midi->sink(), store->messageSink());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(FileBytes("Default.tvr"), before) << "a cancelled assistant writes nothing";
}

TEST_F(HotkeyAssistantTest, MakesAHoldInFourStepsAndWritesItAsTheDialogWould) {
    const std::string before = FileBytes("Default.tvr");
    open();
    EXPECT_EQ(assistant->step(), HotkeyAssistant::Step::Play);
    EXPECT_FALSE(part<QPushButton>("nextButton")->isEnabled());

    // Clock, sensing, a system-exclusive message and a release are no control being
    // played; the first press is taken.
    for (const std::vector<std::uint8_t>& m : {std::vector<std::uint8_t>{0xF8},
                                               {0xFE},
                                               {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},
                                               {0x80, 0x3C, 0x40},
                                               {0x90, 0x3C, 0x00},
                                               {0x90, 0x3C, 0x64},
                                               {0x90, 0x3E, 0x64}})
        ASSERT_TRUE(driver->Deliver("Pads", m));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard() != "Waiting for a MIDI message..."; }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(heard(), "Note C4, channel 1, velocity 100");
    click("nextButton");

    EXPECT_EQ(assistant->step(), HotkeyAssistant::Step::Action);
    part<QRadioButton>("holdButton")->setChecked(true);
    auto* keys = part<QLineEdit>("keysEdit");
    auto* check = part<QLabel>("keysCheck");
    keys->setText("x{FOO}");
    EXPECT_EQ(check->text(), "Invalid Key Name");
    keys->setText("{TAB 20000}");
    EXPECT_EQ(check->text(), "{TAB 20000} types 20,000 keys");
    keys->setText("x");
    EXPECT_EQ(check->text(), "");
    click("nextButton");

    EXPECT_EQ(assistant->step(), HotkeyAssistant::Step::Name);
    EXPECT_FALSE(part<QPushButton>("nextButton")->isEnabled());
    part<QLineEdit>("nameEdit")->setText("Scroll");
    click("nextButton");

    EXPECT_EQ(assistant->step(), HotkeyAssistant::Step::Done);
    EXPECT_EQ(part<QLabel>("summaryLabel")->text(),
              "Name: Scroll\nControl: Note C4, channel 1, velocity 100 (any "
              "press)\nKeys: x, typed again and again until it is let go");
    click("finishButton");
    EXPECT_EQ(Shown(), std::vector<QString>{"90, 3C, $d is already used by 'Play'; the new one will win"});
    EXPECT_FALSE(assistant->isVisible());
    EXPECT_EQ(FileBytes("Default.tvr"), before + HotkeyLine("Scroll", "90, 3C, $d", "x", "keystroker", "-1"));
    EXPECT_EQ(midi->sink(), store->messageSink());

    // Shown again, it starts over.
    open();
    EXPECT_EQ(assistant->step(), HotkeyAssistant::Step::Play);
    EXPECT_EQ(heard(), "Waiting for a MIDI message...");
}

} // namespace
} // namespace tonvarra::dialogs::test
