// The import of pictures in colour against a slow, literal reading of what
// it promises: a picture colour's entry found by trying every entry, a
// cell's least error by trying every colour byte through cellLook, the
// shared colours by trying every choice, every error counted by drawing the
// result and comparing pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "core/charset_picture.h"
#include "core/coloured_import.h"

namespace tilvero {
namespace {

struct Model {
    CellColourModel model;
    CharView view;
    const char* name;
};
constexpr Model kModels[] = {
    {CellColourModel::C64, CharView::HiRes, "c64"},
    {CellColourModel::C64, CharView::C64Multicolour, "c64 multicolour"},
    {CellColourModel::Spectrum, CharView::HiRes, "zx"},
    {CellColourModel::Pc, CharView::HiRes, "pc"},
};

struct ColourScreen {
    int columns = 0, rows = 0;
    CharsetBuffer charset{};
    std::vector<std::uint8_t> codes, colours;
    std::array<std::uint8_t, 3> shared{6, 1, 2};
};

// A screen of random codes among the first `kinds` of a random charset,
// random colour bytes and, for the C64, three different shared colours.
ColourScreen randomScreen(const Model& m, int columns, int rows, int kinds, std::mt19937& rng)
{
    ColourScreen s;
    s.columns = columns;
    s.rows = rows;
    for (auto& b : s.charset)
        b = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < columns * rows; ++i) {
        s.codes.push_back(static_cast<std::uint8_t>(rng() % kinds));
        s.colours.push_back(static_cast<std::uint8_t>(rng()));
    }
    if (m.model == CellColourModel::C64) {
        std::vector<std::uint8_t> entries(16);
        for (int e = 0; e < 16; ++e)
            entries[e] = static_cast<std::uint8_t>(e);
        std::shuffle(entries.begin(), entries.end(), rng);
        std::copy_n(entries.begin(), 3, s.shared.begin());
    }
    return s;
}

RgbImage drawScreen(const Model& m, const CharsetBuffer& charset, std::span<const std::uint8_t> codes,
                    std::span<const std::uint8_t> colours, int columns, int rows, std::span<const std::uint8_t> shared,
                    int scale = 1)
{
    return drawColouredMapPicture(charset, codes, colours, columns, rows, false, m.model, m.view, shared, scale);
}

RgbImage drawScreen(const Model& m, const ColourScreen& s, int scale = 1)
{
    return drawScreen(m, s.charset, s.codes, s.colours, s.columns, s.rows, s.shared, scale);
}

RgbImage drawImport(const ColouredImport& im)
{
    return drawColouredMapPicture(im.picture.charset, im.picture.codes, im.colours, im.picture.columns, im.picture.rows,
                                  false, im.model, im.view, im.c64Shared, 1);
}

std::uint64_t pixelsWrong(const RgbImage& a, const RgbImage& b)
{
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    std::uint64_t wrong = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            wrong += a.pixel(x, y) != b.pixel(x, y);
    return wrong;
}

// The 64 colours of cell k, row by row.
std::array<Rgb, 64> cellColoursOf(const RgbImage& picture, int columns, std::size_t k)
{
    std::array<Rgb, 64> out;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out[8 * y + x] = picture.pixel(static_cast<int>(k % columns) * 8 + x, static_cast<int>(k / columns) * 8 + y);
    return out;
}

// The fewest of a cell's pixels that a colour byte can show wrong, whatever
// its glyph: each pixel (a multicolour cell's each wide pixel) in the one of
// the byte's colours that is wrong least.
int literalWrong(const Model& m, std::span<const std::uint8_t> shared, const std::array<Rgb, 64>& cell, int byte)
{
    const CellLook look = cellLook(m.model, m.view, static_cast<std::uint8_t>(byte), shared);
    int wrong = 0;
    for (int i = 0; i < 64; i += look.pairs ? 2 : 1) {
        int best = 3;
        for (int v = 0; v < (look.pairs ? 4 : 2); ++v)
            best = std::min(best, int(cell[i] != look.colour[v]) + (look.pairs ? int(cell[i + 1] != look.colour[v]) : 0));
        wrong += best;
    }
    return wrong;
}

// The bytes that mean something different: the C64 reads a nibble.
int byteCount(const Model& m) { return m.model == CellColourModel::C64 ? 16 : 256; }

int literalLeast(const Model& m, std::span<const std::uint8_t> shared, const std::array<Rgb, 64>& cell)
{
    int least = 64;
    for (int v = 0; v < byteCount(m); ++v)
        least = std::min(least, literalWrong(m, shared, cell, v));
    return least;
}

ColouredCells cellsOf(const Model& m, const IndexedPicture& p, bool fit,
                      CellColouring::Shared shared = CellColouring::Shared::Chosen,
                      std::array<std::uint8_t, 3> named = {6, 1, 2})
{
    CellColouring how;
    how.model = m.model;
    how.view = m.view;
    how.fit = fit;
    how.shared = shared;
    how.c64Shared = named;
    return colourCells(p, how);
}

// Round trips: a screen drawn, imported exactly, drawn again is the same
// picture, at any scale, in every machine's model.
TEST(ColouredImport, AScreenDrawnAndImportedExactlyIsTheSamePicture)
{
    std::mt19937 rng(28);
    for (const Model& m : kModels)
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(std::string(m.name) + " scale " + std::to_string(scale));
            // 60 glyphs: as their inverses, or a multicolour cell's pairs
            // in $D022 and $D023 the other way round, and with the empty and
            // the full glyph, they fit 256.
            const ColourScreen s = randomScreen(m, 40, 25, 60, rng);
            const RgbImage picture = drawScreen(m, s, scale);
            const ColouredCells cells = cellsOf(m, paletteIndexes(picture, m.model, 0), false);
            EXPECT_EQ(cells.grid.scale, scale);
            EXPECT_EQ(cells.colourError, 0u);
            ColouredImport im;
            ASSERT_NO_THROW(im = importColouredExact(cells, 0, 256));
            EXPECT_EQ(im.picture.error, 0u);
            EXPECT_EQ(pixelsWrong(drawImport(im), drawScreen(m, s)), 0u);
            const Screen screen = im.screen();
            EXPECT_EQ(screen.model, m.model);
            EXPECT_EQ(screen.c64Multicolour, m.view == CharView::C64Multicolour);
            EXPECT_EQ(screen.codes, im.picture.codes);
        }
}

