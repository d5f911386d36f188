// The controls of the main window: toolbar, lists, info panel, status bar and
// menus, each named after its role so that tests find it by its object name.

#include "app/file_list_model.h"
#include "app/hotkey_list_model.h"
#include "app/main_window.h"
#include "dialogs/pictures.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace tonvarra::app {
namespace {

constexpr int kToolbarHeight = 40;
constexpr int kFilePanelWidth = 145;
constexpr int kInfoPanelWidth = 184;
constexpr int kStatusBarHeight = 27;

// A toolbar button that Return and Enter press as Space does, as a desktop's
// buttons do.
class ToolButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == 0) {
            animateClick();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

QToolButton* AddToolButton(QWidget* bar, QHBoxLayout* layout, const char* name, const QString& tip) {
    auto* button = new ToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(dialogs::ToolbarIcon(button->objectName()));
    button->setIconSize(QSize(32, 32));
    button->setFixedSize(kToolbarHeight, kToolbarHeight);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    layout->addWidget(button);
    return button;
}

QWidget* HeadedList(const QString& heading, QAbstractItemView* list) {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(heading, panel));
    layout->addWidget(list);
    return panel;
}

QLabel* StatusPanel(QStatusBar* bar, const char* name, const QString& text, int stretch) {
    auto* label = new QLabel(text, bar);
    label->setObjectName(QString::fromLatin1(name));
    label->setMinimumWidth(stretch == 0 ? 220 : 0);
    bar->addWidget(label, stretch);
    return label;
}

} // namespace

