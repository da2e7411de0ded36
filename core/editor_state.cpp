/*
 * Sets up the editor record and gives bounded readings of its map size and glyph range.
 * initEditorState replaces the whole record, so the bit reverse table and the initial map have to
 * be filled in after it, not before.
 */
#include "core/editor_state.h"

#include <algorithm>

namespace tilvero {

void initEditorState(EditorState& state, const std::string& currentDirectory)
{
    state = EditorState{};
    state.lastDirectory = currentDirectory;
    if (state.lastDirectory.empty() || (state.lastDirectory.back() != '/' && state.lastDirectory.back() != '\\'))
        state.lastDirectory += '/';
    state.mapFilePath = state.lastDirectory + "charmap.map";
}

void buildBitReverseTable(EditorState& state)
{
    for (unsigned v = 0; v < 256; ++v) {
        std::uint8_t r = 0;
        std::uint8_t s = static_cast<std::uint8_t>(v);
        for (int i = 0; i < 8; ++i) {
            // The lowest bit leaves s first and ends up highest in r: 0x06 becomes 0x60.
            r = static_cast<std::uint8_t>((r << 1) | (s & 1));
            s = static_cast<std::uint8_t>(s >> 1);
        }
        state.bitReverseTable[v] = r;
    }
}

void fillCharacterMapInitial(EditorState& state)
{
    state.mapWidth = 40;
    state.mapHeight = 24;
    // The whole capacity is filled, not just the 40 x 24 cells, so column x holds x + 32 at any
    // map size.
    for (int y = 0; y < kMapRows; ++y)
        for (int x = 0; x < kMapColumns; ++x)
            mapCell(state, x, y) = x + 32;
}

MapSize activeMapSize(const EditorState& state)
{
    return {std::clamp(state.mapWidth, 1, kMaxMapWidth), std::clamp(state.mapHeight, 1, kMaxMapHeight)};
}

std::pair<int, int> effectiveRange(const EditorState& state)
{
    return {std::min(state.rangeBegin, state.rangeEnd), std::max(state.rangeBegin, state.rangeEnd)};
}

}  // namespace tilvero
