// Blocks of map cells against a literal reference written from their
// definitions, over random maps: copy, stamp (with and without
// transparency), mirrors and quarter turns, and the laws between them; where
// a turned selection goes; the clipboard's forms of a block and of a run of
// glyphs; a block's text; a picture's cells placed in the charset; a text
// typed at the cursor.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/cell_colours.h"
#include "core/map_block.h"
#include "core/map_typing.h"
#include "tests/core/recording_host.h"

namespace tilvero {
namespace {

// Cell by cell, as the definitions read.
namespace literal {

MapBlock copy(const EditorState& s, int column, int row, int columns, int rows)
{
    MapBlock b;
    b.columns = columns;
    b.rows = rows;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            b.codes.push_back(static_cast<std::uint8_t>(mapCell(s, column + x, row + y)));
            b.colours.push_back(cellColour(s, column + x, row + y));
        }
    return b;
}

void stamp(EditorState& s, const MapBlock& b, int column, int row, bool transparent, int space)
{
    for (int y = 0; y < b.rows; ++y)
        for (int x = 0; x < b.columns; ++x) {
            const long long tx = static_cast<long long>(column) + x, ty = static_cast<long long>(row) + y;
            if (tx < 0 || ty < 0 || tx >= s.mapWidth || ty >= s.mapHeight)
                continue;
            const std::uint8_t code = b.codes[static_cast<std::size_t>(y * b.columns + x)];
            if (transparent && code == space)
                continue;
            mapCell(s, int(tx), int(ty)) = code;
            cellColour(s, int(tx), int(ty)) = b.colours[static_cast<std::size_t>(y * b.columns + x)];
        }
}

// Where each cell of the source goes.
MapBlock moved(const MapBlock& b, int columns, int rows, std::pair<int, int> (*to)(const MapBlock&, int, int))
{
    MapBlock out;
    out.columns = columns;
    out.rows = rows;
    out.codes.assign(b.codes.size(), 0);
    out.colours.assign(b.colours.size(), 0);
    for (int y = 0; y < b.rows; ++y)
        for (int x = 0; x < b.columns; ++x) {
            const auto [nx, ny] = to(b, x, y);
            out.codes[static_cast<std::size_t>(ny * columns + nx)] = b.codes[static_cast<std::size_t>(y * b.columns + x)];
            out.colours[static_cast<std::size_t>(ny * columns + nx)] = b.colours[static_cast<std::size_t>(y * b.columns + x)];
        }
    return out;
}

MapBlock leftRight(const MapBlock& b)
{
    return moved(b, b.columns, b.rows, [](const MapBlock& m, int x, int y) { return std::pair{m.columns - 1 - x, y}; });
}
MapBlock upDown(const MapBlock& b)
{
    return moved(b, b.columns, b.rows, [](const MapBlock& m, int x, int y) { return std::pair{x, m.rows - 1 - y}; });
}
// Clockwise, the top-left cell goes to the top-right corner and the top row
// becomes the right column.
MapBlock clockwise(const MapBlock& b)
{
    return moved(b, b.rows, b.columns, [](const MapBlock& m, int x, int y) { return std::pair{m.rows - 1 - y, x}; });
}

}  // namespace literal

class MapBlocks : public ::testing::Test {
protected:
    void randomMap(unsigned seed)
    {
        random.seed(seed);
        for (auto& cell : state.characterMap)
            cell = static_cast<std::int32_t>(random() % 256);
        for (auto& colour : state.cellColours)
            colour = static_cast<std::uint8_t>(random());
        const MapSize sizes[] = {{40, 24}, {32, 24}, {80, 50}, {40, 25}, {64, 30}};
        const MapSize size = sizes[seed % std::size(sizes)];
        state.mapWidth = size.columns;
        state.mapHeight = size.rows;
    }
    // A block of random cells, spaces among them.
    MapBlock randomBlock(int columns, int rows)
    {
        MapBlock b;
        b.columns = columns;
        b.rows = rows;
        for (int i = 0; i < columns * rows; ++i) {
            b.codes.push_back(random() % 3 == 0 ? space() : static_cast<std::uint8_t>(random()));
            b.colours.push_back(static_cast<std::uint8_t>(random()));
        }
        return b;
    }
    CellRect randomRect()
    {
        const int columns = 1 + int(random() % state.mapWidth), rows = 1 + int(random() % state.mapHeight);
        return {int(random() % (state.mapWidth - columns + 1)), int(random() % (state.mapHeight - rows + 1)), columns,
                rows};
    }
    std::uint8_t space() const { return currentTextCodes(state).space; }

