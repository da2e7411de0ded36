// Blocks through the editor's event path: the middle button's selection and
// its frame on the map, Copy, Cut and Paste with the clipboard's formats,
// the floating block stamped as a brush and cancelled, the block commands
// as one undo step each, and many glyphs at once through Char > Copy and
// Paste.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "convert/formats.h"
#include "core/charset_picture.h"
#include "core/map_block.h"
#include "tests/support/fake_platform.h"
#include "ui/commands.h"
#include "ui/editor.h"

namespace tilvero {
namespace {

using testing::FakePlatform;
using Bytes = std::vector<std::uint8_t>;

class BlockTest : public ::testing::Test {
protected:
    BlockTest()
    {
        editor.startUp({}, "/tmp/");
        send(EditorEvent::menu(CmdMapSize40x24));
    }

    EditorState& state() { return editor.state(); }
    void send(const EditorEvent& e) { editor.handleEvent(e); }
    void menu(int command) { send(EditorEvent::menu(command)); }
    void map(int type, int column, int row, int buttons = 0)
    {
        send(EditorEvent::control(MapCanvasGadget, type, 16 * column + 5, 16 * row + 9, buttons));
    }
    // A middle-button drag from one cell to another, through the cells between.
    void select(int column0, int row0, int column1, int row1)
    {
        map(EvMiddleDown, column0, row0, MiddleButtonBit);
        map(EvPointerMove, (column0 + column1) / 2, (row0 + row1) / 2, MiddleButtonBit);
        map(EvPointerMove, column1, row1, MiddleButtonBit);
        map(EvMiddleUp, column1, row1);
    }
    void leftClick(int column, int row)
    {
        map(EvLeftDown, column, row, LeftButtonBit);
        map(EvLeftUp, column, row);
        map(EvLeftClick, column, row);
    }
    void rightClick(int column, int row)
    {
        map(EvRightDown, column, row, RightButtonBit);
        map(EvRightUp, column, row);
        map(EvRightClick, column, row);
    }
    void hover(int column, int row) { map(EvPointerMove, column, row); }
    void randomMap(unsigned seed)
    {
        std::mt19937 random(seed);
        for (auto& cell : state().characterMap)
            cell = static_cast<std::int32_t>(random() % 256);
        for (auto& colour : state().cellColours)
            colour = static_cast<std::uint8_t>(random());
        editor.redrawMap();
    }
    std::uint32_t formatNamed(const std::string& name) { return platform.clipboardFake.names.at(name); }
    const Bytes* clipboardHolds(const std::string& name)
    {
        const auto it = platform.clipboardFake.blocks.find(formatNamed(name));
        return it == platform.clipboardFake.blocks.end() ? nullptr : &it->second;
    }
    RgbImage mapPicture() { return editor.renderer().mapCanvas.copyRect(0, 0, 640, 384); }

    FakePlatform platform;
    Editor editor{platform};
};

bool samePixels(const RgbImage& a, const RgbImage& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + std::size_t(a.width()) * a.height(), b.data());
}

TEST_F(BlockTest, TheMiddleButtonSelectsACellRectangleFramedWithoutHidingAPixel)
{
    randomMap(3);
    hover(39, 23);  // the hover outline away from the selection
    const RgbImage plain = mapPicture();
    select(8, 4, 2, 1);  // dragged up and left
    hover(39, 23);
    EXPECT_EQ(state().mapSelection, (CellRect{2, 1, 7, 4}));
    EXPECT_EQ(state().selectionAnchorColumn, -1);  // the button is up
    EXPECT_EQ(state().characterMap, EditorState(state()).characterMap);
    // The frame inverts dashes of the selection's outermost pixels and
    // nothing else: every pixel is the plain map's or its inverse.
    const RgbImage framed = mapPicture();
    int inverted = 0;
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t was = plain.row(y)[x], now = framed.row(y)[x];
            const bool inside = x >= 32 && x < 144 && y >= 16 && y < 80;
            const bool edge = inside && (x < 34 || x >= 142 || y < 18 || y >= 78);
            if (now != was) {
                ASSERT_TRUE(edge && (now ^ was) == 0x00FFFFFFu) << x << "," << y;
                ++inverted;
            }
        }
    EXPECT_GT(inverted, 2 * 2 * (112 + 64) / 2 - 8);  // half the frame's pixels
    // Past the map's edge the selection stops at it.
    select(38, 20, 60, 60);
    EXPECT_EQ(state().mapSelection, (CellRect{38, 20, 2, 4}));
    // A left press elsewhere on the map drops it, and places the glyph as ever.
    state().currentChar = 65;
    leftClick(20, 20);
    EXPECT_TRUE(state().mapSelection.empty());
    EXPECT_EQ(mapCell(state(), 20, 20), 65);
    select(1, 1, 2, 2);
    menu(CmdSelectNone);
    EXPECT_TRUE(state().mapSelection.empty());
    EXPECT_TRUE(samePixels(mapPicture(), editor.renderer().mapCanvas.copyRect(0, 0, 640, 384)));
}