void MainWindow::buildLayout() {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tonvarra v.1.3"));
    setWindowIcon(dialogs::ProgramIcon());
    resize(1056, 607);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(central);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setFixedHeight(kToolbarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    struct Button {
        const char* name;
        const char* tip;
        void (MainWindow::*handler)();
    };
    // The left-hand group starts disabled; onActivated enables it.
    const Button left[] = {
        {"newFileButton", "New file", &MainWindow::newFile},
        {"deleteFileButton", "Delete file", &MainWindow::deleteFile},
        {"wizardButton", "New hotkey (wizard)", &MainWindow::newHotkeyWithWizard},
        {"newHotkeyButton", "New hotkey", &MainWindow::newHotkey},
        {"deleteHotkeyButton", "Delete hotkey", &MainWindow::deleteHotkey},
        {"editHotkeyButton", "Edit hotkey", &MainWindow::editHotkey},
        {"closeButton", "Close", &MainWindow::closeWindow},
    };
    for (const Button& b : left) {
        QToolButton* button = AddToolButton(bar, row, b.name, QString::fromLatin1(b.tip));
        button->setEnabled(false);
        if (b.handler != nullptr) {
            connect(button, &QToolButton::clicked, this, b.handler);
        }
    }
    row->addStretch(1);
    QToolButton* tray = AddToolButton(bar, row, "minimizeToTrayButton", QStringLiteral("Minimize to tray"));
    connect(tray, &QToolButton::clicked, this, &MainWindow::minimizeToTray);
    disableButton_ = AddToolButton(bar, row, "disableButton", QStringLiteral("Disable hotkeys"));
    connect(disableButton_, &QToolButton::clicked, this, &MainWindow::disableFiring);
    enableButton_ = AddToolButton(bar, row, "enableButton", QStringLiteral("Enable hotkeys"));
    connect(enableButton_, &QToolButton::clicked, this, &MainWindow::enableFiring);
    enableButton_->hide();
    column->addWidget(bar);

    fileList_ = new QListView;
    fileList_->setObjectName(QStringLiteral("fileList"));
    fileList_->setModel(fileModel_);
    fileList_->setSelectionMode(QAbstractItemView::SingleSelection);
    fileList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The sorting happens in the proxy only: the table, and so the file, keep their order.
    hotkeySorter_ = new QSortFilterProxyModel(this);
    hotkeySorter_->setObjectName(QStringLiteral("hotkeySorter"));
    hotkeySorter_->setSourceModel(hotkeyModel_);
    hotkeySorter_->setSortRole(HotkeyListModel::SortRole);
    hotkeySorter_->setSortCaseSensitivity(Qt::CaseInsensitive);
    hotkeySorter_->setSortLocaleAware(true);
    hotkeyList_ = new QTreeView;
    hotkeyList_->setObjectName(QStringLiteral("hotkeyList"));
    hotkeyList_->setModel(hotkeySorter_);
    hotkeyList_->setRootIsDecorated(false);
    hotkeyList_->setUniformRowHeights(true);
    hotkeyList_->setAllColumnsShowFocus(true);
    hotkeyList_->setSelectionMode(QAbstractItemView::SingleSelection);
    hotkeyList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    hotkeyList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* header = hotkeyList_->header();
    header->setObjectName(QStringLiteral("hotkeyListHeader"));
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // A third click on a column's header goes back to the file's order.
    header->setSortIndicatorClearable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    hotkeyList_->setSortingEnabled(true);
    for (auto [column, width] :
         {std::pair{HotkeyListModel::EnabledColumn, 40}, std::pair{HotkeyListModel::NameColumn, 180},
          std::pair{HotkeyListModel::EventColumn, 220}, std::pair{HotkeyListModel::BytesColumn, 90},
          std::pair{HotkeyListModel::KeysColumn, 130}}) {
        hotkeyList_->setColumnWidth(column, width);
    }
    // The bytes are in the event's tooltip; the header's menu shows them as a column.
    hotkeyList_->setColumnHidden(HotkeyListModel::BytesColumn, true);
    auto* showBytes = new QAction(QStringLiteral("Show bytes"), header);
    showBytes->setObjectName(QStringLiteral("showBytesAction"));
    showBytes->setCheckable(true);
    connect(showBytes, &QAction::toggled, this,
            [this](bool shown) { hotkeyList_->setColumnHidden(HotkeyListModel::BytesColumn, !shown); });
    header->addAction(showBytes);
    header->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* info = new QWidget;
    info->setObjectName(QStringLiteral("infoPanel"));
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(6, 2, 6, 2);
    infoColumn->addWidget(new QLabel(QStringLiteral("Info:"), info));
    for (auto [label, name] :
         {std::pair{&nameLabel_, "nameLabel"}, std::pair{&eventLabel_, "eventLabel"},
          std::pair{&actionLabel_, "actionLabel"}, std::pair{&noteLabel_, "noteLabel"}}) {
        *label = new QLabel(info);
        (*label)->setObjectName(QString::fromLatin1(name));
        (*label)->setWordWrap(true);
        (*label)->setTextFormat(Qt::PlainText);
        infoColumn->addWidget(*label);
    }
    infoColumn->addStretch(1);
    auto* keyboardOutput = new QLabel(services_.keyboardOutput, info);
    keyboardOutput->setObjectName(QStringLiteral("keyboardOutputLabel"));
    keyboardOutput->setWordWrap(true);
    keyboardOutput->setTextFormat(Qt::PlainText);
    keyboardOutput->setVisible(!services_.keyboardOutput.isEmpty());
    infoColumn->addWidget(keyboardOutput);
    schedulingLabel_ = new QLabel(info);
    schedulingLabel_->setObjectName(QStringLiteral("schedulingLabel"));
    schedulingLabel_->setWordWrap(true);
    schedulingLabel_->setTextFormat(Qt::PlainText);
    schedulingLabel_->setVisible(false);
    infoColumn->addWidget(schedulingLabel_);
    resetInfoLabels();

    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(HeadedList(QStringLiteral("File:"), fileList_));
    splitter->addWidget(HeadedList(QStringLiteral("Present:"), hotkeyList_));
    splitter->addWidget(info);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kFilePanelWidth, 1056 - kFilePanelWidth - kInfoPanelWidth, kInfoPanelWidth});
    column->addWidget(splitter, 1);
    setCentralWidget(central);

    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("statusBar"));
    status->setFixedHeight(kStatusBarHeight);
    status->setSizeGripEnabled(false);
    incomingPanel_ = StatusPanel(status, "incomingPanel", QStringLiteral("Incoming:"), 0);
    // Wide enough for the bytes in any font, so the words beside them do not jump.
    incomingPanel_->setMinimumWidth(std::max(
        incomingPanel_->minimumWidth(),
        incomingPanel_->fontMetrics().horizontalAdvance(QStringLiteral("Incoming: DD, DD, DD")) + 12));
    incomingWordsPanel_ = StatusPanel(status, "incomingWordsPanel", QString(), 0);
    devicePanel_ = StatusPanel(status, "devicePanel", QStringLiteral("Midi device: enabled"), 0);
    StatusPanel(status, "keyboardOutputPanel", services_.keyboardOutput, 0);
    restPanel_ = StatusPanel(status, "restPanel", QString(), 1);
    // The device news shares the free panel with the key lane's words.
    deviceNewsPanel_ = restPanel_;

    buildMenus();
    buildKeyboardUse();
}

