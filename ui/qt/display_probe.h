// Whether Qt will find a display for the windows, asked before the
// application exists: without one QApplication prints its own lines and
// aborts, and the editor ends silently with code 0 instead.
#pragma once

namespace tilvero {

// Follows Qt's choice of platform: QT_QPA_PLATFORM when set, otherwise
// Wayland (WAYLAND_DISPLAY, or a Wayland session) before X11 (DISPLAY). An
// X11 or Wayland candidate counts when its server takes a connection; any
// other platform Qt is asked for (offscreen, vnc, ...) is left to Qt.
//
// The X11 connection stays open until the probe is released, once Qt has
// connected: an X server whose last client leaves resets itself, and a
// connection made meanwhile is refused, so the probe must not be the last.
class DisplayProbe {
public:
    DisplayProbe();
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    bool available() const { return available_; }
    void release();

private:
    bool available_ = false;
    void* x11_ = nullptr;  // xcb_connection_t, kept out of this header
};

}  // namespace tilvero
