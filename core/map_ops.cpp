/*
 * Sizes, fills and edits the character map held in EditorState, moving each cell's colour along
 * with its code. Two extents matter: the fixed capacity of kMapColumns by kMapRows, and the active
 * size from activeMapSize, which the fills and shifts work from. Painting goes through
 * paintMapCell and obeys the paint mode, while the insert and delete commands move or clear code
 * and colour together whatever the mode. Those commands share popupOperation, which supplies the
 * remembered cell and the active size and then redraws.
 */
#include "core/map_ops.h"

#include <algorithm>

#include "core/cell_colours.h"

namespace tilvero {

namespace {

// Tests the capacity, not the active size, so a cell that passes may still lie outside the active
// map.
bool insideCapacity(int x, int y) { return x >= 0 && x < kMapColumns && y >= 0 && y < kMapRows; }

// A cell's colour goes wherever its code goes.
void copyCell(EditorState& s, int fromX, int fromY, int toX, int toY)
{
    mapCell(s, toX, toY) = mapCell(s, fromX, fromY);
    cellColour(s, toX, toY) = cellColour(s, fromX, fromY);
}

// A cell an edit makes: code 0 in the pen's colour.
void clearCell(EditorState& s, int x, int y)
{
    mapCell(s, x, y) = 0;
    cellColour(s, x, y) = s.cellPen;
}

// The frame of the six popup operations: without a remembered cell (or with
// one the grid cannot hold) nothing happens; otherwise the edit, the redraw,
// and the cell is forgotten so the next operation needs a new right click.
template <typename Edit>
void popupOperation(EditorState& state, EditorHost& host, Edit edit)
{
    const int px = state.mapPopupColumn;
    const int py = state.mapPopupRow;
    if (!insideCapacity(px, py))
        return;
    edit(px, py, activeMapSize(state));
    host.redrawMap();
    // -1 fails insideCapacity, so a second command without a new right click returns before its
    // edit.
    state.mapPopupColumn = -1;
    state.mapPopupRow = -1;
}

}  // namespace

std::optional<MapSize> mapSizeHolding(int columns, int rows)
{
    std::optional<MapSize> best;
    for (const MapSize m : kMapSizePresets) {
        if (m.columns == columns && m.rows == rows)
            return m;
        // Strictly fewer cells are needed to replace the best so far. For 41 x 25, 80x50 (4000
        // cells) is taken first and 64x30 (1920) then replaces it; for 81 columns nothing fits and
        // the result stays empty.
        if (m.columns >= columns && m.rows >= rows && (!best || m.columns * m.rows < best->columns * best->rows))
            best = m;
    }
    return best;
}

// There is no range check here: setMapCell tests the capacity first, and fillMap stays within the
// active size.
void paintMapCell(EditorState& state, int x, int y, int code)
{
    if (paintsCodes(state))
        mapCell(state, x, y) = code;
    if (paintsColours(state))
        cellColour(state, x, y) = state.cellPen;
}

void setMapSize(EditorState& state, EditorHost& host, int width, int height)
{
    // Only the size changes; no cell is moved or cleared here.
    state.mapWidth = width;
    state.mapHeight = height;
    host.showMapSize();
}

void fillMap(EditorState& state, EditorHost& host)
{
    const MapSize a = activeMapSize(state);
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.columns; ++x)
            paintMapCell(state, x, y, state.currentChar);
    host.redrawMap();
}

void toggleMapGrid(EditorState& state, EditorHost& host)
{
    // Flips between 0 and 1, so the field must hold one of these two.
    state.mapGridVisible = 1 - state.mapGridVisible;
    host.showMapGrid();
    host.redrawMap();
}

void setMapCell(EditorState& state, EditorHost& host, int x, int y)
{
    if (!insideCapacity(x, y))
        return;
    paintMapCell(state, x, y, state.currentChar);
    host.redrawMap();
}

void mapInsertChar(EditorState& state, EditorHost& host)
{
    popupOperation(state, host, [&state](int px, int py, MapSize a) {
        // Goes right to left so that each cell is read before it is overwritten. With 40 columns
        // and px 38, column 40 goes to 41, 39 to 40 and 38 to 39. The bound kMapColumns - 2 keeps
        // the target t + 1 inside the row.
        if (px < a.columns)
            for (int t = std::min(a.columns, kMapColumns - 2); t >= px; --t)
                copyCell(state, t, py, t + 1, py);
        clearCell(state, px, py);
    });
}

void mapDeleteChar(EditorState& state, EditorHost& host)
{
    popupOperation(state, host, [&state](int px, int py, MapSize a) {
        // Goes left to right, since each cell takes its right neighbour's old content.
        if (px < a.columns)
            for (int x = px; x <= a.columns - 1; ++x)
                copyCell(state, x + 1, py, x, py);
        clearCell(state, a.columns - 1, py);
    });
}

void mapInsertLine(EditorState& state, EditorHost& host)
{
    popupOperation(state, host, [&state](int, int py, MapSize a) {
        // Goes bottom up, so row y - 1 is copied before it is itself replaced; row py comes last
        // and is cleared.
        for (int y = a.rows; y >= py; --y)
            for (int x = 0; x <= a.columns; ++x) {
                if (y == py)
                    clearCell(state, x, y);
                else
                    copyCell(state, x, y - 1, x, y);
            }
    });
}

void mapDeleteLine(EditorState& state, EditorHost& host)
{
    popupOperation(state, host, [&state](int, int py, MapSize a) {
        for (int y = py; y <= a.rows - 1; ++y)
            for (int x = 0; x <= a.columns; ++x) {
                // The last active row has no active row below it to take, so it becomes empty.
                if (y < a.rows - 1)
                    copyCell(state, x, y + 1, x, y);
                else
                    clearCell(state, x, y);
            }
    });
}

void mapInsertColumn(EditorState& state, EditorHost& host)
{
    popupOperation(state, host, [&state](int px, int, MapSize a) {
        for (int y = 0; y < a.rows; ++y) {
            // Only the active rows shift, each from the right end; the clicked row plays no part.
            for (int x = a.columns - 1; x >= px; --x)
                copyCell(state, x, y, x + 1, y);
            clearCell(state, px, y);
        }
    });
}

void mapDeleteColumn(EditorState& state, EditorHost& host)
{
    popupOperation(state, host, [&state](int px, int, MapSize a) {
        for (int y = 0; y < a.rows; ++y) {
            for (int x = px; x <= a.columns - 1; ++x)
                copyCell(state, x + 1, y, x, y);
            clearCell(state, a.columns - 1, y);
        }
    });
}

}  // namespace tilvero
