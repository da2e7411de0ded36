// The command table itself: every command has one row with the right text,
// keys, start state and mark; every menu item names a row; the built-in
// charsets are found from their rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/text_codes.h"
#include "files/presets.h"
#include "ui/command_icons.h"
#include "ui/commands.h"

namespace tilvero {
namespace {

// The items of a menu layout by command, and whether its titles, submenus
// and ends nest properly.
struct Layout {
    std::vector<int> items;
    bool balanced = true;
};

// Walks the lines once, raising depth at a title or submenu and lowering it at an end. Submenu
// items land in the same flat list as the others, in menu order.
Layout layoutOf(std::span<const MenuLine> lines)
{
    Layout out;
    int depth = 0;
    for (const MenuLine& line : lines) {
        switch (line.kind) {
        case MenuLine::Title:
        case MenuLine::Submenu:
            // A heading needs a text and carries -1 in place of a command.
            out.balanced = out.balanced && !line.text.empty() && line.command == -1;
            ++depth;
            break;
        case MenuLine::End:
            // An end with nothing open takes depth from 0 to -1 and marks the layout unbalanced.
            // After that the short circuit stops the counting, which does no harm because the flag
            // cannot become true again.
            out.balanced = out.balanced && --depth >= 0;
            break;
        case MenuLine::Item: out.items.push_back(line.command); break;
        case MenuLine::Separator: out.balanced = out.balanced && line.command == -1; break;
        }
    }
    // A title or submenu left open shows as a depth above 0.
    out.balanced = out.balanced && depth == 0;
    return out;
}

// Ids must run from 0 to count - 1 without gaps, since each is looked up in turn and the table's
// size must equal the count.
TEST(CommandTable, EveryIdHasItsOwnRowAndNothingOutsideTheTable)
{
    const int count = commandCount();
    ASSERT_EQ(commands().size(), static_cast<std::size_t>(count));
    ASSERT_GT(count, CmdRedo);
    for (int id = 0; id < count; ++id) {
        const Command* c = findCommand(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->id, id);
        EXPECT_NE(c->run, nullptr) << id;
        // Text and menu membership go together: a row outside the menus has no text, and a row
        // within them must have one.
        EXPECT_EQ(c->text.empty(), !c->inMenu) << id;
    }
    // The menus' 49 commands keep their numbers, whatever is added after them.
    for (int id = 0; id <= CmdMapDeleteColumn; ++id)
        EXPECT_TRUE(findCommand(id)->inMenu) << id;
    EXPECT_FALSE(findCommand(CmdUndo)->inMenu);
    EXPECT_FALSE(findCommand(CmdRedo)->inMenu);
    // The ids tried are just below the table, just past it, far past it and the smallest int. That
    // last is written as a subtraction because 2147483648 does not fit a 32-bit int before the
    // minus sign is applied.
    for (int id : {-1, count, 1000, -2147483647 - 1})
        EXPECT_EQ(findCommand(id), nullptr) << id;
    // An empty text comes back both for a row that has none and for an id without a row, so
    // callers cannot tell the two apart by it.
    EXPECT_EQ(commandText(CmdUndo), "");
    EXPECT_EQ(commandText(-1), "");
}

TEST(CommandTable, TextsKeysStartStatesAndMarks)
{
    struct Special {
        std::string_view keys;
        KeyScope scope;
        bool checked, greyed;
        Mark mark;
    };
    const std::map<int, Special> special = {
        {CmdOpen, {"Ctrl+O", KeyScope::MainWindow, false, false, Mark::None}},
        {CmdInvert, {"Ctrl+I", KeyScope::MainWindow, false, false, Mark::None}},
        {CmdDragSwap, {"", KeyScope::MainWindow, true, false, Mark::Radio}},
        {CmdDragCopy, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdPaste, {"", KeyScope::MainWindow, false, true, Mark::None}},
        {CmdGridOnMap, {"", KeyScope::MainWindow, true, false, Mark::Check}},
        {CmdUndo, {"Ctrl+Z", KeyScope::BothWindows, false, false, Mark::None}},
        {CmdRedo, {"Ctrl+Shift+Z; Ctrl+Y", KeyScope::BothWindows, false, false, Mark::None}},
        {CmdViewHiRes, {"", KeyScope::MainWindow, true, false, Mark::Radio}},
        {CmdViewC64Multicolour, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdViewAntic4, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdViewAntic5, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdViewColours, {"", KeyScope::MainWindow, false, true, Mark::None}},
        {CmdPen1, {"1", KeyScope::MainWindow, true, false, Mark::Radio}},
        {CmdPen2, {"2", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdPen3, {"3", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdMachineIbmCga, {"", KeyScope::MainWindow, true, false, Mark::Radio}},
        {CmdMachineC64, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdMachineAtariXl, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdMachineIbm866, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdMachineZxSpectrum, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdMachineZx80, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdMachineMicrosha, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdMachineJupiterAce, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdCellColours, {"", KeyScope::MainWindow, false, false, Mark::Check}},
        {CmdPaintCodes, {"", KeyScope::MainWindow, true, false, Mark::Radio}},
        {CmdPaintColours, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdPaintCodesAndColours, {"", KeyScope::MainWindow, false, false, Mark::Radio}},
        {CmdKeepTextGlyphs, {"", KeyScope::MainWindow, false, false, Mark::Check}},
        // The block commands: the clipboard's keys in the map window alone,
        // greyed at start but for "Transparent", a check item.
        {CmdBlockCopy, {"Ctrl+C", KeyScope::MapWindow, false, true, Mark::None}},
        {CmdBlockCut, {"Ctrl+X", KeyScope::MapWindow, false, true, Mark::None}},
        {CmdBlockPaste, {"Ctrl+V", KeyScope::MapWindow, false, true, Mark::None}},
        {CmdBlockTransparent, {"", KeyScope::MainWindow, false, false, Mark::Check}},
        {CmdBlockFill, {"", KeyScope::MainWindow, false, true, Mark::None}},
        {CmdBlockFlipLeftRight, {"", KeyScope::MainWindow, false, true, Mark::None}},
        {CmdBlockFlipUpDown, {"", KeyScope::MainWindow, false, true, Mark::None}},
        {CmdBlockTurnClockwise, {"", KeyScope::MainWindow, false, true, Mark::None}},
        {CmdBlockTurnAnticlockwise, {"", KeyScope::MainWindow, false, true, Mark::None}},
        {CmdSelectNone, {"", KeyScope::MainWindow, false, true, Mark::None}},
    };
    const Special plain{"", KeyScope::MainWindow, false, false, Mark::None};
    for (const Command& c : commands()) {
        const auto it = special.find(c.id);
        const Special& want = it == special.end() ? plain : it->second;
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.keys, want.keys);
        if (!c.keys.empty()) {
            EXPECT_EQ(c.keyScope, want.scope);
        }
        EXPECT_EQ(c.checked, want.checked);
        EXPECT_EQ(c.greyed, want.greyed);
        EXPECT_EQ(c.mark, want.mark);
        // Undo itself, the colours a user picks and the view menu (machines
        // and the cells' colour settings too) make no step; a save changes no
        // data; the compaction commands are steps, the range they keep is not;
        // copying a block, its transparency and "Select none" change no data.
        const bool compacts = c.id >= CmdRemoveDuplicateGlyphs && c.id <= CmdSortGlyphsByUse;
        const bool noStep = c.id == CmdUndo || c.id == CmdRedo || c.id == CmdColorBit0 || c.id == CmdColorBit1 ||
                            (c.id >= CmdViewHiRes && c.id <= CmdKeepTextGlyphs && c.id != CmdSaveCellColours &&
                             !compacts) ||
                            c.id == CmdBlockCopy || c.id == CmdBlockTransparent || c.id == CmdSelectNone;
        EXPECT_EQ(c.records, noStep ? Records::Nothing : Records::Step);
    }
    // Only the rotate items carry a picture.
    for (const Command& c : commands()) {
        const auto* want = c.id == CmdRotateClockwise       ? &kRotateClockwiseBmp
                           : c.id == CmdRotateAnticlockwise ? &kRotateAnticlockwiseBmp
                                                            : nullptr;
        EXPECT_EQ(c.icon.data(), want ? want->data() : nullptr) << c.id;
        EXPECT_EQ(c.icon.size(), want ? want->size() : 0u) << c.id;
    }
    // The texts the menus show; those of the main menu are checked item by
    // item in the widget tests, so here the popup ones and a few of the bar.
    const std::map<int, std::string_view> texts = {
        {CmdOpen, "Open..."}, {CmdInvert, "Invert"}, {CmdSaveFont768, "ZX 96 chars(768bytes)"},
        {CmdColorBit1, "Color for bit=1..."}, {CmdColorBit0, "Color for bit=0..."},
        {CmdMapInsertChar, "Insert char"}, {CmdMapDeleteChar, "Delete char"}, {CmdMapInsertLine, "Insert line"},
        {CmdMapDeleteLine, "Delete line"}, {CmdMapInsertColumn, "Insert column"},
        {CmdMapDeleteColumn, "Delete column"},
        {CmdViewHiRes, "Hi-res"}, {CmdViewC64Multicolour, "C64 multicolour"}, {CmdViewAntic4, "Atari ANTIC 4"},
        {CmdViewAntic5, "Atari ANTIC 5 (double height)"}, {CmdViewColours, "Colours\x85"},  // the ellipsis in Windows-1252
        {CmdPen1, "Pen 1"}, {CmdPen2, "Pen 2"}, {CmdPen3, "Pen 3"},
        {CmdMachineC64, "C64 CAPS"}, {CmdMachineMicrosha, "Microsha(USSR)"},
        {CmdCellColours, "Cell colours"}, {CmdCellPen, "Pen colour\x85"}, {CmdPaintCodes, "Paint codes"},
        {CmdPaintColours, "Paint colours"}, {CmdPaintCodesAndColours, "Paint codes and colours"},
        {CmdSaveCellColours, "Cell colours"},
        {CmdRemoveDuplicateGlyphs, "Remove duplicate glyphs"}, {CmdRemoveUnusedGlyphs, "Remove unused glyphs"},
        {CmdSortGlyphsByUse, "Sort by use"}, {CmdKeepTextGlyphs, "Keep 0\x96" "63"},  // the en dash in Windows-1252
    };
    for (const auto& [id, text] : texts)
        EXPECT_EQ(commandText(id), text) << id;
}

TEST(CommandTable, EachMenuCommandStandsInItsMenusAndTheKeyCommandsInNone)
{
    const Layout main = layoutOf(mainMenuLines());
    const Layout range = layoutOf(rangePopupLines());
    const Layout mapEdit = layoutOf(mapEditPopupLines());
    EXPECT_TRUE(main.balanced);
    EXPECT_TRUE(range.balanced);
    EXPECT_TRUE(mapEdit.balanced);

    const std::multiset<int> inMain(main.items.begin(), main.items.end());
    for (int id = 0; id < commandCount(); ++id)
        EXPECT_EQ(inMain.count(id), id < CmdMapInsertChar || id >= CmdViewHiRes ? 1u : 0u) << id;
    EXPECT_EQ(range.items, (std::vector<int>{CmdSetRangeBegin, CmdSetRangeEnd, CmdCopyRangeToCurrent}));
    EXPECT_EQ(mapEdit.items, (std::vector<int>{CmdMapInsertChar, CmdMapDeleteChar, CmdMapInsertLine,
                                               CmdMapDeleteLine, CmdMapInsertColumn, CmdMapDeleteColumn}));
    // The two radio items stand next to one another, so they form one group.
    const auto swap = std::find(main.items.begin(), main.items.end(), CmdDragSwap);
    ASSERT_NE(swap, main.items.end());
    ASSERT_NE(swap + 1, main.items.end());
    EXPECT_EQ(*(swap + 1), CmdDragCopy);
    // The view menu is a title of its own after "Char", its items in this order.
    std::vector<std::string_view> titles;
    for (const MenuLine& line : mainMenuLines())
        if (line.kind == MenuLine::Title)
            titles.push_back(line.text);
    EXPECT_EQ(titles, (std::vector<std::string_view>{"File", "Char", "View"}));
    const auto views = std::find(main.items.begin(), main.items.end(), CmdViewHiRes);
    EXPECT_EQ(std::vector<int>(views, main.items.end()),
              (std::vector<int>{CmdViewHiRes, CmdViewC64Multicolour, CmdViewAntic4, CmdViewAntic5, CmdViewColours,
                                CmdPen1, CmdPen2, CmdPen3, CmdMachineIbmCga, CmdMachineIbm866, CmdMachineZxSpectrum,
                                CmdMachineZx80, CmdMachineJupiterAce, CmdMachineC64, CmdMachineAtariXl,
                                CmdMachineMicrosha, CmdCellColours, CmdCellPen, CmdPaintCodes, CmdPaintColours,
                                CmdPaintCodesAndColours}));
    // The compaction items follow every item "Char" had, and the block items end it.
    const auto shiftDown = std::find(main.items.begin(), main.items.end(), CmdShiftDown);
    ASSERT_NE(shiftDown, main.items.end());
    EXPECT_EQ(std::vector<int>(shiftDown, views),
              (std::vector<int>{CmdShiftDown, CmdRemoveDuplicateGlyphs, CmdRemoveUnusedGlyphs, CmdSortGlyphsByUse,
                                CmdKeepTextGlyphs, CmdBlockCopy, CmdBlockCut, CmdBlockPaste, CmdBlockTransparent,
                                CmdBlockFill, CmdBlockFlipLeftRight, CmdBlockFlipUpDown, CmdBlockTurnClockwise,
                                CmdBlockTurnAnticlockwise, CmdSelectNone}));
    // The cells' colours file is the last item of "Save", after the others.
    const auto image = std::find(main.items.begin(), main.items.end(), CmdSaveImage);
    ASSERT_NE(image, main.items.end());
    EXPECT_EQ(*(image + 1), CmdSaveCellColours);
    EXPECT_EQ(*(image + 2), CmdQuit);
}

// Each machine of the "Machine" submenu names one text-code table, under
// the text of the charset command that loads the same machine, and no two
// name the same; no other command names a machine.
TEST(CommandTable, TheMachineCommandsNameEveryTableOnce)
{
    std::set<std::string_view> named;
    for (const Command& c : commands()) {
        if (c.machine.empty())
            continue;
        SCOPED_TRACE(c.id);
        EXPECT_GE(c.id, CmdMachineIbmCga);
        EXPECT_LE(c.id, CmdMachineJupiterAce);
        const TextCodes* codes = textCodesNamed(c.machine);
        ASSERT_NE(codes, nullptr) << c.machine;
        ASSERT_GE(textCodesIndex(c.machine), 0);
        EXPECT_EQ(&textCodeTables()[static_cast<std::size_t>(textCodesIndex(c.machine))], codes);
        EXPECT_EQ(c.text, codes->title);
        EXPECT_TRUE(named.insert(c.machine).second);
        const auto charset = std::find_if(commands().begin(), commands().end(),
                                          [&](const Command& other) { return other.preset == c.machine; });
        ASSERT_NE(charset, commands().end());
        EXPECT_EQ(charset->text, c.text);
    }
    EXPECT_EQ(named.size(), textCodeTables().size());
    EXPECT_EQ(textCodesIndex("c128"), -1);
}

// A row holds its preset by name, so a misspelt name would show up when the lookup gives null.
// Both links are checked here, from command to name and from name to preset.
TEST(CommandTable, TheEightCharsetCommandsNameTheirPresets)
{
    struct Case {
        int command;
        std::string_view menuText;
        std::string_view preset;
    };
    const Case cases[] = {
        {CmdCharsetIbmCga, "IBM PC CGA", "cga"},       {CmdCharsetC64, "C64 CAPS", "c64"},
        {CmdCharsetAtariXl, "Atari XL", "atari"},      {CmdCharsetIbm866, "IBM PC 866", "cp866"},
        {CmdCharsetZxSpectrum, "ZX Spectrum", "zx"},   {CmdCharsetZx80, "ZX80", "zx80"},
        {CmdCharsetMicrosha, "Microsha(USSR)", "microsha"}, {CmdCharsetJupiterAce, "Jupiter Ace", "ace"},
    };
    // Pointers are collected in a set, so two commands that led to the same preset would count
    // once.
    std::set<const CharsetPreset*> found;
    for (const Case& c : cases) {
        const Command* row = findCommand(c.command);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text, c.menuText);
        EXPECT_EQ(row->preset, c.preset);
        const CharsetPreset* preset = charsetPresetNamed(row->preset);
        ASSERT_NE(preset, nullptr) << c.preset;
        found.insert(preset);
    }
    // Equal sizes mean that each built-in preset is reached by one of the commands above; adding a
    // preset without a command fails here.
    EXPECT_EQ(found.size(), charsetPresets().size());
    // Only commands 30..37 load a preset.
    for (const Command& c : commands())
        EXPECT_EQ(!c.preset.empty(), c.id >= CmdCharsetIbmCga && c.id <= CmdCharsetJupiterAce) << c.id;
}

}  // namespace
}  // namespace tilvero

