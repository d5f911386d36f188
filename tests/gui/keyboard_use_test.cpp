// The program used with the keyboard only: every step below is a key event,
// as a user without a mouse would make it, from a new file to "Stop all".

#include "app/tray.h"
#include "dialogs/hotkey_dialog.h"
#include "engine/matcher.h"
#include "program_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>

// Exported by Qt but declared only for its documentation.
void qt_set_sequence_auto_mnemonic(bool on);

namespace tonvarra::test {
namespace {

class KeyboardUse : public ProgramFixture {
protected:
    void SetUp() override {
        // The desktop platforms turn mnemonics on; the offscreen one of the tests does not.
        ::qt_set_sequence_auto_mnemonic(true);
        start();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        hotkeyList()->setFocus();
    }

    [[nodiscard]] QAbstractItemView* hotkeyList() const { return find<QAbstractItemView>("hotkeyList"); }
    [[nodiscard]] dialogs::HotkeyDialog& dialog() const { return program->hotkeyDialog(); }
    [[nodiscard]] QWidget* focused() const { return QApplication::focusWidget(); }
    [[nodiscard]] QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
    template <class T> T* inDialog(const char* name) const {
        return dialog().findChild<T*>(QString::fromLatin1(name));
    }

    // A key goes where the user's key would go: to the focused widget.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QWidget* target = focused() ? focused() : QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
    // A button's mnemonic clicks it as an animated click, which ends a moment later.
    void pressMnemonic(int key) const {
        press(key, Qt::AltModifier);
        QTest::qWait(200);
    }
    void type(const QString& text) const { QTest::keyClicks(focused(), text); }
    // Tab until the named control has the focus; fails after a full round.
    void tabTo(const char* name) const {
        for (int i = 0; i < 30 && focusedName() != QLatin1String(name); ++i) {
            press(Qt::Key_Tab);
        }
        ASSERT_EQ(focusedName(), QLatin1String(name));
    }
    void waitForDialog(bool open) const {
        ASSERT_TRUE(WaitFor([&] { return dialog().isVisible() == open && window().isEnabled() != open; }));
        if (open) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
        } else {
            window().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        }
    }
};

TEST_F(KeyboardUse, NewFileNewHotkeyTeachSaveEditDeleteAndStopAll) {
    // New file: Ctrl+Shift+N and its prompt.
    prompts.answerInput(QStringLiteral("Live"));
    press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(folder.read("files.cfg"), "Set\r\nLive\r\n");
    EXPECT_EQ(window().store().currentFile(), "Live");

    // New hotkey: Ctrl+N opens the dialog on its name, ready for typing.
    press(Qt::Key_N, Qt::ControlModifier);
    waitForDialog(true);
    EXPECT_EQ(focusedName(), "nameEdit");
    type(QStringLiteral("Next"));
    // Tab leaves the description instead of typing a tab into it.
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), "descriptionEdit");
    press(Qt::Key_Tab);
    EXPECT_NE(focusedName(), "descriptionEdit");

    // Teach: Alt+M shows the MIDI page; a played note appears in words and the arrow key picks it.
    pressMnemonic(Qt::Key_M);
    ASSERT_TRUE(play(0x90, 0x40, 0x64));
    auto* learnView = inDialog<QListWidget>("learnView");
    ASSERT_TRUE(WaitFor([&] { return learnView->count() == 1; }));
    EXPECT_EQ(learnView->item(0)->text(), "Note E4 on · ch 1 · vel 100");
    tabTo("learnView");
    press(Qt::Key_Down);
    EXPECT_EQ(inDialog<QLineEdit>("eventEdit")->text(), "90, 40, 64");

    // The keys: Alt+O, then Tab into the keys field, whose placeholder makes way.
    pressMnemonic(Qt::Key_O);
    tabTo("keysEdit");
    EXPECT_EQ(inDialog<QLineEdit>("keysEdit")->text(), "");
    type(QStringLiteral("{RIGHT}"));

    // Save: Return presses OK.
    press(Qt::Key_Return);
    waitForDialog(false);
    EXPECT_EQ(folder.read("Live.tvr"), HotkeyLine("Next", "90, 40, 64", "{RIGHT}", "keyn", "-1"));
    ASSERT_TRUE(play(0x90, 0x40, 0x64));
    EXPECT_EQ(keyboard.Trace(), "+RIGHT -RIGHT");

    // Edit: the arrow key selects the hotkey, Return edits it, Escape leaves it as it was.
    // Reaching the list from the keyboard selects its first hotkey.
    window().findChild<QWidget*>(QStringLiteral("fileList"))->setFocus();
    press(Qt::Key_Tab);
    ASSERT_EQ(focusedName(), "hotkeyList");
    ASSERT_EQ(window().selectedHotkey(), 0u);
    press(Qt::Key_Return);
    waitForDialog(true);
    EXPECT_EQ(focusedName(), "nameEdit");
    EXPECT_EQ(inDialog<QLineEdit>("nameEdit")->text(), "Next");
    press(Qt::Key_Escape);
    waitForDialog(false);
    press(Qt::Key_F2);
    waitForDialog(true);
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("Forward"));
    press(Qt::Key_Return);
    waitForDialog(false);
    EXPECT_EQ(folder.read("Live.tvr"), HotkeyLine("Forward", "90, 40, 64", "{RIGHT}", "keyn", "-1"));

    // Delete: the key asks first, naming the hotkey.
    hotkeyList()->setFocus(Qt::TabFocusReason);
    prompts.answerQuestion(true);
    press(Qt::Key_Delete);
    ASSERT_FALSE(prompts.shown().empty());
    EXPECT_EQ(prompts.shown().back().text, "Are you sure to delete Forward ?");
    EXPECT_EQ(folder.read("Live.tvr"), "");

    // Stop all: Pause, wherever the focus is in the main window.
    press(Qt::Key_Pause);
    EXPECT_FALSE(window().matcher().FiringEnabled());
    EXPECT_EQ(prompts.unusedAnswers(), 0u);
}

