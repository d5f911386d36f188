// The file and hotkey commands as the main window runs them: its prompts, its
// lists' selection and ticks, and the hotkey dialog it opens.

#include "dialogs/hotkey_dialog.h"
#include "program_fixture.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace tonvarra::test {
namespace {

using Kind = AnsweringPrompts::Kind;

class WindowCommands : public ProgramFixture {
protected:
    void SetUp() override { start(); }

    [[nodiscard]] QString label(const char* name) const { return find<QLabel>(name)->text(); }
    [[nodiscard]] QAbstractItemView* list(const char* name) const { return find<QAbstractItemView>(name); }
    // What a list shows: each row's text (the hotkey list's name column), with
    // "[x]" for a ticked row.
    [[nodiscard]] QStringList shown(const char* name) const {
        QAbstractItemModel* model = list(name)->model();
        const int textColumn = model->columnCount() > 1 ? 1 : 0;
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex at = model->index(r, 0);
            rows << (at.data(Qt::CheckStateRole).toInt() == Qt::Checked ? "[x] " : "[ ] ") +
                        model->index(r, textColumn).data().toString();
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
    // Nothing stays selected, but the loaded file is where the arrow keys go on from.
    EXPECT_FALSE(list("fileList")->selectionModel()->hasSelection());
    EXPECT_EQ(list("fileList")->currentIndex().row(), 1);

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

    // The deletion asks first and names the hotkey; Cancel keeps it.
    prompts.answerQuestion(false);
    find<QAction>("deleteHotkeyAction")->trigger();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].kind, Kind::Question);
    EXPECT_EQ(prompts.shown()[0].text, "Are you sure to delete Scroll ?");
    EXPECT_EQ(shown("hotkeyList"), (QStringList{"[x] Play", "[x] Scroll"}));
    EXPECT_EQ(window().selectedHotkey(), 1u);

    prompts.answerQuestion(true);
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

// The list shows each hotkey's event in words, with the bytes in its tooltip.
TEST_F(WindowCommands, TheHotkeyListShowsWhatEachHotkeyDoes) {
    QAbstractItemModel* model = list("hotkeyList")->model();
    QStringList header;
    for (int c = 0; c < model->columnCount(); ++c) {
        header << model->headerData(c, Qt::Horizontal).toString();
    }
    EXPECT_EQ(header, (QStringList{"On", "Name", "Midi event", "Bytes", "Keys", "Kind"}));
    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 1; c < model->columnCount(); ++c) {
            cells << model->index(r, c).data().toString();
        }
        return cells;
    };
    EXPECT_EQ(row(0), (QStringList{"Play", "Note C4 on · ch 1 · vel 127", "90, 3C, 7F", "a", "once"}));
    EXPECT_EQ(row(1), (QStringList{"Hold", "Note D4 on · ch 1", "90, 3E, $d", "b", "hold"}));
    EXPECT_EQ(model->index(0, 2).data(Qt::ToolTipRole).toString(), "90, 3C, 7F");
    auto* view = find<QTreeView>("hotkeyList");
    EXPECT_TRUE(view->isColumnHidden(3)) << "the bytes column can be shown, and starts hidden";
    find<QAction>("showBytesAction")->trigger();
    EXPECT_FALSE(view->isColumnHidden(3));
}

