// The picture import against a slow, literal reading of what it promises:
// cells cut pixel by pixel, distinct cells found by linear search, errors
// counted by drawing the result and comparing pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace tilvero
