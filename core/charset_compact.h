// A compact charset: glyphs that repeat another or that the map never shows
// dropped, or the glyphs sorted by how often the map shows them, the rest
// packed down and the map's codes renumbered so it looks the same. One core
// for the editor's commands and the converter's --compact.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/editor_state.h"
#include "core/host.h"

namespace tilvero {

// Glyph codes first..last, both included; empty when last < first.
struct GlyphSpan {
    int first = 0;
    int last = -1;
    bool contains(int code) const { return code >= first && code <= last; }
    bool empty() const { return last < first; }
};

// The kept range of the editor's "Keep 0-63": the letters, digits and signs
// of most machines' text, which programs print by their codes.
inline constexpr GlyphSpan kTextGlyphs{0, 63};

enum class CompactOrder {
    Code,      // the glyphs left keep their order
    FirstUse,  // in the order the map first shows them, row by row; unused ones after, by code
};

struct CompactRule {
    bool dropDuplicates = false;  // a glyph identical to another takes its code
    bool dropUnused = false;      // a glyph no cell of the map shows is dropped
    CompactOrder order = CompactOrder::Code;
    bool byUse = false;  // most used first, in `order` among equals
    // Glyphs that stay as and where they are, and keep their codes.
    GlyphSpan keep;
    // The glyphs a map code reaches: code c shows glyph c & (reach - 1).
    // 256, or 128 where bit 7 of a code is the cell's colour (ANTIC 4 and 5):
    // that bit is then kept and glyphs 128..255 stay as they are.
    int reach = kGlyphCount;
};

struct Compaction {
    CharsetBuffer charset{};
    // Old map code -> new map code, for every code; the map shows the same
    // picture through it.
    std::array<std::uint8_t, kGlyphCount> code{};
    int duplicates = 0;  // glyphs dropped as identical to another
    int unused = 0;      // glyphs dropped as unused (not counting duplicates)
    int packed = 0;      // glyphs outside the kept range that are left
    int firstCode = 0;   // the code packing starts at: the first outside the kept range
};

// usedCodes: the codes of the map's cells, row by row. The glyphs left fill
// the codes outside the kept range from the lowest; the codes they leave
// free at the end are empty glyphs. A code whose glyph was dropped as unused
// (it can only stand in cells that were not counted) goes to the first of
// those empty glyphs.
Compaction compactCharset(const CharsetBuffer& charset, std::span<const std::uint8_t> usedCodes,
                          const CompactRule& rule);

// The three commands of the editor, over its charset and the active map.
enum class CompactCommand { RemoveDuplicates, RemoveUnused, SortByUse };
CompactRule compactRuleOf(const EditorState& state, CompactCommand command);
// Every cell of the map's capacity is renumbered, inside the active area or
// not, so that no cell changes its meaning; the cells' colours stay.
void compactGlyphs(EditorState& state, EditorHost& host, CompactCommand command);

}  // namespace tilvero
