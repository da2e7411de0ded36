/*
 * Runs the glyph operations on an EditorState and checks the charset, the messages and the display
 * calls they leave behind. The fixture fills the charset with glyphs that all differ and keeps a
 * copy, so each test can say where a glyph came from; tests with several steps put the copy back
 * in between. A recording host stands in for the window, and its counters add up over a test
 * unless they are reset. The clipboard tests build on the same fixture and use the fake clipboard
 * inside that host, after registering the glyph format.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/charset_ops.h"
#include "tests/core/recording_host.h"

namespace tilvero {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A new fixture is made for each test, so state, host and counters start afresh.
class CharsetOps : public ::testing::Test {
protected:
    // Glyph 2, for example, is 2, 18, 19 and so on to 24. The lower rows repeat every 32 glyphs,
    // as 8 * 32 is 256, so it is the top row that tells glyph 0 from glyph 32.
    CharsetOps()
    {
        // Glyph g holds rows 8g+1 .. 8g+8 (mod 256) with g in the top row, so
        // every glyph differs from every other and none is empty.
        for (int g = 0; g < kGlyphCount; ++g)
            for (int r = 0; r < 8; ++r)
                glyphRow(state, g, r) = static_cast<std::uint8_t>(r == 0 ? g : 8 * g + r + 1);
        // Taken once the charset is filled; it is what originalGlyph() reads and what tests
        // restore.
        original = state.charset;
    }

    Bytes glyph(int g) const { return Bytes(state.charset.data() + 8 * g, state.charset.data() + 8 * g + 8); }
    Bytes originalGlyph(int g) const { return Bytes(original.data() + 8 * g, original.data() + 8 * g + 8); }
    // Empties a glyph and takes the charset as it then stands for the new original. Changes made
    // earlier in the test become part of that too.
    void clearGlyph(int g)
    {
        for (int r = 0; r < 8; ++r)
            glyphRow(state, g, r) = 0;
        original = state.charset;
    }

    EditorState state;
    testing::RecordingHost host;
    CharsetBuffer original{};
};

TEST_F(CharsetOps, EraseAllClearsEveryByteWhateverTheRange)
{
    // A short range, switched on, that would spare nearly all glyphs if erasing heeded it.
    state.rangeEnabled = true;
    state.rangeBegin = 3;
    state.rangeEnd = 4;
    eraseAllGlyphs(state, host);
    EXPECT_EQ(state.charset, CharsetBuffer{});
    EXPECT_EQ(host.refreshes, 1);
}

// Works out for every glyph, not just the copied ones, where it should have come from, so a write
// outside the target is caught as well.
TEST_F(CharsetOps, CopyRangeToCurrent)
{
    struct Case {
        int begin, end, current;
        bool checkBox;
        int firstSource, count;  // glyphs firstSource.. land at current..
    };
    // With the target below the source, 5..15 and 10..20 share glyphs. Glyph 10 must hold the old
    // 15, and glyph 15 the old 20, which fails if a source is overwritten before it is read.
    const Case cases[] = {
        {10, 20, 250, false, 10, 6},  // stops at 255: 16..20 go nowhere
        {10, 20, 5, false, 10, 11},   // overlapping, destination below the source
        {10, 20, 21, false, 10, 11},
        {20, 10, 21, false, 10, 11},  // ends in reverse order
        {10, 20, 21, true, 10, 11},   // the check box plays no part
        {0, 0, 255, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.begin << ".." << c.end << " to " << c.current);
        state.charset = original;
        state.rangeBegin = c.begin;
        state.rangeEnd = c.end;
        state.rangeEnabled = c.checkBox;
        state.currentChar = static_cast<std::uint8_t>(c.current);
        // Reset for each case, as one refresh is expected from every copy.
        host.refreshes = 0;
        copyRangeToCurrent(state, host);
        for (int g = 0; g < kGlyphCount; ++g) {
            const int offset = g - c.current;
            // For 10..20 onto 250, glyph 252 has offset 2 and comes from 12, while glyph 249 has
            // offset -1 and stays itself.
            const int source = (offset >= 0 && offset < c.count) ? c.firstSource + offset : g;
            ASSERT_EQ(glyph(g), originalGlyph(source)) << "glyph " << g;
        }
        EXPECT_EQ(host.refreshes, 1);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(state.currentChar, c.current);
    }
}

// The range counts with both its ends, and in either order: a current glyph anywhere in it gives a
// message and no copy.
TEST_F(CharsetOps, CopyRangeOntoItselfIsARangeError)
{
    struct Case {
        int begin, end, current;
    };
    // Both ends, the middle of a reversed range, a range of one glyph, and the whole charset,
    // where no current glyph can lie outside.
    const Case cases[] = {{10, 20, 10}, {10, 20, 20}, {20, 10, 15}, {7, 7, 7}, {0, 255, 128}};
    for (const Case& c : cases) {
        // A new host for each case, so its list holds just the one message.
        testing::FakeHost plain;
        state.rangeBegin = c.begin;
        state.rangeEnd = c.end;
        state.currentChar = static_cast<std::uint8_t>(c.current);
        copyRangeToCurrent(state, plain);
        EXPECT_EQ(plain.messages, (std::vector<testing::Message>{{"Tilvo", "Range Error!"}})) << c.current;
        EXPECT_EQ(plain.refreshes, 0);
        EXPECT_EQ(state.charset, original);
    }
}

TEST_F(CharsetOps, InsertAndDeleteAtBothEnds)
{
    // Everything moves up by one and the old glyph 255 drops out.
    insertGlyph(state, host);  // at 0
    EXPECT_EQ(glyph(0), Bytes(8, 0));
    for (int g = 1; g < kGlyphCount; ++g)
        ASSERT_EQ(glyph(g), originalGlyph(g - 1)) << g;

    state.charset = original;
    deleteGlyph(state, host);  // at 0
    // Stops at 254, since nothing follows glyph 255; that one is left blank.
    for (int g = 0; g < 255; ++g)
        ASSERT_EQ(glyph(g), originalGlyph(g + 1)) << g;
    EXPECT_EQ(glyph(255), Bytes(8, 0));

    // At the last glyph there is nothing to shift, so both operations come down to clearing it.
    for (auto op : {insertGlyph, deleteGlyph}) {
        state.charset = original;
        state.currentChar = 255;
        op(state, host);
        CharsetBuffer expected = original;
        // Byte 2040 is 8 * 255, the start of the last glyph.
        std::fill(expected.begin() + 2040, expected.end(), 0);
        EXPECT_EQ(state.charset, expected);
    }
    // One for each call: two at glyph 0 and two at glyph 255.
    EXPECT_EQ(host.refreshes, 4);
    EXPECT_EQ(state.currentChar, 255);
}

TEST_F(CharsetOps, InsertThenDeleteRestoresAllButTheLastGlyph)
{
    // 255 is not among them, because there the insert wipes the current glyph itself and the
    // delete cannot bring it back.
    for (int current : {0, 1, 100, 254}) {
        state.charset = original;
        state.currentChar = static_cast<std::uint8_t>(current);
        insertGlyph(state, host);
        EXPECT_EQ(glyph(current), Bytes(8, 0));
        deleteGlyph(state, host);
        CharsetBuffer expected = original;
        // The insert pushes the last glyph out, and the delete fills its place with zeros.
        std::fill(expected.begin() + 2040, expected.end(), 0);
        EXPECT_EQ(state.charset, expected) << current;
    }
}

TEST_F(CharsetOps, DropSwapsOrCopiesAsTheModeSaysAtTheDrop)
{
    // Source 3 onto column 5, row 2 (glyph 37).
    dropGlyph(state, host, 3, 5, 2);
    // Row 2, column 5 is 16 * 2 + 5 = 37. No mode has been set yet, so this also shows that
    // swapping is the default.
    EXPECT_EQ(glyph(37), originalGlyph(3));
    EXPECT_EQ(glyph(3), originalGlyph(37));
    EXPECT_EQ(host.refreshes, 1);

    state.charset = original;
    setDragMode(state, host, DragMode::Copy);
    dropGlyph(state, host, 3, 5, 2);
    EXPECT_EQ(glyph(37), originalGlyph(3));
    EXPECT_EQ(glyph(3), originalGlyph(3));
    EXPECT_EQ(host.refreshes, 2);

    // Swap with an empty glyph moves the emptiness too.
    clearGlyph(255);
    setDragMode(state, host, DragMode::Swap);
    // Column 15, row 15 is the last cell, glyph 255.
    dropGlyph(state, host, 0, 15, 15);
    EXPECT_EQ(glyph(0), Bytes(8, 0));
    EXPECT_EQ(glyph(255), originalGlyph(0));
    EXPECT_EQ(host.refreshes, 3);
}

TEST_F(CharsetOps, DropsThatDoNothing)
{
    struct Case {
        int source, column, row;
    };
    const Case cases[] = {
        {37, 5, 2},                   // onto its own cell
        {3, 16, 0}, {3, 0, 16},       // beyond the right or bottom edge
        {3, -1, 0}, {3, 0, -1},       // left of or above the grid
        {3, 20, -1},                  // 16*row+column lands on a valid index, the cell does not
        {300, 1, 1}, {-1, 1, 1},      // source outside the charset
        {3, INT_MAX, INT_MAX}, {3, INT_MIN, INT_MIN},
        {3, 3, 0x10000000},           // 16*row wraps to 0 in 32 bits
        {INT_MIN, INT_MAX, INT_MAX},
    };
    // Both modes, since each could do its own damage with a bad index.
    for (DragMode mode : {DragMode::Swap, DragMode::Copy}) {
        state.dragMode = mode;
        for (const Case& c : cases) {
            // The charset is not restored between drops: none of them may change it, so each
            // starts from the original.
            dropGlyph(state, host, c.source, c.column, c.row);
            EXPECT_EQ(state.charset, original) << c.source << " " << c.column << "," << c.row;
        }
    }
    // A drop that does nothing does not redraw either.
    EXPECT_EQ(host.refreshes, 0);
}

TEST_F(CharsetOps, SetDragModeUpdatesTheCheckMarks)
{
    setDragMode(state, host, DragMode::Copy);
    EXPECT_EQ(state.dragMode, DragMode::Copy);
    setDragMode(state, host, DragMode::Swap);
    EXPECT_EQ(state.dragMode, DragMode::Swap);
    // One update for each call, although the second only goes back to the mode at the start.
    EXPECT_EQ(host.dragModeShows, 2);
    EXPECT_EQ(state.charset, original);
    EXPECT_EQ(host.refreshes, 0);
}

TEST_F(CharsetOps, RangeEndsFollowTheCurrentGlyph)
{
    state.currentChar = 77;
    setRangeBeginToCurrent(state, host);
    EXPECT_EQ(state.rangeBegin, 77);
    // Each end is set by itself. The range 77..12 that results stays reversed and is not put in
    // order.
    EXPECT_EQ(state.rangeEnd, 0);
    state.currentChar = 12;
    setRangeEndToCurrent(state, host);
    EXPECT_EQ(state.rangeBegin, 77);
    EXPECT_EQ(state.rangeEnd, 12);
    // The order counts as well as the number: track bars first, then labels, for each end.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"trackbars", "labels", "trackbars", "labels"}));
    EXPECT_EQ(state.charset, original);
}

// Adds a registered format, which copying and pasting need before they do anything.
class GlyphClipboard : public CharsetOps {
protected:
    GlyphClipboard() { registerGlyphClipboardFormat(state, host); }

    testing::FakeClipboard& clipboard() { return host.clipboardFake; }
    // Read from the state each time, so it follows a later registration.
    std::uint32_t format() const { return state.glyphClipboardFormatId; }
    // Each successful open must have its close, or other programs would be locked out of the
    // clipboard.
    void expectBalanced()
    {
        EXPECT_FALSE(clipboard().isOpen);
        EXPECT_EQ(clipboard().opens, clipboard().closes);
    }
};

TEST_F(GlyphClipboard, RegistersTheFormatByName)
{
    EXPECT_NE(format(), 0u);
    EXPECT_EQ(clipboard().names.at("tilvero"), format());
}

TEST_F(GlyphClipboard, CopyThenPasteCarriesTheCurrentGlyph)
{
    // A block of some other format, which the copy must leave in place.
    const std::uint32_t otherFormat = 1;
    clipboard().blocks[otherFormat] = {1, 2, 3};
    clipboard().blocks[format()] = Bytes(8, 0xEE);  // an earlier glyph is replaced
    state.rangeEnabled = true;  // the range plays no part in either direction
    state.rangeBegin = 0;
    state.rangeEnd = 255;
    state.currentChar = 65;
    copyGlyphToClipboard(state, host);
    EXPECT_EQ(clipboard().blocks.at(format()), originalGlyph(65));
    EXPECT_EQ(clipboard().blocks.at(otherFormat), (Bytes{1, 2, 3}));
    EXPECT_EQ(host.refreshes, 0);

    state.currentChar = 200;
    pasteGlyphFromClipboard(state, host);
    CharsetBuffer expected = original;
    // Bytes 520 to 527 go to 1600 to 1607, and nothing else differs.
    std::copy(original.begin() + 8 * 65, original.begin() + 8 * 66, expected.begin() + 8 * 200);
    EXPECT_EQ(state.charset, expected);
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_TRUE(host.messages.empty());
    // One for the copy and one for the paste.
    EXPECT_EQ(clipboard().opens, 2);
    expectBalanced();
}

TEST_F(GlyphClipboard, BlockOfAnyOtherSizeIsIgnoredSilently)
{
    // Sizes on either side of the eight bytes of a glyph, with an empty block and two whole glyphs
    // among them.
    for (std::size_t size : {0, 1, 7, 9, 16}) {
        clipboard().blocks[format()] = Bytes(size, 0xAA);
        pasteGlyphFromClipboard(state, host);
        EXPECT_EQ(state.charset, original) << size;
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.refreshes, 0);
    expectBalanced();
}

TEST_F(GlyphClipboard, PasteWithoutDataSaysNoFormat)
{
    pasteGlyphFromClipboard(state, host);
    EXPECT_EQ(host.messages, (std::vector<testing::Message>{{"clipboard", "No format available"}}));
    EXPECT_EQ(state.charset, original);
    EXPECT_EQ(host.refreshes, 0);
    // The clipboard is opened to look for the glyph, and closed again although there was none.
    EXPECT_EQ(clipboard().opens, 1);
    expectBalanced();
}

TEST_F(GlyphClipboard, FailedRegistrationDisablesBothCommands)
{
    testing::FakeHost failing;
    failing.clipboardFake.registrationFails = true;
    // Uses the same state with another host, so the format registered by the fixture is
    // overwritten with 0.
    registerGlyphClipboardFormat(state, failing);
    EXPECT_EQ(format(), 0u);
    // A glyph waiting under 0, the value for no format: a command that used it as an ordinary
    // number would find this block.
    failing.clipboardFake.blocks[0] = originalGlyph(1);
    copyGlyphToClipboard(state, failing);
    pasteGlyphFromClipboard(state, failing);
    // One message from the copy and one from the paste.
    EXPECT_EQ(failing.messages, (std::vector<testing::Message>{{"clipboard", "No format available"},
                                                               {"clipboard", "No format available"}}));
    EXPECT_FALSE(clipboardHasGlyph(state, failing));
    // With no format the commands give up before they touch the clipboard.
    EXPECT_EQ(failing.clipboardFake.opens, 0);
    EXPECT_EQ(failing.clipboardFake.blocks.size(), 1u);
    EXPECT_EQ(state.charset, original);
}

TEST_F(GlyphClipboard, ClipboardThatCannotBeOpened)
{
    clipboard().openFails = true;
    copyGlyphToClipboard(state, host);
    EXPECT_EQ(host.messages, (std::vector<testing::Message>{{"clipboard", "clipboard error"}}));
    EXPECT_TRUE(clipboard().blocks.empty());

    // A good glyph is there, so only the failed open can keep the paste from working.
    clipboard().blocks[format()] = originalGlyph(9);
    pasteGlyphFromClipboard(state, host);
    EXPECT_EQ(host.messages.size(), 1u);  // paste stays silent
    EXPECT_EQ(state.charset, original);
    EXPECT_FALSE(clipboardHasGlyph(state, host));
    // What was never opened must not be closed.
    EXPECT_EQ(clipboard().closes, 0);
    EXPECT_EQ(host.refreshes, 0);
}

TEST_F(GlyphClipboard, HasGlyphAsksUnderTheFormatAndClosesAgain)
{
    // A glyph-sized block under the next number: the size alone must not make it count.
    clipboard().blocks[format() + 1] = Bytes(8, 1);
    EXPECT_FALSE(clipboardHasGlyph(state, host));
    copyGlyphToClipboard(state, host);
    EXPECT_TRUE(clipboardHasGlyph(state, host));
    // The two questions and the copy between them open it once each.
    EXPECT_EQ(clipboard().opens, 3);
    // Only the list of formats is asked for: another program's block may be huge.
    EXPECT_EQ(clipboard().formatQueries, 2);
    EXPECT_EQ(clipboard().dataReads, 0);
    expectBalanced();
}

}  // namespace
}  // namespace tilvero
