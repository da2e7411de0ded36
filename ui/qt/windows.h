// The editor's two top-level windows. A close request is not acted on here:
// it goes to the editor, which quits (main window) or hides the window (map).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace tilvero {

// Title bar with system menu, minimise and close; no maximise, no sizing.
Qt::WindowFlags editorWindowFlags();

// Whether the compositor, not the window manager, places and sizes the
// windows (Wayland).
bool onWayland();

// A Wayland compositor may maximise, fullscreen or tile a window whatever its
// size hints say, and ends a client whose maximised or fullscreen surface
// then has another size; Qt's Wayland plugin before Qt 6.8 holds a
// compositor's size to the window's minimum and maximum. The hints tell the
// compositor that the windows are fixed-size (no maximise, no sizing where it
// honours that), but while such a plugin handles a compositor's request the
// limits are lifted, so that a size it asks for is taken: the controls keep
// their place in the top-left corner. Back in the normal state the window has
// its own size again. The limits are lifted in Qt's own record of them alone,
// where its private headers are at hand: changed through QWindow they go to
// the compositor, each change with a commit of the surface, for every queued
// call (a pointer motion's redraw too). Does nothing off Wayland.
class CompositorSizes : public QObject {
    Q_OBJECT
public:
    static CompositorSizes& instance();
    void follow(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release(QWidget* window);
    void hold(QWidget* window);
    std::vector<QPointer<QWidget>> windows_;
    bool installed_ = false;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    // The 640 x 480 client area below the menu bar that holds the controls.
    QWidget* clientArea() const { return client_; }
    void setCloseRequestSink(std::function<void()> sink) { closeRequested_ = std::move(sink); }
    // Outer frame centred on the screen, or at its left/top edge when larger.
    void centreOnScreen();
    // Runs once, as soon as the window's first frame has been drawn and
    // handed to the window system (soon, when that has happened already);
    // actions run in the order given.
    void afterFirstFrame(std::function<void()> action);
    // Where centreOnScreen last put the outer frame; the window's own
    // position may lag behind until the window system reports it.
    QPoint placedAt() const { return placedAt_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Tab and Shift+Tab mean nothing to the editor: the keyboard stays with
    // the overview (the other controls still take the mouse).
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* client_;
    std::function<void()> closeRequested_;
    void runAfterFirstFrame();

    std::vector<std::function<void()>> afterFirstFrame_;
    bool painted_ = false;
    bool framed_ = false;  // the actions have run
    QPoint placedAt_;
};

// While it is active the map window takes the typing: the keys that no
// shortcut took, as the virtual-key code of a key that types nothing
// (arrows, Return, Backspace, Delete) or as the text a key types.
class MapWindow : public QWidget {
    Q_OBJECT
public:
    using TypingSink = std::function<void(int key, const std::string& text)>;
    MapWindow();
    void setCloseRequestSink(std::function<void()> sink) { closeRequested_ = std::move(sink); }
    // The map's client size, set by the map size commands.
    void setClientSize(QSize size);
    // Holds the map canvas and clips it to the client size, also where a
    // compositor made the window larger.
    QWidget* clientArea() const { return client_; }
    void setTypingSink(TypingSink sink) { typed_ = std::move(sink); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* client_;
    std::function<void()> closeRequested_;
    TypingSink typed_;
};

}  // namespace tilvero
