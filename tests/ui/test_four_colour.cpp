// Editing in the four-colour views through the editor's event path: the
// view menu, pens and painting by pairs, the transforms that act on pixels,
// the palette dialog, ANTIC 5's tall map cells and the saved picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "core/charset_picture.h"
#include "files/charset_bmp.h"
#include "tests/support/fake_platform.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero {
namespace {

using testing::FakePlatform;
using Rows = std::array<std::uint8_t, 8>;

// Each test drives a real Editor on a FakePlatform: menu() and control() send events, and the
// assertions then read the editor's state, its rendered images or what the fake recorded.
// googletest builds a fresh fixture for each test, so views, pens and undo steps do not carry
// over.
class FourColourTest : public ::testing::Test {
protected:
    // The cursor has to agree with the current character: at 16 glyphs a row, column 1 of row 4 is
    // 4 * 16 + 1 = 65.
    FourColourTest()
    {
        editor.startUp({}, "/work/dir");
        state().currentChar = 65;
        state().cursorColumn = 1;
        state().cursorRow = 4;
    }
    void menu(int command) { editor.handleEvent(EditorEvent::menu(command)); }
    void control(int gadget, int type, int x = 0, int y = 0, int buttons = 0)
    {
        editor.handleEvent(EditorEvent::control(gadget, type, x, y, buttons));
    }
    EditorState& state() { return editor.state(); }
    // Returns a copy, so a glyph taken before an edit can be compared with the charset afterwards.
    Rows glyph(int g)
    {
        Rows rows;
        std::copy_n(state().charset.begin() + 8 * g, 8, rows.begin());
        return rows;
    }
    // Writes to the state directly, not through an event, so a test can plant a glyph without
    // using the editing under test.
    void setGlyph(int g, Rows rows) { std::copy(rows.begin(), rows.end(), state().charset.begin() + 8 * g); }

