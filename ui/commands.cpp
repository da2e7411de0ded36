/*
 * Holds the editor's commands and menus as tables fixed at compile time. Each command is one row
 * with its text, keys, starting state and handler; the menus are flat lists of lines that name
 * commands by id. Since a row's index equals its id, a lookup is plain indexing, and a handler
 * gets the editor together with its own row, from which shared handlers read their parameter. Two
 * static_asserts tie rows, ids and menus together, so a change to one of them usually needs a
 * matching change in the others before it compiles.
 */
#include "ui/commands.h"

#include "core/charset_compact.h"
#include "core/charset_ops.h"
#include "core/glyph_ops.h"
#include "core/map_block.h"
#include "core/map_ops.h"
#include "core/map_typing.h"
#include "files/file_ops.h"
#include "files/presets.h"
#include "ui/block_clipboard.h"
#include "ui/command_icons.h"
#include "ui/editor.h"

namespace tilvero {
namespace {

using E = Editor&;
using C = const Command&;
using Handler = void (*)(Editor&, const Command&);

// Builds a complete row, so that no field is ever left to chance.
struct Row {
    // The finished value that goes into the table; the methods below work on copies of it.
    Command command;

    // Like the other modifiers this returns a changed copy, so calls chain within a constant
    // expression, and their order does not matter because each sets different fields. Alternative
    // keys share one string, divided by a semicolon, as in "Ctrl+Shift+Z; Ctrl+Y". Note that
    // calling it on a keysOnly row without a scope would narrow that row to the main window.
    constexpr Row keys(std::string_view names, KeyScope scope = KeyScope::MainWindow) const
    {
        Row r = *this;
        r.command.keys = names;
        r.command.keyScope = scope;
        return r;
    }
    // Only the starting look. It has to agree with the editor's initial state: among the radio
    // items of one group, such as the four views, one row carries it.
    constexpr Row checkedAtStart() const
    {
        Row r = *this;
        r.command.checked = true;
        return r;
    }
    constexpr Row greyedAtStart() const
    {
        Row r = *this;
        r.command.greyed = true;
        return r;
    }
    constexpr Row mark(Mark m) const
    {
        Row r = *this;
        r.command.mark = m;
        return r;
    }
    // Data for loadPreset, which many rows share: the name is how the handler tells which charset
    // its row means.
    constexpr Row preset(std::string_view name) const
    {
        Row r = *this;
        r.command.preset = name;
        return r;
    }
    // The same idea for the machine rows: machineRow's handler reads this name back when the
    // command runs.
    constexpr Row machine(std::string_view name) const
    {
        Row r = *this;
        r.command.machine = name;
        return r;
    }
    // Keeps a view, not a copy, so the bitmap bytes must live as long as the table. The two rotate
    // commands pass constants.
    constexpr Row icon(std::span<const std::uint8_t> bmp) const
    {
        Row r = *this;
        r.command.icon = bmp;
        return r;
    }
    // Replaces the Records::Step that row() and keysOnly() set by default. Undo and Redo carry it,
    // as do commands that change the view, the pen or the paint mode and not the glyphs or the
    // map. A new command that edits data keeps the default.
    constexpr Row recordsNothing() const
    {
        Row r = *this;
        r.command.records = Records::Nothing;
        return r;
    }
    // Implicit on purpose of use: the table is an array of Command, and this lets a chain of
    // modifiers stand in it as an element without a cast.
    constexpr operator Command() const { return command; }
};

// A command with a menu item.
constexpr Row row(CommandId id, std::string_view text, Handler run)
{
    // The values are positional and must follow the order of Command's fields. The two
    // neighbouring false values and the empty braces would still compile if swapped, so take care
    // when a field is added, and change keysOnly() in the same way.
    return {Command{id, text, true, {}, KeyScope::MainWindow, false, false, Mark::None, {}, Records::Step, {}, {}, run}};
}

// A command reached by its keys alone, in either window.
constexpr Row keysOnly(CommandId id, std::string_view keys, Handler run)
{
    // Empty text and a false inMenu go together, as rowsFollowTheirIds() demands. A command that
    // gets a menu item later has to move to row().
    return {Command{id, {}, false, keys, KeyScope::BothWindows, false, false, Mark::None, {}, Records::Step, {}, {}, run}};
}

// The editor is passed twice, once for its state and once as the host that the operation reports
// back to. The other handlers follow the same pattern.
void glyphOp(E e, GlyphOp op) { applyGlyphOp(e.state(), e, op); }
void mapSize(E e, int width, int height) { setMapSize(e.state(), e, width, height); }

// A machine of the "Machine" submenu: a radio item, no step of its own.
constexpr Row machineRow(CommandId id, std::string_view text, std::string_view name)
{
    // A handler is a plain function pointer, so the lambda cannot capture name. The name is stored
    // in the row instead and comes back through c.machine, where textCodesIndex turns it into the
    // index that setTextMachine takes.
    return row(id, text, [](E e, C c) { setTextMachine(e.state(), e, textCodesIndex(c.machine)); })
        .machine(name)
        .mark(Mark::Radio)
        .recordsNothing();
}

void loadPreset(E e, C c)
{
    // A name without a preset gives null, and the command then does nothing.
    if (const CharsetPreset* preset = charsetPresetNamed(c.preset))
        loadCharsetPreset(e.state(), e, *preset);
}

// Rows stand in the order of the command ids, not of the menus: "Cell colours" for saving sits far
// below the other save commands, though they share a submenu. A new row goes exactly where its id
// falls. The font sizes passed to saveFile are bytes at 8 a glyph, so 96 glyphs make 768, and -1
// selects the map. Texts are Windows-1252, where \x85 is the ellipsis. A hex escape takes in all
// the hex digits after it, so "Keep 0\x96" must stay a separate literal from "63".
constexpr Command kCommands[] = {
    row(CmdOpen, "Open...", [](E e, C) { openFile(e.state(), e); }).keys("Ctrl+O"),
    row(CmdQuit, "Quit", [](E e, C) { e.shutDown(); }),
    row(CmdSaveFont768, "ZX 96 chars(768bytes)", [](E e, C) { saveFile(e.state(), e, 768); }),
    row(CmdSaveFont1024, "Atari 128 chars(1024bytes)", [](E e, C) { saveFile(e.state(), e, 1024); }),
    row(CmdSaveFont2048, "IBM 256 chars(2048bytes)", [](E e, C) { saveFile(e.state(), e, 2048); }),
    row(CmdSaveMap, "Character_map", [](E e, C) { saveFile(e.state(), e, -1); }),
    row(CmdSaveImage, "Characters image", [](E e, C) { saveCharsetImage(e.state(), e, e.renderer().overviewImage()); }),
    row(CmdInvert, "Invert", [](E e, C) { glyphOp(e, GlyphOp::Invert); }).keys("Ctrl+I"),
    row(CmdFlipLeftRight, "Flip char left-right", [](E e, C) { glyphOp(e, GlyphOp::FlipLeftRight); }),
    row(CmdFlipUpDown, "Flip char up-down", [](E e, C) { glyphOp(e, GlyphOp::FlipUpDown); }),
    row(CmdEraseAll, "Erase all charset", [](E e, C) { eraseAllGlyphs(e.state(), e); }),
    row(CmdClearChar, "Clear character", [](E e, C) { glyphOp(e, GlyphOp::Clear); }),
    row(CmdShiftLeft, "Char shift left", [](E e, C) { glyphOp(e, GlyphOp::ShiftLeft); }),
    row(CmdShiftRight, "Char shift right", [](E e, C) { glyphOp(e, GlyphOp::ShiftRight); }),
    row(CmdShiftUp, "Char shift up", [](E e, C) { glyphOp(e, GlyphOp::ShiftUp); }),
    row(CmdShiftDown, "Char shift down", [](E e, C) { glyphOp(e, GlyphOp::ShiftDown); }),
    row(CmdSetRangeBegin, "Set begin range", [](E e, C) { setRangeBeginToCurrent(e.state(), e); }),
    row(CmdSetRangeEnd, "Set end range", [](E e, C) { setRangeEndToCurrent(e.state(), e); }),
    row(CmdDragSwap, "Drag mode:swap", [](E e, C) { setDragMode(e.state(), e, DragMode::Swap); })
        .mark(Mark::Radio)
        .checkedAtStart(),
    row(CmdDragCopy, "Drag mode:copy", [](E e, C) { setDragMode(e.state(), e, DragMode::Copy); }).mark(Mark::Radio),
    row(CmdCopyRangeToCurrent, "Copy data range to current", [](E e, C) { copyRangeToCurrent(e.state(), e); }),
    row(CmdCopy, "Copy", [](E e, C) { copyGlyphs(e.state(), e); }),
    row(CmdPaste, "Paste", [](E e, C) { pasteGlyphs(e.state(), e); }).greyedAtStart(),
    row(CmdMapSize32x24, "ZX 32x24", [](E e, C) { mapSize(e, 32, 24); }),
    row(CmdMapSize40x24, "Atari 40x24", [](E e, C) { mapSize(e, 40, 24); }),
    row(CmdMapSize40x25, "C64 40x25", [](E e, C) { mapSize(e, 40, 25); }),
    row(CmdMapSize80x50, "PC 80x50", [](E e, C) { mapSize(e, 80, 50); }),
    row(CmdMapSize64x30, "USSR 64x30", [](E e, C) { mapSize(e, 64, 30); }),
    row(CmdFillMap, "Fill map with current char", [](E e, C) { fillMap(e.state(), e); }),
    row(CmdGridOnMap, "Grid on map", [](E e, C) { toggleMapGrid(e.state(), e); }).mark(Mark::Check).checkedAtStart(),
    row(CmdCharsetIbmCga, "IBM PC CGA", loadPreset).preset("cga"),
    row(CmdCharsetC64, "C64 CAPS", loadPreset).preset("c64"),
    row(CmdCharsetAtariXl, "Atari XL", loadPreset).preset("atari"),
    row(CmdCharsetIbm866, "IBM PC 866", loadPreset).preset("cp866"),
    row(CmdCharsetZxSpectrum, "ZX Spectrum", loadPreset).preset("zx"),
    row(CmdCharsetZx80, "ZX80", loadPreset).preset("zx80"),
    row(CmdCharsetMicrosha, "Microsha(USSR)", loadPreset).preset("microsha"),
    row(CmdCharsetJupiterAce, "Jupiter Ace", loadPreset).preset("ace"),
    row(CmdHexNumbers, "Hex numbers", [](E e, C) { generateHexCharset(e.state(), e); }),
    row(CmdColorBit1, "Color for bit=1...", [](E e, C) { e.chooseColour(&EditorState::colorBit1); }).recordsNothing(),
    row(CmdColorBit0, "Color for bit=0...", [](E e, C) { e.chooseColour(&EditorState::colorBit0); }).recordsNothing(),
    row(CmdRotateClockwise, "rotate clockwise", [](E e, C) { glyphOp(e, GlyphOp::RotateClockwise); })
        .icon(kRotateClockwiseBmp),
    row(CmdRotateAnticlockwise, "rotate anticlockwise", [](E e, C) { glyphOp(e, GlyphOp::RotateAnticlockwise); })
        .icon(kRotateAnticlockwiseBmp),
    row(CmdMapInsertChar, "Insert char", [](E e, C) { mapInsertChar(e.state(), e); }),
    row(CmdMapDeleteChar, "Delete char", [](E e, C) { mapDeleteChar(e.state(), e); }),
    row(CmdMapInsertLine, "Insert line", [](E e, C) { mapInsertLine(e.state(), e); }),
    row(CmdMapDeleteLine, "Delete line", [](E e, C) { mapDeleteLine(e.state(), e); }),
    row(CmdMapInsertColumn, "Insert column", [](E e, C) { mapInsertColumn(e.state(), e); }),
    row(CmdMapDeleteColumn, "Delete column", [](E e, C) { mapDeleteColumn(e.state(), e); }),
    keysOnly(CmdUndo, "Ctrl+Z", [](E e, C) { e.undo(); }).recordsNothing(),
    keysOnly(CmdRedo, "Ctrl+Shift+Z; Ctrl+Y", [](E e, C) { e.redo(); }).recordsNothing(),
    // The view menu changes how the bytes are seen and painted, never the bytes.
    row(CmdViewHiRes, "Hi-res", [](E e, C) { e.setCharView(CharView::HiRes); })
        .mark(Mark::Radio)
        .checkedAtStart()
        .recordsNothing(),
    row(CmdViewC64Multicolour, "C64 multicolour", [](E e, C) { e.setCharView(CharView::C64Multicolour); })
        .mark(Mark::Radio)
        .recordsNothing(),
    row(CmdViewAntic4, "Atari ANTIC 4", [](E e, C) { e.setCharView(CharView::Antic4); })
        .mark(Mark::Radio)
        .recordsNothing(),
    row(CmdViewAntic5, "Atari ANTIC 5 (double height)", [](E e, C) { e.setCharView(CharView::Antic5); })
        .mark(Mark::Radio)
        .recordsNothing(),
    row(CmdViewColours, "Colours\x85", [](E e, C) { e.chooseViewColours(); }).greyedAtStart().recordsNothing(),
    row(CmdPen1, "Pen 1", [](E e, C) { e.setPen(1); }).keys("1").mark(Mark::Radio).checkedAtStart().recordsNothing(),
    row(CmdPen2, "Pen 2", [](E e, C) { e.setPen(2); }).keys("2").mark(Mark::Radio).recordsNothing(),
    row(CmdPen3, "Pen 3", [](E e, C) { e.setPen(3); }).keys("3").mark(Mark::Radio).recordsNothing(),
    machineRow(CmdMachineIbmCga, "IBM PC CGA", "cga").checkedAtStart(),
    machineRow(CmdMachineC64, "C64 CAPS", "c64"),
    machineRow(CmdMachineAtariXl, "Atari XL", "atari"),
    machineRow(CmdMachineIbm866, "IBM PC 866", "cp866"),
    machineRow(CmdMachineZxSpectrum, "ZX Spectrum", "zx"),
    machineRow(CmdMachineZx80, "ZX80", "zx80"),
    machineRow(CmdMachineMicrosha, "Microsha(USSR)", "microsha"),
    machineRow(CmdMachineJupiterAce, "Jupiter Ace", "ace"),
    row(CmdCellColours, "Cell colours", [](E e, C) { e.toggleCellColours(); }).mark(Mark::Check).recordsNothing(),
    row(CmdCellPen, "Pen colour\x85", [](E e, C) { e.chooseCellPen(); }).recordsNothing(),
    row(CmdPaintCodes, "Paint codes", [](E e, C) { e.setPaintMode(PaintMode::Codes); })
        .mark(Mark::Radio)
        .checkedAtStart()
        .recordsNothing(),
    row(CmdPaintColours, "Paint colours", [](E e, C) { e.setPaintMode(PaintMode::Colours); })
        .mark(Mark::Radio)
        .recordsNothing(),
    row(CmdPaintCodesAndColours, "Paint codes and colours", [](E e, C) { e.setPaintMode(PaintMode::CodesAndColours); })
        .mark(Mark::Radio)
        .recordsNothing(),
    row(CmdSaveCellColours, "Cell colours", [](E e, C) { saveCellColours(e.state(), e); }),
    row(CmdRemoveDuplicateGlyphs, "Remove duplicate glyphs",
        [](E e, C) { compactGlyphs(e.state(), e, CompactCommand::RemoveDuplicates); }),
    row(CmdRemoveUnusedGlyphs, "Remove unused glyphs",
        [](E e, C) { compactGlyphs(e.state(), e, CompactCommand::RemoveUnused); }),
    row(CmdSortGlyphsByUse, "Sort by use", [](E e, C) { compactGlyphs(e.state(), e, CompactCommand::SortByUse); }),
    // The en dash in Windows-1252.
    row(CmdKeepTextGlyphs, "Keep 0\x96" "63", [](E e, C) { e.toggleCompactKeep(); }).mark(Mark::Check).recordsNothing(),
    // Greyed at start: nothing is selected, and Paste follows the clipboard
    // as the "Char" menu opens.
    row(CmdBlockCopy, "Copy block", [](E e, C) { copySelection(e.state(), e); })
        .keys("Ctrl+C", KeyScope::MapWindow)
        .greyedAtStart()
        .recordsNothing(),
    row(CmdBlockCut, "Cut block", [](E e, C) { cutSelection(e.state(), e); })
        .keys("Ctrl+X", KeyScope::MapWindow)
        .greyedAtStart(),
    row(CmdBlockPaste, "Paste block", [](E e, C) { e.pasteBlock(); })
        .keys("Ctrl+V", KeyScope::MapWindow)
        .greyedAtStart(),
    row(CmdBlockTransparent, "Transparent", [](E e, C) { e.toggleStampTransparent(); })
        .mark(Mark::Check)
        .recordsNothing(),
    row(CmdBlockFill, "Fill with current char", [](E e, C) { fillSelection(e.state(), e); }).greyedAtStart(),
    row(CmdBlockFlipLeftRight, "Flip left-right", [](E e, C) { mirrorSelection(e.state(), e, BlockMirror::LeftRight); })
        .greyedAtStart(),
    row(CmdBlockFlipUpDown, "Flip up-down", [](E e, C) { mirrorSelection(e.state(), e, BlockMirror::UpDown); })
        .greyedAtStart(),
    row(CmdBlockTurnClockwise, "Turn clockwise", [](E e, C) { turnSelection(e.state(), e, BlockTurn::Clockwise); })
        .greyedAtStart(),
    row(CmdBlockTurnAnticlockwise, "Turn anticlockwise",
        [](E e, C) { turnSelection(e.state(), e, BlockTurn::Anticlockwise); })
        .greyedAtStart(),
    row(CmdSelectNone, "Select none", [](E e, C) { dropSelection(e.state(), e); }).greyedAtStart().recordsNothing(),
};

// An int, so that the comparisons with command ids, which may be negative, stay signed.
constexpr int kCount = static_cast<int>(std::size(kCommands));

// Run by the compiler through the static_assert below. It is what allows findCommand() to use an
// id as an index.
constexpr bool rowsFollowTheirIds()
{
    // The last test compares inMenu with an empty text, so equality is the error: true and true is
    // a menu item without a text, false and false is a text that no menu shows. A row inserted at
    // place 5 without a new id there fails at i = 5, where the id no longer equals the index.
    for (int i = 0; i < kCount; ++i)
        if (kCommands[i].id != i || !kCommands[i].run || kCommands[i].inMenu == kCommands[i].text.empty())
            return false;
    return true;
}
static_assert(rowsFollowTheirIds(), "row i of the table is command i, with a handler, and a text exactly when in a menu");

// In these builders -1 stands for "no command". It can't match a row, as ids start at 0, and
// findCommand() answers it with null.
constexpr MenuLine title(std::string_view text) { return {MenuLine::Title, text, -1}; }
// A title with the extra flag set. "Char" uses it, the menu whose Paste follows the clipboard as
// it opens.
constexpr MenuLine watchedTitle(std::string_view text) { return {MenuLine::Title, text, -1, true}; }
constexpr MenuLine submenu(std::string_view text) { return {MenuLine::Submenu, text, -1}; }
// Closes the innermost title or submenu still open, so one is needed for each of them.
constexpr MenuLine end() { return {MenuLine::End, {}, -1}; }
// Carries no text of its own; the wording stays in the command's row, so a command reads the same
// in each menu that lists it.
constexpr MenuLine item(CommandId id) { return {MenuLine::Item, {}, id}; }
constexpr MenuLine separator() { return {MenuLine::Separator, {}, -1}; }

// A flat list in which titles and submenus open a level and end() closes it; the indentation is
// for the reader alone. menusFollowTheRows() looks at item lines and not at the nesting, so
// whoever moves lines keeps the levels balanced. The order here is free of the order of the table.
constexpr MenuLine kMainMenu[] = {
    title("File"),
        item(CmdOpen),
        submenu("Save"),
            item(CmdSaveFont768),
            item(CmdSaveFont1024),
            item(CmdSaveFont2048),
            separator(),
            item(CmdSaveMap),
            item(CmdSaveImage),
            item(CmdSaveCellColours),
        end(),
        item(CmdQuit),
    end(),
    watchedTitle("Char"),
        submenu("Map"),
            item(CmdMapSize32x24),
            item(CmdMapSize40x24),
            item(CmdMapSize40x25),
            item(CmdMapSize80x50),
            item(CmdMapSize64x30),
            separator(),
            item(CmdFillMap),
            item(CmdGridOnMap),
        end(),
        submenu("Charset"),
            item(CmdCharsetIbmCga),
            item(CmdCharsetIbm866),
            separator(),
            item(CmdCharsetZxSpectrum),
            item(CmdCharsetZx80),
            item(CmdCharsetJupiterAce),
            separator(),
            item(CmdCharsetC64),
            item(CmdCharsetAtariXl),
            item(CmdCharsetMicrosha),
            separator(),
            item(CmdHexNumbers),
        end(),
        separator(),
        item(CmdCopy),
        item(CmdPaste),
        separator(),
        item(CmdDragSwap),
        item(CmdDragCopy),
        separator(),
        item(CmdRotateClockwise),
        item(CmdRotateAnticlockwise),
        separator(),
        item(CmdColorBit0),
        item(CmdColorBit1),
        separator(),
        item(CmdEraseAll),
        item(CmdClearChar),
        item(CmdInvert),
        item(CmdFlipLeftRight),
        item(CmdFlipUpDown),
        separator(),
        item(CmdSetRangeBegin),
        item(CmdSetRangeEnd),
        item(CmdCopyRangeToCurrent),
        separator(),
        item(CmdShiftLeft),
        item(CmdShiftRight),
        item(CmdShiftUp),
        item(CmdShiftDown),
        separator(),
        submenu("Compact"),
            item(CmdRemoveDuplicateGlyphs),
            item(CmdRemoveUnusedGlyphs),
            item(CmdSortGlyphsByUse),
            separator(),
            item(CmdKeepTextGlyphs),
        end(),
        separator(),
        submenu("Block"),
            item(CmdBlockCopy),
            item(CmdBlockCut),
            item(CmdBlockPaste),
            item(CmdBlockTransparent),
            separator(),
            item(CmdBlockFill),
            item(CmdBlockFlipLeftRight),
            item(CmdBlockFlipUpDown),
            item(CmdBlockTurnClockwise),
            item(CmdBlockTurnAnticlockwise),
            separator(),
            item(CmdSelectNone),
        end(),
    end(),
    title("View"),
        item(CmdViewHiRes),
        item(CmdViewC64Multicolour),
        item(CmdViewAntic4),
        item(CmdViewAntic5),
        separator(),
        item(CmdViewColours),
        separator(),
        item(CmdPen1),
        item(CmdPen2),
        item(CmdPen3),
        separator(),
        // As the "Charset" submenu lists them, without its separators: one run of radio items.
        submenu("Machine"),
            item(CmdMachineIbmCga),
            item(CmdMachineIbm866),
            item(CmdMachineZxSpectrum),
            item(CmdMachineZx80),
            item(CmdMachineJupiterAce),
            item(CmdMachineC64),
            item(CmdMachineAtariXl),
            item(CmdMachineMicrosha),
        end(),
        separator(),
        item(CmdCellColours),
        item(CmdCellPen),
        separator(),
        item(CmdPaintCodes),
        item(CmdPaintColours),
        item(CmdPaintCodesAndColours),
    end(),
};

// These three also stand in the "Char" menu. A command may appear in several menus, since the
// check below asks for at least one line and not for exactly one.
constexpr MenuLine kRangePopup[] = {
    item(CmdSetRangeBegin),
    item(CmdSetRangeEnd),
    item(CmdCopyRangeToCurrent),
};

// The one place where these six commands are listed. Their rows have inMenu set, so taking a line
// out here stops the build until the command is listed elsewhere or its row changes.
constexpr MenuLine kMapEditPopup[] = {
    item(CmdMapInsertChar),
    item(CmdMapDeleteChar),
    separator(),
    item(CmdMapInsertLine),
    item(CmdMapDeleteLine),
    separator(),
    item(CmdMapInsertColumn),
    item(CmdMapDeleteColumn),
};

// A command stands in a menu exactly when its row says so.
constexpr bool menusFollowTheRows()
{
    // Goes through all three lists for each row. The lists differ in length and so in array type;
    // as spans they fit one loop.
    for (const Command& c : kCommands) {
        // Counts the item lines naming this command: "Set begin range" gets 2, from the main menu
        // and the range popup, while Undo gets 0.
        int lines = 0;
        for (const auto& menu : {std::span<const MenuLine>(kMainMenu), std::span<const MenuLine>(kRangePopup),
                                 std::span<const MenuLine>(kMapEditPopup)})
            for (const MenuLine& line : menu)
                lines += line.kind == MenuLine::Item && line.command == c.id;
        // Fails in both directions: 0 lines with inMenu set is a command the user can't reach from
        // a menu, and 1 or more lines without it would be an item with an empty text.
        if ((lines > 0) != c.inMenu)
            return false;
    }
    return true;
}
static_assert(menusFollowTheRows(), "every command in a menu, and only those, has inMenu set");

}  // namespace

// The span looks into a constant table with static storage, so it and pointers to its rows stay
// valid for the whole run.
std::span<const Command> commands() { return kCommands; }
int commandCount() { return kCount; }

// Takes any int: ids outside the table, the -1 of menu lines among them, give null, which callers
// have to test for.
const Command* findCommand(int id)
{
    if (id < 0 || id >= kCount)
        return nullptr;
    // Indexing by id is right because the first static_assert proves that row i has id i; no
    // search is needed.
    return &kCommands[id];
}

// Each list is given out as a read-only view in display order; whoever builds a menu looks up the
// texts and marks by the command ids in it.
std::span<const MenuLine> mainMenuLines() { return kMainMenu; }
std::span<const MenuLine> rangePopupLines() { return kRangePopup; }
std::span<const MenuLine> mapEditPopupLines() { return kMapEditPopup; }

std::string_view commandText(int command)
{
    // Empty for an unknown id, and also for Undo and Redo, whose rows exist without a text. An
    // empty result therefore does not prove that the id is invalid; findCommand() tells the two
    // apart.
    const Command* c = findCommand(command);
    return c ? c->text : std::string_view{};
}

}  // namespace tilvero
