// The file and hotkey commands as the main window runs them: its prompts, its
// lists' selection and ticks, and the hotkey dialog it opens.

#include "dialogs/hotkey_dialog.h"
#include "program_fixture.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

namespace tonvarra::test {
namespace {

using Kind = AnsweringPrompts::Kind;

class WindowCommands : public ProgramFixture {
protected:
    void SetUp() override { start(); }

    [[nodiscard]] QString label(const char* name) const { return find<QLabel>(name)->text(); }
    [[nodiscard]] QListView* list(const char* name) const { return find<QListView>(name); }
    // What a list shows: each row's text, with "[x]" for a ticked row.
    [[nodiscard]] QStringList shown(const char* name) const {
        QAbstractItemModel* model = list(name)->model();
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex at = model->index(r, 0);
            rows << (at.data(Qt::CheckStateRole).toInt() == Qt::Checked ? "[x] " : "[ ] ") +
                        at.data().toString();
        }
        return rows;
    }
    void pick(const char* name, int row) const {
        list(name)->setCurrentIndex(list(name)->model()->index(row, 0));
    }
};

TEST_F(WindowCommands, ListsShowTheFilesAndHotkeysWithTheirTicks) {
    EXPECT_EQ(shown("fileList"), QStringList{"[x] Set"});
    EXPECT_EQ(shown("hotkeyList"), (QStringList{"[x] Play", "[x] Hold"}));
}

// The models are views over the store's lists: every kind of change reaches
// them, and the model tester finds them consistent throughout.
TEST_F(WindowCommands, ListModelsFollowEveryChangeOfTheStore) {
    static QStringList failures;
    failures.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (m.contains("FAIL")) {
                failures << m;
            }
        });
    QAbstractItemModelTester hotkeys(list("hotkeyList")->model(),
                                     QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester files(list("fileList")->model(),
                                   QAbstractItemModelTester::FailureReportingMode::Warning);
    store::HotkeyTable& table = window().store().table();

    pick("hotkeyList", 1);
    table.append({"Third", "90, 40, 7F", "c", "keyn", "-1", true});
    EXPECT_EQ(shown("hotkeyList"), (QStringList{"[x] Play", "[x] Hold", "[x] Third"}));
    EXPECT_EQ(window().selectedHotkey(), 1u) << "an appended row keeps the selection";
    table.replace(0, {"First", "90, 3C, 7F", "a", "keyn", "-1", true});
    table.setEnabled(2, false);
    EXPECT_EQ(shown("hotkeyList"), (QStringList{"[x] First", "[x] Hold", "[ ] Third"}));
    table.remove(1);
    EXPECT_EQ(shown("hotkeyList"), (QStringList{"[x] First", "[ ] Third"}));
    window().store().hotkeyFiles().append("Extra");
    EXPECT_EQ(shown("fileList"), (QStringList{"[x] Set", "[ ] Extra"}));
    window().store().Load();
    EXPECT_EQ(shown("hotkeyList"), (QStringList{"[x] Play", "[x] Hold"}));
    EXPECT_EQ(shown("fileList"), QStringList{"[x] Set"});

    qInstallMessageHandler(previous);
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

TEST_F(WindowCommands, NewFilePromptsAndCancelCreatesNothing) {
    window().setEnabled(true);
    find<QToolButton>("newFileButton")->setEnabled(false); // the menu item works all the same
    prompts.answerInput(std::nullopt);
    find<QAction>("newFileAction")->trigger();

    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].kind, Kind::Input);
    EXPECT_EQ(prompts.shown()[0].caption, "Create new file");
    EXPECT_EQ(prompts.shown()[0].text, "Please enter new name:");
    EXPECT_EQ(prompts.shown()[0].initial, "Default");
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"Set.tvr", "devices.cfg", "files.cfg"}));
    EXPECT_EQ(shown("fileList"), QStringList{"[x] Set"});
    EXPECT_EQ(shown("hotkeyList"), (QStringList{"[x] Play", "[x] Hold"}));

    prompts.answerInput(QStringLiteral("Default"));
    window().newFile();
    EXPECT_EQ(prompts.shown().size(), 2u) << "a created file needs no message";
    EXPECT_EQ(folder.read("files.cfg"), "Set\r\nDefault\r\n");
    EXPECT_EQ(folder.read("Default.tvr"), "");
    EXPECT_EQ(shown("fileList"), (QStringList{"[ ] Set", "[x] Default"}));
    EXPECT_TRUE(shown("hotkeyList").isEmpty());

    prompts.answerInput(QStringLiteral("Default"));
    window().newFile();
    EXPECT_EQ(prompts.texts().back(), "Name already in use");
    EXPECT_EQ(prompts.shown().back().kind, Kind::Message);
    EXPECT_EQ(folder.read("files.cfg"), "Set\r\nDefault\r\n");
}

