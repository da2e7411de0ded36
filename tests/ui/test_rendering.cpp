// Rendering: the titles and labels, every pixel of the overview, the pixel
// editor and the map, the pointer feedback, the drawing failures, and the fast
// renderer against a literal per-pixel reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>

#include "tests/support/cell_stores.h"
#include "tests/support/fake_platform.h"
#include "ui/rendering.h"

namespace tilvero {
namespace {

using testing::FakePlatform;
using testing::Message;

// Expected colours as the canvases must show them. The two glyph colours kC0 and kC1 differ from
// each other and from the highlight, outline and sentinel colours, so a mismatch tells which layer
// reached a pixel.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kHighlight{0, 255, 127};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
// Painted over the map canvas before drawing. A pixel that still has this colour afterwards was
// not written, which is how the map tests catch drawing outside the active area.
constexpr Rgb kSentinel{1, 2, 3};
constexpr Rgb kC0{10, 20, 30};
constexpr Rgb kC1{200, 100, 50};

// Bit 7 is the leftmost pixel, so x counts down from the high bit. Row value 0x81 gives set pixels
// at x = 0 and x = 7 only.
bool glyphBit(const EditorState& s, int glyph, int x, int y) { return (glyphRow(s, glyph, y) >> (7 - x)) & 1; }

// Rows run from top to bottom, one byte each. glyphRow yields a reference here, so the assignment
// writes straight into the charset held by the state.
void setGlyph(EditorState& s, int glyph, std::array<std::uint8_t, 8> rows)
{
    for (int r = 0; r < 8; ++r)
        glyphRow(s, glyph, r) = rows[r];
}

// Common fixture: one state, one recording platform and one renderer bound to both. Tests change
// the state directly and then call a redraw, so fields that moveCursor would keep in step, such as
// currentChar and the cursor position, are each test's own business.
class RenderingTest : public ::testing::Test {
protected:
    RenderingTest()
    {
        // With this flag false the renderer leaves the map out of its refresh and its hover, so
        // the map checks in this fixture depend on it being set.
        state.mapWindowAvailable = true;
        state.colorBit0 = kC0;
        state.colorBit1 = kC1;
        renderer.prepareMapCanvas();
    }
    // Expected colour of a pixel inside a glyph cell drawn two pixels per bit.
    Rgb glyphPixel(int glyph, int x, int y) const { return glyphBit(state, glyph, x / 2, y / 2) ? kC1 : kC0; }

