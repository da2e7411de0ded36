// Whether Qt will find a display for the windows, asked before the
// application exists: without one QApplication prints its own lines and
// aborts, and the editor ends silently with code 0 instead.
#pragma once

namespace tilvero {

// Follows Qt's choice of platform: QT_QPA_PLATFORM when set, otherwise
// Wayland (WAYLAND_DISPLAY, or a Wayland session) before X11 (DISPLAY). An
// X11 or Wayland candidate counts when its server takes a connection; any
// other platform Qt is asked for (offscreen, vnc, ...) is left to Qt.
bool displayAvailable();

}  // namespace tilvero