TEST_F(BlockTest, CopyOffersTheBlockItsTextAndItsPictureAndKeepsTheOtherProgramsFormats)
{
    const std::uint32_t foreign = platform.clipboardFake.registerFormat("application/x-other");
    platform.clipboardFake.blocks[foreign] = {1, 2, 3};
    platform.clipboardFake.blocks[formatNamed("text/plain;charset=utf-8")] = {'o', 'l', 'd'};
    platform.clipboardFake.blocks[platform.clipboardFake.registerFormat("text/html")] = {'<'};
    // "Hi!" over "@ 7" in the C64's codes, colours of their own.
    menu(CmdCharsetC64);
    const std::uint8_t codes[2][3] = {{8, 9, 33}, {0, 32, 55}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            mapCell(state(), 4 + x, 6 + y) = codes[y][x];
            cellColour(state(), 4 + x, 6 + y) = static_cast<std::uint8_t>(10 * y + x);
        }
    select(4, 6, 6, 7);
    menu(CmdBlockCopy);
    const Bytes* block = clipboardHolds("tilvero-block");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(*block, (Bytes{3, 2, 8, 9, 33, 0, 32, 55, 0, 1, 2, 10, 11, 12}));
    const Bytes* text = clipboardHolds("text/plain;charset=utf-8");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->begin(), text->end()), "HI!\n@ 7\n");
    // The picture is the cells as the map draws them, a pixel a glyph pixel.
    const Bytes* png = clipboardHolds("image/png");
    ASSERT_NE(png, nullptr);
    const RgbImage picture = convert::decodePng(*png);
    const std::vector<std::uint8_t> flat = {8, 9, 33, 0, 32, 55};
    EXPECT_TRUE(samePixels(picture, drawMapPictureInView(state().charset, flat, 3, 2, false, viewColours(state()), 1)));
    // Another program's format stays; its texts go, as the copy's text replaces them.
    EXPECT_EQ(platform.clipboardFake.blocks.at(foreign), (Bytes{1, 2, 3}));
    EXPECT_EQ(platform.clipboardFake.blocks.count(formatNamed("text/html")), 0u);
    EXPECT_EQ(state().mapSelection, (CellRect{4, 6, 3, 2}));  // Copy keeps the selection

    // With the cells' colours shown, the picture shows them.
    menu(CmdCellColours);
    select(4, 6, 6, 7);
    menu(CmdBlockCopy);
    const Bytes colours(block->begin() + 8, block->end());
    EXPECT_TRUE(samePixels(convert::decodePng(*clipboardHolds("image/png")),
                           drawColouredMapPicture(state().charset, flat, colours, 3, 2, false, CellColourModel::C64,
                                                  CharView::HiRes, state().c64Colours, 1)));
}

TEST_F(BlockTest, APastedBlockFloatsUnderThePointerAndEachLeftClickStampsIt)
{
    randomMap(11);
    const EditorState start = state();
    select(2, 3, 5, 4);
    menu(CmdBlockCopy);
    hover(20, 10);
    menu(CmdBlockPaste);
    ASSERT_TRUE(blockFloats(state()));
    EXPECT_TRUE(state().mapSelection.empty());
    EXPECT_EQ(state().characterMap, start.characterMap);  // nothing stamped yet
    hover(21, 12);  // it follows the pointer
    EXPECT_EQ(state().floatingColumn, 21);
    EXPECT_EQ(state().floatingRow, 12);
    const MapBlock block = copyBlock(start, {2, 3, 4, 2});
    leftClick(21, 12);
    EXPECT_EQ(copyBlock(state(), {21, 12, 4, 2}), block);
    EXPECT_EQ(state().textCursorColumn, -1);  // no glyph placed, no text cursor
    leftClick(30, 20);  // a brush: again and again
    EXPECT_EQ(copyBlock(state(), {30, 20, 4, 2}), block);
    EXPECT_TRUE(blockFloats(state()));
    // Each stamp is one step.
    send(EditorEvent::menu(CmdUndo));
    EXPECT_EQ(copyBlock(state(), {30, 20, 4, 2}), copyBlock(start, {30, 20, 4, 2}));
    EXPECT_EQ(copyBlock(state(), {21, 12, 4, 2}), block);
    EXPECT_TRUE(blockFloats(state()));  // undo has no menu item: the block floats on
    // A stroke stamps along the way, all of it one step.
    map(EvLeftDown, 0, 0, LeftButtonBit);
    map(EvPointerMove, 1, 0, LeftButtonBit);
    map(EvPointerMove, 2, 0, LeftButtonBit);
    map(EvLeftUp, 2, 0);
    EXPECT_EQ(copyBlock(state(), {2, 0, 4, 2}), block);
    EXPECT_EQ(mapCell(state(), 0, 0), block.codes[0]);
    send(EditorEvent::menu(CmdUndo));
    EXPECT_EQ(copyBlock(state(), {0, 0, 6, 2}), copyBlock(start, {0, 0, 6, 2}));
    // A right click cancels it and opens no popup.
    rightClick(5, 5);
    EXPECT_FALSE(blockFloats(state()));
    EXPECT_TRUE(platform.popups.empty());
    rightClick(5, 5);
    EXPECT_EQ(platform.popups, std::vector<int>{MapEditPopupNumber});
}

