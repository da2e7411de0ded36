// tilvero-convert's four-colour pictures (--mode c64mc, antic4, antic5): read
// by PIL pixel for pixel against a literal drawing of the definitions, and
// read back to the same bytes; pictures that are not such a sheet are
// refused, naming the cell.
#include <algorithm>
#include <sstream>

#include "convert/formats.h"
#include "core/char_view.h"
#include "tests/convert/convert_support.h"

namespace tilvero::testing {
namespace {

// Runs the converter on scratch files and checks its results twice over: as pixels decoded by an
// outside Python script, and as font bytes after the trip back. The fixture writes one random
// charset to font.fnt and keeps the same bytes in memory, from which pairColour works out the
// colour a pixel should have. The tests build command lines, then compare the picture from
// readWithPil with that colour or check the exit status and error text. Steps within a test must
// keep their order, since later commands read files that earlier ones left.
struct Picture {
    int width = 0, height = 0;
    Bytes rgb;
    Rgb at(int x, int y) const
    {
        // Rows are packed without padding, three bytes a pixel, and nothing checks the range: in a
        // picture 128 wide, pixel (2,1) starts at byte 3 * (128 + 2) = 390.
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Pair p of a row byte (p = 0 the leftmost) in colour 0..3; the Atari's
// COLPF3 (colour 4) for pair 11 of map codes 128..255, whose glyph is code & 127.
Rgb pairColour(const CharsetBuffer& glyphs, const std::vector<Rgb>& colours, int code, bool onMap, bool atari,
               int row, int pair)
{
    // Only the Atari's map pictures fold the code, so map code 200 draws glyph 72; a sheet keeps
    // all 256 glyphs apart.
    const int glyph = onMap && atari ? code & 127 : code;
    // Pair 0 sits in the top two bits: for the byte 0x1B (00 01 10 11), pair 2 is shifted down by
    // 2 and gives 2.
    const int value = (glyphs[8 * glyph + row] >> (6 - 2 * pair)) & 3;
    // Entry 4 is read only for such an Atari map cell, so sheets and C64 pictures can pass just
    // four colours.
    return value == 3 && onMap && atari && code >= 128 ? colours[4] : colours[value];
}

std::string colourArgument(const std::vector<Rgb>& colours, std::size_t count)
{
    std::string text;
    // "#RRGGBB" is seven characters, and the closing null fills the eighth.
    char hex[8];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colours[i].r, colours[i].g, colours[i].b);
        text += (i ? "," : "") + std::string(hex);
    }
    return text;
}

class ConvertFourColour : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        glyphs = randomCharset(2200);
        writeFileBytes(file("font.fnt"), toBytes(glyphs));
    }
    Picture readWithPil(const std::string& name) const
    {
        tool("/usr/bin/python3 " + shellQuote(std::string(TILVERO_SOURCE_DIR) + "/tests/convert/pil_pixels.py") + " " +
             name + " pixels.bin");
        const Bytes all = readFileBytes(file("pixels.bin"));
        Picture p;
        // The script's output is one text line with width and height, then the raw RGB bytes.
        std::istringstream header(std::string(all.begin(), std::find(all.begin(), all.end(), '\n')));
        header >> p.width >> p.height;
        // Only the first newline ends the header, so later pixel bytes of value 10, as in the
        // colour {10, 20, 30}, stay data.
        p.rgb.assign(std::find(all.begin(), all.end(), '\n') + 1, all.end());
        // An ASSERT would not compile here, because it returns no value from a function that must
        // return a Picture.
        EXPECT_EQ(p.rgb.size(), 3u * p.width * p.height) << name;
        return p;
    }
    CharsetBuffer glyphs;
};

