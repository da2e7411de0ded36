// The one record of editor data for the whole run, and plain access to the
// charset buffer and the character map inside it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tilvero {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class DragMode { Swap, Copy };

// How the glyph bytes are seen: hi-res reads each bit as a pixel; the other
// views read each pair of bits as one pixel two wide in one of four colours
// (core/char_view.h).
enum class CharView : std::uint8_t { HiRes, C64Multicolour, Antic4, Antic5 };

inline constexpr int kGlyphCount = 256;
inline constexpr int kCharsetBytes = 2048;
inline constexpr int kMapColumns = 81;  // capacity, x = 0..80
inline constexpr int kMapRows = 51;     // capacity, y = 0..50
inline constexpr int kMapCells = kMapColumns * kMapRows;

using CharsetBuffer = std::array<std::uint8_t, kCharsetBytes>;
using CharacterMap = std::array<std::int32_t, kMapCells>;
using BitReverseTable = std::array<std::uint32_t, 256>;
// A colour byte a map cell, laid out as the map (core/cell_colours.h).
using CellColourPlane = std::array<std::uint8_t, kMapCells>;

// The byte every cell holds at start and the pen's first value: white (or
// yellow on the C64) on black, as the editor's own map shows it.
inline constexpr std::uint8_t kStartCellColour = 0x07;
constexpr CellColourPlane filledPlane(std::uint8_t v)
{
    CellColourPlane plane{};
    plane.fill(v);
    return plane;
}

// What a left click or a stroke on the map writes.
enum class PaintMode : std::uint8_t { Codes, Colours, CodesAndColours };

