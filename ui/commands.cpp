#include "ui/commands.h"

#include <array>

namespace tilvero {
namespace {

using L = MenuLine;

constexpr L kMainMenu[] = {
    {L::Title, "File"},
    {L::Item, "Open...", CmdOpen, "Ctrl+O"},
    {L::Submenu, "Save"},
    {L::Item, "ZX 96 chars(768bytes)", CmdSaveFont768},
    {L::Item, "Atari 128 chars(1024bytes)", CmdSaveFont1024},
    {L::Item, "IBM 256 chars(2048bytes)", CmdSaveFont2048},
    {L::Separator, ""},
    {L::Item, "Character_map", CmdSaveMap},
    {L::Item, "Characters image", CmdSaveImage},
    {L::End, ""},
    {L::Item, "Quit", CmdQuit},
    {L::End, ""},
    {L::Title, "Char"},
    {L::Submenu, "Map"},
    {L::Item, "ZX 32x24", CmdMapSize32x24},
    {L::Item, "Atari 40x24", CmdMapSize40x24},
    {L::Item, "C64 40x25", CmdMapSize40x25},
    {L::Item, "PC 80x50", CmdMapSize80x50},
    {L::Item, "USSR 64x30", CmdMapSize64x30},
    {L::Separator, ""},
    {L::Item, "Fill map with current char", CmdFillMap},
    {L::Item, "Grid on map", CmdGridOnMap},
    {L::End, ""},
    {L::Submenu, "Charset"},
    {L::Item, "IBM PC CGA", CmdCharsetIbmCga},
    {L::Item, "IBM PC 866", CmdCharsetIbm866},
    {L::Separator, ""},
    {L::Item, "ZX Spectrum", CmdCharsetZxSpectrum},
    {L::Item, "ZX80", CmdCharsetZx80},
    {L::Item, "Jupiter Ace", CmdCharsetJupiterAce},
    {L::Separator, ""},
    {L::Item, "C64 CAPS", CmdCharsetC64},
    {L::Item, "Atari XL", CmdCharsetAtariXl},
    {L::Item, "Microsha(USSR)", CmdCharsetMicrosha},
    {L::Separator, ""},
    {L::Item, "Hex numbers", CmdHexNumbers},
    {L::End, ""},
    {L::Separator, ""},
    {L::Item, "Copy", CmdCopy},
    {L::Item, "Paste", CmdPaste},
    {L::Separator, ""},
    {L::Item, "Drag mode:swap", CmdDragSwap},
    {L::Item, "Drag mode:copy", CmdDragCopy},
    {L::Separator, ""},
    {L::Item, "rotate clockwise", CmdRotateClockwise},
    {L::Item, "rotate anticlockwise", CmdRotateAnticlockwise},
    {L::Separator, ""},
    {L::Item, "Color for bit=0...", CmdColorBit0},
    {L::Item, "Color for bit=1...", CmdColorBit1},
    {L::Separator, ""},
    {L::Item, "Erase all charset", CmdEraseAll},
    {L::Item, "Clear character", CmdClearChar},
    {L::Item, "Invert", CmdInvert, "Ctrl+I"},
    {L::Item, "Flip char left-right", CmdFlipLeftRight},
    {L::Item, "Flip char up-down", CmdFlipUpDown},
    {L::Separator, ""},
    {L::Item, "Set begin range", CmdSetRangeBegin},
    {L::Item, "Set end range", CmdSetRangeEnd},
    {L::Item, "Copy data range to current", CmdCopyRangeToCurrent},
    {L::Separator, ""},
    {L::Item, "Char shift left", CmdShiftLeft},
    {L::Item, "Char shift right", CmdShiftRight},
    {L::Item, "Char shift up", CmdShiftUp},
    {L::Item, "Char shift down", CmdShiftDown},
    {L::End, ""},
};

constexpr L kRangePopup[] = {
    {L::Item, "Set begin range", CmdSetRangeBegin},
    {L::Item, "Set end range", CmdSetRangeEnd},
    {L::Item, "Copy data range to current", CmdCopyRangeToCurrent},
};

constexpr L kMapEditPopup[] = {
    {L::Item, "Insert char", CmdMapInsertChar},
    {L::Item, "Delete char", CmdMapDeleteChar},
    {L::Separator, ""},
    {L::Item, "Insert line", CmdMapInsertLine},
    {L::Item, "Delete line", CmdMapDeleteLine},
    {L::Separator, ""},
    {L::Item, "Insert column", CmdMapInsertColumn},
    {L::Item, "Delete column", CmdMapDeleteColumn},
};

}  // namespace

std::span<const MenuLine> mainMenuLines() { return kMainMenu; }
std::span<const MenuLine> rangePopupLines() { return kRangePopup; }
std::span<const MenuLine> mapEditPopupLines() { return kMapEditPopup; }

std::string_view commandText(int command)
{
    for (const auto& table : {mainMenuLines(), mapEditPopupLines()})
        for (const MenuLine& line : table)
            if (line.kind == MenuLine::Item && line.command == command)
                return line.text;
    return {};
}

}  // namespace tilvero
