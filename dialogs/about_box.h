#pragma once

#include <QDialog>

class QLabel;

namespace tonvarra::dialogs {

// AboutBox: the About box with the program's icon, name and version, and the
// settings folder in use. It is not modal; closing only hides it, so the next
// "About" shows the same box again.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    // Adds the line "Settings: <folder>" under the name and version, selectable
    // so that it can be copied, and widens the box for it up to a limit.
    void showSettingsFolder(const QString& folder);

private:
    QLabel* settingsFolder_ = nullptr;
};

} // namespace tonvarra::dialogs