TEST(ColouredImport, PictureColoursAreTheNearestEntryWithinTheTolerance)
{
    const Model spectrum = kModels[2];
    RgbImage picture(16, 8, {0xD7, 0, 0});
    picture.setPixel(1, 0, {0xC0, 0x10, 0x08});  // 29.1 from normal red, 65.5 from bright red
    picture.setPixel(2, 0, {0xEB, 0, 0});        // 20 from either: the lower entry
    picture.setPixel(3, 0, {0, 0, 0});           // black: entry 0, not bright black 8
    picture.setPixel(4, 0, {0xFF, 0xFF, 0xFF});
    picture.data()[5] = kTransparentPixel;
    const IndexedPicture entries = paletteIndexes(picture, spectrum.model, kDefaultPaletteTolerance);
    const std::vector<std::uint8_t> first(entries.pixels.begin(), entries.pixels.begin() + 7);
    EXPECT_EQ(first, (std::vector<std::uint8_t>{2, 2, 2, 0, 15, 0, 2}));
    // The literal reading: every entry tried, the nearest the lowest of the equally near.
    const std::span<const Rgb> palette = cellPalette(spectrum.model);
    for (int x = 0; x < 5; ++x) {
        const Rgb c = picture.pixel(x, 0);
        int best = 0;
        auto d = [&](int e) {
            const int r = c.r - palette[e].r, g = c.g - palette[e].g, b = c.b - palette[e].b;
            return r * r + g * g + b * b;
        };
        for (int e = 1; e < 16; ++e)
            if (d(e) < d(best))
                best = e;
        EXPECT_EQ(entries.pixels[x], best) << x;
    }

    // Farther than the tolerance from every entry: the first such pixel named.
    const struct {
        int tolerance;
        std::string says;
    } cases[] = {
        {0, "pixel (1,0) is #C01008, farther than 0 from every colour of the ZX Spectrum (the nearest, #D70000, is 29.1 away)"},
        {29, "pixel (1,0) is #C01008, farther than 29 from every colour of the ZX Spectrum (the nearest, #D70000, is 29.1 away)"},
    };
    for (const auto& c : cases) {
        try {
            paletteIndexes(picture, spectrum.model, c.tolerance);
            ADD_FAILURE() << "tolerance " << c.tolerance << " took the picture";
        } catch (const OffPaletteColour& e) {
            EXPECT_EQ(std::string(e.what()), c.says);
        }
    }
    EXPECT_NO_THROW(paletteIndexes(picture, spectrum.model, 30));

    // A paletted picture gets what its RGB pixels get; an unused entry far
    // from every colour is no fault.
    PalettedPicture paletted{16, 8, std::vector<std::uint8_t>(128), {}};
    std::vector<std::uint32_t> used;
    for (int i = 0; i < 128; ++i) {
        const std::uint32_t pixel = picture.data()[i];
        auto at = std::find(used.begin(), used.end(), pixel);
        if (at == used.end())
            at = used.insert(used.end(), pixel);
        paletted.indices[i] = static_cast<std::uint8_t>(at - used.begin());
        paletted.colours[paletted.indices[i]] = pixel;
    }
    paletted.colours[200] = 0xFF808000;
    EXPECT_EQ(paletteIndexes(paletted, spectrum.model, kDefaultPaletteTolerance).pixels, entries.pixels);
}

