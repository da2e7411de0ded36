// A drawn screen into a charset and a map: round trips through the
// converter's own map picture for every built-in charset and map size, the
// real binary's command line, hostile pictures, and pictures made by
// ImageMagick.
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <set>

#include "convert/conversion.h"
#include "convert/picture_cells.h"
#include "core/charset_picture.h"
#include "core/picture_import.h"
#include "files/charset_bmp.h"
#include "files/presets.h"
#include "tests/convert/convert_support.h"

namespace tilvero::testing {
namespace {

using convert::ImageType;

struct MapSize {
    int columns, rows;
};
// The 80x50 entry is the largest map the importer accepts, as the message expected for an 81x51
// picture further down shows. At the scale of 2 used below it makes a picture of 1280x800 pixels,
// inside the 2048x2048 read.
constexpr MapSize kMapSizes[] = {{32, 24}, {40, 24}, {40, 25}, {80, 50}, {64, 30}};

// The generator starts from the seed alone, so the same seed gives the same screen on each run and
// a failure can be repeated. The cast keeps the low byte of each 32-bit number, so codes cover 0
// to 255. A negative count would turn into a huge vector size.
std::vector<std::uint8_t> randomCodes(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(count));
    for (auto& c : codes)
        c = static_cast<std::uint8_t>(rng());
    return codes;
}

// A glyph is eight bytes, one for each pixel row, so code 33 takes bytes 264 to 271. Nothing
// checks the range: code has to be from 0 to 255. Returning an array by value gives callers ==,
// and < for use in a set.
std::array<std::uint8_t, 8> glyphAt(const CharsetBuffer& c, int code)
{
    std::array<std::uint8_t, 8> g;
    std::copy_n(c.begin() + 8 * code, 8, g.begin());
    return g;
}

// The sizes have to be compared before the pixels, since std::equal reads as many pixels from b as
// a has. The && stops at the first difference, so a smaller b is not read past its end.
bool samePixels(const RgbImage& a, const RgbImage& b)
{
    return a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + static_cast<std::size_t>(a.width()) * a.height(), b.data());
}

TEST(PictureRoundTrip, EveryCharsetAndMapSizeComesBackPixelForPixel)
{
    unsigned seed = 1;
    for (const CharsetPreset& preset : charsetPresets()) {
        CharsetBuffer charset{};
        writeCharsetPreset(charset, preset);
        const GlyphColours colours{preset.colorBit0, preset.colorBit1};
        for (const MapSize size : kMapSizes) {
            const std::string what = std::string(preset.name) + " " + std::to_string(size.columns) + "x" +
                                     std::to_string(size.rows);
            // The seed moves on with each picture, so no two combinations of charset and size
            // share a screen.
            const std::vector<std::uint8_t> codes = randomCodes(size.columns * size.rows, seed++);
            const RgbImage picture = drawMapPicture(charset, codes, size.columns, size.rows, false, colours, 2);
            // The seed has already been raised here: the first picture is drawn from seed 1, finds
            // 2 and is a BMP, the next finds 3 and is a PNG. There are five sizes, an odd number,
            // so a given size changes format from one preset to the next and both decoders meet
            // it.
            const ImageType type = seed % 2 ? ImageType::Png : ImageType::Bmp;
            const convert::Bytes file = convert::encodeImage(picture, type);
            // The colours are named in the order bit0, bit1. Without that the reader would have to
            // choose which one is clear, and a screen with more ink than background could come
            // back inverted.
            const CellGrid grid = convert::readPictureCells(
                file, type, {{TwoColourRule::Kind::Named, colours.bit0, colours.bit1}, 0});
            ASSERT_EQ(grid.scale, 2) << what;

            // Codes are bytes, so a screen cannot hold more than 256 distinct glyphs and a budget
            // of 256 from code 0 is enough for any of them.
            const PictureImport exact = importExact(grid, 0, 256);
            // The pictures are compared and not the codes, because the import builds its own
            // charset and numbers the glyphs itself.
            EXPECT_TRUE(samePixels(drawMapPicture(exact.charset, exact.codes, exact.columns, exact.rows, false, colours, 2),
                                   picture))
                << what;
            // Glyphs are counted by their bytes and not by their codes: a preset may hold the same
            // glyph under two codes, and the import sees one cell for both. Glyphs that the random
            // screen happens not to use are not counted either.
            std::set<std::array<std::uint8_t, 8>> distinct;
            for (std::uint8_t c : codes)
                distinct.insert(glyphAt(charset, c));
            EXPECT_EQ(exact.glyphs, static_cast<int>(distinct.size())) << what;

            // Matched onto the charset itself: each cell's code, or the
            // lowest code that has the same glyph.
            const PictureImport matched = importMatched(grid, charset, false);
            EXPECT_EQ(matched.error, 0u) << what;
            for (std::size_t k = 0; k < codes.size(); ++k) {
                int lowest = 0;
                // The search needs no upper bound, since it stops at codes[k] itself at the
                // latest. If glyphs 5 and 9 were equal, a cell drawn with 9 would be expected back
                // as 5.
                while (glyphAt(charset, lowest) != glyphAt(charset, codes[k]))
                    ++lowest;
                ASSERT_EQ(matched.codes[k], lowest) << what << " cell " << k;
            }
        }
    }
}

