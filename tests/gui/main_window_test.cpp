// The main window: start-up order of the handler slot, its controls and menus,
// firing on and off, the tray, and closing.

#include "app/splash_window.h"
#include "app/tray.h"
#include "base/thread_priority.h"
#include "dialogs/about_box.h"
#include "engine/matcher.h"
#include "program_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace tonvarra::test {
namespace {

class MainWindow : public ProgramFixture {
protected:
    [[nodiscard]] QString label(const char* name) const { return find<QLabel>(name)->text(); }
    [[nodiscard]] bool sinkIsMatcher() const { return midi->sink() == window().matcher().sink(); }
};

TEST_F(MainWindow, TheFirstShowGivesTheMessageSinkBackSoPlayedMessagesFire) {
    create();
    // The dialogs created after the main window took the slot.
    EXPECT_FALSE(sinkIsMatcher());
    ASSERT_TRUE(play(0x90, 0x3C, 0x7F));
    EXPECT_TRUE(keyboard.Events().empty());

    program->start();
    EXPECT_TRUE(sinkIsMatcher());
    EXPECT_FALSE(window().isEnabled()) << "behind the splash window until it closes";
    EXPECT_TRUE(program->splash().isVisible());

    ASSERT_TRUE(play(0x90, 0x3C, 0x7F));
    EXPECT_EQ(keyboard.Trace(), "+A -A");
    EXPECT_TRUE(WaitFor([&] { return label("incomingPanel") == "Incoming: 90, 3C, 7F"; }))
        << label("incomingPanel").toStdString();
    EXPECT_EQ(label("incomingWordsPanel"), "Note C4 on · ch 1 · vel 127");
}

// A failed sequence says which hotkey sent it, in a second line; the notice is
// the kind of box that does not wait for an answer.
TEST_F(MainWindow, ASendKeysMessageNamesTheHotkeyAndItsKeys) {
    folder.write("Set.tvr", kPlayLine + HotkeyLine("Broken", "90, 40, 7F", "x{FOO}", "keyn", "-1"));
    start();
    ASSERT_TRUE(play(0x90, 0x40, 0x7F));
    ASSERT_TRUE(WaitFor([&] { return !prompts.shown().empty(); }));
    EXPECT_EQ(prompts.shown()[0].kind, AnsweringPrompts::Kind::Notice);
    EXPECT_EQ(prompts.shown()[0].caption, "SendKeys");
    EXPECT_EQ(prompts.shown()[0].text, "Invalid Key Name\nHotkey \"Broken\", keys: x{FOO}");
}

TEST_F(MainWindow, AReplugIsToldInTheStatusBarNeverInABoxAndTheHotkeyFiresAgainAtOnce) {
    start();
    driver->Vanish("Pads");
    ASSERT_TRUE(WaitFor([&] { return label("restPanel") == "Disconnected: Pads"; }))
        << label("restPanel").toStdString();
    EXPECT_FALSE(play(0x90, 0x3C, 0x7F));

    driver->Appear("Pads");
    ASSERT_TRUE(WaitFor([&] { return label("restPanel") == "Connected: Pads"; }))
        << label("restPanel").toStdString();
    ASSERT_TRUE(play(0x90, 0x3C, 0x7F)) << "open again before the next device sync";
    EXPECT_EQ(keyboard.Trace(), "+A -A");

    driver->LoseConnection();
    ASSERT_TRUE(WaitFor([&] { return label("restPanel") == "Disconnected: MIDI system"; }));
    window().syncDevices();
    EXPECT_TRUE(prompts.shown().empty());
    // The news goes after a few seconds.
    EXPECT_TRUE(WaitFor([&] { return label("restPanel").isEmpty(); }, 6000));
}

TEST_F(MainWindow, ActivationEnablesTheToolbarButOnlyTheLeftGroupStartsDisabled) {
    create();
    const char* left[] = {"newFileButton",      "deleteFileButton", "wizardButton", "newHotkeyButton",
                          "deleteHotkeyButton", "editHotkeyButton", "closeButton"};
    for (const char* name : left) {
        EXPECT_FALSE(find<QToolButton>(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(find<QToolButton>("minimizeToTrayButton")->isEnabled());
    EXPECT_TRUE(find<QToolButton>("disableButton")->isEnabled());
    window().onActivated();
    for (const char* name : left) {
        EXPECT_TRUE(find<QToolButton>(name)->isEnabled()) << name;
    }
}

TEST_F(MainWindow, HasTheCaptionSizeToolbarOrderAndPanels) {
    start();
    EXPECT_EQ(window().windowTitle(), "Tonvarra v.1.3");
    EXPECT_EQ(window().size(), QSize(1056, 607));
    // Left to right, with the disable and enable buttons sharing one place.
    const char* order[] = {"newFileButton",   "deleteFileButton",     "wizardButton",
                           "newHotkeyButton", "deleteHotkeyButton",   "editHotkeyButton",
                           "closeButton",     "minimizeToTrayButton", "disableButton"};
    int x = -1;
    for (const char* name : order) {
        auto* button = find<QToolButton>(name);
        EXPECT_EQ(button->size(), QSize(40, 40)) << name;
        EXPECT_GT(button->x(), x) << name;
        x = button->x();
    }
    EXPECT_TRUE(find<QToolButton>("enableButton")->isHidden());
    EXPECT_EQ(label("incomingPanel"), "Incoming:");
    EXPECT_EQ(label("devicePanel"), "Midi device: enabled");
    EXPECT_EQ(label("nameLabel"), "Name: ...");
    EXPECT_EQ(label("eventLabel"), "Midi event: ...");
    EXPECT_EQ(label("actionLabel"), "Outgoing action: ...");
}

TEST_F(MainWindow, ShowsTheKeyboardOutputInTheStatusBarAndTheInfoPanel) {
    keyboardOutput = QStringLiteral("Keyboard output: XTest (X11 windows only)");
    start();
    EXPECT_EQ(label("keyboardOutputPanel"), keyboardOutput);
    EXPECT_EQ(label("keyboardOutputLabel"), keyboardOutput);
    EXPECT_TRUE(find<QLabel>("keyboardOutputLabel")->isVisible());
    // A click on a hotkey refills the info panel above it; the line stays.
    window().onActivated();
    EXPECT_EQ(label("keyboardOutputLabel"), keyboardOutput);
}

// The key lane notes its priority as it starts; the window asks rtkit for
// the refused threads and shows the outcome on its next look.
TEST_F(MainWindow, TheInfoPanelSaysWhetherTheKeyThreadsRunInRealTime) {
    int asked = 0;
    askForRealTime = [&asked] { ++asked; };
    start();
    const auto line = [] { return QString::fromStdString(base::SchedulingSummary(base::RaisedThreads())); };
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return label("schedulingLabel") == line() && !line().isEmpty(); }, 3000))
        << label("schedulingLabel").toStdString();
    EXPECT_TRUE(label("schedulingLabel").startsWith(QStringLiteral("Real-time priority: ")));
    EXPECT_TRUE(find<QLabel>("schedulingLabel")->isVisible());
    // Where real time was refused, the tooltip says how to get it.
    EXPECT_EQ(find<QLabel>("schedulingLabel")->toolTip().isEmpty(),
              label("schedulingLabel").startsWith(QStringLiteral("Real-time priority: on")));
    EXPECT_GE(asked, 1);
}

TEST_F(MainWindow, WithoutAKeyboardOutputLineTheInfoPanelShowsNone) {
    start();
    EXPECT_FALSE(find<QLabel>("keyboardOutputLabel")->isVisible());
    EXPECT_EQ(label("keyboardOutputPanel"), "");
}

TEST_F(MainWindow, MenusHoldEveryItemInOrderWithTheirSeparators) {
    create();
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"File", {"New file", "Delete file", "Minimize to tray", "-", "Close"}},
        {"Hotkey", {"New hotkey", "Delete hotkey", "Edit hotkey", "-", "New hotkey (wizard)"}},
        {"Tools", {"Stop all", "-", "Start with the desktop session"}},
        {"Help", {"About", "Help"}},
    };
    const QList<QAction*> menus = window().menuBar()->actions();
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        // The captions as shown, without their mnemonics' marks.
        EXPECT_EQ(menus[static_cast<qsizetype>(m)]->text().remove(QLatin1Char('&')), expected[m].first);
        QStringList items;
        for (QAction* item : menus[static_cast<qsizetype>(m)]->menu()->actions()) {
            items << (item->isSeparator() ? QStringLiteral("-") : item->text().remove(QLatin1Char('&')));
        }
        EXPECT_EQ(items, expected[m].second) << expected[m].first.toStdString();
    }
}

