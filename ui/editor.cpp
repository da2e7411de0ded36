#include "ui/editor.h"

#include <algorithm>
#include <climits>

#include "core/charset_ops.h"
#include "core/glyph_ops.h"
#include "core/map_ops.h"
#include "files/file_ops.h"
#include "files/presets.h"
#include "ui/commands.h"

namespace tilvero {

Editor::Editor(Platform& platform) : platform_(platform), renderer_(state_, platform) {}

void Editor::startUp(const std::vector<std::string>& arguments, const std::string& currentDirectory)
{
    initEditorState(state_, currentDirectory);
    if (!platform_.openMainWindow()) {
        shutDown();
        return;
    }
    platform_.setWindowTitle(MainWindowNumber, state_.titleBase);
    platform_.createControls(ControlGroup::Range);
    if (arguments.size() == 1)
        loadFont(state_, *this, arguments[0]);
    renderer_.redrawOverview();
    platform_.createControls(ControlGroup::Editing);
    renderer_.redrawEditor();  // its map redraw does nothing yet: no map window
    buildMenus();
    platform_.enableOverviewDrop();
    buildBitReverseTable(state_);
    fillCharacterMapInitial(state_);
    state_.mapWindowAvailable = platform_.openMapWindow();
    if (!state_.mapWindowAvailable)
        platform_.messageBox("Tilvero", "Character Map not available");
    registerGlyphClipboardFormat(state_, *this);
    platform_.focusOverview();
}

void Editor::buildMenus()
{
    mainMenuExists_ = platform_.createMenu(MainMenuNumber);
    if (!mainMenuExists_) {
        platform_.messageBox("tilvo", "create menu error!");
    } else {
        platform_.setMenuItemChecked(CmdGridOnMap, true);
        platform_.setMenuItemEnabled(CmdPaste, false);
        platform_.setMenuItemChecked(CmdDragSwap, true);
    }
    rangePopupExists_ = platform_.createMenu(RangePopupNumber);
    if (!rangePopupExists_)
        platform_.messageBox("tilvo", "create menu #2 error!");
    mapEditPopupExists_ = platform_.createMenu(MapEditPopupNumber);
    if (!mapEditPopupExists_)
        platform_.messageBox("tilvo", "create menu #3 error!");
}

bool Editor::handleEvent(const EditorEvent& event)
{
    if (!running_)
        return false;
    if (platform_.escapeHeld()) {
        shutDown();
        return false;
    }
    switch (event.kind) {
    case EditorEvent::Kind::FileDrop:
        handleFileDrop(state_, *this, event.target, event.paths);
        break;
    case EditorEvent::Kind::Menu:
        state_.atariScreenCodes = 0;
        dispatchCommand(event.target);
        break;
    case EditorEvent::Kind::Close:
        if (event.target == MainWindowNumber)
            shutDown();
        else if (event.target == MapWindowNumber)
            platform_.hideMapWindow();
        break;
    case EditorEvent::Kind::Control:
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
    case EditorEvent::Kind::Other:
        break;
    }
    return running_;
}

void Editor::shutDown()
{
    running_ = false;
    platform_.quit();
}

void Editor::controlValueChanged(int gadget, int value)
{
    switch (gadget) {
    case RangeCheckBoxGadget: state_.rangeEnabled = value != 0; break;
    case RangeBeginTrackBarGadget: state_.rangeBegin = std::clamp(value, 0, 255); break;
    case RangeEndTrackBarGadget: state_.rangeEnd = std::clamp(value, 0, 255); break;
    default: break;
    }
}

void Editor::onCharMenuAboutToShow()
{
    if (state_.glyphClipboardFormatId == 0 || !mainMenuExists_)
        return;
    platform_.setMenuItemEnabled(CmdPaste, clipboardHasGlyph(state_, *this));
}

void Editor::chooseColour(int command)
{
    const std::optional<Rgb> colour = platform_.chooseColour();
    if (!colour)
        return;
    (command == CmdColorBit1 ? state_.colorBit1 : state_.colorBit0) = *colour;
    renderer_.refreshCharset();
    renderer_.redrawMap();
}

void Editor::dispatchCommand(int command)
{
    auto op = [this](GlyphOp g) { applyGlyphOp(state_, *this, g); };
    switch (command) {
    case CmdOpen: openFile(state_, *this); break;
    case CmdQuit: shutDown(); break;
    case CmdSaveFont768: saveFile(state_, *this, 768); break;
    case CmdSaveFont1024: saveFile(state_, *this, 1024); break;
    case CmdSaveFont2048: saveFile(state_, *this, 2048); break;
    case CmdSaveMap: saveFile(state_, *this, -1); break;
    case CmdSaveImage: saveCharsetImage(state_, *this, renderer_.overviewImage); break;
    case CmdInvert: op(GlyphOp::Invert); break;
    case CmdFlipLeftRight: op(GlyphOp::FlipLeftRight); break;
    case CmdFlipUpDown: op(GlyphOp::FlipUpDown); break;
    case CmdEraseAll: eraseAllGlyphs(state_, *this); break;
    case CmdClearChar: op(GlyphOp::Clear); break;
    case CmdShiftLeft: op(GlyphOp::ShiftLeft); break;
    case CmdShiftRight: op(GlyphOp::ShiftRight); break;
    case CmdShiftUp: op(GlyphOp::ShiftUp); break;
    case CmdShiftDown: op(GlyphOp::ShiftDown); break;
    case CmdSetRangeBegin: setRangeBeginToCurrent(state_, *this); break;
    case CmdSetRangeEnd: setRangeEndToCurrent(state_, *this); break;
    case CmdDragSwap: setDragMode(state_, *this, DragMode::Swap); break;
    case CmdDragCopy: setDragMode(state_, *this, DragMode::Copy); break;
    case CmdCopyRangeToCurrent: copyRangeToCurrent(state_, *this); break;
    case CmdCopy: copyGlyphToClipboard(state_, *this); break;
    case CmdPaste: pasteGlyphFromClipboard(state_, *this); break;
    case CmdMapSize32x24: setMapSize(state_, *this, 32, 24); break;
    case CmdMapSize40x24: setMapSize(state_, *this, 40, 24); break;
    case CmdMapSize40x25: setMapSize(state_, *this, 40, 25); break;
    case CmdMapSize80x50: setMapSize(state_, *this, 80, 50); break;
    case CmdMapSize64x30: setMapSize(state_, *this, 64, 30); break;
    case CmdFillMap: fillMap(state_, *this); break;
    case CmdGridOnMap: toggleMapGrid(state_, *this); break;
    case CmdCharsetIbmCga:
    case CmdCharsetC64:
    case CmdCharsetAtariXl:
    case CmdCharsetIbm866:
    case CmdCharsetZxSpectrum:
    case CmdCharsetZx80:
    case CmdCharsetMicrosha:
    case CmdCharsetJupiterAce:
        if (const CharsetPreset* preset = charsetPresetFor(command))
            loadCharsetPreset(state_, *this, *preset);
        break;
    case CmdHexNumbers: generateHexCharset(state_, *this); break;
    case CmdColorBit1:
    case CmdColorBit0: chooseColour(command); break;
    case CmdRotateClockwise: op(GlyphOp::RotateClockwise); break;
    case CmdRotateAnticlockwise: op(GlyphOp::RotateAnticlockwise); break;
    case CmdMapInsertChar: mapInsertChar(state_, *this); break;
    case CmdMapDeleteChar: mapDeleteChar(state_, *this); break;
    case CmdMapInsertLine: mapInsertLine(state_, *this); break;
    case CmdMapDeleteLine: mapDeleteLine(state_, *this); break;
    case CmdMapInsertColumn: mapInsertColumn(state_, *this); break;
    case CmdMapDeleteColumn: mapDeleteColumn(state_, *this); break;
    default: break;
    }
}

void Editor::selectGlyphAt(int x, int y)
{
    state_.cursorColumn = x / 16;
    state_.cursorRow = y / 16;
    renderer_.moveCursor(0, 0);
}

void Editor::paintEditorPixel(int x, int y, bool set)
{
    const int column = x / 16, row = y / 16;
    if (column < 0 || column > 7 || row < 0 || row > 7)
        return;
    std::uint8_t& r = glyphRow(state_, state_.currentChar, row);
    const auto bit = static_cast<std::uint8_t>(128u >> column);
    r = set ? static_cast<std::uint8_t>(r | bit) : static_cast<std::uint8_t>(r & ~bit);
    renderer_.refreshCharset();
}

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
        if (type == EvLeftDown && !state_.dragInProgress) {
            state_.dragInProgress = true;
            // Computed wide: a press far outside the canvas must not overflow.
            const long long source = 16LL * (y / 16) + (x / 16);
            state_.dragSource = static_cast<std::int32_t>(std::clamp<long long>(source, INT_MIN, INT_MAX));
        }
        if (type == EvLeftUp && state_.dragInProgress) {
            state_.dragInProgress = false;
            dropGlyph(state_, *this, state_.dragSource, x / 16, y / 16);
        }
        if (type == EvLeftClick)
            selectGlyphAt(x, y);
        break;
    case EditorCanvasGadget:
        if (type == EvLeftDown || (type == EvPointerMove && (event.buttons & LeftButtonBit)))
            paintEditorPixel(x, y, true);
        else if (type == EvRightDown || (type == EvPointerMove && (event.buttons & RightButtonBit)))
            paintEditorPixel(x, y, false);
        break;
    case MapCanvasGadget: {
        const int column = x / 16, row = y / 16;
        const bool visible = column >= 0 && column < state_.mapWidth && row >= 0 && row < state_.mapHeight;
        if (type == EvRightClick && mapEditPopupExists_ && visible) {
            state_.mapPopupColumn = column;
            state_.mapPopupRow = row;
            platform_.showPopup(MapEditPopupNumber);
        }
        if (type == EvPointerMove && visible)
            renderer_.showMapHover(column, row);
        if ((type == EvLeftDown || (type == EvPointerMove && (event.buttons & LeftButtonBit))) && visible)
            setMapCell(state_, *this, column, row);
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

// EditorHost

void Editor::refreshCharset() { renderer_.refreshCharset(); }
void Editor::redrawMap() { renderer_.redrawMap(); }
void Editor::updateRangeLabels() { renderer_.updateRangeLabels(); }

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

void Editor::showMapGrid() { platform_.setMenuItemChecked(CmdGridOnMap, state_.mapGridVisible == 1); }

void Editor::showMapSize()
{
    if (!state_.mapWindowAvailable)
        return;
    platform_.resizeMapCanvas(16 * state_.mapWidth, 16 * state_.mapHeight);
    renderer_.prepareMapCanvas();
    renderer_.redrawMap();
    platform_.showMapWindow();
}

void Editor::messageBox(std::string_view title, std::string_view text, std::string_view path)
{
    platform_.messageBox(title, text, path);
}
bool Editor::askYesNo(std::string_view title, std::string_view text) { return platform_.askYesNo(title, text); }
FileChoice Editor::openRequester(const FileRequest& request) { return platform_.openRequester(request); }
FileChoice Editor::saveRequester(const FileRequest& request) { return platform_.saveRequester(request); }
ClipboardPort& Editor::clipboard() { return platform_.clipboard(); }

}  // namespace tilvero
