/*
 * Runs applyGlyphOp on a charset of 256 glyphs, 8 bytes each, and compares the bytes it leaves. A
 * test writes glyphs into the fixture's state, picks the target through currentChar or the enabled
 * range, applies operations and reads the glyphs back. The fake host counts refreshes: one is
 * expected per call, however many glyphs change and even when none do. Expected bytes come from
 * worked tables, from a pixel-by-pixel turn, or from sequences that must cancel out.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/glyph_ops.h"
#include "tests/support/fake_host.h"

namespace tilvero {
namespace {

using Rows = std::array<std::uint8_t, 8>;

// F has no symmetry, so a turn or flip in the wrong direction gives different bytes. The plus is
// its own image under both turns.
const Rows kF = {0x7E, 0x60, 0x60, 0x7C, 0x60, 0x60, 0x60, 0x00};
const Rows kPlus = {0x18, 0x18, 0x18, 0xFF, 0xFF, 0x18, 0x18, 0x18};

// GoogleTest builds a new fixture for each test, so state and host start afresh; within one test
// they carry over from case to case. The constructor fills the bit-reverse table before any
// operation runs.
class GlyphOps : public ::testing::Test {
protected:
    GlyphOps() { buildBitReverseTable(state); }

    void setGlyph(int g, const Rows& rows)
    {
        for (int r = 0; r < 8; ++r)
            glyphRow(state, g, r) = rows[r];
    }
    Rows glyph(int g) const
    {
        Rows rows{};
        for (int r = 0; r < 8; ++r)
            rows[r] = glyphRow(state, g, r);
        return rows;
    }
    // Every glyph a distinct, irregular pattern so a misplaced write shows.
    void fillDistinct()
    {
        // Row 0 of glyph g holds (51 * g + 5) mod 256; 51 is odd, so it differs for all 256
        // glyphs. Glyph 1 starts at i = 8: 296 + 11 + 5 = 312, stored as 56.
        for (int i = 0; i < kCharsetBytes; ++i)
            state.charset[i] = static_cast<std::uint8_t>(i * 37 + (i >> 3) * 11 + 5);
    }
    void apply(GlyphOp op) { applyGlyphOp(state, host, op); }

    EditorState state;
    testing::FakeHost host;
};

TEST_F(GlyphOps, WorkedExampleOnTheFGlyph)
{
    struct Case {
        GlyphOp op;
        Rows expected;
    };
    const Case cases[] = {
        {GlyphOp::Invert, {0x81, 0x9F, 0x9F, 0x83, 0x9F, 0x9F, 0x9F, 0xFF}},
        {GlyphOp::Clear, {0, 0, 0, 0, 0, 0, 0, 0}},
        {GlyphOp::FlipLeftRight, {0x7E, 0x06, 0x06, 0x3E, 0x06, 0x06, 0x06, 0x00}},
        {GlyphOp::ShiftLeft, {0xFC, 0xC0, 0xC0, 0xF8, 0xC0, 0xC0, 0xC0, 0x00}},
        {GlyphOp::ShiftRight, {0x3F, 0x30, 0x30, 0x3E, 0x30, 0x30, 0x30, 0x00}},
        {GlyphOp::ShiftUp, {0x60, 0x60, 0x7C, 0x60, 0x60, 0x60, 0x00, 0x7E}},
        {GlyphOp::ShiftDown, {0x00, 0x7E, 0x60, 0x60, 0x7C, 0x60, 0x60, 0x60}},
        {GlyphOp::FlipUpDown, {0x00, 0x60, 0x60, 0x60, 0x7C, 0x60, 0x60, 0x7E}},
        {GlyphOp::RotateClockwise, {0x00, 0x7F, 0x7F, 0x09, 0x09, 0x09, 0x01, 0x00}},
        {GlyphOp::RotateAnticlockwise, {0x00, 0x80, 0x90, 0x90, 0x90, 0xFE, 0xFE, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        state.currentChar = 65;
        setGlyph(65, kF);
        // The counter runs on through the cases, so each one is measured against its value just
        // before the call.
        const int before = host.refreshes;
        apply(c.op);
        EXPECT_EQ(glyph(65), c.expected);
        EXPECT_EQ(host.refreshes, before + 1);
    }
}

TEST_F(GlyphOps, EdgePixelsLandWhereTheyShould)
{
    struct Case {
        GlyphOp op;
        Rows before, after;
    };
    // Shifts wrap around the edge: 0x81 shifted left is 0x02 with the lost top bit back in bit 0,
    // giving 0x03. The rows a case leaves out are zero.
    const Case cases[] = {
        {GlyphOp::ShiftLeft, {0x81, 0x01, 0x80}, {0x03, 0x02, 0x01}},
        {GlyphOp::ShiftRight, {0x81, 0x01, 0x80}, {0xC0, 0x80, 0x40}},
        // Top-left corner: clockwise to the top-right, anticlockwise to the bottom-left.
        {GlyphOp::RotateClockwise, {0x80}, {0x01}},
        {GlyphOp::RotateClockwise, {0x01}, {0, 0, 0, 0, 0, 0, 0, 0x01}},
        {GlyphOp::RotateAnticlockwise, {0x80}, {0, 0, 0, 0, 0, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        setGlyph(0, c.before);
        apply(c.op);
        EXPECT_EQ(glyph(0), c.after) << static_cast<int>(c.op);
    }
}

// Reference turns pixel by pixel: (x, y) is bit 7-x of row y.
bool pixel(const Rows& rows, int x, int y) { return (rows[y] >> (7 - x)) & 1; }

Rows turnReference(const Rows& old, bool clockwise)
{
    Rows out{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Clockwise, target (x, y) comes from old (y, 7 - x). For F, the pixel at (1, 0) lands
            // at (7, 1), the lowest bit of the 0x7F in row 1.
            const bool on = clockwise ? pixel(old, y, 7 - x) : pixel(old, 7 - y, x);
            if (on)
                out[y] = static_cast<std::uint8_t>(out[y] | (0x80 >> x));
        }
    return out;
}

TEST_F(GlyphOps, TurnsMatchThePixelRuleWhateverTheScratchHeld)
{
    const Rows glyphs[] = {kF, kPlus, {0x80, 0, 0, 0, 0, 0, 0, 0}, {0x01, 0x02, 0x04, 0xF0, 0x3C, 0x00, 0xA5, 0x5A}};
    for (bool clockwise : {true, false}) {
        for (const Rows& g : glyphs) {
            // The scratch is filled with ones before every turn: if a turn merely set bits on top
            // of old content, leftover ones would show in the result.
            state.rotationScratch.fill(0xFF);
            setGlyph(0, g);
            apply(clockwise ? GlyphOp::RotateClockwise : GlyphOp::RotateAnticlockwise);
            EXPECT_EQ(glyph(0), turnReference(g, clockwise)) << (clockwise ? "clockwise" : "anticlockwise");
        }
    }
}

TEST_F(GlyphOps, SequencesThatGiveTheGlyphBack)
{
    struct Law {
        const char* name;
        std::vector<GlyphOp> ops;
    };
    // Eight shifts bring every row or bit back to its place because shifts wrap; four quarter
    // turns make a full circle. A shift that dropped pixels at an edge would fail here.
    const Law laws[] = {
        {"8 x ShiftLeft", std::vector<GlyphOp>(8, GlyphOp::ShiftLeft)},
        {"8 x ShiftRight", std::vector<GlyphOp>(8, GlyphOp::ShiftRight)},
        {"8 x ShiftUp", std::vector<GlyphOp>(8, GlyphOp::ShiftUp)},
        {"8 x ShiftDown", std::vector<GlyphOp>(8, GlyphOp::ShiftDown)},
        {"2 x FlipLeftRight", {GlyphOp::FlipLeftRight, GlyphOp::FlipLeftRight}},
        {"2 x FlipUpDown", {GlyphOp::FlipUpDown, GlyphOp::FlipUpDown}},
        {"2 x Invert", {GlyphOp::Invert, GlyphOp::Invert}},
        {"4 x RotateClockwise", std::vector<GlyphOp>(4, GlyphOp::RotateClockwise)},
        {"4 x RotateAnticlockwise", std::vector<GlyphOp>(4, GlyphOp::RotateAnticlockwise)},
        {"clockwise then anticlockwise", {GlyphOp::RotateClockwise, GlyphOp::RotateAnticlockwise}},
        {"anticlockwise then clockwise", {GlyphOp::RotateAnticlockwise, GlyphOp::RotateClockwise}},
        {"ShiftLeft then ShiftRight", {GlyphOp::ShiftLeft, GlyphOp::ShiftRight}},
        {"ShiftUp then ShiftDown", {GlyphOp::ShiftUp, GlyphOp::ShiftDown}},
    };
    const Rows glyphs[] = {kF, kPlus, {0x81, 0x42, 0x24, 0x18, 0x01, 0x80, 0xF0, 0x0F},
                           {0xDE, 0xAD, 0xBE, 0xEF, 0x12, 0x34, 0x56, 0x78}};
    for (const Law& law : laws) {
        for (const Rows& g : glyphs) {
            SCOPED_TRACE(law.name);
            state.currentChar = 200;
            setGlyph(200, g);
            for (GlyphOp op : law.ops)
                apply(op);
            EXPECT_EQ(glyph(200), g);
        }
    }
}

TEST_F(GlyphOps, PlusGlyphSurvivesBothTurns)
{
    for (GlyphOp op : {GlyphOp::RotateClockwise, GlyphOp::RotateAnticlockwise}) {
        setGlyph(0, kPlus);
        apply(op);
        EXPECT_EQ(glyph(0), kPlus);
    }
}

TEST_F(GlyphOps, EnabledRangeTransformsExactlyItsGlyphsWithOneRefresh)
{
    struct Case {
        int begin, end, current;
        int low, high;
    };
    // Both ends belong to the range: 200 and 10 select glyphs 10 to 200, 191 of them. In some
    // cases currentChar lies outside the range and its glyph must stay untouched.
    const Case cases[] = {
        {200, 10, 5, 10, 200},   // ends given in reverse order
        {10, 200, 5, 10, 200},
        {77, 77, 3, 77, 77},     // both ends equal: that glyph, wherever currentChar is
        {0, 255, 128, 0, 255},
        {254, 255, 0, 254, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.begin << ".." << c.end);
        fillDistinct();
        const CharsetBuffer before = state.charset;
        state.rangeEnabled = true;
        state.rangeBegin = c.begin;
        state.rangeEnd = c.end;
        state.currentChar = static_cast<std::uint8_t>(c.current);
        host.refreshes = 0;
        apply(GlyphOp::Invert);
        EXPECT_EQ(host.refreshes, 1);
        for (int i = 0; i < kCharsetBytes; ++i) {
            const int g = i / 8;
            const std::uint8_t want = (g >= c.low && g <= c.high) ? std::uint8_t(before[i] ^ 0xFF) : before[i];
            ASSERT_EQ(state.charset[i], want) << "glyph " << g << " row " << i % 8;
        }
    }
}

TEST_F(GlyphOps, DisabledRangeTouchesOnlyTheCurrentGlyph)
{
    fillDistinct();
    const CharsetBuffer before = state.charset;
    CharsetBuffer expected = before;
    // Row r takes row r - 1, and (r + 7) % 8 keeps the index from going negative: row 0 takes row
    // 7, byte 343 into byte 336.
    for (int r = 0; r < 8; ++r)
        expected[8 * 42 + r] = before[8 * 42 + (r + 7) % 8];
    state.rangeEnabled = false;
    state.rangeBegin = 0;
    state.rangeEnd = 255;
    state.currentChar = 42;
    apply(GlyphOp::ShiftDown);
    EXPECT_EQ(state.charset, expected);
}

TEST_F(GlyphOps, UnknownCodeChangesNothingAndRefreshesOnce)
{
    fillDistinct();
    const CharsetBuffer before = state.charset;
    // The range is enabled so that the no-change rule is tested on the range path, not just on a
    // single glyph.
    state.rangeEnabled = true;
    state.rangeEnd = 255;
    for (int code : {-1, 10, 1000}) {
        host.refreshes = 0;
        apply(static_cast<GlyphOp>(code));
        EXPECT_EQ(state.charset, before) << code;
        EXPECT_EQ(host.refreshes, 1) << code;
    }
}

TEST_F(GlyphOps, ClearOnAnEmptyGlyphStillRefreshes)
{
    // The refresh does not depend on whether any byte changed.
    apply(GlyphOp::Clear);
    EXPECT_EQ(glyph(0), Rows{});
    EXPECT_EQ(host.refreshes, 1);
}

}  // namespace
}  // namespace tilvero