TEST_F(MainWindow, AboutShowsTheOneAboutBoxWithoutBlocking) {
    start();
    find<QAction>("aboutAction")->trigger();
    find<QAction>("aboutAction")->trigger();
    EXPECT_TRUE(program->about().isVisible());
    EXPECT_FALSE(program->about().isModal());
    int boxes = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        boxes += qobject_cast<dialogs::AboutBox*>(widget) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(boxes, 1);
}

TEST_F(MainWindow, DisableBlocksFiringStopsTheRepeatAndEnableRestoresIt) {
    start();
    ASSERT_TRUE(play(0x90, 0x3E, 0x40));
    ASSERT_TRUE(window().matcher().Repeating());
    const QColor normal = find<QLabel>("devicePanel")->palette().color(QPalette::WindowText);

    find<QToolButton>("disableButton")->click();
    EXPECT_FALSE(window().matcher().Repeating());
    EXPECT_GE(keyboard.ReleaseAllCalls(), 1);
    EXPECT_TRUE(keyboard.KeysDown().empty());
    EXPECT_TRUE(find<QToolButton>("disableButton")->isHidden());
    EXPECT_FALSE(find<QToolButton>("enableButton")->isHidden());
    EXPECT_EQ(label("devicePanel"), "Midi device: disabled");
    EXPECT_EQ(find<QLabel>("devicePanel")->palette().color(QPalette::WindowText), QColor(Qt::red));

    keyboard.Clear();
    ASSERT_TRUE(play(0x90, 0x3C, 0x7F));
    EXPECT_TRUE(keyboard.Events().empty());
    EXPECT_TRUE(WaitFor([&] { return label("incomingPanel") == "Incoming: 90, 3C, 7F"; }))
        << "messages are still shown while firing is off";

    find<QToolButton>("enableButton")->click();
    EXPECT_EQ(label("devicePanel"), "Midi device: enabled");
    EXPECT_EQ(find<QLabel>("devicePanel")->palette().color(QPalette::WindowText), normal);
    EXPECT_FALSE(find<QToolButton>("disableButton")->isHidden());
    EXPECT_TRUE(find<QToolButton>("enableButton")->isHidden());
    ASSERT_TRUE(play(0x90, 0x3C, 0x7F));
    EXPECT_EQ(keyboard.Trace(), "+A -A");
}