TEST_F(ConvertFourColour, SheetsAsPilReadsThemShowEachPairAndReadBackToTheBytes)
{
    const std::vector<Rgb> colours = {{10, 20, 30}, {200, 40, 40}, {40, 200, 40}, {250, 250, 90}};
    for (const char* mode : {"c64mc", "antic4", "antic5"}) {
        for (const char* ext : {"png", "bmp"}) {
            for (int scale : {1, 2, 3}) {
                const std::string sheet = std::string("sheet.") + ext;
                SCOPED_TRACE(std::string(mode) + " " + sheet + " scale " + std::to_string(scale));
                convertOk("font.fnt " + sheet + " --mode " + mode + " --scale " + std::to_string(scale) +
                          " --colors '" + colourArgument(colours, 4) + "'");
                const Picture p = readWithPil(sheet);
                ASSERT_EQ(p.width, 128 * scale);
                ASSERT_EQ(p.height, 128 * scale);
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x) {
                        // At scale 2, pixel (37,18) lies in code 16 * 1 + 2 = 18; unscaled it is
                        // (18,9), which gives pair 1 of row 1.
                        const int code = 16 * (y / (8 * scale)) + x / (8 * scale);
                        const int pair = (x / scale) % 8 / 2, row = (y / scale) % 8;
                        ASSERT_EQ(p.at(x, y), pairColour(glyphs, colours, code, false, false, row, pair)) << x << "," << y;
                    }
                // No scale is passed on the way back, so the reader has to find it from the
                // picture itself.
                convertOk(sheet + " back.fnt --mode " + mode + " --colors '" + colourArgument(colours, 4) + "'");
                EXPECT_EQ(readFileBytes(file("back.fnt")), toBytes(glyphs));
            }
        }
    }
}