// Hotkeys made with no file loaded were shown, fired, and were gone at the next start.
TEST_F(WindowCommands, NewHotkeyWithNoFileOffersToCreateOneFirst) {
    folder.write("files.cfg", "");
    window().store().Load();
    ASSERT_FALSE(window().store().tableHasFile());

    prompts.answerInput(std::nullopt);
    find<QAction>("newHotkeyAction")->trigger();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].caption, "Create new file");
    EXPECT_FALSE(program->hotkeyDialog().isVisible());
    EXPECT_TRUE(window().isEnabled());

    prompts.answerInput(QStringLiteral("Songs"));
    find<QAction>("newHotkeyAction")->trigger();
    EXPECT_EQ(folder.read("files.cfg"), "Songs\r\n");
    EXPECT_TRUE(window().store().tableHasFile());
    EXPECT_TRUE(program->hotkeyDialog().isVisible());
    EXPECT_EQ(program->hotkeyDialog().mode, dialogs::DialogMode::Add);
}

TEST_F(WindowCommands, NewFileRefusesAPathWithAPlainMessage) {
    prompts.answerInput(QStringLiteral("../../evil"));
    window().newFile();
    EXPECT_EQ(prompts.shown().back().kind, Kind::Message);
    EXPECT_TRUE(prompts.texts().back().contains("must not contain")) << prompts.texts().back().toStdString();
    EXPECT_EQ(folder.listing(), (std::vector<std::string>{"Set.tvr", "devices.cfg", "files.cfg"}));
}

TEST_F(WindowCommands, DeleteFileAsksTheQuestionAndTakesItsHotkeysWithIt) {
    prompts.answerQuestion(false);
    find<QAction>("deleteFileAction")->trigger();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].kind, Kind::Question);
    EXPECT_EQ(prompts.shown()[0].caption, "Question");
    EXPECT_EQ(prompts.shown()[0].text, "Are you sure to delete Set ?");
    EXPECT_TRUE(folder.exists("Set.tvr"));

    ASSERT_TRUE(play(0x90, 0x3E, 0x40));
    ASSERT_TRUE(window().matcher().Repeating());
    prompts.answerQuestion(true);
    window().deleteFile();
    EXPECT_FALSE(folder.exists("Set.tvr"));
    EXPECT_TRUE(shown("fileList").isEmpty());
    EXPECT_TRUE(shown("hotkeyList").isEmpty());
    EXPECT_FALSE(window().matcher().Repeating());
    keyboard.Clear();
    ASSERT_TRUE(play(0x90, 0x3C, 0x7F));
    EXPECT_TRUE(keyboard.Events().empty());
}

