// Bringing one of the editor's windows to the front before a popup opens
// over it, so that a window manager's restacking cannot come after the popup.
#pragma once

class QWidget;

namespace tilvero {

// Raises the window unless no other window covers it already, and under X11
// waits (briefly) until a window manager has carried the raise out: it
// restacks the frame itself, later, and would put it over a popup opened
// meanwhile. Activates the window unless it is active.
void bringToFront(QWidget* window);

}  // namespace tilvero
