// Every command of the editor by its number, and the one table that defines
// each of them: its text, keys, start state, mark, icon, what undo records
// of it, and its handler. The menus list command ids only; the dispatcher,
// the menu builders, the undo recorder and the preset lookup all read the
// same rows, so a new command is an id, a row and a handler.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tilvero {

enum CommandId : int {
    CmdOpen = 0,
    CmdQuit = 1,
    CmdSaveFont768 = 2,
    CmdSaveFont1024 = 3,
    CmdSaveFont2048 = 4,
    CmdSaveMap = 5,
    CmdSaveImage = 6,
    CmdInvert = 7,
    CmdFlipLeftRight = 8,
    CmdFlipUpDown = 9,
    CmdEraseAll = 10,
    CmdClearChar = 11,
    CmdShiftLeft = 12,
    CmdShiftRight = 13,
    CmdShiftUp = 14,
    CmdShiftDown = 15,
    CmdSetRangeBegin = 16,
    CmdSetRangeEnd = 17,
    CmdDragSwap = 18,
    CmdDragCopy = 19,
    CmdCopyRangeToCurrent = 20,
    CmdCopy = 21,
    CmdPaste = 22,
    CmdMapSize32x24 = 23,
    CmdMapSize40x24 = 24,
    CmdMapSize40x25 = 25,
    CmdMapSize80x50 = 26,
    CmdMapSize64x30 = 27,
    CmdFillMap = 28,
    CmdGridOnMap = 29,
    CmdCharsetIbmCga = 30,
    CmdCharsetC64 = 31,
    CmdCharsetAtariXl = 32,
    CmdCharsetIbm866 = 33,
    CmdCharsetZxSpectrum = 34,
    CmdCharsetZx80 = 35,
    CmdCharsetMicrosha = 36,
    CmdCharsetJupiterAce = 37,
    CmdHexNumbers = 38,
    CmdColorBit1 = 39,
    CmdColorBit0 = 40,
    CmdRotateClockwise = 41,
    CmdRotateAnticlockwise = 42,
    CmdMapInsertChar = 43,
    CmdMapDeleteChar = 44,
    CmdMapInsertLine = 45,
    CmdMapDeleteLine = 46,
    CmdMapInsertColumn = 47,
    CmdMapDeleteColumn = 48,
    // Keys only, no menu item.
    CmdUndo = 49,
    CmdRedo = 50,
    // A new command takes the next number, whether it has a menu item or not:
    // the ids above never change.
    // The view menu.
    CmdViewHiRes = 51,
    CmdViewC64Multicolour = 52,
    CmdViewAntic4 = 53,
    CmdViewAntic5 = 54,
    CmdViewColours = 55,
    CmdPen1 = 56,
    CmdPen2 = 57,
    CmdPen3 = 58,
    // The view menu's "Machine" submenu: the machine whose codes typing on
    // the map writes, in the order of the text-code tables.
    CmdMachineIbmCga = 59,
    CmdMachineC64 = 60,
    CmdMachineAtariXl = 61,
    CmdMachineIbm866 = 62,
    CmdMachineZxSpectrum = 63,
    CmdMachineZx80 = 64,
    CmdMachineMicrosha = 65,
    CmdMachineJupiterAce = 66,
    // The cells' colours: shown or not, the pen, what painting writes, and
    // their file (the last item of "Save").
    CmdCellColours = 67,
    CmdCellPen = 68,
    CmdPaintCodes = 69,
    CmdPaintColours = 70,
    CmdPaintCodesAndColours = 71,
    CmdSaveCellColours = 72,
    // The "Compact" submenu of "Char": the charset made smaller or sorted,
    // the map renumbered so it looks the same; and the range they keep.
    CmdRemoveDuplicateGlyphs = 73,
    CmdRemoveUnusedGlyphs = 74,
    CmdSortGlyphsByUse = 75,
    CmdKeepTextGlyphs = 76,
    // The "Block" submenu of "Char": rectangles of map cells selected with
    // the middle button; the clipboard's three with keys in the map window.
    CmdBlockCopy = 77,
    CmdBlockCut = 78,
    CmdBlockPaste = 79,
    CmdBlockTransparent = 80,
    CmdBlockFill = 81,
    CmdBlockFlipLeftRight = 82,
    CmdBlockFlipUpDown = 83,
    CmdBlockTurnClockwise = 84,
    CmdBlockTurnAnticlockwise = 85,
    CmdSelectNone = 86,
};

class Editor;

// How a menu item shows its state.
enum class Mark {
    None,
    Check,  // a check box of its own
    Radio,  // one of a run of exclusive items (drag mode, view, pen, machine): a radio mark on the chosen one
};

// Where a command's keys act.
enum class KeyScope {
    MainWindow,  // shown beside its menu item; the map window has none
    BothWindows, // no menu item; the keys act while either window is active
    MapWindow,   // act while the map window is active; its menu item shows
                 // them but takes them only while its own menu is open
};

// What the undo history makes of a command.
enum class Records {
    Step,     // its change of glyphs, map cells and colours is one step
    Nothing,  // no step of its own (undo and redo, the colour choosers); an
              // open stroke ends before it
};

struct Command {
    CommandId id;
    std::string_view text;     // as the menus show it; empty for a command of keys alone
    bool inMenu;               // stands in a menu (the menus' lines say where)
    // Portable key names ("Ctrl+O"), several separated by "; ".
    std::string_view keys;
    KeyScope keyScope;
    bool checked;              // at start
    bool greyed;               // at start
    Mark mark;
    std::span<const std::uint8_t> icon;  // a 32-bit BMP file shown beside the item; empty: none
    Records records;
    std::string_view preset;   // the built-in charset it loads, by short name
    std::string_view machine;  // the machine it makes typing write for, by short name
    void (*run)(Editor& editor, const Command& command);
};

// Every command, indexed by its id.
std::span<const Command> commands();
int commandCount();
// The row of an id, or nullptr for an id outside the table.
const Command* findCommand(int id);

// One line of a menu, in display order. A Title opens a menu of the bar, a
// Submenu a nested menu; both run until their matching End.
struct MenuLine {
    enum Kind { Title, Submenu, End, Item, Separator };
    Kind kind;
    std::string_view text;  // of a Title or a Submenu; an Item takes its command's
    int command;            // CommandId of an Item, -1 otherwise
    // A Title whose opening the editor follows (Editor::onMenuAboutToShow):
    // "Char", where Paste follows the clipboard.
    bool watched = false;
};

std::span<const MenuLine> mainMenuLines();
std::span<const MenuLine> rangePopupLines();
std::span<const MenuLine> mapEditPopupLines();

// The menu text of a command, as it stands in the menus; empty when it has none.
std::string_view commandText(int command);

}  // namespace tilvero