// The fit gives each cell the colours of least error: no colour byte shows
// the cell with fewer pixels wrong, and its glyph bits show it so.
TEST(ColouredImport, TheFitGivesEachCellTheColoursOfLeastError)
{
    std::mt19937 rng(5);
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        // A screen with some cells of up to five random colours, in pairs
        // of pixels here and there.
        const ColourScreen s = randomScreen(m, 8, 6, 40, rng);
        RgbImage picture = drawScreen(m, s);
        const std::span<const Rgb> palette = cellPalette(m.model);
        for (int k = 0; k < 48; k += 2) {
            std::array<Rgb, 5> soup;
            for (auto& c : soup)
                c = palette[rng() % 16];
            const int colours = 3 + static_cast<int>(rng() % 3);
            const bool wide = rng() % 2;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; x += wide ? 2 : 1) {
                    const Rgb c = soup[rng() % colours];
                    for (int i = 0; i < (wide ? 2 : 1); ++i)
                        picture.setPixel(k % 8 * 8 + x + i, k / 8 * 8 + y, c);
                }
        }
        const ColouredCells cells = cellsOf(m, paletteIndexes(picture, m.model, 0), true);
        std::uint64_t least = 0;
        for (std::size_t k = 0; k < 48; ++k) {
            const std::array<Rgb, 64> cell = cellColoursOf(picture, 8, k);
            const int fewest = literalLeast(m, cells.c64Shared, cell);
            least += fewest;
            // The cell's own glyph in its colours.
            CharsetBuffer glyph{};
            storeCell(cells.grid.cells[k], glyph.data());
            const std::uint8_t code = 0;
            const RgbImage drawn = drawScreen(m, glyph, {&code, 1}, {&cells.colours[k], 1}, 1, 1, cells.c64Shared);
            int wrong = 0;
            for (int i = 0; i < 64; ++i)
                wrong += drawn.pixel(i % 8, i / 8) != cell[i];
            EXPECT_EQ(wrong, fewest) << "cell " << k;
            EXPECT_EQ(cells.grid.pairCells.empty() ? 0 : cells.grid.pairCells[k],
                      cellLook(m.model, m.view, cells.colours[k], cells.c64Shared).pairs);
        }
        EXPECT_EQ(cells.colourError, least);
        EXPECT_GT(cells.recolouredCells, 0);
        // Exact import refuses the same picture.
        EXPECT_THROW(cellsOf(m, paletteIndexes(picture, m.model, 0), false), CellColoursRefused);
    }
}

// How many cells show with the shared colours s, each at its least error 0.
int literalShown(const Model& m, const RgbImage& picture, int columns, int cells, std::array<std::uint8_t, 3> s)
{
    int shown = 0;
    for (int k = 0; k < cells; ++k)
        shown += literalLeast(m, s, cellColoursOf(picture, columns, static_cast<std::size_t>(k))) == 0;
    return shown;
}

