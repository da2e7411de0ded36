// Pictures as paint programs save them: BMPs of RLE8 and RLE4 runs, GIFs,
// PNGs with transparent pixels, and JPEGs, which are refused. Files built
// from the formats' definitions are read as ImageMagick and PIL read them;
// files those programs write are read as the same charset and map as the
// plain PNG they were made from.
#include <algorithm>
#include <sstream>

#include "convert/conversion.h"
#include "convert/picture_cells.h"
#include "core/charset_picture.h"
#include "files/presets.h"
#include "tests/convert/convert_support.h"
#include "tests/support/picture_files.h"

namespace tilvero::testing {
namespace {

const std::vector<Rgb> kFour = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const convert::ConvertError& e) {
        return e.what();
    }
    return "(no error)";
}

// The picture's pixels as indices of kFour, top row first ('?' for another colour).
std::vector<std::string> indexRows(const RgbImage& image)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            const auto found = std::find(kFour.begin(), kFour.end(), image.pixel(x, y));
            row += found == kFour.end() ? '?' : static_cast<char>('0' + (found - kFour.begin()));
        }
        rows.push_back(row);
    }
    return rows;
}

// RLE8, 10 x 4, rows bottom-up: each escape the format has.
const PictureBytes kRle8 = {
    3, 1, 0, 5, 2, 3, 2, 3, 1, 0, 2, 0, 0, 0,  // 3 of 1; 5 as they are, padded to a word; 2 of 0; end of row
    4, 2, 0, 2, 3, 1, 3, 3, 0, 0,              // 4 of 2; 3 right and 1 up; 3 of 3; end of row
    0, 3, 1, 2, 3, 0, 20, 1, 0, 1,             // 3 as they are, padded; 20 of 1, cut at the row's end; end of picture
};
// What those runs draw, top row first: pixels no run reaches are 0.
const std::vector<std::string> kRle8Rows = {"1231111111", "0000000333", "2222000000", "1112323100"};

// RLE4, 9 x 3: runs of two alternating indices, an odd literal run.
const PictureBytes kRle4 = {
    5, 0x12, 0, 3, 0x31, 0x20, 0, 0,        // 1 2 1 2 1; 3 1 2 as they are (2 bytes); end of row
    0, 5, 0x12, 0x31, 0x20, 0, 4, 0x33, 0, 0,  // 1 2 3 1 2 (3 bytes, padded); 4 of 3; end of row
    0, 2, 1, 0, 9, 0x21, 0, 1,               // 1 right; 2 1 2 ... cut at the row's end; end of picture
};
const std::vector<std::string> kRle4Rows = {"021212121", "123123333", "121213120"};

TEST(PictureRuns, RunsEscapesAndPaddingAreReadAsTheFormatDefinesThem)
{
    EXPECT_EQ(indexRows(convert::decodeBmp(bmpOfRuns(10, 4, 8, kFour, kRle8))), kRle8Rows);
    EXPECT_EQ(indexRows(convert::decodeBmp(bmpOfRuns(9, 3, 4, kFour, kRle4))), kRle4Rows);
    // A picture that ends without its end mark keeps what its runs drew.
    const PictureBytes unended(kRle8.begin(), kRle8.end() - 2);
    EXPECT_EQ(indexRows(convert::decodeBmp(bmpOfRuns(10, 4, 8, kFour, unended))), kRle8Rows);

    // Hostile runs: each is refused with its reason, or bounded by the picture.
    const struct {
        const char* what;
        PictureBytes runs;
        std::string says;
    } hostile[] = {
        {"a literal run past the file's end", {0, 200, 1, 2}, "truncated BMP pixel data"},
        {"a move without its two bytes", {0, 2, 5}, "truncated BMP pixel data"},
        {"an index past the palette", {2, 9, 0, 1}, "BMP pixel refers to colour 9 past the palette"},
        {"moves far past the picture", {0, 2, 255, 255, 0, 2, 255, 255, 5, 1, 0, 1}, "(no error)"},
        {"only ends of rows", PictureBytes(4000, 0), "(no error)"},
    };
    for (const auto& h : hostile)
        EXPECT_EQ(messageOf([&] { convert::decodeBmp(bmpOfRuns(10, 4, 8, kFour, h.runs)); }), h.says) << h.what;
    // Runs are read only from BMPs of their own depth.
    EXPECT_EQ(messageOf([&] { convert::decodeBmp(bmpOfRuns(10, 4, 4, kFour, kRle8)); }), "(no error)");
    PictureBytes rle8Of4Bits = bmpOfRuns(10, 4, 4, kFour, kRle8);
    rle8Of4Bits[30] = 1;
    EXPECT_EQ(messageOf([&] { convert::decodeBmp(rle8Of4Bits); }), "compressed BMP pictures cannot be read");
}