void MainWindow::buildMenus() {
    struct Item {
        const char* name; // nullptr: a separator
        const char* caption;
        void (MainWindow::*handler)();
    };
    const auto addMenu = [this](const char* name, const char* title,
                                std::initializer_list<Item> items) -> QMenu* {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(title));
        menu->setObjectName(QString::fromLatin1(name));
        for (const Item& item : items) {
            if (item.name == nullptr) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromLatin1(item.caption));
            action->setObjectName(QString::fromLatin1(item.name));
            if (item.handler != nullptr) {
                connect(action, &QAction::triggered, this, item.handler);
            }
        }
        return menu;
    };
    menuBar()->setObjectName(QStringLiteral("menuBar"));
    addMenu("fileMenu", "File",
            {{"newFileAction", "New file", &MainWindow::newFile},
             {"deleteFileAction", "Delete file", &MainWindow::deleteFile},
             {"minimizeToTrayAction", "Minimize to tray", &MainWindow::minimizeToTray},
             {nullptr, nullptr, nullptr},
             {"closeAction", "Close", &MainWindow::closeWindow}});
    addMenu("hotkeyMenu", "Hotkey",
            {{"newHotkeyAction", "New hotkey", &MainWindow::newHotkey},
             {"deleteHotkeyAction", "Delete hotkey", &MainWindow::deleteHotkey},
             {"editHotkeyAction", "Edit hotkey", &MainWindow::editHotkey},
             {nullptr, nullptr, nullptr},
             {"newHotkeyWizardAction", "New hotkey (wizard)", &MainWindow::newHotkeyWithWizard}});
    QMenu* tools = addMenu("toolsMenu", "Tools", {{"stopAllAction", "Stop all", &MainWindow::disableFiring}});
    tools->addSeparator();
    startWithSessionAction_ = tools->addAction(QStringLiteral("Start with the desktop session"));
    startWithSessionAction_->setObjectName(QStringLiteral("startWithSessionAction"));
    startWithSessionAction_->setCheckable(true);
    startWithSessionAction_->setEnabled(services_.autostart.has_value());
    connect(startWithSessionAction_, &QAction::triggered, this, &MainWindow::setStartWithSession);
    // The entry may have been added or removed elsewhere since: the tick shows the file as it is now.
    const auto showAutostart = [this] {
        startWithSessionAction_->setChecked(services_.autostart && services_.autostart->enabled());
    };
    connect(tools, &QMenu::aboutToShow, this, showAutostart);
    showAutostart();
    addMenu(
        "helpMenu", "Help",
        {{"aboutAction", "About", &MainWindow::showAbout}, {"helpAction", "Help", &MainWindow::showHelp}});
    if (auto* help = findChild<QAction*>(QStringLiteral("helpAction"))) {
        help->setShortcut(QKeySequence::HelpContents); // F1
        help->setShortcutContext(Qt::ApplicationShortcut);
    }
}

} // namespace tonvarra::app
