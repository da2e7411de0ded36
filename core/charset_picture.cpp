/*
 * Draws glyphs of a charset into RGB images: a square sheet of all of them, or a map of codes
 * coloured either as a whole or cell by cell. The drawing functions clamp their sizes, pack the
 * colours into 32-bit pixels and let drawGlyph fill one cell at a time. The GlyphColours variants
 * only build hi-res view colours and forward. Grid dots go over finished glyphs, so within a cell
 * they must come after drawGlyph.
 */
#include "core/charset_picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tilvero {

namespace {

// View colours already in the image's pixel format, so the inner drawing loop only indexes and
// never converts.
struct Packed {
    std::uint32_t colour[5];
};

Packed pack(const ViewColours& colours)
{
    Packed p{};
    for (int i = 0; i < 5; ++i)
        p.colour[i] = packRgb(colours.colour[i]);
    return p;
}

// Draws one glyph with its top-left corner at (left, top): each glyph pixel a
// scale x (scale * rowRepeat) block in the colour of its value, where `code`
// is the map code shown (colour 4 of the Atari). Each glyph row is expanded
// once and copied down.
void drawGlyph(RgbImage& image, int left, int top, const std::uint8_t* glyph, int scale, const CharViewInfo& view,
               const Packed& colours, int code)
{
    // With scale 2 and mapRowRepeat 2 a glyph pixel is 2 wide and 4 high, so the glyph covers 16 x
    // 32 image pixels.
    const int side = kGlyphPixels * scale, height = scale * view.mapRowRepeat;
    for (int r = 0; r < kGlyphPixels; ++r) {
        // Nothing is clipped here: the caller must size the image so that the whole glyph fits at
        // (left, top).
        std::uint32_t* first = image.row(top + r * height) + left;
        const unsigned bits = glyph[r];
        for (int x = 0; x < kGlyphPixels; ++x)
            std::fill_n(first + x * scale, scale,
                        colours.colour[mapColourIndex(view, pixelValue(view.view, bits, x), code)]);
        // Starts at 1 because row 0 is the source; only this glyph's width is copied, leaving
        // neighbours in the same image rows alone.
        for (int s = 1; s < height; ++s)
            std::memcpy(image.row(top + r * height + s) + left, first, side * sizeof(std::uint32_t));
    }
}

}  // namespace

RgbImage drawCharsetSheetInView(const CharsetBuffer& charset, const ViewColours& colours, int scale)
{
    scale = std::max(scale, 1);
    const int cell = kGlyphPixels * scale;
    RgbImage image(kSheetGlyphsPerSide * cell, kSheetGlyphsPerSide * cell);
    // The sheet shows glyphs, not map codes: single height, no colour 4.
    CharViewInfo view = charViewInfo(colours.view);
    view.mapRowRepeat = 1;
    view.colour4ForHighCodes = false;
    const Packed packed = pack(colours);
    // Glyph 35 lands in column 3, row 2, from bytes 280 to 287; at scale 2 its corner is (48, 32).
    for (int n = 0; n < kGlyphCount; ++n)
        drawGlyph(image, cell * (n % kSheetGlyphsPerSide), cell * (n / kSheetGlyphsPerSide), &charset[8 * n], scale,
                  view, packed, n);
    return image;
}

RgbImage drawCharsetSheet(const CharsetBuffer& charset, GlyphColours colours, int scale)
{
    return drawCharsetSheetInView(charset, hiResColours(colours.bit0, colours.bit1), scale);
}

