// The file and hotkey commands of the main window: the prompts and the lists'
// selection here, the work in engine/file_commands.

#include "app/main_window.h"

#include "dialogs/hotkey_assistant.h"
#include "dialogs/hotkey_dialog.h"
#include "dialogs/hotkey_text_check.h"
#include "dialogs/prompts.h"

#include <QLabel>
#include <QListView>

namespace tonvarra::app {

void MainWindow::report(const engine::CommandResult& result) {
    switch (result.kind) {
    case engine::CommandResult::Kind::Done:
        break;
    case engine::CommandResult::Kind::Message:
        services_.prompts.message(QString::fromStdString(result.text));
        break;
    case engine::CommandResult::Kind::Error:
        services_.prompts.error(QString::fromStdString(result.text));
        break;
    }
}

void MainWindow::clearSelections() {
    syncingSelection_ = true;
    for (QListView* list : {fileList_, hotkeyList_}) {
        list->selectionModel()->clear();
    }
    syncingSelection_ = false;
    store_->hotkeyFiles().select(std::nullopt);
}

void MainWindow::newFile() {
    (void)promptForNewFile();
}

bool MainWindow::promptForNewFile() {
    const QString initial = QString::fromUtf8(engine::kDefaultFileName.data(),
                                              static_cast<qsizetype>(engine::kDefaultFileName.size()));
    const std::optional<QString> name = services_.prompts.input(
        QStringLiteral("Create new file"), QStringLiteral("Please enter new name:"), initial);
    // A quit that ended the prompt's loop is no answer either: the window has
    // saved for the last time, and a file made now would be listed after that save.
    if (!name || closing_) {
        return false;
    }
    const engine::CommandResult result = engine::CreateHotkeyFile(*store_, name->toStdString());
    if (result.ok()) {
        clearSelections();
    }
    report(result);
    return result.ok();
}

void MainWindow::deleteFile() {
    const engine::CommandResult result =
        engine::DeleteTickedHotkeyFiles(*store_, [this](const std::string& name) {
            return services_.prompts.question(QStringLiteral("Question"),
                                              QStringLiteral("Are you sure to delete ") +
                                                  QString::fromStdString(name) + QStringLiteral(" ?"));
        });
    report(result);
}

void MainWindow::selectFile(std::size_t row) {
    if (row >= store_->hotkeyFiles().size()) {
        return;
    }
    store_->hotkeyFiles().select(row);
    engine::SelectHotkeyFile(*store_, row);
    clearSelections();
}

void MainWindow::showHotkey(std::size_t row) {
    if (row >= store_->table().size()) {
        return;
    }
    const store::HotkeyEntry& entry = store_->table().row(row);
    nameLabel_->setText(QStringLiteral("Name: ") + QString::fromStdString(entry.name));
    eventLabel_->setText(QStringLiteral("Midi event: ") + QString::fromStdString(entry.event));
    actionLabel_->setText(QStringLiteral("Outgoing action: ") + QString::fromStdString(entry.keys));
    // A velocity-independent hotkey that never fires looks broken unless its rule is said.
    const bool independent = dialogs::IsVelocityIndependent(QString::fromStdString(entry.event));
    noteLabel_->setText(independent ? dialogs::kVelocityIndependentNote : QString());
    noteLabel_->setVisible(independent);
}

void MainWindow::setHotkeyEnabled(std::size_t row, bool checked) {
    if (row >= store_->table().size()) {
        return;
    }
    // The clicked row becomes the selected one, as a click on its name would.
    hotkeyList_->setCurrentIndex(hotkeyList_->model()->index(static_cast<int>(row), 0));
    report(engine::SetHotkeyEnabled(*store_, row, checked));
}

void MainWindow::openHotkeyDialog(dialogs::DialogMode mode) {
    if (!hotkeyDialog_) {
        return;
    }
    // The dialog takes the message sink, so the release that would end a hold
    // running now cannot arrive: the hold would go on typing into the dialog.
    matcher_->StopAll();
    pauseDeviceSync();
    hotkeyDialog_->mode = mode;
    hotkeyDialog_->show();
    hotkeyDialog_->raise();
    hotkeyDialog_->activateWindow();
    // The table must not change under the dialog; it enables this window when it closes.
    setEnabled(false);
}

bool MainWindow::haveFileForNewHotkey() {
    // A hotkey must go into a file at once, or it would live only until the end of the run.
    return store_->tableHasFile() || promptForNewFile();
}

void MainWindow::newHotkey() {
    if (haveFileForNewHotkey()) {
        openHotkeyDialog(dialogs::DialogMode::Add);
    }
}

void MainWindow::newHotkeyWithWizard() {
    if (!assistant_ || !haveFileForNewHotkey()) {
        return;
    }
    // The assistant takes the handler slot, as the dialog does: no hold may run on unseen.
    matcher_->StopAll();
    pauseDeviceSync();
    assistant_->show();
    assistant_->raise();
    assistant_->activateWindow();
    setEnabled(false);
}

void MainWindow::editHotkey() {
    const std::optional<std::size_t> row = selectedHotkey();
    if (!row) {
        services_.prompts.message(QStringLiteral("Please select a present first"));
        return;
    }
    if (hotkeyDialog_) {
        hotkeyDialog_->editRow = static_cast<int>(*row);
    }
    openHotkeyDialog(dialogs::DialogMode::Edit);
}

void MainWindow::deleteHotkey() {
    const std::optional<std::size_t> row = selectedHotkey();
    if (!row) {
        return;
    }
    const engine::CommandResult result = engine::DeleteHotkey(*store_, *row);
    syncingSelection_ = true;
    hotkeyList_->selectionModel()->clear();
    syncingSelection_ = false;
    report(result);
}

} // namespace tonvarra::app
