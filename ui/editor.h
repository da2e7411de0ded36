// The editor object: owns the state and the rendering, runs start-up, and
// takes every translated toolkit event through one function, as the main
// loop does: the Escape test first, then routing by kind.
#pragma once

#include <string>
#include <vector>

#include "core/editor_state.h"
#include "core/host.h"
#include "core/map_typing.h"
#include "ui/platform.h"
#include "ui/rendering.h"
#include "ui/undo_recorder.h"

namespace tilvero {

// The CanvasEvent codes a canvas reports.
enum CanvasEvent : int {
    EvLeftClick = 0,
    EvRightClick = 1,
    EvLeftDoubleClick = 2,
    EvRightDoubleClick = 3,
    EvPointerEnter = 65537,
    EvPointerLeave = 65538,
    EvPointerMove = 65539,
    EvLeftDown = 65540,
    EvLeftUp = 65541,
    EvRightDown = 65542,
    EvRightUp = 65543,
    EvMiddleDown = 65544,
    EvMiddleUp = 65545,
    EvWheel = 65546,
    EvKeyDown = 65547,
    EvKeyUp = 65548,
    EvCharacter = 65549,
};

// Virtual-key codes used by the editor.
enum VirtualKey : int { VkBackspace = 8, VkReturn = 13, VkEscape = 27, VkLeft = 37, VkUp = 38, VkRight = 39, VkDown = 40, VkInsert = 45, VkDelete = 46 };

enum ButtonBits : int { LeftButtonBit = 1, RightButtonBit = 2, MiddleButtonBit = 4 };

struct EditorEvent {
    // Typing: a key pressed while the map window is active, its text (UTF-8)
    // or, for keys that type nothing, its virtual-key code.
    enum class Kind { Control, Menu, FileDrop, Close, Other, Typing };
    Kind kind = Kind::Other;
    int target = 0;   // gadget (Control, FileDrop), command id (Menu), window (Close)
    int type = 0;     // CanvasEvent code of a control event
    int x = 0, y = 0; // pointer, relative to the drawing area
    int buttons = 0;  // ButtonBits held
    int key = 0;      // virtual-key code
    std::string paths;  // dropped paths joined by '\n'
    std::string text;   // typed, UTF-8

    static EditorEvent control(int gadget, int type, int x = 0, int y = 0, int buttons = 0, int key = 0)
    {
        return {Kind::Control, gadget, type, x, y, buttons, key, {}, {}};
    }
    static EditorEvent menu(int command) { return {Kind::Menu, command, 0, 0, 0, 0, 0, {}, {}}; }
    static EditorEvent drop(int gadget, std::string paths) { return {Kind::FileDrop, gadget, 0, 0, 0, 0, 0, std::move(paths), {}}; }
    static EditorEvent close(int window) { return {Kind::Close, window, 0, 0, 0, 0, 0, {}, {}}; }
    static EditorEvent typing(int key, std::string text)
    {
        return {Kind::Typing, MapWindowNumber, 0, 0, 0, 0, key, {}, std::move(text)};
    }
};

class Editor final : public EditorHost {
public:
    explicit Editor(Platform& platform);

    // Start-up up to the main loop. arguments are the command-line arguments
    // after the program name; currentDirectory the process's working directory.
    void startUp(const std::vector<std::string>& arguments, const std::string& currentDirectory);

    // One pass of the main loop for an event that has arrived. Returns false
    // once the editor has ended (platform.quit() has then been called).
    bool handleEvent(const EditorEvent& event);
    bool running() const { return running_; }

    // The Qt layer mirrors the range check box and track bars here on every change.
    void controlValueChanged(int gadget, int value);

    EditorState& state() { return state_; }
    const EditorState& state() const { return state_; }
    Renderer& renderer() { return renderer_; }
    Platform& platform() { return platform_; }

    void buildMenus();
    // Runs the command's row of the table; an id outside it does nothing.
    void dispatchCommand(int command);
    // Shutdown: the event loop is left and the process ends with code 0.
    void shutDown();
    // The colour chooser, black preselected; a choice becomes the colour and
    // the charset and map are drawn again, a cancel changes nothing.
    void chooseColour(Rgb EditorState::*colour);
    void handleControlEvent(const EditorEvent& event);
    void selectGlyphAt(int x, int y);
    void paintEditorPixel(int x, int y, bool set);
    // The view menu: what the glyph bytes are seen as, the four-colour
    // view's colours from its machine's palette, the pen painting sets.
    void setCharView(CharView view);
    void chooseViewColours();
    void setPen(int pen);
    // The cells' colours: "Cell colours" shows them or not, the pen dialog
    // chooses the byte painting writes, the paint mode what a click writes.
    void toggleCellColours();
    void chooseCellPen();
    void setPaintMode(PaintMode mode);
    // "Keep 0-63": whether the compaction commands keep glyphs 0..63 in place.
    void toggleCompactKeep();
    // A key typed on the map: the text cursor's keys, or characters written at it.
    void handleTyping(const EditorEvent& event);
    // "Paste block": at the map cell the pointer was last on (the top-left
    // cell without one).
    void pasteBlock();
    // "Transparent": whether stamping skips the cells of the space code.
    void toggleStampTransparent();
    // A watched menu ("Char") is about to open: Paste follows the clipboard.
    void onMenuAboutToShow();
    // The last change of glyphs or map cells taken back, or made again;
    // nothing when there is none.
    void undo();
    void redo();
    const History& history() const { return recorder_.history(); }

    // EditorHost
    void refreshCharset() override;
    void redrawMap() override;
    void updateRangeLabels() override;
    void showRangeTrackBars() override;
    void showDragMode() override;
    void showMapGrid() override;
    void showMapSize() override;
    void showTextMachine() override;
    void refuseCharacter(char32_t c) override;
    void refuseBlock() override;

    // UserPort: handed on to the toolkit.
    void messageBox(std::string_view title, std::string_view text, std::string_view path = {}) override;
    bool askYesNo(std::string_view title, std::string_view text) override;
    FileChoice openRequester(const FileRequest& request) override;
    FileChoice saveRequester(const FileRequest& request) override;
    ClipboardPort& clipboard() override;
    void betweenSizeAndRead() override;

private:
    void showDataChange(DataChange change);
    // The view menu's marks: the view and the pen checked, "Colours..." greyed in hi-res.
    void showCharView();
    void showPen();
    // The colour items' marks, greyed for a machine without cell colours.
    void showCellColours() override;
    void fitMapCanvas();
    // The map canvas's input while a pasted block floats: it follows the
    // pointer, a left press or stroke stamps it, a right click cancels it.
    void floatingBlockInput(const EditorEvent& event, int column, int row, bool visible);
    // The Block items that need a selection, greyed without one, and
    // "Paste block" enabled while the clipboard holds what it takes.
    void showBlockItems();

    Platform& platform_;
    EditorState state_;
    Renderer renderer_;
    UndoRecorder recorder_;
    LastTyped lastTyped_;  // where a combining accent typed next goes
    int lastMapColumn_ = -1, lastMapRow_ = -1;  // the map cell the pointer was last over
    bool running_ = true;
    bool mainMenuExists_ = false;
    bool rangePopupExists_ = false;
    bool mapEditPopupExists_ = false;
};

}  // namespace tilvero