    // Members are built in the order of declaration, so state and platform have to stay ahead of
    // the renderer that is constructed from them.
    EditorState state;
    FakePlatform platform;
    Renderer renderer{state, platform};
};

// ---- Texts -------------------------------------------------------------------

TEST(RenderingTexts, MainWindowTitleShowsTheCodeAndItsCharacter)
{
    // The atari field goes into atariScreenCodes, and tail is the part of the title after the
    // fixed program name.
    struct Case {
        int code;
        int atari;
        std::string tail;
    };
    // With the flag at 0 a character is shown from code 32 on, as itself. With it at 1, codes 0 to
    // 63 show the character 32 higher (5 gives 37, '%'; 63 gives 95, '_'), 97 to 122 show
    // themselves, and the neighbours 64, 65 and 123 show none. The rows sit on both sides of these
    // limits.
    const Case cases[] = {
        {5, 0, "5($05)"},          {65, 0, "65($41)'A'"},     {5, 1, "5($05)'%'"},
        {65, 1, "65($41)"},        {97, 1, "97($61)'a'"},     {122, 1, "122($7A)'z'"},
        {123, 1, "123($7B)"},      {200, 1, "200($C8)"},      {200, 0, "200($C8)'\xC8'"},
        {32, 0, "32($20)' '"},     {31, 0, "31($1F)"},        {0, 1, "0($00)' '"},
        {63, 1, "63($3F)'_'"},     {64, 1, "64($40)"},        {255, 0, "255($FF)'\xFF'"},
        {10, 0, "10($0A)"},
    };
    EditorState s;
    for (const Case& c : cases) {
        s.currentChar = static_cast<std::uint8_t>(c.code);
        s.atariScreenCodes = c.atari;
        EXPECT_EQ(mainWindowTitle(s), "tilvero v2 0.9g " + c.tail) << c.code << " atari " << c.atari;
    }
}

// The text follows currentChar, in decimal and from the top row down, without padding or a
// trailing comma. Only glyph 66 is filled, so reading another glyph would give zeros.
TEST(RenderingTexts, DataFieldListsTheEightRowValues)
{
    EditorState s;
    s.currentChar = 66;
    EXPECT_EQ(dataFieldText(s), "0,0,0,0,0,0,0,0");
    setGlyph(s, 66, {255, 255, 255, 255, 255, 255, 255, 255});
    EXPECT_EQ(dataFieldText(s), "255,255,255,255,255,255,255,255");
    setGlyph(s, 66, {0, 24, 36, 66, 126, 66, 66, 0});
    EXPECT_EQ(dataFieldText(s), "0,24,36,66,126,66,66,0");
}

// The limit is checked from both sides: 31 shows the number alone, while 32 adds a colon and a
// space that is easy to miss in the expected text. Code 255 is appended as the raw byte, not as an
// escape.
TEST(RenderingTexts, RangeLabelsShowACharacterFrom32On)
{
    EXPECT_EQ(rangeBeginLabelText(65), "BeginRange:65:A");
    EXPECT_EQ(rangeEndLabelText(5), "End range:5");
    EXPECT_EQ(rangeBeginLabelText(31), "BeginRange:31");
    EXPECT_EQ(rangeEndLabelText(32), "End range:32: ");
    EXPECT_EQ(rangeBeginLabelText(0), "BeginRange:0");
    EXPECT_EQ(rangeEndLabelText(255), "End range:255:\xFF");
}

// The code appears twice, in decimal and then as at least two hex digits in brackets, so 0 reads
// 0[00]. Cell (79,49) is the last one of the largest map, 80 by 50.
TEST(RenderingTexts, MapWindowTitleNamesTheCellAndItsCode)
{
    EditorState s;
    mapCell(s, 3, 2) = 65;
    EXPECT_EQ(mapWindowTitle(s, 3, 2), "Character map (3,2):65[41]");
    mapCell(s, 3, 2) = 0;
    EXPECT_EQ(mapWindowTitle(s, 3, 2), "Character map (3,2):0[00]");
    mapCell(s, 79, 49) = 255;
    EXPECT_EQ(mapWindowTitle(s, 79, 49), "Character map (79,49):255[FF]");
    // The machine typing writes for is the menu's to show, never the title's.
    for (int machine = 0; machine < 8; ++machine) {
        s.textMachine = machine;
        EXPECT_EQ(mapWindowTitle(s, 3, 2), "Character map (3,2):0[00]") << machine;
    }
}

// The two values fall on different sides of 32, so swapping the labels or their sources would show
// in the texts.
TEST_F(RenderingTest, UpdateRangeLabelsWritesBothLabelsFromTheTrackBars)
{
    state.rangeBegin = 65;
    state.rangeEnd = 5;
    renderer.updateRangeLabels();
    EXPECT_EQ(platform.texts[RangeBeginLabelGadget], "BeginRange:65:A");
    EXPECT_EQ(platform.texts[RangeEndLabelGadget], "End range:5");
}

// ---- Cursor move ---------------------------------------------------------------

TEST_F(RenderingTest, MoveCursorWrapsWithinRowAndColumn)
{
    // Column and row are set first, then moved by dx and dy. The expected pair must also give the
    // current character as 16 * row + column.
    struct Case {
        int column, row, dx, dy;
        int expectColumn, expectRow;
    };
    const Case cases[] = {
        {0, 1, -1, 0, 15, 1},     // glyph 16 -> 31, not 15
        {3, 0, 0, -1, 3, 15},     // glyph 3 -> 243
        {15, 15, 1, 0, 0, 15},    // glyph 255 -> 240
        {16, 0, 0, 0, 0, 0},      // a column of 16 from a pointer wraps to 0
        {16, 15, 0, 0, 0, 15},    // 16*15+16 = 256 is stored as 240, not carried
        {7, 7, 0, 1, 7, 8},
        {1, 2, INT_MAX, INT_MIN, 0, 2},  // huge steps wrap without overflow
    };
    for (const Case& c : cases) {
        state.cursorColumn = c.column;
        state.cursorRow = c.row;
        renderer.moveCursor(c.dx, c.dy);
        // Each axis is reduced to 0..15 by itself. Stepping left from glyph 16 therefore ends at
        // 31 in the same row, where arithmetic on the glyph number would have given 15.
        EXPECT_EQ(state.cursorColumn, c.expectColumn);
        EXPECT_EQ(state.cursorRow, c.expectRow);
        EXPECT_EQ(state.currentChar, 16 * c.expectRow + c.expectColumn);
        EXPECT_EQ(platform.titles[MainWindowNumber], mainWindowTitle(state));
    }
    // Trace of the last case: 1 + INT_MAX is a multiple of 16, so the column becomes 0. INT_MIN is
    // a multiple of 16 as well, so the row stays 2, and 16 * 2 + 0 is glyph 32.
    EXPECT_EQ(platform.titles[MainWindowNumber], "tilvero v2 0.9g 32($20)' '");
}

// A cursor move has to bring the overview, the editor, the data field and the map up to date.
// Glyph 17 gets eight different rows, so the data field proves that the new character was read and
// not the one moved away from.
TEST_F(RenderingTest, MoveCursorRefreshesEverySurfaceOnce)
{
    setGlyph(state, 17, {1, 2, 3, 4, 5, 6, 7, 8});
    state.cursorColumn = 0;
    state.cursorRow = 1;
    renderer.moveCursor(1, 0);
    // The keys 0, 1 and 2 are the overview, editor and map canvases. Comparing the whole map also
    // rejects a second update of one of them or an update of some other canvas.
    EXPECT_EQ(platform.canvasUpdates, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(platform.texts[DataFieldGadget], "1,2,3,4,5,6,7,8");
    // Glyph 17 starts at (16, 16). The offset (1, 0) has an odd sum, so it is one of the
    // highlighted pixels.
    EXPECT_EQ(renderer.overviewCanvas.pixel(16 + 1, 16), kHighlight);
    EXPECT_TRUE(platform.messages.empty());
}

// ---- Overview ----------------------------------------------------------------

TEST_F(RenderingTest, OverviewDrawsEachGlyphPixelAsATwoByTwoSquare)
{
    // Glyph 17 sits in column 1, row 1; its neighbours are empty.
    setGlyph(state, 17, {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x55});
    // Puts the cursor cell at pixel (80, 80), outside the 48 by 48 area compared below.
    state.cursorColumn = 5;
    state.cursorRow = 5;
    renderer.redrawOverview();
    const RgbImage image = renderer.overviewImage();
    // 48 pixels span three cells each way, so the glyph is checked together with its eight
    // neighbours and a spill over any of its sides is seen.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const bool inCell = x >= 16 && x < 32 && y >= 16 && y < 32;
            const Rgb expect = inCell ? glyphPixel(17, x - 16, y - 16) : kC0;
            ASSERT_EQ(image.pixel(x, y), expect) << x << "," << y;
        }
    // Fixed points that do not go through glyphPixel. Row 0 is 0x81: bit 7 covers x = 16 and 17,
    // bit 6 is clear at 18, and bit 0 covers 30 and 31. Both pixel rows 16 and 17 belong to it.
    EXPECT_EQ(renderer.overviewImage().pixel(16, 16), kC1);
    EXPECT_EQ(renderer.overviewImage().pixel(17, 17), kC1);
    EXPECT_EQ(renderer.overviewImage().pixel(18, 16), kC0);
    EXPECT_EQ(renderer.overviewImage().pixel(31, 17), kC1);
}

// The solid glyph makes every pixel of the cell kC1, so a highlight that is shifted by one pixel
// cannot hide against the background.
TEST_F(RenderingTest, CursorHighlightIsACheckerboardLeavingTheTopLeftPixel)
{
    setGlyph(state, 16 * 3 + 5, {255, 255, 255, 255, 255, 255, 255, 255});
    state.cursorColumn = 5;
    state.cursorRow = 3;
    renderer.redrawOverview();
    const int cx = 80, cy = 48;
    EXPECT_EQ(renderer.overviewCanvas.pixel(cx, cy), kC1);
    EXPECT_EQ(renderer.overviewCanvas.pixel(cx + 1, cy), kHighlight);
    EXPECT_EQ(renderer.overviewCanvas.pixel(cx, cy + 1), kHighlight);
    int highlighted = 0;
    const RgbImage image = renderer.overviewImage();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const Rgb canvas = renderer.overviewCanvas.pixel(x, y);
            // The highlight belongs to the canvas alone. The image underneath stays free of it, so
            // hover and drag feedback can start again from the plain picture.
            ASSERT_NE(image.pixel(x, y), kHighlight);
            const bool inCell = x >= cx && x < cx + 16 && y >= cy && y < cy + 16;
            if (inCell && (x - cx + y - cy) % 2 == 1) {
                ASSERT_EQ(canvas, kHighlight) << x << "," << y;
                ++highlighted;
            } else {
                ASSERT_EQ(canvas, image.pixel(x, y)) << x << "," << y;
            }
        }
    // Half of the 16 by 16 cell. The count confirms that the loop really met the checkerboard.
    EXPECT_EQ(highlighted, 128);
}

// ---- Pixel editor ------------------------------------------------------------

TEST_F(RenderingTest, EditorDrawsFifteenPixelSquaresUnderADottedGrid)
{
    // Set without moving the cursor, which shows that the editor takes its glyph from currentChar
    // and not from the cursor cell.
    state.currentChar = 200;
    setGlyph(state, 200, {0xFF, 0x81, 0x00, 0x5A, 0xFF, 0x01, 0x80, 0xFF});
    state.colorBit0 = kWhite;  // a white background must not hide a black odd dot
    renderer.redrawEditor();
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            Rgb expect;
            // Expected layers from the top: grid dots, then the gap, then the glyph. A square
            // covers offsets 0 to 14 of its 16 pixel cell, and the dots at offset 0 hide its first
            // row and column. Where two grid lines cross, both coordinates are even, so either
            // branch gives white.
            if (x % 16 == 0)
                expect = y % 2 == 0 ? kWhite : kBlack;
            else if (y % 16 == 0)
                expect = x % 2 == 0 ? kWhite : kBlack;
            else if (x % 16 == 15 || y % 16 == 15)
                expect = kWhite;
            else
                expect = glyphBit(state, 200, x / 16, y / 16) ? kC1 : kWhite;
            ASSERT_EQ(renderer.editorCanvas.pixel(x, y), expect) << x << "," << y;
        }
    EXPECT_EQ(platform.texts[DataFieldGadget], "255,129,0,90,255,1,128,255");
    EXPECT_EQ(platform.canvasUpdates[EditorCanvasGadget], 1);
}

