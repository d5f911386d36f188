// What the hotkey dialog tells the user: before it saves a hotkey that will not
// do what it seems to (a flood of keys, a pad that another hotkey listens to),
// under a velocity mode with a rule of its own, in its syntax help, and over
// which window its boxes appear.

#include "dialog_fixture.h"

#include "dialogs/hotkey_text_check.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace tonvarra::dialogs::test {
namespace {

using HotkeyDialogWarnings = DialogFixture;
using Kind = tonvarra::test::AnsweringPrompts::Kind;

TEST(RepeatCountWarnings, NameEveryCountThatTypesNoKeyOrMoreThanAThousand) {
    const struct {
        const char* keys;
        QStringList warnings;
    } cases[] = {
        {"{TAB 3}{TAB 0}{TAB 1000}", {}},
        {"{TAB -1}", {"{TAB -1} types no key"}},
        {"{TAB 20000}", {"{TAB 20000} types 20,000 keys"}},
        {"a{LEFT 1001}b{ENTER +70000}", {"{LEFT 1001} types 1,001 keys", "{ENTER +70000} types 65,535 keys"}},
        {"{TAB 99999999999}", {}}, // no integer: the key-sequence check says so
    };
    for (const auto& c : cases)
        EXPECT_EQ(RepeatCountWarnings(QString::fromLatin1(c.keys)), c.warnings) << c.keys;
}

TEST_F(HotkeyDialogWarnings, AFloodOfKeysIsSavedOnlyWhenTheUserSaysSo) {
    Open(DialogMode::Add);
    FillHotkey("Tabs", "{TAB 20000}");
    prompts.answerQuestion(false);
    Apply();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].kind, Kind::Question);
    EXPECT_EQ(prompts.shown()[0].text, "{TAB 20000} types 20,000 keys\n\nSave the hotkey all the same?");
    EXPECT_EQ(store->table().size(), 3u);
    EXPECT_EQ(dialog->mode, DialogMode::Add);

    prompts.answerQuestion(true);
    Ok();
    EXPECT_EQ(store->table().size(), 4u);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(HotkeyDialogWarnings, AnEventInUseNamesTheHotkeyThatWillFireAndSavesAllTheSame) {
    // A new hotkey is the last row, so it wins over Play.
    Open(DialogMode::Add);
    nameEdit()->setText("Tabs");
    Learn(0x90, 0x3C, 0x7F);
    Pick(0);
    ClickIntoAction();
    keysEdit()->setText("{TAB}");
    Apply();
    EXPECT_EQ(Shown(), std::vector<QString>{"90, 3C, 7F is already used by 'Play'; the new one will win"});
    ASSERT_EQ(store->table().size(), 4u);
    EXPECT_EQ(store->table().row(3).event, "90, 3C, 7F");
    dialog->hide();

    // Play edited to a controller value that the later Hold takes on key down: Hold fires.
    prompts.clear();
    Open(DialogMode::Edit, 0);
    Learn(0xB0, 0x07, 0x40);
    Pick(0);
    Apply();
    EXPECT_EQ(Shown(), std::vector<QString>{"B0, 07, 40 is already used by 'Hold', which will win"});
    EXPECT_EQ(store->table().row(0).event, "B0, 07, 40");
}

// The help once said that round braces send modifiers as text, light on mid-grey.
TEST_F(HotkeyDialogWarnings, TheSyntaxHelpSaysWhatTheKeysDoAndIsReadable) {
    auto* help = Find<QPlainTextEdit>("syntaxHelp");
    const QString text = help->toPlainText();
    EXPECT_TRUE(text.contains("{^} types ^")) << text.toStdString();
    EXPECT_TRUE(text.contains("^%(^) types nothing")) << text.toStdString();
    EXPECT_FALSE(text.contains("as normal text")) << text.toStdString();

    // WCAG contrast of the text on its background: 4.5 is the floor for body text.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double a = luminance(help->palette().color(QPalette::Text));
    const double b = luminance(help->palette().color(QPalette::Base));
    EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5);
}

TEST_F(HotkeyDialogWarnings, VelocityIndependentSaysItsRuleWhileChosenOrStored) {
    auto* note = Find<QLabel>("velocityNote");
    Open(DialogMode::Add);
    EXPECT_TRUE(note->isHidden());
    Learn(0x90, 0x3C, 0x64);
    Pick(0);
    velocityModeBox()->setCurrentIndex(1);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), kVelocityIndependentNote);
    velocityModeBox()->setCurrentIndex(2);
    EXPECT_TRUE(note->isHidden());
    Cancel();

    Open(DialogMode::Edit, 1); // Mute, "90, 3E,  *"
    EXPECT_FALSE(note->isHidden());
}

// Boxes over the disabled main window took the dialog behind it: the program looked frozen.
TEST_F(HotkeyDialogWarnings, EveryBoxOfTheDialogIsShownOverTheDialog) {
    prompts.setParentWindow(&mainWindow);
    Open(DialogMode::Add);
    Find<QPushButton>("keyNamesButton")->click();
    Ok(); // no name
    driver->Fail(tonvarra::test::ScriptedMidiDriver::Operation::Open, "The device is gone.");
    devices()->item(1)->setCheckState(Qt::Checked);
    ASSERT_EQ(prompts.shown().size(), 3u);
    for (const auto& box : prompts.shown())
        EXPECT_EQ(box.parent, dialog.get()) << box.text.toStdString();
    EXPECT_EQ(prompts.parentWindow(), &mainWindow) << "the main window's boxes stay over the main window";
}

} // namespace
} // namespace tonvarra::dialogs::test