// Sorting orders the view only: the file keeps its order, and every command
// acts on the hotkey the user picked in the sorted list.
TEST_F(WindowCommands, SortingTheListKeepsTheFileOrderAndCommandsActOnThePickedHotkey) {
    auto* view = find<QTreeView>("hotkeyList");
    view->sortByColumn(1, Qt::AscendingOrder); // by name: Hold, Play
    EXPECT_EQ(shown("hotkeyList"), (QStringList{"[x] Hold", "[x] Play"}));
    pick("hotkeyList", 0);
    EXPECT_EQ(window().selectedHotkey(), 1u);
    EXPECT_EQ(label("nameLabel"), "Name: Hold");

    QAbstractItemModel* model = view->model();
    ASSERT_TRUE(model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole)); // Play
    EXPECT_EQ(folder.read("Set.tvr"), HotkeyLine("Play", "90, 3C, 7F", "a", "keyn", "0") + kHoldLine);

    pick("hotkeyList", 0);
    window().editHotkey();
    EXPECT_EQ(program->hotkeyDialog().editRow, 1);
    program->hotkeyDialog().close();
    ASSERT_TRUE(WaitFor([&] { return window().isEnabled(); }));

    pick("hotkeyList", 0);
    prompts.answerQuestion(true);
    window().deleteHotkey();
    EXPECT_EQ(prompts.texts().back(), "Are you sure to delete Hold ?");
    EXPECT_EQ(folder.read("Set.tvr"), HotkeyLine("Play", "90, 3C, 7F", "a", "keyn", "0"));

    // A third click on the header goes back to the file's order.
    view->sortByColumn(-1, Qt::AscendingOrder);
    window().store().table().append({"Alpha", "90, 41, 7F", "c", "keyn", "-1", true});
    EXPECT_EQ(shown("hotkeyList"), (QStringList{"[ ] Play", "[x] Alpha"}));
}

// A double click on a hotkey edits it; one on its check box only ticks it.
TEST_F(WindowCommands, ADoubleClickEditsTheHotkeyButNotOnItsCheckBox) {
    auto* view = find<QTreeView>("hotkeyList");
    // A double click as the window system delivers it: a click, then the double click.
    const auto doubleClick = [view](const QPoint& at) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    const QStyleOptionButton option;
    const QRect row0 = view->visualRect(view->model()->index(0, 0));
    const int checkSize = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, view);
    doubleClick(QPoint(row0.left() + 3 + checkSize / 2, row0.center().y()));
    EXPECT_FALSE(program->hotkeyDialog().isVisible());

    doubleClick(view->visualRect(view->model()->index(1, 1)).center());
    EXPECT_TRUE(program->hotkeyDialog().isVisible());
    EXPECT_EQ(program->hotkeyDialog().mode, dialogs::DialogMode::Edit);
    EXPECT_EQ(program->hotkeyDialog().editRow, 1);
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
        program = std::make_unique<app::Program>(app::MainWindow::Services{
            *midi, keyboard, quitting, folder.path(), [] { return false; }, {}, {}, {}});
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

// A file that cannot be read or written: the window says so in a box that
// does not wait, and the hotkeys go on firing.
class FileFailures : public ProgramFixture {};

TEST_F(FileFailures, ARefusedHotkeyFileIsReportedAtTheStartWithoutWaiting) {
    folder.write("Set.tvr", std::string(70'000, 'x') + "\r\n"); // one line over 64 KiB
    start();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].kind, Kind::Notice);
    EXPECT_EQ(prompts.shown()[0].text, "Could not load 'Set.tvr': line 1 is longer than 64 KiB");
    EXPECT_EQ(window().store().table().size(), 0u);
}

TEST_F(FileFailures, AFailedSaveIsReportedWithoutWaitingAndTheNextSaveSucceeds) {
    start();
    std::filesystem::remove(folder.path() / "Set.tvr");
    std::filesystem::create_directory(folder.path() / "Set.tvr");
    QAbstractItemModel* model = find<QAbstractItemView>("hotkeyList")->model();
    ASSERT_TRUE(model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].kind, Kind::Notice);
    EXPECT_EQ(prompts.shown()[0].text, "Could not save 'Set.tvr': is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "Set.tvr"));
    ASSERT_TRUE(play(0x90, 0x3E, 0x7F)); // the other hotkey still fires
    EXPECT_TRUE(WaitFor([&] { return !keyboard.Events().empty(); }));
    ASSERT_TRUE(play(0x90, 0x3E, 0x00));

    std::filesystem::remove(folder.path() / "Set.tvr");
    ASSERT_TRUE(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(folder.read("Set.tvr"), kPlayLine + kHoldLine);
    EXPECT_EQ(prompts.shown().size(), 1u);
}

} // namespace
} // namespace tonvarra::test
