// Typing on the character map: the text cursor, and the codes of the
// current machine written at it.
#pragma once

#include "core/editor_state.h"
#include "core/host.h"
#include "core/text_codes.h"

namespace tilvero {

const TextCodes& currentTextCodes(const EditorState& state);
// The machine whose codes typing writes from now on, an index of
// textCodeTables(); another index changes nothing.
void setTextMachine(EditorState& state, EditorHost& host, int machine);

// Whether the text cursor lies on a cell of the active map.
bool textCursorOnMap(const EditorState& state);

// A click on the map cell: the cursor goes there, not shown, and typing
// starts in its column.
void placeTextCursor(EditorState& state, int column, int row);
// The cursor is drawn no longer (a click, a stroke, a command); the map is
// redrawn when it was.
void hideTextCursor(EditorState& state, EditorHost& host);

// The typing keys. Each shows the cursor, acts at it and redraws the map;
// without a cursor on the active map they do nothing.
// An arrow key: one cell, stopping at the edges of the active map; typing
// then starts in the new column.
void moveTextCursor(EditorState& state, EditorHost& host, int dx, int dy);
// The character's code, then one cell right; past the right edge the
// cursor goes to the start column of the next row, past the last row to
// row 0. False, with nothing written, when the machine lacks the character.
bool typeCharacter(EditorState& state, EditorHost& host, char32_t c);
void typeReturn(EditorState& state, EditorHost& host);     // start column, next row
void typeBackspace(EditorState& state, EditorHost& host);  // one left, then the space code there; nothing in column 0
void typeDelete(EditorState& state, EditorHost& host);     // the space code, in place

}  // namespace tilvero