TEST_F(WindowCommands, SelectingAFileLoadsItAndClearsTheSelection) {
    folder.write("files.cfg", "Set\r\nOther\r\n");
    folder.write("Other.tvr", HotkeyLine("Solo", "B0, 10, 7F", "s", "keyn", "0"));
    window().store().Load();
    pick("fileList", 1);
    EXPECT_EQ(shown("fileList"), (QStringList{"[ ] Set", "[x] Other"}));
    EXPECT_EQ(shown("hotkeyList"), QStringList{"[ ] Solo"});
    EXPECT_EQ(window().store().currentFile(), "Other");
    EXPECT_FALSE(list("fileList")->currentIndex().isValid());

    // Picking the current file again reads it from disk again.
    folder.write("Other.tvr", HotkeyLine("Solo", "B0, 10, 7F", "s", "keyn", "-1"));
    pick("fileList", 1);
    EXPECT_EQ(shown("hotkeyList"), QStringList{"[x] Solo"});
}

// The panel once kept showing deleted and renamed hotkeys, old keys after an
// edit and hotkeys of the file loaded before.
TEST_F(WindowCommands, TheInfoPanelFollowsTheListAtEveryChange) {
    const auto panel = [&] {
        return QStringList{label("nameLabel"), label("eventLabel"), label("actionLabel")};
    };
    const QStringList empty{"Name: ...", "Midi event: ...", "Outgoing action: ..."};
    pick("hotkeyList", 1);
    EXPECT_EQ(panel(), (QStringList{"Name: Hold", "Midi event: 90, 3E, $d", "Outgoing action: b"}));
    EXPECT_TRUE(find<QLabel>("noteLabel")->isHidden());

    // Renamed and edited, as the properties dialog writes it.
    window().store().table().replace(1, {"Scroll", "90, 3E,  *", "{DOWN}", "keystroke", "-1", true});
    EXPECT_EQ(panel(), (QStringList{"Name: Scroll", "Midi event: 90, 3E,  *", "Outgoing action: {DOWN}"}));
    EXPECT_FALSE(find<QLabel>("noteLabel")->isHidden()) << "a velocity-independent hotkey says its rule";
    EXPECT_TRUE(label("noteLabel").contains("Stop on midi key release"));

    find<QAction>("deleteHotkeyAction")->trigger();
    EXPECT_EQ(folder.read("Set.tvr"), kPlayLine);
    EXPECT_EQ(shown("hotkeyList"), QStringList{"[x] Play"});
    EXPECT_FALSE(window().selectedHotkey());
    EXPECT_EQ(panel(), empty);
    EXPECT_TRUE(find<QLabel>("noteLabel")->isHidden());

    window().deleteHotkey(); // nothing selected: nothing happens
    EXPECT_EQ(folder.read("Set.tvr"), kPlayLine);

    pick("hotkeyList", 0);
    window().store().Load(); // another file, or this one again
    EXPECT_EQ(panel(), empty);
}

