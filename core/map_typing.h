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

// The character typed last and the cursor typing it left: while the cursor
// and that cell stay so, a character that Unicode composes with it (a
// combining accent, as some keyboard layouts type after the letter) goes
// onto it, as a text editor shows the two as one.
struct LastTyped {
    int column = -1, row = -1;              // its cell
    int cursorColumn = -1, cursorRow = -1;  // the cursor after it
    int machine = -1, code = -1;
    char32_t character = 0;
};

// The character's code, then one cell right; past the right edge the
// cursor goes to the start column of the next row, past the last row to
// row 0. With `last`, a character that composes with the one typed last
// rewrites that cell instead, and the cursor stays. False, with nothing
// changed, when the machine lacks the character (or what it composes to).
bool typeCharacter(EditorState& state, EditorHost& host, char32_t c, LastTyped* last = nullptr);
void typeReturn(EditorState& state, EditorHost& host);     // start column, next row
// The space code up to the next column that is a multiple of 8, as a text
// editor's tab, then on as a character goes past the right edge.
void typeTab(EditorState& state, EditorHost& host);
void typeBackspace(EditorState& state, EditorHost& host);  // one left, then the space code there; nothing in column 0
void typeDelete(EditorState& state, EditorHost& host);     // the space code, in place

// A text (UTF-8) typed at the cursor as its keys would type it, composed
// first: a line feed, a carriage return or the two together as Return, a
// tab as Tab, other control characters left out; one redraw at the end.
// The characters the machine lacks are left out and counted.
int typeText(EditorState& state, EditorHost& host, std::string_view text);

}  // namespace tilvero
