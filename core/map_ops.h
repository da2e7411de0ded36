// Sizing and editing the character map.
#pragma once

#include "core/editor_state.h"
#include "core/host.h"

namespace tilvero {

void setMapSize(EditorState& state, EditorHost& host, int width, int height);
void fillMap(EditorState& state, EditorHost& host);
void toggleMapGrid(EditorState& state, EditorHost& host);
void setMapCell(EditorState& state, EditorHost& host, int x, int y);

// The six operations of the map popup, at the cell remembered by the last
// right click on the map; without one they do nothing.
void mapInsertChar(EditorState& state, EditorHost& host);
void mapDeleteChar(EditorState& state, EditorHost& host);
void mapInsertLine(EditorState& state, EditorHost& host);
void mapDeleteLine(EditorState& state, EditorHost& host);
void mapInsertColumn(EditorState& state, EditorHost& host);
void mapDeleteColumn(EditorState& state, EditorHost& host);

}  // namespace tilvero
