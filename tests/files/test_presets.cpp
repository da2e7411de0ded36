/*
 * Checks the built-in character sets and the generated hexadecimal one by loading them into an
 * editor state and looking at the resulting bytes, colours and refresh count. Each load starts
 * from a state filled with recognisable values, so anything overwritten by mistake shows up.
 * Expected glyphs are spelled out as eight row bytes, which makes the tests independent of the
 * tables being copied. Some tests load two sets in a row, because a short set leaves the end of
 * the previous one in place.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/editor_state.h"
#include "files/charset_data.h"
#include "files/presets.h"
#include "tests/support/fake_host.h"

namespace tilvero {
namespace {

using Rows = std::array<std::uint8_t, 8>;

// Gathers the rows into an array so that a glyph can be compared, and printed on failure, as a
// whole.
Rows glyphOf(const EditorState& state, int g)
{
    Rows rows{};
    for (int r = 0; r < 8; ++r)
        rows[r] = glyphRow(state, g, r);
    return rows;
}

// Steps by an odd number modulo 256, so 256 neighbouring bytes all differ: pattern(7) is 270,
// stored as 14. Tests call it again to work out what an untouched byte must still hold.
std::uint8_t pattern(int i) { return static_cast<std::uint8_t>(i * 37 + 11); }

// Everything a preset must not touch, set to values no preset produces.
EditorState preparedState()
{
    EditorState state;
    for (int i = 0; i < kCharsetBytes; ++i)
        state.charset[i] = pattern(i);
    state.currentChar = 200;
    state.cursorColumn = 8;
    state.cursorRow = 12;
    state.rangeEnabled = true;
    state.rangeBegin = 20;
    state.rangeEnd = 240;
    state.colorBit0 = {9, 8, 7};
    state.colorBit1 = {6, 5, 4};
    return state;
}

// An unknown name is recorded as a failure and answered with an empty preset, so the caller never
// dereferences null. That preset is static because a reference to it is returned.
const CharsetPreset& presetFor(std::string_view name)
{
    const CharsetPreset* preset = charsetPresetNamed(name);
    EXPECT_NE(preset, nullptr) << name;
    static const CharsetPreset none{};
    return preset ? *preset : none;
}

struct PresetCase {
    std::string name;
    int glyphs;  // copied from the source table
    // If set, an inverted copy follows directly after the copied glyphs, doubling the range
    // written.
    bool mirror;
    Rgb colorBit0;
    Rgb colorBit1;
    int atariScreenCodes;
    // Glyph numbers with their expected rows, including some from the inverted half.
    std::vector<std::pair<int, Rows>> samples;
};

// Where mirror is set, a sample past the copied glyphs is the complement of an earlier one: in
// zx80, with 64 glyphs, glyph 102 is glyph 38 inverted, so 0x3E turns into 0xC1. The c64 table
// brings its own inverted glyphs instead, which is why glyph 129 is the inverse of glyph 1 without
// mirror.
const PresetCase kPresetCases[] = {
    {"cga", 256, false, {0, 0, 0}, {255, 255, 255}, 0,
     {{65, {0x18, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00}}}},
    {"c64", 256, false, {46, 44, 155}, {112, 109, 235}, 0,
     {{1, {0x18, 0x3C, 0x66, 0x7E, 0x66, 0x66, 0x66, 0x00}},
      {129, {0xE7, 0xC3, 0x99, 0x81, 0x99, 0x99, 0x99, 0xFF}}}},
    {"atari", 128, true, {1, 78, 157}, {97, 174, 253}, 1,
     {{33, {0x00, 0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x00}},
      {161, {0xFF, 0xE7, 0xC3, 0x99, 0x99, 0x81, 0x99, 0xFF}},
      {128, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}},
    {"cp866", 256, false, {0, 0, 0}, {255, 255, 255}, 0,
     {{65, {0x30, 0x48, 0x84, 0x84, 0xFC, 0x84, 0x84, 0x00}},
      {128, {0x3E, 0x42, 0x82, 0x82, 0xFE, 0x82, 0x82, 0x00}}}},
    {"zx", 144, false, {203, 203, 203}, {0, 0, 0}, 0,
     {{65, {0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00}},
      {5, {0, 0, 0, 0, 0, 0, 0, 0}}}},
    {"zx80", 64, true, {255, 255, 255}, {0, 0, 0}, 0,
     {{38, {0x00, 0x3E, 0x41, 0x41, 0x7F, 0x41, 0x41, 0x00}},
      {64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {102, {0xFF, 0xC1, 0xBE, 0xBE, 0x80, 0xBE, 0xBE, 0xFF}}}},
    {"microsha", 128, true, {0, 0, 0}, {255, 255, 255}, 0,
     {{65, {0x04, 0x0A, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x00}},
      {97, {0x04, 0x0A, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x00}}}},
    {"ace", 128, true, {0, 0, 0}, {255, 255, 255}, 0,
     {{65, {0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00}}}},
};

// Divides the character set into three stretches: bytes copied from the table, their inverted copy
// if there is one, and the remainder, which must still hold the prepared pattern.
TEST(CharsetPreset, EachCommandWritesItsTableFromGlyphZeroAndKeepsTheRest)
{
    for (const PresetCase& c : kPresetCases) {
        SCOPED_TRACE(c.name);
        const CharsetPreset& preset = presetFor(c.name);
        EXPECT_EQ(preset.name, c.name);
        EXPECT_EQ(preset.length, 8 * c.glyphs);
        // Has to stop the test on a mismatch, because the copy check below indexes the source up
        // to this length.
        ASSERT_EQ(preset.source.size(), static_cast<std::size_t>(8 * c.glyphs));
        EXPECT_EQ(preset.mirror, c.mirror);

        EditorState state = preparedState();
        const EditorState before = state;
        testing::FakeHost host;
        loadCharsetPreset(state, host, preset);

        const int copied = 8 * c.glyphs;
        // For zx80 both counts are 512, so bytes from 1024 on must be untouched. For zx they are
        // 1152 and 0.
        const int mirrored = c.mirror ? copied : 0;
        for (int i = 0; i < copied; ++i)
            ASSERT_EQ(state.charset[i], preset.source[i]) << "byte " << i;
        // The ~ works on an int, so without the cast the inverse of 0x18 would be a negative
        // number and not 0xE7.
        for (int i = 0; i < mirrored; ++i)
            ASSERT_EQ(state.charset[copied + i], static_cast<std::uint8_t>(~state.charset[i])) << "byte " << copied + i;
        for (int i = copied + mirrored; i < kCharsetBytes; ++i)
            ASSERT_EQ(state.charset[i], pattern(i)) << "byte " << i;

        for (const auto& [g, rows] : c.samples)
            EXPECT_EQ(glyphOf(state, g), rows) << "glyph " << g;
        EXPECT_EQ(state.colorBit0, c.colorBit0);
        EXPECT_EQ(state.colorBit1, c.colorBit1);
        EXPECT_EQ(state.atariScreenCodes, c.atariScreenCodes);
        // One load must cause exactly one refresh and no separate map redraw.
        EXPECT_EQ(host.refreshes, 1);
        EXPECT_EQ(host.mapRedraws, 0);
        EXPECT_EQ(state.currentChar, before.currentChar);
        EXPECT_EQ(state.cursorColumn, before.cursorColumn);
        EXPECT_EQ(state.cursorRow, before.cursorRow);
        EXPECT_EQ(state.rangeEnabled, before.rangeEnabled);
        EXPECT_EQ(state.rangeBegin, before.rangeBegin);
        EXPECT_EQ(state.rangeEnd, before.rangeEnd);
        EXPECT_EQ(state.characterMap, before.characterMap);
    }
}

TEST(CharsetPreset, EightPresetsInCommandOrderAndNoOtherName)
{
    // Collected in the order the list returns them, so a reordering fails as much as a missing
    // name.
    std::vector<std::string_view> names;
    for (const CharsetPreset& preset : charsetPresets())
        names.push_back(preset.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"cga", "c64", "atari", "cp866", "zx", "zx80", "microsha", "ace"}));
    // The lookup must match exactly: neither case, a trailing space nor a descriptive title is
    // forgiven. The hex set is generated by its own function and has no preset.
    for (std::string_view name : {"", "CGA", "cga ", "hex", "IBM PC CGA"})
        EXPECT_EQ(charsetPresetNamed(name), nullptr) << name;
}

TEST(CharsetPreset, SpectrumAfter866KeepsTheUpper866Glyphs)
{
    EditorState state = preparedState();
    testing::FakeHost host;
    loadCharsetPreset(state, host, presetFor("cp866"));
    loadCharsetPreset(state, host, presetFor("zx"));
    // Starts at byte 1152, the first one behind the 144 glyphs of the second load. The colours, in
    // contrast, come from the second load alone.
    for (int i = 8 * 144; i < kCharsetBytes; ++i)
        ASSERT_EQ(state.charset[i], kCharsetIbm866[i]) << "byte " << i;
    EXPECT_EQ(glyphOf(state, 65), (Rows{0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00}));
    EXPECT_EQ(state.colorBit0, (Rgb{203, 203, 203}));
    EXPECT_EQ(state.colorBit1, (Rgb{0, 0, 0}));
    EXPECT_EQ(host.refreshes, 2);
}

// A glyph of solid 4x4 quadrants.
Rows quadrantGlyph(bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    // Bit 7 is the leftmost pixel, so the left half of a row is 0xF0 and the right half 0x0F.
    const auto half = [](bool left, bool right) {
        return static_cast<std::uint8_t>((left ? 0xF0 : 0) | (right ? 0x0F : 0));
    };
    const std::uint8_t top = half(topLeft, topRight);
    const std::uint8_t bottom = half(bottomLeft, bottomRight);
    return {top, top, top, top, bottom, bottom, bottom, bottom};
}

// Builds the expected shape from the bits of the glyph number instead of listing all glyphs. A
// masked bit such as k & 8 counts as true whenever it is not zero.
TEST(CharsetPreset, BlockGraphicsFollowTheQuadrantBits)
{
    EditorState state = preparedState();
    testing::FakeHost host;
    loadCharsetPreset(state, host, presetFor("zx"));
    // Spectrum: bit 0 top right, bit 1 top left, bit 2 bottom right, bit 3 bottom left.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(glyphOf(state, 128 + k), quadrantGlyph(k & 2, k & 1, k & 8, k & 4)) << "glyph " << 128 + k;
    // 9 is 8 + 1, so bottom left and top right are set. This literal value also guards against a
    // mistake in quadrantGlyph itself.
    EXPECT_EQ(glyphOf(state, 128 + 9), (Rows{0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0}));

    // Jupiter Ace: bit 0 top right, bit 1 top left, bit 2 bottom right; 8..31 repeat 0..7.
    loadCharsetPreset(state, host, presetFor("ace"));
    // Bits 3 and 4 are not consulted, which is what makes the shapes repeat: 21 is 16 + 4 + 1 and
    // looks like glyph 5, with both right quadrants set.
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(glyphOf(state, k), quadrantGlyph(k & 2, k & 1, false, k & 4)) << "glyph " << k;
    EXPECT_EQ(glyphOf(state, 21), (Rows{0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}));
    // Its mirrored half shows them inverted: 128 + 7 lacks only the bottom left quadrant.
    EXPECT_EQ(glyphOf(state, 135), (Rows{0x00, 0x00, 0x00, 0x00, 0xF0, 0xF0, 0xF0, 0xF0}));
}

TEST(CharsetPreset, MicroshaEndsInASolidBlock)
{
    EditorState state = preparedState();
    testing::FakeHost host;
    loadCharsetPreset(state, host, presetFor("microsha"));
    // Solid over the whole 6 x 7 letter cell, like its letters' pixel columns 2..7 and rows 0..6.
    EXPECT_EQ(glyphOf(state, 127), (Rows{0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x00}));
    // The inverse of glyph 127: 0x3F turns into 0xC0, and its empty bottom row becomes solid.
    EXPECT_EQ(glyphOf(state, 255), (Rows{0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xFF}));
}

// A few glyphs are compared in full, then all of them are checked by the way they are put
// together, so one wrong digit shape cannot hide behind a consistent layout.
TEST(HexCharset, EveryGlyphShowsItsCodeWhiteOnBlack)
{
    EditorState state = preparedState();
    testing::FakeHost host;
    generateHexCharset(state, host);

    EXPECT_EQ(glyphOf(state, 0x00), (Rows{0x00, 0xEE, 0xAA, 0xAA, 0xAA, 0xAA, 0xEE, 0x00}));
    EXPECT_EQ(glyphOf(state, 0x10), (Rows{0x00, 0x4E, 0x4A, 0x4A, 0x4A, 0x4A, 0x4E, 0x00}));
    // The high nibbles 4, A, E, A, A, A draw the A and the low nibbles E, 2, 2, 2, 2, 2 the 7.
    EXPECT_EQ(glyphOf(state, 0xA7), (Rows{0x00, 0x4E, 0xA2, 0xE2, 0xA2, 0xA2, 0xA2, 0x00}));
    EXPECT_EQ(glyphOf(state, 0xFF), (Rows{0x00, 0xEE, 0x88, 0xCC, 0x88, 0x88, 0x88, 0x00}));
    EXPECT_EQ(glyphOf(state, 0x3B), (Rows{0x00, 0xEE, 0x2A, 0xEC, 0x2A, 0x2A, 0xEE, 0x00}));
    EXPECT_EQ(glyphOf(state, 0xD1), (Rows{0x00, 0xC4, 0xA4, 0xA4, 0xA4, 0xA4, 0xC4, 0x00}));

    // The two digits never touch columns 3 and 7 or rows 0 and 7, and the
    // high digit of n is the low digit of n / 16 moved into columns 0..2.
    for (int n = 0; n < kGlyphCount; ++n) {
        const Rows rows = glyphOf(state, n);
        EXPECT_EQ(rows[0], 0) << "glyph " << n;
        EXPECT_EQ(rows[7], 0) << "glyph " << n;
        // Glyph n % 16 has the same low digit as n, and n / 16 is below 16, so that glyph carries
        // the high digit in its low place. For 0xA7 these are glyphs 7 and 10.
        const Rows low = glyphOf(state, n % 16);
        const Rows high = glyphOf(state, n / 16);
        for (int r = 0; r < 8; ++r) {
            // Mask 0x11 picks columns 3 and 7, the gaps after the two digits.
            EXPECT_EQ(rows[r] & 0x11, 0) << "glyph " << n << " row " << r;
            EXPECT_EQ(rows[r] & 0x0E, low[r] & 0x0E) << "glyph " << n << " row " << r;
            // Columns 0..2 are shifted four bits to lie under columns 4..6. In row 1 of glyph
            // 0xA7, 0x4E gives 0x40 and then 4, as in the low half of glyph 10.
            EXPECT_EQ((rows[r] & 0xE0) >> 4, high[r] & 0x0E) << "glyph " << n << " row " << r;
        }
    }

    EXPECT_EQ(state.colorBit0, (Rgb{0, 0, 0}));
    EXPECT_EQ(state.colorBit1, (Rgb{255, 255, 255}));
    EXPECT_EQ(host.refreshes, 1);
    // This and the two cursor values are those set by preparedState, so generating the set must
    // not move the selection.
    EXPECT_EQ(state.currentChar, 200);
    EXPECT_EQ(state.cursorColumn, 8);
    EXPECT_EQ(state.cursorRow, 12);
    EXPECT_EQ(state.atariScreenCodes, 0);
}

}  // namespace
}  // namespace tilvero