// The shared colours show the most cells; of the choices that do, those of
// the most common colours (in the most cells, then of the most pixels,
// then the lowest entry), $D021 first, then $D022, then $D023.
TEST(ColouredImport, TheC64SharedColoursShowTheMostCellsThenAreTheMostCommon)
{
    std::mt19937 rng(64);
    for (const Model& m : {kModels[0], kModels[1]})
        for (int round = 0; round < (m.view == CharView::HiRes ? 6 : 3); ++round) {
            SCOPED_TRACE(std::string(m.name) + " round " + std::to_string(round));
            const int columns = 4, rows = 3, n = columns * rows;
            ColourScreen s = randomScreen(m, columns, rows, 30, rng);
            // Some cells solid, some of stray colours: other colours compete.
            for (int k = 0; k < n; ++k)
                if (rng() % 4 == 0)
                    std::fill_n(&s.charset[8 * s.codes[k]], 8, 0xFF);
            RgbImage picture = drawScreen(m, s);
            if (round % 2)
                for (int k = 0; k < 2; ++k)
                    picture.fill(static_cast<int>(rng() % (8 * columns - 2)), static_cast<int>(rng() % (8 * rows)), 2, 1,
                                 cellPalette(m.model)[rng() % 16]);
            const ColouredCells cells = cellsOf(m, paletteIndexes(picture, m.model, 0), true);
            const IndexedPicture p = cells.pixels;
            std::array<long, 16> inCells{}, pixels{};
            for (int k = 0; k < n; ++k) {
                std::array<bool, 16> has{};
                for (int i = 0; i < 64; ++i)
                    has[p.pixels[(k / columns * 8 + i / 8) * p.width + k % columns * 8 + i % 8]] = true;
                for (int e = 0; e < 16; ++e)
                    inCells[e] += has[e];
            }
            for (const std::uint8_t e : p.pixels)
                ++pixels[e];
            // Ranked: more cells, more pixels, lower entry.
            const auto commoner = [&](int a, int b) {
                return inCells[a] != inCells[b] ? inCells[a] > inCells[b]
                                                : pixels[a] != pixels[b] ? pixels[a] > pixels[b] : a < b;
            };
            int most = -1;
            std::array<std::uint8_t, 3> best{};
            for (int b = 0; b < 16; ++b)
                for (int c1 = 0; c1 < 16; ++c1)
                    for (int c2 = 0; c2 < 16; ++c2) {
                        if (m.view == CharView::HiRes && (c1 != cells.c64Shared[1] || c2 != cells.c64Shared[2]))
                            continue;
                        if (m.view != CharView::HiRes && (c1 == b || c2 == b || c1 == c2 || !commoner(c1, c2)))
                            continue;
                        const std::array<std::uint8_t, 3> t{std::uint8_t(b), std::uint8_t(c1), std::uint8_t(c2)};
                        const int shown = literalShown(m, picture, columns, n, t);
                        const bool better = shown > most ||
                                            (shown == most && (b != best[0] ? commoner(b, best[0])
                                                               : c1 != best[1] ? commoner(c1, best[1])
                                                                               : commoner(c2, best[2])));
                        if (better) {
                            most = shown;
                            best = t;
                        }
                    }
            EXPECT_EQ(cells.c64Shared, best);
            EXPECT_EQ(cells.recolouredCells, n - most);
        }
}

TEST(ColouredImport, SharedColoursNamedOrPreferred)
{
    const Model c64 = kModels[0];
    // Black text on blue, a few cells solid grey: blue shows every cell.
    std::mt19937 rng(3);
    ColourScreen s = randomScreen(c64, 6, 2, 10, rng);
    s.shared = {6, 1, 2};
    std::fill_n(&s.charset[8 * 9], 8, 0xFF);
    for (int k = 0; k < 9; ++k)
        s.codes[k] = 9, s.colours[k] = 12;
    // Black, white and red text on blue.
    for (int k = 9; k < 12; ++k)
        s.codes[k] = static_cast<std::uint8_t>(k - 8), s.colours[k] = static_cast<std::uint8_t>(k - 9);
    const IndexedPicture p = paletteIndexes(drawScreen(c64, s), c64.model, 0);
    EXPECT_EQ(cellsOf(c64, p, false).c64Shared[0], 6) << "grey is in more cells, but blue shows them all";
    // Named: grey, and the cells of blue and black cannot show.
    EXPECT_EQ(cellsOf(c64, p, true, CellColouring::Shared::Named, {12, 1, 2}).c64Shared[0], 12);
    EXPECT_THROW(cellsOf(c64, p, false, CellColouring::Shared::Named, {12, 1, 2}), CellColoursRefused);
    // Preferred: kept where every cell shows, else chosen.
    EXPECT_EQ(cellsOf(c64, p, false, CellColouring::Shared::Preferred, {12, 1, 2}).c64Shared[0], 6);
    std::fill(s.colours.begin(), s.colours.end(), 12);
    std::fill(s.codes.begin(), s.codes.end(), 9);
    const IndexedPicture solid = paletteIndexes(drawScreen(c64, s), c64.model, 0);
    EXPECT_EQ(cellsOf(c64, solid, false, CellColouring::Shared::Preferred, {5, 1, 2}).c64Shared[0], 5);
    EXPECT_EQ(cellsOf(c64, solid, false).c64Shared[0], 12);
}