    FakePlatform platform;
    // Declared after platform because it is constructed from it; members are built in this order
    // and destroyed in reverse.
    Editor editor{platform};
};

// The canvas is 128 pixels wide for four pairs, so a pair is 32 pixels wide and a glyph row 16
// high: x = 37, y = 50 is pair 1 of row 3.
TEST_F(FourColourTest, PaintingGivesAPairThePensValueAndErasingValueZero)
{
    menu(CmdViewC64Multicolour);
    struct Case {
        int pen;  // 0: the right button
        int type, x, y, buttons;
        int row;
        std::uint8_t expect;
    };
    // The cases run in order on one glyph and each expects what the earlier ones left: row 3 goes
    // 00 10 00 00, 00 10 10 00, 00 10 10 11, 01 10 10 11, then 01 00 10 11 after the erase.
    // Reordering them breaks the expected bytes.
    const Case cases[] = {
        {2, EvLeftDown, 32 + 5, 16 * 3 + 2, LeftButtonBit, 3, 0x20},       // pair 1 of row 3: 10
        {2, EvPointerMove, 64, 16 * 3 + 15, LeftButtonBit, 3, 0x28},       // on into pair 2
        {3, EvPointerMove, 127, 16 * 3, LeftButtonBit, 3, 0x2B},           // pen 3: pair 3 is 11
        {1, EvPointerMove, -31, 16 * 3, LeftButtonBit, 3, 0x6B},           // -31..-1 is still pair 0
        {0, EvRightDown, 32 + 31, 16 * 3, RightButtonBit, 3, 0x4B},        // the right button: pair 1 is 00
        {1, EvPointerMove, 128, 16 * 3, LeftButtonBit, 3, 0x4B},           // right of the canvas: nothing
        {1, EvPointerMove, -32, 16 * 3, LeftButtonBit, 3, 0x4B},           // further left: nothing
        {3, EvPointerMove, 0, 0, LeftButtonBit | RightButtonBit, 0, 0xC0}, // both buttons paint
    };
    for (const Case& c : cases) {
        // Pen 0 sends no menu command, so the right button is tried with pen 1 still chosen and
        // must write 00 all the same.
        if (c.pen)
            menu(CmdPen1 + c.pen - 1);
        control(EditorCanvasGadget, c.type, c.x, c.y, c.buttons);
        EXPECT_EQ(glyphRow(state(), 65, c.row), c.expect) << c.type << " at " << c.x << "," << c.y;
    }
    // The last case chose pen 3, so the title and the check mark must show it, with pen 1 no
    // longer checked.
    EXPECT_EQ(platform.titles[MainWindowNumber], "tilvero v2 0.9g pen 3");
    EXPECT_EQ(platform.menuChecked[CmdPen3], true);
    EXPECT_EQ(platform.menuChecked[CmdPen1], false);
}

TEST_F(FourColourTest, AStrokeOfPairsIsOneUndoStep)
{
    menu(CmdViewAntic4);
    menu(CmdPen2);
    const Rows before = glyph(65);
    control(EditorCanvasGadget, EvLeftDown, 2, 3, LeftButtonBit);
    // Steps of 10 are finer than a 32-pixel pair, so no pair is skipped and several moves land in
    // the same one.
    for (int x = 10; x < 128; x += 10)
        control(EditorCanvasGadget, EvPointerMove, x, 3, LeftButtonBit);
    control(EditorCanvasGadget, EvLeftUp, 127, 3, 0);
    EXPECT_EQ(glyphRow(state(), 65, 0), 0xAA);  // 10 in each pair
    // A single undo has to take back all four pairs, not just the last one painted.
    menu(CmdUndo);
    EXPECT_EQ(glyph(65), before);
    menu(CmdRedo);
    EXPECT_EQ(glyphRow(state(), 65, 0), 0xAA);
}

// Worked on the top row: 0x7E is 01 11 11 10. Mirrored by pairs it is 10 11 11 01 = 0xBD; shifted
// left the first pair wraps to the end, 11 11 10 01 = 0xF9; shifted right the last wraps to the
// front, 10 01 11 11 = 0x9F.
TEST_F(FourColourTest, TransformsMovePairsWhereHiResMovesBits)
{
    const Rows f = {0x7E, 0x60, 0x60, 0x7C, 0x60, 0x60, 0x60, 0x00};
    struct Case {
        EditorEvent event;
        Rows fourColour;
    };
    const Case pairs[] = {
        {EditorEvent::menu(CmdFlipLeftRight), {0xBD, 0x09, 0x09, 0x3D, 0x09, 0x09, 0x09, 0x00}},
        {EditorEvent::menu(CmdShiftLeft), {0xF9, 0x81, 0x81, 0xF1, 0x81, 0x81, 0x81, 0x00}},
        {EditorEvent::menu(CmdShiftRight), {0x9F, 0x18, 0x18, 0x1F, 0x18, 0x18, 0x18, 0x00}},
        {EditorEvent::control(ShiftLeftButtonGadget, 0), {0xF9, 0x81, 0x81, 0xF1, 0x81, 0x81, 0x81, 0x00}},
        {EditorEvent::control(ShiftRightButtonGadget, 0), {0x9F, 0x18, 0x18, 0x1F, 0x18, 0x18, 0x18, 0x00}},
    };
    for (CharView view : {CharView::C64Multicolour, CharView::Antic5}) {
        editor.setCharView(view);
        for (const Case& c : pairs) {
            // Every case starts from the same glyph, since the one before has changed it.
            setGlyph(65, f);
            editor.handleEvent(c.event);
            EXPECT_EQ(glyph(65), c.fourColour) << c.event.target;
        }
        // Four shifts, or two mirrors, give the glyph back.
        for (int op : {CmdShiftLeft, CmdShiftRight, CmdFlipLeftRight}) {
            setGlyph(65, f);
            for (int i = 0; i < (op == CmdFlipLeftRight ? 2 : 4); ++i)
                menu(op);
            EXPECT_EQ(glyph(65), f) << op;
        }
    }
    // The rest act on the bytes as in hi-res, the quarter turns bitwise.
    for (int op : {CmdInvert, CmdClearChar, CmdFlipUpDown, CmdShiftUp, CmdShiftDown, CmdRotateClockwise,
                   CmdRotateAnticlockwise}) {
        editor.setCharView(CharView::HiRes);
        setGlyph(65, f);
        menu(op);
        // The hi-res result serves as the expected value, so no bytes need writing out for these
        // commands.
        const Rows hiRes = glyph(65);
        editor.setCharView(CharView::C64Multicolour);
        setGlyph(65, f);
        menu(op);
        EXPECT_EQ(glyph(65), hiRes) << op;
    }
    // And in hi-res the three stay bitwise.
    editor.setCharView(CharView::HiRes);
    setGlyph(65, f);
    menu(CmdFlipLeftRight);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(glyph(65), (Rows{0x7E, 0x06, 0x06, 0x3E, 0x06, 0x06, 0x06, 0x00}));
}

// The range includes both ends, so 10, 11 and 12 change while 9 and 13 stay. 0x1B tells the two
// mirrors apart: by pairs it gives 0xE4, by bits it would give 0xD8.
TEST_F(FourColourTest, TheRangeIsTransformedByPairsToo)
{
    menu(CmdViewC64Multicolour);
    state().rangeEnabled = true;
    state().rangeBegin = 10;
    state().rangeEnd = 12;
    for (int g = 9; g <= 13; ++g)
        setGlyph(g, {0x1B, 0, 0, 0, 0, 0, 0, 0});  // 00 01 10 11
    menu(CmdFlipLeftRight);
    for (int g = 9; g <= 13; ++g)
        EXPECT_EQ(glyphRow(state(), g, 0), g >= 10 && g <= 12 ? 0xE4 : 0x1B) << g;  // 11 10 01 00
}

TEST_F(FourColourTest, TheColoursDialogKeepsOnlyWhatTheMachineCanShow)
{
    struct Case {
        int viewCommand;
        Machine machine;
        std::vector<std::uint8_t> start, answer, after;
    };
    // Refused values leave the old colour in their slot: 12 is too high for the last C64 slot,
    // which stays 7, and 16 and 200 are no C64 colours. An answer of two values changes the first
    // two only. Each machine's second case starts from what its first left.
    const Case cases[] = {
        // The C64's colour RAM gives a multicolour cell 0..7 only.
        {CmdViewC64Multicolour, Machine::C64, {6, 1, 2, 7}, {0, 15, 12, 12}, {0, 15, 12, 7}},
        {CmdViewC64Multicolour, Machine::C64, {0, 15, 12, 7}, {16, 3, 200, 5}, {0, 3, 12, 5}},
        // The Atari's odd values repeat the even ones and are not offered.
        {CmdViewAntic4, Machine::Atari, {0x00, 0x28, 0xCA, 0x94, 0x46}, {0x0E, 0x29, 0x34, 0xFE, 0x00},
         {0x0E, 0x28, 0x34, 0xFE, 0x00}},
        {CmdViewAntic5, Machine::Atari, {0x0E, 0x28, 0x34, 0xFE, 0x00}, {0x10, 0x20}, {0x10, 0x20, 0x34, 0xFE, 0x00}},
    };
    setGlyph(0, {});
    for (const Case& c : cases) {
        menu(c.viewCommand);
        EXPECT_TRUE(platform.menuEnabled[CmdViewColours]);
        platform.machineColourAnswers = {c.answer};
        // Emptied for each case, so the one request counted below is this case's own.
        platform.machineColourRequests.clear();
        menu(CmdViewColours);
        ASSERT_EQ(platform.machineColourRequests.size(), 1u);
        EXPECT_EQ(platform.machineColourRequests[0], (FakePlatform::MachineColourRequest{c.machine, c.start}));
        const auto now = machineColours(state(), c.machine);
        EXPECT_EQ(std::vector<std::uint8_t>(now.begin(), now.end()), c.after);
        // The pictures follow: the empty glyph 0 shows colour 0.
        EXPECT_EQ(editor.renderer().overviewImage().pixel(0, 0), machinePalette(c.machine)[c.after[0]]);
    }
    // Cancelled: nothing changes.
    const auto before = state().atariColours;
    platform.machineColourAnswers.clear();
    menu(CmdViewColours);
    EXPECT_EQ(state().atariColours, before);
    // Hi-res has no palette: the item is greyed and asks nothing.
    menu(CmdViewHiRes);
    // The command is sent although the item is greyed, so the editor itself has to ignore it.
    EXPECT_FALSE(platform.menuEnabled[CmdViewColours]);
    platform.machineColourRequests.clear();
    menu(CmdViewColours);
    EXPECT_TRUE(platform.machineColourRequests.empty());
}

// A map cell is 16 pixels wide and 16 high, but 32 high in ANTIC 5. So y = 40 is row 1 there and
// row 2 in the C64 view, and 24 rows take 768 pixels.
TEST_F(FourColourTest, Antic5MapCellsAreTwiceAsHighOnTheCanvasAndUnderThePointer)
{
    menu(CmdViewAntic5);  // before the map was ever shown: nothing to resize yet
    EXPECT_EQ(platform.mapCanvasSize, (std::pair{1280, 800}));
    menu(CmdMapSize40x24);
    EXPECT_EQ(platform.mapCanvasSize, (std::pair{640, 768}));
    // The image behind the canvas keeps room for all 50 rows, 50 * 32 = 1600, even while a smaller
    // map is shown.
    EXPECT_EQ(editor.renderer().mapCanvas.height(), 1600);
    control(MapCanvasGadget, EvLeftDown, 20, 40, LeftButtonBit);
    EXPECT_EQ(mapCell(state(), 1, 1), 65);
    // The hover names the cell (and what typing writes, after it).
    control(MapCanvasGadget, EvPointerMove, 20, 100);
    EXPECT_TRUE(platform.titles[MapWindowNumber].starts_with("Character map (1,3):33[21]"))
        << platform.titles[MapWindowNumber];
    platform.titles.clear();
    control(MapCanvasGadget, EvPointerMove, 20, 768);  // below the 24 rows
    // The titles were emptied first, so a missing entry proves that the move set no title.
    EXPECT_EQ(platform.titles.count(MapWindowNumber), 0u);
    menu(CmdMapSize80x50);
    EXPECT_EQ(platform.mapCanvasSize, (std::pair{1280, 1600}));
    menu(CmdViewC64Multicolour);
    EXPECT_EQ(platform.mapCanvasSize, (std::pair{1280, 800}));
    control(MapCanvasGadget, EvLeftDown, 20, 40, LeftButtonBit);
    EXPECT_EQ(mapCell(state(), 1, 2), 65);
}

TEST_F(FourColourTest, CharactersImageSavesTheOverviewOfTheCurrentView)
{
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("tilvero-four-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int i = 0; i < kCharsetBytes; ++i)
        state().charset[i] = static_cast<std::uint8_t>(i * 37);
    for (int command : {CmdViewC64Multicolour, CmdViewAntic5, CmdViewHiRes}) {
        menu(command);
        const std::string path = (dir / ("view" + std::to_string(command) + ".bmp")).string();
        platform.fileChoices = {{path, 0}};
        menu(CmdSaveImage);
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> saved{std::istreambuf_iterator<char>(in), {}};
        // The expected file is drawn from the state's current view, so a save that ignored the
        // view would differ. A file never written reads as no bytes and fails here too.
        EXPECT_EQ(saved, encodeBmp(drawCharsetSheetInView(state().charset, viewColours(state()), 2))) << command;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tilvero
