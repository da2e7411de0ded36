// A drawn screen turned into a charset and a map of glyph codes: the picture
// is cut into 8 x 8 cells, row by row, and the cells become glyphs exactly,
// fitted to a budget of glyphs, or matched onto a given charset. Plain data
// only: colour indexes in, glyph bytes and codes out.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/char_view.h"
#include "core/editor_state.h"
#include "core/rgb_image.h"

namespace tilvero {

// One byte a pixel, row by row; a hi-res cell reads 0 as clear, 1 as set.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// An 8 x 8 cell as one word: row r (0 at the top) in byte r, bit 7 of that
// byte the leftmost pixel, so its bytes in little-endian order are the glyph's.
using Cell = std::uint64_t;

Cell cellOfGlyph(const std::uint8_t* glyph);
void storeCell(Cell cell, std::uint8_t* glyph);

// How picture pixels make a cell. Hi-res: one picture pixel (a scale x scale
// block, colour 0 or 1) is one glyph pixel. Four-colour: a picture pixel of
// colour 0..3 is a pair of bits, a block of 2*scale x scale, as the C64's
// multicolour and ANTIC 4 draw it; tall: 2*scale x 2*scale, as ANTIC 5's
// map does, so that a cell is twice as high.
enum class CellMode { HiRes, FourColour, FourColourTall };

// The pixels that differ: bits in hi-res; in a four-colour mode pairs, a
// pair differing whichever of its bits differ.
int cellDistance(Cell a, Cell b, CellMode mode = CellMode::HiRes);

// The map's capacity for an imported picture.
inline constexpr int kMaxPictureColumns = 80;
inline constexpr int kMaxPictureRows = 50;

// What is wrong with a picture, as one line of text.
struct PictureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// More distinct cells than the glyph budget, in an exact import.
struct TooManyCells : PictureError {
    TooManyCells(int distinct, int budget);
    int distinct;
    int budget;
};

// More than two colours where the picture's own two are to be used.
struct TooManyColours : PictureError {
    explicit TooManyColours(std::size_t count);
    std::size_t count;
};

// A pixel of none of the colours a picture is to be read in.
struct NotInColours : PictureError {
    using PictureError::PictureError;
};

// A cell of pixels in both of ANTIC's colours for pair 11, which no map code
// shows together.
struct MixedCell : PictureError {
    MixedCell(int column, int row);
    int column;
    int row;
};

// The cells of a picture, row by row.
struct CellGrid {
    int columns = 0;
    int rows = 0;
    int scale = 1;
    CellMode mode = CellMode::HiRes;
    std::vector<Cell> cells;
    // ANTIC 4 and 5, where a map code shows glyph code & 127 and pair 11 of
    // codes 128..255 in colour 4 (COLPF3): each cell's pixels of colour 4 as
    // pairs 11, which cells holds as 11 too. Empty in the other views.
    std::vector<Cell> colour4;
    // A screen of both kinds of C64 cell (the multicolour view with cell
    // colours): 1 for a multicolour cell, whose pixels are pairs, 0 for a
    // hi-res one. mode is HiRes, and every error counts the picture's narrow
    // pixels, a wide one wrong as two. Empty in every other grid.
    std::vector<std::uint8_t> pairCells;
    // The glyphs a map of these cells can show.
    int glyphLimit() const { return colour4.empty() ? kGlyphCount : kGlyphCount / 2; }
};

// A scale at which the picture is a whole number of cells and every block
// of pixels (scale x scale in hi-res) is one colour: the largest at which it
// is one of the five map sizes in cells, where one is, else the largest;
// 0 when the picture is not a whole number of cells even at scale 1.
int pictureScale(const IndexedPicture& picture, CellMode mode = CellMode::HiRes);

// scale 0 takes pictureScale. Throws PictureError for a picture that is not
// whole cells, not one colour across each block, or larger than 80 x 50 cells.
CellGrid cutCells(const IndexedPicture& picture, int scale, CellMode mode = CellMode::HiRes);

// The same picture at scale 1, its values whatever they are (scale 0 takes
// pictureScale, and scale is set to the one taken); the same refusals. At
// scale 1 it is the picture itself, moved.
IndexedPicture unscaledPicture(IndexedPicture picture, int& scale);

// A four-colour view's picture (values 0..3, and 4 for colour 4 where the
// view has it) cut into the cells of that view.
CellGrid cutViewCells(const IndexedPicture& picture, int scale, CharView view);

// The distinct cells of a grid in order of first appearance, how often each
// is used, and which of them every grid cell is. In ANTIC 4 and 5 a cell is
// its glyph (colour 4 read as pair 11): one in COLPF2 and one in COLPF3 of
// the same glyph are one cell; a cell of both colours is one of its own.
struct DistinctCells {
    CellMode mode = CellMode::HiRes;
    std::vector<Cell> cells;
    std::vector<std::uint32_t> uses;
    std::vector<std::uint32_t> of;  // one entry a grid cell
    // Per cell, the low bit of each pair of colour 4 in a cell of both pair
    // 11 colours, 0 in the others; empty when there is no such cell.
    std::vector<Cell> mixed;
    // Per cell, as the grid's pairCells: a multicolour and a hi-res cell of
    // the same bits are two cells (their pixels count apart) of one glyph.
    std::vector<std::uint8_t> pairCells;
    int glyphs = 0;  // distinct glyphs among cells: what an exact import needs
};
DistinctCells distinctCells(const CellGrid& grid);

// A charset and the map that draws the picture with it.
struct PictureImport {
    CharsetBuffer charset{};
    std::vector<std::uint8_t> codes;  // columns * rows, row by row
    int columns = 0;
    int rows = 0;
    int distinctCells = 0;
    int glyphs = 0;           // glyphs the map uses
    std::uint64_t error = 0;  // pixels of the map's picture that differ from the picture
    int mergedCells = 0;      // distinct cells drawn with a glyph other than themselves
};

// The error of every import is that of the picture as the map shows it, in
// the grid's pixels; in ANTIC 4 and 5 codes stop at 127 and a cell drawn in
// COLPF3 takes its glyph's code + 128. A first code past the grid's glyph
// limit throws PictureError.

// Every distinct cell one glyph, in order of first appearance from code
// first; the other glyphs are empty. Throws TooManyCells past budget glyphs,
// MixedCell for a cell no code shows.
PictureImport importExact(const CellGrid& grid, int first, int budget);
// As exact when the cells fit; otherwise at most budget glyphs chosen so that
// the error is small, and never larger than keepMostUsedError's.
PictureImport importFitted(const CellGrid& grid, int first, int budget);
// The charset is font, unchanged; each cell gets the code with the fewest
// differing pixels, ties to the lowest code. With inverse, codes 128..255
// stand for the inverses of glyphs 0..127 (whatever font holds there). In
// ANTIC 4 and 5 only glyphs 0..127 are looked at, and inverse throws
// PictureError.
PictureImport importMatched(const CellGrid& grid, const CharsetBuffer& font, bool inverse);

// The instructions the search for the nearest glyph uses: the widest the
// processor has (AVX2 on x86), or one popcount a pair, which the tests check
// as well on processors that have both.
enum class CellSearch { Widest, OnePairAtATime };
void setCellSearch(CellSearch search);

// Glyphs 128..255 are empty or the inverses of glyphs 0..127.
bool hasInverseHalf(const CharsetBuffer& font);

// The simple baseline for a fit: the glyphs of the budget most used distinct
// cells kept (of cells used equally often, those that appear first), every
// cell drawn with the nearest code of the kept. The error it leaves, and
// the import it is (the kept glyphs numbered from first in order of use).
std::uint64_t keepMostUsedError(const CellGrid& grid, int budget);
PictureImport importMostUsed(const CellGrid& grid, int first, int budget);

// ---- Two colours from an RGB picture -----------------------------------------

struct TwoColourRule {
    enum class Kind { Own, Named, Preferred, Threshold } kind = Kind::Own;
    Rgb background{}, foreground{};  // Named, Preferred
};

// Own: at most two colours, the more frequent one clear (the top-left pixel's
// colour wins a tie). Named: every pixel is one of the two. Preferred: as
// Named when drawnIn, else as Own. Threshold: a pixel of luminance 50 % or
// more is set. A transparent pixel (kTransparentPixel) is clear under every
// rule; with Own, one colour besides it is set. Throws PictureError otherwise.
// Every pixel is one of the two colours or transparent, and where some are
// transparent some are bit1: ink in bit0 alone on a transparent ground is
// the picture's own, not the clear colour.
bool drawnIn(const RgbImage& image, Rgb bit0, Rgb bit1);

IndexedPicture twoColourPicture(const RgbImage& image, const TwoColourRule& rule, Rgb* background = nullptr,
                                Rgb* foreground = nullptr);

// A picture of at most 256 colours as a paletted or grey PNG holds it: one
// index a pixel and the colour (0xFFRRGGBB, or kTransparentPixel) of every index.
struct PalettedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    std::array<std::uint32_t, 256> colours{};
};

// The same rules over the colours the indices stand for, decided once an
// index rather than once a pixel; the indices become the picture's 0 and 1.
IndexedPicture twoColourPicture(PalettedPicture picture, const TwoColourRule& rule, Rgb* background = nullptr,
                                Rgb* foreground = nullptr);

// Throws PictureError naming two of the view's first count colours that are
// the same: a pixel in it could be either value.
void requireDistinctColours(const ViewColours& colours, int count);

// A four-colour view's picture: every pixel one of the view's colours 0..3
// (and 4 where the view shows colour 4), which become its value. Throws
// NotInColours naming the first pixel of another colour, PictureError for
// colours that repeat.
IndexedPicture fourColourPicture(const RgbImage& image, const ViewColours& colours);

}  // namespace tilvero
