#pragma once

#include <QDialog>

namespace tonvarra::dialogs {

// AboutBox: the About box with the program's icon, name and version. It is not
// modal; closing only hides it, so the next "About" shows the same box again.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
};

} // namespace tonvarra::dialogs
