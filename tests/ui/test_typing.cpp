// Typing on the map through the editor's event path: the text cursor a click
// places, the codes of the machine chosen, the keys that move and erase,
// what a machine lacks, when and how the cursor shows, and a run of typing
// as one undo step.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/fake_platform.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero {
namespace {

using testing::FakePlatform;

class TypingTest : public ::testing::Test {
protected:
    TypingTest()
    {
        editor.startUp({}, "/tmp/");
        send(EditorEvent::menu(CmdMapSize40x24));
    }

    void send(const EditorEvent& e) { editor.handleEvent(e); }
    void click(int column, int row)
    {
        send(EditorEvent::control(MapCanvasGadget, EvLeftDown, 16 * column + 3, 16 * row + 5, LeftButtonBit));
        send(EditorEvent::control(MapCanvasGadget, EvLeftUp, 16 * column + 3, 16 * row + 5));
    }
    void type(const std::string& text) { send(EditorEvent::typing(0, text)); }
    void key(int vk) { send(EditorEvent::typing(vk, {})); }
    int cell(int x, int y) { return mapCell(editor.state(), x, y); }
    std::pair<int, int> cursor() { return {editor.state().textCursorColumn, editor.state().textCursorRow}; }

    FakePlatform platform;
    Editor editor{platform};
};

// The "Machine" submenu's marks: the command checked, or -1 when not exactly one is.
int checkedMachine(const FakePlatform& platform)
{
    int checked = -1, count = 0;
    for (int id = CmdMachineIbmCga; id <= CmdMachineJupiterAce; ++id) {
        const auto it = platform.menuChecked.find(id);
        if (it != platform.menuChecked.end() && it->second) {
            checked = id;
            ++count;
        }
    }
    return count == 1 ? checked : -1;
}

// Each built-in charset makes typing write its machine's codes and checks
// that machine in the menu; "Hex numbers" and a font keep the machine; at
// start-up it is code page 437. The hover title never names it.
TEST_F(TypingTest, EachCharsetWritesItsOwnCodes)
{
    const struct {
        int command;
        std::string text;
        std::vector<int> codes;
        int machine;
    } cases[] = {
        {-1, "Az~", {65, 122, 126}, CmdMachineIbmCga},
        {CmdCharsetC64, "Az@\xC2\xA3", {1, 26, 0, 28}, CmdMachineC64},
        {CmdCharsetAtariXl, "A a!", {33, 0, 97, 1}, CmdMachineAtariXl},
        {CmdCharsetIbm866, "A\xD0\x96\xD0\xB6", {65, 134, 166}, CmdMachineIbm866},
        {CmdCharsetZxSpectrum, "A\xC2\xA9\xE2\x86\x91", {65, 127, 94}, CmdMachineZxSpectrum},
        {CmdCharsetZx80, "Az0 .", {38, 63, 28, 0, 27}, CmdMachineZx80},
        {CmdCharsetMicrosha, "A\xD0\xAE\xD1\x8F", {65, 96, 113}, CmdMachineMicrosha},
        {CmdCharsetJupiterAce, "A\xE2\x96\x98", {65, 2}, CmdMachineJupiterAce},
        {CmdHexNumbers, "A", {65}, CmdMachineJupiterAce},
    };
    for (const auto& k : cases) {
        if (k.command >= 0)
            send(EditorEvent::menu(k.command));
        EXPECT_EQ(checkedMachine(platform), k.machine) << k.command;
        click(0, 3);
        type(k.text);
        for (std::size_t i = 0; i < k.codes.size(); ++i)
            EXPECT_EQ(cell(static_cast<int>(i), 3), k.codes[i]) << k.command << " character " << i;
        EXPECT_EQ(cursor(), std::pair(static_cast<int>(k.codes.size()), 3)) << k.command;
        mapCell(editor.state(), 1, 1) = 0x3A;
        send(EditorEvent::control(MapCanvasGadget, EvPointerMove, 20, 20));
        EXPECT_EQ(platform.titles[MapWindowNumber], "Character map (1,1):58[3A]") << k.command;
    }
}

// The machine is a choice of its own: the submenu sets it without touching
// glyphs or colours, and it makes no undo step; a built-in charset's step
// takes the machine it replaced back and forth with its glyphs.
TEST_F(TypingTest, TheMachineMenuChoosesTheCodesAndUndoOfACharsetBringsItsMachineBack)
{
    const CharsetBuffer glyphs = editor.state().charset;
    send(EditorEvent::menu(CmdMachineC64));
    EXPECT_EQ(checkedMachine(platform), CmdMachineC64);
    EXPECT_EQ(editor.state().charset, glyphs);
    EXPECT_EQ(editor.history().undoSteps(), 0u);
    click(0, 0);
    type("A@");
    EXPECT_EQ(cell(0, 0), 1);
    EXPECT_EQ(cell(1, 0), 0);

    send(EditorEvent::menu(CmdMachineZx80));
    send(EditorEvent::menu(CmdCharsetAtariXl));
    EXPECT_EQ(checkedMachine(platform), CmdMachineAtariXl);
    send(EditorEvent::menu(CmdMachineMicrosha));  // overruled by the undo, as a map size is
    send(EditorEvent::menu(CmdUndo));
    EXPECT_EQ(editor.state().charset, glyphs);
    EXPECT_EQ(checkedMachine(platform), CmdMachineZx80);
    send(EditorEvent::menu(CmdRedo));  // the Atari set again, with its machine
    EXPECT_EQ(checkedMachine(platform), CmdMachineAtariXl);
    send(EditorEvent::menu(CmdUndo));
    click(0, 1);
    type("A");
    EXPECT_EQ(cell(0, 1), 38) << "the ZX80's A";
    // A charset that changes no glyph makes no step, but still chooses its machine.
    send(EditorEvent::menu(CmdCharsetAtariXl));
    send(EditorEvent::menu(CmdMachineIbmCga));
    const std::size_t steps = editor.history().undoSteps();
    send(EditorEvent::menu(CmdCharsetAtariXl));
    EXPECT_EQ(editor.history().undoSteps(), steps);
    EXPECT_EQ(checkedMachine(platform), CmdMachineAtariXl);
}

TEST_F(TypingTest, KeysMoveWrapAndEraseWithinTheActiveMap)
{
    const auto& s = editor.state();
    type("A");  // no cursor yet: nothing happens
    EXPECT_EQ(cursor(), std::pair(-1, -1));
    EXPECT_EQ(cell(0, 0), 32) << "the start-up map holds x + 32";

    click(37, 4);  // the click places the current glyph (0) too
    type("ABCD");  // wraps to the start column of the next row
    EXPECT_EQ(cell(37, 4), 65);
    EXPECT_EQ(cell(39, 4), 67);
    EXPECT_EQ(cell(40, 4), 72) << "nothing is written beyond the active map";
    EXPECT_EQ(cell(37, 5), 68);
    EXPECT_EQ(cursor(), std::pair(38, 5));
    key(VkBackspace);  // left, then the space code there
    EXPECT_EQ(cell(37, 5), 32);
    EXPECT_EQ(cursor(), std::pair(37, 5));
    key(VkReturn);
    EXPECT_EQ(cursor(), std::pair(37, 6));
    key(VkLeft);  // an arrow moves the cursor and the start column with it
    key(VkLeft);
    EXPECT_EQ(cursor(), std::pair(35, 6));
    type("XY");
    key(VkReturn);
    EXPECT_EQ(cursor(), std::pair(35, 7));
    key(VkUp);
    key(VkDelete);  // the space code in place
    EXPECT_EQ(cell(35, 6), 32);
    EXPECT_EQ(cursor(), std::pair(35, 6));

    // Arrows stop at the edges; Backspace in column 0 does nothing; past the
    // last row typing goes on at the top.
    click(0, 23);
    for (int i = 0; i < 3; ++i) {
        key(VkLeft);
        key(VkDown);
    }
    EXPECT_EQ(cursor(), std::pair(0, 23));
    mapCell(editor.state(), 0, 23) = 7;
    key(VkBackspace);
    EXPECT_EQ(cell(0, 23), 7);
    key(VkReturn);
    EXPECT_EQ(cursor(), std::pair(0, 0));
    EXPECT_EQ(s.textStartColumn, 0);

    // A smaller map leaves the cursor outside: typing writes nothing there.
    click(39, 23);
    send(EditorEvent::menu(CmdMapSize32x24));
    type("Q");
    key(VkRight);
    EXPECT_EQ(cell(39, 23), 0);
    EXPECT_EQ(cursor(), std::pair(39, 23));
}

// A character the machine lacks writes nothing and beeps; the title keeps
// the hover text.
TEST_F(TypingTest, CharactersTheMachineLacksChangeNothingButBeep)
{
    send(EditorEvent::menu(CmdCharsetZx80));
    click(2, 2);
    send(EditorEvent::control(MapCanvasGadget, EvPointerMove, 16 * 9 + 1, 16 * 9 + 1));
    const std::string hover = platform.titles[MapWindowNumber];
    EXPECT_EQ(hover, "Character map (9,9):41[29]");
    type("A~BC");  // a tilde the ZX80 has not
    EXPECT_EQ(cell(2, 2), 38);
    EXPECT_EQ(cell(3, 2), 39);
    EXPECT_EQ(cell(4, 2), 40);
    EXPECT_EQ(cursor(), std::pair(5, 2));
    EXPECT_EQ(platform.beeps, 1);
    type("\xE2\x86\x90\xFF\xC3\xA9");  // an arrow and an accent the ZX80 lacks; a stray byte that is no UTF-8
    EXPECT_EQ(platform.beeps, 3);
    EXPECT_EQ(cursor(), std::pair(5, 2));
    EXPECT_EQ(platform.titles[MapWindowNumber], hover);
}

// A tab writes the space code to the next column that is a multiple of 8
// (of the map, as a terminal's tab stops), wrapping as a character does;
// decomposed text is composed, within one key's text and across keys while
// the cursor stays after the letter.
TEST_F(TypingTest, TabsAndAccentsAsATextEditorTakesThem)
{
    click(3, 1);
    type("A\tB\t");
    EXPECT_EQ(cell(3, 1), 'A');
    for (int x = 4; x < 8; ++x)
        EXPECT_EQ(cell(x, 1), 32) << x;
    EXPECT_EQ(cell(8, 1), 'B');
    for (int x = 9; x < 16; ++x)
        EXPECT_EQ(cell(x, 1), 32) << x;
    EXPECT_EQ(cursor(), std::pair(16, 1));
    click(37, 2);  // the tab stop past the edge: spaces to it, then the next row
    type("\t");
    EXPECT_EQ(cell(37, 2), 32);
    EXPECT_EQ(cell(38, 2), 32);
    EXPECT_EQ(cell(39, 2), 32);
    EXPECT_EQ(cursor(), std::pair(37, 3));

    click(0, 5);
    type("e\xCC\x81");  // e, combining acute: é, code page 437's 130
    EXPECT_EQ(cell(0, 5), 130);
    EXPECT_EQ(cursor(), std::pair(1, 5));
    type("a");
    type("\xCC\x80");  // the grave on its own key: à (133) in the a's cell
    EXPECT_EQ(cell(1, 5), 133);
    EXPECT_EQ(cursor(), std::pair(2, 5));
    EXPECT_EQ(platform.beeps, 0);
    type("\xCC\x81");  // à and an acute make no one character: the mark alone is refused
    EXPECT_EQ(platform.beeps, 1);
    EXPECT_EQ(cell(1, 5), 133);
    EXPECT_EQ(cell(2, 5), 2 + 32) << "the start-up map's x + 32";
    key(VkLeft);  // the cursor moved: an accent no longer goes onto the letter
    key(VkRight);
    type("\xCC\x80");
    EXPECT_EQ(platform.beeps, 2);
    EXPECT_EQ(cell(1, 5), 133);

    send(EditorEvent::menu(CmdCharsetZx80));  // no accented letters: É is refused, E kept
    click(0, 6);
    type("E\xCC\x81");
    EXPECT_EQ(platform.beeps, 3);
    EXPECT_EQ(cell(0, 6), 0) << "the click's glyph, nothing typed";
    type("E");
    type("\xCC\x81");
    EXPECT_EQ(platform.beeps, 4);
    EXPECT_EQ(cell(0, 6), 42);
}

TEST_F(TypingTest, ARunOfTypingIsOneUndoStep)
{
    click(0, 0);  // one step: the glyph the click placed
    type("HEL");
    send(EditorEvent::control(MapCanvasGadget, EvPointerMove, 100, 100));  // a hover goes on with the run
    type("LO");
    key(VkBackspace);
    key(VkReturn);
    type("W");
    key(VkRight);  // an arrow ends the run
    type("X");
    send(EditorEvent::menu(CmdUndo));
    EXPECT_EQ(cell(2, 1), 34) << "the X";
    EXPECT_EQ(cell(0, 1), 'W');
    send(EditorEvent::menu(CmdUndo));
    EXPECT_EQ(cell(0, 0), 0) << "the click's own step stays";
    for (int x = 1; x < 5; ++x)
        EXPECT_EQ(cell(x, 0), x + 32) << x;
    EXPECT_EQ(cell(0, 1), 32);
    send(EditorEvent::menu(CmdRedo));
    EXPECT_EQ(cell(3, 0), 'L');
    EXPECT_EQ(cell(4, 0), 32) << "the O erased by Backspace";
    EXPECT_EQ(cell(0, 1), 'W');
}

// The map as a renderer draws it that never saw the cursor shown.
RgbImage plainMap(const EditorState& state)
{
    EditorState copy = state;
    copy.textCursorShown = false;
    FakePlatform otherPlatform;
    Renderer fresh(copy, otherPlatform);
    fresh.prepareMapCanvas();
    fresh.redrawMap();
    return fresh.mapCanvas;
}

// The first pixel (x, y) where the two pictures differ inside the active map, or (-1, -1).
std::pair<int, int> firstDifference(const RgbImage& a, const RgbImage& b, const EditorState& s)
{
    for (int y = 0; y < 16 * s.mapHeight; ++y)
        for (int x = 0; x < 16 * s.mapWidth; ++x)
            if (a.row(y)[x] != b.row(y)[x])
                return {x, y};
    return {-1, -1};
}

// A click shows the map as it is, the cell under the pointer outlined in red
// as the hover left it; the cursor's place is kept, not drawn. A typing key
// shows the cursor as its cell inverted, the glyph's and the grid's colours
// swapped, so no pixel of the glyph is hidden; a hover keeps it; a click, a
// stroke on either canvas, a command and undo hide it again.
TEST_F(TypingTest, TheCursorShowsOnlyWhileTypingAsItsCellInverted)
{
    const RgbImage& map = editor.renderer().mapCanvas;
    const auto hover = [&](int column, int row) {
        send(EditorEvent::control(MapCanvasGadget, EvPointerMove, 16 * column + 3, 16 * row + 5));
    };
    for (int command : {CmdCharsetZxSpectrum, CmdCharsetC64, CmdCharsetIbmCga}) {
        SCOPED_TRACE(command);
        send(EditorEvent::menu(command));
        const auto& s = editor.state();
        hover(5, 3);
        click(5, 3);
        hover(5, 3);
        EXPECT_EQ(cursor(), std::pair(5, 3));
        RgbImage expected = plainMap(s);
        expected.outline(16 * 5, 16 * 3, 16, 16, {255, 0, 0});
        EXPECT_EQ(firstDifference(map, expected, s), std::pair(-1, -1)) << "after the click";

        type("A");
        ASSERT_EQ(cursor(), std::pair(6, 3));
        expected = plainMap(s);
        const std::uint32_t ink = packRgb(s.colorBit1), paper = packRgb(s.colorBit0);
        for (int y = 16 * 3; y < 16 * 4; ++y)
            for (int x = 16 * 6; x < 16 * 7; ++x) {
                std::uint32_t& p = expected.row(y)[x];
                p = p == ink ? paper : ink;
            }
        EXPECT_EQ(firstDifference(map, expected, s), std::pair(-1, -1)) << "the cursor after typing";
        hover(20, 10);
        expected.outline(16 * 20, 16 * 10, 16, 16, {255, 0, 0});
        EXPECT_EQ(firstDifference(map, expected, s), std::pair(-1, -1)) << "a hover keeps the cursor";

        // Every other typing key shows it too; each of these hides it.
        const EditorEvent hiders[] = {
            EditorEvent::control(MapCanvasGadget, EvLeftDown, 16 * 8, 16 * 8, LeftButtonBit),
            EditorEvent::control(MapCanvasGadget, EvRightDown, 16 * 8, 16 * 8, RightButtonBit),
            EditorEvent::control(EditorCanvasGadget, EvLeftDown, 3, 3, LeftButtonBit),
            EditorEvent::control(OverviewCanvasGadget, EvLeftDown, 3, 3, LeftButtonBit),
            EditorEvent::control(ShiftLeftButtonGadget, 0),
            EditorEvent::menu(CmdPen1),
            EditorEvent::menu(CmdUndo),
        };
        const int keys[] = {VkReturn, VkRight, VkBackspace, VkDelete, VkDown, VkUp, VkLeft};
        for (std::size_t i = 0; i < std::size(hiders); ++i) {
            key(keys[i]);
            EXPECT_TRUE(s.textCursorShown) << "key " << keys[i];
            EXPECT_NE(firstDifference(map, plainMap(s), s), std::pair(-1, -1)) << "key " << keys[i];
            send(hiders[i]);
            for (int up : {EvLeftUp, EvRightUp})
                for (int gadget : {MapCanvasGadget, EditorCanvasGadget, OverviewCanvasGadget})
                    send(EditorEvent::control(gadget, up, 3, 3));
            EXPECT_FALSE(s.textCursorShown) << i;
            const auto [x, y] = firstDifference(map, plainMap(s), s);
            EXPECT_TRUE(x < 0 || (s.textCursorColumn != x / 16 || s.textCursorRow != y / 16))
                << "after " << i << " the cursor's cell differs at " << x << "," << y;
        }
    }
}

// A stroke across the map, then Ctrl+Z: the map shows exactly what it
// showed before, the cursor placed by an earlier click still undrawn.
TEST_F(TypingTest, AStrokeUndoneGivesBackTheMapsPixels)
{
    click(30, 20);
    const RgbImage before = editor.renderer().mapCanvas;
    send(EditorEvent::control(MapCanvasGadget, EvLeftDown, 16 * 2 + 8, 16 * 2 + 8, LeftButtonBit));
    for (int x = 2; x <= 9; ++x)
        send(EditorEvent::control(MapCanvasGadget, EvPointerMove, 16 * x + 8, 16 * 2 + 8 + x, LeftButtonBit));
    send(EditorEvent::control(MapCanvasGadget, EvLeftUp, 16 * 9 + 8, 16 * 3));
    EXPECT_EQ(cell(9, 3), 0);
    send(EditorEvent::menu(CmdUndo));
    EXPECT_EQ(firstDifference(editor.renderer().mapCanvas, before, editor.state()), std::pair(-1, -1));
}
}  // namespace
}  // namespace tilvero