TEST(PictureGif, TheFirstFrameItsPlaceAndItsTransparentIndex)
{
    const std::vector<Rgb> palette = {{10, 10, 10}, {200, 0, 0}, {0, 0, 200}};
    // A 4 x 3 frame at (2,1) of a 8 x 5 screen, then a second frame that is not read.
    GifFrame first{2, 1, 4, 3, {1, 2, 1, 2, 2, 1, 2, 1, 1, 1, 2, 2}};
    const GifFrame second{0, 0, 8, 5, std::vector<std::uint8_t>(40, 2)};
    const auto colourAt = [&](const RgbImage& image, int x, int y) {
        return image.data()[static_cast<std::size_t>(y) * image.width() + x];
    };
    for (const int transparent : {-1, 2}) {
        first.transparent = transparent;
        for (const bool interlaced : {false, true}) {
            first.interlaced = interlaced;
            const RgbImage image = convert::decodeImage(gifFile(8, 5, palette, {first, second}), convert::ImageType::Png);
            ASSERT_EQ(image.width(), 8);
            ASSERT_EQ(image.height(), 5);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 8; ++x) {
                    const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
                    const int index = inside ? first.indices[static_cast<std::size_t>(y - 1) * 4 + x - 2]
                                             : std::max(transparent, 0);
                    const std::uint32_t expected =
                        index == transparent ? kTransparentPixel : packRgb(palette[static_cast<std::size_t>(index)]);
                    ASSERT_EQ(colourAt(image, x, y), expected) << x << "," << y << " transparent " << transparent;
                }
        }
    }
    // Refused with their reasons, the size before anything is read.
    PictureBytes outside = gifFile(8, 5, palette, {GifFrame{6, 0, 4, 1, {1, 1, 1, 1}}});
    PictureBytes noFrame = gifFile(8, 5, palette, {});
    PictureBytes huge = gifFile(8, 5, palette, {first});
    huge[6] = 0x01, huge[7] = 0x10;  // 4097 wide
    PictureBytes cut = gifFile(8, 5, palette, {first});
    cut.resize(cut.size() - 12);
    const std::pair<PictureBytes, std::string> refused[] = {
        {outside, "GIF frame of 4x1 pixels at (6,0) lies outside its 8x5 screen"},
        {noFrame, "GIF file has no picture"},
        {huge, "picture is 4097x5 pixels, a glyph sheet is 128x128 times a scale of 1 to 16"},
        {cut, "bad GIF file: "},
    };
    for (const auto& c : refused)
        EXPECT_TRUE(messageOf([&] { convert::decodeImage(c.first, convert::ImageType::Gif); }).starts_with(c.second))
            << c.second;
}

// What a GIF holds, read block by block: its frames, and whether the first is interlaced.
struct GifLayout {
    int frames = 0;
    bool firstInterlaced = false;
};
GifLayout gifLayout(const Bytes& b)
{
    GifLayout layout;
    std::size_t at = 13 + ((b[10] & 0x80) ? 3u << ((b[10] & 7) + 1) : 0);
    const auto skipBlocks = [&] {
        while (at < b.size() && b[at])
            at += 1 + b[at];
        ++at;
    };
    while (at < b.size() && b[at] != 0x3B) {
        if (b[at] == 0x21) {
            at += 2;
            skipBlocks();
        } else if (b[at] == 0x2C) {
            if (layout.frames++ == 0)
                layout.firstInterlaced = b[at + 9] & 0x40;
            at += 10 + ((b[at + 9] & 0x80) ? 3u << ((b[at + 9] & 7) + 1) : 0) + 1;
            skipBlocks();
        } else {
            break;
        }
    }
    return layout;
}

