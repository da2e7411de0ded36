// The picture import against a slow, literal reading of what it promises:
// cells cut pixel by pixel, distinct cells found by linear search, errors
// counted by drawing the result and comparing pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/charset_picture.h"
#include "core/picture_import.h"

namespace tilvero {
namespace {

using Glyph = std::array<std::uint8_t, 8>;

struct Screen {
    int columns = 0, rows = 0;
    std::vector<Glyph> cells;  // row by row
};

// Pixel (x, y) of glyph g: bit 7 - x of row byte y.
bool glyphPixel(const Glyph& g, int x, int y) { return (g[y] >> (7 - x)) & 1; }

IndexedPicture drawScreen(const Screen& s, int scale)
{
    IndexedPicture p;
    p.width = s.columns * 8 * scale;
    p.height = s.rows * 8 * scale;
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Glyph& g = s.cells[(y / (8 * scale)) * s.columns + x / (8 * scale)];
            p.pixels[static_cast<std::size_t>(y) * p.width + x] = glyphPixel(g, (x / scale) % 8, (y / scale) % 8);
        }
    return p;
}

Glyph glyphOf(const CharsetBuffer& charset, int code)
{
    Glyph g;
    std::copy_n(charset.begin() + 8 * code, 8, g.begin());
    return g;
}

// The glyph pixels by which the import's map, drawn with its charset, differs from the screen.
std::uint64_t literalError(const Screen& s, const PictureImport& im)
{
    std::uint64_t error = 0;
    for (std::size_t k = 0; k < s.cells.size(); ++k) {
        const Glyph drawn = glyphOf(im.charset, im.codes[k]);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                error += glyphPixel(drawn, x, y) != glyphPixel(s.cells[k], x, y);
    }
    return error;
}

int literalDistance(const Glyph& a, const Glyph& b)
{
    int d = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            d += glyphPixel(a, x, y) != glyphPixel(b, x, y);
    return d;
}

std::vector<Glyph> literalDistinct(const Screen& s)
{
    std::vector<Glyph> seen;
    for (const Glyph& g : s.cells)
        if (std::find(seen.begin(), seen.end(), g) == seen.end())
            seen.push_back(g);
    return seen;
}

// Keep the budget most used cells (first appearance breaking ties), send
// every other cell to its nearest kept one.
std::uint64_t literalBaseline(const Screen& s, int budget)
{
    const std::vector<Glyph> distinct = literalDistinct(s);
    std::vector<int> uses(distinct.size(), 0);
    for (const Glyph& g : s.cells)
        ++uses[std::find(distinct.begin(), distinct.end(), g) - distinct.begin()];
    std::vector<int> order(distinct.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return uses[a] > uses[b]; });
    std::vector<Glyph> kept;
    for (int j = 0; j < budget && j < static_cast<int>(order.size()); ++j)
        kept.push_back(distinct[order[j]]);
    std::uint64_t error = 0;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        int best = 65;
        for (const Glyph& k : kept)
            best = std::min(best, literalDistance(distinct[i], k));
        error += std::uint64_t(uses[i]) * best;
    }
    return error;
}

Glyph randomGlyph(std::mt19937& rng)
{
    Glyph g;
    for (auto& b : g)
        b = static_cast<std::uint8_t>(rng());
    return g;
}

// A screen of `columns` x `rows` drawn from `families` random glyphs, each
// cell one of them with up to `noise` pixels flipped: many near-duplicates,
// as in a real picture.
Screen noisyScreen(int columns, int rows, int families, int noise, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<Glyph> base;
    for (int i = 0; i < families; ++i)
        base.push_back(randomGlyph(rng));
    Screen s{columns, rows, {}};
    // Skewed use: low families are common.
    std::geometric_distribution<int> family(3.0 / families);
    for (int k = 0; k < columns * rows; ++k) {
        Glyph g = base[std::min(family(rng), families - 1)];
        const int flips = static_cast<int>(rng() % (noise + 1));
        for (int f = 0; f < flips; ++f)
            g[rng() % 8] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        s.cells.push_back(g);
    }
    return s;
}

TEST(PictureCut, CellsAndScaleAreThoseOfTheDrawnScreen)
{
    struct Case {
        int columns, rows, scale;
    };
    for (const Case c : {Case{1, 1, 1}, Case{40, 25, 1}, Case{80, 50, 1}, Case{7, 3, 2}, Case{5, 4, 3}, Case{2, 2, 16}}) {
        std::mt19937 rng(c.columns * 100 + c.rows + c.scale);
        Screen s{c.columns, c.rows, {}};
        for (int k = 0; k < c.columns * c.rows; ++k)
            s.cells.push_back(randomGlyph(rng));
        const IndexedPicture p = drawScreen(s, c.scale);
        const std::string what = std::to_string(c.columns) + "x" + std::to_string(c.rows) + " at " + std::to_string(c.scale);
        EXPECT_EQ(pictureScale(p), c.scale) << what;
        for (int scale : {c.scale, 0}) {
            const CellGrid grid = cutCells(p, scale);
            ASSERT_EQ(grid.columns, c.columns) << what;
            ASSERT_EQ(grid.rows, c.rows) << what;
            EXPECT_EQ(grid.scale, c.scale) << what;
            for (std::size_t k = 0; k < s.cells.size(); ++k) {
                Glyph g;
                storeCell(grid.cells[k], g.data());
                ASSERT_EQ(g, s.cells[k]) << what << " cell " << k;
            }
        }
    }
}

