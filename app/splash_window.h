#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;

namespace tonvarra::app {

// SplashWindow: the start-up splash window, which fades out after 2.8 seconds
// and then enables the main window.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    // Created hidden; the timers count from here.
    explicit SplashWindow(QWidget* mainWindow);

    // False until a fade-out has begun, then true.
    [[nodiscard]] bool fadingOut() const { return fadingOut_; }
    // The opacity, 255 (opaque) down to 0.
    [[nodiscard]] int alpha() const { return alpha_; }
    // Whether the window's opacity follows alpha() (from the first fade-out on).
    [[nodiscard]] bool blending() const { return blending_; }

    // The main window timer's tick (4 s): the main window comes up, the splash fades.
    void showMainWindow();
    // The fade-out timer's tick (2.8 s), and a close before it.
    void startFadeOut();
    // The fade timer's tick: one step of the fade-out.
    void fadeStep();

    // Once the splash window has closed, showing it again leaves it hidden: an
    // invisible window over the main window would still take its mouse clicks.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onClosing();

    QPointer<QWidget> mainWindow_;
    QTimer* mainWindowTimer_ = nullptr;
    QTimer* fadeOutTimer_ = nullptr;
    QTimer* fadeTimer_ = nullptr;
    bool fadingOut_ = false;
    int alpha_ = 255;
    bool blending_ = false;
    bool closedOnce_ = false;
};

} // namespace tonvarra::app