// With both glyph colours black, a white pixel can only come from the grid.
TEST_F(RenderingTest, EditorGridCrossingsAreWhiteWhateverTheGlyph)
{
    state.colorBit0 = kBlack;
    state.colorBit1 = kBlack;
    setGlyph(state, 0, {255, 255, 255, 255, 255, 255, 255, 255});
    renderer.redrawEditor();
    for (int t = 0; t < 8; ++t)
        for (int u = 0; u < 8; ++u)
            EXPECT_EQ(renderer.editorCanvas.pixel(16 * t, 16 * u), kWhite);
    // The grid stops at 112: column and row 127 are the cells' last ones.
    EXPECT_EQ(renderer.editorCanvas.pixel(127, 0), kBlack);
    // This is an odd dot of the grid column at x = 0, so it is black like the background.
    EXPECT_EQ(renderer.editorCanvas.pixel(0, 127), kBlack);
    // The telling point: a grid column at 127 would put a white dot on the even row 126. Black
    // means that there is none.
    EXPECT_EQ(renderer.editorCanvas.pixel(127, 126), kBlack);
    // Row 112 is 16 * 7, the last grid row, and an even x on it is white.
    EXPECT_EQ(renderer.editorCanvas.pixel(126, 112), kWhite);
}

// ---- Character map -----------------------------------------------------------

class MapRenderingTest : public RenderingTest {
protected:
    // Runs after the base constructor, so the map canvas is already prepared. The fill covers 1280
    // by 800 pixels, which is 80 by 50 cells of 16.
    MapRenderingTest() { renderer.mapCanvas.fill(0, 0, 1280, 800, kSentinel); }
    // Width and height are in cells, not pixels. Passing 0, 0 therefore demands that the whole
    // canvas is untouched. A failing ASSERT leaves only this helper, and the calling test goes on.
    void expectOutsideUntouched(int width, int height)
    {
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 1280; ++x)
                if (x >= 16 * width || y >= 16 * height) {
                    ASSERT_EQ(renderer.mapCanvas.pixel(x, y), kSentinel) << x << "," << y;
                }
    }
};

