#include "core/map_ops.h"
namespace tilvero {  // placeholders
void setMapSize(EditorState&, EditorHost&, int, int) {}
void fillMap(EditorState&, EditorHost&) {}
void toggleMapGrid(EditorState&, EditorHost&) {}
void setMapCell(EditorState&, EditorHost&, int, int) {}
void mapInsertChar(EditorState&, EditorHost&) {}
void mapDeleteChar(EditorState&, EditorHost&) {}
void mapInsertLine(EditorState&, EditorHost&) {}
void mapDeleteLine(EditorState&, EditorHost&) {}
void mapInsertColumn(EditorState&, EditorHost&) {}
void mapDeleteColumn(EditorState&, EditorHost&) {}
}
