// The converter's readers and writers in process: round trips through every
// readable format, the picture sheet's colour rules, and hostile input to
// every reader, each refused with its message.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "convert/conversion.h"
#include "files/presets.h"
#include "tests/convert/convert_support.h"

namespace tilvero::convert {
namespace {

using tilvero::testing::randomCharset;
using tilvero::testing::messageOf;
using tilvero::testing::textBytes;

// Stores v at offset at, lowest byte first whatever the machine's own order: 1000 (0x3E8) becomes
// E8 03 00 00. The four bytes must already exist, since the buffer is not grown.
void putLe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ---- Round trips -------------------------------------------------------------

TEST(ConvertRoundTrip, EveryReadableFormatGivesTheCharsetBack)
{
    // One format with the settings that steer its writer; what names the case in a failure,
    // because several cases share a format.
    struct Case {
        const char* what;
        Format format;
        OutputSettings settings;
    };
    // Each of these changes one setting from its default, so a failing case points to that
    // setting.
    OutputSettings psf1, gz, scale1, scale3, colours;
    psf1.psfVersion = 1;
    gz.gzip = true;
    scale1.scale = 1;
    scale3.scale = 3;
    colours.colours = GlyphColours{{1, 2, 3}, {250, 128, 7}};
    const Case cases[] = {
        {"raw", Format::Raw, {}},       {"prg", Format::Prg, {}},           {"psf2", Format::Psf, {}},
        {"psf1", Format::Psf, psf1},    {"psf.gz", Format::Psf, gz},        {"bdf", Format::Bdf, {}},
        {"png 2x", Format::Png, {}},    {"png 1x", Format::Png, scale1},    {"png 3x", Format::Png, scale3},
        {"bmp 2x", Format::Bmp, {}},    {"bmp 1x", Format::Bmp, scale1},    {"png colours", Format::Png, colours},
    };
    // Three different random fonts go through every case; the seed appears in the failure message,
    // so the font can be made again.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        Font font;
        font.glyphs = randomCharset(seed);
        for (const Case& c : cases) {
            // The reader gets only the bytes, the format and the colours, so anything else it
            // needs, such as the scale of a picture, must come from the file itself.
            const Bytes written = writeFont(font, c.format, c.settings);
            // A random font sets about half its pixels, so which colour is the
            // background cannot be told from the picture: the reader is told.
            const Font back = readFont(written, c.format, 0, c.settings.colours.value_or(GlyphColours{}), 0);
            EXPECT_EQ(back.glyphs, font.glyphs) << c.what << " seed " << seed;
        }
    }
}

// Unlike the random fonts above, these are read without being told the colours. The reader takes
// the more frequent colour as background, so the test also requires each preset to have more clear
// pixels than set ones.
TEST(ConvertRoundTrip, SheetsOfRealCharsetsNeedNoColours)
{
    for (const CharsetPreset& preset : charsetPresets()) {
        Font font;
        writeCharsetPreset(font.glyphs, preset);
        font.colours = GlyphColours{preset.colorBit0, preset.colorBit1};
        for (int scale : {1, 2}) {
            OutputSettings settings;
            settings.scale = scale;
            for (Format f : {Format::Png, Format::Bmp}) {
                const Font back = readFont(writeFont(font, f, settings), f, 0, std::nullopt, 0);
                EXPECT_EQ(back.glyphs, font.glyphs) << preset.name << " " << scale << "x";
                // The colours must come back in the right order too: a swapped pair would mean the
                // background was misjudged.
                EXPECT_EQ(back.colours, font.colours) << preset.name;
            }
        }
    }
}

// Raw and PRG files carry no glyph numbers, so the position is given by the caller: a range when
// saving, a first glyph when loading.
TEST(ConvertRoundTrip, RawFontsFollowTheEditorsLoadAndSaveRules)
{
    const CharsetBuffer glyphs = randomCharset(7);
    Font font;
    font.glyphs = glyphs;
    OutputSettings settings;
    // 96 glyphs from glyph 160 are 768 bytes, taken from offset 1280 of the charset, and run
    // exactly to its end.
    settings.range = {160, 96};
    const Bytes saved = writeFont(font, Format::Raw, settings);
    ASSERT_EQ(saved.size(), 768u);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), glyphs.begin() + 8 * 160));

    // Loaded at glyph 200: only 448 bytes fit; a 5-byte file fills rows 0..4.
    const Font at200 = readRawFont(saved, 200);
    // Glyph 200 starts at byte 1600, leaving 56 glyphs or 448 bytes. The comparison is bounded by
    // the charset, so it covers just the part of the 768 bytes that fits; the rest is dropped
    // without an error.
    EXPECT_TRUE(std::equal(at200.glyphs.begin() + 1600, at200.glyphs.end(), saved.begin()));
    EXPECT_TRUE(std::all_of(at200.glyphs.begin(), at200.glyphs.begin() + 1600, [](auto b) { return b == 0; }));
    const Bytes five{1, 2, 3, 4, 5};
    const Font partial = readRawFont(five, 3);
    // Glyph 3 is bytes 24 to 31. The five bytes land at its top and the three rows the file does
    // not reach stay zero.
    EXPECT_EQ(Bytes(partial.glyphs.begin() + 24, partial.glyphs.begin() + 32), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));

    // Two unequal bytes show the order: the address is stored low byte first, as DE C0, ahead of
    // the same 768 bytes, which makes 770.
    settings.loadAddress = 0xC0DE;
    const Bytes prg = writeFont(font, Format::Prg, settings);
    ASSERT_EQ(prg.size(), 770u);
    EXPECT_EQ(prg[0], 0xDE);
    EXPECT_EQ(prg[1], 0xC0);
    // Once the address is taken off, a PRG file must load just like the raw file with the same
    // glyphs.
    EXPECT_EQ(readPrgFont(prg, 160).glyphs, readRawFont(saved, 160).glyphs);
}

