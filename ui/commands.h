// Every command of the editor by its number, and the one table the menu
// builder, the popups and the dispatcher all read.
#pragma once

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
    // Keys only, in both windows; no menu item.
    CmdUndo = 49,
    CmdRedo = 50,
};

inline constexpr int kCommandCount = 51;

// One line of a menu, in display order. A Title opens a menu of the bar, a
// Submenu a nested menu; both run until their matching End.
struct MenuLine {
    enum Kind { Title, Submenu, End, Item, Separator };
    Kind kind;
    std::string_view text;      // label as shown; for items with a shortcut, the label only
    int command = -1;           // CommandId of an Item
    std::string_view shortcut;  // "Ctrl+O" / "Ctrl+I" or empty
};

std::span<const MenuLine> mainMenuLines();
std::span<const MenuLine> rangePopupLines();
std::span<const MenuLine> mapEditPopupLines();

// The menu text of a command, as it stands in the menus.
std::string_view commandText(int command);

}  // namespace tilvero
