#include "dialog_fixture.h"

#include "dialogs/learn_list.h"

#include <QApplication>
#include <QTest>

#include <fstream>
#include <functional>

namespace tonvarra::dialogs::test {
namespace {

using HotkeyDialogLearning = DialogFixture;
using HotkeyDialogVelocity = DialogFixture;
using HotkeyDialogApply = DialogFixture;
using HotkeyDialogClose = DialogFixture;
using HotkeyDialogDevices = DialogFixture;

const std::string kDefaultFile = HotkeyLine("Play", "90, 3C, 7F", "{F5}", "keyn", "-1") +
                                 HotkeyLine("Mute", "90, 3E,  *", "^m", "keystroker", "0") +
                                 HotkeyLine("Hold", "B0, 07, $d", "x", "keystroke", "-1");

TEST_F(HotkeyDialogLearning, PlayedMessagesAppearNewestFirstWithRepeatsKept) {
    Open(DialogMode::Add);
    Learn(0x90, 0x3C, 0x64);
    Learn(0x90, 0x3C, 0x64);
    Learn(0x80, 0x0A, 0x00);
    ASSERT_EQ(learnView()->count(), 3);
    // In words, with the bytes that a pick takes in the tooltip.
    EXPECT_EQ(learnView()->item(0)->text(), "Note A#-1 off · ch 1");
    EXPECT_EQ(learnView()->item(0)->toolTip(), "80, 0A, 00");
    EXPECT_EQ(learnView()->item(1)->text(), "Note C4 on · ch 1 · vel 100");
    EXPECT_EQ(learnView()->item(2)->text(), "Note C4 on · ch 1 · vel 100");
    EXPECT_EQ(learnView()->item(2)->toolTip(), "90, 3C, 64");
    EXPECT_EQ(main.messages, 0) << "no hotkey fires while the dialog learns";
}

TEST_F(HotkeyDialogLearning, ActiveSensingNeverAppearsButTimingClockDoes) {
    Open(DialogMode::Add);
    ASSERT_TRUE(driver->Deliver("Pads", {0xFE}));
    ASSERT_TRUE(driver->Deliver("Pads", {0xF8})); // the clock is one byte
    ASSERT_TRUE(QTest::qWaitFor([&] { return learnView()->count() == 1; }, 5000));
    EXPECT_EQ(learnView()->item(0)->text(), "Clock");
    Pick(0);
    EXPECT_EQ(eventEdit()->text(), "F8, 00, 00");
}

TEST_F(HotkeyDialogLearning, KeepsTheNewest1000EntriesWithBothTextsInStep) {
    Open(DialogMode::Add);
    // Message i has key i % 128 and velocity i / 128. The first burst reaches the list in one
    // piece; the second overflows both the waiting entries and the list.
    auto play = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            ASSERT_TRUE(driver->Deliver(
                "Pads", {0x90, static_cast<std::uint8_t>(i & 0x7F), static_cast<std::uint8_t>(i >> 7)}));
        const QString newest = LearnDisplayLine(0x90, static_cast<std::uint8_t>((to - 1) & 0x7F),
                                                static_cast<std::uint8_t>((to - 1) >> 7));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return learnView()->item(0) && learnView()->item(0)->text() == newest; }, 5000));
    };
    play(0, 600);
    play(600, LearnList::kMaxEntries + 605);
    QApplication::processEvents();
    ASSERT_EQ(learnView()->count(), LearnList::kMaxEntries);
    const int last = LearnList::kMaxEntries - 1;
    EXPECT_EQ(learnView()->item(last)->text(), "Note A6 on · ch 1 · vel 4"); // message 605
    EXPECT_EQ(learnView()->item(last)->toolTip(), "90, 5D, 04");
    Pick(last);
    EXPECT_EQ(eventEdit()->text(), "90, 5D, 04");
}

TEST_F(HotkeyDialogVelocity, PickingAnEntryAppliesTheChosenMode) {
    struct Case {
        int mode;
        const char* shown;
    };
    const Case cases[] = {
        {-1, "90, 3C, 64"}, {0, "90, 3C, 64"}, {1, "90, 3C,  *"}, {2, "90, 3C, $d"}, {3, "90, 3C, 00"}};
    Open(DialogMode::Add);
    Learn(0x90, 0x3C, 0x64);
    for (const Case& c : cases) {
        eventEdit()->clear(); // so that choosing the mode itself rewrites nothing
        velocityModeBox()->setCurrentIndex(c.mode);
        Pick(0);
        EXPECT_EQ(eventEdit()->text(), c.shown) << "mode " << c.mode;
    }
}

