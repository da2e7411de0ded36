// The clipboard of the block commands and of many glyphs at once. A block
// goes out as itself (for another instance of the editor), as text in the
// machine's characters and as a PNG of it as drawn; a paste takes the first
// of these it finds. The glyphs of the range go out as a run beside the one
// glyph of the specified format, and as a PNG sheet of them.
#pragma once

#include "core/editor_state.h"
#include "core/host.h"

namespace tilvero {

// Registers the formats beside the glyph's own; a failed registration
// leaves that format's id 0 and its part of Copy and Paste out.
void registerBlockClipboardFormats(EditorState& state, EditorHost& host);

// The selection on the clipboard; without one nothing happens. Cut then
// leaves its cells as a cut does (core/map_block.h).
void copySelection(EditorState& state, EditorHost& host);
void cutSelection(EditorState& state, EditorHost& host);

// Paste on the map, at a cell (the pointer's): an editor's block floats
// there, a PNG picture becomes a block of its cells and floats there, and a
// text is typed at the text cursor, or from that cell where there is none.
// With nothing of these on the clipboard the user hears that.
void pasteOntoMap(EditorState& state, EditorHost& host, int column, int row);

// Char > Copy: with the range enabled, every glyph of the range as one run,
// with the current glyph alone as ever under the glyph's own format and a
// PNG sheet of the run; without, the current glyph alone.
void copyGlyphs(EditorState& state, EditorHost& host);
// Char > Paste: a run of glyphs from the current glyph on, as far as the
// charset reaches; without one on the clipboard the glyph's own paste.
void pasteGlyphs(EditorState& state, EditorHost& host);

}  // namespace tilvero
