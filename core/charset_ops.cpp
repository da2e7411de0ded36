#include "core/charset_ops.h"
namespace tilvero {  // placeholders
void eraseAllGlyphs(EditorState&, EditorHost&) {}
void setRangeBeginToCurrent(EditorState&, EditorHost&) {}
void setRangeEndToCurrent(EditorState&, EditorHost&) {}
void setDragMode(EditorState&, EditorHost&, DragMode) {}
void copyRangeToCurrent(EditorState&, EditorHost&) {}
void insertGlyph(EditorState&, EditorHost&) {}
void deleteGlyph(EditorState&, EditorHost&) {}
void dropGlyph(EditorState&, EditorHost&, int, int, int) {}
void registerGlyphClipboardFormat(EditorState&, EditorHost&) {}
void copyGlyphToClipboard(EditorState&, EditorHost&) {}
void pasteGlyphFromClipboard(EditorState&, EditorHost&) {}
bool clipboardHasGlyph(const EditorState&, EditorHost&) { return false; }
}