TEST_F(MainWindow, StopAllDisablesAndStopsTheRepeatAndChangesNothingWhenDisabled) {
    start();
    ASSERT_TRUE(play(0x90, 0x3E, 0x40));
    find<QAction>("stopAllAction")->trigger();
    EXPECT_FALSE(window().matcher().Repeating());
    EXPECT_FALSE(window().matcher().FiringEnabled());
    EXPECT_EQ(label("devicePanel"), "Midi device: disabled");

    find<QAction>("stopAllAction")->trigger();
    EXPECT_FALSE(window().matcher().FiringEnabled());
    EXPECT_TRUE(find<QToolButton>("disableButton")->isHidden());
    EXPECT_FALSE(find<QToolButton>("enableButton")->isHidden());
}

TEST_F(MainWindow, RestoreFromTheTrayResetsTheInfoLabelsAndTakesTheSlotBack) {
    const std::pair<const char*, std::function<void(app::Tray&)>> restores[] = {
        {"Show window", [](app::Tray& t) { t.menu()->findChild<QAction*>("showWindowAction")->trigger(); }},
        {"double click", [](app::Tray& t) { Q_EMIT t.doubleClicked(); }},
    };
    for (const auto& [how, restore] : restores) {
        SCOPED_TRACE(how);
        start(/*trayAvailable=*/true);
        window().showHotkey(0);
        ASSERT_EQ(label("nameLabel"), "Name: Play");

        find<QAction>("minimizeToTrayAction")->trigger();
        EXPECT_TRUE(window().isHidden());
        EXPECT_TRUE(window().tray().isVisible());
        midi->setSink({}); // as a dialog would have taken it

        restore(window().tray());
        EXPECT_TRUE(window().isVisible());
        EXPECT_TRUE(window().isEnabled());
        EXPECT_FALSE(window().tray().isVisible());
        EXPECT_TRUE(sinkIsMatcher());
        EXPECT_EQ(label("nameLabel"), "Name: ...");
        EXPECT_EQ(label("eventLabel"), "Midi event: ...");
        EXPECT_EQ(label("actionLabel"), "Outgoing action: ...");
        program.reset();
    }
}