// Gives each test a scratch directory that holds c64.fnt and nothing else put there by this class.
// Tests draw a picture with screen(), save it with writePng(), run the converter on it and read
// its files back; names() then tells whether a refused run left anything behind. screen() also
// leaves the codes it drew in a member, for comparison with the map that comes out.
class PictureCli : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        // The result of the lookup is dereferenced without a check, so a preset named c64 has to
        // exist.
        writeCharsetPreset(c64, *charsetPresetNamed("c64"));
        writeFileBytes(file("c64.fnt"), toBytes(c64));
    }
    // A random screen drawn with the C64 charset, as the converter's map picture.
    RgbImage screen(int columns, int rows, unsigned seed, int scale = 1, int codeRange = 256)
    {
        // The member is replaced on each call, so a test that compares against codes must do so
        // before it draws another screen.
        codes = randomCodes(columns * rows, seed);
        // A codeRange of 256 changes nothing. With 200, a code of 230 becomes 30, which keeps the
        // screen to at most 200 distinct glyphs. Zero is not allowed, as it would divide by zero.
        for (auto& c : codes)
            c = static_cast<std::uint8_t>(c % codeRange);
        return drawMapPicture(c64, codes, columns, rows, false, colours, scale);
    }
    void writePng(const std::string& name, const RgbImage& image)
    {
        writeFileBytes(file(name), convert::encodePng(image));
    }
    // A directory is listed in no particular order, so the names are sorted to let tests compare
    // them with a fixed list.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    CharsetBuffer c64{};
    // The command lines below name these same two colours as #0000AA and #AAAAFF (170 is AA, 255
    // is FF). A change here has to be made there too, or the converter finds pixels that are
    // neither colour.
    GlyphColours colours{{0, 0, 170}, {170, 170, 255}};
    std::vector<std::uint8_t> codes;
};

