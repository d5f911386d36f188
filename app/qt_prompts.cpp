#include "app/qt_prompts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>
#include <memory>

namespace tonvarra::app {
namespace {

QString CaptionOr(const QString& caption) {
    return caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
}

// What a title bar spends besides the title: the icon, three buttons and the
// margins, generously, since each window manager draws its own.
constexpr int kTitleBarExtras = 160;

} // namespace

void FitTitle(QDialog* dialog) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const int needed = QFontMetrics(font).horizontalAdvance(dialog->windowTitle()) + kTitleBarExtras;
    // Message boxes and input dialogs size themselves from their layouts, so
    // the width goes in as a spacer there.
    auto* spacer = new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
    } else if (auto* box = qobject_cast<QBoxLayout*>(dialog->layout())) {
        box->addItem(spacer);
    } else {
        // No layout yet (an input dialog makes its own when shown): a size set
        // now is kept, since a dialog only sizes itself when nobody has.
        delete spacer;
        const QSize hint = dialog->sizeHint();
        dialog->resize(std::max(hint.width(), needed), hint.height());
    }
}

void QtPrompts::message(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, CaptionOr(caption), text, QMessageBox::Ok, parentWindow());
    FitTitle(&box);
    box.exec();
}

void QtPrompts::information(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Information, CaptionOr(caption), text, QMessageBox::Ok, parentWindow());
    FitTitle(&box);
    box.exec();
}

void QtPrompts::error(const QString& text) {
    QMessageBox box(QMessageBox::Critical, CaptionOr({}), text, QMessageBox::Ok, parentWindow());
    FitTitle(&box);
    box.exec();
}

void QtPrompts::notice(const QString& text, const QString& caption) {
    const QString title = CaptionOr(caption);
    QPointer<QMessageBox>& box = notices_[title];
    if (!box) {
        box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parentWindow());
        box->setObjectName(QStringLiteral("noticeWindow"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        FitTitle(box);
    }
    box->setText(text);
    box->show();
    box->raise();
}

QMessageBox* QtPrompts::noticeWindow(const QString& caption) const {
    return notices_.value(CaptionOr(caption)).data();
}

QInputDialog* QtPrompts::makeInputDialog(QWidget* parent, const QString& caption, const QString& prompt,
                                         const QString& initial) {
    auto* dialog = new QInputDialog(parent);
    dialog->setWindowTitle(caption);
    dialog->setLabelText(prompt);
    dialog->setTextValue(initial);
    dialog->setInputMode(QInputDialog::TextInput);
    FitTitle(dialog);
    return dialog;
}

std::optional<QString> QtPrompts::input(const QString& caption, const QString& prompt,
                                        const QString& initial) {
    const std::unique_ptr<QInputDialog> dialog(makeInputDialog(parentWindow(), caption, prompt, initial));
    if (dialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog->textValue();
}

bool QtPrompts::question(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    parentWindow());
    box.setDefaultButton(QMessageBox::Ok);
    FitTitle(&box);
    return box.exec() == QMessageBox::Ok;
}

} // namespace tonvarra::app
