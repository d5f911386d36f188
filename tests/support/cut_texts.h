#pragma once

// CutTexts: the texts of a window that do not fit where they are shown, for
// the checks that nothing is cut at any scale and with any font.

#include <QStringList>

class QWidget;

namespace tonvarra::test {

// Each visible label, button, check box and combo box of `window` whose text is
// wider than the control, and the window's title when the window is too narrow
// for a title bar to show it whole; "objectName: text" for each.
[[nodiscard]] QStringList CutTexts(const QWidget& window);

// Saves a picture of the window as NAME.png in the folder that
// TONVARRA_SCREENSHOTS names; does nothing without it.
void SaveScreenshot(QWidget& window, const QString& name);

} // namespace tonvarra::test