TEST_F(PictureCli, ExactImportWritesTheCharsetAndTheMapThatRebuildThePicture)
{
    // A code range of 200 guarantees that the cells fit the 224 glyphs asked for. Those start at
    // 32, so they fill the charset exactly to its end: 32 + 224 = 256.
    const RgbImage picture = screen(40, 25, 3, 2, 200);
    writePng("screen.png", picture);
    // --colors so that the C64's blue background is clear whatever the counts.
    convertOk("screen.png screen.map --charset glyphs.psf --colors '#0000AA,#AAAAFF' --first 32 --glyphs 224");
    // One byte for each cell: 40 x 25 = 1000.
    EXPECT_EQ(readFileBytes(file("screen.map")).size(), 1000u);
    // The PSF charset is first turned into a raw font, which the second run then uses to draw the
    // map. The && makes a failure of the first run fail the whole command, so one status check
    // covers both.
    const RunResult r = convert("glyphs.psf glyphs.fnt && " + converter() +
                                " screen.map --size 40x25 --font glyphs.fnt back.png --colors '#0000AA,#AAAAFF' --scale 2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(samePixels(convert::decodePng(readFileBytes(file("back.png"))), picture));
    // Codes start at --first; the glyphs below it stay empty.
    const Bytes map = readFileBytes(file("screen.map")), glyphs = readFileBytes(file("glyphs.fnt"));
    EXPECT_EQ(*std::min_element(map.begin(), map.end()), 32);
    // The 32 glyphs below --first take 32 x 8 = 256 bytes.
    EXPECT_TRUE(std::all_of(glyphs.begin(), glyphs.begin() + 256, [](std::uint8_t b) { return b == 0; }));

    // --verbose: one line on standard error, nothing else anywhere.
    const RunResult v = convert("screen.png v.map --charset v.h --colors '#0000AA,#AAAAFF' --verbose");
    ASSERT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "");
    // Counting the line ends proves that there is one line and that it is finished.
    EXPECT_EQ(std::count(v.err.begin(), v.err.end(), '\n'), 1) << v.err;
    EXPECT_NE(v.err.find("screen.png: 40x25 cells at scale 2, "), std::string::npos) << v.err;
    EXPECT_NE(v.err.find("error 0 pixels"), std::string::npos) << v.err;
    EXPECT_NE(readFileText(file("v.h")).find("static const unsigned char v[]"), std::string::npos);
}

// Takes one screen through the three ways to deal with its many glyphs: refused when over budget,
// merged by --fit, and matched onto a given charset with and without --inverse. The later
// comparisons rely on codes still being those of this screen.
TEST_F(PictureCli, FitAndMatch)
{
    writePng("screen.png", screen(40, 25, 8));
    const std::string named = " --colors '#0000AA,#AAAAFF'";
    RunResult r = convert("screen.png s.map --charset s.fnt --glyphs 100" + named);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("screen.png: picture has "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("distinct cells, more than 100 glyphs (--fit merges the nearest)"), std::string::npos) << r.err;
    // The refusal has to come before either output is created: neither s.map nor s.fnt may be
    // there.
    EXPECT_EQ(names(), (std::vector<std::string>{"c64.fnt", "screen.png"}));

    r = convert("screen.png s.map --charset s.fnt --glyphs 100 --fit --verbose" + named);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(", 100 glyphs, error "), std::string::npos) << r.err;
    const Bytes map = readFileBytes(file("s.map"));
    // Without --first the codes start at 0, so 100 glyphs means that 99 is the highest code
    // allowed.
    EXPECT_LT(*std::max_element(map.begin(), map.end()), 100);

    // Matched onto the C64 charset: every cell's glyph comes back (the
    // C64's duplicate glyphs as their lowest code).
    convertOk("screen.png m.map --match c64.fnt" + named);
    const Bytes matched = readFileBytes(file("m.map"));
    // The sizes are checked first because the loop indexes matched by the positions in codes.
    ASSERT_EQ(matched.size(), codes.size());
    for (std::size_t k = 0; k < codes.size(); ++k)
        ASSERT_EQ(glyphAt(c64, matched[k]), glyphAt(c64, codes[k])) << k;

    // --inverse: the lower half alone, its inverses standing at 128..255.
    CharsetBuffer lower = c64;
    // Glyph 128 starts at byte 128 x 8 = 1024, so this empties the upper half and keeps the lower
    // one.
    std::fill(lower.begin() + 1024, lower.end(), 0);
    writeFileBytes(file("lower.fnt"), toBytes(lower));
    convertOk("screen.png i.map --match lower.fnt --inverse" + named);
    // The map has to equal the one matched on the full charset, so a cell that shows an inverse
    // must get its code of 128 or more although the file holds no glyph there.
    EXPECT_EQ(readFileBytes(file("i.map")), matched);
    // Byte 2047 is the last row of glyph 255 (255 x 8 + 7). This single pixel is enough to make
    // the upper half neither empty nor a set of inverses, and --inverse then has to refuse the
    // font rather than overwrite it.
    lower[2047] = 1;
    writeFileBytes(file("odd.fnt"), toBytes(lower));
    r = convert("screen.png j.map --match odd.fnt --inverse" + named);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("odd.fnt: glyphs 128 to 255 are neither empty nor the inverses"), std::string::npos) << r.err;
}