    EditorState state;
    testing::RecordingHost host;
    std::mt19937 random;
};

TEST_F(MapBlocks, CopyAndStampMatchTheLiteralReference)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        randomMap(seed);
        state.textMachine = static_cast<int>(seed % 8);  // the ZX80's and the Atari's space is 0
        for (int round = 0; round < 20; ++round) {
            const CellRect r = randomRect();
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " round " << round);
            ASSERT_EQ(copyBlock(state, r), literal::copy(state, r.column, r.row, r.columns, r.rows));
            const MapBlock b = randomBlock(1 + int(random() % 30), 1 + int(random() % 20));
            // Anywhere, partly off the map on every side too.
            const int column = int(random() % (state.mapWidth + 40)) - 20, row = int(random() % (state.mapHeight + 30)) - 15;
            const bool transparent = random() % 2;
            EditorState expected = state;
            literal::stamp(expected, b, column, row, transparent, space());
            stampBlock(state, b, column, row, transparent);
            ASSERT_EQ(state.characterMap, expected.characterMap) << "at " << column << "," << row;
            ASSERT_TRUE(state.cellColours == expected.cellColours);
        }
    }
}

TEST_F(MapBlocks, CopyThenStampAtTheSamePlaceChangesNothing)
{
    for (unsigned seed = 20; seed < 30; ++seed) {
        randomMap(seed);
        const EditorState before = state;
        for (int round = 0; round < 20; ++round) {
            const CellRect r = randomRect();
            stampBlock(state, copyBlock(state, r), r.column, r.row, round % 2 == 0);
        }
        EXPECT_EQ(state.characterMap, before.characterMap) << seed;
        EXPECT_TRUE(state.cellColours == before.cellColours) << seed;
    }
}

TEST_F(MapBlocks, TransparentStampWritesOnlyTheCellsThatAreNotTheSpaceCode)
{
    randomMap(7);
    for (int machine : {0, 1, 5}) {  // spaces 32, 32 and the ZX80's 0
        state.textMachine = machine;
        const MapBlock b = randomBlock(17, 9);
        const EditorState before = state;
        stampBlock(state, b, 3, 4, true);
        for (int y = 0; y < b.rows; ++y)
            for (int x = 0; x < b.columns; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * b.columns + x);
                const bool written = b.codes[i] != space();
                EXPECT_EQ(mapCell(state, 3 + x, 4 + y), written ? b.codes[i] : mapCell(before, 3 + x, 4 + y));
                EXPECT_EQ(cellColour(state, 3 + x, 4 + y), written ? b.colours[i] : cellColour(before, 3 + x, 4 + y));
            }
        // Nothing outside the block moved.
        stampBlock(state, copyBlock(before, {3, 4, 17, 9}), 3, 4, false);
        EXPECT_EQ(state.characterMap, before.characterMap) << machine;
    }
}

TEST_F(MapBlocks, MirrorsAndTurnsMatchTheReferenceAndTheirLaws)
{
    random.seed(5);
    for (auto [columns, rows] : {std::pair{1, 1}, {1, 7}, {6, 1}, {2, 3}, {8, 5}, {80, 50}, {13, 13}}) {
        const MapBlock b = randomBlock(columns, rows);
        SCOPED_TRACE(::testing::Message() << columns << "x" << rows);
        EXPECT_EQ(mirroredLeftRight(b), literal::leftRight(b));
        EXPECT_EQ(mirroredUpDown(b), literal::upDown(b));
        EXPECT_EQ(turnedClockwise(b), literal::clockwise(b));
        EXPECT_EQ(turnedAnticlockwise(b), literal::clockwise(literal::clockwise(literal::clockwise(b))));
        EXPECT_EQ(mirroredLeftRight(mirroredLeftRight(b)), b);
        EXPECT_EQ(mirroredUpDown(mirroredUpDown(b)), b);
        EXPECT_EQ(turnedClockwise(turnedClockwise(turnedClockwise(turnedClockwise(b)))), b);
        EXPECT_EQ(turnedAnticlockwise(turnedClockwise(b)), b);
        EXPECT_EQ(turnedClockwise(turnedClockwise(b)), mirroredUpDown(mirroredLeftRight(b)));
    }
    // A block without colours stays without: a b c over d e f, turned.
    MapBlock codesOnly = randomBlock(3, 2);
    codesOnly.colours.clear();
    const auto& c = codesOnly.codes;
    EXPECT_TRUE(turnedClockwise(codesOnly).colours.empty());
    EXPECT_EQ(turnedClockwise(codesOnly).codes, (std::vector<std::uint8_t>{c[3], c[0], c[4], c[1], c[5], c[2]}));
}