class PictureFiles : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        if (std::system("command -v convert >/dev/null 2>&1 && /usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
            GTEST_SKIP() << "ImageMagick or PIL is not installed";
        writeCharsetPreset(c64, *charsetPresetNamed("c64"));
        writeFileBytes(file("c64.fnt"), toBytes(c64));
    }
    std::string script(const char* name) const
    {
        return "/usr/bin/python3 " + shellQuote(std::string(TILVERO_SOURCE_DIR) + "/tests/convert/" + name);
    }
    // The picture as PIL reads it, RGBA words (kTransparentPixel for alpha 0).
    std::vector<std::uint32_t> pilPixels(const std::string& name, int& width, int& height) const
    {
        tool(script("pil_pixels.py") + " " + name + " pixels.bin RGBA");
        const Bytes all = readFileBytes(file("pixels.bin"));
        const auto newline = std::find(all.begin(), all.end(), '\n');
        std::istringstream(std::string(all.begin(), newline)) >> width >> height;
        std::vector<std::uint32_t> out;
        for (auto p = newline + 1; p + 3 < all.end(); p += 4)
            out.push_back(p[3] == 0 ? kTransparentPixel : packRgb({p[0], p[1], p[2]}));
        return out;
    }
    static Bytes rgbaOf(const RgbImage& image)
    {
        Bytes raw;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const std::uint32_t p = image.row(y)[x];
                const Rgb c = unpackRgb(p);
                raw.insert(raw.end(), {c.r, c.g, c.b, static_cast<std::uint8_t>(p == kTransparentPixel ? 0 : 255)});
            }
        return raw;
    }
    // pil_write.py KIND from RGBA bytes of a width x height picture.
    void pilWrite(const Bytes& rgba, int width, int height, const std::string& out, const char* kind) const
    {
        writeFileBytes(file("raw.rgba"), rgba);
        tool(script("pil_write.py") + " raw.rgba " + std::to_string(width) + " " + std::to_string(height) + " " + out +
             " " + kind);
    }
    void pilWrite(const RgbImage& image, const std::string& out, const char* kind) const
    {
        pilWrite(rgbaOf(image), image.width(), image.height(), out, kind);
    }
    // A 40 x 25 screen of C64 glyphs drawn at scale 1 on a transparent
    // ground where transparent is set: its clear pixels are then transparent.
    RgbImage screen(bool transparent) const
    {
        std::vector<std::uint8_t> codes(1000);
        for (std::size_t k = 0; k < codes.size(); ++k)
            codes[k] = static_cast<std::uint8_t>((k * 37) % 200);
        RgbImage image = drawMapPicture(c64, codes, 40, 25, false, colours, 1);
        if (transparent)
            std::replace(image.data(), image.data() + 320 * 200, packRgb(colours.bit0), kTransparentPixel);
        return image;
    }
    // The map and charset the converter imports from a picture.
    std::pair<Bytes, Bytes> imported(const std::string& name) const
    {
        const RunResult r = convert(name + " out.map --charset out.fnt");
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        return {readFileBytes(file("out.map")), readFileBytes(file("out.fnt"))};
    }
    CharsetBuffer c64{};
    GlyphColours colours{{0, 0, 170}, {170, 170, 255}};
};

TEST_F(PictureFiles, RunLengthBmpsReadAsImageMagickReadsThemAndAsItWritesThem)
{
    // The files built from the definitions: ImageMagick reads the same pixels.
    for (const auto& [name, width, height, bits, runs] :
         {std::tuple{"rle8.bmp", 10, 4, 8, kRle8}, std::tuple{"rle4.bmp", 9, 3, 4, kRle4}}) {
        const PictureBytes bmp = bmpOfRuns(width, height, bits, kFour, runs);
        writeFileBytes(file(name), bmp);
        tool(std::string("convert ") + name + " -depth 8 rgb:pixels.rgb");
        const Bytes rgb = readFileBytes(file("pixels.rgb"));
        const RgbImage ours = convert::decodeBmp(bmp);
        ASSERT_EQ(rgb.size(), 3u * width * height) << name;
        for (int i = 0; i < width * height; ++i)
            ASSERT_EQ(ours.pixel(i % width, i / width), (Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]})) << name << " " << i;
    }
    // ImageMagick's own RLE8: a screen and a sheet read as the PNG they came from.
    writeFileBytes(file("screen.png"), convert::encodePng(screen(false)));
    convertOk("--preset c64 sheet.png --scale 1");
    for (const char* picture : {"screen", "sheet"}) {
        const std::string bmp = std::string(picture) + ".bmp";
        tool(std::string("convert ") + picture + ".png -type Palette -compress RLE BMP3:" + bmp);
        const Bytes bytes = readFileBytes(file(bmp));
        ASSERT_GT(bytes.size(), 34u);
        ASSERT_EQ(bytes[30], 1) << bmp << " is not RLE8";
    }
    EXPECT_EQ(imported("screen.bmp"), imported("screen.png"));
    convertOk("sheet.bmp sheet.fnt");
    EXPECT_EQ(readFileBytes(file("sheet.fnt")), toBytes(c64));
}