// The sizes show whether a table was written, since the header and the 2048 glyph bytes are fixed:
// 32 bytes of header for PSF2 and 4 for PSF1.
TEST(ConvertRoundTrip, PsfUnicodeTableIsWrittenOnlyWhenGiven)
{
    Font font;
    font.glyphs = randomCharset(3);
    OutputSettings plain;
    EXPECT_EQ(writeFont(font, Format::Psf, plain).size(), 32u + 2048u);
    plain.psfVersion = 1;
    EXPECT_EQ(writeFont(font, Format::Psf, plain).size(), 4u + 2048u);

    OutputSettings withTable;
    // The three forms of a line: one glyph with several code points, a range in which idem gives
    // each glyph its own number as code point, and a code point beyond 16 bits.
    withTable.unicodeTable = parseUnicodeTable("# comment\n0x41 U+0041 U+0391\n0x20-0x21 idem\n0xff U+1F600\n");
    const Bytes psf2 = writeFont(font, Format::Psf, withTable);
    // Bit 0 of the flags at offset 12 announces the table in a PSF2 header; a reader would not
    // look for the table without it.
    EXPECT_EQ(psf2[12] & 1, 1);
    // 256 terminators, 'A' + 2-byte U+0391, two single bytes, 4-byte U+1F600.
    EXPECT_EQ(psf2.size(), 32u + 2048u + 256u + 3u + 2u + 4u);
    EXPECT_EQ(readPsf(psf2).glyphs, font.glyphs);

    // PSF1 tables store code points in 16 bits, so the U+1F600 that took four UTF-8 bytes in PSF2
    // has no form here and the writer must refuse it.
    withTable.psfVersion = 1;
    EXPECT_EQ(messageOf([&] { writeFont(font, Format::Psf, withTable); }),
              "U+1F600 does not fit a PSF1 table (use --psf 2)");
}

// Each bad line gives the number of its own line, counted from 1. The first case has a good line
// before the bad one, so a fixed line number would not pass.
TEST(ConvertUnicodeTable, MistakesNameTheirLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0x41 U+0041\nzz U+0041\n", "line 2: not a number: 'zz'"},
        {"0x100 U+0041\n", "line 1: glyph 0x100 is not within 0 to 255"},
        {"0x41 0041\n", "line 1: not a code point: '0041'"},
        {"0x41 U+D800\n", "line 1: not a code point: 'U+D800'"},
        {"0x20-0x30 U+0020\n", "line 1: a range of glyphs takes 'idem'"},
    };
    for (const auto& [text, message] : cases) {
        const std::string input = text;
        EXPECT_EQ(messageOf([&] { parseUnicodeTable(input); }), message) << text;
    }
}

// ---- Picture sheets ------------------------------------------------------------

RgbImage sheetOf(const CharsetBuffer& glyphs, Rgb bit0, Rgb bit1, int scale)
{
    // bit0 paints the clear pixels and bit1 the set ones; at scale n each glyph pixel becomes an n
    // by n square.
    return drawCharsetSheet(glyphs, {bit0, bit1}, scale);
}