TEST_F(BlockTest, AMenuCommandCancelsTheFloatingBlockButItsTransparencyDoesNot)
{
    randomMap(12);
    select(0, 0, 2, 1);
    menu(CmdBlockCopy);
    hover(10, 10);
    for (const int command : {CmdInvert, CmdGridOnMap, CmdViewHiRes, CmdSelectNone, CmdMapSize40x24}) {
        menu(CmdBlockPaste);
        ASSERT_TRUE(blockFloats(state()));
        menu(CmdBlockTransparent);
        EXPECT_TRUE(blockFloats(state())) << command;
        menu(command);
        EXPECT_FALSE(blockFloats(state())) << command;
    }
    send(EditorEvent::menu(CmdGridOnMap));
}

TEST_F(BlockTest, TransparentStampsLeaveTheMapWhereTheBlockHoldsTheSpaceCode)
{
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 24; ++y)
            mapCell(state(), x, y) = 'x';
    mapCell(state(), 1, 1) = ' ';
    mapCell(state(), 2, 1) = 'A';
    select(1, 1, 2, 1);
    menu(CmdBlockCopy);
    hover(10, 10);
    menu(CmdBlockPaste);
    menu(CmdBlockTransparent);
    EXPECT_TRUE(platform.menuChecked.at(CmdBlockTransparent));
    leftClick(10, 10);
    EXPECT_EQ(mapCell(state(), 10, 10), 'x');
    EXPECT_EQ(mapCell(state(), 11, 10), 'A');
    menu(CmdBlockTransparent);
    EXPECT_FALSE(platform.menuChecked.at(CmdBlockTransparent));
}

TEST_F(BlockTest, EveryBlockCommandIsOneStepThatUndoTakesBackWithTheColours)
{
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"cut", [this] { menu(CmdBlockCut); }},
        {"fill", [this] { menu(CmdBlockFill); }},
        {"flip left-right", [this] { menu(CmdBlockFlipLeftRight); }},
        {"flip up-down", [this] { menu(CmdBlockFlipUpDown); }},
        {"turn clockwise", [this] { menu(CmdBlockTurnClockwise); }},
        {"turn anticlockwise", [this] { menu(CmdBlockTurnAnticlockwise); }},
        {"stamp", [this] {
             menu(CmdBlockCopy);
             hover(30, 15);
             menu(CmdBlockPaste);
             leftClick(30, 15);
         }},
    };
    for (unsigned seed = 0; seed < 5; ++seed)
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << " seed " << seed);
            randomMap(100 + seed);
            state().paintMode = seed % 2 ? PaintMode::CodesAndColours : PaintMode::Codes;
            state().cellPen = 0x42;
            state().currentChar = 200;
            std::mt19937 random(seed);
            const int c0 = random() % 30, r0 = random() % 18;
            select(c0, r0, c0 + 1 + random() % 10, r0 + 1 + random() % 5);  // two cells or more each way
            const EditorState before = state();
            const std::size_t steps = editor.history().undoSteps();
            c.act();
            EXPECT_NE(state().characterMap, before.characterMap);
            EXPECT_EQ(editor.history().undoSteps(), steps + 1);
            send(EditorEvent::menu(CmdUndo));
            EXPECT_EQ(state().characterMap, before.characterMap);
            EXPECT_TRUE(state().cellColours == before.cellColours);
            send(EditorEvent::menu(CmdRedo));
            EXPECT_NE(state().characterMap, before.characterMap);
            menu(CmdSelectNone);
        }
}