TEST_F(HotkeyDialogVelocity, ChangingTheModeRewritesTheShownEventAndStandartRestoresThePickedVelocity) {
    Open(DialogMode::Add);
    velocityModeBox()->setCurrentIndex(2);
    EXPECT_EQ(eventEdit()->text(), "") << "a mode chosen with no event changes nothing";

    velocityModeBox()->setCurrentIndex(-1);
    Learn(0x90, 0x3C, 0x64);
    Pick(0);
    const std::pair<int, const char*> steps[] = {
        {2, "90, 3C, $d"}, {1, "90, 3C,  *"}, {3, "90, 3C, 00"}, {0, "90, 3C, 64"}, {1, "90, 3C,  *"}};
    for (const auto& [mode, shown] : steps) {
        velocityModeBox()->setCurrentIndex(mode);
        EXPECT_EQ(eventEdit()->text(), shown) << "mode " << mode;
    }
}

TEST_F(HotkeyDialogVelocity, StandartLeavesALoadedWildcardAlone) {
    Open(DialogMode::Edit, 1); // Mute, "90, 3E,  *"
    velocityModeBox()->setCurrentIndex(0);
    EXPECT_EQ(eventEdit()->text(), "90, 3E,  *");
}

TEST_F(HotkeyDialogApply, ChecksRunInOrderAndARefusalWritesNothingButStillSaves) {
    struct Case {
        QString name;
        bool event;
        bool clickIntoAction;
        std::vector<QString> shown;
    };
    const Case cases[] = {
        {"", false, false, {"Please enter a name"}},
        {"", true, true, {"Please enter a name"}},
        {"Go", false, false, {"Please select an ingoing midi-event"}},
        {"Go", true, false, {"Please select an outgoing action"}},
    };
    for (const Case& c : cases) {
        // A save that runs rewrites the damaged file from the table.
        const std::string damaged = "damaged";
        std::ofstream(folder / "Default.tvr", std::ios::binary) << damaged;
        prompts.clear();
        Open(DialogMode::Add);
        nameEdit()->setText(c.name);
        if (c.event) {
            Learn(0x90, 0x3C, 0x64);
            Pick(0);
        }
        if (c.clickIntoAction)
            ClickIntoAction();
        Ok();
        EXPECT_EQ(Shown(), c.shown) << c.name.toStdString();
        EXPECT_EQ(store->table().size(), 3u);
        EXPECT_EQ(FileBytes("Default.tvr"), kDefaultFile) << "the save runs after a refused check";
        EXPECT_TRUE(dialog->isVisible()) << "OK after a refused check leaves the dialog open";
        EXPECT_FALSE(mainWindow.isEnabled());
        dialog->hide();
    }
}

TEST_F(HotkeyDialogApply, AnEmptyActionPassesOnceTheFieldWasClicked) {
    Open(DialogMode::Add);
    nameEdit()->setText("Quiet");
    Learn(0x90, 0x3C, 0x64);
    Pick(0);
    ClickIntoAction();
    EXPECT_EQ(keysEdit()->text(), "");
    Apply();
    EXPECT_TRUE(Shown().empty());
    ASSERT_EQ(store->table().size(), 4u);
    EXPECT_EQ(store->table().row(3).keys, "");
}

TEST_F(HotkeyDialogApply, ApplyApplyOkInAddModeMakesExactlyOneHotkey) {
    Open(DialogMode::Add);
    FillHotkey("Go", "{F5}");
    Apply();
    EXPECT_EQ(dialog->mode, DialogMode::AddAgain);
    EXPECT_EQ(midi->sink(), store->messageSink()) << "the writing Apply gives the sink back";
    keysEdit()->setText("{F6}");
    Apply();
    Ok();
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(FileBytes("Default.tvr"), kDefaultFile + HotkeyLine("Go", "90, 3C, 64", "{F6}", "keyn", "-1"));
    EXPECT_EQ(FileBytes("devices.cfg"), "Pads\r\n") << "untouched device ticks stay as they were";
}

TEST_F(HotkeyDialogApply, AFailedSaveIsReportedWithoutWaitingAndKeepsTheOldFile) {
    Open(DialogMode::Add);
    FillHotkey("Go", "{F5}");
    std::filesystem::remove(folder / "Default.tvr");
    std::filesystem::create_directory(folder / "Default.tvr");
    Apply();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].kind, tonvarra::test::AnsweringPrompts::Kind::Notice);
    EXPECT_EQ(prompts.shown()[0].text, "Could not save 'Default.tvr': is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Default.tvr"));
    EXPECT_EQ(midi->sink(), store->messageSink()) << "the hotkeys fire again";
}

