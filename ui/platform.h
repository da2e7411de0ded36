// The editor's view of the windowing toolkit: windows, controls, menus,
// dialogs and the clipboard, addressed by the editor's fixed numbers. The Qt
// layer implements it; tests use a scripted stand-in. No Qt header here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_colours.h"
#include "core/char_view.h"
#include "core/editor_state.h"
#include "core/host.h"

namespace tilvero {

enum WindowNumber { MainWindowNumber = 0, MapWindowNumber = 1 };

enum Gadget {
    OverviewCanvasGadget = 0,
    EditorCanvasGadget = 1,
    MapCanvasGadget = 2,
    DataFieldGadget = 3,
    RangeCheckBoxGadget = 4,
    RangeBeginTrackBarGadget = 5,
    RangeEndTrackBarGadget = 6,
    RangeBeginLabelGadget = 7,
    RangeEndLabelGadget = 8,
    ShiftLeftButtonGadget = 9,
    ShiftRightButtonGadget = 10,
    ShiftUpButtonGadget = 11,
    ShiftDownButtonGadget = 12,
};

enum MenuNumber { MainMenuNumber = 0, RangePopupNumber = 2, MapEditPopupNumber = 3 };

// A part of a canvas's drawing area, in its pixels.
struct CanvasRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

// The four drawing surfaces whose drawing can be refused.
enum class Surface { OverviewImage, OverviewCanvas, EditorCanvas, MapCanvas };

// The controls are created in two groups, in the order of start-up.
enum class ControlGroup {
    Range,   // OverviewCanvas 0, RangeBeginLabel 7, RangeBeginTrackBar 5, RangeEndLabel 8, RangeEndTrackBar 6, RangeCheckBox 4
    Editing, // ShiftLeft 9, ShiftUp 11, ShiftDown 12, ShiftRight 10, DataField 3, EditorCanvas 1
};

// The dialogs and the clipboard come from UserPort.
class Platform : public UserPort {
public:

    // Start-up steps.
    virtual bool openMainWindow() = 0;                 // 640x480 client, centred, shown
    virtual void createControls(ControlGroup group) = 0;
    virtual bool createMenu(int menu) = 0;             // false: the menu could not be created
    virtual void enableOverviewDrop() = 0;
    virtual bool openMapWindow() = 0;                  // hidden, with its MapCanvas accepting drops
    virtual void focusOverview() = 0;

    // Texts are 8-bit characters (Windows-1252 for 0x80..0x9F, Latin-1 elsewhere).
    virtual void setWindowTitle(int window, const std::string& text) = 0;
    virtual void setControlText(int gadget, const std::string& text) = 0;
    // Sets a track bar from the program; reports no control event.
    virtual void setTrackBarPosition(int gadget, int value) = 0;
    // The canvas's image was rewritten and is complete: show it.
    virtual void canvasUpdated(int gadget) = 0;
    // Only these parts of the canvas's image changed (at least one): show them.
    virtual void canvasUpdated(int gadget, std::span<const CanvasRect> parts) = 0;
    // MapCanvas moved to (0,0) and sized; the MapWindow's client area fitted
    // to it without moving the window.
    virtual void resizeMapCanvas(int width, int height) = 0;
    virtual void showMapWindow() = 0;                  // shown and activated
    virtual void hideMapWindow() = 0;

    virtual void setMenuItemChecked(int commandId, bool checked) = 0;
    virtual void setMenuItemEnabled(int commandId, bool enabled) = 0;
    // Raises the owner window and opens the popup one pixel left of and above
    // the pointer; a choice comes back later as a menu event.
    virtual void showPopup(int menu) = 0;

    virtual std::optional<Rgb> chooseColour() = 0;     // black preselected; nothing on cancel
    // A four-colour view's colours from the machine's palette: one entry for
    // each of its colourSlotCount slots, starting from `current`; nothing on cancel.
    virtual std::optional<std::vector<std::uint8_t>> chooseMachineColours(Machine machine,
                                                                         std::span<const std::uint8_t> current) = 0;

    // The pen's colour byte from the model's palette, starting from
    // `current`; nothing on cancel. The view and the C64's $D021..$D023
    // say how the map shows the pen, as the dialog's preview shows it.
    virtual std::optional<std::uint8_t> chooseCellPen(CellColourModel model, std::uint8_t current, CharView view,
                                                      std::span<const std::uint8_t> c64Colours) = 0;

    // False when drawing on the surface cannot begin (fault injection).
    virtual bool beginDrawing(Surface surface) = 0;

    // The system's warning sound.
    virtual void beep() {}

    // Whether the Escape key is physically held down right now.
    virtual bool escapeHeld() = 0;
    // Leave the event loop; the process then exits with code 0.
    virtual void quit() = 0;
};

}  // namespace tilvero