// A scaled picture with a flaw (a pixel off its block's colour, or of a
// third colour) is refused naming the first flawed pixel in reading order,
// wherever the flaw is; without it, the cells are the screen's.
TEST(PictureCut, AFlawAnywhereInAScaledPictureIsNamed)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 60; ++round) {
        const int scale = 2 + round % 3;
        Screen s{1 + static_cast<int>(rng() % 5), 1 + static_cast<int>(rng() % 4), {}};
        for (int k = 0; k < s.columns * s.rows; ++k)
            s.cells.push_back(randomGlyph(rng));
        IndexedPicture p = drawScreen(s, scale);
        const int x = static_cast<int>(rng() % p.width), y = static_cast<int>(rng() % p.height);
        const bool third = round % 4 == 0;
        std::uint8_t& pixel = p.pixels[static_cast<std::size_t>(y) * p.width + x];
        pixel = third ? 2 : pixel ^ 1;
        // The first pixel in reading order that is of a third colour or off its block's top left.
        std::string expected;
        for (int fy = 0; fy < p.height && expected.empty(); ++fy)
            for (int fx = 0; fx < p.width && expected.empty(); ++fx) {
                const int v = p.pixels[static_cast<std::size_t>(fy) * p.width + fx];
                const int bx = fx - fx % scale, by = fy - fy % scale;
                if (v > 1)
                    expected = "pixel (" + std::to_string(fx) + "," + std::to_string(fy) + ") is colour 2, a hi-res cell has two";
                else if (v != p.pixels[static_cast<std::size_t>(by) * p.width + bx])
                    expected = "at scale " + std::to_string(scale) + " the pixel block at (" + std::to_string(bx) + "," +
                               std::to_string(by) + ") is not one colour";
            }
        try {
            cutCells(p, scale);
            EXPECT_EQ("", expected) << "round " << round << ": accepted";
        } catch (const PictureError& e) {
            EXPECT_EQ(e.what(), expected) << "round " << round;
        }
        pixel = static_cast<std::uint8_t>(glyphPixel(s.cells[(y / (8 * scale)) * s.columns + x / (8 * scale)],
                                                     (x / scale) % 8, (y / scale) % 8));
        const CellGrid grid = cutCells(p, 0);
        ASSERT_EQ(grid.scale, scale) << "round " << round;
        for (std::size_t k = 0; k < s.cells.size(); ++k) {
            Glyph g;
            storeCell(grid.cells[k], g.data());
            ASSERT_EQ(g, s.cells[k]) << "round " << round << " cell " << k;
        }
    }
}

TEST(PictureCut, TheScaleIsTheLargestThatGivesAMapSizeElseTheLargestWhole)
{
    // A blank template of one colour: the largest scale at which it is one
    // of the five map sizes, else the largest at which it is whole cells.
    struct Case {
        int width, height, scale;
    };
    for (const Case c : {Case{320, 200, 1}, Case{640, 400, 2}, Case{256, 192, 1}, Case{1280, 800, 4},
                         Case{1024, 480, 2}, Case{640, 480, 20}, Case{640, 800, 20}, Case{48, 16, 2}}) {
        const IndexedPicture blank{c.width, c.height,
                                   std::vector<std::uint8_t>(static_cast<std::size_t>(c.width) * c.height, 1)};
        EXPECT_EQ(pictureScale(blank), c.scale) << c.width << "x" << c.height;
    }
    // A 2-pixel checkerboard is scale 2 whatever its size.
    for (const Case c : {Case{640, 400, 2}, Case{32, 32, 2}}) {
        IndexedPicture p{c.width, c.height, std::vector<std::uint8_t>(static_cast<std::size_t>(c.width) * c.height)};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                p.pixels[static_cast<std::size_t>(y) * c.width + x] = ((x / 2) + (y / 2)) % 2;
        EXPECT_EQ(pictureScale(p), c.scale) << c.width << "x" << c.height;
    }
    // Blocks of 4 pixels in 640 x 384 are 40 x 24 cells at scale 2, a map's
    // size, rather than 20 x 12 at scale 4.
    IndexedPicture blocks{640, 384, std::vector<std::uint8_t>(640 * 384)};
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 640; ++x)
            blocks.pixels[y * 640 + x] = ((x / 4) * 7 + (y / 4) * 3) % 5 == 0;
    const CellGrid grid = cutCells(blocks, 0);
    EXPECT_EQ(grid.scale, 2);
    EXPECT_EQ(grid.columns, 40);
    EXPECT_EQ(grid.rows, 24);
    // In ANTIC 5's tall cells the rows count twice the pixels.
    const IndexedPicture tall{320, 400, std::vector<std::uint8_t>(320 * 400, 2)};
    EXPECT_EQ(pictureScale(tall, CellMode::FourColourTall), 1);
    EXPECT_EQ(cutCells(tall, 0, CellMode::FourColourTall).rows, 25);
}

