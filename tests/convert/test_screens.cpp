// Screens through the real binary and the ZX Spectrum's files in process: a
// map and its colours to a SCREEN$, a tape or a picture and back, the
// Spectrum's display file at its documented addresses, the tape's blocks
// as the ROM reads them, the colours of every model in a picture, the
// command line's mistakes and hostile files, and the outputs of one run
// failing together. The fuse emulator shows the same files in
// tests/e2e/test_zx_fuse.sh.
#include <sys/stat.h>

#include <map>
#include <random>
#include <set>

#include "convert/conversion.h"
#include "convert/zx_screen.h"
#include "core/cell_colours.h"
#include "tests/convert/convert_support.h"

namespace tilvero::testing {
namespace {

namespace fs = std::filesystem;
using convert::ByteSpan;
using convert::ConvertError;

// A charset of 256 different glyphs, a map using all of them and random
// attributes with every INK, PAPER, BRIGHT and FLASH.
struct ZxFixture {
    // The seed fixes the charset, the codes and the colours, so a test may build the fixture twice
    // with one seed, as ZxFixture(7) below, and get matching files and screens.
    explicit ZxFixture(unsigned seed)
    {
        std::mt19937 random(seed);
        charset = randomCharset(seed);
        std::vector<std::uint8_t> order(256);
        for (int i = 0; i < 256; ++i)
            order[i] = static_cast<std::uint8_t>(i);
        // The shuffled 0..255 fill the first 256 cells, so each code occurs at least once; the
        // other 512 cells take the low byte of a random draw and may repeat.
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t i = 0; i < codes.size(); ++i)
            codes[i] = i < order.size() ? order[i] : static_cast<std::uint8_t>(random());
        for (auto& c : colours)
            c = static_cast<std::uint8_t>(random());
    }
    // Returns a copy, so a test can change the codes or colours without touching the fixture it
    // compares against. 32 columns by 24 rows must match the 768 bytes of both buffers.
    Screen screen() const
    {
        Screen s;
        s.columns = 32;
        s.rows = 24;
        s.charset = charset;
        s.codes = codes;
        s.colours = colours;
        s.model = CellColourModel::Spectrum;
        return s;
    }
    CharsetBuffer charset;
    // Sized here because the constructor writes by index and never grows them. The parentheses
    // matter: braces would make a list holding one element instead of 768 zero bytes.
    Bytes codes = Bytes(768), colours = Bytes(768);
};

// For the tests that run the converter on files in a scratch folder; the ZxScreen tests call the
// library directly and need no files.
class Screens : public ScratchTest {
protected:
    // Writes the three inputs a coloured map needs under one stem: the glyphs at 8 bytes each, one
    // code a cell and one attribute a cell, all raw bytes without a header.
    void writeFixture(const ZxFixture& f, const std::string& stem)
    {
        writeFileBytes(file(stem + ".fnt"), toBytes(f.charset));
        writeFileBytes(file(stem + ".map"), f.codes);
        writeFileBytes(file(stem + ".col"), f.colours);
    }
    // Decodes in process, so tests compare pixels and do not depend on how the PNG was compressed.
    RgbImage picture(const std::string& name) const { return convert::decodePng(readFileBytes(file(name))); }
};

// One tape block as the ROM reads it: flag, bytes, XOR of all.
struct TapeBlock {
    std::uint8_t flag;
    // The bytes between the flag and the check byte, both left out. In a header, data[0] is
    // therefore the type, 1..10 the name, and the words at 11, 13 and 15 the length and the two
    // parameters.
    Bytes data;
};

// Walks the tape block by block and checks each sum on the way. It is written apart from the
// converter's own reader, so writeTap is not judged only by readTap.
std::vector<TapeBlock> blocksOf(const Bytes& tape)
{
    std::vector<TapeBlock> blocks;
    for (std::size_t at = 0; at + 2 <= tape.size();) {
        // Low byte first, and the shift binds tighter than the OR. The length counts the flag and
        // the check byte too: 0x02 0x1B is 0x1B02 = 6914, a screen's 6912 bytes plus two.
        const std::size_t length = tape[at] | tape[at + 1] << 8;
        EXPECT_LE(at + 2 + length, tape.size());
        const Bytes block(tape.begin() + at + 2, tape.begin() + at + 2 + length);
        // The check byte is the XOR of the flag and the data, so taking it into the sum as well
        // must cancel everything to 0.
        std::uint8_t check = 0;
        for (std::uint8_t b : block)
            check ^= b;
        EXPECT_EQ(check, 0) << "block " << blocks.size();
        blocks.push_back({block.front(), Bytes(block.begin() + 1, block.end() - 1)});
        at += 2 + length;
    }
    return blocks;
}

// A 16-bit value, low byte first, as in tape headers and in the length of a BASIC line. A BASIC
// line's number is stored the other way round and is not read with this.
int word(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// A BASIC line listed as the ROM lists it, its numbers checked: the digits
// as typed, then 0x0E and the small-integer form of the same value.
std::string listing(const Bytes& program)
{
    // Only the tokens the loader line uses. Any other token falls through to the last branch,
    // lands in the text as a raw byte and makes the comparison fail.
    const std::map<std::uint8_t, std::string> keywords = {
        {0xAA, "SCREEN$"}, {0xAF, "CODE"}, {0xEF, "LOAD"}, {0xF2, "PAUSE"}, {0xF4, "POKE"}, {0xFD, "CLEAR"}};
    EXPECT_GE(program.size(), 5u);
    std::string text = std::to_string(program[0] << 8 | program[1]) + " ";
    // The length counts what follows the four bytes of line number and length, the closing
    // carriage return included.
    EXPECT_EQ(word(program, 2), static_cast<int>(program.size()) - 4) << "the line's length";
    std::string digits;
    for (std::size_t i = 4; i < program.size(); ++i) {
        const std::uint8_t b = program[i];
        // Five bytes follow the marker: 0, the sign (0 for positive), the value low byte first,
        // and 0. For 63231 = 0xF6FF they are 00 00 FF F6 00. The digits are cleared so that the
        // next number starts afresh, and i += 5 with the loop's own step passes the marker and its
        // bytes.
        if (b == 0x0E) {
            EXPECT_LE(i + 6, program.size());
            EXPECT_EQ(program[i + 1], 0);
            EXPECT_EQ(program[i + 2], 0);
            EXPECT_EQ(program[i + 5], 0);
            EXPECT_EQ(std::to_string(word(program, i + 3)), digits) << "the value behind the digits";
            digits.clear();
            i += 5;
        } else if (keywords.count(b)) {
            // A space goes before a keyword only where the text does not end in one already, and
            // one always goes after. That is why the expected listing reads "CODE : LOAD" but
            // "63231: LOAD".
            text += (text.back() == ' ' ? "" : " ") + keywords.at(b) + " ";
        } else if (b == '\r') {
            EXPECT_EQ(i + 1, program.size()) << "one line";
        } else {
            if (b >= '0' && b <= '9')
                digits += static_cast<char>(b);
            text += static_cast<char>(b);
        }
    }
    return text;
}

TEST(ZxScreen, DisplayFileRowsAreWhereTheSpectrumReadsThem)
{
    // Glyph 1's rows are 1..8, so a byte tells which pixel row it is.
    CharsetBuffer charset{};
    // Glyph 1 starts at byte 8, eight bytes a glyph. Glyph 0 stays all zero, so the cells that are
    // not under test are blank.
    for (int r = 0; r < 8; ++r)
        charset[8 + r] = static_cast<std::uint8_t>(r + 1);
    Screen screen = ZxFixture(1).screen();
    screen.charset = charset;
    std::fill(screen.codes.begin(), screen.codes.end(), 0);
    // Screen line y and byte column x at the address of the Spectrum's manual.
    struct Case {
        int line, column, address;
    };
    const Case cases[] = {
        {0, 0, 16384},   {1, 0, 16640},   {7, 0, 18176},  {8, 0, 16416},   {9, 3, 16675},
        {63, 31, 18431}, {64, 0, 18432},  {71, 0, 20224}, {127, 5, 20453}, {128, 0, 20480},
        {184, 0, 20704}, {191, 31, 22527},
    };
    for (const Case& c : cases)
        screen.codes[static_cast<std::size_t>(c.line / 8) * 32 + c.column] = 1;
    // The product wraps at 256. Neighbours differ by 13 and cells one row apart by 160 (32 * 13 =
    // 416, less 256), so attributes shifted by a column or a row are noticed.
    for (std::size_t i = 0; i < screen.colours.size(); ++i)
        screen.colours[i] = static_cast<std::uint8_t>(i * 13);
    const Bytes scr = convert::writeScr(screen, {});
    ASSERT_EQ(scr.size(), 6912u);
    for (const Case& c : cases)
        EXPECT_EQ(scr[c.address - 16384], c.line % 8 + 1) << "line " << c.line << " column " << c.column;
    // Attributes from 22528, row by row.
    for (std::size_t i = 0; i < 768; ++i)
        ASSERT_EQ(scr[6144 + i], static_cast<std::uint8_t>(i * 13)) << "attribute " << i;
    // And read back: every cell's pixels, every attribute.
    const convert::ScreenRead read = convert::readScr(scr);
    // A SCREEN$ holds pixels and no codes, so the reader gives cells, and each is compared with
    // the glyph its code stood for. The assertion guards the dereference below.
    ASSERT_TRUE(read.cells);
    EXPECT_EQ(read.screen.colours, screen.colours);
    for (std::size_t i = 0; i < 768; ++i)
        ASSERT_EQ(read.cells->cells[i], cellOfGlyph(&charset[8 * screen.codes[i]])) << "cell " << i;
}

TEST(ZxScreen, TapeIsALoaderTheCharsetAndTheScreenAsTheRomLoadsThem)
{
    const ZxFixture f(2);
    const Bytes tape = convert::writeTap(f.screen(), {"a-long-title.tap"});
    const std::vector<TapeBlock> blocks = blocksOf(tape);
    // Three pairs of header and data: the BASIC loader, the charset, the screen. The indices used
    // below rest on this count, hence an assertion and not an expectation.
    ASSERT_EQ(blocks.size(), 6u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].flag, i % 2 ? 0xFF : 0x00) << "block " << i;
        if (i % 2 == 0) {
            // 17 bytes: the type, ten characters of name and three words. The longer title must be
            // cut to fill exactly ten, "a-long-tit".
            ASSERT_EQ(blocks[i].data.size(), 17u) << "header " << i;
            EXPECT_EQ(std::string(blocks[i].data.begin() + 1, blocks[i].data.begin() + 11), "a-long-tit");
            // Unlike the length in front of a block, the length in a header leaves out the flag
            // and the check byte, so it equals the size of the next block's data.
            EXPECT_EQ(word(blocks[i].data, 11), static_cast<int>(blocks[i + 1].data.size())) << "header " << i;
        }
    }
    // Header type, first parameter (autostart line; load address), second
    // (the program's length before its variables; 32768 for CODE).
    const Bytes& program = blocks[1].data;
    EXPECT_EQ(blocks[0].data[0], 0);
    // The autostart line must be the number of the only line in the program, the 10 that the
    // listing below begins with.
    EXPECT_EQ(word(blocks[0].data, 13), 10);
    EXPECT_EQ(word(blocks[0].data, 15), static_cast<int>(program.size()));
    // The numbers hang together: CLEAR 63231 keeps BASIC below the charset, which loads at 63232.
    // The two POKEs set the ROM's CHARS pointer to 0 + 247 * 256 = 63232; the ROM finds a glyph at
    // CHARS + 8 * code, so the pointer is the address of glyph 0. Moving the charset means
    // changing all of them.
    EXPECT_EQ(listing(program),
              "10 CLEAR 63231: LOAD \"\" CODE : LOAD \"\" SCREEN$ : POKE 23606,0: POKE 23607,247: PAUSE 0");
    EXPECT_EQ(blocks[2].data[0], 3);
    EXPECT_EQ(word(blocks[2].data, 13), 63232);
    EXPECT_EQ(word(blocks[2].data, 15), 32768);
    EXPECT_EQ(blocks[3].data, toBytes(f.charset));
    EXPECT_EQ(blocks[4].data[0], 3);
    EXPECT_EQ(word(blocks[4].data, 13), 16384);
    EXPECT_EQ(blocks[5].data, convert::writeScr(f.screen(), {}));