TEST_F(WindowCommands, ACheckBoxClickSavesAtOnceAndStopsTheHotkeyFiring) {
    QAbstractItemModel* model = list("hotkeyList")->model();
    ASSERT_TRUE(model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(folder.read("Set.tvr"), HotkeyLine("Play", "90, 3C, 7F", "a", "keyn", "0") + kHoldLine);
    EXPECT_EQ(shown("hotkeyList"), (QStringList{"[ ] Play", "[x] Hold"}));
    EXPECT_EQ(label("nameLabel"), "Name: Play");
    ASSERT_TRUE(play(0x90, 0x3C, 0x7F));
    EXPECT_TRUE(keyboard.Events().empty());
}

TEST_F(WindowCommands, EditNeedsASelectedHotkey) {
    find<QAction>("editHotkeyAction")->trigger();
    EXPECT_EQ(prompts.texts(), std::vector<QString>{"Please select a present first"});
    EXPECT_FALSE(program->hotkeyDialog().isVisible());
    EXPECT_TRUE(window().isEnabled());
}

TEST_F(WindowCommands, EditAndNewOpenTheDialogInTheirModeAndDisableTheWindow) {
    pick("hotkeyList", 1);
    window().editHotkey();
    EXPECT_TRUE(program->hotkeyDialog().isVisible());
    EXPECT_EQ(program->hotkeyDialog().mode, dialogs::DialogMode::Edit);
    EXPECT_EQ(program->hotkeyDialog().editRow, 1);
    EXPECT_FALSE(window().isEnabled());

    program->hotkeyDialog().close();
    EXPECT_TRUE(WaitFor([&] { return window().isEnabled(); }));
    EXPECT_EQ(midi->sink(), window().matcher().sink()) << "hotkeys fire again once the dialog closed";

    find<QAction>("newHotkeyAction")->trigger();
    EXPECT_TRUE(program->hotkeyDialog().isVisible());
    EXPECT_EQ(program->hotkeyDialog().mode, dialogs::DialogMode::Add);
    EXPECT_FALSE(window().isEnabled());
}

TEST_F(WindowCommands, OpeningTheDialogEndsARunningHoldWhoseReleaseItWouldTake) {
    ASSERT_TRUE(play(0x90, 0x3E, 0x40));
    ASSERT_TRUE(window().matcher().Repeating());
    find<QAction>("newHotkeyAction")->trigger();
    EXPECT_FALSE(window().matcher().Repeating());
    EXPECT_GE(keyboard.ReleaseAllCalls(), 1);
}

TEST_F(WindowCommands, LoadingAnotherFileEndsARunningHold) {
    folder.write("files.cfg", "Set\r\nOther\r\n");
    folder.write("Other.tvr", "");
    window().store().Load();
    ASSERT_TRUE(play(0x90, 0x3E, 0x40));
    ASSERT_TRUE(window().matcher().Repeating());
    pick("fileList", 1);
    EXPECT_FALSE(window().matcher().Repeating());
    EXPECT_TRUE(keyboard.KeysDown().empty());
}

// A device ticked in the dialog was closed by the next device sync, within a
// second, so the dialog heard nothing of a controller that was not enabled yet.
TEST_F(WindowCommands, ADeviceTickedWhileTheDialogLearnsStaysOpenUntilItCloses) {
    folder.write("devices.cfg", "");
    window().store().Load();
    window().syncDevices();
    ASSERT_FALSE(driver->IsOpen("Pads"));
    window().newHotkey();
    auto* devices = program->hotkeyDialog().findChild<QListWidget*>(QStringLiteral("deviceList"));
    devices->item(0)->setCheckState(Qt::Checked);
    ASSERT_TRUE(driver->IsOpen("Pads"));
    QTest::qWait(1300); // a device sync's period and a little
    EXPECT_TRUE(driver->IsOpen("Pads"));

    program->hotkeyDialog().reject(); // nothing applied: the device is not enabled
    EXPECT_TRUE(WaitFor([&] { return !driver->IsOpen("Pads"); }, 2000));
}

// A quit (SIGTERM, a logout) ends every event loop, also the one of an open
// prompt, which then returns as if cancelled.
class QuitDuringAPrompt : public ProgramFixture {
protected:
    class QuittingPrompts : public AnsweringPrompts {
    public:
        std::function<void()> quit;
        std::optional<QString> input(const QString& caption, const QString& prompt,
                                     const QString& initial) override {
            quit();
            return AnsweringPrompts::input(caption, prompt, initial);
        }
    };

    void SetUp() override {
        program = std::make_unique<app::Program>(
            app::MainWindow::Services{*midi, keyboard, quitting, folder.path(), [] { return false; }, {}});
        program->start();
        quitting.quit = [this] { window().close(); };
    }
    ~QuitDuringAPrompt() override { program.reset(); }

    QuittingPrompts quitting;
};

TEST_F(QuitDuringAPrompt, TheNewFilePromptCreatesNoFileAfterTheLastSave) {
    quitting.answerInput(std::nullopt);
    window().newFile();
    EXPECT_FALSE(folder.exists("Default.tvr"));
    EXPECT_EQ(folder.read("files.cfg"), "Set\r\n");
    EXPECT_EQ(window().store().hotkeyFiles().names(), std::vector<std::string>{"Set"});
}

} // namespace
} // namespace tonvarra::test