// The hotkey that stayed selected through a restore is shown again by a click on it.
TEST_F(MainWindow, AClickOnTheSelectedHotkeyAfterARestoreFillsTheInfoPanel) {
    start(/*trayAvailable=*/true);
    auto* hotkeyList = find<QAbstractItemView>("hotkeyList");
    const QPoint hold = hotkeyList->visualRect(hotkeyList->model()->index(1, 0)).center();
    QTest::mouseClick(hotkeyList->viewport(), Qt::LeftButton, {}, hold);
    ASSERT_EQ(label("nameLabel"), "Name: Hold");

    window().minimizeToTray();
    window().restoreFromTray();
    ASSERT_EQ(label("nameLabel"), "Name: ...");
    ASSERT_EQ(window().selectedHotkey(), 1u);
    QTest::mouseClick(hotkeyList->viewport(), Qt::LeftButton, {}, hold);
    EXPECT_EQ(label("nameLabel"), "Name: Hold");
    EXPECT_EQ(label("eventLabel"), "Midi event: 90, 3E, $d");
    EXPECT_EQ(label("actionLabel"), "Outgoing action: b");
}

TEST_F(MainWindow, WithoutASystemTrayMinimizeToTrayMinimizesInstead) {
    start(/*trayAvailable=*/false);
    find<QToolButton>("minimizeToTrayButton")->click();
    EXPECT_FALSE(window().isHidden()) << "a hidden window could never come back";
    EXPECT_TRUE(window().windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(window().tray().isVisible());
}

TEST_F(MainWindow, EveryWayOfClosingSavesAndReleasesHeldKeys) {
    const std::pair<const char*, std::function<void(app::MainWindow&)>> ways[] = {
        {"toolbar", [](app::MainWindow& f) { f.findChild<QToolButton*>("closeButton")->click(); }},
        {"File menu", [](app::MainWindow& f) { f.findChild<QAction*>("closeAction")->trigger(); }},
        {"tray menu",
         [](app::MainWindow& f) { f.tray().menu()->findChild<QAction*>("trayCloseAction")->trigger(); }},
        {"close box", [](app::MainWindow& f) { f.close(); }},
    };
    for (const auto& [how, close] : ways) {
        SCOPED_TRACE(how);
        folder.write("Set.tvr", kPlayLine + kHoldLine);
        start();
        QSignalSpy closed(&window(), &app::MainWindow::closed);
        ASSERT_TRUE(play(0x90, 0x3E, 0x40));
        // A change in memory that nothing has saved yet.
        window().store().table().setEnabled(0, false);
        keyboard.Clear();

        close(window());
        EXPECT_EQ(folder.read("Set.tvr"), HotkeyLine("Play", "90, 3C, 7F", "a", "keyn", "0") + kHoldLine);
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(window().isVisible());
        EXPECT_FALSE(window().matcher().Repeating());
        EXPECT_GE(keyboard.ReleaseAllCalls(), 1);
        program.reset();
    }
}

// A pad whose sequence takes a while, played 300 times at once: the lane takes
// the first, its queue 256 more, and the rest are dropped and said so.
TEST_F(MainWindow, TheStatusBarSaysHowManyKeySequencesWereDropped) {
    folder.write("Set.tvr", HotkeyLine("Long", "90, 3C, 7F", "{TAB 20000}", "keyn", "-1"));
    start();
    EXPECT_EQ(label("restPanel"), "");
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(driver->Deliver("Pads", {0x90, 0x3C, 0x7F}));
    }
    const QRegularExpression said(QStringLiteral("^(\\d+) key sequences dropped: typing could not keep up$"));
    ASSERT_TRUE(WaitFor([&] { return said.match(label("restPanel")).hasMatch(); }))
        << label("restPanel").toStdString();
    EXPECT_GE(said.match(label("restPanel")).captured(1).toInt(), 1);
    window().matcher().StopAll(); // the sequences that did get in need not be typed out
    EXPECT_TRUE(keyboard.KeysDown().empty());
}

TEST_F(MainWindow, ShutdownStopsDeliveriesBeforeTheWindowsGo) {
    start();
    ASSERT_TRUE(driver->IsOpen("Pads"));
    program.reset();
    EXPECT_FALSE(driver->IsOpen("Pads"));
    EXPECT_FALSE(midi->sink());
    EXPECT_FALSE(play(0x90, 0x3C, 0x7F));
}

} // namespace
} // namespace tonvarra::test