TEST_F(PictureCli, ColoursAreTheTwoOfThePictureNamedOrByThreshold)
{
    RgbImage picture = screen(4, 2, 5);
    // One pixel of a third colour in the first cell. 200, 10, 10 is the #C80A0A that the second
    // message reports.
    picture.setPixel(3, 3, {200, 10, 10});
    writePng("three.png", picture);
    RunResult r = convert("three.png t.map --charset t.fnt");
    EXPECT_EQ(r.status, 1);
    // The whole error text is compared here, so any extra output would fail as well.
    EXPECT_EQ(r.err, "three.png: picture has 3 colours, not two: name two with --colors BG,FG, or take two by "
                     "--threshold\n");
    r = convert("three.png t.map --charset t.fnt --colors '#0000AA,#AAAAFF'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "three.png: pixel (3,3) is #C80A0A, neither of the two colours named\n");
    // By luminance the red pixel (30 %) is as dark as the blue background.
    convertOk("three.png t.map --charset t.fnt --threshold");
    const Bytes t = readFileBytes(file("t.map")), glyphs = readFileBytes(file("t.fnt"));
    // Painting the pixel in the background colour gives the picture that the threshold should have
    // seen. Read with named colours, it must yield the same map and the same charset byte for
    // byte.
    picture.setPixel(3, 3, colours.bit0);
    writePng("two.png", picture);
    convertOk("two.png w.map --charset w.fnt --colors '#0000AA,#AAAAFF'");
    EXPECT_EQ(readFileBytes(file("w.map")), t);
    EXPECT_EQ(readFileBytes(file("w.fnt")), glyphs);
}

TEST_F(PictureCli, HostilePicturesAreOneLineExitOneAndNothingWritten)
{
    const Bytes good = convert::encodePng(screen(2, 1, 9));
    // Forges the size in a PNG header: width at byte 16 and height at byte 20, both with the high
    // byte first, so 100000 is written 00 01 86 A0. The chunk's checksum is left as it was, so the
    // expected messages also require the size to be judged before the checksum.
    auto withSize = [&](std::uint32_t w, std::uint32_t h) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) {
            b[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
            b[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
        }
        return b;
    };
    // One column and one row over the limit of 80x50, yet only 648x408 pixels, so it passes the
    // limit on pixels and has to be stopped by the one on cells.
    RgbImage tooMany = screen(81, 51, 10);
    RgbImage seven(7, 8, colours.bit0);
    seven.setPixel(1, 1, colours.bit1);
    RgbImage three = screen(2, 1, 11);
    three.setPixel(0, 0, {1, 2, 3});
    const Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes bmpHuge = encodeBmp(seven);
    // A BMP header holds the width at byte 18 and the height at byte 22, low byte first, the
    // reverse of the PNG order above.
    for (int i = 0; i < 4; ++i)
        bmpHuge[18 + i] = bmpHuge[22 + i] = static_cast<std::uint8_t>(100000u >> (8 * i));
    // The text in says is the start of the message after the file name and colon; the rest of the
    // line may follow it.
    struct Case {
        std::string name;
        Bytes bytes;
        std::string says;
    };
    const Case cases[] = {
        {"zero.png", withSize(0, 0), "picture is 0x0 pixels"},
        {"seven.png", convert::encodePng(seven), "picture is 7x8 pixels, not a whole number of 8x8 cells"},
        {"huge.png", withSize(100000, 100000), "picture is 100000x100000 pixels, more than the 2048x2048 read"},
        {"huge.bmp", bmpHuge, "picture is 100000x100000 pixels, more than the 2048x2048 read"},
        {"cells.png", convert::encodePng(tooMany), "picture is 81x51 cells (648x408 pixels at scale 1), a map holds at most 80x50"},
        {"three.png", convert::encodePng(three), "picture has 3 colours"},
        {"truncated.png", truncated, "bad PNG file"},
        {"empty.bmp", {}, "not a BMP file"},
    };
    for (const Case& c : cases) {
        writeFileBytes(file(c.name), c.bytes);
        const RunResult r = convert(c.name + " out.map --charset out.fnt");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_TRUE(r.err.starts_with(c.name + ": " + c.says)) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The picture is taken away before the directory is listed, so that anything found beside
        // c64.fnt was written by the converter.
        std::filesystem::remove(file(c.name));
        EXPECT_EQ(names(), (std::vector<std::string>{"c64.fnt"})) << c.name;
    }
}

// Wrong usage exits with 2, where a picture that cannot be imported exits with 1.
TEST_F(PictureCli, UsageErrors)
{
    writePng("s.png", screen(2, 1, 1));
    // The range case shows the arithmetic: 100 glyphs from 200 on would end at 299, past 255.
    // s.png is a real picture, so that a missing input cannot be the cause of an error.
    const std::pair<const char*, const char*> cases[] = {
        {"s.png s.map", "a picture to a map needs --charset FILE for its glyphs, or --match FONT"},
        {"s.png s.map --match c64.fnt --fit", "--fit and --match cannot be combined"},
        {"s.png s.map --charset c.fnt --inverse", "--inverse goes with --match FONT"},
        {"s.png s.map --charset c.fnt --threshold --colors '#000000,#FFFFFF'", "--colors and --threshold cannot be combined"},
        {"s.png s.map --charset c.fnt --glyphs 0", "--glyphs takes a number from 1 to 256, not '0'"},
        {"s.png s.map --charset c.fnt --first 200 --glyphs 100", "--first 200 with --glyphs 100 goes past glyph 255"},
        {"s.png s.png --charset c.fnt", "a picture imports to a map: .map, C or assembler, not 's.png'"},
        {"s.png s.map --charset s.map", "--charset and the map cannot be the same file"},
        {"s.png s.map --charset c.xyz", "cannot tell a charset format from the name 'c.xyz'"},
        {"c64.fnt s.map --charset c.fnt", "a picture to import is a PNG, BMP or GIF file, not 'c64.fnt'"},
    };
    for (const auto& [arguments, says] : cases) {
        const RunResult r = convert(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_NE(r.err.find(says), std::string::npos) << arguments << ": " << r.err;
    }
    // The sheet reading of a picture for a charset output is as before.
    writeFileBytes(file("sheet.png"), convert::encodeSheetPng(c64, colours, 1));
    convertOk("sheet.png sheet.fnt");
    EXPECT_EQ(readFileBytes(file("sheet.fnt")), toBytes(c64));
}

// Pictures written by ImageMagick, in the forms a paint program saves:
// 8-bit grey PNG, palette PNG, 24-bit BMP, 1-bit BMP.
TEST_F(PictureCli, PicturesMadeByImageMagick)
{
    if (std::system("command -v convert-im6.q16 >/dev/null 2>&1 || command -v magick >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    // The newer magick command is preferred when both are installed.
    const std::string magick =
        std::system("command -v magick >/dev/null 2>&1") == 0 ? "magick" : "convert-im6.q16";
    writePng("screen.png", screen(40, 25, 12));
    // The darker blue is named first and so is the clear colour, the same choice the threshold
    // makes below. That is what allows the results to be compared.
    convertOk("screen.png reference.map --charset reference.fnt --colors '#0000AA,#AAAAFF'");
    const Bytes referenceMap = readFileBytes(file("reference.map"));
    const std::pair<const char*, const char*> forms[] = {
        {"-colorspace Gray -depth 8 PNG8:grey.png", "grey.png"},
        {"-type Palette PNG8:palette.png", "palette.png"},
        {"-type TrueColor BMP3:rgb.bmp", "rgb.bmp"},
        {"-colorspace Gray -type Bilevel -depth 1 BMP3:bilevel.bmp", "bilevel.bmp"},
    };
    for (const auto& [arguments, name] : forms) {
        tool(magick + " screen.png " + arguments);
        // Grey forms change the colours: the darker one is clear by threshold.
        const RunResult r = convert(std::string(name) + " out.map --charset out.fnt --threshold");
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        // The forms change the colour values but not which pixels are dark, so the cells, their
        // order and the codes given to them have to be the same.
        EXPECT_EQ(readFileBytes(file("out.map")), referenceMap) << name;
        EXPECT_EQ(readFileBytes(file("out.fnt")), readFileBytes(file("reference.fnt"))) << name;
    }
}

// ImageMagick's own "netscape:" picture, ordered-dithered to two colours:
// most of its cells are used once or twice, so that many are tied at the
// edge of a budget of 128. The fit keeps the baseline's promise (the 128 most
// used cells, those that appear first among equals), and its error is the
// pixels the rebuilt picture has wrong.
TEST_F(PictureCli, ADitheredPictureOfManyTiesFitsNoWorseThanTheBaseline)
{
    if (std::system("command -v convert-im6.q16 >/dev/null 2>&1 || command -v magick >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string magick =
        std::system("command -v magick >/dev/null 2>&1") == 0 ? "magick" : "convert-im6.q16";
    // The ! forces exactly 320x200 whatever the picture's proportions, which is 40x25 cells at
    // scale 1.
    tool(magick + " netscape: -resize 320x200! -colorspace Gray -ordered-dither o8x8 PNG8:ns.png");
    const Bytes png = readFileBytes(file("ns.png"));
    const CellGrid grid =
        convert::readPictureCells(png, ImageType::Png, {{TwoColourRule::Kind::Threshold, {}, {}}, 0});
    const DistinctCells d = distinctCells(grid);
    // Sorting through the reverse iterators puts the highest counts first, so that uses[127] is
    // the count of the last cell within the budget.
    std::vector<std::uint32_t> uses = d.uses;
    std::sort(uses.rbegin(), uses.rend());
    ASSERT_GT(uses.size(), 128u);
    const auto tied = std::count(uses.begin(), uses.end(), uses[127]);
    const auto kept = std::count(uses.begin(), uses.begin() + 128, uses[127]);
    // Guards the premise of the test. If 300 cells shared the count at the edge and 60 of them
    // were within the first 128, 240 would be left out; with few or none, the order among equals
    // would not be put to the test.
    ASSERT_GT(tied - kept, 10) << "cells tied at the budget's edge and left out";

    const RunResult r = convert("ns.png ns.map --charset ns.fnt --fit --glyphs 128 --threshold --verbose");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t at = r.err.find(", error ");
    ASSERT_NE(at, std::string::npos) << r.err;
    // The text searched for is 8 characters long, so the number starts at at + 8, and stoull stops
    // at the first character that is no digit.
    const std::uint64_t error = std::stoull(r.err.substr(at + 8));
    EXPECT_LE(error, keepMostUsedError(grid, 128)) << r.err;
    // Black and white are used because the thresholded picture it is compared with has the same
    // two colours.
    convertOk("ns.map --size 40x25 --font ns.fnt back.png --colors '#000000,#FFFFFF' --scale 1");
    tool(magick + " ns.png -threshold 50% PNG8:two.png");
    // ImageMagick prints the number of differing pixels on standard error, hence the redirection,
    // and null: discards the difference picture. Its exit status is not checked, because compare
    // also reports differing pictures through it.
    const RunResult compare =
        sh((magick == "magick" ? "magick compare" : "compare-im6.q16") + std::string(" -metric AE two.png back.png null: 2>&1"));
    EXPECT_EQ(std::stoull(compare.out), error) << compare.out;
}

}  // namespace
}  // namespace tilvero::testing
