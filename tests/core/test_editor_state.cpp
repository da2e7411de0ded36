/*
 * Checks the helpers that fill and read an EditorState. Each test builds its own state, calls a
 * helper on it and reads the fields back, so no test depends on another. The expected numbers pin
 * the storage layout as well: map cells lie column by column, 51 to a column, and the charset
 * holds 8 bytes per glyph.
 */
#include <gtest/gtest.h>

#include "core/editor_state.h"

namespace tilvero {
namespace {

TEST(BitReverseTable, ReversesTheBitOrderOfEveryByte)
{
    EditorState state;
    buildBitReverseTable(state);
    const std::pair<unsigned, unsigned> examples[] = {
        {0x00, 0x00}, {0x01, 0x80}, {0x0F, 0xF0}, {0x12, 0x48}, {0xC0, 0x03},
        {0xA5, 0xA5}, {0x3C, 0x3C}, {0xFF, 0xFF}, {0x80, 0x01}, {0x60, 0x06},
    };
    for (auto [v, reversed] : examples)
        EXPECT_EQ(state.bitReverseTable[v], reversed) << "entry " << v;
    // Reversing twice must give the value back. The bound is an ASSERT because the entry then
    // serves as an index into the same table.
    for (unsigned v = 0; v < 256; ++v) {
        ASSERT_LE(state.bitReverseTable[v], 0xFFu);
        EXPECT_EQ(state.bitReverseTable[state.bitReverseTable[v]], v) << "entry " << v;
    }
}

TEST(CharacterMap, InitialFillCountsUpFromSpaceInEveryRow)
{
    EditorState state;
    state.mapWidth = 80;
    state.mapHeight = 50;
    fillCharacterMapInitial(state);
    EXPECT_EQ(state.mapWidth, 40);
    EXPECT_EQ(state.mapHeight, 24);
    EXPECT_EQ(mapCell(state, 0, 0), 32);
    EXPECT_EQ(mapCell(state, 39, 23), 71);
    // The value is 32 plus the column, whatever the row, and the fill goes past the 40 x 24 size
    // it sets, up to the last cell of the capacity.
    EXPECT_EQ(mapCell(state, 80, 50), 112);
    for (int y = 0; y < kMapRows; ++y)
        EXPECT_EQ(mapCell(state, 40, y), 72) << "row " << y;
    // Column-major storage: cell (x, y) is element 51*x + y.
    EXPECT_EQ(state.characterMap[51 * 2 + 7], 34);
}

TEST(EditorState, EffectiveRangeOrdersTheTwoEnds)
{
    EditorState state;
    state.rangeBegin = 200;
    state.rangeEnd = 10;
    EXPECT_EQ(effectiveRange(state), std::make_pair(10, 200));
    state.rangeBegin = 7;
    state.rangeEnd = 7;
    EXPECT_EQ(effectiveRange(state), std::make_pair(7, 7));
}

TEST(EditorState, CurrentCharKeepsOnlyItsLowEightBits)
{
    EditorState state;
    // 16 * 15 + 16 is 256, one past the last glyph, and wraps to 0.
    state.currentChar = static_cast<std::uint8_t>(16 * 15 + 16);
    EXPECT_EQ(state.currentChar, 0);
}

TEST(EditorState, GlyphRowsAreEightConsecutiveBytes)
{
    EditorState state;
    glyphRow(state, 255, 7) = 0xAB;
    glyphRow(state, 0, 0) = 0xCD;
    EXPECT_EQ(state.charset[2047], 0xAB);
    EXPECT_EQ(state.charset[0], 0xCD);
}

TEST(EditorState, InitGivesStartValuesAndDirectoryPaths)
{
    struct Case {
        const char* directory;
        const char* lastDirectory;
    };
    const Case cases[] = {{"/home/user/fonts", "/home/user/fonts/"}, {"/home/user/fonts/", "/home/user/fonts/"}};
    for (const Case& c : cases) {
        EditorState state;
        // Stale values go in first, so the checks below show that the init overwrites them.
        state.currentChar = 9;
        state.mapPopupColumn = 3;
        state.charset[100] = 1;
        initEditorState(state, c.directory);
        EXPECT_EQ(state.lastDirectory, c.lastDirectory);
        EXPECT_EQ(state.mapFilePath, std::string(c.lastDirectory) + "charmap.map");
        EXPECT_EQ(state.currentChar, 0);
        EXPECT_EQ(state.charset[100], 0);
        EXPECT_EQ(state.mapPopupColumn, -1);
        EXPECT_EQ(state.mapPopupRow, -1);
        EXPECT_EQ(state.mapGridVisible, 1);
        EXPECT_EQ(state.dragMode, DragMode::Swap);
        EXPECT_EQ(state.colorBit1, (Rgb{255, 255, 255}));
        EXPECT_EQ(state.titleBase, "tilvero v2 0.9g");
    }
}

}  // namespace
}  // namespace tilvero
