#include "core/charset_picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tilvero {

namespace {

// Draws one glyph with its top-left corner at (left, top): each glyph pixel a
// scale x scale square. Each glyph row is expanded once and copied down.
void drawGlyph(RgbImage& image, int left, int top, const std::uint8_t* glyph, int scale, const std::uint32_t colour[2])
{
    const int side = kGlyphPixels * scale;
    for (int r = 0; r < kGlyphPixels; ++r) {
        std::uint32_t* first = image.row(top + r * scale) + left;
        const unsigned bits = glyph[r];
        for (int x = 0; x < kGlyphPixels; ++x)
            std::fill_n(first + x * scale, scale, colour[(bits >> (7 - x)) & 1]);
        for (int s = 1; s < scale; ++s)
            std::memcpy(image.row(top + r * scale + s) + left, first, side * sizeof(std::uint32_t));
    }
}

}  // namespace

RgbImage drawCharsetSheet(const CharsetBuffer& charset, GlyphColours colours, int scale)
{
    scale = std::max(scale, 1);
    const int cell = kGlyphPixels * scale;
    RgbImage image(kSheetGlyphsPerSide * cell, kSheetGlyphsPerSide * cell);
    const std::uint32_t colour[2] = {packRgb(colours.bit0), packRgb(colours.bit1)};
    for (int n = 0; n < kGlyphCount; ++n)
        drawGlyph(image, cell * (n % kSheetGlyphsPerSide), cell * (n / kSheetGlyphsPerSide), &charset[8 * n], scale,
                  colour);
    return image;
}

RgbImage drawMapPicture(const CharsetBuffer& charset, std::span<const std::uint8_t> codes, int columns, int rows,
                        bool grid, GlyphColours colours, int scale)
{
    scale = std::max(scale, 1);
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    const int cell = kGlyphPixels * scale;
    RgbImage image(columns * cell, rows * cell, colours.bit0);
    const std::uint32_t colour[2] = {packRgb(colours.bit0), packRgb(colours.bit1)};
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * columns + x;
            const int code = at < codes.size() ? codes[at] : 0;
            drawGlyph(image, cell * x, cell * y, &charset[8 * code], scale, colour);
        }
    }
    if (!grid)
        return image;
    // The top edge has colorBit1 at even offsets, the left edge colorBit0;
    // the left edge is drawn last, so the corner is colorBit0.
    std::vector<std::uint32_t> top(static_cast<std::size_t>(cell));
    for (int s = 0; s < cell; ++s)
        top[s] = colour[s % 2 == 0 && s > 0 ? 1 : 0];
    for (int y = 0; y < rows; ++y) {
        std::uint32_t* line = image.row(cell * y);
        for (int x = 0; x < columns; ++x)
            std::memcpy(line + cell * x, top.data(), top.size() * sizeof(std::uint32_t));
        for (int s = 1; s < cell; ++s) {
            std::uint32_t* pixels = image.row(cell * y + s);
            for (int x = 0; x < columns; ++x)
                pixels[cell * x] = colour[s % 2];
        }
    }
    return image;
}

}  // namespace tilvero
