#include "dialogs/about_box.h"

#include "support/cut_texts.h"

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
    // The designed size, grown where the font needs more: the name is never cut.
    EXPECT_EQ(box.size().expandedTo(QSize(240, 176)), box.size());
    EXPECT_TRUE(test::CutTexts(box).isEmpty()) << test::CutTexts(box).join(", ").toStdString();
}

TEST(AboutBox, EnterClosesItAndTheNextAboutShowsItAgain) {
    AboutBox box;
    box.show();
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_FALSE(box.isVisible());
    box.show();
    EXPECT_TRUE(box.isVisible());
}

} // namespace
} // namespace tonvarra::dialogs
