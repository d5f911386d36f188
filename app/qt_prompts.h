#pragma once

// QtPrompts: the program's Prompts, shown as Qt message boxes and a text prompt
// over the parent window.

#include "dialogs/prompts.h"

namespace tonvarra::app {

class QtPrompts : public dialogs::Prompts {
public:
    void message(const QString& text, const QString& caption = {}) override;
    void information(const QString& text, const QString& caption = {}) override;
    void error(const QString& text) override;
    void notice(const QString& text, const QString& caption = {}) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial) override;
    bool question(const QString& caption, const QString& text) override;
};

} // namespace tonvarra::app
