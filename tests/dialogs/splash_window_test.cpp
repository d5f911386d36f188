#include "app/splash_window.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace tonvarra::test {
namespace {

class SplashWindow : public ::testing::Test {
protected:
    SplashWindow() {
        mainWindow.setEnabled(false);
        splash.show();
    }

    // Ticks the fade timer by hand until the window closes; the number of ticks that lowered the opacity.
    int FadeToClose() {
        int steps = 0;
        for (int guard = 0; guard < 1000 && splash.isVisible(); ++guard) {
            const int before = splash.alpha();
            splash.fadeStep();
            if (splash.alpha() < before)
                ++steps;
        }
        return steps;
    }

    QWidget mainWindow;
    app::SplashWindow splash{&mainWindow};
};

TEST_F(SplashWindow, FadeTakes51StepsThenOneTickClosesAndEnablesTheMainWindow) {
    splash.startFadeOut();
    EXPECT_TRUE(splash.fadingOut());
    EXPECT_TRUE(splash.blending());

    for (int i = 0; i < 51; ++i)
        splash.fadeStep();
    EXPECT_EQ(splash.alpha(), 0);
    EXPECT_TRUE(splash.isVisible()) << "the close comes one tick after the opacity reached 0";
    EXPECT_FALSE(mainWindow.isEnabled());

    splash.fadeStep();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_FALSE(splash.findChild<QTimer*>(QStringLiteral("mainWindowTimer"))->isActive());
    EXPECT_FALSE(splash.findChild<QTimer*>(QStringLiteral("fadeOutTimer"))->isActive());
    EXPECT_FALSE(splash.findChild<QTimer*>(QStringLiteral("fadeTimer"))->isActive());
}

TEST_F(SplashWindow, CloseRequestBeforeTheFadeStartsTheFadeInstead) {
    EXPECT_FALSE(splash.close());
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.fadingOut());
    EXPECT_EQ(splash.alpha(), 255);

    EXPECT_EQ(FadeToClose(), 51);
    EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(SplashWindow, FadeTickBeforeAnyFadeOnlyStopsTheFadeTimer) {
    splash.fadeStep();
    EXPECT_FALSE(splash.findChild<QTimer*>(QStringLiteral("fadeTimer"))->isActive());
    EXPECT_EQ(splash.alpha(), 255);
    EXPECT_TRUE(splash.isVisible());
}

TEST_F(SplashWindow, MainWindowTimerShowsAndEnablesTheMainWindowAndFadesTheHiddenSplashFromTheTop) {
    splash.startFadeOut();
    for (int i = 0; i < 10; ++i)
        splash.fadeStep();
    splash.showMainWindow();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(splash.alpha(), 255);
    EXPECT_TRUE(splash.findChild<QTimer*>(QStringLiteral("fadeTimer"))->isActive());
}

TEST_F(SplashWindow, ShowingItAgainAfterItClosedLeavesItInvisibleWithTimersOff) {
    splash.startFadeOut();
    FadeToClose();
    mainWindow.setEnabled(false);

    splash.show();
    splash.raise();
    EXPECT_FALSE(splash.isVisible());
    for (const char* name : {"mainWindowTimer", "fadeOutTimer", "fadeTimer"})
        EXPECT_FALSE(splash.findChild<QTimer*>(QString::fromLatin1(name))->isActive()) << name;
}

// Qt's warnings while the object lives.
class WarningsSeen {
public:
    WarningsSeen() {
        seen().clear();
        previous_ =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg && type != QtInfoMsg)
                    seen().push_back(text.toStdString());
            });
    }
    ~WarningsSeen() { qInstallMessageHandler(previous_); }
    static std::vector<std::string>& seen() {
        static std::vector<std::string> warnings;
        return warnings;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

// The offscreen platform of the tests has no window opacity, as Wayland has none.
TEST(SplashWindowPainted, FadesThePictureAndLeavesTheWindowOpacityAlone) {
    QWidget mainWindow;
    mainWindow.setEnabled(false);
    const WarningsSeen warnings;
    app::SplashWindow splash(&mainWindow);
    ASSERT_EQ(splash.fade(), app::SplashWindow::Fade::Painted);
    splash.show();
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(
        splash.findChild<QLabel*>(QStringLiteral("splashPicture"))->graphicsEffect());
    ASSERT_NE(effect, nullptr);

    splash.startFadeOut();
    for (int i = 0; i < 25; ++i)
        splash.fadeStep();
    EXPECT_EQ(splash.alpha(), 130);
    EXPECT_DOUBLE_EQ(effect->opacity(), 130 / 255.0);
    for (int i = 0; i < 26; ++i)
        splash.fadeStep();
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.0);
    EXPECT_TRUE(splash.isVisible());
    splash.fadeStep();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());

    EXPECT_DOUBLE_EQ(splash.windowOpacity(), 1.0);
    EXPECT_TRUE(splash.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(WarningsSeen::seen().empty()) << WarningsSeen::seen().front();
}

} // namespace
} // namespace tonvarra::test