TEST_F(BlockTest, CutLeavesTheSpaceCodeInThePensColourAndCopiesTheBlockFirst)
{
    randomMap(13);
    state().paintMode = PaintMode::CodesAndColours;
    state().cellPen = 0x1E;
    const MapBlock block = copyBlock(state(), {3, 3, 3, 3});
    select(3, 3, 5, 5);
    menu(CmdBlockCut);
    EXPECT_EQ(decodeBlock(*clipboardHolds("tilvero-block")), block);
    for (int y = 3; y < 6; ++y)
        for (int x = 3; x < 6; ++x) {
            EXPECT_EQ(mapCell(state(), x, y), 32);
            EXPECT_EQ(cellColour(state(), x, y), 0x1E);
        }
}

TEST_F(BlockTest, PasteTakesAnEditorsBlockThenAPictureThenATextAndRefusesTheRest)
{
    auto& clip = platform.clipboardFake;
    const std::uint32_t blockFormat = formatNamed("tilvero-block"), textFormat = formatNamed("text/plain;charset=utf-8");
    hover(4, 5);
    // Nothing it takes: the user hears that.
    menu(CmdBlockPaste);
    EXPECT_EQ(platform.beeps, 1);
    // A hostile block is passed over for the text beside it; the text is
    // typed from the cell under the pointer, a character the machine lacks
    // refused with one beep.
    clip.blocks[blockFormat] = {2, 2, 1, 1, 1};
    const std::string text = "Hi\nyo\xe4\xb8\xad!";
    clip.blocks[textFormat] = Bytes(text.begin(), text.end());
    menu(CmdBlockPaste);
    EXPECT_FALSE(blockFloats(state()));
    EXPECT_EQ(mapCell(state(), 4, 5), 'H');
    EXPECT_EQ(mapCell(state(), 5, 5), 'i');
    EXPECT_EQ(mapCell(state(), 4, 6), 'y');
    EXPECT_EQ(mapCell(state(), 5, 6), 'o');
    EXPECT_EQ(mapCell(state(), 6, 6), '!');
    EXPECT_EQ(platform.beeps, 2);
    // It is one step.
    send(EditorEvent::menu(CmdUndo));
    EXPECT_EQ(mapCell(state(), 4, 5), 4 + 32);
    // The text cursor a click placed is where a text goes.
    leftClick(10, 2);
    menu(CmdBlockPaste);
    EXPECT_EQ(mapCell(state(), 10, 2), 'H');
    // A block of another editor floats, text or no text.
    clip.blocks[blockFormat] = {1, 1, 'Q', 9};
    menu(CmdBlockPaste);
    ASSERT_TRUE(blockFloats(state()));
    EXPECT_EQ(state().floatingBlock.codes, Bytes{'Q'});
    EXPECT_EQ(state().floatingBlock.colours, Bytes{9});
}

TEST_F(BlockTest, APastedPictureFloatsAsItsCellsWithNewGlyphsWhereTheMapShowsNone)
{
    menu(CmdCharsetIbmCga);
    // Two cells across: the CGA's own A, and a pattern the charset lacks.
    RgbImage picture(16, 8, Rgb{0, 0, 0});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            if ((glyphRow(state(), 'A', y) >> (7 - x)) & 1)
                picture.setPixel(x, y, Rgb{255, 255, 255});
            if ((x + y) % 3 == 0)
                picture.setPixel(8 + x, y, Rgb{255, 255, 255});
        }
    platform.clipboardFake.blocks[formatNamed("image/png")] = convert::encodePng(picture);
    const CharsetBuffer before = state().charset;
    hover(7, 7);
    menu(CmdBlockPaste);
    ASSERT_TRUE(blockFloats(state()));
    const MapBlock& b = state().floatingBlock;
    ASSERT_EQ(b.columns, 2);
    ASSERT_EQ(b.rows, 1);
    EXPECT_EQ(b.codes[0], 'A');
    // The new glyph went to a code the map does not show (the start-up map
    // shows 32..71), the CGA's empty glyph 0 before any other.
    EXPECT_EQ(b.codes[1], 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ((glyphRow(state(), 0, y) >> (7 - x)) & 1, (x + y) % 3 == 0 ? 1 : 0);
    for (int g = 32; g < 72; ++g)
        EXPECT_TRUE(std::equal(&state().charset[8 * g], &state().charset[8 * g + 8], &before[8 * g])) << g;
    // Stamped like any block; adding the glyph was a step of its own.
    leftClick(7, 7);
    EXPECT_EQ(mapCell(state(), 8, 7), 0);
    send(EditorEvent::menu(CmdUndo));
    send(EditorEvent::menu(CmdUndo));
    EXPECT_EQ(state().charset, before);
    // A picture that is no screen says so and changes nothing.
    platform.clipboardFake.blocks[formatNamed("image/png")] = {0x89, 'P', 'N', 'G'};
    menu(CmdBlockPaste);
    EXPECT_FALSE(blockFloats(state()));
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].title, "Picture");
}