    // Read back: the screen's cells and colours, and the charset.
    const convert::ScreenRead read = convert::readTap(tape);
    EXPECT_TRUE(read.hasCharset);
    EXPECT_EQ(read.screen.charset, f.charset);
    EXPECT_EQ(read.screen.colours, f.colours);
    ASSERT_TRUE(read.cells);
    // The tape's screen must read exactly as the same 6912 bytes do as a SCREEN$ file.
    EXPECT_EQ(read.cells->cells, convert::readScr(blocks[5].data).cells->cells);
}

TEST(ZxScreen, TapeOfOtherProgramsGivesItsScreenAndAFontOf96Glyphs)
{
    // As SAVE "x" SCREEN$ and SAVE "f" CODE 60000,768 write them, with a
    // headerless block and a BASIC program around.
    const auto block = [](std::uint8_t flag, const Bytes& data) {
        // The length is the data plus flag and check byte, low byte first; the casts are needed
        // because a braced list refuses narrowing.
        Bytes b{static_cast<std::uint8_t>((data.size() + 2) & 0xFF), static_cast<std::uint8_t>((data.size() + 2) >> 8), flag};
        std::uint8_t check = flag;
        for (std::uint8_t d : data)
            b.push_back(d), check ^= d;
        b.push_back(check);
        return b;
    };
    // The second word of the header depends on the type: for the program (type 0) the 10 is its
    // autostart line, for CODE (type 3) the same place holds the load address.
    const auto header = [&](std::uint8_t type, std::uint16_t length, std::uint16_t start) {
        Bytes h{type, 'n', 'a', 'm', 'e', ' ', ' ', ' ', ' ', ' ', ' '};
        for (std::uint16_t w : {length, start, std::uint16_t(32768)})
            h.push_back(static_cast<std::uint8_t>(w & 0xFF)), h.push_back(static_cast<std::uint8_t>(w >> 8));
        return block(0x00, h);
    };
    const ZxFixture f(3);
    const Bytes scr = convert::writeScr(f.screen(), {});
    // 96 glyphs of 8 bytes, 768 in all: the size of a Spectrum font, which starts at the space.
    const Bytes font(f.charset.begin(), f.charset.begin() + 768);
    Bytes tape;
    // The 100 sevens follow a complete header and data pair, so no header announces them. The
    // reader has to pass over them and the program and still pair each later header with its own
    // data.
    for (const Bytes& part : {header(0, 3, 10), block(0xFF, Bytes{1, 2, 3}), block(0xFF, Bytes(100, 7)),
                              header(3, 768, 60000), block(0xFF, font), header(3, 6912, 16384), block(0xFF, scr)})
        tape.insert(tape.end(), part.begin(), part.end());
    const convert::ScreenRead read = convert::readTap(tape);
    ASSERT_TRUE(read.hasCharset);
    // The font's first glyph is the space, code 32, so its bytes go to 32 * 8 = 256 onwards. The
    // 32 glyphs below it are not on the tape and stay zero.
    EXPECT_TRUE(std::equal(font.begin(), font.end(), read.screen.charset.begin() + 256)) << "glyphs 32 to 127";
    EXPECT_TRUE(std::all_of(read.screen.charset.begin(), read.screen.charset.begin() + 256, [](auto b) { return b == 0; }));
    EXPECT_EQ(read.screen.colours, f.colours);
}