TEST_F(KeyboardUse, ArrowKeysInTheFileListLoadEachFileInTurn) {
    folder.write("files.cfg", "Set\r\nOther\r\nThird\r\n");
    folder.write("Other.tvr", HotkeyLine("Solo", "B0, 10, 7F", "s", "keyn", "-1"));
    folder.write("Third.tvr", "");
    window().store().Load();
    auto* files = find<QAbstractItemView>("fileList");
    files->setFocus(); // the first file becomes the current row, as yet unpicked
    press(Qt::Key_Down);
    EXPECT_EQ(window().store().currentFile(), "Other");
    EXPECT_EQ(window().store().table().row(0).name, "Solo");
    press(Qt::Key_Down);
    EXPECT_EQ(window().store().currentFile(), "Third");
    press(Qt::Key_Up);
    EXPECT_EQ(window().store().currentFile(), "Other");
    press(Qt::Key_Home);
    EXPECT_EQ(window().store().currentFile(), "Set");
}

TEST_F(KeyboardUse, ReturnPressesAFocusedToolbarButtonAndF10OpensTheMenus) {
    auto* newHotkey = find<QToolButton>("newHotkeyButton");
    newHotkey->setFocus();
    press(Qt::Key_Return);
    waitForDialog(true);
    EXPECT_EQ(dialog().mode, dialogs::DialogMode::Add);
    press(Qt::Key_Escape);
    waitForDialog(false);

    press(Qt::Key_F10);
    EXPECT_EQ(window().menuBar()->activeAction(), window().menuBar()->actions().first());
}

TEST_F(KeyboardUse, EveryMenuAndEntryHasItsOwnMnemonicAndTheStandardShortcuts) {
    const auto mnemonic = [](const QString& text) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
    };
    QSet<QChar> titles;
    for (QAction* menu : window().menuBar()->actions()) {
        const QChar key = mnemonic(menu->text());
        EXPECT_FALSE(key.isNull()) << menu->text().toStdString();
        EXPECT_FALSE(titles.contains(key)) << menu->text().toStdString();
        titles.insert(key);
        QSet<QChar> entries;
        for (QAction* entry : menu->menu()->actions()) {
            if (entry->isSeparator()) {
                continue;
            }
            const QChar entryKey = mnemonic(entry->text());
            EXPECT_FALSE(entryKey.isNull()) << entry->text().toStdString();
            EXPECT_FALSE(entries.contains(entryKey)) << entry->text().toStdString();
            entries.insert(entryKey);
        }
    }
    const std::pair<const char*, QKeySequence> shortcuts[] = {
        {"newHotkeyAction", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"newFileAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {"deleteHotkeyAction", QKeySequence(Qt::Key_Delete)},
        {"editHotkeyAction", QKeySequence(Qt::Key_F2)},
        {"helpAction", QKeySequence(Qt::Key_F1)},
        {"closeAction", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"stopAllAction", QKeySequence(Qt::Key_Pause)},
    };
    for (const auto& [name, keys] : shortcuts) {
        EXPECT_EQ(find<QAction>(name)->shortcut(), keys) << name;
    }
}

TEST_F(KeyboardUse, ATrayClickRestoresTheWindowAndTheMenuWaitsForTheRightClick) {
    program.reset();
    start(/*trayAvailable=*/true);
    auto* icon = window().findChild<QSystemTrayIcon*>(QStringLiteral("trayIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->contextMenu(), window().tray().menu());
    window().minimizeToTray();
    ASSERT_TRUE(window().isHidden());
    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window().isVisible());
    // The double click that follows a first click leaves the window shown.
    Q_EMIT icon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window().isVisible());
    // The menu's own click is no restore.
    window().minimizeToTray();
    Q_EMIT icon->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window().isHidden());
}

} // namespace
} // namespace tonvarra::test
