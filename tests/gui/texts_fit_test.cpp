// Every caption of every window fits with DejaVu Sans, at the scale this run
// was started with (QT_SCALE_FACTOR: 1 and 1.5), and each window leaves a
// screenshot for a person to look at.

#include "app/qt_prompts.h"
#include "dialogs/about_box.h"
#include "dialogs/hotkey_dialog.h"
#include "program_fixture.h"
#include "support/cut_texts.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace tonvarra::test {
namespace {

class TextsFit : public ProgramFixture {
protected:
    TextsFit() {
        // The font that the issue names, a size larger than Qt's default.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        folder.write("Set.tvr", kPlayLine + kHoldLine +
                                    HotkeyLine("A hotkey with a long name for the list", "B5, 07,  *",
                                               "^+{F12}{TAB 3}", "keystroker", "0"));
    }
    ~TextsFit() override { QApplication::setFont(QFont()); }

    void expectWhole(QWidget& window, const QString& screenshot) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        SaveScreenshot(window, screenshot);
        const QStringList cut = CutTexts(window);
        EXPECT_TRUE(cut.isEmpty()) << screenshot.toStdString() << ": " << cut.join(", ").toStdString();
    }
};

TEST_F(TextsFit, MainWindowAboutAndPrompts) {
    start();
    ASSERT_TRUE(play(0x9F, 0x3D, 0x7F)); // the widest words the status bar shows
    ASSERT_TRUE(WaitFor([&] { return !find<QLabel>("incomingWordsPanel")->text().isEmpty(); }));
    expectWhole(window(), QStringLiteral("main_window"));

    program->about().show();
    expectWhole(program->about(), QStringLiteral("about_box"));

    const std::unique_ptr<QInputDialog> input(
        app::QtPrompts::makeInputDialog(&window(), QStringLiteral("Create new file"),
                                        QStringLiteral("Please enter new name:"), QStringLiteral("Default")));
    input->show();
    expectWhole(*input, QStringLiteral("new_file_prompt"));

    app::QtPrompts prompts;
    prompts.setParentWindow(&window());
    prompts.notice(QStringLiteral("Invalid Key Name\nHotkey \"Play\", keys: {FOO}"),
                   QStringLiteral("SendKeys"));
    QMessageBox* notice = prompts.noticeWindow(QStringLiteral("SendKeys"));
    ASSERT_NE(notice, nullptr);
    expectWhole(*notice, QStringLiteral("sendkeys_notice"));
    EXPECT_FALSE(notice->isModal());
    // The next notice replaces the text of the open one instead of stacking another.
    prompts.notice(QStringLiteral("No Close\nHotkey \"Hold\", keys: {TAB"), QStringLiteral("SendKeys"));
    EXPECT_EQ(prompts.noticeWindow(QStringLiteral("SendKeys")), notice);
    EXPECT_EQ(notice->text(), "No Close\nHotkey \"Hold\", keys: {TAB");
    int shownNotices = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        shownNotices += qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shownNotices, 1);
    notice->close();
}

TEST_F(TextsFit, EveryPageOfTheHotkeyDialogWithItsLearnList) {
    start();
    dialogs::HotkeyDialog& dialog = program->hotkeyDialog();
    window().newHotkey();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(play(0x9F, 0x7D, 0x7F)); // "Note F9 on · ch 16 · vel 127"
    ASSERT_TRUE(play(0xBF, 0x7F, 0x7F));
    auto* learnView = dialog.findChild<QListWidget*>(QStringLiteral("learnView"));
    ASSERT_TRUE(WaitFor([&] { return learnView->count() == 2; }));
    for (const char* page : {"pageGeneral", "pageMidiInput", "pageOutput"}) {
        dialog.findChild<QPushButton*>(QString::fromLatin1(page))->click();
        expectWhole(dialog, QStringLiteral("hotkey_dialog_") + QString::fromLatin1(page));
    }
    dialog.findChild<QPushButton*>(QStringLiteral("pageMidiInput"))->click();
    // The learn list's lines are whole too.
    for (int i = 0; i < learnView->count(); ++i) {
        EXPECT_LE(learnView->fontMetrics().horizontalAdvance(learnView->item(i)->text()),
                  learnView->viewport()->width() - 8)
            << learnView->item(i)->text().toStdString();
    }
    dialog.close();
}

} // namespace
} // namespace tonvarra::test