// With no colours given, the reader has to decide which of two colours means a set pixel, and it
// goes by frequency.
TEST(ConvertSheet, TwoColoursAreFoundAndTheMoreFrequentIsTheBackground)
{
    CharsetBuffer sparse{};
    // Glyph 65, row 3. Two pixels out of 128 x 128 = 16384 leave no doubt about the background.
    sparse[8 * 65 + 3] = 0x81;  // two set pixels: background is plainly the other colour
    const Rgb red{200, 0, 0}, blue{0, 0, 200};
    Font read = readSheet(sheetOf(sparse, red, blue, 1), std::nullopt, 0);
    EXPECT_EQ(read.glyphs, sparse);
    EXPECT_EQ(read.colours, (GlyphColours{red, blue}));

    // The same picture, colours swapped in the drawing: the set pixels turn.
    CharsetBuffer dense = sparse;
    // Inverting every bit and swapping the two colours cancel out: the two pixels are now clear
    // and drawn in blue, all others set and drawn in red. The picture is the one drawn from
    // sparse, so sparse is what must be read.
    for (auto& b : dense)
        b = static_cast<std::uint8_t>(~b);
    read = readSheet(sheetOf(dense, blue, red, 1), std::nullopt, 0);
    EXPECT_EQ(read.glyphs, sparse) << "the more frequent colour is the background";

    // Told the colours, the reader follows them even against frequency.
    read = readSheet(sheetOf(dense, blue, red, 2), GlyphColours{blue, red}, 0);
    EXPECT_EQ(read.glyphs, dense);

    // One colour only: an empty charset.
    read = readSheet(sheetOf(CharsetBuffer{}, red, blue, 1), std::nullopt, 0);
    EXPECT_EQ(read.glyphs, CharsetBuffer{});
}

TEST(ConvertSheet, PicturesThatAreNoSheetAreRefusedWithTheReason)
{
    const CharsetBuffer glyphs = randomCharset(5);
    // Black and white plus the two pixels set below make four colours. The messages list them by
    // value and not by position: green comes before red although red is drawn further left.
    RgbImage three = sheetOf(glyphs, {0, 0, 0}, {255, 255, 255}, 1);
    three.setPixel(5, 5, {255, 0, 0});
    three.setPixel(6, 5, {0, 255, 0});
    // At scale 2 a cell is 16 pixels wide and the sheet has 16 cells in a row, so (17,16) lies in
    // column 1 of row 1, which is glyph 17. Its pixel (0,0) covers x 16 to 17 and y 16 to 17;
    // flipping one of the four makes the square uneven.
    RgbImage blurred = sheetOf(glyphs, {0, 0, 0}, {255, 255, 255}, 2);
    blurred.setPixel(17, 16, blurred.pixel(17, 16) == Rgb{0, 0, 0} ? Rgb{255, 255, 255} : Rgb{0, 0, 0});

    EXPECT_EQ(messageOf([&] { readSheet(three, std::nullopt, 0); }),
              "4 colours (#000000, #00FF00, #FF0000, #FFFFFF), a glyph sheet has two (or choose them with --colors BG,FG)");
    EXPECT_EQ(messageOf([&] { readSheet(three, GlyphColours{{0, 0, 0}, {255, 255, 255}}, 0); }),
              "picture has colours other than #000000 and #FFFFFF: #00FF00, #FF0000");
    EXPECT_EQ(messageOf([&] { readSheet(blurred, std::nullopt, 0); }),
              "glyph 17: pixel (0,0) is not one colour across its 2x2 square");
    EXPECT_EQ(messageOf([&] { readSheet(RgbImage(128, 256), std::nullopt, 0); }),
              "picture is 128x256 pixels, a glyph sheet is 128x128 times a scale of 1 to 16");
    // 256x256 would be a good sheet at scale 2. The last argument fixes the scale at 1, where 0
    // leaves it to be found from the size.
    EXPECT_EQ(messageOf([&] { readSheet(RgbImage(256, 256), std::nullopt, 1); }),
              "picture is 256x256 pixels, a glyph sheet is 128x128 (--scale 1)");
}

// ---- Hostile input, reader by reader ---------------------------------------------

Bytes psf2Header(std::uint32_t count, std::uint32_t width, std::uint32_t height)
{
    // Builds a PSF2 header alone, with no glyph data behind it, so a case can claim any count or
    // size without the memory. Version and flags stay 0.
    Bytes b(32, 0);
    b[0] = 0x72, b[1] = 0xB5, b[2] = 0x4A, b[3] = 0x86;
    putLe32(b, 8, 32);
    putLe32(b, 16, count);
    // Bytes per glyph, with each row rounded up to whole bytes: a 9x18 glyph takes 18 * 2 = 36.
    putLe32(b, 20, height * ((width + 7) / 8));
    putLe32(b, 24, height);
    putLe32(b, 28, width);
    return b;
}

Bytes gzipOf(const Bytes& b) { return gzipBytes(b); }