TEST_F(MapBlocks, SelectionsOnTheMapFlipAndTurnInPlace)
{
    randomMap(40);  // 40 x 24
    const EditorState original = state;
    state.mapSelection = {5, 6, 7, 3};
    mirrorSelection(state, host, BlockMirror::LeftRight);
    EXPECT_EQ(copyBlock(state, {5, 6, 7, 3}), literal::leftRight(literal::copy(original, 5, 6, 7, 3)));
    mirrorSelection(state, host, BlockMirror::LeftRight);
    mirrorSelection(state, host, BlockMirror::UpDown);
    mirrorSelection(state, host, BlockMirror::UpDown);
    EXPECT_EQ(state.characterMap, original.characterMap);
    for (int turn = 0; turn < 4; ++turn)
        turnSelection(state, host, BlockTurn::Clockwise);
    // Four turns give the block back; the cells the turned block left on the
    // way are the space code, as a cut leaves them.
    EXPECT_EQ(state.mapSelection, (CellRect{5, 6, 7, 3}));
    EXPECT_EQ(copyBlock(state, {5, 6, 7, 3}), literal::copy(original, 5, 6, 7, 3));
    const CellRect wide{5, 6, 7, 3}, tall{5, 6, 3, 7};
    for (int y = 0; y < kMapRows; ++y)
        for (int x = 0; x < kMapColumns; ++x)
            if (!wide.contains(x, y)) {
                EXPECT_EQ(mapCell(state, x, y), tall.contains(x, y) ? 32 : mapCell(original, x, y)) << x << "," << y;
            }
}

