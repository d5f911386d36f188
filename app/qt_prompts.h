#pragma once

// QtPrompts: the program's Prompts, shown as Qt message boxes and a text prompt
// over the parent window.

#include "dialogs/prompts.h"

#include <QMap>
#include <QPointer>

class QDialog;
class QInputDialog;
class QMessageBox;

namespace tonvarra::app {

class QtPrompts : public dialogs::Prompts {
public:
    void message(const QString& text, const QString& caption = {}) override;
    void information(const QString& text, const QString& caption = {}) override;
    void error(const QString& text) override;
    // One window per caption at a time: a new notice replaces the text of the
    // one still open instead of stacking another window on it.
    void notice(const QString& text, const QString& caption = {}) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial) override;
    bool question(const QString& caption, const QString& text) override;

    // The windows as input() and notice() show them, for the checks that
    // nothing in them is cut.
    [[nodiscard]] static QInputDialog* makeInputDialog(QWidget* parent, const QString& caption,
                                                       const QString& prompt, const QString& initial);
    [[nodiscard]] QMessageBox* noticeWindow(const QString& caption) const;

private:
    QMap<QString, QPointer<QMessageBox>> notices_;
};

// Widens a dialog so that a window manager's title bar has room for its whole
// title beside the usual buttons.
void FitTitle(QDialog* dialog);

} // namespace tonvarra::app