TEST_F(PictureFiles, GifsOfImageMagickAndPilReadAsThePngTheyWereMadeFrom)
{
    writeFileBytes(file("screen.png"), convert::encodePng(screen(false)));
    const std::pair<Bytes, Bytes> reference = imported("screen.png");
    convertOk("--preset c64 sheet.png --scale 2");
    // ImageMagick: plain and interlaced; PIL: interlaced (its default), and an
    // animation whose first frame is the screen.
    tool("convert screen.png magick.gif && convert screen.png -interlace GIF magick-interlaced.gif");
    tool("convert sheet.png sheet.gif");
    pilWrite(screen(false), "pil.gif", "palette");
    pilWrite(screen(false), "pil-animated.gif", "animated");
    for (const char* name : {"magick.gif", "magick-interlaced.gif", "pil.gif", "pil-animated.gif"}) {
        EXPECT_EQ(imported(name), reference) << name;
        // The pixels are those PIL reads of the first frame.
        int width = 0, height = 0;
        const std::vector<std::uint32_t> pil = pilPixels(name, width, height);
        const RgbImage ours = convert::decodeGif(readFileBytes(file(name)));
        ASSERT_EQ(ours.width(), width) << name;
        EXPECT_TRUE(std::equal(pil.begin(), pil.end(), ours.data())) << name;
    }
    // Each of the kind asked for (PIL interlaces the frames of an animation in some versions only).
    for (const auto& [name, interlaced, frames] :
         {std::tuple{"magick.gif", 0, 1}, std::tuple{"magick-interlaced.gif", 1, 1}, std::tuple{"pil.gif", 1, 1},
          std::tuple{"pil-animated.gif", -1, 2}}) {
        const GifLayout layout = gifLayout(readFileBytes(file(name)));
        if (interlaced >= 0) {
            EXPECT_EQ(layout.firstInterlaced, interlaced == 1) << name;
        }
        EXPECT_EQ(layout.frames, frames) << name;
    }
    convertOk("sheet.gif sheet.fnt");
    EXPECT_EQ(readFileBytes(file("sheet.fnt")), toBytes(c64));
    // A first frame smaller than the screen, interlaced or not, with a
    // transparent index or without: the pixels PIL reads.
    const std::vector<Rgb> palette = {{10, 10, 10}, {200, 0, 0}, {0, 0, 200}};
    std::vector<std::uint8_t> indices(20 * 18);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(i * 7 % 3);
    for (const int transparent : {-1, 1})
        for (const bool interlaced : {false, true}) {
            const GifFrame frame{3, 5, 20, 18, indices, interlaced, transparent};
            writeFileBytes(file("frame.gif"), gifFile(32, 24, palette, {frame, GifFrame{0, 0, 32, 24, std::vector<std::uint8_t>(768, 2)}}));
            int width = 0, height = 0;
            const std::vector<std::uint32_t> pil = pilPixels("frame.gif", width, height);
            const RgbImage ours = convert::decodeGif(readFileBytes(file("frame.gif")));
            ASSERT_EQ(ours.width(), width);
            ASSERT_EQ(ours.height(), height);
            EXPECT_TRUE(std::equal(pil.begin(), pil.end(), ours.data())) << transparent << " " << interlaced;
        }
    // Read only: a GIF output is a mistake in the command line.
    const RunResult r = convert("c64.fnt out.gif");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("GIF pictures are read, not written: write a .png or .bmp picture"), std::string::npos) << r.err;
}

