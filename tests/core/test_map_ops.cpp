/*
 * Checks the edits on the character map: the popup's insert and delete operations, filling,
 * resizing, the grid toggle and painting. The fixture fills the map with distinct markers and
 * keeps a copy, from which tests build the expected grid and compare it whole, so a stray write
 * shows too. A popup operation takes its target from mapPopupColumn and mapPopupRow, which must be
 * set before each call because an accepted operation resets them to -1. The recording host counts
 * redraws, which tells an ignored operation from one that ran. Expectations rest on a starting
 * active area of 40 x 24.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/map_ops.h"
#include "tests/core/recording_host.h"

namespace tilvero {
namespace {

using PopupOp = void (*)(EditorState&, EditorHost&);

// gtest builds a new fixture for each TEST_F, so the map, sizes and host counts start fresh there.
// Within one test they carry over from call to call.
class MapOps : public ::testing::Test {
protected:
    // The + 1 keeps cell (0, 0) from being marked 0, the value an edit leaves in a cell it
    // empties. Cell (3, 5) becomes 3006.
    MapOps()
    {
        // Every cell distinct, so any misplaced move shows. Real maps hold 0..255;
        // the edits only move values, so wider ones serve as markers.
        for (int x = 0; x < kMapColumns; ++x)
            for (int y = 0; y < kMapRows; ++y)
                mapCell(state, x, y) = 1000 * x + y + 1;
        original = state.characterMap;
    }

    // Writes the fields directly with no range check, so tests can also plant cells outside the
    // grid.
    void rightClickAt(int x, int y)
    {
        state.mapPopupColumn = x;
        state.mapPopupRow = y;
    }
    // The map is stored column by column: the cell below is one element on, the cell to the right
    // kMapRows on. There is no bounds check here.
    static std::int32_t& at(CharacterMap& map, int x, int y) { return map[kMapRows * x + y]; }
    int cellBefore(int x, int y) const { return original[kMapRows * x + y]; }
    void expectCellForgotten()
    {
        EXPECT_EQ(state.mapPopupColumn, -1);
        EXPECT_EQ(state.mapPopupRow, -1);
    }
    // One popup operation on the untouched map, compared over the whole grid
    // with the original as edit changes it.
    template <typename Edit>
    void expectPopupResult(PopupOp op, int px, int py, Edit edit)
    {
        // Only the codes are restored. A mapWidth or mapHeight set by the test stays in force, and
        // redraw counts keep adding up.
        state.characterMap = original;
        rightClickAt(px, py);
        op(state, host);
        CharacterMap expected = original;
        edit(expected);
        EXPECT_EQ(state.characterMap, expected) << "at " << px << "," << py;
        expectCellForgotten();
    }

    EditorState state;
    testing::RecordingHost host;
    CharacterMap original{};
};

// The redraw totals 6 and 36 further down count one redraw for each entry here, so they change
// with this list.
const PopupOp kPopupOps[] = {mapInsertChar, mapDeleteChar, mapInsertLine, mapDeleteLine, mapInsertColumn, mapDeleteColumn};

TEST_F(MapOps, InsertCharPushesTheRowPastTheActiveArea)
{
    // Columns 40 and 41 receive the old cells (39, 5) and (40, 5).
    expectPopupResult(mapInsertChar, 3, 5, [&](CharacterMap& m) {
        // cellBefore reads the untouched copy, not m, so the direction of these loops does not
        // affect the expected values.
        for (int x = 41; x >= 4; --x)
            at(m, x, 5) = cellBefore(x - 1, 5);
        at(m, 3, 5) = 0;
    });
    EXPECT_EQ(host.mapRedraws, 1);

    // On the full map the old (80, 0) drops off; nothing beyond column 80 is written.
    state.mapWidth = 80;
    state.mapHeight = 50;
    expectPopupResult(mapInsertChar, 0, 0, [&](CharacterMap& m) {
        for (int x = 80; x >= 1; --x)
            at(m, x, 0) = cellBefore(x - 1, 0);
        at(m, 0, 0) = 0;
    });
}

TEST_F(MapOps, DeleteCharClosesTheRowWithoutPullingInColumnW)
{
    // On the last active column there is nothing to close up, so the cell becomes 0 and not 40008,
    // the marker of its neighbour in column 40.
    expectPopupResult(mapDeleteChar, 39, 7, [&](CharacterMap& m) { at(m, 39, 7) = 0; });
    expectPopupResult(mapDeleteChar, 10, 2, [&](CharacterMap& m) {
        for (int x = 10; x <= 38; ++x)
            at(m, x, 2) = cellBefore(x + 1, 2);
        at(m, 39, 2) = 0;
    });
}

TEST_F(MapOps, InsertLineAtTheLastRowShowsAfterGrowing)
{
    // With 24 active rows, row 23 moves to row 24, out of view but still stored. Columns run to
    // 40, one past the active width.
    expectPopupResult(mapInsertLine, 12, 23, [&](CharacterMap& m) {
        for (int x = 0; x <= 40; ++x) {
            at(m, x, 24) = cellBefore(x, 23);
            at(m, x, 23) = 0;
        }
    });
    const CharacterMap moved = state.characterMap;
    setMapSize(state, host, 40, 25);
    EXPECT_EQ(state.mapHeight, 25);
    EXPECT_EQ(mapCell(state, 5, 24), cellBefore(5, 23));
    EXPECT_EQ(state.characterMap, moved);  // resizing moves nothing
}

TEST_F(MapOps, InsertAndDeleteLineMoveColumnWWithTheRows)
{
    expectPopupResult(mapInsertLine, 0, 10, [&](CharacterMap& m) {
        for (int x = 0; x <= 40; ++x) {
            // Rows 11 to 24 each take the row above, so the old row 24 is overwritten and row 25
            // stays as it was.
            for (int y = 24; y > 10; --y)
                at(m, x, y) = cellBefore(x, y - 1);
            at(m, x, 10) = 0;
        }
    });
    // Row 24 keeps its content.
    expectPopupResult(mapDeleteLine, 7, 0, [&](CharacterMap& m) {
        for (int x = 0; x <= 40; ++x) {
            for (int y = 0; y < 23; ++y)
                at(m, x, y) = cellBefore(x, y + 1);
            at(m, x, 23) = 0;
        }
    });
}

TEST_F(MapOps, InsertAndDeleteColumnWorkOnEveryActiveRow)
{
    // The clicked row does not matter here. The shift ends at column 40, whereas inserting a
    // single char also writes column 41.
    expectPopupResult(mapInsertColumn, 0, 4, [&](CharacterMap& m) {
        for (int y = 0; y < 24; ++y) {
            for (int x = 40; x > 0; --x)
                at(m, x, y) = cellBefore(x - 1, y);
            at(m, 0, y) = 0;
        }
    });
    expectPopupResult(mapDeleteColumn, 39, 0, [&](CharacterMap& m) {
        for (int y = 0; y < 24; ++y)
            at(m, 39, y) = 0;
    });
    // Columns 5 to 38 take their right neighbour and column 39 is emptied; column 40 is neither
    // moved nor pulled in.
    expectPopupResult(mapDeleteColumn, 5, 20, [&](CharacterMap& m) {
        for (int y = 0; y < 24; ++y) {
            for (int x = 5; x < 39; ++x)
                at(m, x, y) = cellBefore(x + 1, y);
            at(m, 39, y) = 0;
        }
    });
}

TEST_F(MapOps, PopupNeedsARememberedCellEachTime)
{
    for (PopupOp op : kPopupOps) {
        op(state, host);  // no right click yet
        EXPECT_EQ(state.characterMap, original);
    }
    EXPECT_EQ(host.mapRedraws, 0);

    // The map is not restored between rounds, so each operation works on the result of the
    // previous ones. Only the first call after a right click may change anything.
    for (PopupOp op : kPopupOps) {
        rightClickAt(2, 3);
        op(state, host);
        expectCellForgotten();
        const CharacterMap afterFirst = state.characterMap;
        const int redraws = host.mapRedraws;
        for (PopupOp second : kPopupOps)
            second(state, host);
        EXPECT_EQ(state.characterMap, afterFirst);
        EXPECT_EQ(host.mapRedraws, redraws);
    }
    EXPECT_EQ(host.mapRedraws, 6);
}

TEST_F(MapOps, RememberedCellBeyondTheCapacityIsIgnored)
{
    // The last valid cell is (80, 50), so 81 and 51 are one too far, and one bad coordinate is
    // enough. For INT_MAX, kMapRows * x would overflow an int, so the range has to be tested
    // before an index is formed.
    const std::pair<int, int> cells[] = {{-1, 5}, {5, -1}, {81, 0}, {0, 51}, {INT_MAX, INT_MAX}, {INT_MIN, 3}};
    for (auto [x, y] : cells) {
        for (PopupOp op : kPopupOps) {
            rightClickAt(x, y);
            op(state, host);
            EXPECT_EQ(state.characterMap, original) << x << "," << y;
            // An ignored cell stays remembered as it was; only an accepted one is reset to -1.
            EXPECT_EQ(state.mapPopupColumn, x);
            EXPECT_EQ(state.mapPopupRow, y);
        }
    }
    EXPECT_EQ(host.mapRedraws, 0);
}

TEST_F(MapOps, EditsAtTheCapacityEdgesStayInside)
{
    // The largest map, cells on its last column and row, and just beyond the active area.
    state.mapWidth = 80;
    state.mapHeight = 50;
    // A recognisable pattern, so that an overwrite of this field is noticed below.
    state.dragSource = 0x5A5A5A5A;
    state.mapGridVisible = 1;
    const std::pair<int, int> cells[] = {{79, 49}, {80, 50}, {0, 49}, {79, 0}, {80, 0}, {0, 50}};
    for (auto [x, y] : cells)
        for (PopupOp op : kPopupOps) {
            rightClickAt(x, y);
            op(state, host);
        }
    // Six cells times six operations: a click on column 80 or row 50, just past the active area,
    // still counts as an edit.
    EXPECT_EQ(host.mapRedraws, 36);
    // The fields stored around the grid: a write past either end would land here.
    EXPECT_EQ(state.dragSource, 0x5A5A5A5A);
    EXPECT_EQ(state.mapWidth, 80);
    EXPECT_EQ(state.mapHeight, 50);
    EXPECT_EQ(state.mapGridVisible, 1);

    // Insert line on the last active row moves it into row 50, the last of the capacity.
    expectPopupResult(mapInsertLine, 0, 49, [&](CharacterMap& m) {
        for (int x = 0; x <= 80; ++x) {
            at(m, x, 50) = cellBefore(x, 49);
            at(m, x, 49) = 0;
        }
    });
}

TEST_F(MapOps, FillCoversOnlyTheActiveArea)
{
    setMapSize(state, host, 32, 24);
    state.currentChar = 7;
    fillMap(state, host);
    CharacterMap expected = original;
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 24; ++y)
            at(expected, x, y) = 7;
    EXPECT_EQ(state.characterMap, expected);
    // Widening again brings columns 32 to 39 back into view with their old codes. Neither resize
    // adds to mapRedraws, so the single redraw is the fill's.
    setMapSize(state, host, 40, 24);
    for (int x = 32; x < 40; ++x)
        EXPECT_EQ(mapCell(state, x, 0), cellBefore(x, 0));
    EXPECT_EQ(host.mapRedraws, 1);
}

TEST_F(MapOps, SizeChangesKeepEveryCell)
{
    setMapSize(state, host, 80, 50);
    setMapSize(state, host, 32, 24);
    EXPECT_EQ(state.mapWidth, 32);
    EXPECT_EQ(state.mapHeight, 24);
    setMapSize(state, host, 80, 50);
    EXPECT_EQ(state.mapWidth, 80);
    EXPECT_EQ(state.mapHeight, 50);
    EXPECT_EQ(state.characterMap, original);
    EXPECT_EQ(host.mapSizeShows, 3);
}

TEST_F(MapOps, GridToggleUpdatesTheCheckMarkBeforeRedrawing)
{
    toggleMapGrid(state, host);
    EXPECT_EQ(state.mapGridVisible, 0);
    toggleMapGrid(state, host);
    EXPECT_EQ(state.mapGridVisible, 1);
    // The host records calls in order, so a redraw made before the grid update would fail here
    // even with the right final state.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"grid", "redraw", "grid", "redraw"}));
}

TEST_F(MapOps, SetMapCellPutsTheCurrentGlyph)
{
    state.currentChar = 200;
    setMapCell(state, host, 39, 23);
    CharacterMap expected = original;
    at(expected, 39, 23) = 200;
    EXPECT_EQ(state.characterMap, expected);
    EXPECT_EQ(host.mapRedraws, 1);
    // Column 81 and column -1 lie outside the grid, and the calls must leave the map as it was.
    setMapCell(state, host, 81, 0);
    setMapCell(state, host, -1, 0);
    EXPECT_EQ(state.characterMap, expected);
}

// A cell's colour travels with its code: after each popup edit, every cell
// whose marker came from a cell holds that cell's colour, and every cell the
// edit made (marker 0) holds the pen's.
TEST_F(MapOps, ColoursMoveWithTheirCodesAndNewCellsTakeThePen)
{
    // Values wrap at 256 and do repeat, but neighbours differ by 7 across and 3 down, so a colour
    // shifted by one cell is caught.
    CellColourPlane colours{};
    for (int x = 0; x < kMapColumns; ++x)
        for (int y = 0; y < kMapRows; ++y)
            colours[kMapRows * x + y] = static_cast<std::uint8_t>(7 * x + 3 * y);
    state.cellPen = 0xA5;
    for (PopupOp op : kPopupOps)
        for (const auto& [px, py] : {std::pair{0, 0}, std::pair{3, 5}, std::pair{39, 23}}) {
            state.characterMap = original;
            state.cellColours = colours;
            rightClickAt(px, py);
            op(state, host);
            // Counting mismatches gives one failure message per edit instead of one per cell.
            int wrong = 0;
            for (int x = 0; x < kMapColumns; ++x)
                for (int y = 0; y < kMapRows; ++y) {
                    const std::int32_t marker = mapCell(state, x, y);
                    // Undoes the marker to find where the code came from: 3006 gives column 3005 /
                    // 1000 = 3 and row 3005 % 1000 = 5, whose original colour is 7 * 3 + 3 * 5 =
                    // 36.
                    const std::uint8_t expected =
                        marker == 0 ? state.cellPen : colours[kMapRows * ((marker - 1) / 1000) + (marker - 1) % 1000];
                    wrong += cellColour(state, x, y) != expected;
                }
            EXPECT_EQ(wrong, 0) << "at " << px << "," << py;
        }
}

TEST_F(MapOps, ThePaintModeSaysWhatAClickAndAFillWrite)
{
    state.currentChar = 200;
    state.cellPen = 0x4E;
    // The flags say which of the two planes the mode should write; the other must keep its
    // previous value.
    struct Case {
        PaintMode mode;
        bool code, colour;
    };
    for (const Case c : {Case{PaintMode::Codes, true, false}, Case{PaintMode::Colours, false, true},
                         Case{PaintMode::CodesAndColours, true, true}}) {
        // Both planes are reset so that what one mode wrote cannot pass for the work of the next.
        state.characterMap = original;
        state.cellColours.fill(kStartCellColour);
        state.paintMode = c.mode;
        setMapCell(state, host, 5, 6);
        EXPECT_EQ(mapCell(state, 5, 6), c.code ? 200 : cellBefore(5, 6));
        EXPECT_EQ(cellColour(state, 5, 6), c.colour ? 0x4E : kStartCellColour);
        EXPECT_EQ(cellColour(state, 6, 6), kStartCellColour);
        fillMap(state, host);
        EXPECT_EQ(mapCell(state, 39, 23), c.code ? 200 : cellBefore(39, 23));
        EXPECT_EQ(cellColour(state, 39, 23), c.colour ? 0x4E : kStartCellColour);
        EXPECT_EQ(cellColour(state, 40, 23), kStartCellColour);  // outside the active area
    }
}

}  // namespace
}  // namespace tilvero
