/*
 * Edits rectangles of the character map: a rectangle is copied into a MapBlock, rearranged there,
 * and stamped back or left floating over the map until it is stamped or cancelled. The block
 * functions in the first half work on state alone, while the selection and floating commands clip
 * to the active map, call them and then ask the host for a redraw. Blocks keep their cells row by
 * row and the map keeps them column by column, so the two are indexed differently throughout.
 * Pictures and clipboard bytes are turned into the same block type, so they can be placed by the
 * same stamping code. Nothing here records an undo step.
 */
#include "core/map_block.h"

#include <algorithm>

#include "core/cell_colours.h"
#include "core/char_view.h"
#include "core/map_ops.h"
#include "core/map_typing.h"

namespace tilvero {
namespace {

// Index of a cell in the block's row-by-row arrays, with no bounds check: in a block 5 columns
// wide, cell (2, 3) is at 3 * 5 + 2 = 17.
std::size_t at(const MapBlock& b, int x, int y) { return static_cast<std::size_t>(y) * b.columns + x; }

// A block of the same cells rearranged: cell (x, y) of the result is cell
// from(x, y) of the source.
template <typename From>
MapBlock rearranged(const MapBlock& source, int columns, int rows, From from)
{
    // The result is a new block, so from may name source cells in any order without reading one
    // already overwritten. It must stay inside the source for every x below columns and y below
    // rows.
    MapBlock out;
    out.columns = columns;
    out.rows = rows;
    out.codes.resize(static_cast<std::size_t>(columns) * rows);
    // A block without colours stays without them, which later tells the stamp to use the pen or
    // leave the map's colours alone.
    if (!source.colours.empty())
        out.colours.resize(out.codes.size());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const auto [sx, sy] = from(x, y);
            out.codes[at(out, x, y)] = source.codes[at(source, sx, sy)];
            if (!source.colours.empty())
                out.colours[at(out, x, y)] = source.colours[at(source, sx, sy)];
        }
    return out;
}

// Both clearing and transparent stamping take the space from here, so cells cleared under the
// current text codes are the ones a transparent stamp skips.
std::uint8_t spaceCode(const EditorState& state) { return currentTextCodes(state).space; }

}  // namespace

// Both corners are included and may come in any order: (5, 2) and (3, 9) give column 3, row 2, 3
// columns, 8 rows. Corners off the map are pulled to its edge, so the result has at least one
// cell. The size must be at least 1 x 1, as clamp needs a range that is not reversed.
CellRect rectBetween(int column0, int row0, int column1, int row1, MapSize size)
{
    const auto hold = [](int v, int n) { return std::clamp(v, 0, n - 1); };
    column0 = hold(column0, size.columns);
    column1 = hold(column1, size.columns);
    row0 = hold(row0, size.rows);
    row1 = hold(row1, size.rows);
    return {std::min(column0, column1), std::min(row0, row1), std::abs(column1 - column0) + 1,
            std::abs(row1 - row0) + 1};
}

// The part of the rectangle on a map of the given size, or an empty one when they do not meet. A
// rectangle at column -2 with 5 columns keeps columns 0 to 2, so 3 remain.
CellRect clippedToMap(CellRect rect, MapSize size)
{
    if (rect.empty())
        return {};
    // The sums are made in 64 bits because a start near the largest int plus a width would
    // overflow an int.
    const long long left = std::max<long long>(rect.column, 0), top = std::max<long long>(rect.row, 0);
    const long long right = std::min<long long>(static_cast<long long>(rect.column) + rect.columns, size.columns);
    const long long bottom = std::min<long long>(static_cast<long long>(rect.row) + rect.rows, size.rows);
    if (right <= left || bottom <= top)
        return {};
    return {int(left), int(top), int(right - left), int(bottom - top)};
}

MapBlock copyBlock(const EditorState& state, CellRect rect)
{
    // The limit is the map's whole capacity, not its active size; callers that want only visible
    // cells pass a rectangle already clipped to the active map.
    rect = clippedToMap(rect, {kMapColumns, kMapRows});
    MapBlock block;
    block.columns = rect.columns;
    block.rows = rect.rows;
    block.codes.reserve(static_cast<std::size_t>(rect.columns) * rect.rows);
    block.colours.reserve(block.codes.capacity());
    // Rows are the outer loop because the pushes must arrive in the order at() expects.
    for (int y = rect.row; y < rect.row + rect.rows; ++y)
        for (int x = rect.column; x < rect.column + rect.columns; ++x) {
            // Only the low byte of a cell is kept.
            block.codes.push_back(static_cast<std::uint8_t>(mapCell(state, x, y)));
            block.colours.push_back(cellColour(state, x, y));
        }
    return block;
}

