#pragma once

// WindowPrompts: the program's Prompts as one window uses them. Every box is
// shown over that window, and the window is raised and activated again when a
// box that waited for the user closes, so a dialog never ends up behind the
// (disabled) main window, looking frozen.

#include "dialogs/prompts.h"

namespace tonvarra::dialogs {

class WindowPrompts final : public Prompts {
public:
    WindowPrompts(Prompts& shared, QWidget& window)
        : shared_(shared)
        , window_(window) {}

    void message(const QString& text, const QString& caption = {}) override;
    void information(const QString& text, const QString& caption = {}) override;
    void error(const QString& text) override;
    void notice(const QString& text, const QString& caption = {}) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial) override;
    bool question(const QString& caption, const QString& text) override;

private:
    // For one box: the window as the shared prompts' parent, the old parent back
    // afterwards, and the window on top again once a waiting box has closed.
    class Over {
    public:
        Over(WindowPrompts& owner, bool waits);
        ~Over();
        Over(const Over&) = delete;
        Over& operator=(const Over&) = delete;

    private:
        WindowPrompts& owner_;
        QPointer<QWidget> previous_;
        bool waits_;
    };

    Prompts& shared_;
    QWidget& window_;
};

} // namespace tonvarra::dialogs
