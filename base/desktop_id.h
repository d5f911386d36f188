#pragma once

namespace tonvarra {

// The program's name towards the desktop: its menu entry, icon, AppStream
// metadata and autostart entry are named after it, and the window carries it so
// that Wayland shells find the menu entry. packaging/ uses the same name.
inline constexpr char kDesktopId[] = "io.github.tonvarra.Tonvarra";

} // namespace tonvarra
