// The three machines' colour bytes, read as their manuals describe them.
#include <gtest/gtest.h>

#include <random>

#include "core/cell_colours.h"
#include "core/char_view.h"
#include "core/charset_picture.h"

namespace tilvero {
namespace {

constexpr std::uint8_t kC64Start[] = {6, 1, 2};

TEST(CellColours, EachMachineReadsItsByteAsItsManualSays)
{
    struct Case {
        CellColourModel model;
        CharView view;
        std::uint8_t colour;
        bool pairs;
        Rgb clear, set;  // colour 0 and the ink (colour 1, or pair 11's colour)
    };
    const Case cases[] = {
        // INK 0, PAPER 7: BASIC's own.
        {CellColourModel::Spectrum, CharView::HiRes, 0x38, false, {0xD7, 0xD7, 0xD7}, {0, 0, 0}},
        // BRIGHT: both colours at the bright level; bright black stays black.
        {CellColourModel::Spectrum, CharView::HiRes, 0x47, false, {0, 0, 0}, {0xFF, 0xFF, 0xFF}},
        // INK 2 (red), PAPER 1 (blue), FLASH: drawn in the first phase, not swapped.
        {CellColourModel::Spectrum, CharView::HiRes, 0x8A, false, {0, 0, 0xD7}, {0xD7, 0, 0}},
        // Yellow on blue; the blink bit leaves the colours alone.
        {CellColourModel::Pc, CharView::HiRes, 0x1E, false, {0, 0, 0xAA}, {0xFF, 0xFF, 0x55}},
        {CellColourModel::Pc, CharView::HiRes, 0x9E, false, {0, 0, 0xAA}, {0xFF, 0xFF, 0x55}},
        // Dark yellow is shown as brown.
        {CellColourModel::Pc, CharView::HiRes, 0x06, false, {0, 0, 0}, {0xAA, 0x55, 0x00}},
        // Light blue on the background $D021 (blue); the high nibble is not read.
        {CellColourModel::C64, CharView::HiRes, 0xFE, false, {0x35, 0x28, 0x79}, {0x6C, 0x5E, 0xB5}},
        // In the multicolour view 8..15 make a multicolour cell whose 11 is colour & 7 ...
        {CellColourModel::C64, CharView::C64Multicolour, 0x0D, true, {0x35, 0x28, 0x79}, {0x58, 0x8D, 0x43}},
        // ... and 0..7 a hi-res cell in that colour.
        {CellColourModel::C64, CharView::C64Multicolour, 0x05, false, {0x35, 0x28, 0x79}, {0x58, 0x8D, 0x43}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " colour " << int(c.colour));
        const CellLook look = cellLook(c.model, c.view, c.colour, kC64Start);
        EXPECT_EQ(look.pairs, c.pairs);
        EXPECT_EQ(look.colour[0], c.clear);
        EXPECT_EQ(look.colour[c.pairs ? 3 : 1], c.set);
    }
    const CellLook multi = cellLook(CellColourModel::C64, CharView::C64Multicolour, 0x0D, kC64Start);
    EXPECT_EQ(multi.colour[1], (Rgb{0xFF, 0xFF, 0xFF}));  // $D022 white
    EXPECT_EQ(multi.colour[2], (Rgb{0x68, 0x37, 0x2B}));  // $D023 red
}

TEST(CellColours, OnlyThreeMachinesKeepAColourACell)
{
    EXPECT_EQ(cellColourModelOf("c64"), CellColourModel::C64);
    EXPECT_EQ(cellColourModelOf("zx"), CellColourModel::Spectrum);
    EXPECT_EQ(cellColourModelOf("cga"), CellColourModel::Pc);
    EXPECT_EQ(cellColourModelOf("cp866"), CellColourModel::Pc);
    for (const char* none : {"atari", "zx80", "ace", "microsha", "hex", ""})
        EXPECT_EQ(cellColourModelOf(none), CellColourModel::None) << none;
    EXPECT_TRUE(cellColoursShowIn(CellColourModel::Spectrum, CharView::HiRes));
    EXPECT_FALSE(cellColoursShowIn(CellColourModel::Spectrum, CharView::C64Multicolour));
    EXPECT_TRUE(cellColoursShowIn(CellColourModel::C64, CharView::C64Multicolour));
    EXPECT_FALSE(cellColoursShowIn(CellColourModel::C64, CharView::Antic4));
    EXPECT_FALSE(cellColoursShowIn(CellColourModel::None, CharView::HiRes));
}

TEST(CellColours, EveryByteComesBackFromItsParts)
{
    for (CellColourModel model : {CellColourModel::C64, CellColourModel::Spectrum, CellColourModel::Pc})
        for (int v = 0; v < 256; ++v) {
            const auto colour = static_cast<std::uint8_t>(v);
            // The C64's colour RAM keeps four bits; the PC's background three.
            const std::uint8_t kept = model == CellColourModel::C64 ? colour & 15 : colour;
            EXPECT_EQ(cellColourOf(model, cellColourParts(model, colour)), kept) << int(model) << " " << v;
        }
    EXPECT_EQ(cellPalette(CellColourModel::Spectrum)[8], (Rgb{0, 0, 0}));  // black twice
    EXPECT_EQ(cellPalette(CellColourModel::Spectrum).size(), 16u);
}

// Pixel by pixel from the definitions: the cell's look, its glyph pixel's
// value (a bit, or the pair it lies in), and over it the grid's dots.
Rgb literalPixel(const CharsetBuffer& charset, const std::vector<std::uint8_t>& codes,
                 const std::vector<std::uint8_t>& colours, int columns, bool grid, CellColourModel model, CharView view,
                 int scale, int px, int py)
{
    const int side = 8 * scale, cx = px / side, cy = py / side, ox = px % side, oy = py % side;
    const std::size_t at = static_cast<std::size_t>(cy) * columns + cx;
    const CellLook look = cellLook(model, view, colours[at], kC64Start);
    const int ink = look.pairs ? 3 : 1;
    if (grid && oy == 0)
        return ox % 2 == 0 && ox > 0 ? look.colour[ink] : look.colour[0];
    if (grid && ox == 0)
        return oy % 2 ? look.colour[ink] : look.colour[0];
    const unsigned row = charset[8 * codes[at] + oy / scale];
    const int gx = ox / scale;
    const int value = look.pairs ? (row >> (6 - (gx & 6))) & 3 : (row >> (7 - gx)) & 1;
    return look.colour[value];
}

TEST(CellColours, TheColouredMapPictureIsTheLiteralOne)
{
    std::mt19937 random(28);
    for (const auto& [model, view] : {std::pair{CellColourModel::Spectrum, CharView::HiRes},
                                      std::pair{CellColourModel::Pc, CharView::HiRes},
                                      std::pair{CellColourModel::C64, CharView::HiRes},
                                      std::pair{CellColourModel::C64, CharView::C64Multicolour}})
        for (bool grid : {false, true})
            for (int scale : {1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << int(model) << " view " << int(view) << " grid " << grid << " scale " << scale);
                CharsetBuffer charset;
                for (auto& b : charset)
                    b = static_cast<std::uint8_t>(random());
                const int columns = 5, rows = 3;
                std::vector<std::uint8_t> codes(columns * rows), colours(columns * rows);
                for (auto& c : codes)
                    c = static_cast<std::uint8_t>(random());
                for (auto& c : colours)
                    c = static_cast<std::uint8_t>(random());
                const RgbImage picture =
                    drawColouredMapPicture(charset, codes, colours, columns, rows, grid, model, view, kC64Start, scale);
                ASSERT_EQ(picture.width(), columns * 8 * scale);
                ASSERT_EQ(picture.height(), rows * 8 * scale);
                int wrong = 0;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        wrong += picture.pixel(x, y) !=
                                 literalPixel(charset, codes, colours, columns, grid, model, view, scale, x, y);
                EXPECT_EQ(wrong, 0);
            }
}

}  // namespace
}  // namespace tilvero
