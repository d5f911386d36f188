// The keyboard use of the main window: menu mnemonics, the standard shortcuts,
// the keys of the hotkey list and the double click that edits.

#include "app/main_window.h"

#include "app/hotkey_list_model.h"

#include <QAction>
#include <QFocusEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTreeView>

namespace tonvarra::app {
namespace {

// Gives each entry of a menu without a mnemonic the first letter of one of its
// words that no other entry uses, else any free letter, as KDE's accelerator
// manager does, so that entries added later get one too.
void AddMnemonics(QMenu* menu) {
    QSet<QChar> used;
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions) {
        const QString text = action->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < text.size()) {
            used.insert(text.at(amp + 1).toLower());
        }
    }
    for (QAction* action : actions) {
        QString text = action->text();
        if (action->isSeparator() || text.isEmpty() || text.contains(QLatin1Char('&'))) {
            continue;
        }
        QList<qsizetype> candidates;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isLetter() && (i == 0 || text.at(i - 1) == QLatin1Char(' '))) {
                candidates.append(i);
            }
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isLetterOrNumber()) {
                candidates.append(i);
            }
        }
        for (const qsizetype i : candidates) {
            if (!used.contains(text.at(i).toLower())) {
                used.insert(text.at(i).toLower());
                text.insert(i, QLatin1Char('&'));
                action->setText(text);
                break;
            }
        }
    }
}

} // namespace

void MainWindow::buildKeyboardUse() {
    // "Hotkey" and "Help" both begin with H; Help keeps the letter every
    // desktop gives it.
    const std::pair<const char*, const char*> titles[] = {
        {"fileMenu", "&File"}, {"hotkeyMenu", "Hot&key"}, {"toolsMenu", "&Tools"}, {"helpMenu", "&Help"}};
    for (const auto& [name, title] : titles) {
        if (auto* menu = menuBar()->findChild<QMenu*>(QString::fromLatin1(name))) {
            menu->setTitle(QString::fromLatin1(title));
        }
    }
    for (QMenu* menu : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        AddMnemonics(menu);
    }

    // "Stop all" takes Pause: one key, where an input method's Ctrl+Space
    // switch would swallow the other choice before the program sees it.
    const std::pair<const char*, QList<QKeySequence>> shortcuts[] = {
        {"newHotkeyAction", {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {"newFileAction", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)}},
        {"deleteHotkeyAction", {QKeySequence(Qt::Key_Delete)}},
        {"editHotkeyAction", {QKeySequence(Qt::Key_F2)}},
        {"closeAction", {QKeySequence(Qt::CTRL | Qt::Key_Q)}},
        {"stopAllAction", {QKeySequence(Qt::Key_Pause)}},
    };
    // F1 is the Help action's own, for every window of the program.
    for (const auto& [name, keys] : shortcuts) {
        if (auto* action = findChild<QAction*>(QString::fromLatin1(name))) {
            action->setShortcuts(keys);
            action->setShortcutContext(Qt::WindowShortcut);
        }
    }

    // Return and Enter edit the hotkey only in the list: elsewhere they press
    // the focused button.
    auto* editByReturn = new QAction(hotkeyList_);
    editByReturn->setObjectName(QStringLiteral("editByReturnAction"));
    editByReturn->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    editByReturn->setShortcutContext(Qt::WidgetShortcut);
    hotkeyList_->addAction(editByReturn);
    connect(editByReturn, &QAction::triggered, this, &MainWindow::editHotkey);
    hotkeyList_->installEventFilter(this);
    // The hotkeys are what the window is about: the keyboard starts there.
    hotkeyList_->setFocus();
    // A double click in the on/off column only ticks and unticks the hotkey.
    connect(hotkeyList_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.column() != HotkeyListModel::EnabledColumn) {
            editHotkey();
        }
    });

    // F10 opens the menu bar, as in GNOME and KDE programs.
    auto* openMenus = new QAction(this);
    openMenus->setObjectName(QStringLiteral("openMenusAction"));
    openMenus->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(openMenus);
    connect(openMenus, &QAction::triggered, this, [this] {
        if (!menuBar()->actions().isEmpty()) {
            menuBar()->setActiveAction(menuBar()->actions().first());
        }
    });
}

// A hotkey list reached by Tab selects its current row (the first at first),
// so that Return, F2 and Delete have a hotkey to act on at once.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto reason =
        event->type() == QEvent::FocusIn ? static_cast<QFocusEvent*>(event)->reason() : Qt::NoFocusReason;
    // Only for Tab: a click picks a row itself, and the window's start and
    // its return to the front must leave the info panel as it is.
    if (watched == hotkeyList_ && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
        !hotkeyList_->selectionModel()->hasSelection() && hotkeySorter_->rowCount() > 0) {
        const QModelIndex current = hotkeyList_->currentIndex();
        hotkeyList_->setCurrentIndex(current.isValid() ? current : hotkeySorter_->index(0, 0));
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tonvarra::app