// Writes the space of the current text codes. The pen's colour goes in only when painting sets
// colours; otherwise the cells keep theirs.
void clearBlock(EditorState& state, CellRect rect)
{
    rect = clippedToMap(rect, {kMapColumns, kMapRows});
    const std::uint8_t space = spaceCode(state);
    const bool colours = paintsColours(state);
    for (int y = rect.row; y < rect.row + rect.rows; ++y)
        for (int x = rect.column; x < rect.column + rect.columns; ++x) {
            mapCell(state, x, y) = space;
            if (colours)
                cellColour(state, x, y) = state.cellPen;
        }
}

namespace {

// The cells a stamp of the block at (column, row) writes, each handed to
// write(x, y, code, colour) with the colour byte it gets, or -1 where it
// keeps its own.
template <typename Write>
void forEachStampedCell(const EditorState& state, const MapBlock& block, int column, int row, bool transparent,
                        Write write)
{
    // A block whose code count does not fit its dimensions is ignored as a whole, since at() would
    // read past its end.
    if (block.empty() || block.codes.size() != static_cast<std::size_t>(block.columns) * block.rows)
        return;
    // Colours count only when there is one for each code. Without them the pen applies if painting
    // sets colours, and otherwise -1 leaves the map's colour.
    const bool ownColours = block.colours.size() == block.codes.size();
    const int penColour = !ownColours && paintsColours(state) ? state.cellPen : -1;
    // A code the block cannot hold where nothing is skipped.
    const int skipped = transparent ? spaceCode(state) : -1;
    // The block may lie partly or wholly off the map. At column -1, x starts at 0 and x - column
    // picks block column 1, so the visible part keeps its place.
    const CellRect onMap = clippedToMap({column, row, block.columns, block.rows}, activeMapSize(state));
    // Column by column, as the map keeps its cells.
    for (int x = onMap.column; x < onMap.column + onMap.columns; ++x)
        for (int y = onMap.row; y < onMap.row + onMap.rows; ++y) {
            const std::size_t i = at(block, x - column, y - row);
            if (block.codes[i] != skipped)
                write(x, y, block.codes[i], ownColours ? block.colours[i] : penColour);
        }
}

}  // namespace

void stampBlock(EditorState& state, const MapBlock& block, int column, int row, bool transparent)
{
    forEachStampedCell(state, block, column, row, transparent, [&state](int x, int y, std::uint8_t code, int colour) {
        mapCell(state, x, y) = code;
        if (colour >= 0)
            cellColour(state, x, y) = static_cast<std::uint8_t>(colour);
    });
}

// Draws the floating block into the arrays the caller passes and leaves the state untouched. It
// shares its cell walk with stampBlock, so what is shown is what a stamp would write.
void overlayFloatingBlock(const EditorState& state, CharacterMap& codes, CellColourPlane& colours)
{
    if (!blockFloats(state))
        return;
    forEachStampedCell(state, state.floatingBlock, state.floatingColumn, state.floatingRow, state.stampTransparent,
                       [&](int x, int y, std::uint8_t code, int colour) {
                           codes[static_cast<std::size_t>(kMapRows * x + y)] = code;
                           if (colour >= 0)
                               colours[static_cast<std::size_t>(kMapRows * x + y)] = static_cast<std::uint8_t>(colour);
                       });
}

void fillBlock(EditorState& state, CellRect rect, int code)
{
    rect = clippedToMap(rect, {kMapColumns, kMapRows});
    for (int y = rect.row; y < rect.row + rect.rows; ++y)
        for (int x = rect.column; x < rect.column + rect.columns; ++x)
            paintMapCell(state, x, y, code);
}

// With 5 columns, result column 0 reads source column 4 and column 4 reads column 0.
MapBlock mirroredLeftRight(const MapBlock& b)
{
    return rearranged(b, b.columns, b.rows, [&](int x, int y) { return std::pair{b.columns - 1 - x, y}; });
}

