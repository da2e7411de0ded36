/*
 * Turns the platform's window events into changes of one EditorState and into redraws and menu
 * marks that follow it. handleEvent is the way in: between the recorder's two calls it passes the
 * event on to a command's table row, a canvas or button, a file drop or typing. The editing
 * functions get the state and this Editor as their host, and can call back through its redraw,
 * menu, message and clipboard methods. startUp has to run first, because it fills the state and
 * creates the controls and menus that the other methods update. After shutDown handleEvent refuses
 * further events.
 */
#include "ui/editor.h"

#include <algorithm>
#include <climits>

#include "core/char_view.h"
#include "core/charset_ops.h"
#include "core/glyph_ops.h"
#include "core/map_block.h"
#include "core/map_ops.h"
#include "core/map_typing.h"
#include "files/file_ops.h"
#include "ui/block_clipboard.h"
#include "ui/commands.h"
#include "ui/picture_drop.h"
#include "ui/screen_drop.h"

namespace tilvero {

namespace {

// What ends the showing of the text cursor: a press on a canvas (a click, a
// stroke), a shift button, a drop and every command, undo and redo among
// them. Typing, hovering and the range controls leave it.
bool hidesTextCursor(const EditorEvent& e)
{
    switch (e.kind) {
    case EditorEvent::Kind::Menu:
    case EditorEvent::Kind::FileDrop: return true;
    case EditorEvent::Kind::Control:
        // Works by the order of the ids: the four shift buttons have to lie between
        // ShiftLeftButtonGadget and ShiftDownButtonGadget, with no other gadget among them.
        if (e.target >= ShiftLeftButtonGadget && e.target <= ShiftDownButtonGadget)
            return true;
        // Presses alone count here, so moves and releases over a canvas leave the cursor showing.
        return (e.target == OverviewCanvasGadget || e.target == EditorCanvasGadget || e.target == MapCanvasGadget) &&
               (e.type == EvLeftDown || e.type == EvRightDown || e.type == EvMiddleDown);
    default: return false;
    }
}

}  // namespace

Editor::Editor(Platform& platform) : platform_(platform), renderer_(state_, platform) {}

// The order matters: the state is filled before the title is read from it, and a font named on the
// command line is loaded before the overview is first drawn.
void Editor::startUp(const std::vector<std::string>& arguments, const std::string& currentDirectory)
{
    initEditorState(state_, currentDirectory);
    // Without a main window nothing further is created; shutDown clears running_, so handleEvent
    // returns false from then on.
    if (!platform_.openMainWindow()) {
        shutDown();
        return;
    }
    platform_.setWindowTitle(MainWindowNumber, state_.titleBase);
    platform_.createControls(ControlGroup::Range);
    // Exactly one argument is taken as a font to load; none or several load nothing.
    if (arguments.size() == 1)
        loadFont(state_, *this, arguments[0]);
    renderer_.redrawOverview();
    platform_.createControls(ControlGroup::Editing);
    renderer_.redrawEditor();  // its map redraw does nothing yet: no map window
    buildMenus();
    platform_.enableOverviewDrop();
    buildBitReverseTable(state_);
    fillCharacterMapInitial(state_);
    // A missing map window does not stop the editor: the flag makes showMapSize return early from
    // then on.
    state_.mapWindowAvailable = platform_.openMapWindow();
    if (!state_.mapWindowAvailable)
        platform_.messageBox("Tilvero", "Character Map not available");
    // Menu building does not need the clipboard formats; onMenuAboutToShow and showBlockItems look
    // at their ids when a menu opens, and pass over an id of 0.
    registerGlyphClipboardFormat(state_, *this);
    registerBlockClipboardFormats(state_, *this);
    platform_.focusOverview();
}

// Each of the three menus may fail alone: a message is shown and the editor goes on. The flags
// remember which exist, so that later code can leave out marks and popups of a missing one.
void Editor::buildMenus()
{
    mainMenuExists_ = platform_.createMenu(MainMenuNumber);
    if (!mainMenuExists_) {
        platform_.messageBox("tilvo", "create menu error!");
    } else {
        // In display order, so each item gets its start state as soon as it is in place.
        for (const MenuLine& line : mainMenuLines()) {
            // Titles, ends and separators give a null row, as does an id outside the table, and
            // both tests below pass over it.
            const Command* c = line.kind == MenuLine::Item ? findCommand(line.command) : nullptr;
            if (c && c->checked)
                platform_.setMenuItemChecked(c->id, true);
            if (c && c->greyed)
                platform_.setMenuItemEnabled(c->id, false);
        }
    }
    rangePopupExists_ = platform_.createMenu(RangePopupNumber);
    if (!rangePopupExists_)
        platform_.messageBox("tilvo", "create menu #2 error!");
    mapEditPopupExists_ = platform_.createMenu(MapEditPopupNumber);
    if (!mapEditPopupExists_)
        platform_.messageBox("tilvo", "create menu #3 error!");
    // Comes last because it replaces the start states of the cell colour items, set from the table
    // above, with those the current machine and state call for.
    showCellColours();
}

// Returns whether the editor goes on running, so a caller can stop at the first false.
bool Editor::handleEvent(const EditorEvent& event)
{
    if (!running_)
        return false;
    // Tested at each event of whatever kind, and ahead of beforeEvent, so leaving here does not
    // open a recording that afterEvent would have to finish.
    if (platform_.escapeHeld()) {
        shutDown();
        return false;
    }
    // Stands ahead of hideTextCursor and the switch, so the recorder gets the state as it was
    // before this event changed it.
    recorder_.beforeEvent(event, state_);
    if (hidesTextCursor(event))
        hideTextCursor(state_, *this);
    switch (event.kind) {
    case EditorEvent::Kind::FileDrop:
        if (event.target == OverviewCanvasGadget || event.target == MapCanvasGadget) {
            const DropCanvas canvas = event.target == OverviewCanvasGadget ? DropCanvas::Overview : DropCanvas::Map;
            // The readers are tried in turn and the first to return true ends the chain: screen,
            // then picture, then handleFileDrop. A drop on the overview skips the screen reader.
            if (!(canvas == DropCanvas::Map && dropScreen(state_, *this, event.paths)) &&
                !dropPicture(state_, *this, canvas, event.paths))
                handleFileDrop(state_, *this, canvas, event.paths);
        }
        break;
    case EditorEvent::Kind::Menu:
        // Cleared ahead of the dispatch, so a value left by an earlier command does not reach this
        // one's handler.
        state_.atariScreenCodes = 0;
        // A command of a menu ends a floating block; the keys alone (undo,
        // redo) and its own "Transparent" leave it.
        if (const Command* c = findCommand(event.target); c && c->inMenu && c->id != CmdBlockTransparent)
            cancelFloatingBlock(state_, *this);
        dispatchCommand(event.target);
        break;
    // Closing the main window ends the program, while the map window is merely hidden and can come
    // back through showMapSize.
    case EditorEvent::Kind::Close:
        if (event.target == MainWindowNumber)
            shutDown();
        else if (event.target == MapWindowNumber)
            platform_.hideMapWindow();
        break;
    case EditorEvent::Kind::Control:
        // The range check box is not in this list: its value comes in through controlValueChanged,
        // and no label or canvas waits for its event.
        switch (event.target) {
        case OverviewCanvasGadget:
        case EditorCanvasGadget:
        case MapCanvasGadget:
        case RangeBeginTrackBarGadget:
        case RangeEndTrackBarGadget:
        case ShiftLeftButtonGadget:
        case ShiftRightButtonGadget:
        case ShiftUpButtonGadget:
        case ShiftDownButtonGadget:
            handleControlEvent(event);
            break;
        default:
            break;
        }
        break;
    case EditorEvent::Kind::Typing:
        handleTyping(event);
        break;
    case EditorEvent::Kind::Other:
        break;
    }
    // Reached also when the event itself shut the editor down, so its recording is finished too;
    // running_ is then false and tells the caller to stop.
    recorder_.afterEvent(event, state_);
    return running_;
}

void Editor::shutDown()
{
    // Cleared before quit() is called, so an event that arrives while the platform is closing is
    // already refused.
    running_ = false;
    platform_.quit();
}

// Takes a control's new value into the state and draws nothing; the labels follow when the track
// bar's own event reaches handleControlEvent. Positions are held to glyph numbers, so 300 is
// stored as 255.
void Editor::controlValueChanged(int gadget, int value)
{
    switch (gadget) {
    case RangeCheckBoxGadget: state_.rangeEnabled = value != 0; break;
    case RangeBeginTrackBarGadget: state_.rangeBegin = std::clamp(value, 0, 255); break;
    case RangeEndTrackBarGadget: state_.rangeEnd = std::clamp(value, 0, 255); break;
    default: break;
    }
}

// Asks again each time the menu opens, since another program may have changed the clipboard in
// between.
void Editor::onMenuAboutToShow()
{
    if (!mainMenuExists_)
        return;
    // With no registered glyph format the question is not asked, and Paste keeps the state it had.
    if (state_.glyphClipboardFormatId != 0)
        platform_.setMenuItemEnabled(CmdPaste, clipboardHasGlyph(state_, *this));
    // From the list Paste's question just brought: no question more.
    showBlockItems();
}

// Sets items of the main menu without testing mainMenuExists_, so the caller has to have done
// that, as onMenuAboutToShow does. The commands that need selected cells follow the selection;
// Paste follows the clipboard instead.
void Editor::showBlockItems()
{
    const bool selected = !activeSelection(state_).empty();
    for (const int command : {CmdBlockCopy, CmdBlockCut, CmdBlockFill, CmdBlockFlipLeftRight, CmdBlockFlipUpDown,
                              CmdBlockTurnClockwise, CmdBlockTurnAnticlockwise, CmdSelectNone})
        platform_.setMenuItemEnabled(command, selected);
    // Stays false when the clipboard cannot be opened, which greys Paste.
    bool pastes = false;
    ClipboardPort& clipboard = platform_.clipboard();
    if (clipboard.open()) {
        // An id of 0 is a format that was not registered and is not asked for. After the first
        // match the remaining formats are not asked for either.
        for (const std::uint32_t format :
             {state_.blockFormats.block, state_.blockFormats.picture, state_.blockFormats.text})
            pastes = pastes || (format != 0 && clipboard.hadData(format));
        // Belongs to the successful open above; a clipboard left open would be held back from
        // other programs.
        clipboard.close();
    }
    platform_.setMenuItemEnabled(CmdBlockPaste, pastes);
}

// The block goes to the last map cell the pointer was over, as kept by the map's pointer moves. A
// negative column or row becomes 0, which gives the top left cell.
void Editor::pasteBlock() { pasteOntoMap(state_, *this, std::max(lastMapColumn_, 0), std::max(lastMapRow_, 0)); }

void Editor::toggleStampTransparent()
{
    state_.stampTransparent = !state_.stampTransparent;
    if (mainMenuExists_)
        platform_.setMenuItemChecked(CmdBlockTransparent, state_.stampTransparent);
    // handleEvent leaves a block floating for this command, so the block on show has to be drawn
    // again in its new manner.
    if (blockFloats(state_))
        renderer_.redrawMap();
}

// The pointer to member names the field to change, so one method serves several colours of the
// state. A cancelled chooser changes and redraws nothing.
void Editor::chooseColour(Rgb EditorState::*colour)
{
    const std::optional<Rgb> chosen = platform_.chooseColour();
    if (!chosen)
        return;
    state_.*colour = *chosen;
    renderer_.refreshCharset();
    renderer_.redrawMap();
}

// An id outside the table is ignored. The handler also gets its own row, so one function can serve
// several commands and read the preset or machine from it.
void Editor::dispatchCommand(int command)
{
    if (const Command* c = findCommand(command))
        c->run(*this, *c);
}

void Editor::undo()
{
    // A stroke still open is ended first, so that it stands in the history before the history
    // steps back.
    recorder_.closeStroke(state_);
    showDataChange(recorder_.history().undo(state_));
}

void Editor::redo()
{
    recorder_.closeStroke(state_);
    showDataChange(recorder_.history().redo(state_));
}

// The display rules for the data a step put back.
void Editor::showDataChange(DataChange change)
{
    if (change.machine)
        showTextMachine();
    if (change.mapSize)
        showMapSize();  // the map is drawn again at its size
    if (change.glyphs || change.colours)
        renderer_.refreshCharset();
    // showMapSize has already drawn the map when the size changed, so a second redraw is left out.
    if ((change.map || change.colours) && !change.mapSize)
        renderer_.redrawMap();
}

void Editor::selectGlyphAt(int x, int y)
{
    // Overview cells are 16 pixels square: a click at (37, 50) gives column 2, row 3.
    state_.cursorColumn = x / 16;
    state_.cursorRow = y / 16;
    renderer_.moveCursor(0, 0);
}

// In a four-colour view a pixel is a pair of bits, 32 canvas pixels wide:
// painting gives it the pen's value, erasing value 0.
void Editor::paintEditorPixel(int x, int y, bool set)
{
    // The canvas is 128 pixels wide, so it holds eight single pixels or four pairs. At x = 70 the
    // column is 4 in the plain view and 2 in a four-colour one.
    const bool pairs = isFourColour(state_.charView);
    const int column = x / (pairs ? 32 : 16), row = y / 16;
    // A stroke with the button held can run off the canvas; a position beyond the glyph is dropped
    // instead of writing to a row or bit that does not exist.
    if (column < 0 || column > (pairs ? 3 : 7) || row < 0 || row > 7)
        return;
    // A reference into the charset, so the assignments below change the glyph itself.
    std::uint8_t& r = glyphRow(state_, state_.currentChar, row);
    if (pairs) {
        r = withPair(r, column, set ? state_.pen : 0);
    } else {
        // The leftmost pixel is the highest bit: column 0 gives 128, column 4 gives 8 and column 7
        // gives 1.
        const auto bit = static_cast<std::uint8_t>(128u >> column);
        r = set ? static_cast<std::uint8_t>(r | bit) : static_cast<std::uint8_t>(r & ~bit);
    }
    renderer_.refreshCharset();
}

void Editor::setCharView(CharView view)
{
    state_.charView = view;
    showCharView();
    // Refitted before the redraws because the cell height may differ between views. A map not
    // shown yet needs nothing here: showMapSize fits it when its turn comes.
    if (renderer_.mapCanvasPrepared())  // the map was shown: it follows the view's cells
        fitMapCanvas();
    renderer_.refreshCharset();
    renderer_.showTitle();
}

void Editor::showCharView()
{
    if (!mainMenuExists_)
        return;
    // Goes through the four views each time, so the mark of the former view is taken away as the
    // new one is set.
    for (const auto& [command, view] : {std::pair{CmdViewHiRes, CharView::HiRes},
                                        std::pair{CmdViewC64Multicolour, CharView::C64Multicolour},
                                        std::pair{CmdViewAntic4, CharView::Antic4},
                                        std::pair{CmdViewAntic5, CharView::Antic5}})
        platform_.setMenuItemChecked(command, state_.charView == view);
    platform_.setMenuItemEnabled(CmdViewColours, isFourColour(state_.charView));
}

void Editor::showPen()
{
    if (!mainMenuExists_)
        return;
    // Counts on CmdPen1 to CmdPen3 being consecutive ids: pen 2 gives 57, which is CmdPen2.
    for (int pen = 1; pen <= 3; ++pen)
        platform_.setMenuItemChecked(CmdPen1 + pen - 1, state_.pen == pen);
}

void Editor::setPen(int pen)
{
    // Pen 0 is not allowed, since 0 is the value erasing writes: a 0 becomes 1 and a 7 becomes 3.
    state_.pen = static_cast<std::uint8_t>(std::clamp(pen, 1, 3));
    showPen();
    renderer_.showTitle();
}

void Editor::toggleCellColours()
{
    state_.cellColoursShown = !state_.cellColoursShown;
    // Reads the state for its marks, so it has to come after the flag is turned over.
    showCellColours();
    renderer_.redrawMap();
}

void Editor::chooseCellPen()
{
    const CellColourModel model = cellColourModel(state_);
    // A machine without cell colours has no pen to choose, so the chooser is not opened. A
    // cancelled chooser keeps the old pen.
    if (model == CellColourModel::None)
        return;
    if (const std::optional<std::uint8_t> chosen =
            platform_.chooseCellPen(model, state_.cellPen, state_.charView, state_.c64Colours))
        state_.cellPen = *chosen;
}

void Editor::setPaintMode(PaintMode mode)
{
    state_.paintMode = mode;
    showCellColours();
}

void Editor::toggleCompactKeep()
{
    state_.compactKeepsText = !state_.compactKeepsText;
    if (mainMenuExists_)
        platform_.setMenuItemChecked(CmdKeepTextGlyphs, state_.compactKeepsText);
}

// Greyed where the machine keeps no colour a cell; the marks follow the state.
void Editor::showCellColours()
{
    if (!mainMenuExists_)
        return;
    // CmdPaintCodes is left out of the greying below, because painting codes needs no colours. The
    // marks are set even on greyed items, so they are right when a machine with colours is chosen
    // again.
    const bool plane = cellColourModel(state_) != CellColourModel::None;
    for (const int command : {CmdCellColours, CmdCellPen, CmdPaintColours, CmdPaintCodesAndColours, CmdSaveCellColours})
        platform_.setMenuItemEnabled(command, plane);
    platform_.setMenuItemChecked(CmdCellColours, state_.cellColoursShown);
    platform_.setMenuItemChecked(CmdPaintCodes, state_.paintMode == PaintMode::Codes);
    platform_.setMenuItemChecked(CmdPaintColours, state_.paintMode == PaintMode::Colours);
    platform_.setMenuItemChecked(CmdPaintCodesAndColours, state_.paintMode == PaintMode::CodesAndColours);
}

void Editor::chooseViewColours()
{
    // This is the machine of the view, which is chosen apart from the one in the "Machine" submenu
    // that typing writes for.
    const Machine machine = charViewInfo(state_.charView).machine;
    const std::span<std::uint8_t> colours = machineColours(state_, machine);
    if (colours.empty())
        return;
    const std::optional<std::vector<std::uint8_t>> chosen = platform_.chooseMachineColours(machine, colours);
    if (!chosen)
        return;
    // The span reaches into the state, so each assignment changes a colour there. The loop stops
    // at the shorter of the two lists, and a slot that refuses its entry keeps the old colour
    // while the others are still taken.
    for (std::size_t slot = 0; slot < colours.size() && slot < chosen->size(); ++slot)
        if (slotTakesEntry(machine, static_cast<int>(slot), (*chosen)[slot]))
            colours[slot] = (*chosen)[slot];
    renderer_.refreshCharset();
}

// Coordinates are canvas pixels. The tests within a canvas are mostly separate ifs, so one event
// can pass several of them, and their order counts.
void Editor::handleControlEvent(const EditorEvent& event)
{
    const int x = event.x, y = event.y, type = event.type;
    switch (event.target) {
    case OverviewCanvasGadget:
        if (type == EvRightClick) {
            selectGlyphAt(x, y);
            if (rangePopupExists_)
                platform_.showPopup(RangePopupNumber);
        }
        // The keys act as they come up, not when they are pressed.
        if (type == EvKeyUp) {
            switch (event.key) {
            case VkLeft: renderer_.moveCursor(-1, 0); break;
            case VkUp: renderer_.moveCursor(0, -1); break;
            case VkRight: renderer_.moveCursor(1, 0); break;
            case VkDown: renderer_.moveCursor(0, 1); break;
            case VkInsert: insertGlyph(state_, *this); break;
            case VkDelete: deleteGlyph(state_, *this); break;
            default: break;
            }
        }
        if (type == EvPointerMove) {
            if (state_.dragInProgress)
                renderer_.showDragPreview(x, y);
            else
                renderer_.showOverviewHover(x, y);
        }
        // A second press during a drag is ignored, so the glyph first picked up stays the source.
        if (type == EvLeftDown && !state_.dragInProgress) {
            state_.dragInProgress = true;
            // Computed wide: a press far outside the canvas must not overflow.
            const long long source = 16LL * (y / 16) + (x / 16);
            // The source is a glyph number, row by row: a press at (40, 20) gives 16 * 1 + 2 = 18.
            state_.dragSource = static_cast<std::int32_t>(std::clamp<long long>(source, INT_MIN, INT_MAX));
        }
        if (type == EvLeftUp && state_.dragInProgress) {
            // Ended before dropGlyph runs, so an event that comes in meanwhile is not taken for
            // part of the drag.
            state_.dragInProgress = false;
            dropGlyph(state_, *this, state_.dragSource, x / 16, y / 16);
        }
        if (type == EvLeftClick)
            selectGlyphAt(x, y);
        break;
    case EditorCanvasGadget:
        // The left button is tested first, so with both held a move paints and does not erase.
        if (type == EvLeftDown || (type == EvPointerMove && (event.buttons & LeftButtonBit)))
            paintEditorPixel(x, y, true);
        else if (type == EvRightDown || (type == EvPointerMove && (event.buttons & RightButtonBit)))
            paintEditorPixel(x, y, false);
        break;
    case MapCanvasGadget: {
        // Cells are 16 pixels wide in each view, but their height comes from the renderer. Cells
        // outside the active size are kept from painting, the popup and the hover by the visible
        // flag.
        const int column = x / 16, row = y / renderer_.mapCellHeight();
        const bool visible = activeMapSize(state_).contains(column, row);
        // Keeps the last cell inside the map, so pasteBlock still has a target after the pointer
        // has left it.
        if (type == EvPointerMove && visible) {
            lastMapColumn_ = column;
            lastMapRow_ = row;
        }
        // The middle button selects a rectangle of cells, from the cell it
        // is pressed on to the one it is released on.
        if (type == EvMiddleDown && visible) {
            // A floating block goes first; otherwise the input would still belong to it when the
            // selection begins.
            cancelFloatingBlock(state_, *this);
            beginSelection(state_, *this, column, row);
        }
        // Not limited to visible cells, unlike the press: a drag past the edge still reaches
        // extendSelection.
        if (type == EvPointerMove && (event.buttons & MiddleButtonBit))
            extendSelection(state_, *this, column, row);
        if (type == EvMiddleUp)
            endSelection(state_);
        // While a block floats it takes the input and the break skips the rest, so a left press
        // stamps instead of painting a cell, and a right click cancels instead of opening the
        // popup.
        if (blockFloats(state_)) {
            floatingBlockInput(event, column, row, visible);
            break;
        }
        // A press of the left or right button on the map ends the selection.
        if (type == EvLeftDown || type == EvRightDown)
            dropSelection(state_, *this);
        if (type == EvRightClick && mapEditPopupExists_ && visible) {
            // The cell is remembered because the popup's command comes later as an event of its
            // own, without map coordinates.
            state_.mapPopupColumn = column;
            state_.mapPopupRow = row;
            platform_.showPopup(MapEditPopupNumber);
        }
        if (type == EvPointerMove && visible)
            renderer_.showMapHover(column, row);
        if ((type == EvLeftDown || (type == EvPointerMove && (event.buttons & LeftButtonBit))) && visible)
            setMapCell(state_, *this, column, row);
        // A press alone places the text cursor, so a stroke does not pull it along. handleEvent
        // hid it at the start of this same press.
        if (type == EvLeftDown && visible)
            placeTextCursor(state_, column, row);
        break;
    }
    case RangeBeginTrackBarGadget:
    case RangeEndTrackBarGadget: renderer_.updateRangeLabels(); break;
    case ShiftLeftButtonGadget: applyGlyphOp(state_, *this, GlyphOp::ShiftLeft); break;
    case ShiftRightButtonGadget: applyGlyphOp(state_, *this, GlyphOp::ShiftRight); break;
    case ShiftUpButtonGadget: applyGlyphOp(state_, *this, GlyphOp::ShiftUp); break;
    case ShiftDownButtonGadget: applyGlyphOp(state_, *this, GlyphOp::ShiftDown); break;
    default: break;
    }
}

void Editor::floatingBlockInput(const EditorEvent& event, int column, int row, bool visible)
{
    const int type = event.type;
    // Tested before visibility, so a right click beside the map's cells cancels the block too.
    if (type == EvRightClick) {
        cancelFloatingBlock(state_, *this);
        return;
    }
    if (!visible)
        return;
    // Moved before stamping, so that the stamp lands on the cell under the pointer, also for a
    // press with no move before it. Moving on with the left button held stamps again.
    if (type == EvPointerMove || type == EvLeftDown)
        moveFloatingBlock(state_, *this, column, row);
    if (type == EvLeftDown || (type == EvPointerMove && (event.buttons & LeftButtonBit)))
        stampFloatingBlock(state_, *this);
    if (type == EvPointerMove)
        renderer_.showMapHover(column, row);
}

// Editing keys are dealt with first and return, so text that came with such a key is not typed as
// well.
void Editor::handleTyping(const EditorEvent& event)
{
    switch (event.key) {
    case VkLeft: moveTextCursor(state_, *this, -1, 0); return;
    case VkRight: moveTextCursor(state_, *this, 1, 0); return;
    case VkUp: moveTextCursor(state_, *this, 0, -1); return;
    case VkDown: moveTextCursor(state_, *this, 0, 1); return;
    case VkReturn: typeReturn(state_, *this); return;
    case VkBackspace: typeBackspace(state_, *this); return;
    case VkDelete: typeDelete(state_, *this); return;
    default: break;
    }
    const std::string& text = event.text;
    std::u32string typed;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        // decodeUtf8 moves pos past the character it read; pos left where it was marks a failure.
        // Stepping over one byte then keeps the loop from standing still: "a", a stray byte, "b"
        // types "ab".
        const char32_t c = decodeUtf8(text, pos);
        if (pos == start) {  // not UTF-8: a stray byte types nothing
            ++pos;
            continue;
        }
        typed += c;
    }
    // An input method may hand over a letter and its accent apart.
    for (const char32_t c : composedCharacters(typed)) {
        // Has to come before the test for control characters, which would drop the tab, being code
        // 9.
        if (c == U'\t') {
            typeTab(state_, *this);
            continue;
        }
        if (c < 32 || c == 127 || (c >= 0x80 && c < 0xA0))
            continue;  // other control characters (Escape) are no text
        // lastTyped_ outlives the event, so typeCharacter can carry something over from one typing
        // event to the next. A false answer means the character was not typed, and the user hears
        // a beep.
        if (!typeCharacter(state_, *this, c, &lastTyped_))
            refuseCharacter(c);
    }
}