TEST_F(ConvertFourColour, MapPicturesShowColpf3ForHighCodesAndAntic5TwiceAsHigh)
{
    Bytes cells(40 * 25);
    // The step 29 is odd, so the first 256 cells take every byte value once, and codes on both
    // sides of 128 are drawn.
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<std::uint8_t>(i * 29 + 7);
    writeFileBytes(file("screen.map"), cells);
    const std::vector<Rgb> colours = {{0, 0, 0}, {200, 40, 40}, {40, 200, 40}, {40, 40, 250}, {250, 250, 250}};
    struct Case {
        const char* mode;
        // How many of the five colours go on the command line.
        std::size_t colourCount;
        bool atari;
        // Picture lines for each glyph row at scale 1.
        int rowHeight;
        bool grid;
    };
    const Case cases[] = {
        {"c64mc", 4, false, 1, false},
        {"antic4", 5, true, 1, true},
        {"antic5", 5, true, 2, false},
        {"antic5", 4, true, 2, true},  // four colours: COLPF3 has its power-on colour
    };
    for (const Case& c : cases) {
        // Stays five entries long even when four are named, because pairColour and an Atari cell
        // may still ask for entry 4.
        std::vector<Rgb> used = colours;
        if (c.colourCount == 4)
            used[4] = startColours(CharView::Antic5).colour[4];
        SCOPED_TRACE(std::string(c.mode) + (c.grid ? " with grid" : ""));
        convertOk(std::string("screen.map --size 40x25 --font font.fnt screen.png --scale 1 --mode ") + c.mode +
                  " --colors '" + colourArgument(colours, c.colourCount) + "'" + (c.grid ? " --grid" : ""));
        const Picture p = readWithPil("screen.png");
        const int cellHeight = 8 * c.rowHeight;
        ASSERT_EQ(p.width, 320);
        ASSERT_EQ(p.height, 25 * cellHeight);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int code = cells[40 * (y / cellHeight) + x / 8];
                const int dx = x % 8, dy = y % cellHeight;
                // The glyph's colour is only the base that a grid dot replaces. The left edge is
                // tested first, so a cell's corner takes colour 0, not 3. The dots alternate by
                // picture line, not by glyph row, also where rows are doubled.
                Rgb want = pairColour(glyphs, used, code, true, c.atari, dy / c.rowHeight, dx / 2);
                // The grid dots the top edge with colour 3 at even offsets,
                // the left edge with colour 0 at even ones.
                if (c.grid && dx == 0)
                    want = dy % 2 ? used[3] : used[0];
                else if (c.grid && dy == 0)
                    want = dx % 2 ? used[0] : used[3];
                ASSERT_EQ(p.at(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(ConvertFourColour, WithoutColorsTheMachinesStartColoursAreUsed)
{
    for (const char* mode : {"c64mc", "antic4"}) {
        convertOk(std::string("font.fnt sheet.png --mode ") + mode);
        const Picture p = readWithPil("sheet.png");
        // The expected colours come from the program's own table, so this shows that the picture
        // agrees with the table, not which values the table holds.
        const ViewColours start = startColours(charViewNamed(mode)->view);
        const std::vector<Rgb> colours(start.colour.begin(), start.colour.end());
        // Cells are taken as 16 pixels wide, so the default scale must be 2. Steps of 3 share no
        // factor with 16 and still reach every pair and row.
        for (int y = 0; y < p.height; y += 3)
            for (int x = 0; x < p.width; x += 3)
                ASSERT_EQ(p.at(x, y), pairColour(glyphs, colours, 16 * (y / 16) + x / 16, false, false, y / 2 % 8,
                                                 x / 2 % 8 / 2))
                    << mode << " " << x << "," << y;
        convertOk(std::string("sheet.png back.fnt --mode ") + mode);
        EXPECT_EQ(readFileBytes(file("back.fnt")), toBytes(glyphs)) << mode;
    }
}

TEST_F(ConvertFourColour, PicturesThatAreNoFourColourSheetAreRefused)
{
    // A hi-res sheet's pixels are half a pair wide: the first pair of two colours names its cell.
    CharsetBuffer one{};
    one[8 * 37 + 5] = 0x40;  // glyph 37, row 5: bits 01 in pair 0
    writeFileBytes(file("one.fnt"), toBytes(one));
    convertOk("one.fnt hires.png --colors '#000000,#FFFFFF'");
    RunResult r = convert("hires.png back.fnt --mode c64mc --colors '#000000,#FFFFFF,#FF0000,#00FF00'");
    EXPECT_EQ(r.status, 1);
    // In hires, 0x40 lights only the second of the two pixels under pair 0, so the block is half
    // black and half white. The position counts unscaled pixels inside the glyph, while the colour
    // errors below count pixels of the whole picture.
    EXPECT_EQ(r.err, "hires.png: glyph 37: pixel (0,5) is not one colour across its 4x2 block\n");
    // Nothing earlier in this test makes back.fnt, so its absence shows that a refused picture
    // leaves no output.
    EXPECT_FALSE(std::filesystem::exists(file("back.fnt")));
    // A colour beyond the four is named with its first pixel, also where a
    // single stray pixel sits inside a block of one of the four.
    convertOk("font.fnt mc.png --mode c64mc --colors '#000000,#111111,#222222,#333333'");
    r = convert("mc.png back.fnt --mode c64mc --colors '#000000,#111111,#222222,#444444'");
    EXPECT_EQ(r.status, 1);
    // At 16 pixels a cell, x = 32 is the left edge of glyph 2. The position depends on where the
    // random font first has a pair of 11, so another seed would move it.
    EXPECT_EQ(r.err, "mc.png: colour #333333 at pixel (32,0) is none of the four\n");
    convertOk("one.fnt clear.png --mode c64mc --colors '#000000,#111111,#222222,#333333'");
    RgbImage stray = convert::decodePng(readFileBytes(file("clear.png")));
    // At scale 2 the first block spans (0,0) to (3,1), so a reader that looked only at its top
    // left pixel would miss this one.
    stray.setPixel(0, 1, {1, 2, 3});
    writeFileBytes(file("stray.png"), convert::encodePng(stray));
    r = convert("stray.png back.fnt --mode c64mc --colors '#000000,#111111,#222222,#333333'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "stray.png: colour #010203 at pixel (0,1) is none of the four\n");

    // Mistakes in the command line exit with 2, refused pictures with 1. The entry with --colors
    // ahead of --mode shows that the count is judged by the mode wherever it stands.
    const std::pair<const char*, const char*> usage[] = {
        {"font.fnt out.png --mode c128", "--mode takes hires, c64mc, antic4 or antic5, not 'c128'"},
        {"font.fnt out.png --mode c64mc --colors '#000000,#FFFFFF'",
         "--colors takes four colours C0,C1,C2,C3 as #RRGGBB with --mode c64mc, not '#000000,#FFFFFF'"},
        {"font.fnt out.png --colors '#000000,#111111,#222222,#333333,#444444' --mode c64mc",
         "--colors takes four colours C0,C1,C2,C3 as #RRGGBB with --mode c64mc, not "
         "'#000000,#111111,#222222,#333333,#444444'"},
        {"font.fnt out.png --mode antic5 --colors '#000000,#111111,,#333333'",
         "--colors takes four or five colours C0,C1,C2,C3 as #RRGGBB with --mode antic5, not "
         "'#000000,#111111,,#333333'"},
        {"font.fnt out.png --mode hires --colors '#000000,#111111,#222222,#333333'",
         "--colors takes two colours BG,FG as #RRGGBB, not '#000000,#111111,#222222,#333333'"},
    };
    for (const auto& [arguments, message] : usage) {
        r = convert(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.err, std::string("tilvero-convert: ") + message +
                             "\nTry 'tilvero-convert --help' for more information.\n");
    }
    // --mode hires is today's picture, byte for byte.
    convertOk("font.fnt plain.png");
    convertOk("font.fnt hires2.png --mode hires");
    EXPECT_EQ(readFileBytes(file("plain.png")), readFileBytes(file("hires2.png")));
}

}  // namespace
}  // namespace tilvero::testing
