#include "support/cut_texts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace tonvarra::test {
namespace {

// What a window manager's title bar spends besides the title (the program's
// dialogs reserve the same).
constexpr int kTitleBarExtras = 160;

QString Describe(const QWidget& widget, const QString& text) {
    return widget.objectName() + QStringLiteral(": ") + text;
}

} // namespace

QStringList CutTexts(const QWidget& window) {
    QStringList cut;
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    // The window's frame is the window manager's; a title as wide as the window is cut.
    if (QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()) + kTitleBarExtras > window.width()) {
        cut << Describe(window, window.windowTitle());
    }
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || widget->width() <= 0) {
            continue;
        }
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->wordWrap()) {
            text = label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            text = button->text();
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            text = combo->currentText();
        }
        if (!text.isEmpty() && widget->sizeHint().width() > widget->width()) {
            cut << Describe(*widget, text);
        }
    }
    return cut;
}

void SaveScreenshot(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("TONVARRA_SCREENSHOTS");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG");
}

} // namespace tonvarra::test
