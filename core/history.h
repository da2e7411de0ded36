// The undo history of the glyphs and the character map. A step keeps only
// the bytes it changed, before and after, and steps are packed one after
// another into large blocks, so a one-pixel step costs about a dozen bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/editor_state.h"

namespace tilvero {

// The data a step covers, seen as one row of bytes: the 2048 charset bytes,
// then the whole 81 x 51 map capacity in four byte planes (the low byte of
// every cell, then the next byte of every cell, ...), then the cells' colour
// bytes in the map's order, then the two colours (bit 0, then bit 1, as red,
// green, blue). Glyph codes live in the low bytes, so a change of cells
// costs one byte per cell, not four. A built-in charset sets its colours
// with its glyphs, so its step holds both.
inline constexpr std::size_t kMapPlanesAt = kCharsetBytes;
inline constexpr std::size_t kCellColoursAt = kMapPlanesAt + 4 * std::size_t(kMapCells);
inline constexpr std::size_t kColoursAt = kCellColoursAt + std::size_t(kMapCells);
inline constexpr std::size_t kColourBytes = 6;
inline constexpr std::size_t kDataBytes = kColoursAt + kColourBytes;
// Past the data row, the map size as two 32-bit words. A change of size
// alone makes no step; a step that changes data and the size as well (a
// picture import) takes the size back and forth with it.
inline constexpr std::size_t kSizeBytes = 2 * sizeof(std::int32_t);
// Past the size, the machine whose text codes typing writes, as one byte. A
// built-in charset chooses it with its glyphs, so undoing the charset brings
// the machine before it back; a machine chosen alone makes no step.
inline constexpr std::size_t kMachineAt = kDataBytes + kSizeBytes;
// Past the machine, the C64's shared colours $D021, $D022, $D023 (palette
// entries). A picture in colour chooses them with its cells, so its step
// takes them back and forth; chosen alone they make no step.
inline constexpr std::size_t kC64SharedAt = kMachineAt + 1;
inline constexpr std::size_t kC64SharedBytes = 3;

using ColourBytes = std::array<std::uint8_t, kColourBytes>;
ColourBytes colourBytes(const EditorState& state);

// The charset, the map and the colours as they were at some moment.
struct DataSnapshot {
    CharsetBuffer charset{};
    CharacterMap map{};
    CellColourPlane cellColours{};
    ColourBytes colours{};
    std::int32_t mapWidth = 0, mapHeight = 0;
    std::int32_t textMachine = 0;
    std::array<std::uint8_t, kC64SharedBytes> c64Shared{};

    void take(const EditorState& state);
    bool sameAs(const EditorState& state) const;
};

// What an undo or a redo rewrote, so the caller shows it.
struct DataChange {
    bool glyphs = false;
    bool map = false;  // codes or cell colours
    bool colours = false;
    bool mapSize = false;
    bool machine = false;
    bool any() const { return glyphs || map || colours || mapSize || machine; }
};

class History {
public:
    static constexpr std::size_t kDefaultLimitBytes = std::size_t(32) << 20;

    explicit History(std::size_t limitBytes = kDefaultLimitBytes);

    // One step from `before` to the state's data now; false, and nothing
    // recorded, when they are equal. A new step drops the steps that could
    // be redone, then the oldest steps while the history is over its limit.
    bool record(const DataSnapshot& before, const EditorState& after);
    // Puts back the bytes of the last step (undo) or of the next one (redo);
    // nothing when there is none.
    DataChange undo(EditorState& state);
    DataChange redo(EditorState& state);
    void clear();

    std::size_t undoSteps() const { return undoSteps_; }
    std::size_t redoSteps() const { return redoSteps_; }
    // Bytes held for the steps (whole blocks, used or not).
    std::size_t memoryBytes() const { return memory_; }
    std::size_t limitBytes() const { return limit_; }

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };

    void encode(const DataSnapshot& before, const EditorState& after);
    void dropRedoSteps();
    void append();
    void shrinkToUsed(Block& block);
    void dropOldestBlocks();

    std::size_t limit_;
    std::deque<Block> blocks_;
    // Just after the last step that can be undone; the redo steps follow it.
    std::size_t cursorBlock_ = 0;
    std::size_t cursorOffset_ = 0;
    std::size_t undoSteps_ = 0;
    std::size_t redoSteps_ = 0;
    std::size_t memory_ = 0;
    std::vector<std::uint8_t> payload_;  // the step being recorded, reused
    std::vector<std::uint8_t> runOld_, runNew_;
    std::vector<std::size_t> pieces_;  // the pieces of the map that differ
};

}  // namespace tilvero