// No glyph has been drawn, so each cell shows plain background whatever its code. The grid is off
// because its dots would bring in the other colour. 32 by 24 cells make 512 by 384 pixels.
TEST_F(MapRenderingTest, MapFillsExactlyItsActiveArea)
{
    state.mapWidth = 32;
    state.mapHeight = 24;
    state.mapGridVisible = 0;
    renderer.redrawMap();
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(renderer.mapCanvas.pixel(x, y), kC0) << x << "," << y;
    expectOutsideUntouched(32, 24);
    EXPECT_EQ(platform.canvasUpdates[MapCanvasGadget], 1);
}

TEST_F(MapRenderingTest, MapDrawsEachCellsGlyphAndTheGridOnTop)
{
    state.mapWidth = 40;
    state.mapHeight = 25;
    setGlyph(state, 65, {0xFF, 0xC3, 0x81, 0x00, 0x18, 0x24, 0x42, 0xFF});
    mapCell(state, 3, 2) = 65;
    // The last cell of the 40 by 25 map, where an error in the right or bottom limit would show
    // first.
    mapCell(state, 39, 24) = 65;
    for (int grid : {0, 1}) {
        state.mapGridVisible = grid;
        renderer.redrawMap();
        for (auto [cx, cy] : {std::pair{3, 2}, std::pair{39, 24}})
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    // The column test comes before the row test because the two dot patterns
                    // disagree in the corner: the row alone would give kC1 at x = 0, but the
                    // column's kC0 is drawn over it.
                    Rgb expect = glyphPixel(65, x, y);
                    if (grid && x == 0)
                        expect = y % 2 == 0 ? kC0 : kC1;
                    else if (grid && y == 0)
                        expect = x % 2 == 0 ? kC1 : kC0;
                    ASSERT_EQ(renderer.mapCanvas.pixel(16 * cx + x, 16 * cy + y), expect)
                        << "grid " << grid << " cell " << cx << "," << cy << " pixel " << x << "," << y;
                }
        // An empty neighbour: only the grid shows.
        EXPECT_EQ(renderer.mapCanvas.pixel(16 * 4 + 2, 16 * 2), grid ? kC1 : kC0);
        // Offset 1 down the left edge is an odd dot and shows kC1, while the next pixel, at offset
        // (1, 1), lies off the grid and stays background.
        EXPECT_EQ(renderer.mapCanvas.pixel(16 * 4, 16 * 2 + 1), grid ? kC1 : kC0);
        EXPECT_EQ(renderer.mapCanvas.pixel(16 * 4 + 1, 16 * 2 + 1), kC0);
        expectOutsideUntouched(40, 25);
    }
}

// The grid setting is left at its default here, and the test needs that to be on: without the grid
// the corner of a solid glyph would be kC1.
TEST_F(MapRenderingTest, GridCornerIsColorBit0EvenUnderASetPixel)
{
    setGlyph(state, 7, {255, 255, 255, 255, 255, 255, 255, 255});
    for (int x = 0; x < 80; ++x)
        for (int y = 0; y < 50; ++y)
            mapCell(state, x, y) = 7;
    state.mapWidth = 80;
    state.mapHeight = 50;
    renderer.redrawMap();
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 80; ++x) {
            ASSERT_EQ(renderer.mapCanvas.pixel(16 * x, 16 * y), kC0);
            ASSERT_EQ(renderer.mapCanvas.pixel(16 * x + 1, 16 * y + 1), kC1);
        }
    // The bottom right pixel of the largest map. It is drawn, so the active area reaches the very
    // end of the canvas.
    EXPECT_EQ(renderer.mapCanvas.pixel(1279, 799), kC1);
}

// A missing map window is not a drawing failure: neither the refresh nor the hover shows a box,
// touches the canvas or sets the title.
TEST_F(MapRenderingTest, NothingIsDrawnWhileTheMapWindowIsMissing)
{
    state.mapWindowAvailable = false;
    renderer.refreshCharset();
    renderer.showMapHover(1, 1);
    expectOutsideUntouched(0, 0);
    // count is used because operator[] would insert an entry.
    EXPECT_EQ(platform.canvasUpdates.count(MapCanvasGadget), 0u);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(platform.titles.count(MapWindowNumber), 0u);
}

// ---- Pointer feedback --------------------------------------------------------

TEST_F(RenderingTest, OverviewHoverOutlinesTheCellUnderThePointerInGreen)
{
    // Glyph 0x23 is 35, that is row 2, column 3: the cell that the pointer will hit. Being solid,
    // it would show a hover that filled the cell or wiped its inside.
    setGlyph(state, 0x23, {255, 255, 255, 255, 255, 255, 255, 255});
    renderer.redrawOverview();
    // Pointer (55, 47) gives 55 / 16 = 3 and 47 / 16 = 2. The y value is the last one inside the
    // cell.
    renderer.showOverviewHover(16 * 3 + 7, 16 * 2 + 15);
    const RgbImage image = renderer.overviewImage();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool onOutline = x >= 48 && x < 64 && y >= 32 && y < 48 &&
                                   (x == 48 || x == 63 || y == 32 || y == 47);
            // The cursor is still at cell 0, so its checkerboard has to survive the hover.
            const bool highlighted = x < 16 && y < 16 && (x + y) % 2 == 1;
            const Rgb expect = onOutline ? kGreen : highlighted ? kHighlight : image.pixel(x, y);
            ASSERT_EQ(renderer.overviewCanvas.pixel(x, y), expect) << x << "," << y;
        }
    // One update for the redraw and one for the hover.
    EXPECT_EQ(platform.canvasUpdates[OverviewCanvasGadget], 2);
}

