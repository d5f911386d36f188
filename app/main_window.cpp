#include "app/main_window.h"

#include "app/file_list_model.h"
#include "app/hotkey_list_model.h"
#include "app/splash_window.h"
#include "app/tray.h"
#include "app/user_guide.h"
#include "base/error.h"
#include "base/thread_priority.h"
#include "dialogs/about_box.h"
#include "dialogs/hotkey_assistant.h"
#include "dialogs/hotkey_dialog.h"
#include "dialogs/pictures.h"
#include "dialogs/prompts.h"
#include "engine/event_text.h"
#include "engine/event_words.h"
#include "keys/sendkeys.h"
#include "midi/midi_inputs.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QListView>
#include <QPalette>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace tonvarra::app {
namespace {

constexpr int kDeviceSyncMs = 1000;
// How long the status bar shows that a device came or went.
constexpr int kDeviceNewsMs = 4000;

} // namespace

MainWindow::MainWindow(Services services)
    : services_(std::move(services)) {
    if (!services_.trayAvailable) {
        services_.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    }
    setUp();
}

MainWindow::~MainWindow() {
    tearDown();
}

void MainWindow::setUp() {
    // The matcher holds the last event under its own lock, so it exists
    // before its sink can be installed.
    // The callbacks come from a delivery thread or the key lane's; the posts die with the window.
    engine::Matcher::Options options;
    options.dropped = [this] {
        QMetaObject::invokeMethod(
            this, [this] { showDropped(); }, Qt::QueuedConnection);
    };
    options.laneFailed = [this](std::string message) {
        QMetaObject::invokeMethod(
            this,
            [this, message = std::move(message)] { restPanel_->setText(QString::fromStdString(message)); },
            Qt::QueuedConnection);
    };
    matcher_ = std::make_unique<engine::Matcher>(
        services_.keyboard,
        [this](std::string message, std::string keys) {
            QMetaObject::invokeMethod(
                this,
                [this, message = std::move(message), keys = std::move(keys)] {
                    reportSendKeys(message, keys);
                },
                Qt::QueuedConnection);
        },
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { showIncoming(); }, Qt::QueuedConnection);
        },
        std::move(options));

    store_ = std::make_unique<store::HotkeyStore>(services_.settingsFolder, services_.midi);
    store_->table().addListener([this](const store::TableChange& change) {
        matcher_->Publish(store_->table().snapshot());
        // A whole new table (another file loaded, the current one deleted) ends a
        // running hold: its pad may start no hotkey any more.
        if (change.kind == store::TableChange::Kind::Reset) {
            matcher_->StopAll();
        }
    });
    matcher_->Publish(store_->table().snapshot());

    hotkeyModel_ = new HotkeyListModel(store_->table(), this);
    fileModel_ = new FileListModel(store_->hotkeyFiles(), this);
    buildLayout();
    tray_ = new Tray(dialogs::ProgramIcon(), services_.trayAvailable, this);
    connect(tray_, &Tray::showWindowClicked, this, &MainWindow::restoreFromTray);
    connect(tray_, &Tray::closeClicked, this, &MainWindow::closeWindow);
    connect(tray_, &Tray::doubleClicked, this, &MainWindow::restoreFromTray);
    connect(tray_, &Tray::clicked, this, &MainWindow::toggleFromTray);
    connect(tray_, &Tray::startClicked, this, &MainWindow::enableFiring);

    connect(hotkeyModel_, &HotkeyListModel::checkClicked, this,
            [this](int row, bool checked) { setHotkeyEnabled(static_cast<std::size_t>(row), checked); });
    connect(hotkeyList_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // A current row that is not selected (the focus entering the
                // list marks the first one so) is no pick.
                if (const auto row = hotkeyRow(current);
                    row && !syncingSelection_ && hotkeyList_->selectionModel()->isSelected(current)) {
                    showHotkey(*row);
                }
            });
    // A click on the row that is already selected shows it again, as after a
    // restore from the tray has reset the info panel.
    connect(hotkeyList_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (const auto row = hotkeyRow(index)) {
            showHotkey(*row);
        }
    });
    // The panel follows the list: an edit, a rename, a delete or another file
    // shows at once. The selection model has caught up by the time these arrive.
    connect(hotkeyModel_, &QAbstractItemModel::modelReset, this, &MainWindow::followInfoPanel);
    connect(hotkeyModel_, &QAbstractItemModel::dataChanged, this, &MainWindow::followInfoPanel);
    connect(hotkeyList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::followInfoPanel);
    // Every load clears the file list's selection and leaves only its current
    // row, so any pick of a row, the current file's included, and every arrow
    // key arrive here as a newly selected row.
    connect(fileList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!syncingSelection_ && !selected.indexes().isEmpty()) {
                    selectFile(static_cast<std::size_t>(selected.indexes().first().row()));
                }
            });

    store_->deviceNames() = services_.midi.names();
    const midi::MessageSink sink = matcher_->sink();
    store_->setMessageSink(sink);
    services_.midi.setSink(sink);
    store_->Load();
    reportLoadProblems();

    deviceNewsTimer_ = new QTimer(this);
    deviceNewsTimer_->setSingleShot(true);
    deviceNewsTimer_->setInterval(kDeviceNewsMs);
    connect(deviceNewsTimer_, &QTimer::timeout, deviceNewsPanel_, &QLabel::clear);
    services_.midi.setDeviceEventSink(
        midi::DeviceEventSink::bind<&DeviceEventPost::OnDeviceEvent>(&deviceEventPost_));

    deviceSyncTimer_ = new QTimer(this);
    deviceSyncTimer_->setObjectName(QStringLiteral("deviceSyncTimer"));
    deviceSyncTimer_->setInterval(kDeviceSyncMs);
    connect(deviceSyncTimer_, &QTimer::timeout, this, &MainWindow::syncDevices);
    deviceSyncTimer_->start();
    refreshScheduling();
}

