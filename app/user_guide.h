#pragma once

// UserGuide: Help > "Help" and F1. The user part of the README, built into the
// program so that the guide always matches the version at hand, in a window
// of its own.

#include <QWidget>

namespace tonvarra::app {

class UserGuide : public QWidget {
    Q_OBJECT
public:
    explicit UserGuide(QWidget* parent = nullptr);

    // The guide's Markdown: the README between its user-guide marks.
    [[nodiscard]] static QString Markdown();
};

} // namespace tonvarra::app