// The hover divides like C++ does: -15 / 16 is 0, where rounding down would give -1 and no
// outline. From -16 on the cell is off the grid.
TEST_F(RenderingTest, OverviewHoverTruncatesTowardZeroAndClipsFarPointers)
{
    renderer.showOverviewHover(-15, -1);  // falls into cell 0
    EXPECT_EQ(renderer.overviewCanvas.pixel(15, 15), kGreen);
    EXPECT_EQ(renderer.overviewCanvas.pixel(0, 0), kGreen);
    // The green outline of the call above is still on the canvas when this loop starts, so the
    // search also proves that a hover off the grid removes the old one.
    for (auto [px, py] : {std::pair{INT_MAX, INT_MAX}, std::pair{INT_MIN, INT_MIN}, std::pair{-16, 300}}) {
        renderer.showOverviewHover(px, py);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                ASSERT_NE(renderer.overviewCanvas.pixel(x, y), kGreen);
    }
}

// The outline snaps to the cell under the pointer, while the glyph is drawn with its top left
// corner at the pointer itself. Here they overlap without matching: the cell starts at (96, 48),
// the preview at (100, 50).
TEST_F(RenderingTest, DragPreviewDrawsTheDraggedGlyphAtThePointerUnderARedOutline)
{
    setGlyph(state, 17, {0xF0, 0x0F, 0xF0, 0x0F, 0xAA, 0x55, 0xFF, 0x81});
    renderer.redrawOverview();
    state.dragSource = 17;
    const int px = 100, py = 50;  // cell (6, 3) at (96, 48)
    renderer.showDragPreview(px, py);
    const RgbImage image = renderer.overviewImage();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool onOutline = x >= 96 && x < 112 && y >= 48 && y < 64 &&
                                   (x == 96 || x == 111 || y == 48 || y == 63);
            const bool inPreview = x >= px && x < px + 16 && y >= py && y < py + 16;
            const bool highlighted = x < 16 && y < 16 && (x + y) % 2 == 1;
            // Later layers win: the plain image, the cursor highlight, the preview, then the
            // outline. The tests below therefore run from the top layer down.
            Rgb expect = image.pixel(x, y);
            if (onOutline)
                expect = kRed;
            else if (inPreview)
                expect = glyphPixel(17, x - px, y - py);
            else if (highlighted)
                expect = kHighlight;
            ASSERT_EQ(renderer.overviewCanvas.pixel(x, y), expect) << x << "," << y;
        }
}

TEST_F(RenderingTest, DragPreviewOfASourceOffTheGridShowsBlack)
{
    // A white background keeps the black of the preview from being mistaken for colour bit 0.
    state.colorBit0 = kWhite;
    renderer.redrawOverview();
    for (int source : {-1, -16, 256, 4096, INT_MIN, INT_MAX}) {
        state.dragSource = source;
        renderer.showDragPreview(40, 40);
        // The preview covers 40 to 55 both ways. (41, 41) and (55, 55) lie inside it and off the
        // red outline of the cell at 32, and (56, 56) is the first pixel beyond it.
        EXPECT_EQ(renderer.overviewCanvas.pixel(41, 41), kBlack) << source;
        EXPECT_EQ(renderer.overviewCanvas.pixel(55, 55), kBlack) << source;
        EXPECT_EQ(renderer.overviewCanvas.pixel(56, 56), kWhite) << source;
    }
    renderer.showDragPreview(INT_MIN, INT_MAX);  // far off: clipped, no crash
}

TEST_F(MapRenderingTest, MapHoverRedrawsAndOutlinesTheCellInRed)
{
    state.mapWidth = 32;
    state.mapHeight = 24;
    mapCell(state, 3, 2) = 65;
    // Unlike the overview hover, this one takes a cell, not a pointer position in pixels. Cell (3,
    // 2) starts at pixel (48, 32).
    renderer.showMapHover(3, 2);
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 512; ++x) {
            const bool onOutline = x >= 48 && x < 64 && y >= 32 && y < 48 &&
                                   (x == 48 || x == 63 || y == 32 || y == 47);
            if (onOutline)
                ASSERT_EQ(renderer.mapCanvas.pixel(x, y), kRed) << x << "," << y;
            else
                ASSERT_NE(renderer.mapCanvas.pixel(x, y), kRed) << x << "," << y;
        }
    expectOutsideUntouched(32, 24);
    EXPECT_EQ(platform.titles[MapWindowNumber], "Character map (3,2):65[41]");
    // The next hover starts from a fresh map: the old outline is gone.
    renderer.showMapHover(0, 0);
    // Pixel (48, 34) was on the old outline's left edge. Its offset is even, so the redrawn map
    // has kC0 there with the grid on or off.
    EXPECT_EQ(renderer.mapCanvas.pixel(48, 34), kC0);
    EXPECT_EQ(renderer.mapCanvas.pixel(15, 0), kRed);
    EXPECT_EQ(platform.titles[MapWindowNumber], "Character map (0,0):0[00]");
    // A cell far off the map: redrawn, nothing outlined, no cell named.
    renderer.showMapHover(INT_MAX, INT_MIN);
    // The top right pixel of cell (0, 0) goes back to background because the redraw happens even
    // when the hovered cell does not exist.
    EXPECT_EQ(renderer.mapCanvas.pixel(15, 0), kC0);
    EXPECT_EQ(platform.titles[MapWindowNumber], "Character map");
    expectOutsideUntouched(32, 24);
}

// ---- Drawing failures --------------------------------------------------------

