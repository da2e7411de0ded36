// The undo history on its own: exact bytes back and forth over the charset
// and every byte of every map cell, the redo steps dropped by a new step,
// what a step costs, and the bound on its memory.
#include <gtest/gtest.h>

#include <random>

#include "core/history.h"
#include "tests/support/editor_data.h"

namespace tilvero {
namespace {

using Data = testing::EditorData;
using testing::dataOf;

class HistoryTest : public ::testing::Test {
protected:
    HistoryTest()
    {
        for (int i = 0; i < kCharsetBytes; ++i)
            state.charset[i] = static_cast<std::uint8_t>(i * 7);
        for (int i = 0; i < kMapCells; ++i)
            state.characterMap[i] = i % 256;
    }
    // Changes the state with edit and records it as one step.
    template <class Edit>
    bool step(Edit edit)
    {
        DataSnapshot before;
        before.take(state);
        edit(state);
        return history.record(before, state);
    }

    EditorState state;
    History history;
};

TEST_F(HistoryTest, UndoAndRedoGiveBackTheExactBytesOfEveryPlane)
{
    // Each edit touches another part of the data row: glyph bytes at both
    // ends, cells at both ends of the capacity, and all four bytes of a cell
    // (values no glyph code has, so a lost plane shows).
    struct Case {
        const char* what;
        void (*edit)(EditorState&);
        bool glyphs, map, colours;
    };
    const Case cases[] = {
        {"first and last glyph byte", [](EditorState& s) { s.charset[0] ^= 0x80; s.charset[2047] ^= 0x01; }, true, false, false},
        {"whole charset", [](EditorState& s) { for (auto& b : s.charset) b = static_cast<std::uint8_t>(~b); }, true, false, false},
        {"first and last cell", [](EditorState& s) { s.characterMap[0] = 200; s.characterMap[kMapCells - 1] = 1; }, false, true, false},
        {"every byte of cells", [](EditorState& s) {
             s.characterMap[5] = -1;
             s.characterMap[kMapCells - 2] = 0x7F00FF01;
             s.characterMap[1000] = INT32_MIN;
         }, false, true, false},
        {"glyphs and cells", [](EditorState& s) { s.charset[100] = 0; s.characterMap[2000] = 77; }, true, true, false},
        // A built-in charset: glyphs and both colours, the run of changed
        // bytes reaching from the last cell's top byte into the colours.
        {"glyphs, last cell and colours", [](EditorState& s) {
             s.charset[7] = 0x3C;
             s.characterMap[kMapCells - 1] = -1;
             s.colorBit0 = {0x40, 0x31, 0x8D};
             s.colorBit1 = {0x00, 0x00, 0xFF};
         }, true, true, true},
        {"one colour byte", [](EditorState& s) { s.colorBit1.b = 0x7F; }, false, false, true},
        // The cells' colour plane, at both of its ends and beside a cell's code.
        {"cell colours", [](EditorState& s) { s.cellColours[0] = 0x8F; s.cellColours[kMapCells - 1] = 0; }, false, true, false},
        {"a cell and its colour, and a colour", [](EditorState& s) {
             s.characterMap[kMapCells - 1] = 3;
             s.cellColours[kMapCells - 1] = 0x47;
             s.colorBit0.r = 1;
         }, false, true, true},
    };
    for (const Case& c : cases) {
        history.clear();
        const Data before = dataOf(state);
        ASSERT_TRUE(step(c.edit)) << c.what;
        const Data after = dataOf(state);
        ASSERT_NE(before, after) << c.what;

        const DataChange undone = history.undo(state);
        EXPECT_EQ(dataOf(state), before) << c.what;
        EXPECT_EQ(undone.glyphs, c.glyphs) << c.what;
        EXPECT_EQ(undone.map, c.map) << c.what;
        EXPECT_EQ(undone.colours, c.colours) << c.what;
        const DataChange redone = history.redo(state);
        EXPECT_EQ(dataOf(state), after) << c.what;
        EXPECT_EQ(redone.glyphs, c.glyphs) << c.what;
        EXPECT_EQ(redone.map, c.map) << c.what;
        EXPECT_EQ(redone.colours, c.colours) << c.what;
    }
}

TEST_F(HistoryTest, TheMapSizeRidesAlongWithAStepThatChangesData)
{
    // A new size alone is no step.
    EXPECT_FALSE(step([](EditorState& s) { s.mapWidth = 80; s.mapHeight = 50; }));
    EXPECT_EQ(history.undoSteps(), 0u);
    // A step that changes cells and the size (an imported picture) gives both back.
    ASSERT_TRUE(step([](EditorState& s) { s.characterMap[3] = 9; s.mapWidth = 40; s.mapHeight = 25; }));
    // A size chosen afterwards is overruled by the undo.
    state.mapWidth = 32;
    DataChange c = history.undo(state);
    EXPECT_TRUE(c.mapSize);
    EXPECT_EQ(state.mapWidth, 80);
    EXPECT_EQ(state.mapHeight, 50);
    EXPECT_EQ(state.characterMap[3], 3);
    c = history.redo(state);
    EXPECT_TRUE(c.mapSize && c.map);
    EXPECT_EQ(state.mapWidth, 40);
    EXPECT_EQ(state.mapHeight, 25);
    // The size comes back whole, never one word of it over a size chosen
    // since: this step changes the height alone.
    ASSERT_TRUE(step([](EditorState& s) { s.characterMap[4] = 1; s.mapHeight = 30; }));
    state.mapWidth = 64;
    history.undo(state);
    EXPECT_EQ(std::make_pair(state.mapWidth, state.mapHeight), std::make_pair(40, 25));
    state.mapWidth = 32;
    state.mapHeight = 24;
    history.redo(state);
    EXPECT_EQ(std::make_pair(state.mapWidth, state.mapHeight), std::make_pair(40, 30));
    // A step that keeps the size leaves it as it is now.
    ASSERT_TRUE(step([](EditorState& s) { s.charset[0] ^= 1; }));
    state.mapWidth = 64;
    EXPECT_FALSE(history.undo(state).mapSize);
    EXPECT_EQ(state.mapWidth, 64);
}

TEST_F(HistoryTest, TheMachineRidesAlongWithAStepThatChangesData)
{
    EXPECT_FALSE(step([](EditorState& s) { s.textMachine = 5; }));
    // A built-in charset: glyphs, colours and the machine, next to a size change
    // so that one run of changed bytes reaches from the size into the machine.
    ASSERT_TRUE(step([](EditorState& s) {
        s.charset[9] ^= 0xFF;
        s.colorBit0.r = 1;
        s.mapHeight = 30;
        s.textMachine = 7;
    }));
    state.textMachine = 2;  // chosen since: overruled by the undo
    DataChange c = history.undo(state);
    EXPECT_TRUE(c.machine && c.mapSize && c.glyphs && c.colours);
    EXPECT_EQ(state.textMachine, 5);
    EXPECT_EQ(state.mapHeight, 24);
    c = history.redo(state);
    EXPECT_TRUE(c.machine);
    EXPECT_EQ(state.textMachine, 7);
    EXPECT_EQ(state.mapHeight, 30);
    // A step that keeps the machine leaves the one chosen since.
    ASSERT_TRUE(step([](EditorState& s) { s.charset[0] ^= 1; }));
    state.textMachine = 3;
    EXPECT_FALSE(history.undo(state).machine);
    EXPECT_EQ(state.textMachine, 3);
}

TEST_F(HistoryTest, TheC64SharedColoursRideAlongWithAStepThatChangesData)
{
    EXPECT_FALSE(step([](EditorState& s) { s.c64Colours[0] = 9; }));
    // A picture in colour: cells, their colours, the machine and the
    // shared colours in one run of changed bytes; the fourth stays.
    ASSERT_TRUE(step([](EditorState& s) {
        s.cellColours[kMapCells - 1] = 0x21;
        s.textMachine = 1;
        s.c64Colours = {0, 11, 12, 3};
    }));
    state.c64Colours = {5, 5, 5, 5};  // chosen since: overruled by the undo, but for the fourth
    DataChange c = history.undo(state);
    EXPECT_TRUE(c.colours && c.map && c.machine);
    EXPECT_EQ(state.c64Colours, (std::array<std::uint8_t, 4>{9, 1, 2, 5}));
    history.redo(state);
    EXPECT_EQ(state.c64Colours, (std::array<std::uint8_t, 4>{0, 11, 12, 5}));
    ASSERT_TRUE(step([](EditorState& s) { s.charset[0] ^= 1; }));
    state.c64Colours[1] = 4;
    EXPECT_FALSE(history.undo(state).colours);
    EXPECT_EQ(state.c64Colours[1], 4);
}

TEST_F(HistoryTest, NothingChangedRecordsNothingAndEmptyUndoDoesNothing)
{
    EXPECT_FALSE(step([](EditorState&) {}));
    EXPECT_FALSE(step([](EditorState& s) { s.charset[3] = s.charset[3]; s.currentChar = 9; s.mapWidth = 80; }));
    EXPECT_EQ(history.undoSteps(), 0u);
    const Data before = dataOf(state);
    EXPECT_FALSE(history.undo(state).any());
    EXPECT_FALSE(history.redo(state).any());
    EXPECT_EQ(dataOf(state), before);
}

TEST_F(HistoryTest, StepsUndoInTurnAndANewStepDropsTheRedoSteps)
{
    std::vector<Data> states{dataOf(state)};
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(step([i](EditorState& s) { s.charset[i] = 0xEE; s.characterMap[i * 100] = 255 - i; }));
        states.push_back(dataOf(state));
    }
    for (int i = 4; i >= 2; --i) {
        history.undo(state);
        EXPECT_EQ(dataOf(state), states[i]);
    }
    EXPECT_EQ(history.undoSteps(), 2u);
    EXPECT_EQ(history.redoSteps(), 3u);
    history.redo(state);
    EXPECT_EQ(dataOf(state), states[3]);

