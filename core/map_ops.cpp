/*
 * Changes the character map held in the editor state, then calls the host to show the result. The
 * six popup edits run as lambdas inside popupOperation, which hands them the remembered cell and
 * the active map size. Storage can be larger than the active map: cells are checked against
 * capacity, while the shifts work to the active edge, and the inserts push cells just beyond it.
 */
#include "core/map_ops.h"

#include <algorithm>

namespace tilvero {

namespace {

bool insideCapacity(int x, int y) { return x >= 0 && x < kMapColumns && y >= 0 && y < kMapRows; }

// The frame of the six popup operations: without a remembered cell (or with
// one the grid cannot hold) nothing happens; otherwise the edit, the redraw,
// and the cell is forgotten so the next operation needs a new right click.
template <typename Edit>
void popupOperation(EditorState& state, EditorHost& host, Edit edit)
{
    const int px = state.mapPopupColumn;
    const int py = state.mapPopupRow;
    // The test is against storage, not the active map, so an edit can receive a cell outside the
    // active map.
    if (!insideCapacity(px, py))
        return;
    edit(px, py, activeMapSize(state));
    host.redrawMap();
    state.mapPopupColumn = -1;
    state.mapPopupRow = -1;
}

}  // namespace

std::optional<MapSize> mapSizeHolding(int columns, int rows)
{
    // For 41x25 the loop first takes 80x50 (4000 cells), then 64x30 (1920) replaces it; 81 columns
    // fit no preset.
    std::optional<MapSize> best;
    for (const MapSize m : kMapSizePresets) {
        if (m.columns == columns && m.rows == rows)
            return m;
        if (m.columns >= columns && m.rows >= rows && (!best || m.columns * m.rows < best->columns * best->rows))
            best = m;
    }
    return best;
}

void setMapSize(EditorState& state, EditorHost& host, int width, int height)
{
    state.mapWidth = width;
    state.mapHeight = height;
    // The canvas is sized from the two fields, so they must be set first.
    host.showMapSize();
}

void fillMap(EditorState& state, EditorHost& host)
{
    const MapSize a = activeMapSize(state);
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.columns; ++x)
            mapCell(state, x, y) = state.currentChar;
    host.redrawMap();
}

void toggleMapGrid(EditorState& state, EditorHost& host)
{
    // Flips between 0 and 1, so the field must hold one of these.
    state.mapGridVisible = 1 - state.mapGridVisible;
    host.showMapGrid();
    host.redrawMap();
}

void setMapCell(EditorState& state, EditorHost& host, int x, int y)
{
    if (!insideCapacity(x, y))
        return;
    mapCell(state, x, y) = state.currentChar;
    host.redrawMap();
}

void mapInsertChar(EditorState& state, EditorHost& host)
{
    // Right to left, so no cell is overwritten before it is copied: with 32 columns and px 30,
    // cells 32, 31 and 30 move to 33, 32 and 31. The limit kMapColumns - 2 keeps t + 1 inside the
    // row.
    popupOperation(state, host, [&state](int px, int py, MapSize a) {
        if (px < a.columns)
            for (int t = std::min(a.columns, kMapColumns - 2); t >= px; --t)
                mapCell(state, t + 1, py) = mapCell(state, t, py);
        mapCell(state, px, py) = 0;
    });
}

void mapDeleteChar(EditorState& state, EditorHost& host)
{
    popupOperation(state, host, [&state](int px, int py, MapSize a) {
        if (px < a.columns)
            for (int x = px; x <= a.columns - 1; ++x)
                mapCell(state, x, py) = mapCell(state, x + 1, py);
        mapCell(state, a.columns - 1, py) = 0;
    });
}

void mapInsertLine(EditorState& state, EditorHost& host)
{
    popupOperation(state, host, [&state](int, int py, MapSize a) {
        // Bottom up, so that a row is read before it is replaced. Row py is cleared without
        // reading y - 1, which would be row -1 for py 0.
        for (int y = a.rows; y >= py; --y)
            for (int x = 0; x <= a.columns; ++x)
                mapCell(state, x, y) = y == py ? 0 : mapCell(state, x, y - 1);
    });
}

void mapDeleteLine(EditorState& state, EditorHost& host)
{
    popupOperation(state, host, [&state](int, int py, MapSize a) {
        for (int y = py; y <= a.rows - 1; ++y)
            for (int x = 0; x <= a.columns; ++x)
                mapCell(state, x, y) = y < a.rows - 1 ? mapCell(state, x, y + 1) : 0;
    });
}

void mapInsertColumn(EditorState& state, EditorHost& host)
{
    popupOperation(state, host, [&state](int px, int, MapSize a) {
        for (int y = 0; y < a.rows; ++y) {
            for (int x = a.columns - 1; x >= px; --x)
                mapCell(state, x + 1, y) = mapCell(state, x, y);
            mapCell(state, px, y) = 0;
        }
    });
}

void mapDeleteColumn(EditorState& state, EditorHost& host)
{
    popupOperation(state, host, [&state](int px, int, MapSize a) {
        for (int y = 0; y < a.rows; ++y) {
            for (int x = px; x <= a.columns - 1; ++x)
                mapCell(state, x, y) = mapCell(state, x + 1, y);
            // Replaces what the loop copied in from just past the right edge.
            mapCell(state, a.columns - 1, y) = 0;
        }
    });
}

}  // namespace tilvero