TEST_F(HotkeyDialogApply, EditWritesOnlyRowEditindexAndEnablesIt) {
    Open(DialogMode::Edit, 1);
    EXPECT_EQ(nameEdit()->text(), "Mute");
    EXPECT_EQ(eventEdit()->text(), "90, 3E,  *");
    EXPECT_EQ(keysEdit()->text(), "^m");
    EXPECT_TRUE(stopOnReleaseBox()->isChecked());
    nameEdit()->setText("Unmute");
    Ok();
    EXPECT_EQ(FileBytes("Default.tvr"), HotkeyLine("Play", "90, 3C, 7F", "{F5}", "keyn", "-1") +
                                            HotkeyLine("Unmute", "90, 3E,  *", "^m", "keystroker", "-1") +
                                            HotkeyLine("Hold", "B0, 07, $d", "x", "keystroke", "-1"));
    EXPECT_TRUE(store->table().row(1).enabled);
}

TEST_F(HotkeyDialogApply, EditingAHoldHotkeyAfterAHoldWithReleaseShowsTheBoxUnticked) {
    Open(DialogMode::Edit, 1);
    Cancel();
    Open(DialogMode::Edit, 2);
    EXPECT_EQ(actionKindBox()->currentIndex(), 1);
    EXPECT_FALSE(stopOnReleaseBox()->isChecked());
    EXPECT_TRUE(stopOnReleaseBox()->isEnabled());
    Apply();
    EXPECT_EQ(store->table().row(2).action, "keystroke");
}

TEST_F(HotkeyDialogApply, OutputModeDecidesTheStoredActionKind) {
    struct Case {
        int actionKind;
        bool release;
        const char* kind;
    };
    const Case cases[] = {
        {0, false, "keyn"}, {0, true, "keyn"}, {1, false, "keystroke"}, {1, true, "keystroker"}};
    for (const Case& c : cases) {
        Open(DialogMode::Edit, 0);
        actionKindBox()->setCurrentIndex(c.actionKind);
        stopOnReleaseBox()->setChecked(c.release);
        Apply();
        EXPECT_EQ(store->table().row(0).action, c.kind) << c.actionKind << " " << c.release;
        Cancel();
    }
    Open(DialogMode::Add);
    EXPECT_EQ(actionKindBox()->currentIndex(), 0);
    EXPECT_FALSE(stopOnReleaseBox()->isEnabled());
    EXPECT_FALSE(actionKindBox()->isEditable()) << "typed text could leave a row without an action kind";
}

TEST_F(HotkeyDialogApply, TextsTheHotkeyFileCannotHoldAreRefusedByName) {
    struct Case {
        QString name;
        QString action;
        const char* field;
        const char* reason;
    };
    const Case cases[] = {
        {"Two\nlines", "a", "The name", "line break"},
        {"Go", "a\rb", "The outgoing action", "line break"},
        {"A#L#L#B", "a", "The name", "#L#L#"},
        {"Go", "x#0#Ä#y", "The outgoing action", "#0#Ä#"},
        {"Go", "x#ü#ö#y", "The outgoing action", "#ü#ö#"},
        {"Go", "#?#$#", "The outgoing action", "#?#$#"},
        {"Ωmega", "a", "The name", "Windows-1252"},
        {"Go", "→", "The outgoing action", "Windows-1252"},
        {QStringLiteral("Nul") + QChar(0), "a", "The name", "NUL"},
    };
    for (const Case& c : cases) {
        prompts.clear();
        Open(DialogMode::Add);
        FillHotkey(c.name, c.action);
        Apply();
        ASSERT_EQ(Shown().size(), 1u) << c.reason;
        EXPECT_TRUE(Shown()[0].startsWith(c.field)) << Shown()[0].toStdString();
        EXPECT_TRUE(Shown()[0].contains(QString::fromUtf8(c.reason))) << Shown()[0].toStdString();
        EXPECT_EQ(store->table().size(), 3u);
        EXPECT_EQ(dialog->mode, DialogMode::Add);
        EXPECT_EQ(FileBytes("Default.tvr"), kDefaultFile);
        dialog->hide();
    }
}