TEST_F(BlockTest, WithTheRangeEnabledCopyCarriesEveryGlyphOfTheRangeToAnotherEditor)
{
    for (int i = 0; i < kCharsetBytes; ++i)
        state().charset[i] = static_cast<std::uint8_t>(i * 13 + 5);
    editor.controlValueChanged(RangeCheckBoxGadget, 1);
    editor.controlValueChanged(RangeBeginTrackBarGadget, 20);
    editor.controlValueChanged(RangeEndTrackBarGadget, 2);
    state().currentChar = 7;
    menu(CmdCopy);
    // The one glyph as ever, the run beside it, and a sheet of the run.
    EXPECT_EQ(*clipboardHolds("tilvero"), Bytes(state().charset.begin() + 56, state().charset.begin() + 64));
    EXPECT_EQ(*clipboardHolds("tilvero-glyphs"), Bytes(state().charset.begin() + 16, state().charset.begin() + 168));
    const RgbImage sheet = convert::decodePng(*clipboardHolds("image/png"));
    ASSERT_EQ(sheet.width(), 16 * 8);
    ASSERT_EQ(sheet.height(), 2 * 8);
    const RgbImage whole = drawCharsetSheet(state().charset, {state().colorBit0, state().colorBit1}, 1);
    for (int n = 0; n < 19; ++n)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(sheet.pixel(8 * (n % 16) + x, 8 * (n / 16) + y),
                          whole.pixel(8 * ((n + 2) % 16) + x, 8 * ((n + 2) / 16) + y))
                    << n;
    EXPECT_EQ(sheet.pixel(8 * 3 + 1, 9), state().colorBit0);  // past the last glyph

    // A second editor writes them from its current glyph on, as far as the charset reaches.
    FakePlatform otherPlatform;
    Editor other(otherPlatform);
    other.startUp({}, "/tmp/");
    otherPlatform.clipboardFake.blocks = platform.clipboardFake.blocks;
    other.state().currentChar = 240;
    const CharsetBuffer otherBefore = other.state().charset;
    other.handleEvent(EditorEvent::menu(CmdPaste));
    for (int g = 0; g < 256; ++g) {
        const std::uint8_t* want = g >= 240 ? &state().charset[8 * (g - 240 + 2)] : &otherBefore[8 * g];
        EXPECT_TRUE(std::equal(want, want + 8, &other.state().charset[8 * g])) << g;
    }
    // Without the range, Copy offers the one glyph and withdraws the run,
    // and Paste is the glyph's own.
    editor.controlValueChanged(RangeCheckBoxGadget, 0);
    menu(CmdCopy);
    EXPECT_EQ(clipboardHolds("tilvero-glyphs"), nullptr);
    otherPlatform.clipboardFake.blocks = platform.clipboardFake.blocks;
    other.state().currentChar = 3;
    other.handleEvent(EditorEvent::menu(CmdPaste));
    EXPECT_TRUE(std::equal(&state().charset[56], &state().charset[64], &other.state().charset[24]));
    EXPECT_TRUE(std::equal(&otherBefore[32], &otherBefore[40], &other.state().charset[32]));
}

TEST_F(BlockTest, TheBlockItemsFollowTheSelectionAndTheClipboardAsTheCharMenuOpens)
{
    editor.onMenuAboutToShow();
    EXPECT_FALSE(platform.menuEnabled.at(CmdBlockCopy));
    EXPECT_FALSE(platform.menuEnabled.at(CmdBlockTurnClockwise));
    EXPECT_FALSE(platform.menuEnabled.at(CmdBlockPaste));
    select(1, 1, 3, 3);
    editor.onMenuAboutToShow();
    EXPECT_TRUE(platform.menuEnabled.at(CmdBlockCopy));
    EXPECT_TRUE(platform.menuEnabled.at(CmdSelectNone));
    EXPECT_FALSE(platform.menuEnabled.at(CmdBlockPaste));
    menu(CmdBlockCopy);
    editor.onMenuAboutToShow();
    EXPECT_TRUE(platform.menuEnabled.at(CmdBlockPaste));
}

}  // namespace
}  // namespace tilvero
