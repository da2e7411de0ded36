#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/map_ops.h"
#include "tests/support/fake_host.h"

namespace tilvero {
namespace {

class OrderHost : public testing::FakeHost {
public:
    void redrawMap() override { calls.push_back("redraw"); FakeHost::redrawMap(); }
    void showMapGrid() override { calls.push_back("grid"); FakeHost::showMapGrid(); }
    std::vector<std::string> calls;
};

class MapOps : public ::testing::Test {
protected:
    MapOps()
    {
        // Every cell distinct, so any misplaced move shows. Real maps hold 0..255;
        // the edits only move values, so wider ones serve as markers.
        for (int x = 0; x < kMapColumns; ++x)
            for (int y = 0; y < kMapRows; ++y)
                mapCell(state, x, y) = 1000 * x + y + 1;
        original = state.characterMap;
    }

    void rightClickAt(int x, int y)
    {
        state.mapPopupColumn = x;
        state.mapPopupRow = y;
    }
    static std::int32_t& at(CharacterMap& map, int x, int y) { return map[kMapRows * x + y]; }
    int cellBefore(int x, int y) const { return original[kMapRows * x + y]; }
    void expectCellForgotten()
    {
        EXPECT_EQ(state.mapPopupColumn, -1);
        EXPECT_EQ(state.mapPopupRow, -1);
    }