TEST_F(RenderingTest, EachRefusedSurfaceShowsItsBoxInOrder)
{
    const Message image{"tilvo", "draw image char error!"}, cursor{"tilvo", "draw cursor error!"};
    const Message character{"tilvo", "draw character error!"}, map{"tilvo", "draw char map error!"};
    struct Case {
        std::set<Surface> failing;
        std::vector<Message> boxes;
        std::map<int, int> updates;
    };
    // An overview failure does not stop the later surfaces, and a refused image still lets the
    // canvas be updated. A refused editor does stop the refresh: the map behind it is neither
    // updated nor reported, so the first row has three boxes for four failures.
    const Case cases[] = {
        {{Surface::OverviewImage, Surface::OverviewCanvas, Surface::EditorCanvas, Surface::MapCanvas},
         {image, cursor, character},
         {}},
        {{Surface::OverviewImage, Surface::OverviewCanvas, Surface::MapCanvas}, {image, cursor, map}, {{1, 1}}},
        {{Surface::OverviewImage}, {image}, {{0, 1}, {1, 1}, {2, 1}}},
        {{Surface::OverviewCanvas}, {cursor}, {{1, 1}, {2, 1}}},
        {{Surface::EditorCanvas}, {character}, {{0, 1}}},
        {{Surface::MapCanvas}, {map}, {{0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        // A fresh platform and renderer for each case, so boxes and counts do not add up across
        // cases. The failures are set after the map canvas is prepared and so apply to the refresh
        // alone.
        FakePlatform p;
        Renderer r(state, p);
        r.prepareMapCanvas();
        p.failingSurfaces = c.failing;
        r.refreshCharset();
        EXPECT_EQ(p.messages, c.boxes);
        EXPECT_EQ(p.canvasUpdates, c.updates);
    }
}

TEST_F(RenderingTest, RefusedImageLeavesItsOldPictureUnderTheNewHighlight)
{
    setGlyph(state, 1, {255, 255, 255, 255, 255, 255, 255, 255});
    // A successful redraw comes first to give the image a picture. Glyph, background and cursor
    // then all change before the refusal, so any part of a new drawing would be visible.
    renderer.redrawOverview();
    const RgbImage before = renderer.overviewImage();
    setGlyph(state, 1, {0, 0, 0, 0, 0, 0, 0, 0});
    state.colorBit0 = kWhite;
    state.cursorColumn = 1;
    platform.failingSurfaces = {Surface::OverviewImage};
    renderer.redrawOverview();
    EXPECT_EQ(renderer.overviewImage().pixel(0, 0), kC0);
    EXPECT_EQ(renderer.overviewImage().pixel(16, 0), kC1);
    // The top left pixel of a cell is never highlighted, which leaves it free to show the image
    // below.
    EXPECT_EQ(renderer.overviewCanvas.pixel(16, 0), kC1);          // old glyph shows through
    EXPECT_EQ(renderer.overviewCanvas.pixel(17, 0), kHighlight);   // highlight at the new cell
    EXPECT_EQ(renderer.overviewCanvas.pixel(1, 0), kC0);           // none at the old one
    const RgbImage image = renderer.overviewImage();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(image.pixel(x, y), before.pixel(x, y));
}

TEST_F(MapRenderingTest, RefusedEditorLeavesCanvasTextAndMapAlone)
{
    renderer.refreshCharset();
    // Copies, taken after one complete refresh, to compare against once the editor has been
    // refused.
    const RgbImage editorBefore = renderer.editorCanvas, mapBefore = renderer.mapCanvas;
    setGlyph(state, 0, {1, 1, 1, 1, 1, 1, 1, 1});
    // Cells that use the changed glyph 0 make an unwanted map redraw visible, since its right
    // column is now set.
    for (int x = 0; x < 40; ++x)
        mapCell(state, x, 0) = 0;
    platform.failingSurfaces = {Surface::EditorCanvas};
    renderer.refreshCharset();
    // The text still belongs to the first refresh. A data field written before the refusal would
    // read 1,1,1,1,1,1,1,1.
    EXPECT_EQ(platform.texts[DataFieldGadget], "0,0,0,0,0,0,0,0");
    // The single update is from the first refresh.
    EXPECT_EQ(platform.canvasUpdates[MapCanvasGadget], 1);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1280; ++x)
            ASSERT_EQ(renderer.mapCanvas.pixel(x, y), mapBefore.pixel(x, y));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(renderer.editorCanvas.pixel(x, y), editorBefore.pixel(x, y));
    // Row value 1 sets only bit 0, which covers pixels 14 and 15 of the cell.
    EXPECT_EQ(renderer.overviewImage().pixel(15, 0), kC1);  // the overview did redraw
}

TEST_F(RenderingTest, RefusedCanvasesLeaveFeedbackUndrawnWithoutABox)
{
    renderer.redrawOverview();
    const RgbImage before = renderer.overviewCanvas;
    platform.failingSurfaces = {Surface::OverviewCanvas, Surface::MapCanvas};
    renderer.showOverviewHover(20, 20);
    renderer.showDragPreview(20, 20);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(renderer.overviewCanvas.pixel(x, y), before.pixel(x, y));
    EXPECT_TRUE(platform.messages.empty());
    // The map hover's own redraw reports; its outline is skipped silently.
    renderer.showMapHover(1, 1);
    // Exactly one box: the redraw inside the hover reports the refused canvas, and the outline
    // that follows adds no second one.
    EXPECT_EQ(platform.messages, (std::vector<Message>{{"tilvo", "draw char map error!"}}));
    EXPECT_NE(renderer.mapCanvas.pixel(16, 16), kRed);
    // Only the first redraw counts. The refused hover and drag preview must not announce an
    // update.
    EXPECT_EQ(platform.canvasUpdates[OverviewCanvasGadget], 1);
}

// ---- Against a literal reference ---------------------------------------------

// Draws as the algorithm reads, one primitive at a time.
struct Reference {
    // Paints only the set bits, so the caller has to fill the background first. cellX and cellY
    // are pixels, not cell numbers.
    void glyphSquares(RgbImage& image, const EditorState& s, int glyph, int cellX, int cellY)
    {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (glyphBit(s, glyph, x, y))
                    image.fill(cellX + 2 * x, cellY + 2 * y, 2, 2, s.colorBit1);
    }
    void render(const EditorState& s)
    {
        overview.fill(0, 0, 256, 256, s.colorBit0);
        for (int n = 0; n < 256; ++n)
            glyphSquares(overview, s, n, 16 * (n % 16), 16 * (n / 16));
        // The highlight goes on a copy, which keeps the image and the canvas separate as in the
        // renderer.
        canvas.drawImage(overview, 0, 0);
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                if ((j + i) % 2 == 1)
                    canvas.setPixel(16 * s.cursorColumn + j, 16 * s.cursorRow + i, kHighlight);
        editor.fill(0, 0, 128, 128, s.colorBit0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (glyphBit(s, s.currentChar, x, y))
                    editor.fill(16 * x, 16 * y, 15, 15, s.colorBit1);
        for (int t = 0; t < 8; ++t)
            for (int u = 0; u < 128; u += 2) {
                editor.setPixel(16 * t, u, kWhite);
                editor.setPixel(16 * t, u + 1, kBlack);
                editor.setPixel(u, 16 * t, kWhite);
                editor.setPixel(u + 1, 16 * t, kBlack);
            }
        // Only the active area is cleared. Pixels beyond it keep what an earlier, larger map left
        // there.
        map.fill(0, 0, 16 * s.mapWidth, 16 * s.mapHeight, s.colorBit0);
        // A floating block shows its cells in place of the map's, but for
        // those of the space code while stamping is transparent.
        const MapBlock& b = s.floatingBlock;
        // Codes lie row by row in the block: in one of 4 columns, block cell (2, 1) is index 1 * 4
        // + 2 = 6. A position outside the block, or a space while stamping is transparent, falls
        // through to the map's own code.
        const auto shownCode = [&](int x, int y) {
            const int bx = x - s.floatingColumn, by = y - s.floatingRow;
            if (bx >= 0 && by >= 0 && bx < b.columns && by < b.rows) {
                const int code = b.codes[static_cast<std::size_t>(by * b.columns + bx)];
                if (!(s.stampTransparent && code == 32))
                    return code;
            }
            return static_cast<int>(mapCell(s, x, y));
        };
        for (int y = 0; y < s.mapHeight; ++y)
            for (int x = 0; x < s.mapWidth; ++x)
                glyphSquares(map, s, shownCode(x, y), 16 * x, 16 * y);
        if (s.mapGridVisible)
            for (int y = 0; y < s.mapHeight; ++y)
                for (int x = 0; x < s.mapWidth; ++x)
                    for (int u = 0; u < 16; u += 2) {
                        map.setPixel(16 * x + u, 16 * y, s.colorBit1);
                        map.setPixel(16 * x + u + 1, 16 * y, s.colorBit0);
                        // At u = 0 this overwrites the dot set two lines above, so the corner ends
                        // as colour bit 0. Swapping the order would turn every corner into colour
                        // bit 1.
                        map.setPixel(16 * x, 16 * y + u, s.colorBit0);
                        map.setPixel(16 * x, 16 * y + u + 1, s.colorBit1);
                    }
        // The text cursor, while shown: every pixel of its cell, grid dots
        // included, in the other of the two colours.
        if (s.textCursorShown && s.textCursorColumn >= 0 && s.textCursorColumn < s.mapWidth &&
            s.textCursorRow >= 0 && s.textCursorRow < s.mapHeight)
            for (int y = 16 * s.textCursorRow; y < 16 * s.textCursorRow + 16; ++y)
                for (int x = 16 * s.textCursorColumn; x < 16 * s.textCursorColumn + 16; ++x)
                    map.setPixel(x, y, map.pixel(x, y) == s.colorBit1 ? s.colorBit0 : s.colorBit1);
        // The selection's frame, then the floating block's, on the map: the
        // two outermost rows and columns of pixels of each, those where
        // (x + y) div 4 is even inverted, as far as the frame lies on the map.
        const auto frame = [&](int column, int row, int columns, int rows) {
            for (int y = 16 * row; y < 16 * (row + rows); ++y)
                for (int x = 16 * column; x < 16 * (column + columns); ++x) {
                    // The right edge is measured from the first pixel after the frame. For one
                    // cell at column 3 that is 64, so x = 62 and 63 give 2 and 1 and count as
                    // edge, and 61 does not. The bottom works the same way.
                    const bool edge = x - 16 * column < 2 || 16 * (column + columns) - x <= 2 || y - 16 * row < 2 ||
                                      16 * (row + rows) - y <= 2;
                    if (!edge || ((x + y) / 4) % 2 != 0 || x < 0 || y < 0 || x >= 16 * s.mapWidth ||
                        y >= 16 * s.mapHeight)
                        continue;
                    // Inverting twice restores a pixel. Both frames use the same dash phase, so
                    // where the selection's and the block's edges coincide the dashes cancel. The
                    // text cursor must be drawn before the frames, because it compares pixels with
                    // colour bit 1.
                    const Rgb p = map.pixel(x, y);
                    map.setPixel(x, y, {std::uint8_t(255 - p.r), std::uint8_t(255 - p.g), std::uint8_t(255 - p.b)});
                }
        };
        const CellRect& sel = s.mapSelection;
        // Not clipped beforehand: the frame skips pixels off the map, so a selection reaching over
        // the edge would lose that side. One without columns or rows draws nothing, as the loops
        // are empty.
        frame(sel.column, sel.row, sel.columns, sel.rows);
        if (!b.empty()) {
            // Held to the map on its left and top as well.
            const int left = std::max(s.floatingColumn, 0), top = std::max(s.floatingRow, 0);
            // The block's frame closes along the map's edge instead. A block of 6 columns at
            // column -2 gets left = 0 and right = 4, so its frame is 4 cells wide with its left
            // side on the map.
            const int right = std::min(s.floatingColumn + b.columns, s.mapWidth);
            const int bottom = std::min(s.floatingRow + b.rows, s.mapHeight);
            // Fails when the block lies wholly beside the map, where the differences would be zero
            // or negative.
            if (right > left && bottom > top)
                frame(left, top, right - left, bottom - top);
        }
    }
    RgbImage overview{256, 256}, canvas{256, 256}, editor{128, 128}, map{1280, 800};
};

// A failing ASSERT returns from this helper only, so the caller still compares the remaining
// pictures. Each picture reports just its first wrong pixel.
void expectSamePicture(const RgbImage& actual, const RgbImage& expected, const char* what)
{
    // The sizes must agree first, because the loops run over the expected picture and read the
    // actual one at the same places.
    ASSERT_EQ(actual.width(), expected.width());
    ASSERT_EQ(actual.height(), expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << what << " at " << x << "," << y;
}

TEST_F(RenderingTest, FastRendererMatchesTheLiteralReference)
{
    // Six sizes from the full 80 by 50 down to a single cell. Smaller maps follow larger ones on
    // purpose of the comparison: what lies outside the active area has to stay as it was.
    const std::pair<int, int> sizes[] = {{32, 24}, {40, 24}, {40, 25}, {80, 50}, {64, 30}, {1, 1}};
    // A fixed seed makes each run draw the same sequence, so a failing round can be repeated.
    std::mt19937 random(20240611);
    auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
    // Lives across the rounds, like the renderer. Both carry over the map pixels outside the
    // active area, and a new reference for each round would lose them.
    Reference reference;
    int round = 0;
    // With the widest stores, then again with the baseline's.
    const CellStoresGuard restore;
    // The round number runs on from 0 to 11 over both passes. As 6 is a multiple of 2 and 3, a
    // size meets the same grid and solid glyph choices in both, while those made by 4 and 5 shift.
    for (CellStores stores : {CellStores::Widest, CellStores::Baseline}) {
        setCellStores(stores);
        for (auto [width, height] : sizes) {
            // In every third round all glyphs are solid, the other rounds use random rows.
            for (auto& b : state.charset)
                b = round % 3 == 0 ? 0xFF : byte();
            for (auto& cell : state.characterMap)
                cell = byte();
            // Colours change every round, twice sharing one of them: the cached
            // row patterns must follow.
            state.colorBit0 = {byte(), byte(), byte()};
            // Round 2 keeps colour bit 1 from round 1 while colour bit 0 changes, so a cache that
            // checks only one of the two colours would give stale pixels.
            if (round != 2)
                state.colorBit1 = {byte(), byte(), byte()};
            state.mapWidth = width;
            state.mapHeight = height;
            state.mapGridVisible = round % 2;
            state.cursorColumn = random() % 16;
            state.cursorRow = random() % 16;
            // moveCursor is not called here, so the character has to be matched to the cursor by
            // hand.
            state.currentChar = static_cast<std::uint8_t>(16 * state.cursorRow + state.cursorColumn);
            // The text cursor shown in most rounds, on the map's edges too, or hidden.
            state.textCursorShown = round % 4 != 3;
            // Round 0 meets both edge conditions and puts the cursor in the bottom right cell,
            // (31, 23) on the 32 by 24 map.
            state.textCursorColumn = round % 3 == 0 ? width - 1 : static_cast<int>(random() % width);
            state.textCursorRow = round % 5 == 0 ? height - 1 : static_cast<int>(random() % height);
            // A selection in most rounds, a block floating in some, partly
            // off the map too; transparent every other time.
            state.mapSelection = {};
            if (round % 4 != 1) {
                // The size is limited by the space left after the start, so the selection stays on
                // the map: with width 40 and c0 = 37 it has 1 to 3 columns.
                const int c0 = random() % width, r0 = random() % height;
                state.mapSelection = {c0, r0, 1 + int(random() % (width - c0)), 1 + int(random() % (height - r0))};
            }
            // Emptied first because the codes below are appended.
            state.floatingBlock = {};
            if (round % 3 != 0) {
                MapBlock& b = state.floatingBlock;
                b.columns = 1 + random() % 20;
                b.rows = 1 + random() % 12;
                for (int i = 0; i < b.columns * b.rows; ++i) {
                    // At least about a quarter of the cells are the space code, so transparent
                    // stamping has something to let through.
                    b.codes.push_back(random() % 4 == 0 ? 32 : byte());
                    b.colours.push_back(byte());
                }
                // Ranges from -5 to width + 4, so a block can hang over either side or miss the
                // map. The conversion to int comes before the subtraction because the generator's
                // values are unsigned.
                state.floatingColumn = int(random() % (width + 10)) - 5;
                state.floatingRow = int(random() % (height + 6)) - 3;
            }
            state.stampTransparent = round % 2 == 0;
            // One refresh redraws the four pictures compared below, all from the same state.
            renderer.refreshCharset();
            reference.render(state);
            SCOPED_TRACE(::testing::Message() << "map " << width << "x" << height << " round " << round
                                              << (stores == CellStores::Baseline ? ", baseline stores" : ""));
            expectSamePicture(renderer.overviewImage(), reference.overview, "overview image");
            expectSamePicture(renderer.overviewCanvas, reference.canvas, "overview canvas");
            expectSamePicture(renderer.editorCanvas, reference.editor, "editor");
            // Compares the full 1280 by 800 canvas, including the part outside the active area
            // that neither side may touch in this round.
            expectSamePicture(renderer.mapCanvas, reference.map, "map");
            ++round;
        }
    }
}

}  // namespace
}  // namespace tilvero
