#include "dialogs/window_prompts.h"

namespace tonvarra::dialogs {

WindowPrompts::Over::Over(WindowPrompts& owner, bool waits)
    : owner_(owner)
    , previous_(owner.shared_.parentWindow())
    , waits_(waits) {
    owner_.shared_.setParentWindow(&owner_.window_);
}

WindowPrompts::Over::~Over() {
    owner_.shared_.setParentWindow(previous_);
    if (waits_ && owner_.window_.isVisible()) {
        owner_.window_.raise();
        owner_.window_.activateWindow();
    }
}

void WindowPrompts::message(const QString& text, const QString& caption) {
    const Over over(*this, true);
    shared_.message(text, caption);
}

void WindowPrompts::information(const QString& text, const QString& caption) {
    const Over over(*this, true);
    shared_.information(text, caption);
}

void WindowPrompts::error(const QString& text) {
    const Over over(*this, true);
    shared_.error(text);
}

void WindowPrompts::notice(const QString& text, const QString& caption) {
    const Over over(*this, false);
    shared_.notice(text, caption);
}

std::optional<QString> WindowPrompts::input(const QString& caption, const QString& prompt,
                                            const QString& initial) {
    const Over over(*this, true);
    return shared_.input(caption, prompt, initial);
}

bool WindowPrompts::question(const QString& caption, const QString& text) {
    const Over over(*this, true);
    return shared_.question(caption, text);
}

} // namespace tonvarra::dialogs