TEST(ZxScreen, EveryCutOfATapeIsRefusedInOneLine)
{
    const Bytes tape = convert::writeTap(ZxFixture(4).screen(), {"t"});
    // Stops one byte short of the whole tape. Some cuts fall exactly between blocks, where every
    // block left is sound; those must be refused too, because the screen, last on the tape, is
    // missing.
    for (std::size_t size = 0; size < tape.size(); ++size) {
        try {
            convert::readTap(ByteSpan(tape.data(), size));
            // Records the failure and goes on, so one run lists every size that was wrongly
            // accepted. An exception of another type is not caught here and fails the test.
            ADD_FAILURE() << "a tape cut at byte " << size << " was read";
        } catch (const ConvertError& e) {
            const std::string message = e.what();
            ASSERT_FALSE(message.empty());
            ASSERT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
    // A flipped bit anywhere fails a checksum, or leaves no screen to read.
    Bytes bad = tape;
    // Byte size - 100 is number 6813 of the screen's 6912 data bytes, among its attributes, since
    // the last byte of the tape is the check byte. One changed bit makes the block's XOR 0x10
    // instead of 0.
    bad[tape.size() - 100] ^= 0x10;
    EXPECT_THROW(convert::readTap(bad), ConvertError);
}

TEST_F(Screens, ScrThroughTheMapComesBackByteForByte)
{
    const ZxFixture f(5);
    writeFileBytes(file("in.scr"), convert::writeScr(f.screen(), {}));
    // The fixture has at most 256 different cells, so its glyphs fit one charset. The codes given
    // to them need not be the fixture's, so the test compares the rebuilt screen and the colours,
    // not the map.
    convertOk("in.scr out.map --charset out.fnt --cell-colours out.col");
    convertOk("out.map --font out.fnt --cell-colours out.col out.scr");
    EXPECT_EQ(readFileBytes(file("out.scr")), readFileBytes(file("in.scr")));
    EXPECT_EQ(readFileBytes(file("out.col")), f.colours);
    // Straight, and through a tape.
    convertOk("in.scr again.scr");
    EXPECT_EQ(readFileBytes(file("again.scr")), readFileBytes(file("in.scr")));
    convertOk("in.scr in.tap");
    convertOk("in.tap back.scr");
    EXPECT_EQ(readFileBytes(file("back.scr")), readFileBytes(file("in.scr")));
}

TEST_F(Screens, EveryWayToTheSpectrumAndBackDrawsTheSamePicture)
{
    const ZxFixture f(6);
    writeFixture(f, "s");
    const std::string map = "s.map --font s.fnt --cell-colours s.col";
    // The reference for every case below: the map drawn directly, without a Spectrum file between.
    // 32x24 cells of 8 pixels at scale 1 make 256x192.
    convertOk(map + " --machine zx --size 32x24 --scale 1 expected.png");
    const RgbImage expected = picture("expected.png");
    ASSERT_EQ(expected.width(), 256);
    ASSERT_EQ(expected.height(), 192);
    convertOk(map + " s.scr");
    convertOk(map + " s.tap");
    struct Case {
        std::string arguments;  // to out.png or to out.map + out.fnt + out.col
        bool viaMap;
        bool sameCodes;  // the map's own codes come back
    };
    // The map's own codes can return only where the original glyphs are known, from --match or
    // from the charset on the tape. From a plain SCREEN$ the glyphs are numbered anew, and only
    // the picture and the colours can be compared.
    const Case cases[] = {
        {"s.scr", false, false},
        {"s.tap", false, false},
        {"s.scr --fit", true, false},
        {"s.scr", true, false},
        {"s.scr --match s.fnt", true, true},
        {"s.tap", true, true},  // the tape's own charset
        {"s.scr --fit --glyphs 256 --first 0", true, false},
    };
    for (const Case& c : cases) {
        if (c.viaMap) {
            // Two steps, so the exported map, charset and colours are proved by drawing them
            // again. The output names are used again in each case and overwritten.
            convertOk(c.arguments + " out.map --charset out.fnt --cell-colours out.col");
            convertOk("out.map --font out.fnt --cell-colours out.col --machine zx --size 32x24 --scale 1 out.png");
            EXPECT_EQ(readFileBytes(file("out.col")), f.colours) << c.arguments;
            if (c.sameCodes) {
                EXPECT_EQ(readFileBytes(file("out.map")), f.codes) << c.arguments;
            }
        } else {
            convertOk(c.arguments + " --scale 1 out.png");
        }
        const RgbImage out = picture("out.png");
        // The sizes are asserted before the pixels are compared, because the comparison runs over
        // 256 * 192 pixels whatever size the picture has.
        ASSERT_EQ(out.width(), 256) << c.arguments;
        ASSERT_EQ(out.height(), 192) << c.arguments;
        EXPECT_TRUE(std::equal(out.data(), out.data() + 256 * 192, expected.data())) << c.arguments;
    }
}

// The built-in charset draws 0..31, 32 and 128 blank: a blank cell read
// from a tape is the space, and a letter its own code.
TEST_F(Screens, TapeOfTheBuiltInCharsetGivesItsTextBack)
{
    Bytes codes(768, 32);
    const std::string text = "HELLO, SPECTRUM";
    // Row 11, column 8: the 15 characters take cells 360 to 374, and everything around them stays
    // a space.
    std::copy(text.begin(), text.end(), codes.begin() + 32 * 11 + 8);
    writeFileBytes(file("t.map"), codes);
    convertOk("t.map --machine zx t.tap");
    // No --charset and no --match here: the tape carries its glyphs, and the codes are matched to
    // those. The map had no colours of its own, so the start colour is expected in every cell.
    convertOk("t.tap back.map --cell-colours back.col");
    EXPECT_EQ(readFileBytes(file("back.map")), codes);
    EXPECT_EQ(readFileBytes(file("back.col")), Bytes(768, kStartCellColour));
}

TEST_F(Screens, PicturesShowEachMachinesColours)
{
    // Glyph 1: the left half set. One cell on a 2x1 map.
    CharsetBuffer charset{};
    for (int r = 0; r < 8; ++r)
        charset[8 + r] = 0xF0;
    writeFileBytes(file("f.fnt"), toBytes(charset));
    writeFileBytes(file("s.map"), {1, 1});
    const auto palette = [](CellColourModel m, int i) { return cellPalette(m)[static_cast<std::size_t>(i)]; };
    // The four shared colours in the order of --colors. The multicolour cases show their use: the
    // first is the background and pair 00, the second pair 01, the third pair 10.
    const std::string c64Shared = "'" + convert::colourText(palette(CellColourModel::C64, 11)) + "," +
                                  convert::colourText(palette(CellColourModel::C64, 5)) + "," +
                                  convert::colourText(palette(CellColourModel::C64, 9)) + ",#000000'";
    struct Case {
        std::string options;
        std::uint8_t colour;
        std::vector<Rgb> pixels;  // x = 0, 2, 4, 6 of the cell: set, set, clear, clear; multicolour: 00 01 10 11
    };
    const Rgb brightRed{255, 0, 0}, brightBlue{0, 0, 255}, normalGreen{0, 0xD7, 0};
    // The attributes by their bits: 0x4A is BRIGHT, PAPER 1, INK 2; 0x84 is FLASH, PAPER 0, INK 4;
    // on the PC 0x9E is blink, background 1, foreground 14. In C64 multicolour a cell colour below
    // 8 keeps the cell in single pixels, while 10 turns pairs on and gives pair 11 the colour 10 -
    // 8 = 2.
    const Case cases[] = {
        // BRIGHT red INK on blue PAPER; green on black, FLASH drawn in its first phase.
        {"--machine zx", 0x4A, {brightRed, brightRed, brightBlue, brightBlue}},
        {"--machine zx", 0x84, {normalGreen, normalGreen, {0, 0, 0}, {0, 0, 0}}},
        // Yellow on blue, blink in its visible phase.
        {"--machine cga", 0x9E, {{0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0x55}, {0, 0, 0xAA}, {0, 0, 0xAA}}},
        {"--machine cp866", 0x06, {{0xAA, 0x55, 0x00}, {0xAA, 0x55, 0x00}, {0, 0, 0}, {0, 0, 0}}},
        // Colour 2 on $D021 (6 at start); in multicolour, colour 10's cell is pairs.
        {"--machine c64", 0x02,
         {palette(CellColourModel::C64, 2), palette(CellColourModel::C64, 2), palette(CellColourModel::C64, 6),
          palette(CellColourModel::C64, 6)}},
        {"--machine c64 --mode c64mc --colors " + c64Shared, 0x02,
         {palette(CellColourModel::C64, 2), palette(CellColourModel::C64, 2), palette(CellColourModel::C64, 11),
          palette(CellColourModel::C64, 11)}},
        {"--machine c64 --mode c64mc --colors " + c64Shared, 0x0A,
         {palette(CellColourModel::C64, 11), palette(CellColourModel::C64, 5), palette(CellColourModel::C64, 9),
          palette(CellColourModel::C64, 2)}},
    };
    for (const Case& c : cases) {
        // 0x1B is 00 01 10 11 in bits. The font file is overwritten for good, so this case has to
        // stay last: the others need the half-set glyph 0xF0. Only row 0 changes, the one row the
        // checks read.
        if (c.colour == 0x0A)  // pairs 00 01 10 11 across the glyph
            charset[8 + 0] = 0x1B, writeFileBytes(file("f.fnt"), toBytes(charset));
        writeFileBytes(file("s.col"), {c.colour, c.colour});
        convertOk("s.map --size 2x1 --font f.fnt --cell-colours s.col --scale 1 " + c.options + " out.png");
        const RgbImage out = picture("out.png");
        ASSERT_EQ(out.width(), 16) << c.options;
        for (int i = 0; i < 4; ++i) {
            // Steps of two pixels, because a multicolour pair is drawn two pixels wide; each
            // sample hits another pair.
            const Rgb p = out.pixel(2 * i, 0);
            EXPECT_EQ(p, c.pixels[static_cast<std::size_t>(i)]) << c.options << " colour " << int(c.colour) << " x " << 2 * i;
        }
    }
    // Without --font the machine's built-in charset; the cells' colours
    // kept in a BMP as in a PNG.
    writeFileBytes(file("s.col"), {0x4A, 0x4A});
    // Code 1 is blank in the built-in charset, so the pixel compared is the blue PAPER of 0x4A, in
    // both formats.
    convertOk("s.map --size 2x1 --cell-colours s.col --machine zx --scale 1 out.bmp");
    convertOk("s.map --size 2x1 --cell-colours s.col --machine zx --scale 1 out.png");
    EXPECT_EQ(convert::decodeBmp(readFileBytes(file("out.bmp"))).pixel(0, 0), picture("out.png").pixel(0, 0));
}

TEST_F(Screens, CommandLineMistakesExitWithTwoAndWriteNothing)
{
    writeFixture(ZxFixture(7), "s");
    writeFileBytes(file("s.scr"), convert::writeScr(ZxFixture(7).screen(), {}));
    struct Case {
        std::string arguments, message;
    };
    // Some cases hold a second problem, and the message shows which is reported: s.foo does not
    // exist, yet its name is what is refused, and 40x24 is refused for the format although s.map
    // has only 768 cells.
    const Case cases[] = {
        {"s.map --font s.fnt --cell-colours s.col out.png",
         "cell colours need the machine whose colours they are: --machine NAME (cga, c64, cp866, zx)"},
        {"s.map --size 40x24 --font s.fnt out.scr", "a scr file holds 32x24 cells, not the 40x24 of --size"},
        {"s.map --machine atari out.png", "the Atari XL keeps no colour a cell: --machine takes cga, c64, cp866, zx"},
        {"s.map --machine cga out.scr", "--machine cga has the PC's colours, but 'out.scr' holds the ZX Spectrum's"},
        {"s.scr --machine c64 out.png", "--machine c64 has the C64's colours, but 's.scr' holds the ZX Spectrum's"},
        {"s.scr --size 32x24 out.map", "a screen file has its own size: --size goes with a map"},
        {"s.map --machine zx --fit out.png", "--fit and --match make glyphs of a bitmap screen's cells; 's.map' holds codes"},
        {"s.scr --cell-colours c.col out.png",
         "--cell-colours goes beside a map, in or out: a screen file holds its cells' colours"},
        {"s.map --machine zx --charset out.fnt out.scr",
         "--charset writes the glyphs of a screen file read into a map; a map is drawn with --font"},
        {"s.scr --font s.fnt out.png",
         "'s.scr' brings its cells' pixels: --font draws a map or a screen of codes alone (--match FONT matches cells)"},
        {"s.map --machine zx --mode c64mc out.png",
         "--mode c64mc is no view of the ZX Spectrum's cells (a C64 screen takes hires or c64mc)"},
        {"s.map --machine zx --colors '#000000,#FFFFFF' out.png",
         "--colors names the C64's shared colours; a screen's other colours are its cells'"},
        {"s.map --machine c64 --mode c64mc --colors '#123456,#000001,#000002,#000003' out.png",
         "--colors: #123456 is none of the C64's 16 colours"},
        {"s.map --machine zx s2.map", "a map is a map already: --cell-colours and --machine go with a screen file or a picture"},
        {"s.scr out.txt", "a screen converts to a screen file, a map (.map, C, assembler) or a picture, not text"},
        {"s.scr out.s", "assembler output needs --asm ca65, acme or z80"},
        {"s.scr out.map", "the glyphs made of the cells of 's.scr' need a file of their own: --charset FILE, or --match FONT"},
        {"s.scr out.map --cell-colours out.png", "--cell-colours is a .col file of one byte a cell, C or assembler, not 'out.png'"},
        {"s.scr out.h --charset glyphs.h --cell-colours out.h", "'out.h' is named for two outputs"},
        {"s.scr s.scr", "'s.scr' is also an input file (--force replaces it)"},
        {"s.scr out.map --charset s.fnt --match s.fnt", "'s.fnt' is also an input file (--force replaces it)"},
        {"s.scr out.map --charset o.fnt --fit --match s.fnt", "--fit and --match cannot be combined: --match keeps the font's glyphs"},
        {"s.scr out.map --charset o.fnt --glyphs 100 --first 200", "--first 200 with --glyphs 100 goes past glyph 255"},
        {"s.foo out.scr", "cannot tell the format of 's.foo' from its name: use --from FORMAT"},
        {"s.fnt out.scr", "a screen is made from a map (.map, with --size), a picture or a screen file, not from raw"},
        {"s.fnt out.png --machine zx", "--cell-colours, --machine and --sauce go with a map or a screen file in or out"},
        {"--preset zx out.png --cell-colours s.col",
         "--cell-colours, --machine and --sauce go with a map or a screen file in or out"},
        {"s.map --machine zx out.png --sauce", "--sauce goes with a screen file out"},
        {"s.map --machine spectrum out.png",
         "--machine takes the name of a built-in charset's machine (see --help), not 'spectrum'"},
        {"s.map out.x --to zx",
         "--to takes raw, prg, psf, bdf, png, bmp, c, asm, map or text, or a screen (" + screenFormatNames(false) + "), not 'zx'"},
    };
    for (const Case& c : cases) {
        const RunResult r = convert(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments << "\n" << r.err;
        // Standard error is compared whole: the program's name, one message and the hint at
        // --help. Status 2 is for the command line; a bad file gives status 1 and no hint.
        EXPECT_EQ(r.err, "tilvero-convert: " + c.message + "\nTry 'tilvero-convert --help' for more information.\n")
            << c.arguments;
        // All cases share one folder, so a file left behind by one case fails those after it as
        // well. A new case with another output name needs that name added here.
        for (const char* name : {"out.png", "out.scr", "out.map", "out.fnt", "o.fnt", "s2.map", "out.txt", "out.s"})
            EXPECT_FALSE(fs::exists(file(name))) << c.arguments << ": " << name;
    }
}

TEST_F(Screens, HostileFilesAreOneLineExitOneAndNothingWritten)
{
    writeFixture(ZxFixture(8), "s");
    const Bytes scr = convert::writeScr(ZxFixture(8).screen(), {});
    const Bytes tape = convert::writeTap(ZxFixture(8).screen(), {"t"});
    Bytes badSum = tape;
    // The first block takes bytes 0 to 20 (2 for the length, 19 for the header), the second has
    // its flag at 23, so byte 30 lies in the BASIC program. Hence "block 2" in the message.
    badSum[30] ^= 1;
    // Cuts the screen's data block, 2 + 6914 = 6916 bytes, and its header of 21. Four sound blocks
    // stay, so the complaint is about the missing screen and not about damage.
    Bytes noScreen(tape.begin(), tape.begin() + (tape.size() - 6916 - 21));
    Bytes emptyBlock = tape;
    emptyBlock.insert(emptyBlock.begin(), {0, 0});
    struct Case {
        std::string name;
        Bytes bytes;
        std::string arguments, message;
    };
    // The sizes sit right at the limits: one byte under and one over 6912, one byte over the
    // tape's 1048576, one cell over 768. The messages count blocks from 1.
    const Case cases[] = {
        {"in.scr", {}, "in.scr out.png", "in.scr: 0 bytes, not the 6912 of a SCREEN$"},
        {"in.scr", Bytes(scr.begin(), scr.end() - 1), "in.scr out.map --charset out.fnt",
         "in.scr: 6911 bytes, not the 6912 of a SCREEN$"},
        {"in.scr", Bytes(6913, 0), "in.scr out.tap", "in.scr: larger than 6912 bytes, more than a scr file holds"},
        {"in.scr", Bytes(8 << 20, 0), "in.scr out.png", "in.scr: larger than 6912 bytes, more than a scr file holds"},
        {"in.tap", Bytes(tape.begin(), tape.end() - 1), "in.tap out.scr", "in.tap: truncated: block 6 is 6914 bytes, 6913 bytes left"},
        {"in.tap", Bytes(tape.begin(), tape.begin() + 1), "in.tap out.png", "in.tap: truncated: the length of block 1 is cut off"},
        {"in.tap", {}, "in.tap out.png", "in.tap: empty file"},
        {"in.tap", badSum, "in.tap out.scr", "in.tap: block 2 fails its checksum"},
        {"in.tap", noScreen, "in.tap out.scr", "in.tap: no SCREEN$ on the tape (a header of CODE 6912 bytes and its data)"},
        {"in.tap", emptyBlock, "in.tap out.scr", "in.tap: block 1 is 0 bytes, too short for its flag and checksum"},
        {"in.tap", Bytes((1 << 20) + 1, 0), "in.tap out.scr", "in.tap: larger than 1048576 bytes, more than a tap file holds"},
        {"in.col", Bytes(100, 7), "s.map --font s.fnt --cell-colours in.col out.scr",
         "in.col: 100 bytes, not the 768 cells of a 32x24 map (--size WxH)"},
        {"in.col", Bytes(769, 7), "s.map --font s.fnt --cell-colours in.col out.scr",
         "in.col: 769 bytes, not the 768 cells of a 32x24 map (--size WxH)"},
    };
    for (const Case& c : cases) {
        writeFileBytes(file(c.name), c.bytes);
        const RunResult r = convert(c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments;
        // A bad file is named at the start of the line, without the program's name and without the
        // hint that command line mistakes get.
        EXPECT_EQ(r.err, c.message + "\n") << c.arguments;
        for (const char* name : {"out.png", "out.scr", "out.map", "out.fnt", "out.tap"})
            EXPECT_FALSE(fs::exists(file(name))) << c.arguments << ": " << name;
    }
    // More distinct cells than glyphs: the count, and the way out.
    ZxFixture wide(9);
    std::mt19937 random(9);
    for (auto& b : wide.charset)
        b = static_cast<std::uint8_t>(random());
    // 768 cells of 64 random bits each. The seed is fixed and the standard defines the sequence of
    // mt19937, so the count of 768 distinct cells in the message is the same on every run.
    Bytes many(6912);
    for (auto& b : many)
        b = static_cast<std::uint8_t>(random());
    writeFileBytes(file("many.scr"), many);
    const RunResult r = convert("many.scr out.map --charset out.fnt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "many.scr: 768 distinct cells, more than 256 glyphs (--fit merges the nearest)\n");
    EXPECT_FALSE(fs::exists(file("out.map")));
    // Drawn, any number of cells shows.
    convertOk("many.scr --scale 1 out.png");
}

TEST_F(Screens, OutputsOfOneRunFailTogether)
{
    writeFileBytes(file("in.scr"), convert::writeScr(ZxFixture(10).screen(), {}));
    // Known contents for the two outputs that could be written, so that a replaced, emptied or
    // half-written file shows.
    writeFileText(file("old.map"), "old map\n");
    writeFileText(file("old.fnt"), "old font\n");
    fs::create_directory(file("locked"));
    writeFileText(file("locked/old.col"), "old colours\n");
    ASSERT_EQ(::chmod(file("locked/old.col").c_str(), 0444), 0);
    // Last, once the file inside exists. With 0555 no file can be created or renamed in the
    // folder, and 0444 keeps the old file from being opened for writing.
    ASSERT_EQ(::chmod(file("locked").c_str(), 0555), 0);
    // As root a folder's permissions stop no one: the converter runs as nobody, who owns the files.
    const std::string nobody = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    if (::geteuid() == 0) {
        // The folder itself changes hands too; otherwise nobody could not write the map and font
        // there, and the run would fail for that reason instead of the colours.
        ASSERT_EQ(::lchown(dir.c_str(), 65534, 65534), 0);
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
    }
    // Three ways for one output to fail: its folder does not exist, its folder and file are
    // read-only, or the device opens but every write reports no space left. The other two outputs
    // could be written each time and must still keep their old contents.
    for (const std::string colours : {"missing/out.col", "locked/old.col", "/dev/full"}) {
        const RunResult r = sh(nobody + converter() + " in.scr old.map --charset old.fnt --cell-colours " + colours);
        EXPECT_EQ(r.status, 1) << colours << "\n" << r.err;
        EXPECT_EQ(readFileText(file("old.map")), "old map\n") << colours;
        EXPECT_EQ(readFileText(file("old.fnt")), "old font\n") << colours;
    }
    ::chmod(file("locked").c_str(), 0755);
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.insert(entry.path().lexically_relative(dir).string());
    // The exact set of names, so temporary files left in either folder fail the test, and so does
    // a folder "missing" created on the way.
    EXPECT_EQ(names, (std::set<std::string>{"in.scr", "locked", "locked/old.col", "old.fnt", "old.map"}));
}

TEST_F(Screens, ColoursAsCAndAssemblerAreTheSameBytes)
{
    const ZxFixture f(11);
    writeFileBytes(file("in.scr"), convert::writeScr(f.screen(), {}));
    convertOk("in.scr screen.h --charset glyphs.h --cell-colours colours.h");
    // One program includes all three headers, so names that clash between them would stop the
    // build. The array is named after its file, colours.h, and main returns non-zero unless all
    // 768 bytes are written.
    writeFileText(file("main.c"), "#include <stdio.h>\n#include \"screen.h\"\n#include \"glyphs.h\"\n#include \"colours.h\"\n"
                                  "int main(void) { return fwrite(colours, 1, sizeof colours, stdout) != 768; }\n");
    // With -Werror any warning in the generated headers under strict C99 fails the test.
    tool("cc -std=c99 -Wall -Wextra -pedantic -Werror -o main main.c && ./main > out.col");
    EXPECT_EQ(readFileBytes(file("out.col")), f.colours);
    convertOk("in.scr screen.asm --asm z80 --charset glyphs.asm --cell-colours colours.asm");
    // pasmo assembles the data alone to a plain binary; the empty output expected means it printed
    // no message.
    EXPECT_EQ(tool("pasmo colours.asm out.col"), "");
    EXPECT_EQ(readFileBytes(file("out.col")), f.colours);
}

}  // namespace
}  // namespace tilvero::testing
