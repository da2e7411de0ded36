// Sizing and editing the character map.
#pragma once

#include <optional>

#include "core/editor_state.h"
#include "core/host.h"

namespace tilvero {

// The five map sizes the "Map" menu offers.
inline constexpr MapSize kMapSizePresets[] = {{32, 24}, {40, 24}, {40, 25}, {80, 50}, {64, 30}};
// The preset of exactly columns x rows, else the smallest in cells that
// holds it; nothing when none does.
std::optional<MapSize> mapSizeHolding(int columns, int rows);

void setMapSize(EditorState& state, EditorHost& host, int width, int height);
void fillMap(EditorState& state, EditorHost& host);
void toggleMapGrid(EditorState& state, EditorHost& host);
void setMapCell(EditorState& state, EditorHost& host, int x, int y);
// What painting a cell writes, as the paint mode says: the code, the pen's
// colour, or both. No redraw.
void paintMapCell(EditorState& state, int x, int y, int code);

// The six operations of the map popup, at the cell remembered by the last
// right click on the map; without one they do nothing.
void mapInsertChar(EditorState& state, EditorHost& host);
void mapDeleteChar(EditorState& state, EditorHost& host);
void mapInsertLine(EditorState& state, EditorHost& host);
void mapDeleteLine(EditorState& state, EditorHost& host);
void mapInsertColumn(EditorState& state, EditorHost& host);
void mapDeleteColumn(EditorState& state, EditorHost& host);

}  // namespace tilvero
