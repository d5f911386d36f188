// The program and the desktop session: the "Start with the desktop session"
// item of the Tools menu and the minimized start that its entry asks for.

#include "app/splash_window.h"
#include "app/tray.h"
#include "program_fixture.h"

#include <QAction>
#include <QMenu>

namespace tonvarra::test {
namespace {

class DesktopSession : public ProgramFixture {
protected:
    // The entry as the program makes it, below the test's temporary folder.
    void giveAutostart() {
        autostart.emplace(store::SettingsEnvironment{"/usr/bin/tonvarra", config.string(), {}},
                          store::SettingsLocation{folder.path(), store::SettingsSource::PerUser});
    }
    [[nodiscard]] bool entryExists() const {
        return std::filesystem::exists(config / "autostart" / "io.github.tonvarra.Tonvarra.desktop");
    }

    const std::filesystem::path config = folder.path().parent_path() / "config";
};

TEST_F(DesktopSession, TheItemWritesOrRemovesTheEntryAndItsTickFollowsTheFile) {
    giveAutostart();
    start();
    auto* item = find<QAction>("startWithSessionAction");
    ASSERT_TRUE(item->isEnabled() && item->isCheckable());
    EXPECT_FALSE(item->isChecked());

    item->trigger();
    EXPECT_TRUE(entryExists());
    EXPECT_TRUE(item->isChecked());

    // Removed elsewhere, by hand or by the desktop's own settings: the next
    // look at the menu shows it.
    std::filesystem::remove_all(config / "autostart");
    Q_EMIT find<QMenu>("toolsMenu")->aboutToShow();
    EXPECT_FALSE(item->isChecked());

    item->trigger();
    EXPECT_TRUE(entryExists());
    item->trigger();
    EXPECT_FALSE(entryExists());
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(DesktopSession, AnEntryThatCannotBeWrittenIsReportedAndLeavesTheTickOff) {
    giveAutostart();
    // A file where the autostart folder goes, which stops root as well.
    std::filesystem::create_directories(config);
    folder.write("../config/autostart", "");
    start();
    auto* item = find<QAction>("startWithSessionAction");
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].kind, AnsweringPrompts::Kind::Error);
    EXPECT_TRUE(prompts.shown()[0].text.startsWith(QStringLiteral("Cannot create the folder")))
        << prompts.shown()[0].text.toStdString();
}

TEST_F(DesktopSession, WithoutAHomeFolderTheItemIsDisabled) {
    start();
    EXPECT_FALSE(find<QAction>("startWithSessionAction")->isEnabled());
}

TEST_F(DesktopSession, AMinimizedStartShowsNoSplashWindowAndPlayedMessagesFire) {
    for (const bool trayAvailable : {true, false}) {
        SCOPED_TRACE(trayAvailable ? "tray" : "no tray");
        create(trayAvailable);
        program->start(/*minimized=*/true);
        EXPECT_FALSE(program->splash().isVisible());
        if (trayAvailable) {
            EXPECT_TRUE(window().isHidden());
            EXPECT_TRUE(window().tray().isVisible());
        } else {
            EXPECT_TRUE(window().windowState() & Qt::WindowMinimized);
            EXPECT_TRUE(window().isEnabled()) << "no splash window would ever enable it";
            EXPECT_FALSE(window().tray().isVisible());
        }
        ASSERT_TRUE(play(0x90, 0x3C, 0x7F));
        EXPECT_EQ(keyboard.Trace(), "+A -A");
        keyboard.Clear();
        program.reset();
    }
}

} // namespace
} // namespace tonvarra::test