void MainWindow::tearDown() {
    stopDeliveries();
    matcher_->StopAll();
    // The store goes before the child widgets; the list's last layout while it
    // hides must find no rows of it.
    hotkeySorter_->setSourceModel(nullptr);
}

void MainWindow::setWindows(SplashWindow* splash, dialogs::HotkeyDialog* hotkeyDialog,
                            dialogs::HotkeyAssistant* assistant, dialogs::AboutBox* about) {
    splash_ = splash;
    hotkeyDialog_ = hotkeyDialog;
    assistant_ = assistant;
    about_ = about;
    if (hotkeyDialog != nullptr) {
        connect(hotkeyDialog, &dialogs::HotkeyDialog::closed, this, &MainWindow::resumeDeviceSync);
    }
    if (assistant != nullptr) {
        connect(assistant, &QDialog::finished, this, &MainWindow::resumeDeviceSync);
    }
}

void MainWindow::pauseDeviceSync() {
    deviceSyncTimer_->stop();
}

void MainWindow::resumeDeviceSync() {
    if (!deliveriesStopped_ && !closing_) {
        deviceSyncTimer_->start();
    }
}

void MainWindow::stopDeliveries() {
    deliveriesStopped_ = true;
    if (deviceSyncTimer_ != nullptr) {
        deviceSyncTimer_->stop();
    }
    services_.midi.setSink({});
    services_.midi.setDeviceEventSink({});
    for (const std::string& name : services_.midi.names()) {
        try {
            services_.midi.close(name);
        } catch (const Error&) {
            // Only a close from inside a delivery fails, and this is the GUI thread.
        }
    }
}

std::optional<std::size_t> MainWindow::selectedHotkey() const {
    const QModelIndex current = hotkeyList_->selectionModel()->currentIndex();
    if (!current.isValid() || !hotkeyList_->selectionModel()->isSelected(current)) {
        return std::nullopt;
    }
    return hotkeyRow(current);
}