TEST_F(HotkeyDialogApply, WindowsLettersOutsideAsciiAreKept) {
    Open(DialogMode::Add);
    FillHotkey("Café €", "{F5}");
    Ok();
    EXPECT_TRUE(Shown().empty()) << (Shown().empty() ? std::string() : Shown()[0].toStdString());
    EXPECT_EQ(FileBytes("Default.tvr"),
              kDefaultFile + HotkeyLine("Caf\xE9 \x80", "90, 3C, 64", "{F5}", "keyn", "-1"));
}

TEST_F(HotkeyDialogApply, ASequenceThatWouldFailIsWrittenWithAWarning) {
    Open(DialogMode::Add);
    FillHotkey("Tab", "{TAB");
    Apply();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_TRUE(Shown()[0].contains("No Close")) << Shown()[0].toStdString();
    EXPECT_EQ(store->table().size(), 4u);
    EXPECT_TRUE(keyboard.Events().empty()) << "the check sends nothing";
}

// The description was never saved, and the text typed for one hotkey showed up for the next.
TEST_F(HotkeyDialogApply, EachHotkeyKeepsItsOwnDescriptionBesideTheHotkeyFile) {
    QPlainTextEdit* description = Find<QPlainTextEdit>("descriptionEdit");
    Open(DialogMode::Edit, 0);
    description->setPlainText("Starts the show.\nTwo lines.");
    Ok();
    EXPECT_EQ(FileBytes("Default.tvr"), kDefaultFile);
    EXPECT_EQ(FileBytes("Default.descriptions"), "Play\t90, 3C, 7F\tStarts the show.\\nTwo lines.\r\n");

    Open(DialogMode::Edit, 1);
    EXPECT_EQ(description->toPlainText(), "");
    Cancel();
    Open(DialogMode::Add);
    EXPECT_EQ(description->toPlainText(), "");
    Cancel();

    store->Load();
    Open(DialogMode::Edit, 0);
    EXPECT_EQ(description->toPlainText(), "Starts the show.\nTwo lines.");
}

TEST_F(HotkeyDialogApply, WithNoFileLoadedNothingIsMadeOnlyInMemory) {
    std::ofstream(folder / "files.cfg", std::ios::binary) << "";
    store->Load();
    Open(DialogMode::Add);
    FillHotkey("Go", "g");
    Ok();
    EXPECT_EQ(Shown(), std::vector<QString>{"No hotkey file is loaded that could keep the hotkey. Please "
                                            "create or select a file first."});
    EXPECT_EQ(store->table().size(), 0u);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(HotkeyDialogClose, ReopeningInAddModeResetsTheFieldsButKeepsTheLearnListAndMode) {
    Open(DialogMode::Add);
    velocityModeBox()->setCurrentIndex(1);
    FillHotkey("Go", "g");
    actionKindBox()->setCurrentIndex(1);
    stopOnReleaseBox()->setChecked(true);
    Cancel();
    Open(DialogMode::Add);
    EXPECT_EQ(nameEdit()->text(), "");
    EXPECT_EQ(eventEdit()->text(), "");
    EXPECT_EQ(keysEdit()->text(), "enter key(s) here...");
    EXPECT_EQ(actionKindBox()->currentIndex(), 0);
    EXPECT_FALSE(stopOnReleaseBox()->isChecked());
    EXPECT_FALSE(stopOnReleaseBox()->isEnabled());
    EXPECT_EQ(velocityModeBox()->currentIndex(), 1);
    EXPECT_EQ(learnView()->count(), 1);
}

TEST_F(HotkeyDialogClose, EveryClosingWritesNothingEnablesTheMainWindowAndFiresAgainAtOnce) {
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Cancel", [&] { Cancel(); }},
        {"close box", [&] { dialog->close(); }},
        {"Escape", [&] { QTest::keyClick(dialog.get(), Qt::Key_Escape); }},
    };
    for (const auto& [way, close] : ways) {
        Open(DialogMode::Edit, 0);
        nameEdit()->setText("Changed");
        const int before = main.messages;
        close();
        EXPECT_FALSE(dialog->isVisible()) << way;
        EXPECT_TRUE(mainWindow.isEnabled()) << way;
        EXPECT_EQ(store->table().row(0).name, "Play") << way;
        EXPECT_EQ(FileBytes("Default.tvr"), kDefaultFile) << way;
        ASSERT_TRUE(driver->Deliver("Pads", {0x90, 0x3C, 0x7F}));
        EXPECT_EQ(main.messages, before + 1) << way << ": the main window's sink is back";
    }
}