TEST(ConvertHostile, PsfFontsThatCannotBeConvertedSayWhy)
{
    // In PSF1 the third byte is the mode and the fourth the height of a glyph. This font is
    // complete at 256 * 16 bytes, so its height is the only reason to refuse it.
    Bytes psf1x16 = {0x36, 0x04, 0x00, 16};
    psf1x16.resize(4 + 256 * 16);
    // Mode bit 0 means 512 glyphs. The data is complete again, so the count alone is at fault.
    Bytes big512 = {0x36, 0x04, 0x01, 8};
    big512.resize(4 + 512 * 8);
    // One byte short of 32 + 2048, the smallest possible shortfall.
    Bytes shortData = psf2Header(256, 8, 8);
    shortData.resize(32 + 2047);
    const Bytes header = psf2Header(256, 8, 8);
    Bytes smallHeader = header;
    // Offset 8 is the header's own size. Any value below 32 would place the glyph data inside the
    // fields just read.
    putLe32(smallHeader, 8, 16);
    const Bytes bombGz = tilvero::testing::psfBomb();
    Bytes cutGz = gzipOf(psf2Header(256, 8, 8));
    // A gzip member ends with eight bytes, a checksum and a length. Cutting six leaves the
    // compressed data whole but the ending incomplete, which must still count as truncated.
    cutGz.resize(cutGz.size() - 6);
    Bytes corruptGz = gzipOf(psf2Header(256, 8, 8));
    // Byte 12 lies past the fixed ten-byte gzip header, so the damage hits what follows it and not
    // the signature that marks the file as gzip.
    corruptGz[12] ^= 0xFF;

    // Several headers have no glyph data behind them, yet the expected message is about size or
    // count: those checks must come before the one for missing data. A claim of 1000000 glyphs is
    // thus refused from 32 bytes.
    const std::pair<Bytes, std::string> cases[] = {
        {{}, "not a PSF font"},
        {textBytes("STARTFONT 2.1\n"), "not a PSF font"},
        {{0x36, 0x04, 0x00}, "truncated PSF1 header"},
        {Bytes(header.begin(), header.begin() + 20), "truncated PSF2 header"},
        {psf1x16, "glyphs are 8x16, only 8x8 can be converted"},
        {psf2Header(256, 9, 18), "glyphs are 9x18, only 8x8 can be converted"},
        {big512, "512 glyphs, only 256 can be converted"},
        {psf2Header(1000000, 8, 8), "1000000 glyphs, only 256 can be converted"},
        {shortData, "truncated PSF font: 256 glyphs need 2080 bytes, the file has 2079"},
        {smallHeader, "PSF2 header size 16 is below 32"},
        {bombGz, "larger than an 8x8 PSF font can be (64 KiB)"},
        {cutGz, "truncated gzip data"},
        {corruptGz, "corrupt gzip data"},
    };
    // The bomb itself is smaller than the 64 KiB limit, so its message can only come from
    // measuring the data as it is unpacked, not from the size of the file.
    ASSERT_LT(bombGz.size(), 64u * 1024);
    for (const auto& c : cases)
        EXPECT_EQ(messageOf([&] { readPsf(c.first); }), c.second) << c.second;
}

