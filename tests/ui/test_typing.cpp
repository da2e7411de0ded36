// Typing on the map through the editor's event path: the text cursor a click
// places, the codes of the machine the last built-in charset named, the keys
// that move and erase, what a machine lacks, the cursor's outline, and a run
// of typing as one undo step.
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
    type("A~B\tC");  // a tab is no text; a tilde the ZX80 has not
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

// The cursor's outline lies one pixel inside its cell, in a colour of its
// own that stands out on the light and the dark charsets, beside the red
// hover outline; it follows the cursor and leaves no trace behind.
TEST_F(TypingTest, TheCursorHasAnOutlineOfItsOwn)
{
    const RgbImage& map = editor.renderer().mapCanvas;
    const std::uint32_t magenta = packRgb({255, 0, 255}), red = packRgb({255, 0, 0});
    for (int command : {CmdCharsetZxSpectrum, CmdCharsetC64, CmdCharsetIbmCga}) {
        send(EditorEvent::menu(command));
        for (const Rgb colour : {editor.state().colorBit0, editor.state().colorBit1})
            EXPECT_NE(packRgb(colour), magenta) << command;
        click(5, 3);
        send(EditorEvent::control(MapCanvasGadget, EvPointerMove, 16 * 5 + 8, 16 * 3 + 8));
        for (int i = 0; i < 14; ++i) {
            EXPECT_EQ(map.row(16 * 3 + 1)[16 * 5 + 1 + i], magenta) << i;
            EXPECT_EQ(map.row(16 * 3 + 14)[16 * 5 + 1 + i], magenta) << i;
            EXPECT_EQ(map.row(16 * 3 + 1 + i)[16 * 5 + 14], magenta) << i;
            EXPECT_EQ(map.row(16 * 3)[16 * 5 + i], red) << "the hover outline stays as it was";
        }
        key(VkDown);
        key(VkUp);
        key(VkDown);
        EXPECT_EQ(map.row(16 * 4 + 1)[16 * 5 + 1], magenta);
        // The cell left behind is drawn again: as a renderer that never saw the cursor there draws it.
        FakePlatform otherPlatform;
        Renderer fresh(editor.state(), otherPlatform);
        fresh.prepareMapCanvas();
        fresh.redrawMap();
        for (int y = 16 * 3 + 1; y < 16 * 4; ++y)
            for (int x = 16 * 5 + 1; x < 16 * 6; ++x)
                ASSERT_EQ(map.row(y)[x], fresh.mapCanvas.row(y)[x]) << x << "," << y;
        EXPECT_EQ(fresh.mapCanvas.row(16 * 4 + 1)[16 * 5 + 1], magenta) << "a whole redraw shows the cursor";
    }
}

}  // namespace
}  // namespace tilvero
