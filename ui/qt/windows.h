// The editor's two top-level windows. A close request is not acted on here:
// it goes to the editor, which quits (main window) or hides the window (map).
#pragma once

#include <QMainWindow>
#include <QWidget>
#include <functional>
#include <string>

namespace tilvero {

// Title bar with system menu, minimise and close; no maximise, no sizing.
Qt::WindowFlags editorWindowFlags();

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    // The 640 x 480 client area below the menu bar that holds the controls.
    QWidget* clientArea() const { return client_; }
    void setCloseRequestSink(std::function<void()> sink) { closeRequested_ = std::move(sink); }
    // Outer frame centred on the screen, or at its left/top edge when larger.
    void centreOnScreen();
    // Runs once, as soon as the window's first frame has been drawn and shown.
    void afterFirstPaint(std::function<void()> action) { afterFirstPaint_ = std::move(action); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Tab and Shift+Tab mean nothing to the editor: the keyboard stays with
    // the overview (the other controls still take the mouse).
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* client_;
    std::function<void()> closeRequested_;
    std::function<void()> afterFirstPaint_;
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
    void setTypingSink(TypingSink sink) { typed_ = std::move(sink); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> closeRequested_;
    TypingSink typed_;
};

}  // namespace tilvero
