// The converter's pictures against the editor's own: the sheet is the
// overview picture, the map picture is the map window's canvas (with and
// without grid), and the BMP is the bytes of the editor's image export.
#include <algorithm>
#include <random>

#include "convert/conversion.h"
#include "files/charset_bmp.h"
#include "files/file_ops.h"
#include "files/presets.h"
#include "tests/convert/convert_support.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_platform.h"
#include "ui/rendering.h"

namespace tilvero::testing {
namespace {

// Only the size of actual is checked; expected may be larger, and then its top left part is what
// counts. It must not be smaller than width by height. A failed ASSERT leaves this helper but not
// the test that called it.
void expectSamePixels(const RgbImage& expected, const RgbImage& actual, int width, int height, const std::string& what)
{
    ASSERT_EQ(actual.width(), width) << what;
    ASSERT_EQ(actual.height(), height) << what;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << what << " at " << x << "," << y;
}

// The sheet is 16 glyphs wide and 16 high, so at scale 2 it measures 16 x 8 x 2 = 256 pixels each
// way.
TEST(ConvertPictures, SheetAtScaleTwoIsTheEditorsOverviewPicture)
{
    for (unsigned seed : {1u, 2u}) {
        EditorState state;
        state.charset = randomCharset(seed);
        state.colorBit0 = {46, 44, 155};
        state.colorBit1 = {112, 109, 235};
        FakePlatform platform;
        Renderer renderer(state, platform);
        // The overview has to be redrawn after the charset and colours are set and before its
        // image is read.
        renderer.redrawOverview();
        expectSamePixels(renderer.overviewImage(),
                         drawCharsetSheet(state.charset, {state.colorBit0, state.colorBit1}, 2), 256, 256, "sheet");
    }
}

TEST(ConvertPictures, MapPictureIsTheMapWindowWithAndWithoutGrid)
{
    struct Size {
        int columns, rows;
    };
    // The generator stands outside the loops, so each canvas goes on with new codes instead of
    // repeating the first ones.
    std::mt19937 random(11);
    for (const Size size : {Size{40, 24}, Size{32, 24}, Size{80, 50}, Size{7, 3}}) {
        for (int grid : {0, 1}) {
            EditorState state;
            state.charset = randomCharset(static_cast<unsigned>(size.columns + grid));
            state.colorBit0 = {203, 203, 203};
            state.colorBit1 = {0, 0, 0};
            state.mapWindowAvailable = true;
            state.mapWidth = size.columns;
            state.mapHeight = size.rows;
            state.mapGridVisible = grid;
            std::vector<std::uint8_t> codes;
            // Codes are gathered row by row, the order in which drawMapPicture takes them. Going
            // by columns would fill the editor's map correctly but hand the converter a different
            // screen.
            for (int y = 0; y < size.rows; ++y)
                for (int x = 0; x < size.columns; ++x) {
                    codes.push_back(static_cast<std::uint8_t>(random()));
                    // The editor's cell gets the very code just stored, so both sides draw the
                    // same map.
                    mapCell(state, x, y) = codes.back();
                }
            FakePlatform platform;
            Renderer renderer(state, platform);
            renderer.prepareMapCanvas();  // as the map's first show does
            renderer.redrawMap();
            const RgbImage picture =
                drawMapPicture(state.charset, codes, size.columns, size.rows, grid != 0, {state.colorBit0, state.colorBit1}, 2);
            expectSamePixels(renderer.mapCanvas, picture, 16 * size.columns, 16 * size.rows,
                             std::to_string(size.columns) + "x" + std::to_string(size.rows) + " grid " +
                                 std::to_string(grid));
        }
    }
}

TEST(ConvertPictures, ScaleOneHalvesEveryGlyphPixelAndKeepsTheGridPattern)
{
    CharsetBuffer glyphs{};
    // Row 0 of glyph 1. The high bit is the leftmost pixel.
    glyphs[8 * 1 + 0] = 0x80;  // glyph 1: only its top-left pixel
    const Rgb c0{1, 1, 1}, c1{9, 9, 9};
    const RgbImage sheet = drawCharsetSheet(glyphs, {c0, c1}, 1);
    ASSERT_EQ(sheet.width(), 128);
    // Glyph 1 starts at x = 8 on the sheet. Its right and lower neighbours stay clear, which shows
    // that one glyph pixel covers one picture pixel at this scale.
    EXPECT_EQ(sheet.pixel(8, 0), c1);
    EXPECT_EQ(sheet.pixel(9, 0), c0);
    EXPECT_EQ(sheet.pixel(8, 1), c0);

    const std::uint8_t codes[] = {0, 1};
    const RgbImage map = drawMapPicture(glyphs, codes, 2, 1, true, {c0, c1}, 1);
    ASSERT_EQ(map.width(), 16);
    ASSERT_EQ(map.height(), 8);
    // Top edge: colorBit1 at even offsets past the corner; left edge colorBit0 at even offsets.
    const Rgb top[8] = {c0, c0, c1, c0, c1, c0, c1, c0};
    const Rgb left[8] = {c0, c1, c0, c1, c0, c1, c0, c1};
    // Both cells are held to the same pattern although their glyphs differ. Glyph 1 has its corner
    // pixel set, yet (8,0) is expected in c0, so the grid is drawn over the glyph. The corner is
    // tested by both arrays, so their first entries have to agree.
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(map.pixel(s, 0), top[s]) << s;
        EXPECT_EQ(map.pixel(8 + s, 0), top[s]) << s;
        EXPECT_EQ(map.pixel(0, s), left[s]) << s;
        EXPECT_EQ(map.pixel(8, s), left[s]) << s;
    }
}

// The sheet encoders take the glyphs directly, without a picture drawn beforehand, and must still
// agree with the path through drawCharsetSheet.
TEST(ConvertPictures, SheetEncodersWriteWhatTheGeneralEncodersWriteOfTheSheet)
{
    const CharsetBuffer glyphs = randomCharset(77);
    const GlyphColours colours{{203, 203, 203}, {0, 0, 0}};
    for (int scale : {1, 2, 3, 16}) {
        const RgbImage sheet = drawCharsetSheet(glyphs, colours, scale);
        // BMP files are compared byte for byte, but PNG files by their decoded pixels, since the
        // same picture can be compressed into different bytes.
        EXPECT_TRUE(encodeCharsetSheetBmp(glyphs, colours.bit0, colours.bit1, scale) == encodeBmp(sheet)) << scale;
        const RgbImage decoded = convert::decodePng(convert::encodeSheetPng(glyphs, colours, scale));
        ASSERT_EQ(decoded.width(), sheet.width()) << scale;
        EXPECT_TRUE(std::equal(sheet.data(), sheet.data() + sheet.width() * sheet.height(), decoded.data())) << scale;
    }
}

class ConvertBmp : public ScratchTest {};

TEST_F(ConvertBmp, PresetBmpIsByteIdenticalToTheEditorsCharactersImage)
{
    for (const CharsetPreset& preset : charsetPresets()) {
        EditorState state;
        initEditorState(state, dir);
        FakeHost host;
        loadCharsetPreset(state, host, preset);
        FakePlatform platform;
        Renderer renderer(state, platform);
        renderer.redrawOverview();
        // The file choice is queued before the save, which takes it as the answer to its dialog.
        host.fileChoices.push_back({file("editor.bmp"), 0});
        saveCharsetImage(state, host, renderer.overviewImage());
        ASSERT_TRUE(host.messages.empty());

        convertOk("--preset " + std::string(preset.name) + " converter.bmp");
        const Bytes editor = readFileBytes(file("editor.bmp"));
        // A header of 54 bytes and 256 x 256 pixels of 3 bytes: 54 + 196608 = 196662. A row is 768
        // bytes, a multiple of 4, so it needs no padding.
        ASSERT_EQ(editor.size(), 196662u);
        EXPECT_TRUE(readFileBytes(file("converter.bmp")) == editor) << preset.name;

        // And read back, the BMP gives the charset and its colours.
        convertOk("editor.bmp back.fnt");
        EXPECT_EQ(readFileBytes(file("back.fnt")), toBytes(state.charset)) << preset.name;
    }
}

TEST_F(ConvertBmp, RawFontWithColoursIsTheEditorsExportOfThatFont)
{
    EditorState state;
    initEditorState(state, dir);
    state.charset = randomCharset(21);
    state.colorBit0 = {10, 20, 30};
    state.colorBit1 = {200, 100, 50};
    FakePlatform platform;
    Renderer renderer(state, platform);
    renderer.redrawOverview();
    FakeHost host;
    // The name is chosen without an extension, yet the result is read from editor.bmp below, so
    // the export has to add it.
    host.fileChoices.push_back({file("editor"), 0});
    saveCharsetImage(state, host, renderer.overviewImage());

    writeFileBytes(file("font.fnt"), toBytes(state.charset));
    // The same colours as in the state, in hexadecimal: 10, 20, 30 is 0A141E and 200, 100, 50 is
    // C86432. A raw font holds no colours, so they have to be given here for the files to match.
    convertOk("font.fnt out.bmp --colors '#0A141E,#C86432'");
    EXPECT_TRUE(readFileBytes(file("out.bmp")) == readFileBytes(file("editor.bmp")));
}

}  // namespace
}  // namespace tilvero::testing