TEST_F(HotkeyDialogLearning, AfterApplyTheListStaysStillUntilADeviceEntryIsClicked) {
    Open(DialogMode::Add);
    FillHotkey("Go", "g");
    Apply();
    const int count = learnView()->count();
    ASSERT_TRUE(driver->Deliver("Pads", {0x90, 0x40, 0x40}));
    QApplication::processEvents();
    EXPECT_EQ(learnView()->count(), count);

    devices()->item(1)->setCheckState(Qt::Checked); // a click on "Keys" opens it and learns again
    EXPECT_TRUE(driver->IsOpen("Keys"));
    Learn(0x90, 0x41, 0x41);
}

TEST_F(HotkeyDialogLearning, AClickOnADeviceNameWithoutChangingItsTickLearnsAgain) {
    Open(DialogMode::Add);
    store->ConnectEnabledDevices();
    QListWidget* list = devices();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_NE(midi->sink(), store->messageSink());
}

TEST_F(HotkeyDialogLearning, ADeviceThatFailsToOpenIsReportedAndLearningIsNotInstalled) {
    Open(DialogMode::Add);
    store->ConnectEnabledDevices(); // the main window's sink is installed
    driver->Fail(tonvarra::test::ScriptedMidiDriver::Operation::Open, "The device is gone.");
    devices()->item(1)->setCheckState(Qt::Checked);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].kind, tonvarra::test::AnsweringPrompts::Kind::Error);
    EXPECT_EQ(midi->sink(), store->messageSink());
}

TEST_F(HotkeyDialogLearning, SelectAllTicksEveryDeviceWithoutOpeningAny) {
    Open(DialogMode::Add);
    store->ConnectEnabledDevices();
    Find<QCheckBox>("selectAllBox")->click();
    EXPECT_EQ(devices()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(devices()->item(1)->checkState(), Qt::Checked);
    EXPECT_FALSE(driver->IsOpen("Keys"));
    EXPECT_NE(midi->sink(), store->messageSink()) << "Select all learns again";
}

// The main window's one-second device sync runs between the messages: it must
// not close what the dialog's tick opened.
TEST_F(HotkeyDialogDevices, ATickOpensTheDeviceAndEveryMessageReachesTheLearnListUntilTheDialogCloses) {
    Open(DialogMode::Add);
    store->SyncDevices();
    devices()->item(1)->setCheckState(Qt::Checked); // "Keys", not ticked in the main window
    for (std::uint8_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(driver->Deliver("Keys", {0x90, i, 0x40})) << "message " << int{i};
        store->SyncDevices();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return learnView()->count() >= 20; }, 5000));
    EXPECT_EQ(learnView()->count(), 20);
    EXPECT_EQ(learnView()->item(0)->text(), LearnDisplayLine(0x90, 19, 0x40));

    Cancel();
    store->SyncDevices(); // the main window's ticks again: "Keys" closes
    EXPECT_FALSE(driver->IsOpen("Keys"));
    const int before = main.messages;
    ASSERT_TRUE(driver->Deliver("Pads", {0x90, 0x3C, 0x7F}));
    EXPECT_EQ(main.messages, before + 1);
}

TEST_F(HotkeyDialogDevices, ADeviceThatGoesStaysGreyedWithItsTickAndANewOneJoinsAtTheEnd) {
    Open(DialogMode::Add);
    QListWidget* list = devices();
    const QColor shown = list->item(0)->foreground().color();

    store->OnDeviceEvent({midi::DeviceChange::Vanished, "Pads"});
    store->OnDeviceEvent({midi::DeviceChange::Appeared, "Faders"});
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), "Pads (not connected)");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(0)->foreground().color(), list->palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_NE(list->item(0)->foreground().color(), shown);
    EXPECT_EQ(list->item(2)->text(), "Faders");
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);

    // Ticked while it is away, it opens when it comes back.
    list->item(1)->setCheckState(Qt::Unchecked);
    driver->Vanish("Keys");
    store->OnDeviceEvent({midi::DeviceChange::Vanished, "Keys"});
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_FALSE(driver->IsOpen("Keys"));
    driver->Appear("Keys");
    store->OnDeviceEvent({midi::DeviceChange::Appeared, "Keys"});
    EXPECT_TRUE(driver->IsOpen("Keys"));
    EXPECT_EQ(list->item(1)->text(), "Keys");

    // Apply stores the tick of the device that is not there.
    FillHotkey("Go", "g");
    Apply();
    EXPECT_EQ(FileBytes("devices.cfg"), "Keys\r\nPads\r\n");
}

} // namespace
} // namespace tonvarra::dialogs::test
