#include "app/tray.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace tonvarra::app {

Tray::Tray(const QIcon& icon, std::function<bool()> available, QObject* parent)
    : QObject(parent)
    , available_(std::move(available))
    , menu_(new QMenu)
    , icon_(new QSystemTrayIcon(icon, this)) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    QAction* show = menu_->addAction(QStringLiteral("Show window"));
    show->setObjectName(QStringLiteral("showWindowAction"));
    QAction* start = menu_->addAction(QStringLiteral("Start"));
    start->setObjectName(QStringLiteral("startAction"));
    menu_->addSeparator();
    QAction* close = menu_->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("trayCloseAction"));
    connect(show, &QAction::triggered, this, &Tray::showWindowClicked);
    connect(start, &QAction::triggered, this, &Tray::startClicked);
    connect(close, &QAction::triggered, this, &Tray::closeClicked);

    icon_->setObjectName(QStringLiteral("trayIcon"));
    icon_->setToolTip(QStringLiteral("Tonvarra"));
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            Q_EMIT doubleClicked();
        }
    });
}

// The menu has no parent widget, so it is freed here.
Tray::~Tray() {
    delete menu_;
}

void Tray::show() {
    icon_->show();
}
void Tray::hide() {
    icon_->hide();
}
bool Tray::isVisible() const {
    return icon_->isVisible();
}

} // namespace tonvarra::app