// EditorHost

void Editor::refreshCharset() { renderer_.refreshCharset(); }
void Editor::redrawMap() { renderer_.redrawMap(); }
void Editor::updateRangeLabels() { renderer_.updateRangeLabels(); }

// The way back from controlValueChanged: it moves the track bars to a range that was changed in
// the state.
void Editor::showRangeTrackBars()
{
    platform_.setTrackBarPosition(RangeBeginTrackBarGadget, state_.rangeBegin);
    platform_.setTrackBarPosition(RangeEndTrackBarGadget, state_.rangeEnd);
}

void Editor::showDragMode()
{
    platform_.setMenuItemChecked(CmdDragSwap, state_.dragMode == DragMode::Swap);
    platform_.setMenuItemChecked(CmdDragCopy, state_.dragMode == DragMode::Copy);
}

// Counts just the value 1 as shown; another value takes the mark away.
void Editor::showMapGrid() { platform_.setMenuItemChecked(CmdGridOnMap, state_.mapGridVisible == 1); }

// The canvas gets its size first and is drawn before the window is shown, so the window does not
// come up with the old map.
void Editor::showMapSize()
{
    if (!state_.mapWindowAvailable)
        return;
    fitMapCanvas();
    renderer_.redrawMap();
    platform_.showMapWindow();
}

