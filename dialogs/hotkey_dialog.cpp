#include "dialogs/hotkey_dialog.h"

#include "base/cp1252.h"
#include "base/error.h"
#include "dialogs/hotkey_dialog_impl.h"
#include "dialogs/hotkey_text_check.h"
#include "dialogs/hotkey_writer.h"
#include "dialogs/prompts.h"
#include "keys/sendkeys.h"
#include "store/settings_format.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include <set>
#include <utility>
#include <vector>

namespace tonvarra::dialogs {

namespace {

const QString kKeyNames = QStringLiteral("BKSP, BS, BACKSPACE, BREAK, CAPSLOCK, CLEAR, DEL, DELETE, DOWN, "
                                         "END, ENTER, ESC, ESCAPE, F1, F2, F3, F4, "
                                         "F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, HELP, HOME, "
                                         "INS, LEFT, NUMLOCK, PGDN, PGUP, PRTSC, "
                                         "RIGHT, SCROLLLOCK, TAB, UP");

// The velocity modes' rewrite: the first seven characters ("90, 3C,") stay.
QString RewriteVelocity(const QString& eventText, int mode) {
    static const QString tails[] = {QString(), QStringLiteral("  *"), QStringLiteral(" $d"),
                                    QStringLiteral(" 00")};
    return eventText.left(7) + tails[mode];
}

} // namespace

HotkeyDialog::HotkeyDialog(midi::MidiInputs& midi, store::HotkeyStore& store, keys::KeyboardPort& keyboard,
                           Prompts& prompts, QWidget* mainWindow)
    : impl_(new Impl(*this, midi, store, keyboard, prompts, mainWindow)) {
    setObjectName(QStringLiteral("hotkeyDialog"));
    setWindowTitle(QStringLiteral("Properties"));
    setModal(false);
    impl_->build();
    // The designed size, or more where the font needs it, so that no caption is cut.
    setFixedSize(sizeHint().expandedTo(QSize(446, 405)));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Its learn sink is installed from the start.
    impl_->fillDevices(true);
    // Until the dialog is first shown, the main window's ticks rule the devices.
    impl_->store.setDialogSelection(std::nullopt);
    impl_->installLearn();
    impl_->store.addDeviceListener([dialog = QPointer<HotkeyDialog>(this)] {
        if (dialog)
            dialog->impl_->devicesChanged();
    });
    impl_->actionKindBox->setCurrentIndex(0);
}

HotkeyDialog::~HotkeyDialog() {
    // No delivery may reach the learn list once it is gone.
    if (impl_->midi.sink() == impl_->learnSink())
        impl_->midi.setSink({});
    delete impl_;
}

// Fills the device check list with the devices of the run, there or not;
// fromMainWindow gives each row the tick of the main window's device selection.
// Filling opens and closes nothing.
void HotkeyDialog::Impl::fillDevices(bool fromMainWindow) {
    {
        const QSignalBlocker blocker(deviceList);
        deviceList->clear();
        const auto& names = store.deviceNames();
        const store::CheckList& device = store.deviceList();
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto* item = new QListWidgetItem(deviceList);
            item->setData(Qt::UserRole, FromUtf8(names[i]));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            const bool tick = fromMainWindow && i < device.size() && device.ticked(i);
            item->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
            showConnection(item);
        }
    }
    publishSelection();
}

std::string HotkeyDialog::Impl::deviceName(const QListWidgetItem* item) {
    return item->data(Qt::UserRole).toString().toStdString();
}

void HotkeyDialog::Impl::showConnection(QListWidgetItem* item) {
    const QString name = item->data(Qt::UserRole).toString();
    const bool connected = store.deviceConnected(name.toStdString());
    // Greyed, but still a check box: the user may untick a device that is not there.
    item->setText(connected ? name : name + QStringLiteral(" (not connected)"));
    item->setForeground(
        deviceList->palette().brush(connected ? QPalette::Active : QPalette::Disabled, QPalette::Text));
}

void HotkeyDialog::Impl::devicesChanged() {
    const QSignalBlocker blocker(deviceList);
    const auto& names = store.deviceNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        QListWidgetItem* item =
            static_cast<int>(i) < deviceList->count() ? deviceList->item(static_cast<int>(i)) : nullptr;
        if (item == nullptr) {
            item = new QListWidgetItem(deviceList);
            item->setData(Qt::UserRole, FromUtf8(names[i]));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        showConnection(item);
    }
}

void HotkeyDialog::Impl::publishSelection() {
    std::set<std::string, std::less<>> ticked;
    for (int i = 0; i < deviceList->count(); ++i) {
        if (deviceList->item(i)->checkState() == Qt::Checked)
            ticked.insert(deviceName(deviceList->item(i)));
    }
    store.setDialogSelection(std::move(ticked));
}

