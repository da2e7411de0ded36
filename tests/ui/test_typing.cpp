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

// Each built-in charset makes typing write its machine's codes; "Hex
// numbers" and a font keep the machine; at start-up it is code page 437.
TEST_F(TypingTest, EachCharsetWritesItsOwnCodes)
{
    const struct {
        int command;
        std::string text;
        std::vector<int> codes;
        const char* title;
    } cases[] = {
        {-1, "Az~", {65, 122, 126}, "IBM PC CGA"},
        {CmdCharsetC64, "Az@\xC2\xA3", {1, 26, 0, 28}, "C64 CAPS"},
        {CmdCharsetAtariXl, "A a!", {33, 0, 97, 1}, "Atari XL"},
        {CmdCharsetIbm866, "A\xD0\x96\xD0\xB6", {65, 134, 166}, "IBM PC 866"},
        {CmdCharsetZxSpectrum, "A\xC2\xA9\xE2\x86\x91", {65, 127, 94}, "ZX Spectrum"},
        {CmdCharsetZx80, "Az0 .", {38, 63, 28, 0, 27}, "ZX80"},
        {CmdCharsetMicrosha, "A\xD0\xAE\xD1\x8F", {65, 96, 113}, "Microsha(USSR)"},
        {CmdCharsetJupiterAce, "A\xE2\x96\x98", {65, 2}, "Jupiter Ace"},
        {CmdHexNumbers, "A", {65}, "Jupiter Ace"},
    };
    for (const auto& k : cases) {
        if (k.command >= 0)
            send(EditorEvent::menu(k.command));
        click(0, 3);
        type(k.text);
        for (std::size_t i = 0; i < k.codes.size(); ++i)
            EXPECT_EQ(cell(static_cast<int>(i), 3), k.codes[i]) << k.title << " character " << i;
        EXPECT_EQ(cursor(), std::pair(static_cast<int>(k.codes.size()), 3)) << k.title;
        send(EditorEvent::control(MapCanvasGadget, EvPointerMove, 20, 20));
        EXPECT_EQ(platform.titles[MapWindowNumber], "Character map (1,1):" + std::to_string(cell(1, 1)) + "[" +
                                                       [&] {
                                                           char hex[3];
                                                           std::snprintf(hex, sizeof hex, "%02X", cell(1, 1));
                                                           return std::string(hex);
                                                       }() + "] " + k.title);
    }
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

TEST_F(TypingTest, CharactersTheMachineLacksChangeNothingButBeep)
{
    send(EditorEvent::menu(CmdCharsetZx80));
    click(2, 2);
    type("A~BC");  // a tilde the ZX80 has not
    EXPECT_EQ(cell(2, 2), 38);
    EXPECT_EQ(cell(3, 2), 39);
    EXPECT_EQ(cell(4, 2), 40);
    EXPECT_EQ(cursor(), std::pair(5, 2));
    EXPECT_EQ(platform.beeps, 1);
    EXPECT_EQ(platform.titles[MapWindowNumber], "Character map: ZX80 has no '~'");
    type("\xE2\x86\x90\xFF");  // an arrow the ZX80 lacks; a stray byte that is no UTF-8
    EXPECT_EQ(platform.beeps, 2);
    EXPECT_EQ(platform.titles[MapWindowNumber], "Character map: ZX80 has no U+2190");
    type("\xC3\xA9");  // titles are 8-bit text: Latin-1 shows as itself
    EXPECT_EQ(platform.titles[MapWindowNumber], "Character map: ZX80 has no '\xE9'");
    EXPECT_EQ(platform.beeps, 3);
    EXPECT_EQ(cursor(), std::pair(5, 2));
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
