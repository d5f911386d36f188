// Stacking and focus of the program's windows under a real window manager
// (openbox on a private Xvfb): the properties dialog stays on top of the
// disabled main window after its message boxes, and the splash window is seen
// over the main window, which is usable once the splash has gone.

#include "app/main_window.h"
#include "app/program.h"
#include "app/qt_prompts.h"
#include "app/splash_window.h"
#include "dialogs/hotkey_dialog.h"
#include "midi/midi_inputs.h"
#include "support/recording_keyboard.h"
#include "support/scripted_midi_driver.h"
#include "support/settings_folder.h"
#include "support/window_manager.h"
#include "support/xvfb_server.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace tonvarra::test {
namespace {

// The X server, openbox and the QApplication on them, for the whole executable.
class StackingEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        xvfb_ = std::make_unique<XvfbServer>();
        wm_ = std::make_unique<WindowManager>(xvfb_->DisplayName());
        qputenv("DISPLAY", QByteArray::fromStdString(xvfb_->DisplayName()));
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "tonvarra_stacking_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        app_.reset();
        wm_.reset();
        xvfb_.reset();
    }
    static WindowManager& wm() { return *instance->wm_; }

    static StackingEnvironment* instance;

private:
    std::unique_ptr<XvfbServer> xvfb_;
    std::unique_ptr<WindowManager> wm_;
    std::unique_ptr<QApplication> app_;
};

StackingEnvironment* StackingEnvironment::instance = nullptr;
[[maybe_unused]] const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(StackingEnvironment::instance = new StackingEnvironment);

// Where a window is in openbox's stacking, bottom 0; -1 when not managed.
int Level(const QWidget& window) {
    const std::vector<unsigned long> stacking = StackingEnvironment::wm().Stacking();
    const auto at = std::find(stacking.begin(), stacking.end(), window.winId());
    return at == stacking.end() ? -1 : static_cast<int>(at - stacking.begin());
}

class Stacking : public ::testing::Test {
protected:
    Stacking() {
        folder.write("files.cfg", "Set\r\n");
        folder.write("Set.tvr", "");
        folder.write("devices.cfg", "");
        midi = std::make_unique<midi::MidiInputs>(
            std::make_unique<ScriptedMidiDriver>(std::vector<std::string>{"Pads"}));
        // The program's own prompts, over the main window as main() sets them.
        program = std::make_unique<app::Program>(app::MainWindow::Services{
            *midi, keyboard, prompts, folder.path(), [] { return false; }, std::nullopt, QString(), {}});
        prompts.setParentWindow(&program->mainWindow());
    }
    ~Stacking() override {
        program.reset();
        midi.reset();
    }

    // Starts the program and waits until the splash window has gone.
    void startPastTheSplash() {
        program->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return program->splash().isVisible(); }, 5000));
        program->splash().close(); // fades out at once
        ASSERT_TRUE(QTest::qWaitFor([&] { return !program->splash().isVisible(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return program->mainWindow().isEnabled(); }, 5000));
    }

    // Clicks `button` and answers the message box it opens once openbox shows it.
    void answerTheBoxOf(QPushButton* button) {
        bool answered = false;
        QTimer::singleShot(0, [&] {
            (void)QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 5000);
            QTest::qWait(300);
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->accept();
                answered = true;
            }
        });
        button->click();
        EXPECT_TRUE(answered);
    }

    SettingsFolder folder;
    std::unique_ptr<midi::MidiInputs> midi;
    RecordingKeyboard keyboard;
    app::QtPrompts prompts;
    std::unique_ptr<app::Program> program;
};

TEST_F(Stacking, TheDialogComesBackOnTopOfTheMainWindowAfterEachMessageBox) {
    startPastTheSplash();
    app::MainWindow& main = program->mainWindow();
    dialogs::HotkeyDialog& dialog = program->hotkeyDialog();
    main.newHotkey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Level(dialog) > Level(main); }, 5000));

    for (const char* name : {"keyNamesButton", "okButton"}) { // the key names; "Please enter a name"
        answerTheBoxOf(dialog.findChild<QPushButton*>(QString::fromLatin1(name)));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return Level(dialog) > Level(main) &&
                       StackingEnvironment::wm().ActiveWindow() == dialog.winId();
            },
            3000))
            << name << ": the dialog at " << Level(dialog) << ", the main window at " << Level(main);
        EXPECT_TRUE(dialog.isVisible());
    }
    // Escape reaches the dialog again.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible() && main.isEnabled(); }, 3000));
}

TEST_F(Stacking, TheSplashIsSeenOverTheMainWindowWhichIsUsableOnceItHasGone) {
    program->start();
    app::MainWindow& main = program->mainWindow();
    app::SplashWindow& splash = program->splash();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Level(splash) >= 0 && Level(main) >= 0; }, 5000));
    QTest::qWait(300); // the main window's activation must not take it above the splash
    EXPECT_GT(Level(splash), Level(main));
    EXPECT_FALSE(main.isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 6000));
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return StackingEnvironment::wm().ActiveWindow() == main.winId(); }, 3000));
}

} // namespace
} // namespace tonvarra::test