void HotkeyDialog::Impl::onShown() {
    fillDevices(true);
    installLearn();
    // Every opening starts on the first page with the name ready for typing.
    pages->setCurrentIndex(0);
    nameEdit->setFocus(Qt::OtherFocusReason);
    if (dialog.mode == DialogMode::Edit) {
        const auto& table = store.table();
        if (dialog.editRow < 0 || static_cast<std::size_t>(dialog.editRow) >= table.size())
            return;
        const store::HotkeyEntry& row = table.row(static_cast<std::size_t>(dialog.editRow));
        picked.clear();
        nameEdit->setText(FromUtf8(row.name));
        descriptionEdit->setPlainText(FromUtf8(row.description));
        eventEdit->setText(FromUtf8(row.event));
        keysEdit->setText(FromUtf8(row.keys));
        const store::Action action = store::ParseAction(row.action);
        if (action == store::Action::Once) {
            actionKindBox->setCurrentIndex(0);
            stopOnReleaseBox->setChecked(false);
            stopOnReleaseBox->setEnabled(false);
        } else if (action == store::Action::Hold || action == store::Action::HoldUntilRelease) {
            actionKindBox->setCurrentIndex(1);
            stopOnReleaseBox->setChecked(action == store::Action::HoldUntilRelease);
            stopOnReleaseBox->setEnabled(true);
        }
    } else if (dialog.mode == DialogMode::Add) {
        picked.clear();
        nameEdit->clear();
        descriptionEdit->clear();
        eventEdit->clear();
        keysEdit->setText(kPlaceholder);
        actionKindBox->setCurrentIndex(0);
        stopOnReleaseBox->setChecked(false);
        stopOnReleaseBox->setEnabled(false);
    }
}

void HotkeyDialog::Impl::pickLearned() {
    const int i = learnView->currentRow();
    if (i < 0 || i >= learn->eventTexts().size())
        return;
    picked = learn->eventTexts().at(i);
    eventEdit->setText(picked);
    const int mode = velocityModeBox->currentIndex();
    if (mode >= 1 && mode <= 3)
        eventEdit->setText(RewriteVelocity(picked, mode));
}

void HotkeyDialog::Impl::velocityModeChanged(int index) {
    const QString text = eventEdit->text();
    if (text.isEmpty() || index < 0 || index > 3)
        return;
    if (index > 0) {
        eventEdit->setText(RewriteVelocity(text, index));
        return;
    }
    // "Standart" after a wildcard: the picked entry still holds the velocity as received.
    if (!picked.isEmpty() && picked.left(7) == text.left(7))
        eventEdit->setText(picked);
}

void HotkeyDialog::Impl::deviceClicked(QListWidgetItem* item) {
    if (deviceList->row(item) < 0)
        return;
    const std::string name = deviceName(item);
    // The device sync follows these ticks from now on, so it does not close what was just opened.
    publishSelection();
    try {
        if (item->checkState() != Qt::Checked)
            midi.close(name);
        else if (store.deviceConnected(name))
            midi.open(name); // one that is not there opens when it appears
    } catch (const Error& e) {
        prompts.error(QString::fromStdString(e.what()));
        return;
    }
    installLearn();
}

void HotkeyDialog::Impl::selectAllClicked() {
    fillDevices(false);
    installLearn();
    {
        const QSignalBlocker blocker(deviceList);
        const Qt::CheckState state = selectAllBox->isChecked() ? Qt::Checked : Qt::Unchecked;
        for (int i = 0; i < deviceList->count(); ++i)
            deviceList->item(i)->setCheckState(state);
    }
    publishSelection();
}

void HotkeyDialog::Impl::showKeyNames() {
    prompts.information(kKeyNames);
}

void HotkeyDialog::Impl::actionKindChanged(int index) {
    stopOnReleaseBox->setEnabled(index == 1);
}

bool HotkeyDialog::Impl::checksPass() {
    // A hotkey that no file would receive would be gone at the next start.
    if (!store.tableHasFile()) {
        prompts.message(
            QStringLiteral("No hotkey file is loaded that could keep the hotkey. Please create or "
                           "select a file first."));
        return false;
    }
    if (nameEdit->text().isEmpty()) {
        prompts.message(QStringLiteral("Please enter a name"));
        return false;
    }
    if (eventEdit->text().isEmpty()) {
        prompts.message(QStringLiteral("Please select an ingoing midi-event"));
        return false;
    }
    if (keysEdit->text() == kPlaceholder) {
        prompts.message(QStringLiteral("Please select an outgoing action"));
        return false;
    }
    // The hotkey file has no escape: refuse what it would corrupt or lose.
    for (const auto& [field, text] : {std::pair{QStringLiteral("The name"), nameEdit->text()},
                                      std::pair{QStringLiteral("The outgoing action"), keysEdit->text()}}) {
        if (const auto refusal = HotkeyTextRefusal(field, text)) {
            prompts.message(*refusal);
            return false;
        }
    }
    return true;
}

