#include "dialogs/about_box.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace tonvarra::dialogs {
namespace {

int VisibleAboutBoxes() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += qobject_cast<AboutBox*>(w) && w->isVisible() ? 1 : 0;
    return count;
}

TEST(AboutBox, ShowsNameAndVersionWithoutBlockingAndOnlyOnce) {
    QWidget mainWindow;
    mainWindow.show();
    AboutBox box(&mainWindow);
    for (int i = 0; i < 2; ++i) {
        box.show();
        box.raise();
        box.activateWindow();
    }
    EXPECT_FALSE(box.isModal());
    EXPECT_EQ(VisibleAboutBoxes(), 1);
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("productName"))->text(), "Product Name: Tonvarra");
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("version"))->text(), "Version: 1.3");
    EXPECT_EQ(box.size(), QSize(240, 176));
}

TEST(AboutBox, EnterClosesItAndTheNextAboutShowsItAgain) {
    AboutBox box;
    box.show();
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_FALSE(box.isVisible());
    box.show();
    EXPECT_TRUE(box.isVisible());
}

TEST(AboutBox, ShowsTheSettingsFolderWholeOrShortenedInItsMiddle) {
    const QString shortFolder = QStringLiteral("/home/ann/.config/tonvarra");
    const QString longFolder =
        QStringLiteral("/media/ann/") + QString(200, QLatin1Char('x')) + QStringLiteral("/Settings");
    for (const QString& folder : {shortFolder, longFolder}) {
        SCOPED_TRACE(folder.toStdString());
        AboutBox box;
        box.showSettingsFolder(folder);
        box.show();
        const auto* line = box.findChild<QLabel*>(QStringLiteral("settingsFolder"));
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->toolTip(), folder);
        EXPECT_TRUE(line->text().startsWith(QStringLiteral("Settings: /")));
        EXPECT_TRUE(line->text().endsWith(folder.right(9)));
        if (folder == shortFolder) {
            EXPECT_EQ(line->text(), QStringLiteral("Settings: ") + folder);
        }
        // The line fits: the box grew for it, within its limit, and kept its panel's height.
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
        EXPECT_GE(box.width(), 240);
        EXPECT_LE(box.width(), 520);
        EXPECT_GT(box.height(), 176);
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("version"))->text(), "Version: 1.3");
    }
}

} // namespace
} // namespace tonvarra::dialogs