    ASSERT_TRUE(step([](EditorState& s) { s.charset[2040] = 1; }));
    const Data branch = dataOf(state);
    EXPECT_EQ(history.redoSteps(), 0u);
    EXPECT_FALSE(history.redo(state).any());
    EXPECT_EQ(dataOf(state), branch);
    history.undo(state);
    EXPECT_EQ(dataOf(state), states[3]);
    while (history.undoSteps() > 0)
        history.undo(state);
    EXPECT_EQ(dataOf(state), states[0]);
    while (history.redoSteps() > 0)
        history.redo(state);
    EXPECT_EQ(dataOf(state), branch);
}

TEST_F(HistoryTest, AHundredThousandOnePixelStepsAreKeptInLittleMemory)
{
    const Data start = dataOf(state);
    constexpr int kSteps = 100000;
    for (int i = 0; i < kSteps; ++i)
        ASSERT_TRUE(step([i](EditorState& s) { s.charset[(i * 13) % kCharsetBytes] ^= static_cast<std::uint8_t>(1 << (i % 8)); }));
    EXPECT_EQ(history.undoSteps(), std::size_t(kSteps));
    // Tens of bytes a step, where a copy of the data would take 18 KB.
    EXPECT_LE(history.memoryBytes(), std::size_t(kSteps) * 16 + (64 << 10));
    while (history.undoSteps() > 0)
        history.undo(state);
    EXPECT_EQ(dataOf(state), start);
}

TEST_F(HistoryTest, AThousandFullCharsetStepsAreKept)
{
    std::vector<CharsetBuffer> charsets{state.charset};
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(step([](EditorState& s) { for (auto& b : s.charset) b = static_cast<std::uint8_t>(b * 5 + 1); }));
        charsets.push_back(state.charset);
    }
    EXPECT_EQ(history.undoSteps(), 1000u);
    EXPECT_LE(history.memoryBytes(), history.limitBytes());
    for (int i = 999; i >= 0; i -= 111) {
        while (history.undoSteps() > std::size_t(i))
            history.undo(state);
        EXPECT_EQ(state.charset, charsets[i]) << i;
    }
}