// Which of two colours is the paper, where the machine allows either.
TEST(ColouredImport, InkAndPaperAreTheWayRoundThatSharesGlyphs)
{
    const Model spectrum = kModels[2], pc = kModels[3];
    // Glyph 1: 20 set pixels; glyph 2: 32 set, the top-left one clear;
    // glyph 3 the inverse of 1; glyph 5 full.
    CharsetBuffer charset{};
    const std::uint8_t few[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0, 0, 0};
    const std::uint8_t half[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
    std::copy_n(few, 8, &charset[8]);
    std::copy_n(half, 8, &charset[16]);
    for (int r = 0; r < 8; ++r)
        charset[24 + r] = static_cast<std::uint8_t>(~few[r]);
    std::fill_n(&charset[40], 8, 0xFF);
    const Cell fewCell = cellOfGlyph(few), halfCell = cellOfGlyph(half);
    struct Case {
        const char* what;
        Model model;
        std::vector<std::uint8_t> codes, colours;
        std::vector<Cell> glyphs;  // each cell's glyph
    };
    const auto zx = [](int ink, int paper, bool bright = false) {
        return cellColourOf(CellColourModel::Spectrum, {ink, paper, bright, false});
    };
    const auto attr = [](int fg, int bg) { return cellColourOf(CellColourModel::Pc, {fg, bg, false, false}); };
    const Case cases[] = {
        {"the paper is the more frequent colour", spectrum, {1, 1}, {zx(2, 5), zx(5, 2)}, {fewCell, fewCell}},
        {"on a tie the top-left pixel's colour", spectrum, {2, 2}, {zx(2, 5), zx(5, 2)}, {halfCell, halfCell}},
        {"the glyph of a cell that can be one way round only wins", pc, {3, 1, 1},
         {attr(14, 1), attr(1, 4), attr(4, 1)}, {~fewCell, ~fewCell, ~fewCell}},
        {"else the more frequent colour is the paper", pc, {1, 1}, {attr(1, 4), attr(4, 1)}, {fewCell, fewCell}},
        {"one colour: the empty glyph", spectrum, {0, 1}, {zx(3, 3, true), zx(0, 0)}, {0, 0}},
        {"a bright PC colour cannot be the paper: the full glyph", pc, {5, 0}, {attr(12, 0), attr(3, 3)},
         {~Cell{0}, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int columns = static_cast<int>(c.codes.size());
        const RgbImage picture = drawScreen(c.model, charset, c.codes, c.colours, columns, 1, {});
        const ColouredCells cells = cellsOf(c.model, paletteIndexes(picture, c.model.model, 0), false);
        EXPECT_EQ(cells.grid.cells, c.glyphs);
        const ColouredImport im = importColouredExact(cells, 0, 256);
        EXPECT_EQ(pixelsWrong(drawImport(im), picture), 0u);
    }
    // The unseen ink of an empty cell: white on black, black on any other paper.
    const RgbImage empty = drawScreen(pc, charset, std::vector<std::uint8_t>{0, 0}, std::vector<std::uint8_t>{attr(5, 0), attr(5, 3)}, 2, 1, {});
    EXPECT_EQ(cellsOf(pc, paletteIndexes(empty, CellColourModel::Pc, 0), false).colours,
              (std::vector<std::uint8_t>{attr(7, 0), attr(0, 3)}));
}

TEST(ColouredImport, ACellTheMachineCannotShowIsRefusedNamingItAndItsColours)
{
    struct Case {
        Model model;
        std::vector<std::pair<int, Rgb>> pixels;  // at x of row 5 of cell (1,0), over its own two colours
        Rgb left, right;
        std::string says;
    };
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    const Case cases[] = {
        {kModels[2], {{3, {0xD7, 0, 0}}}, black, white,
         "cell (1,0) has #000000, #D70000 and #FFFFFF: a ZX Spectrum cell shows two, its ink and its paper"},
        {kModels[2], {}, {0xD7, 0xD7, 0}, {0, 0, 0xFF},
         "cell (1,0) has #D7D700 and #0000FF: a ZX Spectrum cell's ink and paper are both bright or both not"},
        {kModels[3], {}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55},
         "cell (1,0) has #55FF55 and #FF5555: a PC cell's background is one of colours 0 to 7, so two of 8 to 15 "
         "cannot share it"},
        {kModels[3], {{0, {0, 0, 0xAA}}}, black, white,
         "cell (1,0) has #000000, #0000AA and #FFFFFF: a PC cell shows two, its foreground and its background"},
        {kModels[0], {}, white, {0x68, 0x37, 0x2B},
         "cell (1,0) has #FFFFFF and #68372B: a C64 cell shows the background $D021 #000000 and one colour of its own"},
        {kModels[1], {{1, white}}, black, {0x35, 0x28, 0x79},
         "cell (1,0) has #000000, #FFFFFF and #352879, not in pairs of pixels as a multicolour cell draws them"},
        {kModels[1], {{2, white}, {3, white}}, black, {0x95, 0x95, 0x95},
         "cell (1,0) has #000000, #FFFFFF and #959595: a C64 cell in multicolour shows $D021 #000000 and one of "
         "colours 0 to 7, or, its pixels in pairs, $D021, $D022 #FFFFFF, $D023 #68372B and one of colours 0 to 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Cell (0,0) black, the shared colours' own; cell (1,0) left half
        // one colour, right half the other, then the stray pixels.
        RgbImage picture(24, 8, black);
        picture.fill(8, 0, 4, 8, c.left);
        picture.fill(12, 0, 4, 8, c.right);
        for (const auto& [x, colour] : c.pixels)
            picture.setPixel(8 + x, 5, colour);
        try {
            cellsOf(c.model, paletteIndexes(picture, c.model.model, 0), false, CellColouring::Shared::Named, {0, 1, 2});
            ADD_FAILURE() << "taken";
        } catch (const CellColoursRefused& e) {
            EXPECT_EQ(std::string(e.what()), c.says);
            EXPECT_EQ(e.column, 1);
            EXPECT_EQ(e.row, 0);
        }
        // The fit takes it, and says how much it leaves wrong.
        const ColouredCells fitted =
            cellsOf(c.model, paletteIndexes(picture, c.model.model, 0), true, CellColouring::Shared::Named, {0, 1, 2});
        EXPECT_EQ(fitted.recolouredCells, 1);
        const ColouredImport im = importColouredExact(fitted, 0, 256);
        const RgbImage drawn = drawImport(im);
        EXPECT_EQ(im.picture.error, pixelsWrong(drawn, picture));
        EXPECT_EQ(im.picture.error, fitted.colourError);
        // A stray pixel of a hi-res cell is drawn in the nearer of its two colours.
        const CellLook look = cellLook(c.model.model, c.model.view, im.colours[1], im.c64Shared);
        for (const auto& [x, colour] : c.pixels) {
            const Rgb stray = colour;
            const auto far = [stray](Rgb a) {
                return (a.r - stray.r) * (a.r - stray.r) + (a.g - stray.g) * (a.g - stray.g) +
                       (a.b - stray.b) * (a.b - stray.b);
            };
            if (!look.pairs) {
                EXPECT_EQ(drawn.pixel(8 + x, 5), far(look.colour[0]) <= far(look.colour[1]) ? look.colour[0] : look.colour[1]);
            }
        }
    }
}

// The literal baseline of a grid: the budget most used cells kept (first
// appearance breaking ties), each cell drawn with the nearest kept glyph by
// its bits, or pairs twice in a multicolour cell.
ColouredImport literalBaseline(const ColouredCells& cells, int budget)
{
    std::vector<std::pair<Cell, int>> uses;
    for (const Cell c : cells.grid.cells) {
        auto at = std::find_if(uses.begin(), uses.end(), [&](const auto& u) { return u.first == c; });
        if (at == uses.end())
            uses.push_back({c, 0});
        else
            ++at->second;
    }
    std::stable_sort(uses.begin(), uses.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    uses.resize(std::min<std::size_t>(uses.size(), budget));
    ColouredImport im;
    im.colours = cells.colours;
    im.c64Shared = cells.c64Shared;
    im.model = cells.model;
    im.view = cells.view;
    im.picture.columns = cells.grid.columns;
    im.picture.rows = cells.grid.rows;
    for (std::size_t g = 0; g < uses.size(); ++g)
        storeCell(uses[g].first, &im.picture.charset[8 * g]);
    for (std::size_t k = 0; k < cells.grid.cells.size(); ++k) {
        const bool pairs = !cells.grid.pairCells.empty() && cells.grid.pairCells[k];
        int best = 0, fewest = 1000;
        for (std::size_t g = 0; g < uses.size(); ++g) {
            const Cell x = cells.grid.cells[k] ^ uses[g].first;
            int d = 0;
            for (int b = 0; b < 64; b += pairs ? 2 : 1)
                d += pairs ? 2 * int(((x >> b) & 3) != 0) : int((x >> b) & 1);
            if (d < fewest)
                fewest = d, best = static_cast<int>(g);
        }
        im.picture.codes.push_back(static_cast<std::uint8_t>(best));
    }
    return im;
}

TEST(ColouredImport, TheFitReportsThePixelsItShowsWrongAndIsNoWorseThanTheBaseline)
{
    std::mt19937 rng(17);
    for (const Model& m : kModels)
        for (const int budget : {16, 64}) {
            SCOPED_TRACE(std::string(m.name) + " budget " + std::to_string(budget));
            ColourScreen s = randomScreen(m, 20, 10, 200, rng);
            RgbImage picture = drawScreen(m, s);
            // A stray colour in every fifth cell.
            for (int k = 0; k < 200; k += 5)
                picture.setPixel(k % 20 * 8 + 3, k / 20 * 8 + 4, cellPalette(m.model)[rng() % 16]);
            const ColouredCells cells = cellsOf(m, paletteIndexes(picture, m.model, 0), true);
            const ColouredImport im = importColouredFitted(cells, 0, budget);
            EXPECT_LE(im.picture.glyphs, budget);
            const std::uint64_t wrong = pixelsWrong(drawImport(im), picture);
            EXPECT_EQ(im.picture.error, wrong);
            EXPECT_EQ(colouredError(cells, im.picture.charset, im.picture.codes, im.colours), wrong);
            EXPECT_LE(wrong, pixelsWrong(drawImport(literalBaseline(cells, budget)), picture));
            EXPECT_GE(wrong, cells.colourError);
        }
}

// The match draws each cell with the font's nearest glyph after its colours
// are chosen; a cell whose colours can trade places takes the glyph's
// inverse where that is nearer.
TEST(ColouredImport, TheMatchFindsEachCellsShapeEitherWayRound)
{
    std::mt19937 rng(9);
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        ColourScreen s = randomScreen(m, 16, 8, 256, rng);
        // Cells of two colours (one colour would be an empty glyph, which a
        // random font lacks); hi-res cells in the multicolour view too.
        for (auto& c : s.colours) {
            if (m.view == CharView::C64Multicolour)
                c &= 7;
            while (cellLook(m.model, m.view, c, s.shared).colour[0] == cellLook(m.model, m.view, c, s.shared).colour[1])
                c = static_cast<std::uint8_t>(rng() & (m.view == CharView::C64Multicolour ? 7 : 255));
        }
        const RgbImage picture = drawScreen(m, s);
        const ColouredCells cells = cellsOf(m, paletteIndexes(picture, m.model, 0), false);
        const ColouredImport im = importColouredMatched(cells, s.charset, false);
        EXPECT_EQ(im.picture.charset, s.charset);
        EXPECT_EQ(im.picture.error, pixelsWrong(drawImport(im), picture));
        EXPECT_EQ(im.picture.error, 0u) << "each cell was drawn with a glyph of the font";
        // A font of every glyph inverted: the Spectrum's and the PC's cells
        // trade their colours, the C64's keep theirs and show wrong.
        CharsetBuffer inverse;
        for (int i = 0; i < kCharsetBytes; ++i)
            inverse[i] = static_cast<std::uint8_t>(~s.charset[i]);
        const ColouredImport other = importColouredMatched(cells, inverse, false);
        EXPECT_EQ(other.picture.error, pixelsWrong(drawImport(other), picture));
        if (m.model == CellColourModel::Spectrum) {
            EXPECT_EQ(other.picture.error, 0u);
        } else if (m.model == CellColourModel::C64) {
            EXPECT_GT(other.picture.error, 0u);
        }
    }
}

}  // namespace
}  // namespace tilvero
