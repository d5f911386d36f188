#include "dialog_fixture.h"

#include <QTest>

#include <fstream>
#include <iterator>
#include <random>

namespace tonvarra::dialogs::test {

namespace {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

DialogFixture::DialogFixture() {
    folder = std::filesystem::temp_directory_path() /
             ("tonvarra-dialogs-" + std::to_string(std::random_device{}()) + "/Settings");
    std::filesystem::create_directories(folder);
    WriteBytes(folder / "files.cfg", "Default\r\n");
    WriteBytes(folder / "Default.tvr", HotkeyLine("Play", "90, 3C, 7F", "{F5}", "keyn", "-1") +
                                           HotkeyLine("Mute", "90, 3E,  *", "^m", "keystroker", "0") +
                                           HotkeyLine("Hold", "B0, 07, $d", "x", "keystroke", "-1"));
    WriteBytes(folder / "devices.cfg", "Pads\r\n");

    auto owned =
        std::make_unique<tonvarra::test::ScriptedMidiDriver>(std::vector<std::string>{"Pads", "Keys"});
    driver = owned.get();
    midi = std::make_unique<midi::MidiInputs>(std::move(owned));
    store = std::make_unique<store::HotkeyStore>(folder, *midi);
    store->deviceNames() = midi->names();
    store->setMessageSink(midi::MessageSink::bind<&MainSink::OnMessage>(&main));
    store->Load();
    dialog = std::make_unique<HotkeyDialog>(*midi, *store, keyboard, prompts, &mainWindow);
    mainWindow.show();
}

DialogFixture::~DialogFixture() {
    dialog.reset();
    store.reset();
    midi.reset();
    std::filesystem::remove_all(folder.parent_path());
}

void DialogFixture::Open(DialogMode mode, int row) {
    dialog->mode = mode;
    dialog->editRow = row;
    mainWindow.setEnabled(false);
    dialog->show();
}

void DialogFixture::Learn(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const int before = learnView()->count();
    ASSERT_TRUE(driver->Deliver("Pads", {status, data1, data2}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return learnView()->count() > before; }, 5000));
}

void DialogFixture::Pick(int row) {
    learnView()->setCurrentRow(row);
    Q_EMIT learnView()->itemClicked(learnView()->item(row));
}

void DialogFixture::ClickIntoAction() {
    Find<QPushButton>("pageOutput")->click();
    QTest::mouseClick(keysEdit(), Qt::LeftButton);
}

void DialogFixture::FillHotkey(const QString& hotkeyName, const QString& action) {
    nameEdit()->setText(hotkeyName);
    Learn(0x90, 0x3C, 0x64);
    Pick(0);
    ClickIntoAction();
    keysEdit()->setText(action);
}

std::string DialogFixture::FileBytes(const std::string& file) const {
    std::ifstream in(folder / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace tonvarra::dialogs::test
