// The committed tables in files/charset_data.cpp against the font files in
// data/fonts/ and the edits scripts/gen-charsets documents. A failure means
// the generated file is stale or was edited by hand: run scripts/gen-charsets.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/charset_data.h"

namespace tilvero {
namespace {

using Rows = std::array<std::uint8_t, 8>;

// The path starts at the source directory given by the build, so the working directory does not
// matter. A missing file is recorded as a failure and yields an empty vector.
std::vector<std::uint8_t> readFont(const std::string& name)
{
    std::ifstream in(std::string(TILVERO_SOURCE_DIR) + "/data/fonts/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the table by reference to keep its length as a template argument, so tables of different
// sizes can share it. The caller must keep g within the table.
template <std::size_t N>
Rows glyphOf(const std::uint8_t (&table)[N], int g)
{
    Rows rows{};
    for (int r = 0; r < 8; ++r)
        rows[r] = table[8 * g + r];
    return rows;
}

// A font too short for glyph g gives eight zero rows instead of a read past its end.
Rows glyphOf(const std::vector<std::uint8_t>& font, int g)
{
    Rows rows{};
    if (font.size() >= static_cast<std::size_t>(8 * g + 8))
        for (int r = 0; r < 8; ++r)
            rows[r] = font[8 * g + r];
    return rows;
}

// Glyphs first..last of the table equal glyphs from..from+(last-first) of the font.
template <std::size_t N>
void expectGlyphsFrom(const std::uint8_t (&table)[N], int first, int last, const std::vector<std::uint8_t>& font, int from)
{
    // The offset lets the two numberings differ: with first 252 and from 240, table glyph 253 is
    // compared with font glyph 241.
    for (int g = first; g <= last; ++g)
        EXPECT_EQ(glyphOf(table, g), glyphOf(font, from + g - first)) << "glyph " << g;
}

TEST(CharsetData, UnchangedTablesAreTheirFontFiles)
{
    // The tables differ in length and become plain pointers here, so the size has to be stored
    // next to each.
    struct Case {
        const char* file;
        const std::uint8_t* table;
        std::size_t size;
    };
    const Case cases[] = {
        {"cp437-thin-8x8.bin", kCharsetIbmCga, sizeof kCharsetIbmCga},
        {"c64-upper.bin", kCharsetC64, sizeof kCharsetC64},
        {"atari-internal.bin", kCharsetAtariXl, sizeof kCharsetAtariXl},
        {"zx80.bin", kCharsetZx80, sizeof kCharsetZx80},
        {"jupiter-ace.bin", kCharsetJupiterAce, sizeof kCharsetJupiterAce},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> font = readFont(c.file);
        // Comparing whole vectors also catches a difference in length.
        EXPECT_EQ(std::vector<std::uint8_t>(c.table, c.table + c.size), font) << c.file;
    }
}

TEST(CharsetData, SpectrumIsEmptyLettersThenBlocks)
{
    EXPECT_EQ(sizeof kCharsetZxSpectrum, 144u * 8);
    for (int g = 0; g < 32; ++g)
        EXPECT_EQ(glyphOf(kCharsetZxSpectrum, g), Rows{}) << "glyph " << g;
    const std::vector<std::uint8_t> font = readFont("zx48k-rom-32-127.bin");
    // The font file begins at code 32 and holds 96 glyphs, so table glyph 65 is its glyph 33.
    ASSERT_EQ(font.size(), 96u * 8);
    expectGlyphsFrom(kCharsetZxSpectrum, 32, 127, font, 0);
    // 128..143 are checked against the quadrant bits in test_presets.cpp.
}

TEST(CharsetData, MicroshaIsItsRomButForTheBlockAt127)
{
    const std::vector<std::uint8_t> font = readFont("microsha.bin");
    ASSERT_EQ(font.size(), 128u * 8);
    // Stops at 126 because the table departs from the font at 127, whose rows are spelled out
    // below.
    expectGlyphsFrom(kCharsetMicrosha, 0, 126, font, 0);
    EXPECT_EQ(glyphOf(kCharsetMicrosha, 127), (Rows{0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x00}));
}

// Goes through the table in stretches, as its glyphs come from two fonts, some of them shifted,
// and a few are given here as literal rows.
TEST(CharsetData, Ibm866IsCp866WithCgaShapesAndItsOwnTopRow)
{
    const std::vector<std::uint8_t> cga = readFont("cp437-thin-8x8.bin");
    const std::vector<std::uint8_t> cp866 = readFont("cp866-8x8.bin");
    ASSERT_EQ(cga.size(), 2048u);
    ASSERT_EQ(cp866.size(), 2048u);

    expectGlyphsFrom(kCharsetIbm866, 0, 31, cga, 0);
    // The CGA shapes one column to the left, unless they already use column 0.
    for (int g = 32; g < 128; ++g) {
        // The letter A, glyph 65, shows the shift: its CGA rows 0x18, 0x24, 0x42 become 0x30,
        // 0x48, 0x84.
        Rows expected = glyphOf(cga, g);
        // Decided for the glyph as a whole. A single row using bit 7 would lose that pixel in the
        // shift, and moving just the other rows would distort the shape.
        bool usesColumn0 = false;
        for (std::uint8_t row : expected)
            usesColumn0 = usesColumn0 || (row & 0x80);
        if (!usesColumn0)
            for (std::uint8_t& row : expected)
                row = static_cast<std::uint8_t>(row << 1);
        EXPECT_EQ(glyphOf(kCharsetIbm866, g), expected) << "glyph " << g;
    }
    EXPECT_EQ(glyphOf(kCharsetIbm866, 92), glyphOf(cga, 92));  // the backslash already starts in column 0
    EXPECT_EQ(glyphOf(kCharsetIbm866, 128), (Rows{0x3E, 0x42, 0x82, 0x82, 0xFE, 0x82, 0x82, 0x00}));
    expectGlyphsFrom(kCharsetIbm866, 129, 239, cp866, 129);
    expectGlyphsFrom(kCharsetIbm866, 240, 251, cga, 240);
    // The two letters sit at 240 and 241 in the font but at 252 and 253 in the table, whose places
    // 240 to 251 are taken by CGA glyphs.
    expectGlyphsFrom(kCharsetIbm866, 252, 253, cp866, 240);  // Yo, yo
    expectGlyphsFrom(kCharsetIbm866, 254, 254, cp866, 254);  // filled square
    EXPECT_EQ(glyphOf(kCharsetIbm866, 255), (Rows{0x00, 0x00, 0x38, 0x08, 0x08, 0x38, 0x00, 0x00}));
}

}  // namespace
}  // namespace tilvero