// A gzip file may hold several members, whose contents are joined, and bytes after the last member
// that do not start another are passed over.
TEST(ConvertPsf, GzipMembersAreReadAsGzipReadsThemWhateverFollows)
{
    Font font;
    font.glyphs = randomCharset(21);
    const Bytes psf = writePsf(font.glyphs, 2, nullptr);
    const Bytes whole = gzipOf(psf);
    // The cut at byte 1000 of 2080 falls inside the glyph data, so reading the first member alone
    // would give a truncated font.
    const Bytes firstHalf = gzipOf(Bytes(psf.begin(), psf.begin() + 1000));
    const Bytes secondHalf = gzipOf(Bytes(psf.begin() + 1000, psf.end()));
    // The first argument is taken by value and extended, so whole and firstHalf can be used again
    // in later cases.
    auto joined = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::pair<const char*, Bytes> cases[] = {
        {"trailing zeros", joined(whole, Bytes(512, 0))},
        {"trailing junk", joined(whole, textBytes("junk after the member\n"))},
        {"two members", joined(firstHalf, secondHalf)},
        {"two members, then zeros", joined(joined(firstHalf, secondHalf), Bytes(3, 0))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOf([&] { EXPECT_EQ(readPsf(c.second).glyphs, font.glyphs) << c.first; }), "(no error)")
            << c.first;
    // A second member that is itself broken is still an error, as in gzip.
    Bytes brokenSecond = joined(firstHalf, secondHalf);
    // The offset is counted from the start of the second member, past its ten-byte header. The
    // first member stays intact, so the error shows that the second was really read and not taken
    // for trailing junk.
    brokenSecond[firstHalf.size() + 12] ^= 0xFF;
    EXPECT_EQ(messageOf([&] { readPsf(brokenSecond); }), "corrupt gzip data");
}

TEST(ConvertHostile, BdfFontsThatCannotBeConvertedSayWhy)
{
    const std::string head = "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 -1\nCHARS 1\n";
    const std::string glyph = "STARTCHAR a\nENCODING 65\nBBX 8 8 0 -1\nBITMAP\n";
    const std::string rows = "00\n00\n00\n00\n00\n00\n00\n00\n";
    // There is no CHARS line here, so the limit of 65536 must be applied while the 70000 glyphs
    // are counted. The case with CHARS 1000000 is refused from the declared number instead.
    std::string millionGlyphs = "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\n";
    for (int i = 0; i < 70000; ++i)
        millionGlyphs += "STARTCHAR x\nENDCHAR\n";
    const std::pair<std::string, std::string> cases[] = {
        {"", "not a BDF font"},
        {"STARTFONT 2.1\nFONTBOUNDINGBOX 8 16 0 -2\n", "glyphs are 8x16, only 8x8 can be converted"},
        {"STARTFONT 2.1\nCHARS 1000000\n", "1000000 glyphs, more than the 65536 a BDF font may have here"},
        {millionGlyphs, "more than 65536 glyphs"},
        {head + glyph + rows, "truncated BDF font: a glyph has no ENDCHAR"},
        {head + glyph + rows + "ENDCHAR\n", "truncated BDF font: no ENDFONT"},
        {"STARTFONT 2.1\nCOMMENT " + std::string(5000, 'x') + "\n", "line 2: longer than 4096 characters"},
        {"STARTFONT 2.1\nSTARTCHAR a\n", "line 2: glyph before FONTBOUNDINGBOX"},
        {head + "STARTCHAR a\nENCODING 65\nBBX 8 8 1 -1\nBITMAP\n", "line 7: glyph 65 lies outside the 8x8 cell"},
        {head + glyph + "00\nzz\n", "line 9: 'zz' is not a bitmap row"},
        {head + glyph + "00\n00\nF\n", "line 10: bitmap row 'F' has an odd number of digits"},
        {head + glyph + "FFF\n", "line 8: bitmap row 'FFF' has an odd number of digits"},
        {head + glyph + "00\nENDCHAR\n", "line 9: glyph 65 has 1 bitmap rows, its BBX 8"},
        {head + "FONTBOUNDINGBOX 8 x 0 0\n", "line 4: 'x' is not a number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOf([&] { readBdf(textBytes(c.first)); }), c.second) << c.second;
    // One byte over the limit and nothing but spaces: the size has to be checked before the
    // content, or the answer would be that this is not a BDF font.
    EXPECT_EQ(messageOf([&] { readBdf(Bytes(kMaxBdfBytes + 1, ' ')); }),
              "larger than the 4 MiB a BDF font may have here");
}

TEST(ConvertBdf, SmallerGlyphBoxesArePlacedInTheCellAndOtherCodesPassedOver)
{
    // As FontForge writes a font: each glyph cropped to its ink, at its offset.
    const std::string text =
        "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 -1\nCHARS 7\n"
        "STARTCHAR A\nENCODING 65\nBBX 3 2 2 3\nBITMAP\nE0\nA0\nENDCHAR\n"
        "STARTCHAR B\nENCODING 66\nBBX 8 1 0 -1\nBITMAP\nFF\nENDCHAR\n"
        "STARTCHAR euro\nENCODING 8364\nBBX 8 8 0 -1\nBITMAP\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nENDCHAR\n"
        "STARTCHAR unencoded\nENCODING -1\nBBX 8 1 0 -1\nBITMAP\nFF\nENDCHAR\n"
        // Bits past a glyph's width are padding: a 4-wide FF is four pixels.
        "STARTCHAR narrow\nENCODING 67\nBBX 4 2 2 0\nBITMAP\nFF\n9F\nENDCHAR\n"
        "STARTCHAR empty\nENCODING 68\nBBX 0 1 0 0\nBITMAP\nFF\nENDCHAR\n"
        "STARTCHAR wide\nENCODING 69\nBBX 1 1 7 0\nBITMAP\nFF00\nENDCHAR\n"
        "ENDFONT\n";
    const Font font = readBdf(textBytes(text));
    // Everything not set below must stay zero. That covers code 68, whose box has no width, and
    // the glyphs encoded as 8364 and -1, which have no place among 256 codes.
    CharsetBuffer expected{};
    // Box top at baseline offset 3 + 2 = 5 above the baseline; cell top is 7 above it.
    expected[8 * 65 + 2] = 0xE0 >> 2;
    // The second row of the box lies one row lower. The shift by 2 is the box's x offset: E0
    // covers columns 0 to 2 and moves to columns 2 to 4.
    expected[8 * 65 + 3] = 0xA0 >> 2;
    // The box is one row high at offset -1, so its top is at 0 and 7 - 0 = 7, the last row of the
    // cell.
    expected[8 * 66 + 7] = 0xFF;
    // Only the four bits within the width count, so FF is cut to F0 and 9F to 90 before the shift.
    // The top is at 0 + 2 = 2, which gives row 7 - 2 = 5.
    expected[8 * 67 + 5] = 0xF0 >> 2;
    expected[8 * 67 + 6] = 0x90 >> 2;
    // FF00 has more digits than a box one pixel wide needs. A single pixel is left, moved by
    // offset 7 to the last column; its top at 1 gives row 6.
    expected[8 * 69 + 6] = 0x01;
    EXPECT_EQ(font.glyphs, expected);
}

Bytes pngWithSize(std::uint32_t width, std::uint32_t height)
{
    // A PNG that stops after its first chunk: the signature, the chunk's length of 13 and its
    // type. The sizes claimed can be huge while the file stays at 33 bytes.
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height})
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    // Eight bits per channel, colour type 2 (RGB), then the standard compression and filter and no
    // interlacing.
    b.insert(b.end(), {8, 2, 0, 0, 0});
    // The checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12. With a correct checksum the header itself is valid, so a case tests the size or
    // the missing data.
    const uLong crc = crc32(0, b.data() + 12, 17);
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return b;
}

Bytes bmpWithSize(std::int32_t width, std::int32_t height, int bits)
{
    // A 14-byte file header and a 40-byte information header, with neither palette nor pixels. The
    // pixel data is said to start at 54, which is exactly where the file ends.
    Bytes b(54, 0);
    b[0] = 'B', b[1] = 'M';
    putLe32(b, 10, 54);
    putLe32(b, 14, 40);
    putLe32(b, 18, static_cast<std::uint32_t>(width));
    // The cast keeps the sign as two's complement. A negative height is how a BMP says that its
    // rows run from top to bottom.
    putLe32(b, 22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<std::uint8_t>(bits);
    return b;
}

// A GIF's logical screen descriptor and nothing after it.
Bytes gifWithSize(std::uint16_t width, std::uint16_t height)
{
    Bytes b = textBytes("GIF89a");
    // GIF stores both sizes in 16 bits, low byte first, so 4096 becomes 00 10. The three zero
    // bytes that follow complete the descriptor and announce no global palette.
    for (const std::uint16_t v : {width, height})
        b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    b.insert(b.end(), {0, 0, 0});
    return b;
}

// A picture as a 16- or 32-bit BMP with colour masks, as picture programs
// write them: after a 40-byte header (BI_BITFIELDS), or inside a V4 or V5
// header; the pixels are each colour's bits placed by its mask.
Bytes maskedBmp(const RgbImage& image, std::uint32_t headerSize, int bits, std::array<std::uint32_t, 4> masks)
{
    // Only after a 40-byte header do three masks of four bytes stand apart and push the pixels
    // back; the larger headers contain them.
    const std::size_t maskBytes = headerSize == 40 ? 12 : 0;
    const std::size_t dataAt = 14 + headerSize + maskBytes;
    // Rows are padded to a multiple of four bytes: three pixels of 16 bits are 6 bytes and take 8.
    const std::size_t stride = (static_cast<std::size_t>(image.width()) * bits / 8 + 3) / 4 * 4;
    Bytes b(dataAt + stride * image.height(), 0);
    b[0] = 'B', b[1] = 'M';
    putLe32(b, 2, static_cast<std::uint32_t>(b.size()));
    putLe32(b, 10, static_cast<std::uint32_t>(dataAt));
    putLe32(b, 14, headerSize);
    putLe32(b, 18, static_cast<std::uint32_t>(image.width()));
    putLe32(b, 22, static_cast<std::uint32_t>(image.height()));
    b[26] = 1;
    b[28] = static_cast<std::uint8_t>(bits);
    putLe32(b, 30, 3);  // BI_BITFIELDS
    // Offset 54 is 14 + 40, where the masks start in either layout. The short form has no fourth
    // mask, and writing one would run into the pixels.
    for (std::size_t i = 0; i < (headerSize == 40 ? 3u : 4u); ++i)
        putLe32(b, 54 + 4 * i, masks[i]);
    // Keeps the top bits of a channel, as many as the mask has, and moves them to the mask's
    // place. For 255 and 0x07E0 that is 255 >> 2 = 63, then << 5 = 0x07E0. The mask must be one
    // run of at most eight bits; an empty one returns early, as its shift of 32 would be
    // undefined.
    auto place = [](std::uint8_t value, std::uint32_t mask) -> std::uint32_t {
        if (!mask)
            return 0;
        const int shift = std::countr_zero(mask), width = std::popcount(mask);
        return (static_cast<std::uint32_t>(value) >> (8 - width) << shift) & mask;
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgb c = image.pixel(x, y);
            // The fourth mask is added whole, which makes every pixel fully opaque; where it is 0,
            // nothing is added.
            const std::uint32_t v = place(c.r, masks[0]) | place(c.g, masks[1]) | place(c.b, masks[2]) | masks[3];
            // The height is written as a positive number, so the file holds the bottom row first,
            // and picture row 0 goes into the last stride.
            std::uint8_t* p = b.data() + dataAt + stride * (image.height() - 1 - y) + x * bits / 8;
            for (int i = 0; i < bits / 8; ++i)
                p[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    return b;
}

TEST(ConvertPictures, BmpColourMasksPlaceEachColour)
{
    const CharsetBuffer glyphs = randomCharset(12);
    // A header size, a depth and a set of masks that together make one layout, with colours which
    // that layout can store without loss.
    struct Case {
        const char* what;
        std::uint32_t header;
        int bits;
        std::array<std::uint32_t, 4> masks;
        GlyphColours colours;
    };
    const GlyphColours c64{{46, 44, 155}, {112, 109, 235}};
    // 5- and 6-bit channels hold 0 and 255 exactly.
    const GlyphColours pure{{255, 0, 255}, {0, 255, 0}};
    const Case cases[] = {
        {"RGBA order, V5 header", 124, 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, c64},
        {"RGBA order, V4 header", 108, 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, c64},
        {"ARGB order, BI_BITFIELDS after a 40-byte header", 40, 32, {0x0000FF00, 0x00FF0000, 0xFF000000, 0}, c64},
        {"BGRA order, V5 header", 124, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, c64},
        {"16-bit 5-6-5", 40, 16, {0xF800, 0x07E0, 0x001F, 0}, pure},
        {"16-bit 5-5-5 in a V5 header", 124, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, pure},
    };
    for (const Case& c : cases) {
        const RgbImage sheet = drawCharsetSheet(glyphs, c.colours, 1);
        const RgbImage read = decodeBmp(maskedBmp(sheet, c.header, c.bits, c.masks));
        // The comparison below walks 128 * 128 pixels of the decoded picture, so a wrong width has
        // to stop the test first.
        ASSERT_EQ(read.width(), 128) << c.what;
        EXPECT_TRUE(std::equal(read.data(), read.data() + 128 * 128, sheet.data())) << c.what;
        // The colours the picture was drawn with are those --colors names.
        EXPECT_EQ(readSheet(read, c.colours, 0).glyphs, glyphs) << c.what;
    }
    // The masks take bytes 54 to 65. A file of 60 bytes has a complete header and ends in the
    // middle of the second mask.
    Bytes cut = maskedBmp(drawCharsetSheet(glyphs, c64, 1), 40, 32, {0xFF, 0xFF00, 0xFF0000, 0});
    cut.resize(60);
    EXPECT_EQ(messageOf([&] { decodeBmp(cut); }), "truncated BMP colour masks");
}

TEST(ConvertHostile, PicturesAreMeasuredBeforeAnythingIsAllocated)
{
    Font font;
    font.glyphs = randomCharset(9);
    OutputSettings scale1;
    scale1.scale = 1;
    const Bytes good = writeFont(font, Format::Png, scale1);
    // Half of a good file keeps the header with its valid size, so the reader gets past measuring
    // and must notice the missing data while decoding.
    Bytes cut(good.begin(), good.begin() + good.size() / 2);
    Bytes jpegInBmp = bmpWithSize(128, 128, 8);
    // Offset 30 is the compression field. 4 stands for an embedded JPEG; 2, in the next picture,
    // is run-length coding for 4 bits and does not match a depth of 8.
    putLe32(jpegInBmp, 30, 4);
    Bytes rle4Of8Bits = bmpWithSize(128, 128, 8);
    putLe32(rle4Of8Bits, 30, 2);

    // GIF data is handed in as ImageType::Png and still recognised by its signature, so GIF89a
    // reaches the GIF reader while GIF88a is refused as no PNG. The sizes are reported as the
    // picture's own: a height of -100000 appears as 100000. Headers with a good size fail later,
    // on the data or palette they lack.
    const std::tuple<Bytes, ImageType, std::string> cases[] = {
        {textBytes("GIF88a"), ImageType::Png, "not a PNG file"},
        {textBytes("GIF89a"), ImageType::Png, "truncated GIF header"},
        {gifWithSize(4096, 16), ImageType::Png,
         "picture is 4096x16 pixels, a glyph sheet is 128x128 times a scale of 1 to 16"},
        {Bytes(good.begin(), good.begin() + 20), ImageType::Png, "truncated PNG header"},
        {pngWithSize(100000, 100000), ImageType::Png,
         "picture is 100000x100000 pixels, a glyph sheet is 128x128 times a scale of 1 to 16"},
        {pngWithSize(0x7FFFFFFF, 128), ImageType::Png,
         "picture is 2147483647x128 pixels, a glyph sheet is 128x128 times a scale of 1 to 16"},
        {cut, ImageType::Png, "bad PNG file: truncated PNG file"},
        {pngWithSize(128, 128), ImageType::Png, "bad PNG file: truncated PNG file"},
        {textBytes("BZ"), ImageType::Bmp, "not a BMP file"},
        {bmpWithSize(100000, -100000, 24), ImageType::Bmp,
         "picture is 100000x100000 pixels, a glyph sheet is 128x128 times a scale of 1 to 16"},
        {bmpWithSize(128, 128, 24), ImageType::Bmp, "truncated BMP pixel data"},
        {bmpWithSize(128, 128, 2), ImageType::Bmp, "2-bit BMP pictures cannot be read"},
        {jpegInBmp, ImageType::Bmp, "compressed BMP pictures cannot be read"},
        {rle4Of8Bits, ImageType::Bmp, "compressed BMP pictures cannot be read"},
        {bmpWithSize(128, 128, 8), ImageType::Bmp, "truncated BMP palette"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOf([&] { decodeImage(std::get<0>(c), std::get<1>(c)); }), std::get<2>(c)) << std::get<2>(c);
}

// The simplest formats have no signature, so their length is the one thing that can be checked.
TEST(ConvertHostile, ShortPrgAndEmptyRawFilesAndOversizedMaps)
{
    EXPECT_EQ(messageOf([] { readRawFont({}, 0); }), "empty file");
    EXPECT_EQ(messageOf([] { readPrgFont(Bytes{0x00}, 0); }), "too short for a PRG file: no load address");
    // Two bytes are a complete load address with nothing to load, a different mistake from the
    // single byte above.
    EXPECT_EQ(messageOf([] { readPrgFont(Bytes{0x00, 0x30}, 0); }), "PRG file holds no bytes after its load address");
    // A map is its cells, neither padded nor cut.
    EXPECT_EQ(messageOf([] { readMap(Bytes(1000), 32, 24); }), "1000 bytes, not the 768 cells of a 32x24 map (--size WxH)");
    // The opposite mistake to the line before: a map that is too short is refused as well, not
    // filled up. The next case is there for the singular, 1 byte.
    EXPECT_EQ(messageOf([] { readMap(Bytes(768, 7), 40, 25); }), "768 bytes, not the 1000 cells of a 40x25 map (--size WxH)");
    EXPECT_EQ(messageOf([] { readMap(Bytes(1), 1, 2); }), "1 byte, not the 2 cells of a 1x2 map (--size WxH)");
    // One byte over the limit the message gives the limit and not the exact size, unlike the cases
    // below it.
    EXPECT_EQ(messageOf([] { readMap(Bytes(kMaxMapFileBytes + 1), 80, 50); }),
              "more than 65536 bytes, not the 4000 cells of a 80x50 map (--size WxH)");
    EXPECT_EQ(readMap(Bytes(1000, 7), 40, 25), Bytes(1000, 7));
}

// ---- Sources -------------------------------------------------------------------

TEST(ConvertSource, OneLinePerGlyphWithItsCodeAndLabelsFromAnyName)
{
    Font font;
    // Glyph 65, top row: one byte in an otherwise empty font, so a single line of the output can
    // be predicted in full.
    font.glyphs[8 * 65] = 0x18;
    OutputSettings settings;
    // 96 glyphs from 64 cover codes 64 to 159. Glyph 65 is thus the second line written, yet its
    // comment must give its code in the charset, 65, and not its place in the output.
    settings.range = {64, 96};
    settings.name = "font";
    const std::string c = [&] { const Bytes b = writeFont(font, Format::C, settings); return std::string(b.begin(), b.end()); }();
    EXPECT_NE(c.find("static const unsigned char font[] = {\n"), std::string::npos) << c;
    EXPECT_NE(c.find("\n    0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, /* 65 0x41 */\n"), std::string::npos) << c;
    // One line for each of the 96 glyphs and three for everything around them.
    EXPECT_EQ(std::count(c.begin(), c.end(), '\n'), 96 + 3);

    settings.dialect = AsmDialect::Z80;
    const Bytes z80 = writeFont(font, Format::Asm, settings);
    const std::string asmText(z80.begin(), z80.end());
    // Glyph 64 is empty, so the first data after the label starts with $00. The dialect decides
    // the defb and the $ before numbers.
    EXPECT_NE(asmText.find("\nfont:\n        defb $00"), std::string::npos) << asmText;
    EXPECT_NE(asmText.find("        defb $18,$00,$00,$00,$00,$00,$00,$00 ; 65 $41\n"), std::string::npos);

    // A character that may not stand in an identifier becomes an underscore, a leading digit gets
    // one put before it, and an empty name becomes a single one, so the result can be used as a
    // label.
    EXPECT_EQ(identifierFrom("my-font.v2"), "my_font_v2");
    EXPECT_EQ(identifierFrom("8x8"), "_8x8");
    EXPECT_EQ(identifierFrom(""), "_");
    EXPECT_TRUE(isCIdentifier("_c64"));
    EXPECT_FALSE(isCIdentifier("c-64"));
}

}  // namespace
}  // namespace tilvero::convert
