// Controls that once did nothing: the tray's "Start", the third toolbar
// button, "New hotkey (wizard)", Help and F1.

#include "dialogs/hotkey_assistant.h"
#include "program_fixture.h"

#include "app/tray.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

namespace tonvarra::test {
namespace {

class Controls : public ProgramFixture {
protected:
    void SetUp() override { start(); }
};

TEST_F(Controls, TheTraysStartEnablesFiringAgain) {
    find<QAction>("stopAllAction")->trigger();
    ASSERT_FALSE(window().matcher().FiringEnabled());
    QAction* start = window().tray().menu()->findChild<QAction*>(QStringLiteral("startAction"));
    ASSERT_NE(start, nullptr);
    start->trigger();
    EXPECT_TRUE(window().matcher().FiringEnabled());
    EXPECT_EQ(find<QLabel>("devicePanel")->text(), "Midi device: enabled");
    ASSERT_TRUE(play(0x90, 0x3C, 0x7F));
    EXPECT_EQ(keyboard.Trace(), "+A -A");
}

TEST_F(Controls, EveryToolbarButtonSaysWhatItDoes) {
    for (QToolButton* button : find<QWidget>("toolbar")->findChildren<QToolButton*>()) {
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
    }
}

TEST_F(Controls, TheWizardButtonAndMenuItemOpenTheAssistant) {
    for (const auto& open :
         {std::function<void()>([&] { find<QToolButton>("wizardButton")->click(); }),
          std::function<void()>([&] { find<QAction>("newHotkeyWizardAction")->trigger(); })}) {
        ASSERT_TRUE(play(0x90, 0x3E, 0x40));
        open();
        EXPECT_TRUE(program->assistant().isVisible());
        EXPECT_FALSE(window().isEnabled());
        EXPECT_FALSE(window().matcher().Repeating()) << "the assistant would take the hold's release";
        program->assistant().reject();
        EXPECT_TRUE(window().isEnabled());
        EXPECT_EQ(midi->sink(), window().matcher().sink());
    }
}

TEST_F(Controls, HelpAndF1OpenTheUserGuide) {
    find<QAction>("helpAction")->trigger();
    auto* guide = window().findChild<QWidget*>(QStringLiteral("userGuide"));
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    const QString text = guide->findChild<QTextBrowser*>(QStringLiteral("userGuideText"))->toPlainText();
    for (const char* part : {"Key sequences", "Stop all", "note-off", "tray"}) {
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part;
    }
    EXPECT_FALSE(text.contains("make test")) << "the developers' part stays in the README";

    guide->close();
    window().activateWindow();
    QTest::keyClick(&window(), Qt::Key_F1);
    EXPECT_TRUE(guide->isVisible());
}

} // namespace
} // namespace tonvarra::test
