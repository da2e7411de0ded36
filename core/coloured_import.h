// A screen drawn in colour turned into glyphs, codes and a colour byte a cell
// as a machine keeps them (core/cell_colours.h). Each colour of the picture
// becomes an entry of the machine's palette; the colours the C64 shares
// across the screen are chosen; every cell gets its two colours (in the
// C64's multicolour view a cell of $D021, $D022, $D023 and one of its own)
// and the glyph bits that draw it; the glyphs are then imported exactly,
// fitted or matched as a two-colour picture's are. Plain data in and out:
// both programs read their pictures into it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/cell_colours.h"
#include "core/picture_import.h"
#include "core/screen.h"

namespace tilvero {

// How far a picture colour may lie from the palette entry it is read as:
// the distance in RGB (the root of the summed squares of the red, green and
// blue differences, each 0..255). 80 takes the other published palettes of
// the three machines onto their entries; 0 takes exact colours only.
inline constexpr int kDefaultPaletteTolerance = 80;
// Past every distance: black to white is 441.7.
inline constexpr int kMaxPaletteTolerance = 442;

// A colour farther than the tolerance from every entry of the palette.
struct OffPaletteColour : PictureError {
    using PictureError::PictureError;
};

// The picture as the model's palette entries, one a pixel: each colour the
// nearest entry (the lowest of entries as near), as long as it lies within
// tolerance; a fully transparent pixel black, entry 0 of every model.
// Throws OffPaletteColour naming the first pixel of a colour too far.
IndexedPicture paletteIndexes(const RgbImage& image, CellColourModel model, int tolerance);
IndexedPicture paletteIndexes(const PalettedPicture& picture, CellColourModel model, int tolerance);

// How the cells get their colours.
struct CellColouring {
    CellColourModel model = CellColourModel::None;
    CharView view = CharView::HiRes;  // or, for the C64, C64Multicolour
    // The C64's $D021, $D022 and $D023 (palette entries): chosen from the
    // picture; named; or these where every cell shows in them, else chosen.
    enum class Shared : std::uint8_t { Chosen, Named, Preferred };
    Shared shared = Shared::Chosen;
    std::array<std::uint8_t, 3> c64Shared{6, 1, 2};
    // A cell the machine cannot show as drawn (a third colour, a pair it
    // cannot show together): refused, or given the colours of least error.
    bool fit = false;
    int scale = 0;  // 0: the picture's own (pictureScale)
};

// A cell the machine cannot show as drawn, by exact import.
struct CellColoursRefused : PictureError {
    CellColoursRefused(int column, int row, const std::string& why);
    int column;
    int row;
};

// The picture's cells with their colours.
struct ColouredCells {
    CellColourModel model = CellColourModel::None;
    CharView view = CharView::HiRes;
    // Each cell's glyph as its colours draw it: set bits in the ink, a
    // multicolour cell's pairs as the VIC-II reads them (pairCells marks
    // those in the multicolour view).
    CellGrid grid;
    std::vector<std::uint8_t> colours;  // the colour byte of each cell
    std::array<std::uint8_t, 3> c64Shared{6, 1, 2};
    // Cells that either of their colours can be the paper of: the same
    // pixels with the glyph inverted and invertedColours[k] as the byte.
    std::vector<std::uint8_t> invertible;
    std::vector<std::uint8_t> invertedColours;
    // The picture at scale 1 as palette entries, for the error.
    IndexedPicture pixels;
    std::uint64_t colourError = 0;  // pixels of colours no cell's choice shows
    int recolouredCells = 0;        // cells given the colours of least error
};

// Throws PictureError for a picture that is not whole cells of one-colour
// blocks or too large (as cutCells), CellColoursRefused for a cell the
// machine cannot show as drawn unless the colouring fits.
// The picture is kept (as ColouredCells::pixels at scale 1), so it is
// taken by value: move it in.
ColouredCells colourCells(IndexedPicture picture, const CellColouring& colouring);

// A charset, the map and its colours. picture.error counts the pixels of
// the picture at scale 1 that the machine shows in another colour, the
// colours no cell's choice shows among them.
struct ColouredImport {
    PictureImport picture;
    std::vector<std::uint8_t> colours;
    std::array<std::uint8_t, 3> c64Shared{6, 1, 2};
    CellColourModel model = CellColourModel::None;
    CharView view = CharView::HiRes;
    Screen screen() const;
};

// The glyphs as importExact, importFitted (its error never more than that
// of the most used glyphs kept) and importMatched make them. The match
// draws a cell whose colours can trade places with the nearer of its glyph
// and its inverse, the colours traded with it.
ColouredImport importColouredExact(const ColouredCells& cells, int first, int budget);
ColouredImport importColouredFitted(const ColouredCells& cells, int first, int budget);
ColouredImport importColouredMatched(const ColouredCells& cells, const CharsetBuffer& font, bool inverse);

// The pixels of the cells' picture that charset, codes and colours show in
// another colour.
std::uint64_t colouredError(const ColouredCells& cells, const CharsetBuffer& charset,
                            std::span<const std::uint8_t> codes, std::span<const std::uint8_t> colours);

}  // namespace tilvero
