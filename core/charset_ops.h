// Moving whole glyphs inside the charset, and one glyph through the clipboard.
#pragma once

#include "core/editor_state.h"
#include "core/host.h"

namespace tilvero {

void eraseAllGlyphs(EditorState& state, EditorHost& host);
void setRangeBeginToCurrent(EditorState& state, EditorHost& host);
void setRangeEndToCurrent(EditorState& state, EditorHost& host);
void setDragMode(EditorState& state, EditorHost& host, DragMode mode);
void copyRangeToCurrent(EditorState& state, EditorHost& host);
// Moves the current glyph and those after it up one place, leaving a blank; the last glyph is
// lost.
void insertGlyph(EditorState& state, EditorHost& host);
void deleteGlyph(EditorState& state, EditorHost& host);
// The source is a glyph index, the target a cell of the 16 by 16 sheet; a drop outside it does
// nothing.
void dropGlyph(EditorState& state, EditorHost& host, int source, int targetColumn, int targetRow);

// Call this first: while the stored id is 0, copy and paste only show a message.
void registerGlyphClipboardFormat(EditorState& state, EditorHost& host);
void copyGlyphToClipboard(EditorState& state, EditorHost& host);
void pasteGlyphFromClipboard(EditorState& state, EditorHost& host);
bool clipboardHasGlyph(const EditorState& state, EditorHost& host);

}  // namespace tilvero
