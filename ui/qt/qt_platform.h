// The editor's Platform implemented with Qt Widgets: the two windows, the
// thirteen controls, the menus, the dialogs and the clipboard. Widgets only
// translate Qt events into EditorEvents and hand them to the sinks main wires
// to the Editor.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "ui/editor.h"
#include "ui/platform.h"
#include "ui/qt/qt_clipboard.h"

class QCheckBox;
class QLabel;
class QMenu;
class QSlider;
class QTextEdit;
class QWidget;
class QAction;

namespace tilvero {

class CanvasWidget;
class EscapeFilter;
class MainWindow;
class MapWindow;

// Faults a test can inject, and replacements for the blocking message boxes.
struct QtPlatformOptions {
    std::set<int> failingMenus;        // createMenu returns false and builds nothing
    bool mapWindowFails = false;       // openMapWindow returns false
    std::set<Surface> failingSurfaces; // beginDrawing returns false
    std::function<void(const QString& title, const QString& text)> messageBox;
    std::function<bool(const QString& title, const QString& text)> askYesNo;
};

class QtPlatform final : public Platform {
public:
    explicit QtPlatform(QtPlatformOptions options = {});
    ~QtPlatform() override;

    // Wiring, set by main (or a test) before start-up.
    std::function<void(const EditorEvent&)> eventSink;
    std::function<void(int gadget, int value)> valueSink;  // check box 4, track bars 5 and 6
    std::function<void()> menuAboutToShow;  // a watched menu of the bar ("Char") is opening
    // The pictures the three canvases show.
    void setCanvasImages(const RgbImage* overview, const RgbImage* editor, const RgbImage* map);

    // Platform
    bool openMainWindow() override;
    void createControls(ControlGroup group) override;
    bool createMenu(int menu) override;
    void enableOverviewDrop() override;
    bool openMapWindow() override;
    void focusOverview() override;
    void setWindowTitle(int window, const std::string& text) override;
    void setControlText(int gadget, const std::string& text) override;
    void setTrackBarPosition(int gadget, int value) override;
    void canvasUpdated(int gadget) override;
    void canvasUpdated(int gadget, std::span<const CanvasRect> parts) override;
    void resizeMapCanvas(int width, int height) override;
    void showMapWindow() override;
    void hideMapWindow() override;
    void setMenuItemChecked(int commandId, bool checked) override;
    void setMenuItemEnabled(int commandId, bool enabled) override;
    void showPopup(int menu) override;
    void messageBox(std::string_view title, std::string_view text, std::string_view path = {}) override;
    bool askYesNo(std::string_view title, std::string_view text) override;
    FileChoice openRequester(const FileRequest& request) override;
    FileChoice saveRequester(const FileRequest& request) override;
    std::optional<Rgb> chooseColour() override;
    std::optional<std::uint8_t> chooseCellPen(CellColourModel model, std::uint8_t current, CharView view,
                                              std::span<const std::uint8_t> c64Colours) override;
    std::optional<std::vector<std::uint8_t>> chooseMachineColours(Machine machine,
                                                                 std::span<const std::uint8_t> current) override;
    ClipboardPort& clipboard() override { return clipboard_; }
    bool beginDrawing(Surface surface) override;
    void beep() override;
    bool escapeHeld() override;
    void quit() override;

    // For tests and main.
    MainWindow* mainWindow() const { return mainWindow_.get(); }
    MapWindow* mapWindow() const { return mapWindow_.get(); }
    QWidget* control(int gadget) const;
    QMenu* popup(int menu) const;
    QAction* mainMenuAction(int command) const;
    bool quitRequested() const { return quitRequested_; }

private:
    void send(const EditorEvent& event);
    CanvasWidget* addCanvas(int gadget, const char* name, QWidget* parent, QRect geometry, bool sunken);
    QSlider* addTrackBar(int gadget, const char* name, QRect geometry);
    void addButton(int gadget, const char* name, QRect geometry, const char* text, const char* tooltip);
    QLabel* addLabel(int gadget, const char* name, QRect geometry, const char* text);
    // Shows the main window built at start-up; anything else that comes up
    // (a dialog, the map, a popup) comes up over it.
    void revealMainWindow();
    // False while the editor ends; otherwise the main window is up and a
    // dialog may come over it.
    bool mayAsk();
    // The map's frame 40 pixels right of and below where the main window's
    // frame was placed.
    void placeMapWindow();
    QWidget* dialogParent() const;
    bool belongsToEditor(QObject* object) const;

    QtPlatformOptions options_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<MapWindow> mapWindow_;
    std::map<int, QPointer<QWidget>> controls_;
    std::map<int, QAction*> mainActions_;
    QPointer<QMenu> rangePopup_;
    QPointer<QMenu> mapEditPopup_;
    const RgbImage* images_[3] = {nullptr, nullptr, nullptr};
    std::unique_ptr<EscapeFilter> escapeFilter_;
    QtClipboard clipboard_;
    bool settingTrackBar_ = false;  // a position set by the program reports no event
    bool quitRequested_ = false;
    bool mainWindowRevealed_ = false;
};

// Connects the platform's sinks and canvases to the editor.
void connectPlatformToEditor(QtPlatform& platform, Editor& editor);

}  // namespace tilvero