RgbImage drawMapPictureInView(const CharsetBuffer& charset, std::span<const std::uint8_t> codes, int columns,
                              int rows, bool grid, const ViewColours& colours, int scale)
{
    scale = std::max(scale, 1);
    // Negative counts become 0, which gives an empty picture and keeps the unsigned index below
    // from wrapping.
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    const CharViewInfo& view = charViewInfo(colours.view);
    const int cell = kGlyphPixels * scale, cellHeight = cell * view.mapRowRepeat;
    RgbImage image(columns * cell, rows * cellHeight, colours.colour[0]);
    const Packed packed = pack(colours);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * columns + x;
            // A code list that is too short is padded with code 0, so those cells show glyph 0
            // rather than staying blank.
            const int code = at < codes.size() ? codes[at] : 0;
            // The mask picks only the glyph; the unmasked code is still passed on, since the
            // colour of a pixel can depend on it.
            drawGlyph(image, cell * x, cellHeight * y, &charset[8 * (code & view.mapGlyphMask)], scale, view, packed,
                      code);
        }
    }
    if (!grid)
        return image;
    // The top edge has the ink at even offsets, the left edge colour 0; the
    // left edge is drawn last, so the corner is colour 0.
    const std::uint32_t dot[2] = {packed.colour[0], packed.colour[gridInkIndex(colours.view)]};
    std::vector<std::uint32_t> top(static_cast<std::size_t>(cell));
    // Offset 0 stays colour 0 here because the left edge loop starts at 1 and never writes the
    // corner. At scale 1 the ink falls on offsets 2, 4 and 6.
    for (int s = 0; s < cell; ++s)
        top[s] = dot[s % 2 == 0 && s > 0 ? 1 : 0];
    for (int y = 0; y < rows; ++y) {
        std::uint32_t* line = image.row(cellHeight * y);
        for (int x = 0; x < columns; ++x)
            std::memcpy(line + cell * x, top.data(), top.size() * sizeof(std::uint32_t));
        // Ink is on odd rows; as cellHeight is even, the dots keep alternating from one cell down
        // into the next.
        for (int s = 1; s < cellHeight; ++s) {
            std::uint32_t* pixels = image.row(cellHeight * y + s);
            for (int x = 0; x < columns; ++x)
                pixels[cell * x] = dot[s % 2];
        }
    }
    return image;
}

RgbImage drawMapPicture(const CharsetBuffer& charset, std::span<const std::uint8_t> codes, int columns, int rows,
                        bool grid, GlyphColours colours, int scale)
{
    return drawMapPictureInView(charset, codes, columns, rows, grid, hiResColours(colours.bit0, colours.bit1), scale);
}

RgbImage drawColouredMapPicture(const CharsetBuffer& charset, std::span<const std::uint8_t> codes,
                                std::span<const std::uint8_t> colours, int columns, int rows, bool grid,
                                CellColourModel model, CharView view, std::span<const std::uint8_t> c64Colours,
                                int scale)
{
    scale = std::max(scale, 1);
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    const int cell = kGlyphPixels * scale;
    // Height allows one cell per map row, so the views chosen below must have a mapRowRepeat of 1.
    RgbImage image(columns * cell, rows * cell);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * columns + x;
            const int code = at < codes.size() ? codes[at] : 0;
            // Colours are bounds-checked separately from codes, so either list may be short; a
            // missing colour becomes kStartCellColour.
            const CellLook look = cellLook(model, view, at < colours.size() ? colours[at] : kStartCellColour, c64Colours);
            ViewColours cellColours;
            // The view is chosen per cell from its look, so hi-res and multicolour cells can share
            // a picture.
            cellColours.view = look.pairs ? CharView::C64Multicolour : CharView::HiRes;
            std::copy(look.colour.begin(), look.colour.end(), cellColours.colour.begin());
            const Packed packed = pack(cellColours);
            const CharViewInfo& info = charViewInfo(cellColours.view);
            drawGlyph(image, cell * x, cell * y, &charset[8 * code], scale, info, packed, code);
            if (!grid)
                continue;
            // Colours differ by cell, so the grid is drawn inside the loop; later glyphs stay in
            // their own squares and cannot overwrite it.
            const std::uint32_t dot[2] = {packed.colour[0], packed.colour[gridInkIndex(cellColours.view)]};
            std::uint32_t* top = image.row(cell * y) + cell * x;
            for (int s = 0; s < cell; ++s)
                top[s] = dot[s % 2 == 0 && s > 0 ? 1 : 0];
            for (int s = 1; s < cell; ++s)
                image.row(cell * y + s)[cell * x] = dot[s % 2];
        }
    return image;
}

}  // namespace tilvero