TEST(HistoryBound, OldestStepsGoFirstAndMemoryStaysWithinTheLimit)
{
    // The default 32 MB, filled with the largest steps there are: every
    // glyph byte and every byte of every cell changed.
    EditorState state;
    History history;
    std::mt19937 random(7);
    std::vector<Data> states{dataOf(state)};
    for (int i = 0; i < 1200; ++i) {
        DataSnapshot before;
        before.take(state);
        for (auto& b : state.charset)
            b = static_cast<std::uint8_t>(random() | 1) ^ b;
        for (auto& c : state.characterMap)
            c ^= static_cast<std::int32_t>(random() | 0x01010101);
        ASSERT_TRUE(history.record(before, state));
        ASSERT_LE(history.memoryBytes(), History::kDefaultLimitBytes) << "step " << i;
        states.push_back(dataOf(state));
    }
    const std::size_t kept = history.undoSteps();
    EXPECT_LT(kept, 1200u);
    EXPECT_GT(kept, 850u);  // about 37 KB a step in 32 MB
    // What remains is the newest steps, all of them exact.
    for (std::size_t back = 1; back <= kept; ++back) {
        history.undo(state);
        if (back % 97 == 0 || back == kept) {
            ASSERT_EQ(dataOf(state), states[1200 - back]) << back;
        }
    }
    EXPECT_FALSE(history.undo(state).any());
    EXPECT_EQ(dataOf(state), states[1200 - kept]);
}

TEST(HistoryBound, ASmallLimitKeepsTheNewestStepUndoable)
{
    EditorState state;
    History history(600 << 10);
    for (int i = 0; i < 200; ++i) {
        DataSnapshot before;
        before.take(state);
        for (auto& b : state.charset)
            b = static_cast<std::uint8_t>(b + 1);
        ASSERT_TRUE(history.record(before, state));
        EXPECT_LE(history.memoryBytes(), std::size_t(600) << 10);
    }
    EXPECT_GE(history.undoSteps(), 1u);
    EXPECT_LT(history.undoSteps(), 200u);
    const std::uint8_t last = state.charset[0];
    history.undo(state);
    EXPECT_EQ(state.charset[0], static_cast<std::uint8_t>(last - 1));
}

}  // namespace
}  // namespace tilvero
