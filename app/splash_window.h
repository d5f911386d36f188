#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QTimer;

namespace tonvarra::app {

// SplashWindow: the start-up splash window, which fades out after 2.8 seconds
// and then enables the main window.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    // How the fade-out is drawn: through the window's opacity (X11), or by
    // painting the picture fainter over a transparent window, for platforms
    // whose windows have no opacity (Wayland).
    enum class Fade { WindowOpacity, Painted };
    // The fade this platform can draw.
    [[nodiscard]] static Fade PlatformFade();

    // Created hidden; the timers count from here.
    explicit SplashWindow(QWidget* mainWindow, Fade fade = PlatformFade());

    // False until a fade-out has begun, then true.
    [[nodiscard]] bool fadingOut() const { return fadingOut_; }
    // The opacity, 255 (opaque) down to 0.
    [[nodiscard]] int alpha() const { return alpha_; }
    // Whether the window's opacity follows alpha() (from the first fade-out on).
    [[nodiscard]] bool blending() const { return blending_; }
    [[nodiscard]] Fade fade() const { return fade_; }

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
    void showAlpha();

    QPointer<QWidget> mainWindow_;
    Fade fade_;
    QGraphicsOpacityEffect* pictureOpacity_ = nullptr; // the painted fade's
    QTimer* mainWindowTimer_ = nullptr;
    QTimer* fadeOutTimer_ = nullptr;
    QTimer* fadeTimer_ = nullptr;
    bool fadingOut_ = false;
    int alpha_ = 255;
    bool blending_ = false;
    bool closedOnce_ = false;
};

} // namespace tonvarra::app
