// Pictures of four-colour screens imported onto a charset and a map: cells of
// 4 x 8 wide pixels (twice as high for ANTIC 5), each wide pixel's colour a
// pair of bits; through the converter's --mode, the map drawn again from
// what it imported is the picture.
#include <algorithm>
#include <filesystem>
#include <random>

#include "convert/formats.h"
#include "core/charset_picture.h"
#include "core/picture_import.h"
#include "tests/convert/convert_support.h"

namespace tilvero::testing {
namespace {

IndexedPicture pictureOf(int width, int height, const std::vector<std::uint8_t>& pixels)
{
    return {width, height, pixels};
}

TEST(FourColourCells, WidePixelsBecomePairsAndBlocksMustBeOneColour)
{
    // One cell at scale 1: row 0 reads 0 1 2 3, row 7 reads 3 3 0 1; each wide pixel two picture pixels.
    std::vector<std::uint8_t> pixels(8 * 8, 0);
    const int row0[4] = {0, 1, 2, 3}, row7[4] = {3, 3, 0, 1};
    for (int p = 0; p < 4; ++p)
        for (int dx = 0; dx < 2; ++dx) {
            pixels[2 * p + dx] = static_cast<std::uint8_t>(row0[p]);
            pixels[7 * 8 + 2 * p + dx] = static_cast<std::uint8_t>(row7[p]);
        }
    const CellGrid grid = cutCells(pictureOf(8, 8, pixels), 0, CellMode::FourColour);
    ASSERT_EQ(grid.cells.size(), 1u);
    std::uint8_t glyph[8];
    storeCell(grid.cells[0], glyph);
    EXPECT_EQ(glyph[0], 0x1B);  // 00 01 10 11
    EXPECT_EQ(glyph[7], 0xF1);  // 11 11 00 01
    EXPECT_EQ(glyph[3], 0x00);

    // Doubled in both directions the picture is scale 2; twice as high again, ANTIC 5's tall cells.
    std::vector<std::uint8_t> doubled(16 * 16), tall(16 * 32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            doubled[16 * y + x] = pixels[8 * (y / 2) + x / 2];
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            tall[16 * y + x] = pixels[8 * (y / 4) + x / 2];
    EXPECT_EQ(pictureScale(pictureOf(16, 16, doubled), CellMode::FourColour), 2);
    EXPECT_EQ(cutCells(pictureOf(16, 16, doubled), 0, CellMode::FourColour).cells, grid.cells);
    EXPECT_EQ(pictureScale(pictureOf(16, 32, tall), CellMode::FourColourTall), 2);
    EXPECT_EQ(cutCells(pictureOf(16, 32, tall), 0, CellMode::FourColourTall).cells, grid.cells);

    // Half a wide pixel of another colour, or a fifth colour, is refused by name.
    std::vector<std::uint8_t> split = pixels;
    split[8 * 2 + 5] = 1;
    try {
        cutCells(pictureOf(8, 8, split), 1, CellMode::FourColour);
        ADD_FAILURE() << "a split pair was taken";
    } catch (const PictureError& e) {
        EXPECT_STREQ(e.what(), "at scale 1 the pixel block at (4,2) is not one colour");
    }
    std::vector<std::uint8_t> five = pixels;
    five[8 * 4] = five[8 * 4 + 1] = 4;
    try {
        cutCells(pictureOf(8, 8, five), 1, CellMode::FourColour);
        ADD_FAILURE() << "colour 4 was taken";
    } catch (const PictureError& e) {
        EXPECT_STREQ(e.what(), "pixel (0,4) is colour 4, a four-colour cell has four");
    }
}

class FourColourImport : public ScratchTest {};

// The converter's own map picture in each view, imported with --mode, gives
// a charset and a map whose picture is the same, pixel for pixel.
TEST_F(FourColourImport, AMapPictureImportedDrawsTheSamePictureAgain)
{
    const CharsetBuffer font = randomCharset(77);
    writeFileBytes(file("font.fnt"), toBytes(font));
    Bytes cells(20 * 10);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<std::uint8_t>((i * 37) % 48);  // 48 glyphs: fits 256 exactly
    writeFileBytes(file("screen.map"), cells);
    const std::string colours = "'#000000,#FF0000,#00FF00,#0000FF'";
    for (const char* mode : {"c64mc", "antic4", "antic5"}) {
        SCOPED_TRACE(mode);
        for (int scale : {1, 2}) {
            const std::string s = std::to_string(scale);
            convertOk("screen.map --size 20x10 --font font.fnt screen.png --scale " + s + " --mode " + std::string(mode) +
                      " --colors " + colours);
            convertOk(std::string("screen.png back.map --charset back.fnt --mode ") + mode + " --colors " + colours);
            const Bytes backMap = readFileBytes(file("back.map"));
            ASSERT_EQ(backMap.size(), cells.size()) << "scale " << scale;
            convertOk("back.map --size 20x10 --font back.fnt again.png --scale " + s + " --mode " + std::string(mode) +
                      " --colors " + colours);
            const RgbImage a = convert::decodePng(readFileBytes(file("again.png")));
            const RgbImage b = convert::decodePng(readFileBytes(file("screen.png")));
            ASSERT_EQ(a.width(), b.width());
            ASSERT_EQ(a.height(), b.height());
            EXPECT_TRUE(std::equal(a.data(), a.data() + std::size_t(a.width()) * a.height(), b.data()))
                << "scale " << scale;
        }
    }
    // A colour beyond the four names the pixel.
    const RunResult r = convert("screen.png x.map --charset x.fnt --mode c64mc --colors '#000000,#FF0000,#00FF00,#FFFFFF'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is #0000FF, none of the four colours"), std::string::npos) << r.err;
}

// The number after "error " in a --verbose line.
std::uint64_t printedError(const std::string& err)
{
    const std::size_t at = err.find(", error ");
    EXPECT_NE(at, std::string::npos) << err;
    return at == std::string::npos ? 0 : std::stoull(err.substr(at + 8));
}

// The wide pixels by which two pictures of a view at scale 1 differ: a wide
// pixel 2 x 1 picture pixels, 2 x 2 in ANTIC 5.
std::uint64_t wrongWidePixels(const RgbImage& a, const RgbImage& b, const char* mode)
{
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    std::uint64_t wrong = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            wrong += a.row(y)[x] != b.row(y)[x];
    return wrong / (std::string(mode) == "antic5" ? 4 : 2);
}

class FourColourScreens : public ScratchTest {
protected:
    // A 40 x 25 map of codes below `codes` drawn with a random font in mode.
    void drawScreen(const char* mode, int codes, const std::string& colours, unsigned seed)
    {
        font = randomCharset(seed);
        writeFileBytes(file("font.fnt"), toBytes(font));
        std::mt19937 rng(seed);
        Bytes cells(40 * 25);
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = static_cast<std::uint8_t>(i < static_cast<std::size_t>(codes) ? i : rng() % codes);
        std::shuffle(cells.begin(), cells.end(), rng);
        map = cells;
        writeFileBytes(file("screen.map"), cells);
        convertOk("screen.map --size 40x25 --font font.fnt screen.png --scale 1 --mode " + std::string(mode) +
                  " --colors '" + colours + "'");
    }
    // What the machine shows of a map and charset the import wrote.
    RgbImage shown(const char* mode, const std::string& colours, const std::string& mapName, const std::string& fontName)
    {
        convertOk(mapName + " --size 40x25 --font " + fontName + " shown.png --scale 1 --mode " + mode + " --colors '" +
                  colours + "'");
        return convert::decodePng(readFileBytes(file("shown.png")));
    }
    RgbImage screen() const { return convert::decodePng(readFileBytes(file("screen.png"))); }