TEST(MapBlockPlaces, ATurnedSelectionKeepsItsCornerAndMovesInFromTheEdges)
{
    struct Case {
        CellRect rect;
        MapSize map;
        std::optional<CellRect> place;
    };
    const Case cases[] = {
        {{2, 3, 5, 2}, {40, 24}, CellRect{2, 3, 2, 5}},
        {{38, 3, 1, 2}, {40, 24}, CellRect{38, 3, 2, 1}},  // fits as it is
        {{39, 3, 1, 2}, {40, 24}, CellRect{38, 3, 2, 1}},  // one column left
        {{10, 20, 8, 2}, {40, 24}, CellRect{10, 16, 2, 8}},  // four rows up
        {{0, 0, 30, 1}, {40, 24}, std::nullopt},             // taller than the map once turned
        {{0, 0, 40, 24}, {40, 24}, std::nullopt},
        {{0, 0, 24, 24}, {40, 24}, CellRect{0, 0, 24, 24}},
        {{0, 0, 0, 3}, {40, 24}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(turnedPlace(c.rect, c.map), c.place) << c.rect.column << "," << c.rect.row;
    EXPECT_EQ(rectBetween(7, 2, 3, 9, {40, 24}), (CellRect{3, 2, 5, 8}));
    EXPECT_EQ(rectBetween(-5, 30, 50, -1, {40, 24}), (CellRect{0, 0, 40, 24}));
    EXPECT_EQ(clippedToMap({35, 20, 10, 10}, {40, 24}), (CellRect{35, 20, 5, 4}));
    EXPECT_TRUE(clippedToMap({45, 0, 3, 3}, {40, 24}).empty());
}

TEST_F(MapBlocks, ATurnTooLargeForTheMapChangesNothingAndIsHeard)
{
    struct Host : testing::RecordingHost {
        void refuseBlock() override { ++refused; }
        int refused = 0;
    } refusing;
    randomMap(40);
    const EditorState before = state;
    state.mapSelection = {0, 0, 30, 2};
    turnSelection(state, refusing, BlockTurn::Clockwise);
    EXPECT_EQ(refusing.refused, 1);
    EXPECT_EQ(state.characterMap, before.characterMap);
    EXPECT_EQ(state.mapSelection, (CellRect{0, 0, 30, 2}));
}

TEST_F(MapBlocks, CutLeavesTheSpaceCodeAndThePensColourWherePaintingWritesColours)
{
    randomMap(41);
    state.mapSelection = {1, 1, 3, 2};
    state.cellPen = 0x5A;
    const EditorState before = state;
    for (PaintMode mode : {PaintMode::Codes, PaintMode::CodesAndColours}) {
        state = before;
        state.paintMode = mode;
        clearSelection(state, host);
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 4; ++x) {
                EXPECT_EQ(mapCell(state, x, y), 32);
                EXPECT_EQ(cellColour(state, x, y), mode == PaintMode::Codes ? cellColour(before, x, y) : 0x5A);
            }
    }
    // The ZX80's space is code 0.
    state = before;
    state.textMachine = 5;
    clearSelection(state, host);
    EXPECT_EQ(mapCell(state, 2, 2), 0);
}

TEST_F(MapBlocks, ABlockOnTheClipboardIsExactlyItsSizeCodesAndColours)
{
    random.seed(9);
    for (auto [columns, rows] : {std::pair{1, 1}, {80, 50}, {3, 7}}) {
        const MapBlock b = randomBlock(columns, rows);
        const std::vector<std::uint8_t> bytes = encodeBlock(b);
        ASSERT_EQ(bytes.size(), 2 + 2 * std::size_t(columns) * rows);
        EXPECT_EQ(bytes[0], columns);
        EXPECT_EQ(bytes[1], rows);
        EXPECT_EQ(bytes[2], b.codes[0]);
        EXPECT_EQ(bytes[2 + std::size_t(columns) * rows], b.colours[0]);
        EXPECT_EQ(decodeBlock(bytes), b);
    }
    // What another program could put there is refused whole.
    std::vector<std::vector<std::uint8_t>> hostile = {
        {}, {1}, {0, 1}, {1, 0}, {81, 1, 0, 0}, {1, 51}, {2, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {255, 255},
    };
    hostile.push_back(std::vector<std::uint8_t>(2 + 2 * 80 * 50 + 1, 0));
    hostile.back()[0] = 80;
    hostile.back()[1] = 50;
    for (const auto& bytes : hostile)
        EXPECT_FALSE(decodeBlock(bytes)) << bytes.size();
    // A block without colours goes out in the colour cells start with.
    MapBlock codesOnly = randomBlock(2, 1);
    codesOnly.colours.clear();
    EXPECT_EQ(encodeBlock(codesOnly), (std::vector<std::uint8_t>{2, 1, codesOnly.codes[0], codesOnly.codes[1],
                                                                 kStartCellColour, kStartCellColour}));

    for (std::size_t size : {8u, 16u, 2048u})
        EXPECT_EQ(decodeGlyphRun(std::vector<std::uint8_t>(size, 1))->size(), size);
    for (std::size_t size : {0u, 7u, 9u, 2056u})
        EXPECT_FALSE(decodeGlyphRun(std::vector<std::uint8_t>(size, 1))) << size;
}

TEST(MapBlockText, EachRowIsALineInTheMachinesCharacters)
{
    MapBlock b;
    b.columns = 4;
    b.rows = 2;
    // C64 screen codes: H I, a space, the heart; a glyph of no character
    // (82), the inverse A (129, no character either), @, the pound sign.
    b.codes = {8, 9, 32, 83, 82, 129, 0, 28};
    EXPECT_EQ(blockText(b, *textCodesNamed("c64")), "HI \u2665\n  @\u00A3\n");
    b.codes = {'H', 'i', 0, 3, 1, 219, 'x', 32};
    EXPECT_EQ(blockText(b, *textCodesNamed("cga")), "Hi \u2665\n\u263A\u2588x \n");
}

TEST_F(MapBlocks, APicturesCellsReuseEqualGlyphsAndTakeCodesTheMapDoesNotShow)
{
    // The map shows codes 0..3 only; glyph 2 is a full block, the rest empty
    // but for glyph 250 (not on the map) and 200 (kept empty).
    state.characterMap.fill(0);
    for (int x = 0; x < 4; ++x)
        mapCell(state, x, 0) = x;
    state.charset.fill(0);
    for (int r = 0; r < 8; ++r) {
        glyphRow(state, 2, r) = 0xFF;
        glyphRow(state, 250, r) = r == 0 ? 0 : 0x18;
        glyphRow(state, 1, r) = 0x81;
    }
    for (int c = 4; c < 256; ++c)
        if (c != 250)
            for (int r = 0; r < 8; ++r)
                glyphRow(state, c, r) = static_cast<std::uint8_t>(c);  // all differ, none empty
    for (int r = 0; r < 8; ++r)
        glyphRow(state, 200, r) = 0;
    // Four cells across: a full block (glyph 2), a new one, glyph 250's, the new one again.
    CellGrid grid;
    grid.columns = 4;
    grid.rows = 1;
    const Cell full = ~Cell{0}, fresh = 0x0102040810204080ull, bar = 0x1818181818181800ull;
    grid.cells = {full, fresh, bar, fresh};
    const CharsetBuffer before = state.charset;
    const MapBlock b = pictureBlock(state, grid);
    EXPECT_EQ(b.columns, 4);
    EXPECT_EQ(b.rows, 1);
    EXPECT_TRUE(b.colours.empty());
    // The new cell took the empty glyph no cell shows (200), before any other.
    EXPECT_EQ(b.codes, (std::vector<std::uint8_t>{2, 200, 250, 200}));
    EXPECT_EQ(cellOfGlyph(&state.charset[8 * 200]), fresh);
    for (int c = 0; c < 256; ++c) {
        if (c == 200)
            continue;
        EXPECT_TRUE(std::equal(&state.charset[8 * c], &state.charset[8 * c + 8], &before[8 * c])) << c;
    }

    // Without an empty glyph the new ones go from the top of the charset down,
    // past the codes the map shows.
    state.charset = before;
    for (int r = 0; r < 8; ++r)
        glyphRow(state, 200, r) = 200;
    for (int x = 0; x < 40; ++x)
        mapCell(state, x, 1) = 255;
    grid.cells = {fresh, fresh ^ 1, full};
    grid.columns = 3;
    const MapBlock top = pictureBlock(state, grid);
    EXPECT_EQ(top.codes, (std::vector<std::uint8_t>{254, 253, 2}));

    // More new cells than free codes: refused, nothing changed.
    grid.cells = {fresh ^ 2, full, fresh};
    const CharsetBuffer full256 = state.charset;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 7; ++y)
            mapCell(state, x, 2 + y) = 4 + (40 * y + x) % 252;
    EXPECT_THROW(pictureBlock(state, grid), PictureError);
    EXPECT_EQ(state.charset, full256);
}

TEST_F(MapBlocks, InAnticViewsAPicturesGlyphGoesBelow128AndItsCellsInColour4Take128More)
{
    state.charView = CharView::Antic4;
    // The map shows glyph 5 in both colours; glyphs 0..127 are all drawn
    // but glyph 9, which is empty, and 137 (glyph 9 in colour 4) is shown nowhere.
    for (int x = 0; x < kMapColumns; ++x)
        for (int y = 0; y < kMapRows; ++y)
            mapCell(state, x, y) = (x + y) % 2 ? 5 : 133;
    for (int g = 0; g < 256; ++g)
        for (int r = 0; r < 8; ++r)
            glyphRow(state, g, r) = g == 9 ? 0 : static_cast<std::uint8_t>(g | 1);
    // One glyph of pair 11 in its left column, in COLPF2 and in COLPF3.
    const Cell glyph = 0xC0C0C0C0C0C0C0C0ull;
    CellGrid grid;
    grid.columns = 2;
    grid.rows = 1;
    grid.mode = CellMode::FourColour;
    grid.cells = {glyph, glyph};
    grid.colour4 = {0, glyph};
    const MapBlock b = pictureBlock(state, grid);
    EXPECT_EQ(b.codes, (std::vector<std::uint8_t>{9, 137}));
    EXPECT_EQ(cellOfGlyph(&state.charset[8 * 9]), glyph);
}

TEST_F(MapBlocks, TextIsTypedAtTheCursorAsItsKeysWouldTypeItWithOneRedraw)
{
    state.textMachine = 0;  // code page 437
    placeTextCursor(state, 2, 3);
    for (int x = 0; x < 12; ++x)
        for (int y = 3; y < 6; ++y)
            mapCell(state, x, y) = 7;
    const int refused = typeText(state, host, "Ab\r\nCe\u0301\tZ\nx\u4e2d!\x01\xff");
    EXPECT_EQ(refused, 1);  // the CJK character; the control and the stray byte type nothing
    EXPECT_EQ(mapCell(state, 2, 3), 'A');
    EXPECT_EQ(mapCell(state, 3, 3), 'b');
    EXPECT_EQ(mapCell(state, 4, 3), 7);  // one Return for the pair
    EXPECT_EQ(mapCell(state, 2, 4), 'C');
    EXPECT_EQ(mapCell(state, 3, 4), 130);  // e and its accent are é
    for (int x = 4; x < 8; ++x)
        EXPECT_EQ(mapCell(state, x, 4), 32) << x;  // the tab to column 8
    EXPECT_EQ(mapCell(state, 8, 4), 'Z');
    EXPECT_EQ(mapCell(state, 2, 5), 'x');
    EXPECT_EQ(mapCell(state, 3, 5), '!');  // the refused character took no cell
    EXPECT_EQ(mapCell(state, 4, 5), 7);
    EXPECT_TRUE(state.textCursorShown);
    EXPECT_EQ(host.mapRedraws, 1);
}

}  // namespace
}  // namespace tilvero