namespace tilvero {
namespace {

// The manual's KEYS section names every key of the table, in the page's
// own markup (bold, with groff's escapes around it).
TEST(CommandTable, TheManualNamesEveryKey)
{
    // The macro has to expand to a string literal, because the path is formed by joining adjacent
    // literals.
    std::ifstream in(TILVERO_SOURCE_DIR "/docs/tilvero.1");
    ASSERT_TRUE(in) << "docs/tilvero.1";
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The newlines on both sides tie the match to a heading that fills its line.
    const std::size_t keys = page.find("\n.SH KEYS\n");
    ASSERT_NE(keys, std::string::npos);
    // The search for the next heading starts at keys + 1 so that it does not find this one again.
    // If no section follows, npos - keys is still longer than the rest of the page, and substr
    // stops at the end.
    const std::string section = page.substr(keys, page.find("\n.SH ", keys + 1) - keys);
    for (const Command& c : commands()) {
        std::string_view rest = c.keys;
        while (!rest.empty()) {
            // For "Ctrl+Shift+Z; Ctrl+Y" the separator is found at 12, giving the first key, and
            // the rest then starts at 14. The second search finds nothing, and the minimum turns
            // npos into 6, the length of "Ctrl+Y".
            const std::size_t end = std::min(rest.find("; "), rest.size());
            const std::string key(rest.substr(0, end));
            EXPECT_NE(section.find(key), std::string::npos) << key << " (command " << c.id << ") is not in tilvero(1)";
            // After the last key end + 2 lies past the view, and removing more than its size is
            // undefined, so the count is capped. The view is then empty and the loop ends.
            rest.remove_prefix(std::min(end + 2, rest.size()));
        }
    }
}

}  // namespace
}  // namespace tilvero