TEST_F(PictureFiles, TransparentPixelsAreTheBackgroundAndPartlyTransparentOnesRefused)
{
    writeFileBytes(file("screen.png"), convert::encodePng(screen(false)));
    const std::pair<Bytes, Bytes> reference = imported("screen.png");
    convertOk("--preset c64 opaque.png --scale 1 --colors '#0000AA,#AAAAFF'");
    RgbImage sheet = convert::decodePng(readFileBytes(file("opaque.png")));
    std::replace(sheet.data(), sheet.data() + 128 * 128, packRgb(colours.bit0), kTransparentPixel);
    // Written by PIL as RGBA, as a palette with tRNS, as a GIF with its
    // transparent index; the grey form draws white glyphs on transparent.
    const RgbImage transparent = screen(true);
    pilWrite(transparent, "rgba.png", "rgba");
    pilWrite(transparent, "palette.png", "palette");
    pilWrite(transparent, "transparent.gif", "palette");
    RgbImage grey = screen(true);
    std::replace(grey.data(), grey.data() + 320 * 200, packRgb(colours.bit1), packRgb({255, 255, 255}));
    pilWrite(grey, "grey.png", "grey");
    EXPECT_EQ(readFileBytes(file("grey.png"))[25], 0);  // a grey PNG, its tRNS naming level 0
    for (const auto& [name, ink] : {std::pair{"rgba.png", "#AAAAFF"}, std::pair{"palette.png", "#AAAAFF"},
                                    std::pair{"transparent.gif", "#AAAAFF"}, std::pair{"grey.png", "#FFFFFF"}}) {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> pil = pilPixels(name, width, height);
        ASSERT_EQ(std::count(pil.begin(), pil.end(), kTransparentPixel),
                  std::count(transparent.data(), transparent.data() + 320 * 200, kTransparentPixel))
            << name;
        // The same map and glyphs as the opaque screen, whose clear colour was the more frequent.
        EXPECT_EQ(imported(name), reference) << name;
        // With --colors too, transparent being the background, not a third colour.
        const RunResult r =
            convert(std::string(name) + " named.map --charset named.fnt --colors '#123456," + ink + "'");
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(readFileBytes(file("named.map")), reference.first) << name;
    }
    // A sheet on a transparent ground.
    pilWrite(sheet, "sheet.png", "palette");
    convertOk("sheet.png sheet.fnt");
    EXPECT_EQ(readFileBytes(file("sheet.fnt")), toBytes(c64));

    // A partly transparent pixel is refused, naming it, in every form that can hold one.
    Bytes part = rgbaOf(screen(false));
    part[4 * (11 * 320 + 37) + 3] = 128;
    pilWrite(part, 320, 200, "part.png", "rgba");
    for (const std::string arguments : {"part.png out.map --charset out.fnt", "part.png out.fnt"}) {
        const RunResult r = convert(arguments);
        EXPECT_EQ(r.status, 1) << arguments;
        EXPECT_EQ(r.err, "part.png: pixel (37,11) is partly transparent (alpha 128 of 255): a pixel is a colour or "
                         "fully transparent\n")
            << arguments;
    }
}

TEST_F(PictureFiles, AJpegIsRefusedAsLossyWhateverItsName)
{
    writeFileBytes(file("screen.png"), convert::encodePng(screen(false)));
    tool("convert screen.png photo.jpg && cp photo.jpg renamed.png && cp photo.jpg photo");
    convertOk("screen.png screen.map --charset screen.fnt");
    const std::string lossy =
        ": a JPEG picture: JPEG is lossy, its pixels are not the ones drawn (save the picture as PNG, GIF or BMP)\n";
    const std::pair<const char*, const char*> cases[] = {
        {"photo.jpg out.map --charset out.fnt", "photo.jpg"},
        {"photo.jpg out.fnt", "photo.jpg"},
        {"renamed.png out.map --charset out.fnt", "renamed.png"},
        {"renamed.png out.fnt", "renamed.png"},
        {"photo out.fnt", "photo"},
        {"photo out.map --charset out.fnt", "photo"},
        {"--from png photo out.fnt", "photo"},
        {"screen.map --size 40x25 --font photo.jpg out.png", "photo.jpg"},
    };
    for (const auto& [arguments, name] : cases) {
        const RunResult r = convert(arguments);
        EXPECT_EQ(r.status, 1) << arguments;
        EXPECT_EQ(r.err, name + lossy) << arguments;
        EXPECT_FALSE(std::filesystem::exists(file("out.fnt")) || std::filesystem::exists(file("out.png"))) << arguments;
    }
    // Nor is one written.
    const RunResult r = convert("c64.fnt out.jpg");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("JPEG is lossy and is not written: write a .png or .bmp picture"), std::string::npos);
}

}  // namespace
}  // namespace tilvero::testing