std::optional<std::size_t> MainWindow::hotkeyRow(const QModelIndex& viewIndex) const {
    if (!viewIndex.isValid()) {
        return std::nullopt;
    }
    const QModelIndex source = hotkeySorter_->mapToSource(viewIndex);
    if (!source.isValid()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(source.row());
}

QModelIndex MainWindow::hotkeyViewIndex(std::size_t row) const {
    return hotkeySorter_->mapFromSource(hotkeyModel_->index(static_cast<int>(row), 0));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A spontaneous show is the window manager's restore of a minimized
    // window; onShown belongs to the change from hidden to shown.
    if (!event->spontaneous()) {
        onShown();
    }
}

void MainWindow::onShown() {
    resetInfoLabels();
    // The splash window enables this one again as it goes; a minimized start
    // shows none.
    if (!startingMinimized_) {
        setEnabled(false);
        lower();
        if (splash_) {
            splash_->show();
            splash_->raise();
        }
    }
    connectEnabledDevices();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        onActivated();
    }
    // Enabled again (the splash window or a dialog closed, a restore from the
    // tray): the window comes to the front, also where no window manager
    // would activate it.
    if (event->type() == QEvent::EnabledChange && isEnabled() && isVisible() && !isActiveWindow()) {
        activateWindow();
    }
    // Disabling took the focus away; the keyboard goes on in the hotkey list
    // (without picking a hotkey, so the info panel stays as it is).
    if (event->type() == QEvent::EnabledChange && isEnabled() && hotkeyList_ != nullptr &&
        (focusWidget() == nullptr || !focusWidget()->isEnabled())) {
        hotkeyList_->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void MainWindow::onActivated() {
    for (const char* name : {"newHotkeyButton", "editHotkeyButton", "newFileButton", "deleteFileButton",
                             "closeButton", "deleteHotkeyButton", "wizardButton"}) {
        if (auto* button = findChild<QToolButton*>(QString::fromLatin1(name))) {
            button->setEnabled(true);
        }
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    QMainWindow::closeEvent(event);
    // A quit that arrives while the window is already closing (a signal, a
    // logout) finds the work done.
    if (closing_) {
        return;
    }
    closing_ = true;
    onClosing();
    Q_EMIT closed();
}

void MainWindow::onClosing() {
    try {
        store_->Save();
    } catch (const Error& e) {
        services_.prompts.error(QString::fromStdString(e.what()));
    }
    // Nothing stays pressed once the program has gone.
    matcher_->StopAll();
    tray_->hide();
    for (QWidget* window :
         {static_cast<QWidget*>(splash_.data()), static_cast<QWidget*>(hotkeyDialog_.data()),
          static_cast<QWidget*>(assistant_.data()), static_cast<QWidget*>(about_.data()),
          static_cast<QWidget*>(userGuide_.data())}) {
        if (window != nullptr) {
            window->hide();
        }
    }
}

void MainWindow::syncDevices() {
    // The store reports a device that keeps failing only once.
    try {
        store_->SyncDevices();
    } catch (const Error& e) {
        reportMidiError(e.what());
    }
    refreshScheduling();
}

void MainWindow::refreshScheduling() {
    // The threads note their priority as they start, the drivers' ones too when
    // a driver is made again; rtkit is asked once for each that was refused.
    if (base::RaisedThreadsVersion() == schedulingSeen_) {
        return;
    }
    if (services_.askForRealTime) {
        services_.askForRealTime();
    }
    schedulingSeen_ = base::RaisedThreadsVersion();
    const QString line = QString::fromStdString(base::SchedulingSummary(base::RaisedThreads()));
    schedulingLabel_->setText(line);
    schedulingLabel_->setVisible(!line.isEmpty());
    schedulingLabel_->setToolTip(
        line.startsWith(QStringLiteral("Real-time priority: on"))
            ? QString()
            : QStringLiteral("Keys still go out, only later while the machine is busy. The limits of the "
                             "\"audio\" group, or the rtkit daemon, allow real-time priority."));
}

void MainWindow::DeviceEventPost::OnDeviceEvent(const midi::DeviceEvent& event) {
    // A driver's thread: the window, and everything the store does, belong to the GUI thread.
    QMetaObject::invokeMethod(
        window, [window = window, event] { window->onDeviceEvent(event); }, Qt::QueuedConnection);
}

void MainWindow::onDeviceEvent(const midi::DeviceEvent& event) {
    const store::DeviceNews news = store_->OnDeviceEvent(event);
    QString text = QString::fromStdString(news.status);
    if (!news.error.empty()) {
        text += QStringLiteral(" - ") + QString::fromStdString(news.error);
    }
    deviceNewsPanel_->setText(text);
    deviceNewsTimer_->start();
    // And in the log, for whoever looks after the show.
    qInfo("%s", qUtf8Printable(text));
}

void MainWindow::connectEnabledDevices() {
    try {
        store_->ConnectEnabledDevices();
    } catch (const Error& e) {
        reportMidiError(e.what());
    }
}

void MainWindow::reportMidiError(const std::string& text) {
    services_.prompts.notice(QString::fromStdString(text));
}

void MainWindow::showIncoming() {
    const std::string text = matcher_->TakeIncomingText();
    incomingPanel_->setText(QString::fromStdString(text));
    // The text ends in the event's bytes, "Incoming: 90, 3C, 64".
    const std::string_view bytes =
        text.size() >= engine::EventText::kLength
            ? std::string_view(text).substr(text.size() - engine::EventText::kLength)
            : std::string_view();
    incomingWordsPanel_->setText(QString::fromStdString(
        bytes.empty() || text == "Incoming:" ? std::string() : engine::StoredEventWords(bytes)));
}

// The SendKeys message with a second line that says which hotkey sent the
// sequence; the first hotkey of the file with those keys is named.
void MainWindow::reportSendKeys(const std::string& message, const std::string& keys) {
    QString text = QString::fromStdString(message);
    if (!keys.empty()) {
        QString name;
        for (std::size_t r = 0; r < store_->table().size(); ++r) {
            if (store_->table().row(r).keys == keys) {
                name = QString::fromStdString(store_->table().row(r).name);
                break;
            }
        }
        const QString sequence = QString::fromStdString(keys);
        text += QLatin1Char('\n') + (name.isEmpty()
                                         ? QStringLiteral("Keys: %1").arg(sequence)
                                         : QStringLiteral("Hotkey \"%1\", keys: %2").arg(name, sequence));
    }
    services_.prompts.notice(text, QLatin1StringView(keys::kSendKeysCaption));
}

void MainWindow::showDropped() {
    const std::uint64_t dropped = matcher_->TakeDropped();
    restPanel_->setText(dropped == 1 ? QStringLiteral("1 key sequence dropped: typing could not keep up")
                                     : QStringLiteral("%1 key sequences dropped: typing could not keep up")
                                           .arg(static_cast<qulonglong>(dropped)));
}

void MainWindow::showFiringState(bool enabled) {
    disableButton_->setVisible(enabled);
    enableButton_->setVisible(!enabled);
    devicePanel_->setText(enabled ? QStringLiteral("Midi device: enabled")
                                  : QStringLiteral("Midi device: disabled"));
    QPalette palette = devicePanel_->parentWidget()->palette();
    if (!enabled) {
        palette.setColor(QPalette::WindowText, Qt::red);
    }
    devicePanel_->setPalette(palette);
}

void MainWindow::disableFiring() {
    matcher_->SetFiringEnabled(false);
    // A disabled program must not keep typing: the repeat stops, held keys go up.
    matcher_->StopAll();
    showFiringState(false);
}

void MainWindow::enableFiring() {
    matcher_->SetFiringEnabled(true);
    showFiringState(true);
}

void MainWindow::minimizeToTray() {
    if (!tray_->available()) {
        // Without a tray the icon could never bring the window back.
        showMinimized();
        return;
    }
    hide();
    tray_->show();
}

// On Linux a hidden window has no taskbar entry and a shown one has, so the
// restore leaves the taskbar entry to the window manager.
void MainWindow::restoreFromTray() {
    show();
    if (isMinimized()) {
        showNormal();
    }
    tray_->hide();
    setEnabled(true);
}

void MainWindow::toggleFromTray() {
    if (isHidden() || isMinimized()) {
        restoreFromTray();
    } else {
        minimizeToTray();
    }
}

void MainWindow::startMinimized() {
    startingMinimized_ = true;
    if (tray_->available()) {
        // The window stays hidden, so what its first show does is done here.
        resetInfoLabels();
        connectEnabledDevices();
        tray_->show();
    } else {
        showMinimized();
    }
    startingMinimized_ = false;
}

void MainWindow::bringToFront() {
    if (isHidden()) {
        restoreFromTray();
    } else if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void MainWindow::showAbout() {
    if (about_) {
        about_->show();
        about_->raise();
        about_->activateWindow();
    }
}

void MainWindow::showHelp() {
    if (!userGuide_) {
        userGuide_ = new UserGuide(this);
    }
    userGuide_->show();
    userGuide_->raise();
    userGuide_->activateWindow();
}

void MainWindow::setStartWithSession(bool start) {
    if (!services_.autostart) {
        return;
    }
    try {
        services_.autostart->setEnabled(start);
    } catch (const Error& e) {
        services_.prompts.error(QString::fromStdString(e.what()));
    }
    startWithSessionAction_->setChecked(services_.autostart->enabled());
}

void MainWindow::resetInfoLabels() {
    nameLabel_->setText(QStringLiteral("Name: ..."));
    eventLabel_->setText(QStringLiteral("Midi event: ..."));
    actionLabel_->setText(QStringLiteral("Outgoing action: ..."));
    noteLabel_->clear();
    noteLabel_->hide();
}

void MainWindow::followInfoPanel() {
    if (const std::optional<std::size_t> row = selectedHotkey()) {
        showHotkey(*row);
    } else {
        resetInfoLabels();
    }
}

} // namespace tonvarra::app