void HotkeyDialog::Impl::reportFailures() {
    // A device or a file that failed: the word does not wait for OK, so the
    // hotkeys go on firing while the user reads it; each one once per Apply.
    for (const QString& text : std::exchange(failures, {}))
        prompts.notice(text);
}

// Writes the hotkey into one row, then the device ticks, connects the ticked
// devices and saves; append makes that row first.
void HotkeyDialog::Impl::writeRow(std::size_t row, bool append) {
    store::HotkeyEntry entry;
    entry.name = nameEdit->text().toStdString();
    entry.event = eventEdit->text().toStdString();
    entry.keys = keysEdit->text().toStdString();
    entry.description = descriptionEdit->toPlainText().toStdString();
    const store::Action action = actionKindBox->currentIndex() != 1 ? store::Action::Once
                                 : stopOnReleaseBox->isChecked()    ? store::Action::HoldUntilRelease
                                                                    : store::Action::Hold;
    entry.action = store::StoredAction(action);
    DeviceTicks devices;
    for (int i = 0; i < deviceList->count(); ++i)
        devices.emplace_back(deviceName(deviceList->item(i)),
                             deviceList->item(i)->checkState() == Qt::Checked);
    WriteHotkey(store, append ? std::nullopt : std::optional<std::size_t>(row), std::move(entry), devices,
                failures);
}

QStringList HotkeyDialog::Impl::sequenceProblems() {
    return KeySequenceProblems(keyboard, keysEdit->text());
}

// A sequence that would misfire on stage is worth a word now; it is kept all the same.
void HotkeyDialog::Impl::warnAboutSequence(const QStringList& problems) {
    if (problems.isEmpty())
        return;
    prompts.message(QStringLiteral("The hotkey was saved, but its outgoing action \"%1\" will not be sent as "
                                   "written:\n%2")
                        .arg(keysEdit->text(), problems.join(QLatin1Char('\n'))));
}

bool HotkeyDialog::apply() {
    Impl& d = *impl_;
    auto& table = d.store.table();
    std::optional<std::size_t> target; // the row this Apply rewrites, nothing for a new one
    if (mode == DialogMode::AddAgain && table.size() > 0)
        target = table.size() - 1;
    else if (mode == DialogMode::Edit && editRow >= 0 && static_cast<std::size_t>(editRow) < table.size())
        target = static_cast<std::size_t>(editRow);
    const bool pass =
        d.checksPass() && ConfirmHotkey(d.store, d.eventEdit->text(), d.keysEdit->text(), target, d.prompts);
    if (pass) {
        const QStringList problems = d.sequenceProblems();
        bool wrote = true;
        if (mode == DialogMode::Add) {
            d.writeRow(table.size(), true);
            mode = DialogMode::AddAgain;
        } else if (mode == DialogMode::AddAgain) {
            // The row made by the first Apply is the last one; should it be gone, make it again.
            if (table.size() == 0)
                d.writeRow(0, true);
            else
                d.writeRow(table.size() - 1, false);
        } else if (mode == DialogMode::Edit && editRow >= 0 &&
                   static_cast<std::size_t>(editRow) < table.size()) {
            d.writeRow(static_cast<std::size_t>(editRow), false);
        } else {
            wrote = false;
        }
        if (wrote)
            d.warnAboutSequence(problems);
    }
    RunStoreStep(d.store, &store::HotkeyStore::Save, d.failures);
    d.reportFailures();
    return pass;
}

void HotkeyDialog::done(int result) {
    QDialog::done(result);
    // The device sync follows the main window's ticks again.
    impl_->store.setDialogSelection(std::nullopt);
    // Hotkeys fire again at once, not only at the main window's next device mount.
    impl_->midi.setSink(impl_->store.messageSink());
    if (impl_->mainWindow)
        impl_->mainWindow->setEnabled(true);
    Q_EMIT closed();
}

void HotkeyDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        impl_->onShown();
}

bool HotkeyDialog::eventFilter(QObject* watched, QEvent* event) {
    // Reaching the field by Tab clears the placeholder as a click does, and
    // leaving it empty by Tab puts it back, so that a field passed over is
    // still reported as missing.
    if (watched == impl_->keysEdit) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)
            impl_->keysClicked();
        if (event->type() == QEvent::FocusOut && impl_->keysEdit->text().isEmpty()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                impl_->keysEdit->setText(kPlaceholder);
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tonvarra::dialogs