MapBlock mirroredUpDown(const MapBlock& b)
{
    return rearranged(b, b.columns, b.rows, [&](int x, int y) { return std::pair{x, b.rows - 1 - y}; });
}

// Columns and rows change places. Result cell (0, 0) reads the source's bottom left cell, and the
// top row is the source's left column read upwards.
MapBlock turnedClockwise(const MapBlock& b)
{
    return rearranged(b, b.rows, b.columns, [&](int x, int y) { return std::pair{y, b.rows - 1 - x}; });
}

// Here result cell (0, 0) reads the source's top right cell, and the top row is the source's right
// column read downwards.
MapBlock turnedAnticlockwise(const MapBlock& b)
{
    return rearranged(b, b.rows, b.columns, [&](int x, int y) { return std::pair{b.columns - 1 - y, x}; });
}

// Where a rectangle lands after a quarter turn: its top left corner stays unless the turned shape
// would cross the right or bottom edge. On a 40 x 25 map, 2 columns by 6 rows at column 38 become
// 6 by 2 and move to column 34. The first test rejects shapes that cannot fit, which also keeps
// the shifted corner from going negative.
std::optional<CellRect> turnedPlace(CellRect rect, MapSize size)
{
    if (rect.empty() || rect.rows > size.columns || rect.columns > size.rows)
        return std::nullopt;
    CellRect turned{rect.column, rect.row, rect.rows, rect.columns};
    turned.column = std::min(turned.column, size.columns - turned.columns);
    turned.row = std::min(turned.row, size.rows - turned.rows);
    return turned;
}

// ---- The selection and the floating block ------------------------------------

void beginSelection(EditorState& state, EditorHost& host, int column, int row)
{
    const MapSize size = activeMapSize(state);
    if (!size.contains(column, row))
        return;
    // The anchor stays fixed while extendSelection moves the opposite corner; -1 in it means no
    // drag is under way.
    state.selectionAnchorColumn = column;
    state.selectionAnchorRow = row;
    state.mapSelection = {column, row, 1, 1};
    host.redrawMap();
}

void extendSelection(EditorState& state, EditorHost& host, int column, int row)
{
    if (state.selectionAnchorColumn < 0 || state.selectionAnchorRow < 0)
        return;
    const CellRect rect =
        rectBetween(state.selectionAnchorColumn, state.selectionAnchorRow, column, row, activeMapSize(state));
    // A drag within one cell gives the same rectangle again, so the redraw is spared.
    if (rect == state.mapSelection)
        return;
    state.mapSelection = rect;
    host.redrawMap();
}

// Ends only the drag; the selected rectangle stays for the commands that follow.
void endSelection(EditorState& state)
{
    state.selectionAnchorColumn = -1;
    state.selectionAnchorRow = -1;
}

void dropSelection(EditorState& state, EditorHost& host)
{
    endSelection(state);
    if (state.mapSelection.empty())
        return;
    state.mapSelection = {};
    host.redrawMap();
}

// The stored selection may reach past the map after its size has changed, so commands work on this
// clipped copy and treat an empty result as no selection.
CellRect activeSelection(const EditorState& state) { return clippedToMap(state.mapSelection, activeMapSize(state)); }

bool blockFloats(const EditorState& state) { return !state.floatingBlock.empty(); }

// Takes over the block and replaces the selection with it. The position is not checked, since
// stamping and overlaying clip it.
void floatBlock(EditorState& state, EditorHost& host, MapBlock block, int column, int row)
{
    if (block.empty())
        return;
    endSelection(state);
    state.mapSelection = {};
    state.floatingBlock = std::move(block);
    state.floatingColumn = column;
    state.floatingRow = row;
    host.redrawMap();
}

void moveFloatingBlock(EditorState& state, EditorHost& host, int column, int row)
{
    if (!blockFloats(state) || (column == state.floatingColumn && row == state.floatingRow))
        return;
    state.floatingColumn = column;
    state.floatingRow = row;
    host.redrawMap();
}