    CharsetBuffer font{};
    Bytes map;
};

const std::string kFive = "#000000,#FF0000,#00FF00,#0000FF,#FFFF00";
const std::string kFour = "#000000,#FF0000,#00FF00,#0000FF";

// A map of all 256 codes in ANTIC 4 and 5 shows 128 glyphs, codes 128..255
// with COLPF3: imported, its glyphs are 0..127 and its cells in COLPF3
// codes + 128, and the machine shows the picture again, with the fifth
// colour named or COLPF3's at power-on.
TEST_F(FourColourScreens, AnticCellsInColpf3ComeBackAsCodesPlus128)
{
    for (const char* mode : {"antic4", "antic5"})
        for (const std::string& colours : {kFive, kFour}) {
            SCOPED_TRACE(std::string(mode) + " " + colours);
            drawScreen(mode, 256, colours, 41);
            const RunResult r = convert("screen.png back.map --charset back.fnt --verbose --mode " + std::string(mode) +
                                        " --colors '" + colours + "'");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(printedError(r.err), 0u);
            EXPECT_EQ(wrongWidePixels(shown(mode, colours, "back.map", "back.fnt"), screen(), mode), 0u);
            const Bytes back = readFileBytes(file("back.map")), glyphs = readFileBytes(file("back.fnt"));
            EXPECT_TRUE(std::all_of(glyphs.begin() + 1024, glyphs.end(), [](std::uint8_t b) { return b == 0; }));
            // A code of 128..255 whose glyph has pixels of 11 shows COLPF3: so does the import's.
            for (std::size_t k = 0; k < map.size(); ++k) {
                bool eleven = false;
                for (int row = 0; row < 8; ++row)
                    for (int p = 0; p < 4; ++p)
                        eleven = eleven || ((font[8 * (map[k] & 127) + row] >> (2 * p)) & 3) == 3;
                ASSERT_EQ(back[k] >= 128, map[k] >= 128 && eleven) << "cell " << k;
            }
            // Matched onto the font that drew it: the same picture, whatever glyphs 128..255 hold.
            CharsetBuffer upper = font;
            for (int i = 1024; i < 2048; ++i)
                upper[i] = static_cast<std::uint8_t>(~font[i - 1024]);
            writeFileBytes(file("upper.fnt"), toBytes(upper));
            for (const char* matchFont : {"font.fnt", "upper.fnt"}) {
                const RunResult m = convert("screen.png m.map --match " + std::string(matchFont) + " --verbose --mode " +
                                            mode + " --colors '" + colours + "'");
                ASSERT_EQ(m.status, 0) << m.err;
                EXPECT_EQ(printedError(m.err), 0u) << matchFont;
                EXPECT_EQ(wrongWidePixels(shown(mode, colours, "m.map", "font.fnt"), screen(), mode), 0u) << matchFont;
            }
        }
}

// More distinct cells than 128 in ANTIC (208 here, no COLPF3 drawn) are
// refused exactly and fitted to 128; in every four-colour mode the error
// printed by the fit and the match is the count of wide pixels the machine
// shows wrong.
TEST_F(FourColourScreens, TheErrorPrintedIsTheWidePixelsShownWrong)
{
    for (const char* mode : {"c64mc", "antic4", "antic5"}) {
        SCOPED_TRACE(mode);
        const bool antic = std::string(mode) != "c64mc";
        // Drawn in C64 multicolour: every code its own glyph, four colours.
        drawScreen("c64mc", 208, kFour, 208);
        if (std::string(mode) == "antic5") {
            // The same cells twice as high.
            const RgbImage flat = screen();
            RgbImage tall(flat.width(), 2 * flat.height());
            for (int y = 0; y < tall.height(); ++y)
                std::copy_n(flat.row(y / 2), flat.width(), tall.row(y));
            writeFileBytes(file("screen.png"), convert::encodePng(tall));
        }
        const std::string& colours = antic ? kFive : kFour;
        const std::string args = std::string(" --verbose --mode ") + mode + " --colors '" + colours + "'";
        std::filesystem::remove(file("x.map"));
        RunResult r = convert("screen.png x.map --charset x.fnt" + args);
        if (antic) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "screen.png: picture has 208 distinct cells, more than 128 glyphs (--fit merges the nearest)\n");
            EXPECT_FALSE(std::filesystem::exists(file("x.map")));
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
        }
        r = convert("screen.png f.map --charset f.fnt --fit" + args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(antic ? ", 128 glyphs, " : ", 208 glyphs, "), std::string::npos) << r.err;
        EXPECT_EQ(printedError(r.err), wrongWidePixels(shown(mode, colours, "f.map", "f.fnt"), screen(), mode));
        r = convert("screen.png g.map --charset g.fnt --fit --glyphs 90" + args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::uint64_t fitted = printedError(r.err);
        EXPECT_GT(fitted, 0u);
        EXPECT_EQ(fitted, wrongWidePixels(shown(mode, colours, "g.map", "g.fnt"), screen(), mode));
        r = convert("screen.png m.map --match g.fnt" + args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_LE(printedError(r.err), fitted);  // each cell its nearest code of the same glyphs
        EXPECT_EQ(printedError(r.err), wrongWidePixels(shown(mode, colours, "m.map", "g.fnt"), screen(), mode));
    }
    // ANTIC's glyphs stop at 127, and its codes 128..255 are not inverses.
    const std::pair<const char*, const char*> refused[] = {
        {"--fit --first 100 --glyphs 40", "--first 100 with --glyphs 40 goes past glyph 127, the last --mode antic4 shows"},
        {"--first 128", "--first 128 is past glyph 127, the last --mode antic4 shows"},
        {"--glyphs 129", "--first 0 with --glyphs 129 goes past glyph 127"},
    };
    for (const auto& [args, says] : refused) {
        const RunResult r = convert("screen.png y.map --charset y.fnt --mode antic4 " + std::string(args));
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
    const RunResult r = convert("screen.png y.map --match font.fnt --inverse --mode antic5");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--inverse cannot go with --mode antic5: its codes 128-255 show COLPF3, not inverses"),
              std::string::npos)
        << r.err;
}

// A colour named twice is a mistake in the command line in every mode,
// reading or writing: one line, exit 2, nothing written.
TEST_F(FourColourScreens, AColourNamedTwiceIsRefused)
{
    drawScreen("c64mc", 40, kFour, 3);
    convertOk("screen.map --size 40x25 --font font.fnt hires.png --scale 1 --colors '#000000,#FFFFFF'");
    // The Atari's COLPF3 at power-on, taken when four colours are named.
    const Rgb colpf3 = startColours(CharView::Antic4).colour[4];
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colpf3.r, colpf3.g, colpf3.b);
    const std::string withColpf3 = "#000000,#FF0000," + std::string(hex) + ",#0000FF";
    struct Case {
        std::string args, says;
    };
    const Case cases[] = {
        {"hires.png o.map --charset o.fnt --colors '#000000,#000000'", "names #000000 twice"},
        {"hires.png o.fnt --colors '#ffffff,#FFFFFF'", "names #FFFFFF twice"},
        {"font.fnt o.png --colors '#123456,#123456'", "names #123456 twice"},
        {"screen.map --size 40x25 --font font.fnt o.bmp --colors '#010101,#010101'", "names #010101 twice"},
        {"screen.png o.map --charset o.fnt --mode c64mc --colors '#000000,#000000,#00FF00,#0000FF'",
         "names #000000 twice: each colour stands for one pair of bits"},
        {"font.fnt o.png --mode c64mc --colors '#000000,#FF0000,#00FF00,#FF0000'", "names #FF0000 twice"},
        {"screen.png o.map --match font.fnt --mode antic4 --colors '#000000,#FF0000,#00FF00,#0000FF,#0000FF'",
         "names #0000FF twice"},
        {"screen.map --size 40x25 --font font.fnt o.png --mode antic5 --colors '" + withColpf3 + "'",
         "has C2 " + std::string(hex) + ", the colour COLPF3 has at power-on: name a fifth colour"},
    };
    for (const Case& c : cases) {
        const RunResult r = convert(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // the message and --help's pointer
        for (const char* out : {"o.map", "o.fnt", "o.png", "o.bmp"})
            EXPECT_FALSE(std::filesystem::exists(file(out))) << c.args;
    }
}

}  // namespace
}  // namespace tilvero::testing
