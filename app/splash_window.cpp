#include "app/splash_window.h"

#include "dialogs/pictures.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tonvarra::app {

namespace {

QTimer* MakeTimer(QWidget* owner, const char* name, int interval) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}

} // namespace

SplashWindow::SplashWindow(QWidget* mainWindow)
    // On top until it has faded: the main window, shown and activated at the
    // same moment, must not cover it while it stays disabled behind it.
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("splashWindow"));
    setWindowTitle(QStringLiteral("startup"));
    setFixedSize(335, 244);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("splashPicture"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(
        dialogs::SplashPicture().scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);

    mainWindowTimer_ = MakeTimer(this, "mainWindowTimer", 4000);
    fadeOutTimer_ = MakeTimer(this, "fadeOutTimer", 2800);
    fadeTimer_ = MakeTimer(this, "fadeTimer", 5);
    connect(mainWindowTimer_, &QTimer::timeout, this, &SplashWindow::showMainWindow);
    connect(fadeOutTimer_, &QTimer::timeout, this, &SplashWindow::startFadeOut);
    connect(fadeTimer_, &QTimer::timeout, this, &SplashWindow::fadeStep);
    mainWindowTimer_->start();
    fadeOutTimer_->start();
    fadeTimer_->start();
}

void SplashWindow::startFadeOut() {
    blending_ = true;
    alpha_ = 255;
    setWindowOpacity(1.0);
    fadingOut_ = true;
    fadeTimer_->start();
}

void SplashWindow::showMainWindow() {
    hide();
    if (mainWindow_) {
        mainWindow_->show();
        mainWindow_->raise();
        mainWindow_->setEnabled(true);
    }
    startFadeOut();
}

void SplashWindow::fadeStep() {
    if (!fadingOut_) {
        fadeTimer_->stop();
        return;
    }
    if (alpha_ == 0) {
        fadeTimer_->stop();
        close();
        return;
    }
    alpha_ = alpha_ <= 5 ? 0 : alpha_ - 5;
    setWindowOpacity(alpha_ / 255.0);
}

// A close before the fade-out fades the window out first.
void SplashWindow::closeEvent(QCloseEvent* event) {
    if (!fadingOut_) {
        startFadeOut();
        event->ignore();
        return;
    }
    event->accept();
    onClosing();
}

void SplashWindow::onClosing() {
    mainWindowTimer_->stop();
    fadeOutTimer_->stop();
    closedOnce_ = true;
    if (mainWindow_)
        mainWindow_->setEnabled(true);
}

void SplashWindow::setVisible(bool visible) {
    if (visible && closedOnce_)
        return;
    QWidget::setVisible(visible);
}

} // namespace tonvarra::app