// The block goes on floating afterwards, so it can be moved and stamped again.
void stampFloatingBlock(EditorState& state, EditorHost&)
{
    if (!blockFloats(state))
        return;
    // The map shows the block where it floats already: stamped there, no
    // pixel changes, and no redraw is due.
    stampBlock(state, state.floatingBlock, state.floatingColumn, state.floatingRow, state.stampTransparent);
}

// Floating and moving wrote no map cells, so dropping the block and redrawing is enough to show
// what lay beneath.
void cancelFloatingBlock(EditorState& state, EditorHost& host)
{
    if (!blockFloats(state))
        return;
    state.floatingBlock = {};
    host.redrawMap();
}

void fillSelection(EditorState& state, EditorHost& host)
{
    const CellRect rect = activeSelection(state);
    if (rect.empty())
        return;
    fillBlock(state, rect, state.currentChar);
    host.redrawMap();
}

void mirrorSelection(EditorState& state, EditorHost& host, BlockMirror mirror)
{
    const CellRect rect = activeSelection(state);
    if (rect.empty())
        return;
    // The copy comes first because the stamp overwrites the same cells. The stamp is not
    // transparent: a space must replace whatever stood at its mirrored place.
    const MapBlock block = copyBlock(state, rect);
    stampBlock(state, mirror == BlockMirror::LeftRight ? mirroredLeftRight(block) : mirroredUpDown(block), rect.column,
               rect.row, false);
    host.redrawMap();
}

void turnSelection(EditorState& state, EditorHost& host, BlockTurn turn)
{
    const CellRect rect = activeSelection(state);
    if (rect.empty())
        return;
    // The place is settled before any cell changes, so a refused turn leaves map and selection as
    // they were.
    const std::optional<CellRect> place = turnedPlace(rect, activeMapSize(state));
    if (!place) {
        host.refuseBlock();
        return;
    }
    const MapBlock block = copyBlock(state, rect);
    // Clearing has to come between copy and stamp. The turned shape may not cover all of the old
    // one: 4 x 2 turned covers 2 x 4, and the uncovered cells would keep their old codes.
    clearBlock(state, rect);
    stampBlock(state, turn == BlockTurn::Clockwise ? turnedClockwise(block) : turnedAnticlockwise(block),
               place->column, place->row, false);
    state.mapSelection = *place;
    host.redrawMap();
}

void clearSelection(EditorState& state, EditorHost& host)
{
    const CellRect rect = activeSelection(state);
    if (rect.empty())
        return;
    clearBlock(state, rect);
    host.redrawMap();
}

// Turns a picture into a block and adds the glyphs it lacks to the charset. It has no host to
// tell, so refreshing the charset display is left to the caller.
MapBlock pictureBlock(EditorState& state, const CellGrid& grid)
{
    const PictureImport im = importExact(grid, 0, grid.glyphLimit());
    // The mask selects the bits of a code that number a glyph; grids with four-colour data are
    // held to half the glyphs. The remaining bits pass through to the block's codes at the end.
    const CharViewInfo& view = charViewInfo(state.charView);
    const int glyphMask = grid.colour4.empty() ? view.mapGlyphMask : kGlyphCount / 2 - 1;
    const int glyphSpace = glyphMask + 1;
    // Codes in use: those the active map shows, and those the block takes for itself.
    std::vector<bool> taken(static_cast<std::size_t>(glyphSpace));
    const MapSize size = activeMapSize(state);
    for (int x = 0; x < size.columns; ++x)
        for (int y = 0; y < size.rows; ++y)
            taken[static_cast<std::size_t>(mapCell(state, x, y) & glyphMask)] = true;
    const auto glyphAt = [&](int code) { return cellOfGlyph(&state.charset[8 * static_cast<std::size_t>(code)]); };
    std::vector<int> target(static_cast<std::size_t>(im.glyphs), -1);
    // A glyph the charset already has is reused at its lowest code. That code is marked taken even
    // if the map does not show it, so that a new glyph cannot overwrite it below.
    for (int g = 0; g < im.glyphs; ++g) {
        const Cell cell = cellOfGlyph(&im.charset[8 * static_cast<std::size_t>(g)]);
        for (int code = 0; code < glyphSpace && target[g] < 0; ++code)
            if (glyphAt(code) == cell) {
                target[g] = code;
                taken[static_cast<std::size_t>(code)] = true;
            }
    }
    // Blank glyphs are used up first, from the lowest code, and drawn ones only after them, from
    // the highest. If 5 and 9 are blank and 40 and 60 drawn, the order is 5, 9, 60, 40.
    std::vector<int> free;
    for (int code = 0; code < glyphSpace; ++code)
        if (!taken[static_cast<std::size_t>(code)] && glyphAt(code) == 0)
            free.push_back(code);
    for (int code = glyphSpace - 1; code >= 0; --code)
        if (!taken[static_cast<std::size_t>(code)] && glyphAt(code) != 0)
            free.push_back(code);
    // The count is checked before the first glyph is written, so this exception leaves the charset
    // unchanged.
    const auto needed = static_cast<std::size_t>(std::count(target.begin(), target.end(), -1));
    if (needed > free.size())
        throw PictureError("the picture has " + std::to_string(needed) + " cells the charset lacks, and only " +
                           std::to_string(free.size()) + " codes are free of the map");
    std::size_t next = 0;
    for (int g = 0; g < im.glyphs; ++g)
        if (target[g] < 0) {
            target[g] = free[next++];
            std::copy_n(&im.charset[8 * static_cast<std::size_t>(g)], 8,
                        &state.charset[8 * static_cast<std::size_t>(target[g])]);
        }
    // The block carries no colours, so a stamp gives it the pen's colour or leaves the map's.
    MapBlock block;
    block.columns = im.columns;
    block.rows = im.rows;
    block.codes.reserve(im.codes.size());
    for (const std::uint8_t code : im.codes)
        block.codes.push_back(static_cast<std::uint8_t>(target[code & glyphMask] | (code & ~glyphMask & 0xFF)));
    return block;
}