TEST(PictureCut, RefusesWhatIsNotWholeCellsOrTooLarge)
{
    struct Case {
        int width, height, scale;
        std::string says;
    };
    const Case cases[] = {
        {0, 0, 0, "picture is 0x0 pixels"},
        {7, 8, 0, "picture is 7x8 pixels, not a whole number of 8x8 cells"},
        {8, 7, 1, "8x7 pixels"},
        {648, 408, 0, "picture is 81x51 cells (648x408 pixels at scale 1), a map holds at most 80x50"},
        {648, 400, 1, "81x50 cells"},
        {640, 408, 1, "80x51 cells"},
        {24, 16, 2, "not a whole number of 16x16 cells (scale 2)"},
    };
    for (const Case& c : cases) {
        // Alternate columns, so no scale above 1 makes one-colour blocks.
        IndexedPicture p{c.width, c.height, std::vector<std::uint8_t>(static_cast<std::size_t>(c.width) * c.height)};
        for (std::size_t i = 0; i < p.pixels.size(); ++i)
            p.pixels[i] = (i % std::max(c.width, 1)) % 2;
        try {
            cutCells(p, c.scale);
            ADD_FAILURE() << c.says << ": accepted";
        } catch (const PictureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    IndexedPicture ok{640, 400, std::vector<std::uint8_t>(640 * 400, 0)};
    ok.pixels[1] = 1;
    EXPECT_EQ(cutCells(ok, 1).cells.size(), 4000u);
    EXPECT_THROW(cutCells(ok, 2), PictureError);  // the block at (0,0) is two colours
    ok.pixels[1] = 2;
    EXPECT_THROW(cutCells(ok, 1), PictureError);  // not a hi-res colour index
}

TEST(PictureExact, EveryDistinctCellOneGlyphInOrderOfFirstAppearance)
{
    for (const int first : {0, 32, 200}) {
        const Screen s = noisyScreen(40, 25, 40, 0, 7 + first);
        const std::vector<Glyph> distinct = literalDistinct(s);
        ASSERT_LE(distinct.size(), 56u);
        const PictureImport im = importExact(cutCells(drawScreen(s, 1), 1), first, 256 - first);
        EXPECT_EQ(im.distinctCells, static_cast<int>(distinct.size()));
        EXPECT_EQ(im.glyphs, static_cast<int>(distinct.size()));
        EXPECT_EQ(im.error, 0u);
        EXPECT_EQ(im.mergedCells, 0);
        for (std::size_t k = 0; k < s.cells.size(); ++k) {
            const auto index = std::find(distinct.begin(), distinct.end(), s.cells[k]) - distinct.begin();
            ASSERT_EQ(im.codes[k], first + index) << "cell " << k;
        }
        for (int code = 0; code < 256; ++code) {
            const int index = code - first;
            const Glyph expected = index >= 0 && index < static_cast<int>(distinct.size()) ? distinct[index] : Glyph{};
            ASSERT_EQ(glyphOf(im.charset, code), expected) << "glyph " << code;
        }
    }
}

TEST(PictureExact, MoreDistinctCellsThanTheBudgetNamesTheCount)
{
    const Screen s = noisyScreen(40, 25, 90, 0, 11);
    const auto distinct = static_cast<int>(literalDistinct(s).size());
    const CellGrid grid = cutCells(drawScreen(s, 1), 1);
    EXPECT_NO_THROW(importExact(grid, 0, distinct));
    try {
        importExact(grid, 0, distinct - 1);
        ADD_FAILURE() << "accepted";
    } catch (const TooManyCells& e) {
        EXPECT_EQ(e.distinct, distinct);
        EXPECT_EQ(e.budget, distinct - 1);
        EXPECT_NE(std::string(e.what()).find(std::to_string(distinct) + " distinct cells"), std::string::npos);
    }
    // The budget never reaches past glyph 255.
    EXPECT_THROW(importExact(grid, 256 - distinct + 1, 256), TooManyCells);
}

// Every search for the nearest glyph, on the widest instructions the
// processor has and on one pair at a time.
class PictureSearch : public ::testing::TestWithParam<CellSearch> {
protected:
    void SetUp() override { setCellSearch(GetParam()); }
    void TearDown() override { setCellSearch(CellSearch::Widest); }
};
INSTANTIATE_TEST_SUITE_P(Searches, PictureSearch, ::testing::Values(CellSearch::Widest, CellSearch::OnePairAtATime));

TEST_P(PictureSearch, FitsTheBudgetWithTheErrorItReportsAndNoWorseThanTheBaseline)
{
    struct Case {
        int columns, rows, families, noise, budget, first;
    };
    const Case cases[] = {
        {40, 25, 60, 3, 64, 0},  {80, 50, 300, 4, 256, 0}, {80, 50, 40, 6, 100, 32},
        {32, 24, 500, 2, 16, 0}, {80, 50, 2000, 0, 256, 0},  // no noise: only whole cells merge
    };
    for (const Case& c : cases) {
        const Screen s = noisyScreen(c.columns, c.rows, c.families, c.noise, c.families + c.budget);
        const auto distinct = literalDistinct(s).size();
        ASSERT_GT(distinct, static_cast<std::size_t>(c.budget)) << c.families;
        const CellGrid grid = cutCells(drawScreen(s, 1), 1);
        const PictureImport im = importFitted(grid, c.first, c.budget);
        const std::string what = std::to_string(c.families) + " families, budget " + std::to_string(c.budget);
        EXPECT_EQ(im.distinctCells, static_cast<int>(distinct)) << what;
        EXPECT_LE(im.glyphs, c.budget) << what;
        EXPECT_EQ(im.error, literalError(s, im)) << what;
        const std::uint64_t baseline = literalBaseline(s, c.budget);
        EXPECT_EQ(keepMostUsedError(grid, c.budget), baseline) << what;
        EXPECT_LE(im.error, baseline) << what;
        EXPECT_GT(im.mergedCells, 0) << what;
        // Codes stay in the glyphs written, and each cell is drawn with its
        // nearest glyph among them: nothing left to gain by reassigning.
        std::vector<Glyph> checked;
        for (std::size_t k = 0; k < s.cells.size(); ++k) {
            ASSERT_GE(im.codes[k], c.first);
            ASSERT_LT(im.codes[k], c.first + im.glyphs);
            if (std::find(checked.begin(), checked.end(), s.cells[k]) != checked.end())
                continue;
            checked.push_back(s.cells[k]);
            int nearest = 65;
            for (int g = c.first; g < c.first + im.glyphs; ++g)
                nearest = std::min(nearest, literalDistance(s.cells[k], glyphOf(im.charset, g)));
            ASSERT_EQ(literalDistance(s.cells[k], glyphOf(im.charset, im.codes[k])), nearest) << what << " cell " << k;
        }
    }
}

TEST(PictureFit, WithinTheBudgetItIsTheExactImport)
{
    const Screen s = noisyScreen(40, 25, 200, 0, 3);
    const CellGrid grid = cutCells(drawScreen(s, 1), 1);
    const PictureImport fit = importFitted(grid, 5, 251), exact = importExact(grid, 5, 251);
    EXPECT_EQ(fit.codes, exact.codes);
    EXPECT_EQ(fit.charset, exact.charset);
    EXPECT_EQ(fit.error, 0u);
}

TEST_P(PictureSearch, EachCellTakesTheNearestGlyphTiesToTheLowestCode)
{
    std::mt19937 rng(5);
    CharsetBuffer font{};
    for (auto& b : font)
        b = static_cast<std::uint8_t>(rng() & rng());  // sparse glyphs, so many ties
    std::copy_n(font.begin() + 8 * 9, 8, font.begin() + 8 * 200);  // a duplicate of glyph 9
    Screen s = noisyScreen(40, 24, 50, 3, 9);
    s.cells[0] = glyphOf(font, 200);
    for (const bool inverse : {false, true}) {
        const PictureImport im = importMatched(cutCells(drawScreen(s, 1), 1), font, inverse);
        EXPECT_EQ(im.charset, font);
        std::uint64_t error = 0;
        for (std::size_t k = 0; k < s.cells.size(); ++k) {
            int best = 65, code = -1;
            for (int g = 0; g < 256; ++g) {
                Glyph candidate = glyphOf(font, inverse && g >= 128 ? g - 128 : g);
                if (inverse && g >= 128)
                    for (auto& b : candidate)
                        b = static_cast<std::uint8_t>(~b);
                const int d = literalDistance(s.cells[k], candidate);
                if (d < best) {
                    best = d;
                    code = g;
                }
            }
            ASSERT_EQ(im.codes[k], code) << "cell " << k << (inverse ? " inverse" : "");
            error += best;
        }
        EXPECT_EQ(im.codes[0], 9);
        EXPECT_EQ(im.error, error);
    }
}

TEST(PictureMatch, InverseHalf)
{
    CharsetBuffer font{};
    for (int i = 0; i < 1024; ++i)
        font[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_TRUE(hasInverseHalf(font));  // an empty upper half: the machine inverts
    for (int i = 0; i < 1024; ++i)
        font[1024 + i] = static_cast<std::uint8_t>(~font[i]);
    EXPECT_TRUE(hasInverseHalf(font));
    font[2047] ^= 1;
    EXPECT_FALSE(hasInverseHalf(font));

    // A cell that is the inverse of glyph 5 takes code 133 with --inverse.
    CharsetBuffer lower{};
    for (int i = 0; i < 1024; ++i)
        lower[i] = static_cast<std::uint8_t>(i * 13 + 1);
    Screen s{1, 1, {}};
    Glyph g = glyphOf(lower, 5);
    for (auto& b : g)
        b = static_cast<std::uint8_t>(~b);
    s.cells.push_back(g);
    const CellGrid grid = cutCells(drawScreen(s, 1), 1);
    EXPECT_EQ(importMatched(grid, lower, true).codes[0], 133);
    EXPECT_EQ(importMatched(grid, lower, true).error, 0u);
    EXPECT_NE(importMatched(grid, lower, false).error, 0u);
}

TEST(PictureColours, TwoColoursFromAnRgbPicture)
{
    const Rgb blue{0, 0, 170}, cyan{85, 255, 255}, red{255, 0, 0};
    RgbImage image(8, 8, blue);
    for (int x = 0; x < 8; ++x)
        image.setPixel(x, 0, cyan);
    Rgb bg, fg;
    IndexedPicture p = twoColourPicture(image, {}, &bg, &fg);
    EXPECT_EQ(bg, blue);  // the more frequent colour is clear
    EXPECT_EQ(fg, cyan);
    EXPECT_EQ(std::count(p.pixels.begin(), p.pixels.end(), 1), 8);
    EXPECT_EQ(p.pixels[0], 1);

    // Named the other way round, the cyan row is clear.
    p = twoColourPicture(image, {TwoColourRule::Kind::Named, cyan, blue});
    EXPECT_EQ(std::count(p.pixels.begin(), p.pixels.end(), 1), 56);

    image.setPixel(3, 3, red);
    try {
        twoColourPicture(image, {});
        ADD_FAILURE() << "three colours accepted";
    } catch (const PictureError& e) {
        EXPECT_NE(std::string(e.what()).find("3 colours"), std::string::npos) << e.what();
    }
    try {
        twoColourPicture(image, {TwoColourRule::Kind::Named, blue, cyan});
        ADD_FAILURE() << "a stray colour accepted";
    } catch (const PictureError& e) {
        EXPECT_NE(std::string(e.what()).find("(3,3) is #FF0000"), std::string::npos) << e.what();
    }

    // Luminance at 50 % or more is set: mid grey just on either side.
    RgbImage grey(2, 2, {128, 128, 128});
    grey.setPixel(1, 0, {127, 127, 127});
    grey.setPixel(0, 1, {0, 255, 0});    // 58.7 %
    grey.setPixel(1, 1, {255, 0, 255});  // 41.3 %
    p = twoColourPicture(grey, {TwoColourRule::Kind::Threshold, {}, {}});
    EXPECT_EQ(p.pixels, (std::vector<std::uint8_t>{1, 0, 1, 0}));
}

// A paletted picture is made two colours through its palette: whatever the
// palette (colours named twice, indices never used, more than two colours),
// every rule gives what it gives for the same picture as RGB pixels, errors
// included.
TEST(PictureColours, APalettedPictureGetsWhatItsRgbPixelsGet)
{
    const auto outcome = [](auto&& picture, const TwoColourRule& rule) {
        try {
            Rgb bg{1, 2, 3}, fg{4, 5, 6};
            const IndexedPicture p = twoColourPicture(picture, rule, &bg, &fg);
            std::string text = std::to_string(p.width) + "x" + std::to_string(p.height) + " " +
                               std::to_string(packRgb(bg)) + " " + std::to_string(packRgb(fg)) + " ";
            for (const std::uint8_t v : p.pixels)
                text += static_cast<char>('0' + v);
            return text;
        } catch (const PictureError& e) {
            return std::string("error: ") + e.what();
        }
    };
    const Rgb black{0, 0, 0}, white{255, 255, 255}, blue{0, 0, 170}, cyan{85, 255, 255};
    const Rgb choices[] = {black, white, blue, cyan, {128, 128, 128}, {127, 127, 127}};
    std::mt19937 random(41);
    int errors = 0;
    for (int round = 0; round < 400; ++round) {
        PalettedPicture paletted;
        paletted.width = 1 + static_cast<int>(random() % 27);
        paletted.height = 1 + static_cast<int>(random() % 9);
        // A few indices, anywhere in 0..255 or only 0 and 1 (a one-bit
        // picture), some of them the same colour.
        const int spread = round % 3 == 0 ? 2 : 256;
        std::vector<int> indices;
        for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i)
            indices.push_back(static_cast<int>(random() % spread));
        for (auto& c : paletted.colours)
            c = packRgb(choices[random() % std::size(choices)]);
        const bool mostlyOne = random() % 2;
        for (int i = 0; i < paletted.width * paletted.height; ++i)
            paletted.indices.push_back(static_cast<std::uint8_t>(
                indices[mostlyOne && random() % 8 ? 0 : random() % indices.size()]));
        RgbImage rgb(paletted.width, paletted.height);
        for (int i = 0; i < paletted.width * paletted.height; ++i)
            rgb.data()[i] = paletted.colours[paletted.indices[static_cast<std::size_t>(i)]];
        const Rgb a = choices[random() % std::size(choices)], b = choices[random() % std::size(choices)];
        for (const TwoColourRule& rule : {TwoColourRule{}, TwoColourRule{TwoColourRule::Kind::Named, a, b},
                                          TwoColourRule{TwoColourRule::Kind::Preferred, a, b},
                                          TwoColourRule{TwoColourRule::Kind::Threshold, {}, {}}}) {
            const std::string expected = outcome(rgb, rule);
            errors += expected.starts_with("error");
            ASSERT_EQ(outcome(paletted, rule), expected) << "round " << round << ", rule " << int(rule.kind);
        }
    }
    EXPECT_GT(errors, 50);  // the errors were compared too, not only successes
}

// ---- Four-colour screens ------------------------------------------------------

// A cell of a four-colour screen: 8 rows of 4 wide pixels, each the index
// of a view colour, 4 being ANTIC's COLPF3.
using WideCell = std::array<std::uint8_t, 32>;

struct WideScreen {
    CharView view = CharView::C64Multicolour;
    int columns = 0, rows = 0;
    std::vector<WideCell> cells;  // row by row
};

bool isAntic(CharView view) { return charViewInfo(view).colour4ForHighCodes; }

ViewColours fiveColours(CharView view)
{
    ViewColours c;
    c.view = view;
    c.colour = {Rgb{0, 0, 0}, Rgb{200, 40, 40}, Rgb{40, 200, 40}, Rgb{40, 40, 250}, Rgb{250, 250, 90}};
    return c;
}

// Its picture at scale 1: a wide pixel 2 x 1 picture pixels, 2 x 2 in ANTIC 5.
IndexedPicture indexedWide(const WideScreen& s)
{
    const int high = charViewInfo(s.view).mapRowRepeat;
    IndexedPicture p{8 * s.columns, 8 * high * s.rows, {}};
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels[static_cast<std::size_t>(y) * p.width + x] =
                s.cells[(y / (8 * high)) * s.columns + x / 8][((y / high) % 8) * 4 + (x % 8) / 2];
    return p;
}

RgbImage rgbOf(const IndexedPicture& p, const ViewColours& colours)
{
    RgbImage image(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            image.setPixel(x, y, colours.colour[p.pixels[static_cast<std::size_t>(y) * p.width + x]]);
    return image;
}

// The wide pixels wrong where the machine shows the import: its map drawn
// by the views' renderer against the screen.
std::uint64_t shownError(const WideScreen& s, const PictureImport& im)
{
    const ViewColours colours = fiveColours(s.view);
    const RgbImage want = rgbOf(indexedWide(s), colours);
    const RgbImage shown = drawMapPictureInView(im.charset, im.codes, im.columns, im.rows, false, colours, 1);
    std::uint64_t wrong = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            wrong += want.row(y)[x] != shown.row(y)[x];
    return wrong / (2 * static_cast<std::uint64_t>(charViewInfo(s.view).mapRowRepeat));
}

// The glyph of a cell: colour 4 read as pair 11.
Glyph glyphOfWide(const WideCell& w)
{
    Glyph g{};
    for (int p = 0; p < 32; ++p)
        g[p / 4] = withPair(g[p / 4], p % 4, std::min<int>(w[p], 3));
    return g;
}

// The wide pixels wrong where cell w is shown by code with glyph g.
int literalWideCost(CharView view, const WideCell& w, const Glyph& g, int code)
{
    int wrong = 0;
    for (int p = 0; p < 32; ++p) {
        const int v = pixelValue(view, g[p / 4], 2 * (p % 4));
        wrong += mapColourIndex(charViewInfo(view), v, code) != w[p];
    }
    return wrong;
}

// The cheapest code of a kept glyph for cell w: ANTIC's two codes, one elsewhere.
int literalNearestCost(CharView view, const WideCell& w, const std::vector<Glyph>& kept)
{
    int best = 33;
    for (const Glyph& g : kept)
        for (const int code : {0, 128})
            if (code == 0 || isAntic(view))
                best = std::min(best, literalWideCost(view, w, g, code));
    return best;
}

// The glyphs of the budget most used cells kept (a glyph used as often as
// all cells that have it; first appearance breaking ties), each cell shown
// with its cheapest code of them.
std::uint64_t literalWideBaseline(const WideScreen& s, int budget)
{
    std::vector<Glyph> glyphs;
    std::vector<int> uses;
    for (const WideCell& w : s.cells) {
        const Glyph g = glyphOfWide(w);
        const auto at = std::find(glyphs.begin(), glyphs.end(), g) - glyphs.begin();
        if (at == static_cast<std::ptrdiff_t>(glyphs.size())) {
            glyphs.push_back(g);
            uses.push_back(0);
        }
        ++uses[at];
    }
    std::vector<int> order(glyphs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return uses[a] > uses[b]; });
    std::vector<Glyph> kept;
    for (int j = 0; j < budget && j < static_cast<int>(order.size()); ++j)
        kept.push_back(glyphs[order[j]]);
    std::uint64_t error = 0;
    for (const WideCell& w : s.cells)
        error += literalNearestCost(s.view, w, kept);
    return error;
}

// `families` random cells of values 0..3, each screen cell one of them with
// up to `noise` wide pixels changed; in ANTIC half the cells show their 11
// in COLPF3, and one in `mixedEvery` shows some of them in COLPF3 and the
// rest in COLPF2 (0: none).
WideScreen noisyWideScreen(CharView view, int columns, int rows, int families, int noise, int mixedEvery, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<WideCell> base(static_cast<std::size_t>(families));
    for (WideCell& w : base)
        for (auto& v : w)
            v = static_cast<std::uint8_t>(rng() % 4);
    WideScreen s{view, columns, rows, {}};
    std::geometric_distribution<int> family(3.0 / families);
    for (int k = 0; k < columns * rows; ++k) {
        WideCell w = base[std::min(family(rng), families - 1)];
        const int changes = static_cast<int>(rng() % (noise + 1));
        for (int c = 0; c < changes; ++c)
            w[rng() % 32] = static_cast<std::uint8_t>(rng() % 4);
        if (isAntic(view)) {
            const bool mixed = mixedEvery && rng() % mixedEvery == 0;
            const bool high = rng() % 2;
            for (auto& v : w)
                if (v == 3 && (mixed ? rng() % 2 : high))
                    v = 4;
        }
        s.cells.push_back(w);
    }
    return s;
}

CellGrid cutWide(const WideScreen& s) { return cutViewCells(indexedWide(s), 1, s.view); }

TEST(FourColourPixels, APixelIsAPairThatDiffersInEitherBit)
{
    struct Case {
        Cell a, b;
        int hiRes, fourColour;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {0b11, 0b00, 2, 1},  // both bits of one pair
        {0b01, 0b10, 2, 1},
        {0b0110, 0b1001, 4, 2},
        {0b1100, 0b0100, 1, 1},
        {~Cell{0}, 0, 64, 32},
        {0x5555555555555555u, 0xAAAAAAAAAAAAAAAAu, 64, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cellDistance(c.a, c.b), c.hiRes) << std::hex << c.a << " " << c.b;
        for (const CellMode mode : {CellMode::FourColour, CellMode::FourColourTall})
            EXPECT_EQ(cellDistance(c.a, c.b, mode), c.fourColour) << std::hex << c.a << " " << c.b;
    }
}

// A cell nearer one glyph by bits and the other by pixels: the match takes
// the one with fewer wrong pixels.
TEST_P(PictureSearch, FourColourMatchCountsPixelsNotBits)
{
    for (const CharView view : {CharView::C64Multicolour, CharView::Antic4, CharView::Antic5}) {
        SCOPED_TRACE(std::string(charViewInfo(view).name));
        WideScreen s{view, 1, 1, {WideCell{}}};  // all 00
        CharsetBuffer font{};
        std::fill(font.begin(), font.end(), 0x55);  // every glyph far off: 01 everywhere
        font[8 * 7] = 0xF0;                         // glyph 7: two pixels of 11, four bits
        font[8 * 9] = 0x15;                         // glyph 9: three pixels of 01, three bits
        font[8 * 9 + 1] = 0;
        for (int r = 1; r < 8; ++r)
            font[8 * 7 + r] = font[8 * 9 + r] = 0;
        const PictureImport im = importMatched(cutWide(s), font, false);
        EXPECT_EQ(im.codes[0], 7);
        EXPECT_EQ(im.error, 2u);
        EXPECT_EQ(im.error, shownError(s, im));
    }
}

// In every four-colour view, fitted to budgets that force merging: the error
// printed is what the machine shows, no worse than the baseline, and every
// cell is shown by its cheapest code of the glyphs written.
TEST_P(PictureSearch, FourColourFitCountsAndMinimisesTheWidePixelsShown)
{
    struct Case {
        CharView view;
        int columns, rows, families, noise, mixedEvery, budget, first;
    };
    const Case cases[] = {
        {CharView::C64Multicolour, 40, 25, 60, 3, 0, 40, 0},
        {CharView::C64Multicolour, 40, 25, 300, 2, 0, 200, 20},
        {CharView::Antic4, 40, 24, 200, 3, 0, 128, 0},
        {CharView::Antic4, 40, 24, 80, 2, 15, 50, 10},
        {CharView::Antic5, 40, 12, 150, 1, 8, 100, 0},
        {CharView::Antic5, 20, 12, 300, 0, 0, 128, 0},  // no noise: only whole cells merge
    };
    for (const Case& c : cases) {
        const WideScreen s = noisyWideScreen(c.view, c.columns, c.rows, c.families, c.noise, c.mixedEvery, c.families + c.budget);
        const std::string what = std::string(charViewInfo(c.view).name) + ", " + std::to_string(c.families) +
                                 " families, budget " + std::to_string(c.budget);
        const CellGrid grid = cutWide(s);
        const PictureImport im = importFitted(grid, c.first, c.budget);
        EXPECT_LE(im.glyphs, c.budget) << what;
        EXPECT_GT(im.mergedCells, 0) << what;
        EXPECT_EQ(im.error, shownError(s, im)) << what;
        const std::uint64_t baseline = literalWideBaseline(s, c.budget);
        EXPECT_EQ(keepMostUsedError(grid, c.budget), baseline) << what;
        EXPECT_LE(im.error, baseline) << what;
        const int mask = charViewInfo(c.view).mapGlyphMask;
        std::vector<Glyph> written;
        for (int g = c.first; g < c.first + im.glyphs; ++g)
            written.push_back(glyphOf(im.charset, g));
        for (std::size_t k = 0; k < s.cells.size(); ++k) {
            const int code = im.codes[k];
            ASSERT_GE(code & mask, c.first) << what;
            ASSERT_LT(code & mask, c.first + im.glyphs) << what;
            ASSERT_EQ(literalWideCost(c.view, s.cells[k], glyphOf(im.charset, code & mask), code),
                      literalNearestCost(c.view, s.cells[k], written))
                << what << " cell " << k;
        }
    }
}

// ANTIC shows glyphs 0..127; a cell in COLPF3 is its glyph's code + 128, and
// the same glyph in COLPF2 and in COLPF3 is one glyph.
TEST(AnticImport, ExactCellsInColpf3TakeTheirGlyphsCodePlus128)
{
    for (const CharView view : {CharView::Antic4, CharView::Antic5}) {
        SCOPED_TRACE(std::string(charViewInfo(view).name));
        const WideScreen s = noisyWideScreen(view, 40, 12, 100, 0, 0, 31);
        const CellGrid grid = cutWide(s);
        std::vector<Glyph> glyphs;
        for (const WideCell& w : s.cells)
            if (std::find(glyphs.begin(), glyphs.end(), glyphOfWide(w)) == glyphs.end())
                glyphs.push_back(glyphOfWide(w));
        ASSERT_GT(glyphs.size(), 40u);
        const PictureImport im = importExact(grid, 3, 125);
        EXPECT_EQ(im.error, 0u);
        EXPECT_EQ(shownError(s, im), 0u);
        EXPECT_EQ(im.glyphs, static_cast<int>(glyphs.size()));
        for (std::size_t k = 0; k < s.cells.size(); ++k) {
            const bool colpf3 = std::find(s.cells[k].begin(), s.cells[k].end(), 4) != s.cells[k].end();
            const auto index = std::find(glyphs.begin(), glyphs.end(), glyphOfWide(s.cells[k])) - glyphs.begin();
            ASSERT_EQ(im.codes[k], 3 + index + (colpf3 ? 128 : 0)) << "cell " << k;
        }
        for (int code = 128; code < 256; ++code)
            ASSERT_EQ(glyphOf(im.charset, code), Glyph{}) << code;

        // One glyph past 128 (or past the budget) is refused with the count.
        try {
            importExact(grid, 0, 256);  // the budget stops at 128 - first
            importExact(grid, 128 - static_cast<int>(glyphs.size()) + 1, 256);
            ADD_FAILURE() << "accepted past glyph 127";
        } catch (const TooManyCells& e) {
            EXPECT_EQ(e.distinct, static_cast<int>(glyphs.size()));
            EXPECT_EQ(e.budget, static_cast<int>(glyphs.size()) - 1);
        }
        EXPECT_THROW(importExact(grid, 128, 1), PictureError);
        EXPECT_THROW(importFitted(grid, 128, 1), PictureError);
        EXPECT_THROW(importMatched(grid, CharsetBuffer{}, true), PictureError);

        // A cell of both COLPF2 and COLPF3 is shown by no code: exact names it.
        WideScreen mixed = s;
        WideCell& w = mixed.cells[2 * mixed.columns + 5];
        w[0] = 3;
        w[1] = 4;
        try {
            importExact(cutWide(mixed), 0, 128);
            ADD_FAILURE() << "a mixed cell accepted";
        } catch (const MixedCell& e) {
            EXPECT_STREQ(e.what(), "cell (5,2) has pixels in both COLPF2 and COLPF3, which no map code shows together");
        }
        // The fit shows it with its cheaper code and counts the pixel it cannot show.
        const PictureImport fit = importFitted(cutWide(mixed), 0, 128);
        EXPECT_EQ(fit.error, 1u);
        EXPECT_EQ(shownError(mixed, fit), 1u);
    }
}

// The match looks at glyphs 0..127 only, whatever the font holds above, and
// shows a cell in COLPF3 with code + 128; the lowest code wins a tie.
TEST_P(PictureSearch, AnticMatchLooksAtTheFirst128Glyphs)
{
    std::mt19937 rng(12);
    CharsetBuffer font{};
    for (auto& b : font)
        b = static_cast<std::uint8_t>(rng() & rng());
    for (const CharView view : {CharView::Antic4, CharView::Antic5}) {
        SCOPED_TRACE(std::string(charViewInfo(view).name));
        const WideScreen s = noisyWideScreen(view, 40, 12, 60, 4, 6, 5);
        const CellGrid grid = cutWide(s);
        const PictureImport im = importMatched(grid, font, false);
        EXPECT_EQ(im.charset, font);
        std::uint64_t error = 0;
        for (std::size_t k = 0; k < s.cells.size(); ++k) {
            int best = 33, bestCode = -1;
            for (int code = 0; code < 256; ++code) {
                const int cost = literalWideCost(view, s.cells[k], glyphOf(font, code & 127), code);
                if (cost < best)
                    best = cost, bestCode = code;
            }
            ASSERT_EQ(im.codes[k], bestCode) << "cell " << k;
            error += static_cast<std::uint64_t>(best);
        }
        EXPECT_EQ(im.error, error);
        EXPECT_EQ(im.error, shownError(s, im));
        CharsetBuffer upper = font;
        for (int i = 1024; i < 2048; ++i)
            upper[i] = static_cast<std::uint8_t>(~font[i - 1024]);
        EXPECT_EQ(importMatched(grid, upper, false).codes, im.codes);
    }
}

// Pictures where many cells are used equally often (most of them once or
// twice), so that the baseline's choice at the budget's edge is among many
// tied cells: the fit is never worse than the baseline that keeps the first
// to appear.
TEST_P(PictureSearch, TheFitIsNoWorseThanTheBaselineAmongManyTies)
{
    std::mt19937 rng(909);
    for (int round = 0; round < 40; ++round) {
        const int budget = 8 + static_cast<int>(rng() % 120);
        const int families = budget + 1 + static_cast<int>(rng() % 200);
        const std::string what = "round " + std::to_string(round) + ", budget " + std::to_string(budget);
        if (round % 2 == 0) {
            // Hi-res: every family once or twice, a few pixels apart.
            Screen s{20, 1 + static_cast<int>(rng() % 25), {}};
            std::vector<Glyph> base;
            for (int i = 0; i < 6; ++i)
                base.push_back(randomGlyph(rng));
            while (static_cast<int>(s.cells.size()) < s.columns * s.rows) {
                Glyph g = base[rng() % base.size()];
                for (int f = static_cast<int>(rng() % 4); f > 0; --f)
                    g[rng() % 8] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                s.cells.push_back(g);
                if (rng() % 3 == 0 && static_cast<int>(s.cells.size()) < s.columns * s.rows)
                    s.cells.push_back(g);
            }
            const CellGrid grid = cutCells(drawScreen(s, 1), 1);
            const PictureImport im = importFitted(grid, 0, budget);
            ASSERT_EQ(im.error, literalError(s, im)) << what;
            ASSERT_LE(im.error, literalBaseline(s, budget)) << what;
        } else {
            const CharView view = round % 4 == 1 ? CharView::C64Multicolour : CharView::Antic4;
            const WideScreen s = noisyWideScreen(view, 20, 1 + static_cast<int>(rng() % 25), families, 2, 10,
                                                 static_cast<unsigned>(rng()));
            const PictureImport im = importFitted(cutWide(s), 0, budget);
            ASSERT_EQ(im.error, shownError(s, im)) << what;
            ASSERT_LE(im.error, literalWideBaseline(s, budget)) << what;
        }
    }
}

// A view's picture: each colour its value, colour 4 only where the view has
// it; a colour the view names twice could be either value and is refused.
TEST(FourColourPictures, ColoursBecomeValuesAndRepeatsAreRefused)
{
    for (const CharView view : {CharView::C64Multicolour, CharView::Antic4, CharView::Antic5}) {
        SCOPED_TRACE(std::string(charViewInfo(view).name));
        const ViewColours colours = fiveColours(view);
        RgbImage image(5, 1);
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, 0, colours.colour[x]);
        if (isAntic(view)) {
            EXPECT_EQ(fourColourPicture(image, colours).pixels, (std::vector<std::uint8_t>{0, 1, 2, 3, 4}));
        } else {
            try {
                fourColourPicture(image, colours);
                ADD_FAILURE() << "colour 4 taken";
            } catch (const PictureError& e) {
                EXPECT_STREQ(e.what(), "pixel (4,0) is #FAFA5A, none of the four colours");
            }
        }
        ViewColours twice = colours;
        twice.colour[3] = twice.colour[1];
        try {
            fourColourPicture(RgbImage(2, 2, colours.colour[0]), twice);
            ADD_FAILURE() << "a repeated colour taken";
        } catch (const PictureError& e) {
            EXPECT_EQ(std::string(e.what()), "colours " + std::string(colourSlotName(charViewInfo(view).machine, 1)) +
                                                 " and " + std::string(colourSlotName(charViewInfo(view).machine, 3)) +
                                                 " are both #C82828, so a picture in them cannot be read");
        }
        twice = colours;
        twice.colour[4] = twice.colour[3];  // COLPF3 as COLPF2: the Atari's two 11 colours
        EXPECT_EQ(isAntic(view), [&] {
            try {
                fourColourPicture(RgbImage(2, 2, colours.colour[0]), twice);
                return false;
            } catch (const PictureError&) {
                return true;
            }
        }());
    }
}

}  // namespace
}  // namespace tilvero
