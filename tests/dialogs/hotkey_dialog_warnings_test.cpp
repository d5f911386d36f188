// What the hotkey dialog tells the user before it saves a hotkey that will not
// do what it seems to: a flood of keys, a pad that another hotkey listens to.

#include "dialog_fixture.h"

#include "dialogs/hotkey_text_check.h"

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

} // namespace
} // namespace tonvarra::dialogs::test