// ---- On the clipboard ----------------------------------------------------------

std::vector<std::uint8_t> encodeBlock(const MapBlock& block)
{
    std::vector<std::uint8_t> bytes;
    if (block.empty() || block.columns > kMaxMapWidth || block.rows > kMaxMapHeight)
        return bytes;
    const std::size_t cells = static_cast<std::size_t>(block.columns) * block.rows;
    bytes.reserve(2 + 2 * cells);
    bytes.push_back(static_cast<std::uint8_t>(block.columns));
    bytes.push_back(static_cast<std::uint8_t>(block.rows));
    bytes.insert(bytes.end(), block.codes.begin(), block.codes.end());
    if (block.colours.size() == cells)
        bytes.insert(bytes.end(), block.colours.begin(), block.colours.end());
    else
        bytes.resize(2 + 2 * cells, kStartCellColour);
    return bytes;
}

// Reverses encodeBlock. Dimensions are checked before the length is computed from them, and the
// length must match exactly: 2 x 3 is accepted with 14 bytes, not 13 or 15.
std::optional<MapBlock> decodeBlock(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    const int columns = bytes[0], rows = bytes[1];
    if (columns < 1 || columns > kMaxMapWidth || rows < 1 || rows > kMaxMapHeight)
        return std::nullopt;
    const std::size_t cells = static_cast<std::size_t>(columns) * rows;
    if (bytes.size() != 2 + 2 * cells)
        return std::nullopt;
    MapBlock block;
    block.columns = columns;
    block.rows = rows;
    block.codes.assign(bytes.begin() + 2, bytes.begin() + 2 + static_cast<std::ptrdiff_t>(cells));
    block.colours.assign(bytes.begin() + 2 + static_cast<std::ptrdiff_t>(cells), bytes.end());
    return block;
}

// Accepts whole glyphs of 8 bytes, from one up to a full charset of 2048 bytes, which is 256
// glyphs.
std::optional<std::vector<std::uint8_t>> decodeGlyphRun(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() % 8 != 0 || bytes.size() > kCharsetBytes)
        return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::string blockText(const MapBlock& block, const TextCodes& codes)
{
    std::string text;
    for (int y = 0; y < block.rows; ++y) {
        for (int x = 0; x < block.columns; ++x) {
            // A code without a character yields 0 and becomes a space, so later characters keep
            // their columns. Every row ends in a newline, the last one too.
            const char32_t c = characterForCode(codes, block.codes[at(block, x, y)]);
            appendUtf8(text, c ? c : U' ');
        }
        text += '\n';
    }
    return text;
}

}  // namespace tilvero
