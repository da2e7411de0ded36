// The PC's screens as ansilove, the ANSI-art renderer, draws them: every
// XBin, BIN and ANSI file written is drawn by it and compared pixel for
// pixel with the converter's own map picture of the screen; XBin files made
// by hand and the ANSI art Debian ships with ansilove are read by the
// converter and compared with ansilove's picture of the same file. A missing
// ansilove fails its test.
//
// What is compared, and why it is honest: ansilove draws an XBin with the
// file's own font, so the picture is the map picture itself. BIN and ANSI
// carry no font; ansilove draws them with its own (-f 80x50: code page 437
// in 8 x 8 cells, 8 pixels wide with no ninth column), so its glyphs are read
// once off a sheet of all 256 codes it drew from a file made here byte by
// byte, and the map picture drawn with them is compared with ansilove's
// picture of each file: the codes, the colours and every cell's place.
// ansilove shows bit 7 of an XBin as a bright background whatever its flags
// say (iCE colours), and of a BIN or ANSI file, without -i, as the text
// mode's visible phase of blinking, as the map picture draws it (but for
// one slip of its own in BIN files, below).
#include <filesystem>

#include "tests/convert/pc_screen_support.h"

namespace tilvero::testing {
namespace {

using convert::PcScreenWriting;

class ConvertToolsAnsilove : public AnsiloveScratch {};

PcScreenWriting sauce(bool palette = true)
{
    PcScreenWriting w;
    w.palette = palette;
    w.sauce.emplace();
    w.sauce->title = "ansilove";
    w.sauce->date = "20270103";
    return w;
}

TEST_F(ConvertToolsAnsilove, XBinsWrittenAreDrawnWithTheirOwnFontAsTheMapPicture)
{
    struct Case {
        const char* what;
        int columns, rows;
        PcScreenWriting writing;
    };
    PcScreenWriting noPalette;
    noPalette.palette = false;
    const Case cases[] = {
        {"80x25", 80, 25, {}},
        {"80x50 with SAUCE", 80, 50, sauce()},
        {"23x7 without the palette", 23, 7, noPalette},
        {"1x1", 1, 1, {}},
    };
    unsigned seed = 100;
    for (const Case& c : cases) {
        const Screen screen = randomPcScreen(seed++, c.columns, c.rows);
        writeFileBytes(file("screen.xb"), convert::writeXBin(screen, c.writing));
        EXPECT_EQ(difference(ansilove("screen.xb", ""), xbinPicture(screen)), "") << c.what;
    }
}

TEST_F(ConvertToolsAnsilove, BinAndAnsiWrittenAreDrawnAsTheMapPictureInAnsilovesFont)
{
    const CharsetBuffer font = ansiloveFont();
    struct Case {
        const char* what;
        bool ansi;
        Screen screen;
        PcScreenWriting writing;
    };
    Screen every = randomPcScreen(200, 80, 25, true);
    for (int i = 0; i < 256; ++i)
        every.colours[static_cast<std::size_t>(i) * 7] = static_cast<std::uint8_t>(i);
    const Case cases[] = {
        {"bin 80x25", false, randomPcScreen(201, 80, 25), {}},
        {"bin 80x50 with SAUCE", false, randomPcScreen(202, 80, 50), sauce()},
        {"bin 30x3, its rows filled up", false, randomPcScreen(203, 30, 3), {}},
        {"ansi 80x25, every colour", true, every, {}},
        {"ansi 80x50 with SAUCE", true, randomPcScreen(204, 80, 50, true), sauce()},
        {"ansi 20x4", true, randomPcScreen(205, 20, 4, true), {}},
        {"ansi 20x4 with SAUCE", true, randomPcScreen(206, 20, 4, true), sauce()},
    };
    for (const Case& c : cases) {
        const std::string name = c.ansi ? "screen.ans" : "screen.bin";
        writeFileBytes(file(name), c.ansi ? convert::writeAnsi(c.screen, c.writing) : convert::writePcBin(c.screen, c.writing));
        const RgbImage expected = c.ansi ? mapPicture(paddedTo80(c.screen), font) : binPicture(paddedTo80(c.screen), font);
        EXPECT_EQ(difference(ansilove(name, c.ansi ? "-f 80x50" : "-f 80x50 -c 80"), expected), "") << c.what;
    }
    // With its SAUCE record, ansilove takes a narrower ANSI screen's width.
    const Screen narrow = randomPcScreen(207, 20, 4, true);
    writeFileBytes(file("narrow.ans"), convert::writeAnsi(narrow, sauce()));
    EXPECT_EQ(difference(ansilove("narrow.ans", "-f 80x50 -S"), mapPicture(narrow, font)), "");
}

TEST_F(ConvertToolsAnsilove, XBinsPutTogetherByHandReadAsAnsiloveDrawsThem)
{
    // 16 x 4 cells as runs of the four kinds, across rows' ends, with the
    // VGA's palette and a font of the file's own; and one without either.
    XBinByHand runs;
    runs.columns = 16;
    runs.rows = 4;
    runs.flags = 0x01 | 0x02 | 0x04;
    runs.palette = vgaPaletteBytes();
    runs.font = toBytes(randomCharset(300));
    runs.pairs({{1, 0x1E}, {2, 0x2D}, {3, 0x3C}, {4, 0x4B}, {5, 0x5A}});
    runs.sameCode(0xDB, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E});
    runs.sameAttribute(0x4F, {'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x'});
    runs.same(0xB1, 0x9A, 20);
    runs.pairs({{0x41, 0xF0}, {0x42, 0x70}, {0x43, 0x07}, {0x44, 0x8F}, {0x45, 0x00}, {0x46, 0x11}, {0x47, 0x22},
                {0x48, 0x33}});
    XBinByHand plain;
    plain.columns = 8;
    plain.rows = 2;
    plain.flags = 0x02;
    plain.font = toBytes(randomCharset(301));
    for (int i = 0; i < 16; ++i)
        plain.cells.insert(plain.cells.end(), {std::uint8_t(i * 16 + 3), std::uint8_t(i * 17)});
    for (const XBinByHand* f : {&runs, &plain}) {
        writeFileBytes(file("hand.xb"), f->bytes());
        const Screen read = convert::readXBin(f->bytes()).screen;
        EXPECT_EQ(difference(ansilove("hand.xb", ""), xbinPicture(read)), "") << f->columns << "x" << f->rows;
    }
}

TEST_F(ConvertToolsAnsilove, TheAnsiArtDebianShipsReadsAsAnsiloveDrawsIt)
{
    const CharsetBuffer font = ansiloveFont();
    const std::filesystem::path examples = "/usr/share/doc/ansilove/examples";
    ASSERT_TRUE(std::filesystem::is_directory(examples)) << "ansilove's examples are missing";
    int read = 0, refused = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(examples)) {
        if (entry.path().extension() != ".ans")
            continue;
        const std::string path = entry.path().string();
        const Bytes bytes = readFileBytes(path);
        Screen screen;
        try {
            screen = convert::readAnsi(bytes).screen;
        } catch (const convert::ConvertError& e) {
            // Art taller than a map is refused with its line.
            EXPECT_EQ(std::string(e.what()), "more than 50 rows: a character on row 51") << path;
            ++refused;
            continue;
        }
        ++read;
        writeFileBytes(file("art.ans"), bytes);
        EXPECT_EQ(difference(ansilove("art.ans", "-f 80x50"), mapPicture(screen, font)), "") << path;
    }
    EXPECT_GE(read, 1);
    EXPECT_GE(refused + read, 5);
}

}  // namespace
}  // namespace tilvero::testing