// A rectangle of map cells; none while it has no columns or no rows.
struct CellRect {
    int column = 0, row = 0, columns = 0, rows = 0;
    bool empty() const { return columns <= 0 || rows <= 0; }
    bool contains(int x, int y) const { return x >= column && x < column + columns && y >= row && y < row + rows; }
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

// Cells lifted off the map: each cell's code and colour byte, row by row.
// A block made from a picture or a text has codes alone (colours empty).
struct MapBlock {
    int columns = 0, rows = 0;
    std::vector<std::uint8_t> codes;
    std::vector<std::uint8_t> colours;
    bool empty() const { return columns <= 0 || rows <= 0; }
    friend bool operator==(const MapBlock&, const MapBlock&) = default;
};

// The clipboard formats of the block commands and of many glyphs at once,
// registered beside the glyph's own at start-up; 0 where that failed.
struct BlockClipboardFormats {
    std::uint32_t block = 0;    // a block of map cells exactly
    std::uint32_t glyphs = 0;   // several glyphs
    std::uint32_t text = 0;     // UTF-8 text
    std::uint32_t picture = 0;  // a PNG picture
};

struct EditorState {
    CharsetBuffer charset{};
    std::uint8_t currentChar = 0;
    std::int32_t cursorColumn = 0;
    std::int32_t cursorRow = 0;
    Rgb colorBit0{0, 0, 0};
    Rgb colorBit1{255, 255, 255};
    // Mirrors of the range check box and the two track bars. The Qt layer
    // writes them on every change of the controls, so a reader always sees
    // the control's state at the moment of use.
    bool rangeEnabled = false;
    int rangeBegin = 0;
    int rangeEnd = 0;
    // Mirror of the "Drag mode" check marks: Swap exactly when item 18 is checked.
    DragMode dragMode = DragMode::Swap;
    bool dragInProgress = false;
    std::int32_t dragSource = 0;
    CharacterMap characterMap{};
    std::int32_t mapWidth = 40;
    std::int32_t mapHeight = 24;
    std::int32_t mapGridVisible = 1;
    std::int32_t mapPopupColumn = -1;
    std::int32_t mapPopupRow = -1;
    bool mapWindowAvailable = false;
    BitReverseTable bitReverseTable{};
    std::array<std::uint8_t, 8> rotationScratch{};
    std::string lastDirectory;
    std::string mapFilePath;
    std::string titleBase = "tilvero v2 0.9g";
    std::uint32_t glyphClipboardFormatId = 0;
    std::int32_t atariScreenCodes = 0;
    // The four-colour views: what they show, their colours as palette
    // entries of the machine (core/char_view.h), and the pen that painting
    // with the left button sets (1..3).
    CharView charView = CharView::HiRes;
    std::array<std::uint8_t, 4> c64Colours{6, 1, 2, 7};
    std::array<std::uint8_t, 5> atariColours{0x00, 0x28, 0xCA, 0x94, 0x46};
    std::uint8_t pen = 1;
    // Typing on the map: the text cursor's cell (-1 until a click on the map
    // places it), the column the typing started in, which Return and the
    // right edge go back to, and the machine whose codes it writes (an index
    // of textCodeTables(); 0 is the IBM PC CGA's code page 437). The cursor
    // is drawn only from a typing key on until the next click, stroke or
    // command, so a click shows the map as it is.
    std::int32_t textCursorColumn = -1;
    std::int32_t textCursorRow = -1;
    std::int32_t textStartColumn = 0;
    std::int32_t textMachine = 0;
    bool textCursorShown = false;
    // Colour a cell: the byte beside every map cell, with the meaning the
    // machine gives it; drawn only while cellColoursShown. The pen is the
    // byte that painting, typing and the new cells of an insert write.
    CellColourPlane cellColours = filledPlane(kStartCellColour);
    bool cellColoursShown = false;
    std::uint8_t cellPen = kStartCellColour;
    PaintMode paintMode = PaintMode::Codes;
    // "Keep 0-63": the compaction commands leave glyphs 0..63 where they are.
    bool compactKeepsText = false;
    // Blocks of cells: the selection, made with the middle button (the
    // anchor is the cell the press was on, -1 once the button is up); the
    // block a paste floats under the pointer with its top-left cell, stamped
    // by left clicks until cancelled, and whether stamping skips the cells
    // of the machine's space code.
    CellRect mapSelection{};
    std::int32_t selectionAnchorColumn = -1;
    std::int32_t selectionAnchorRow = -1;
    MapBlock floatingBlock{};
    std::int32_t floatingColumn = 0;
    std::int32_t floatingRow = 0;
    bool stampTransparent = false;
    BlockClipboardFormats blockFormats{};
};

// Gives every field its start value. currentDirectory is the process's
// working directory; a separator is appended when it lacks one.
void initEditorState(EditorState& state, const std::string& currentDirectory);
void buildBitReverseTable(EditorState& state);
void fillCharacterMapInitial(EditorState& state);

// (low, high) of the two range track bars, both ends included.
std::pair<int, int> effectiveRange(const EditorState& state);

// The map's active area as every reader takes it: the map size commands
// write only their five sizes, and any other value of the two fields is held
// here to 1..80 x 1..50, the grid's capacity less the one column and row the
// edits reach beyond the active area.
inline constexpr int kMaxMapWidth = kMapColumns - 1;
inline constexpr int kMaxMapHeight = kMapRows - 1;
struct MapSize {
    int columns;
    int rows;
    bool contains(int x, int y) const { return x >= 0 && x < columns && y >= 0 && y < rows; }
};
MapSize activeMapSize(const EditorState& state);

inline std::uint8_t& glyphRow(EditorState& s, int glyph, int row) { return s.charset[8 * glyph + row]; }
inline std::uint8_t glyphRow(const EditorState& s, int glyph, int row) { return s.charset[8 * glyph + row]; }
inline std::int32_t& mapCell(EditorState& s, int x, int y) { return s.characterMap[kMapRows * x + y]; }
inline std::int32_t mapCell(const EditorState& s, int x, int y) { return s.characterMap[kMapRows * x + y]; }
inline std::uint8_t& cellColour(EditorState& s, int x, int y) { return s.cellColours[kMapRows * x + y]; }
inline std::uint8_t cellColour(const EditorState& s, int x, int y) { return s.cellColours[kMapRows * x + y]; }

}  // namespace tilvero
