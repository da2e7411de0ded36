// Pictures of a charset as the editor draws them: the 16 x 16 sheet of all
// glyphs (the overview picture at scale 2) and a text screen of glyph codes
// (the character map at scale 2), at any whole scale, in any view.
#pragma once

#include <cstdint>
#include <span>

#include "core/cell_colours.h"
#include "core/char_view.h"
#include "core/editor_state.h"
#include "core/rgb_image.h"

namespace tilvero {

struct GlyphColours {
    Rgb bit0{0, 0, 0};        // clear pixels
    Rgb bit1{255, 255, 255};  // set pixels
    friend bool operator==(const GlyphColours&, const GlyphColours&) = default;
};

inline constexpr int kSheetGlyphsPerSide = 16;
inline constexpr int kGlyphPixels = 8;

// 128*scale pixels square; glyph n in column n mod 16, row n div 16.
RgbImage drawCharsetSheetInView(const CharsetBuffer& charset, const ViewColours& colours, int scale);
RgbImage drawCharsetSheet(const CharsetBuffer& charset, GlyphColours colours, int scale);

// codes holds columns * rows glyph codes, row by row; the picture is
// 8*scale*columns x 8*scale*rows (rows twice as high in ANTIC 5). The grid
// dots each cell's top and left edge in colour 0 and the grid ink, over the
// glyphs.
RgbImage drawMapPictureInView(const CharsetBuffer& charset, std::span<const std::uint8_t> codes, int columns,
                              int rows, bool grid, const ViewColours& colours, int scale);
RgbImage drawMapPicture(const CharsetBuffer& charset, std::span<const std::uint8_t> codes, int columns, int rows,
                        bool grid, GlyphColours colours, int scale);

// The map with a colour a cell (colours, row by row as codes), as the
// machine shows it: each cell in its own look (cellLook), the grid dotting
// its top and left edge in the cell's colour 0 and its ink (the set pixels'
// colour, a multicolour cell's pair 11). c64Colours as cellLook takes them.
RgbImage drawColouredMapPicture(const CharsetBuffer& charset, std::span<const std::uint8_t> codes,
                                std::span<const std::uint8_t> colours, int columns, int rows, bool grid,
                                CellColourModel model, CharView view, std::span<const std::uint8_t> c64Colours,
                                int scale);

}  // namespace tilvero
