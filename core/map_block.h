// Blocks of map cells: a rectangle selected on the map, lifted off it with
// each cell's code and colour byte, written back elsewhere (stamped),
// mirrored and turned; the forms a block and a run of glyphs take on the
// clipboard; and a block made from text or from a picture's cells.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "core/host.h"
#include "core/picture_import.h"
#include "core/text_codes.h"

namespace tilvero {

// The rectangle from one cell to another, both included, in any order,
// held to the active map.
CellRect rectBetween(int column0, int row0, int column1, int row1, MapSize size);
// The part of a rectangle that lies on the active map.
CellRect clippedToMap(CellRect rect, MapSize size);

// The cells of a rectangle of the map's capacity.
MapBlock copyBlock(const EditorState& state, CellRect rect);
// Each cell of the rectangle (within the capacity) the machine's space
// code, in the pen's colour where painting writes colours.
void clearBlock(EditorState& state, CellRect rect);
// The block with its top-left cell at (column, row); cells that fall off
// the active map are left out, and so, when transparent, are the block's
// cells of the machine's space code. A block with colours writes them with
// its codes; one without writes the pen's where painting writes colours.
void stampBlock(EditorState& state, const MapBlock& block, int column, int row, bool transparent);
// Each cell of the rectangle as painting writes it: the code, the pen's
// colour, or both.
void fillBlock(EditorState& state, CellRect rect, int code);

MapBlock mirroredLeftRight(const MapBlock& block);
MapBlock mirroredUpDown(const MapBlock& block);
// A quarter turn: columns and rows swap, the top row becomes the right
// column (clockwise) or the left one (anticlockwise).
MapBlock turnedClockwise(const MapBlock& block);
MapBlock turnedAnticlockwise(const MapBlock& block);

// Where a selection goes when it is turned: its top-left cell stays, its
// columns and rows swap, and where it would reach past the right or bottom
// edge of the active map it moves left or up just enough; nothing when the
// turned rectangle is wider or taller than the map.
std::optional<CellRect> turnedPlace(CellRect rect, MapSize size);

// ---- The selection and the floating block, as the map's input uses them ----

// The middle button pressed on a cell: the selection is that cell, and
// grows from it while the button is held (extendSelection) until it is
// released (endSelection).
void beginSelection(EditorState& state, EditorHost& host, int column, int row);
void extendSelection(EditorState& state, EditorHost& host, int column, int row);
void endSelection(EditorState& state);
// "Select none", and a click on the map: no selection from now on.
void dropSelection(EditorState& state, EditorHost& host);
// The selection on the active map; empty when there is none.
CellRect activeSelection(const EditorState& state);

// A pasted block floats with its top-left cell under the pointer; the
// selection is dropped. Without a block nothing floats.
void floatBlock(EditorState& state, EditorHost& host, MapBlock block, int column, int row);
// Moved with the pointer.
void moveFloatingBlock(EditorState& state, EditorHost& host, int column, int row);
// Stamped where it floats; it floats on, for the next stamp. The map's
// picture stays as it is: it showed the block there.
void stampFloatingBlock(EditorState& state, EditorHost& host);
// A right click or a menu command: the block floats no longer.
void cancelFloatingBlock(EditorState& state, EditorHost& host);
bool blockFloats(const EditorState& state);
// What the map shows while a block floats: the cells a stamp where it
// floats would write, over copies of the map's codes and colours.
void overlayFloatingBlock(const EditorState& state, CharacterMap& codes, CellColourPlane& colours);

// The block commands on the selection; each without a selection does nothing.
void fillSelection(EditorState& state, EditorHost& host);
enum class BlockMirror { LeftRight, UpDown };
void mirrorSelection(EditorState& state, EditorHost& host, BlockMirror mirror);
enum class BlockTurn { Clockwise, Anticlockwise };
// The cells the turned block leaves become the machine's space code, as a
// cut leaves them; a block too large for the map once turned stays as it is
// and the user hears that.
void turnSelection(EditorState& state, EditorHost& host, BlockTurn turn);
// The selection's cells become the machine's space code (and the pen's
// colour where painting writes colours).
void clearSelection(EditorState& state, EditorHost& host);

// A picture's cells as a block of codes, every distinct cell a glyph
// exactly: the lowest code whose glyph equals it where the charset has one,
// else a new glyph at a code no cell of the active map shows (in ANTIC 4
// and 5, a glyph of 0..127 no cell shows in either colour): the empty
// glyphs first, from the lowest code, then the others from the top of the
// charset down, since the sets keep their letters and digits low. Throws
// PictureError, with nothing changed, for a picture with more new cells
// than such codes, or one no map can show (picture_import.h).
MapBlock pictureBlock(EditorState& state, const CellGrid& grid);

// ---- On the clipboard ----------------------------------------------------------

// A block exactly: a byte of columns (1..80), a byte of rows (1..50), the
// codes row by row, then one colour byte a cell in the same order. Decoding
// takes exactly that and nothing else, also from another program.
std::vector<std::uint8_t> encodeBlock(const MapBlock& block);
std::optional<MapBlock> decodeBlock(std::span<const std::uint8_t> bytes);

// Several glyphs: their rows, 8 bytes a glyph, 1 to 256 glyphs; nothing for
// bytes of another length.
std::optional<std::vector<std::uint8_t>> decodeGlyphRun(std::span<const std::uint8_t> bytes);

// The block as text in the machine's characters, each row a line ending in
// a line feed; a code whose glyph shows no character is written as the
// machine's space.
std::string blockText(const MapBlock& block, const TextCodes& codes);

}  // namespace tilvero
