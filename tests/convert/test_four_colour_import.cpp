// Pictures of four-colour screens imported onto a charset and a map: cells of
// 4 x 8 wide pixels (twice as high for ANTIC 5), each wide pixel's colour a
// pair of bits; through the converter's --mode, the map drawn again from
// what it imported is the picture.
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

}  // namespace
}  // namespace tilvero::testing