    EditorState state;
    OrderHost host;
    CharacterMap original{};
};

using PopupOp = void (*)(EditorState&, EditorHost&);
const PopupOp kPopupOps[] = {mapInsertChar, mapDeleteChar, mapInsertLine, mapDeleteLine, mapInsertColumn, mapDeleteColumn};

TEST_F(MapOps, InsertCharPushesTheRowPastTheActiveArea)
{
    rightClickAt(3, 5);
    mapInsertChar(state, host);
    CharacterMap expected = original;
    at(expected, 3, 5) = 0;
    for (int x = 4; x <= 41; ++x)
        at(expected, x, 5) = cellBefore(x - 1, 5);
    EXPECT_EQ(state.characterMap, expected);
    EXPECT_EQ(mapCell(state, 40, 5), cellBefore(39, 5));
    EXPECT_EQ(mapCell(state, 41, 5), cellBefore(40, 5));
    EXPECT_EQ(host.mapRedraws, 1);
    expectCellForgotten();
}

TEST_F(MapOps, InsertCharOnTheFullMapDropsTheLastColumn)
{
    state.mapWidth = 80;
    state.mapHeight = 50;
    rightClickAt(0, 0);
    mapInsertChar(state, host);
    CharacterMap expected = original;
    at(expected, 0, 0) = 0;
    for (int x = 1; x <= 80; ++x)
        at(expected, x, 0) = cellBefore(x - 1, 0);
    EXPECT_EQ(state.characterMap, expected);
}

TEST_F(MapOps, DeleteCharAtTheLastActiveColumnOnlyClearsIt)
{
    rightClickAt(39, 7);
    mapDeleteChar(state, host);
    CharacterMap expected = original;
    at(expected, 39, 7) = 0;
    EXPECT_EQ(state.characterMap, expected);

    // In the middle the row closes up without pulling in column W.
    rightClickAt(10, 2);
    mapDeleteChar(state, host);
    for (int x = 10; x <= 38; ++x)
        at(expected, x, 2) = cellBefore(x + 1, 2);
    at(expected, 39, 2) = 0;
    EXPECT_EQ(state.characterMap, expected);
}

TEST_F(MapOps, InsertLineAtTheLastRowShowsAfterGrowing)
{
    rightClickAt(12, 23);
    mapInsertLine(state, host);
    CharacterMap expected = original;
    for (int x = 0; x <= 40; ++x) {
        at(expected, x, 24) = cellBefore(x, 23);
        at(expected, x, 23) = 0;
    }
    EXPECT_EQ(state.characterMap, expected);
    setMapSize(state, host, 40, 25);
    EXPECT_EQ(state.mapHeight, 25);
    EXPECT_EQ(mapCell(state, 5, 24), cellBefore(5, 23));
    EXPECT_EQ(state.characterMap, expected);  // resizing moves nothing
}

TEST_F(MapOps, InsertAndDeleteLineInTheMiddle)
{
    rightClickAt(0, 10);
    mapInsertLine(state, host);
    CharacterMap expected = original;
    for (int x = 0; x <= 40; ++x) {
        for (int y = 24; y > 10; --y)
            at(expected, x, y) = cellBefore(x, y - 1);
        at(expected, x, 10) = 0;
    }
    EXPECT_EQ(state.characterMap, expected);

    state.characterMap = original;
    rightClickAt(7, 0);
    mapDeleteLine(state, host);
    expected = original;
    for (int x = 0; x <= 40; ++x) {
        for (int y = 0; y < 23; ++y)
            at(expected, x, y) = cellBefore(x, y + 1);
        at(expected, x, 23) = 0;
    }
    EXPECT_EQ(state.characterMap, expected);  // row 24 keeps its content
}

TEST_F(MapOps, InsertAndDeleteColumn)
{
    rightClickAt(0, 4);
    mapInsertColumn(state, host);
    CharacterMap expected = original;
    for (int y = 0; y < 24; ++y) {
        for (int x = 40; x > 0; --x)
            at(expected, x, y) = cellBefore(x - 1, y);
        at(expected, 0, y) = 0;
    }
    EXPECT_EQ(state.characterMap, expected);

    state.characterMap = original;
    rightClickAt(39, 0);
    mapDeleteColumn(state, host);
    expected = original;
    for (int y = 0; y < 24; ++y)
        at(expected, 39, y) = 0;
    EXPECT_EQ(state.characterMap, expected);

    state.characterMap = original;
    rightClickAt(5, 20);
    mapDeleteColumn(state, host);
    expected = original;
    for (int y = 0; y < 24; ++y) {
        for (int x = 5; x < 39; ++x)
            at(expected, x, y) = cellBefore(x + 1, y);
        at(expected, 39, y) = 0;
    }
    EXPECT_EQ(state.characterMap, expected);
}

TEST_F(MapOps, PopupNeedsARememberedCellEachTime)
{
    for (PopupOp op : kPopupOps) {
        op(state, host);  // no right click yet
        EXPECT_EQ(state.characterMap, original);
    }
    EXPECT_EQ(host.mapRedraws, 0);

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
    const std::pair<int, int> cells[] = {{-1, 5}, {5, -1}, {81, 0}, {0, 51}, {INT_MAX, INT_MAX}, {INT_MIN, 3}};
    for (auto [x, y] : cells) {
        for (PopupOp op : kPopupOps) {
            rightClickAt(x, y);
            op(state, host);
            EXPECT_EQ(state.characterMap, original) << x << "," << y;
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
    state.dragSource = 0x5A5A5A5A;
    state.mapGridVisible = 1;
    const std::pair<int, int> cells[] = {{79, 49}, {80, 50}, {0, 49}, {79, 0}, {80, 0}, {0, 50}};
    for (auto [x, y] : cells)
        for (PopupOp op : kPopupOps) {
            rightClickAt(x, y);
            op(state, host);
        }
    EXPECT_EQ(host.mapRedraws, 36);
    // The fields stored around the grid: a write past either end would land here.
    EXPECT_EQ(state.dragSource, 0x5A5A5A5A);
    EXPECT_EQ(state.mapWidth, 80);
    EXPECT_EQ(state.mapHeight, 50);
    EXPECT_EQ(state.mapGridVisible, 1);

    // Insert line on the last active row moves it into row 50, the last of the capacity.
    state.characterMap = original;
    rightClickAt(0, 49);
    mapInsertLine(state, host);
    for (int x = 0; x <= 80; ++x) {
        EXPECT_EQ(mapCell(state, x, 50), cellBefore(x, 49)) << x;
        EXPECT_EQ(mapCell(state, x, 49), 0) << x;
    }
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
    setMapCell(state, host, 81, 0);
    setMapCell(state, host, -1, 0);
    EXPECT_EQ(state.characterMap, expected);
}

}  // namespace
}  // namespace tilvero