// The map canvas and its window take the active size in the view's cells.
void Editor::fitMapCanvas()
{
    const MapSize size = activeMapSize(state_);
    // A map of 40 columns makes the canvas 640 pixels wide. The renderer prepares it after the
    // resize, so that it works with the new size.
    platform_.resizeMapCanvas(16 * size.columns, renderer_.mapCellHeight() * size.rows);
    renderer_.prepareMapCanvas();
}

// The "Machine" submenu marks the machine typing writes for.
void Editor::showTextMachine()
{
    if (!mainMenuExists_)
        return;
    // Rows are matched by short name, so a row's machine text has to be spelled as in the
    // text-code tables, or its item is not marked.
    const std::string_view current = currentTextCodes(state_).name;
    for (const Command& c : commands())
        if (!c.machine.empty())
            platform_.setMenuItemChecked(c.id, c.machine == current);
    // The machine also says what the cells' colours mean.
    showCellColours();
    // With the cell colours hidden a change of machine does not alter how they show, so the redraw
    // is saved.
    if (state_.cellColoursShown)
        renderer_.redrawMap();
}

// The character is not used: each refusal sounds the same.
void Editor::refuseCharacter(char32_t) { platform_.beep(); }
void Editor::refuseBlock() { platform_.beep(); }

void Editor::messageBox(std::string_view title, std::string_view text, std::string_view path)
{
    platform_.messageBox(title, text, path);
}
bool Editor::askYesNo(std::string_view title, std::string_view text) { return platform_.askYesNo(title, text); }
FileChoice Editor::openRequester(const FileRequest& request) { return platform_.openRequester(request); }
FileChoice Editor::saveRequester(const FileRequest& request) { return platform_.saveRequester(request); }
ClipboardPort& Editor::clipboard() { return platform_.clipboard(); }
void Editor::betweenSizeAndRead() { platform_.betweenSizeAndRead(); }

}  // namespace tilvero
