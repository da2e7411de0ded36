// The PC's screen files in process: round trips through XBin, BIN and ANSI,
// the SAUCE record's layout, XBin files put together by hand from the
// format's description, what each escape and control of an ANSI file does
// to the screen, and hostile files refused with their one line.
#include <algorithm>
#include <cstring>
#include <functional>

#include "convert/screen_formats.h"
#include "files/charset_data.h"
#include "tests/convert/pc_screen_support.h"

namespace tilvero::convert {
namespace {

using tilvero::testing::expectSameScreen;
using tilvero::testing::messageOf;
using tilvero::testing::textBytes;
using tilvero::testing::randomPcScreen;
using tilvero::testing::XBinByHand;

// The left side is taken by value and grown, so neither operand changes; a test can join the same
// cells with several records.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Cells lie row after row, so (x, y) is at y * columns + x: (39, 2) on a screen 40 columns wide is
// index 119. Nothing is checked here; the caller keeps x below columns and y below rows.
std::uint8_t codeAt(const Screen& s, int x, int y) { return s.codes[static_cast<std::size_t>(y * s.columns + x)]; }
std::uint8_t colourAt(const Screen& s, int x, int y) { return s.colours[static_cast<std::size_t>(y * s.columns + x)]; }

// The charset a reader gives a screen whose file brings no font. BIN and ANSI lose the random
// charset of the screen written, so their tests put this one into the expected screen before
// comparing.
CharsetBuffer cgaCharset()
{
    CharsetBuffer c{};
    std::copy(std::begin(kCharsetIbmCga), std::end(kCharsetIbmCga), c.begin());
    return c;
}

// The date is fixed, so the bytes written don't depend on the day the test runs; the record test
// looks for this author and date at their offsets.
PcScreenWriting withSauce(std::string title)
{
    PcScreenWriting w;
    w.sauce.emplace();
    w.sauce->title = std::move(title);
    w.sauce->author = "an author";
    w.sauce->date = "20270103";
    return w;
}

// ---- Round trips ----------------------------------------------------------------

TEST(PcScreens, XBinGivesTheCharsetCodesAndColoursBack)
{
    // The largest map, a full-width one of half the rows, a single cell, and a size with both
    // sides odd, where swapped sides or a wrong row length would show.
    const std::pair<int, int> sizes[] = {{80, 25}, {80, 50}, {1, 1}, {37, 13}};
    unsigned seed = 1;
    for (auto [columns, rows] : sizes)
        for (bool palette : {true, false})
            for (bool sauce : {false, true}) {
                // The seed moves on with each combination, so all sixteen round trips use a seed
                // of their own, the same ones on each run.
                const Screen screen = randomPcScreen(seed++, columns, rows);
                PcScreenWriting writing = sauce ? withSauce("round trip") : PcScreenWriting{};
                writing.palette = palette;
                const ScreenRead back = readXBin(writeXBin(screen, writing));
                const std::string what = std::to_string(columns) + "x" + std::to_string(rows) +
                                         (palette ? " palette" : "") + (sauce ? " sauce" : "");
                expectSameScreen(back.screen, screen, what);
                EXPECT_TRUE(back.hasCharset) << what;
                EXPECT_FALSE(back.cells) << what;
            }
}

TEST(PcScreens, XBinIsTheHeaderPaletteFontAndPairsInOrder)
{
    Screen screen = randomPcScreen(5, 3, 2);
    const Bytes xb = writeXBin(screen, {});
    // 11 bytes of header, 48 of palette (16 colours of 3 bytes), 2048 of font (256 glyphs of 8
    // rows) and 12 for 6 cells of two bytes: 2119 in all.
    ASSERT_EQ(xb.size(), 11u + 48 + 2048 + 12);
    // The size is two little-endian words, 3 columns then 2 rows, followed by the glyph height 8.
    // Flags 0x03 are palette (0x01) and font (0x02); 0x04 is not set, so the cells follow as plain
    // pairs, not as runs.
    EXPECT_EQ(Bytes(xb.begin(), xb.begin() + 11), (Bytes{'X', 'B', 'I', 'N', 0x1A, 3, 0, 2, 0, 8, 0x03}));
    EXPECT_EQ(Bytes(xb.begin() + 11, xb.begin() + 59), tilvero::testing::vgaPaletteBytes());
    EXPECT_TRUE(std::equal(screen.charset.begin(), screen.charset.end(), xb.begin() + 59));
    // The cells start at 11 + 48 + 2048 = 2107, each its code and then its colour. The last cell,
    // i = 5, takes bytes 2117 and 2118, the end of the file.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(xb[2107 + 2 * i], screen.codes[i]) << i;
        EXPECT_EQ(xb[2108 + 2 * i], screen.colours[i]) << i;
    }
    // Without the palette its flag goes and its 48 bytes are left out, not zeroed: the font moves
    // up from byte 59 to byte 11 and everything after it is unchanged.
    PcScreenWriting noPalette;
    noPalette.palette = false;
    const Bytes plain = writeXBin(screen, noPalette);
    EXPECT_EQ(plain[10], 0x02);
    EXPECT_EQ(Bytes(plain.begin() + 11, plain.end()), Bytes(xb.begin() + 59, xb.end()));
}

TEST(PcScreens, BinGivesAnEightyColumnScreenBackAndPadsANarrowerOne)
{
    const Screen full = randomPcScreen(11, 80, 50);
    const Bytes bin = writePcBin(full, {});
    // A cell is two bytes, so a row of 80 takes 160. The file has no header, which is why the
    // reader has to work out the number of rows from the length.
    ASSERT_EQ(bin.size(), 160u * 50);
    Screen expected = full;
    expected.charset = cgaCharset();
    expectSameScreen(readPcBin(bin).screen, expected, "80x50");
    EXPECT_FALSE(readPcBin(bin).hasCharset);

    // The text buffer is 80 columns: a 30-column screen's rows are filled
    // up with blank cells, and read back 80 wide.
    const Screen narrow = randomPcScreen(12, 30, 3);
    // The 90 cells become 240, so the file is 480 bytes and not 180; unpadded rows would run into
    // each other when read 80 wide.
    const Bytes padded = writePcBin(narrow, {});
    ASSERT_EQ(padded.size(), 160u * 3);
    expected = tilvero::testing::paddedTo80(narrow);
    expected.charset = cgaCharset();
    expectSameScreen(readPcBin(padded).screen, expected, "30x3");
}

TEST(PcScreens, AnsiGivesTheCodesAndColoursBack)
{
    // Every attribute byte appears, so every change of colour is written.
    Screen every = randomPcScreen(21, 80, 25, true);
    // Steps of 7 put the 256 values in cells of their own, none overwriting another; the last is
    // index 255 * 7 = 1785, within the 2000 cells.
    for (int i = 0; i < 256; ++i)
        every.colours[static_cast<std::size_t>(i) * 7] = static_cast<std::uint8_t>(i);
    struct Case {
        const char* what;
        Screen screen;
        bool sauce;
    };
    // The narrower screens here carry a record, since nothing else in an ANSI file tells the
    // reader that its lines are shorter than 80.
    const Case cases[] = {
        {"80x25, every colour", every, false},
        {"80x50", randomPcScreen(22, 80, 50, true), false},
        {"80x1", randomPcScreen(23, 80, 1, true), false},
        {"40x25 with its width in SAUCE", randomPcScreen(24, 40, 25, true), true},
        {"1x1 with its width in SAUCE", randomPcScreen(25, 1, 1, true), true},
    };
    for (const Case& c : cases) {
        const ScreenRead back = readAnsi(writeAnsi(c.screen, c.sauce ? withSauce("ansi") : PcScreenWriting{}));
        Screen expected = c.screen;
        expected.charset = cgaCharset();
        expectSameScreen(back.screen, expected, c.what);
        EXPECT_FALSE(back.hasCharset) << c.what;
    }

    // Without a record a narrower screen reads back 80 columns wide.
    const Screen narrow = randomPcScreen(26, 20, 4, true);
    Screen expected = tilvero::testing::paddedTo80(narrow);
    expected.charset = cgaCharset();
    expectSameScreen(readAnsi(writeAnsi(narrow, {})).screen, expected, "20x4");
}

TEST(PcScreens, AnsiWritesTheEscapesAnSgrTerminalNeeds)
{
    Screen s;
    s.columns = 5;
    s.rows = 1;
    s.codes = {'a', 'b', 'c', 'd', 'e'};
    // white on black; bright red on blue; blinking bright red on blue; red
    // on blue (bold and blink off need a reset); white on black again.
    s.colours = {0x07, 0x1C, 0x9C, 0x14, 0x07};
    // PC attributes and SGR number colours differently: 0x1C is blue (1) behind bright red (4 +
    // 8), written as 44, 31 and bold 1. 0x9C only adds blink, so 5 alone is enough. Each row of
    // this narrow screen is saved at its start and restored before CR LF: a reader that wraps at 5
    // columns has already gone to the next line after 'e', one that wraps at 80 has not, and the
    // restore brings both to the same row.
    const Bytes ans = writeAnsi(s, {});
    EXPECT_EQ(std::string(ans.begin(), ans.end()),
              "\x1b[0m\x1b[sa\x1b[1;31;44mb\x1b[5mc\x1b[0;31;44md\x1b[37;40me\x1b[u\r\n\x1b[0m");
}

TEST(PcScreens, AnsiRefusesTheCodesItTakesAsControls)
{
    // Tab, line feed, carriage return, end of file mark and escape. Codes 0, 7 and 8 are not among
    // them, because readAnsi takes those as characters.
    for (std::uint8_t code : {9, 10, 13, 26, 27}) {
        Screen s = randomPcScreen(31, 8, 3, true);
        // Index 2 * 8 + 5 = 21 is column 5 of row 2, both counted from 0, which the message names
        // as (5,2).
        s.codes[2 * 8 + 5] = code;
        EXPECT_EQ(messageOf([&] { writeAnsi(s, {}); }),
                  "cell (5,2) holds code " + std::to_string(code) +
                      ", which an ANSI file takes as a control (a BIN or XBin file keeps it)");
        // XBin and BIN keep it.
        EXPECT_EQ(readXBin(writeXBin(s, {})).screen.codes, s.codes);
    }
}

// ---- SAUCE ----------------------------------------------------------------------

TEST(PcScreens, SauceRecordsAreLaidOutAsTheFormatsDescriptionSays)
{
    const Screen screen = randomPcScreen(41, 40, 25, true);
    struct Case {
        const char* what;
        // The three writers share one signature, so a single table can run the same layout checks
        // on each of them.
        Bytes (*write)(const Screen&, const PcScreenWriting&);
        std::uint8_t dataType, fileType;
        std::uint16_t info1, info2;
        std::uint8_t flags;
    };
    // The 40 in the BIN row is not the screen's 40 columns: rows are padded to 80 before writing,
    // and 80 / 2 = 40. A file really 40 wide would say 20.
    const Case cases[] = {
        {"xbin", writeXBin, 6, 0, 40, 25, 0x00},
        {"bin", writePcBin, 5, 40, 0, 0, 0x02},  // 80 columns: the file type is half the width
        {"ansi", writeAnsi, 1, 1, 40, 25, 0x02},
    };
    for (const Case& c : cases) {
        // The same screen written without a record gives the length and the bytes that the file
        // with one must begin with; adding a record may not change the data.
        const Bytes plain = c.write(screen, {});
        const Bytes file = c.write(screen, withSauce("Title"));
        // One byte for the end of file mark and 128 for the record. There are no comments, so no
        // comment block stands between the two.
        ASSERT_EQ(file.size(), plain.size() + 1 + 128) << c.what;
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), file.begin())) << c.what;
        EXPECT_EQ(file[plain.size()], 0x1A) << c.what;
        const Bytes record(file.end() - 128, file.end());
        const std::string text(record.begin(), record.end());
        EXPECT_EQ(text.substr(0, 7), "SAUCE00") << c.what;
        // Text fields have fixed widths and are filled up with spaces, not zeros: 5 letters and 30
        // spaces make the title's 35 bytes, 9 and 11 the author's 20, and the unset field after it
        // is 20 spaces.
        EXPECT_EQ(text.substr(7, 35), "Title" + std::string(30, ' ')) << c.what;
        EXPECT_EQ(text.substr(42, 20), "an author" + std::string(11, ' ')) << c.what;
        EXPECT_EQ(text.substr(62, 20), std::string(20, ' ')) << c.what;
        EXPECT_EQ(text.substr(82, 8), "20270103") << c.what;
        // Little-endian, and it counts the data alone, without the mark or the record. The top
        // byte is widened to unsigned before its shift, since shifting it as an int could reach
        // the sign bit.
        const std::uint32_t size = record[90] | record[91] << 8 | record[92] << 16 | std::uint32_t(record[93]) << 24;
        EXPECT_EQ(size, plain.size()) << c.what;
        EXPECT_EQ(record[94], c.dataType) << c.what;
        EXPECT_EQ(record[95], c.fileType) << c.what;
        EXPECT_EQ(record[96] | record[97] << 8, c.info1) << c.what;
        EXPECT_EQ(record[98] | record[99] << 8, c.info2) << c.what;
        EXPECT_EQ(Bytes(record.begin() + 100, record.begin() + 104), Bytes(4, 0)) << c.what;
        EXPECT_EQ(record[104], 0) << c.what;  // no comment lines
        EXPECT_EQ(record[105], c.flags) << c.what;
        EXPECT_EQ(Bytes(record.begin() + 106, record.end()), Bytes(22, 0)) << c.what;
    }
}

TEST(PcScreens, SauceTextIsCodePage437)
{
    // Several UTF-8 bytes become one byte of the code page: ö is 0x94 and ß is 0xE1, while € has
    // no place there and turns into a question mark. The expected literal is split after \xe1
    // because the hex escape would otherwise take in the letter e.
    EXPECT_EQ(sauceText("Title"), "Title");
    EXPECT_EQ(sauceText("Größe €"), "Gr\x94\xe1" "e ?");
    EXPECT_EQ(sauceText("a\tb\xff"), "a?b?");  // a control and a byte that is no UTF-8
}

TEST(PcScreens, SauceDateIsTodaysOrTheBuildsFixedOne)
{
    // The variable belongs to the whole process, so it is removed again before today's date is
    // asked for; otherwise the fixed day would come back.
    ASSERT_EQ(::setenv("SOURCE_DATE_EPOCH", "1700000000", 1), 0);  // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(sauceDate(), "20231114");
    ASSERT_EQ(::unsetenv("SOURCE_DATE_EPOCH"), 0);
    // Only the form is checked, eight digits with a month and a day in range, so the test doesn't
    // depend on the clock. Comparing as strings works because both parts have two digits.
    const std::string today = sauceDate();
    ASSERT_EQ(today.size(), 8u);
    EXPECT_TRUE(std::all_of(today.begin(), today.end(), [](char c) { return c >= '0' && c <= '9'; })) << today;
    EXPECT_TRUE(today.substr(4, 2) >= "01" && today.substr(4, 2) <= "12") << today;
    EXPECT_TRUE(today.substr(6, 2) >= "01" && today.substr(6, 2) <= "31") << today;
}

// A record of another tool: a comment block and a width of its own.
Bytes sauceOf(std::uint8_t dataType, std::uint8_t fileType, std::uint16_t columns, int comments,
              bool commentsThere = true)
{
    // The order is that of a real file: the mark, the comment block if there is one, then the
    // record as the last 128 bytes. With commentsThere false the record still counts its comments
    // but no block is written.
    Bytes tail{0x1A};
    if (comments > 0 && commentsThere) {
        tail.insert(tail.end(), {'C', 'O', 'M', 'N', 'T'});
        for (int i = 0; i < comments; ++i)
            for (int j = 0; j < 64; ++j)
                tail.push_back(static_cast<std::uint8_t>('a' + i));
    }
    // Whatever is not set below stays a space, the four bytes of the data's length at 90 included.
    // The readers must therefore find the cells without relying on that length.
    Bytes record(128, ' ');
    std::memcpy(record.data(), "SAUCE00", 7);
    record[94] = dataType;
    record[95] = fileType;
    record[96] = static_cast<std::uint8_t>(columns);
    record[97] = static_cast<std::uint8_t>(columns >> 8);
    // This clears bytes 98 to 105, the comment count at 104 among them, so it has to come before
    // the count is stored.
    std::fill(record.begin() + 98, record.begin() + 106, 0);
    record[104] = static_cast<std::uint8_t>(comments);
    return tail + record;
}

TEST(PcScreens, SauceRecordsAreSkippedAndTheirWidthIsUsed)
{
    // BIN: 40 columns from the file type; the comment block and the end of
    // file mark are no cells.
    Bytes cells;
    // Colour runs down as code runs up, so a mixed-up cell shows in both: the last, number 119,
    // has colour 255 - 119 = 136.
    for (int i = 0; i < 40 * 3; ++i)
        cells.insert(cells.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i)});
    // File type 20 means 40 columns, or 80 bytes a row, and the 240 bytes of cells make 3 rows.
    // Counting the mark, the two comments or the record as cells would give a length that is no
    // whole number of rows.
    const Screen bin = readPcBin(cells + sauceOf(5, 20, 0, 2)).screen;
    EXPECT_EQ(bin.columns, 40);
    EXPECT_EQ(bin.rows, 3);
    EXPECT_EQ(codeAt(bin, 39, 2), 119);
    EXPECT_EQ(colourAt(bin, 39, 2), 136);
    // A BIN marked as characters gives its width in TInfo1; a record
    // counting comments that are not there still ends the data.
    const Screen marked = readPcBin(Bytes(320, 0x41) + sauceOf(1, 0, 80, 3, false)).screen;
    EXPECT_EQ(marked.columns, 80);
    EXPECT_EQ(marked.rows, 2);

    // ANSI: the line wraps at the record's 10 columns.
    const Screen ans = readAnsi(textBytes(std::string(25, 'x')) + sauceOf(1, 1, 10, 1)).screen;
    EXPECT_EQ(ans.columns, 10);
    EXPECT_EQ(ans.rows, 3);
    EXPECT_EQ(codeAt(ans, 4, 2), 'x');
    EXPECT_EQ(codeAt(ans, 5, 2), 0x20);
    // No width given: 80.
    EXPECT_EQ(readAnsi(textBytes("x") + sauceOf(1, 1, 0, 0)).screen.columns, 80);

    // XBin: its header gives the size; what follows the cells is passed over.
    const Screen screen = randomPcScreen(51, 4, 4);
    const ScreenRead xb = readXBin(writeXBin(screen, {}) + sauceOf(6, 0, 4, 1));
    expectSameScreen(xb.screen, screen, "xbin with a record");
}

TEST(PcScreens, CellsThatLookLikeARecordGetARecordOfTheirOwn)
{
    // BIN: the last 64 cells begin with the bytes "SAUCE00".
    Screen bin = randomPcScreen(81, 80, 2);
    const std::string mark = "SAUCE00";
    // A BIN file alternates codes and colours, so the text is dealt out in turn: S is code 96, A
    // colour 96, U code 97, and so on. Cell 96 of 160 begins at byte 192, 128 before the end, just
    // where a reader looks for a record.
    for (std::size_t i = 0; i < mark.size(); ++i)
        (i % 2 ? bin.colours : bin.codes)[160 - 64 + i / 2] = static_cast<std::uint8_t>(mark[i]);
    const Bytes binFile = writePcBin(bin, {});
    // No record was asked for, but the writer adds a mark and a record (129 bytes). Without them
    // the reader would take the last 64 cells for a record and lose them.
    EXPECT_EQ(binFile.size(), 320u + 129);
    EXPECT_EQ(readPcBin(binFile).screen.codes, bin.codes);
    EXPECT_EQ(readPcBin(binFile).screen.colours, bin.colours);
    // ANSI: two white rows after the reset, the text 128 bytes before the end.
    Screen ans = randomPcScreen(82, 80, 2, true);
    std::fill(ans.colours.begin(), ans.colours.end(), 0x07);
    std::copy(mark.begin(), mark.end(), ans.codes.begin() + 36);
    // Both rows are full and of one colour, so the file is 4 bytes of reset, 160 codes and 4 bytes
    // of reset, 168 in all. 128 before its end is byte 40, which is code 36, where the text was
    // put.
    const Bytes ansFile = writeAnsi(ans, {});
    EXPECT_EQ(ansFile.size(), 168u + 129);
    EXPECT_EQ(readAnsi(ansFile).screen.codes, ans.codes);
    // Other cells get no record.
    ans.codes[36] = 'X';
    // One changed letter is enough to break the likeness, and the file goes back to its plain 168
    // bytes.
    EXPECT_EQ(writeAnsi(ans, {}).size(), 168u);
}

// ---- XBin files made by hand ----------------------------------------------------

TEST(PcScreens, XBinsPutTogetherByHandImportExactly)
{
    // 5 x 3 cells as runs of all four kinds, one of them across a row's end.
    XBinByHand file;
    file.columns = 5;
    file.rows = 3;
    file.flags = 0x01 | 0x02 | 0x04;
    file.palette = tilvero::testing::vgaPaletteBytes();
    // The same seed gives the same charset, so the check below can make it again instead of
    // keeping a copy.
    file.font = tilvero::testing::toBytes(tilvero::testing::randomCharset(61));
    file.pairs({{'A', 0x1E}, {'B', 0x2D}, {'C', 0x3C}});
    // Cells 3 and 4 end the first row and 5 and 6 begin the second: the reader must take the runs
    // as one sequence of cells, not start afresh at each row.
    file.sameCode(0xDB, {0x01, 0x02, 0x03, 0x04});   // cells 3..6
    file.sameAttribute(0x4F, {'h', 'i', 'j'});       // 7..9
    file.same(0xB1, 0x9A, 5);                        // 10..14, the last row
    const ScreenRead read = readXBin(file.bytes());
    ASSERT_TRUE(read.hasCharset);
    EXPECT_EQ(read.screen.charset, tilvero::testing::randomCharset(61));
    EXPECT_EQ(read.screen.model, CellColourModel::Pc);
    EXPECT_EQ(read.screen.codes, (Bytes{'A', 'B', 'C', 0xDB, 0xDB, 0xDB, 0xDB, 'h', 'i', 'j', 0xB1, 0xB1, 0xB1, 0xB1, 0xB1}));
    EXPECT_EQ(read.screen.colours,
              (Bytes{0x1E, 0x2D, 0x3C, 0x01, 0x02, 0x03, 0x04, 0x4F, 0x4F, 0x4F, 0x9A, 0x9A, 0x9A, 0x9A, 0x9A}));

    // No font: the CGA's charset, and the screen says it brought none. The
    // palette and non-blink setting are the display's: the bytes stay.
    XBinByHand plain;
    plain.columns = 2;
    plain.rows = 1;
    plain.fontHeight = 16;  // a VGA font height, of no weight without a font
    // Neither palette, font nor compression is set, so the four bytes of cells come right after
    // the header.
    plain.flags = 0x08;
    plain.cells = {'x', 0xF1, 'y', 0x8E};
    const ScreenRead noFont = readXBin(plain.bytes());
    EXPECT_FALSE(noFont.hasCharset);
    EXPECT_EQ(noFont.screen.charset, cgaCharset());
    EXPECT_EQ(noFont.screen.codes, (Bytes{'x', 'y'}));
    EXPECT_EQ(noFont.screen.colours, (Bytes{0xF1, 0x8E}));

    // The longest run, 64 cells, fills a row of 64.
    XBinByHand wide;
    // The number of rows is left at its default, and the 64 codes expected below make that a
    // single row.
    wide.columns = 64;
    wide.flags = 0x04;
    wide.same('w', 0x70, 64);
    EXPECT_EQ(readXBin(wide.bytes()).screen.codes, Bytes(64, 'w'));
}

// ---- ANSI as a terminal shows it --------------------------------------------------

struct Cell {
    // Counted from 0, unlike the cursor positions in the escapes, which start at 1: "\x1b[3;5H"
    // puts its character at x 4, y 2.
    int x, y;
    std::uint8_t code, colour;
};

// `count` cells of one code in white on black from (x, y) on, then `more`.
std::vector<Cell> run(int x, int y, std::uint8_t code, int count, std::vector<Cell> more)
{
    // The order of the list doesn't matter, as the cells are put into a blank screen by position.
    for (int i = 0; i < count; ++i)
        more.push_back({x + i, y, code, 0x07});
    return more;
}

TEST(PcScreens, AnsiEscapesAndControlsDoWhatATerminalDoes)
{
    struct Case {
        const char* what;
        // A std::string because one case begins with a zero byte, which would end a C string; that
        // case passes its length of 4.
        std::string text;
        // Rows count down to the last one holding a written character. Moving further down adds
        // none, and clearing the screen forgets the rows used before it.
        int rows;
        std::vector<Cell> cells;  // the cells written; every other one blank
    };
    const std::string row80(80, 'r');
    // Inverse swaps before bold is applied: red (4) on green (2) becomes green on red, and bold
    // makes the 2 an A, giving 0x4A. In the xterm case 38;5;1 and 48;2;5;7;1 are used up whole;
    // read one by one, their 5, 7 and 1 would switch on blink, inverse and bold. The second tab
    // stands at column 79, where the next multiple of 8 is off the row, so it stays there and D
    // fills the last cell.
    const Case cases[] = {
        {"plain text", "ab", 1, {{0, 0, 'a', 0x07}, {1, 0, 'b', 0x07}}},
        {"bold is the bright foreground", "\x1b[1;31;44mX", 1, {{0, 0, 'X', 0x1C}}},
        {"blink is bit 7", "\x1b[5;47mX", 1, {{0, 0, 'X', 0xF7}}},
        {"inverse swaps the colours, bold on the new foreground", "\x1b[0;1;31;42m\x1b[7mX", 1, {{0, 0, 'X', 0x4A}}},
        {"an empty SGR resets", "\x1b[1;33mA\x1b[mB", 1, {{0, 0, 'A', 0x0E}, {1, 0, 'B', 0x07}}},
        {"a missing parameter is 0", "\x1b[1;33mA\x1b[;32mB", 1, {{0, 0, 'A', 0x0E}, {1, 0, 'B', 0x02}}},
        {"22 25 27 39 49 undo", "\x1b[1;5;7;31;41mA\x1b[22;25;27;39;49mB", 1, {{0, 0, 'A', 0xCC}, {1, 0, 'B', 0x07}}},
        {"xterm colours pass over their numbers", "\x1b[38;5;1;48;2;5;7;1mA", 1, {{0, 0, 'A', 0x07}}},
        {"unknown attributes change nothing", "\x1b[32;4;8;60mA", 1, {{0, 0, 'A', 0x02}}},
        {"CUF, CUB", "A\x1b[3CB\x1b[2DC", 1, {{0, 0, 'A', 7}, {3, 0, 'C', 7}, {4, 0, 'B', 7}}},
        {"CUD, CUU", "\x1b[2BA\x1b[AB", 3, {{1, 1, 'B', 7}, {0, 2, 'A', 7}}},
        {"CUP, its defaults", "\x1b[3;5HA\x1b[HB\x1b[;3HC", 3, {{0, 0, 'B', 7}, {2, 0, 'C', 7}, {4, 2, 'A', 7}}},
        {"a move stops at the edges", "\x1b[9AA\x1b[99DB\x1b[999CC", 1, {{0, 0, 'B', 7}, {79, 0, 'C', 7}}},
        {"CUP past the right edge", "\x1b[1;200HA", 1, {{79, 0, 'A', 7}}},
        {"save and restore", "AB\x1b[s\r\nC\x1b[uD", 2, {{0, 0, 'A', 7}, {1, 0, 'B', 7}, {2, 0, 'D', 7}, {0, 1, 'C', 7}}},
        {"CR goes back, LF down to the start", "AB\rC\nD", 2, {{0, 0, 'C', 7}, {1, 0, 'B', 7}, {0, 1, 'D', 7}}},
        {"a full row wraps at once", row80 + "B", 2, run(0, 0, 'r', 80, {{0, 1, 'B', 7}})},
        {"so CR LF after it leaves a row", row80 + "\r\nB", 3, run(0, 0, 'r', 80, {{0, 2, 'B', 7}})},
        {"tab to the next multiple of 8", "A\tB" + std::string(70, 'c') + "\tD", 1,
         run(9, 0, 'c', 70, {{0, 0, 'A', 7}, {8, 0, 'B', 7}, {79, 0, 'D', 7}})},
        {"end of file mark", "A\x1a" "B", 1, {{0, 0, 'A', 7}}},
        {"an ESC without [ is dropped", "A\x1b" "B", 1, {{0, 0, 'A', 7}, {1, 0, 'B', 7}}},
        {"private modes change nothing", "\x1b[?7h\x1b[?33hA", 1, {{0, 0, 'A', 7}}},
        {"2J clears and goes home", "\x1b[44mAB\r\nC\x1b[2JD", 1, {{0, 0, 'D', 0x17}}},
        {"erasing a line's part is passed over", "ABC\x1b[2D\x1b[K", 1, {{0, 0, 'A', 7}, {1, 0, 'B', 7}, {2, 0, 'C', 7}}},
        {"an escape cut off by the end", "A\x1b[3", 1, {{0, 0, 'A', 7}}},
        {"an escape broken by a control byte", "\x1b[31\x01" "A", 1, {{0, 0, 0x01, 7}, {1, 0, 'A', 7}}},
        {"a line end with nothing after it adds no row", "A\r\n\r\n\x1b[5B", 1, {{0, 0, 'A', 7}}},
        {"codes 0, 7, 8 and 255 are characters", std::string("\0\x07\x08\xff", 4), 1,
         {{0, 0, 0, 7}, {1, 0, 7, 7}, {2, 0, 8, 7}, {3, 0, 255, 7}}},
        {"an escape of 64 bytes", "\x1b[" + std::string(61, '1') + "mA", 1, {{0, 0, 'A', 7}}},
    };
    for (const Case& c : cases) {
        // Declared outside the lambda so that the screen is still there after messageOf has run it
        // and caught a refusal.
        Screen screen;
        const std::string message = messageOf([&] { screen = readAnsi(textBytes(c.text)).screen; });
        ASSERT_EQ(message, "(no error)") << c.what;
        // The size is asserted before any cell is compared: the indexes below assume 80 columns,
        // and a screen with too few rows would be written past its end.
        ASSERT_EQ(screen.columns, 80) << c.what;
        ASSERT_EQ(screen.rows, c.rows) << c.what;
        Screen expected = screen;
        std::fill(expected.codes.begin(), expected.codes.end(), 0x20);
        // Blank is a space in 0x07 even after a clear. In the 2J case blue is the current
        // background, yet only D, written afterwards, is 0x17.
        std::fill(expected.colours.begin(), expected.colours.end(), 0x07);
        for (const Cell& cell : c.cells) {
            expected.codes[static_cast<std::size_t>(cell.y * 80 + cell.x)] = cell.code;
            expected.colours[static_cast<std::size_t>(cell.y * 80 + cell.x)] = cell.colour;
        }
        EXPECT_EQ(screen.codes, expected.codes) << c.what;
        EXPECT_EQ(screen.colours, expected.colours) << c.what;
        EXPECT_EQ(screen.model, CellColourModel::Pc) << c.what;
    }
}

// ---- Hostile files ----------------------------------------------------------------

TEST(PcScreens, HostileFilesAreRefusedWithTheirLine)
{
    // The header says whatever the case wants and is followed by `extra` zero bytes, which the
    // flags turn into palette, font or cells. A file can thus claim more than it holds.
    const auto xbin = [](int columns, int rows, int fontHeight, std::uint8_t flags, std::size_t extra) {
        XBinByHand f;
        f.columns = columns;
        f.rows = rows;
        f.fontHeight = fontHeight;
        f.flags = flags;
        f.cells.assign(extra, 0);
        return f.bytes();
    };
    // Runs of 4 and 2 cells give 6 of the 10 the header promises.
    XBinByHand shortRuns;
    shortRuns.columns = 10;
    shortRuns.flags = 0x04;
    shortRuns.same('a', 7, 4);
    shortRuns.sameCode('b', {1, 2});
    XBinByHand longRun = shortRuns;
    longRun.same('c', 7, 5);  // 6 cells done, 4 to go
    XBinByHand cutRun;
    cutRun.columns = 10;
    cutRun.flags = 0x04;
    cutRun.pairs({{'a', 1}, {'b', 2}, {'c', 3}});
    // The single run of three pairs loses its last colour byte. The reader counts only whole runs,
    // so the message says cell 0 and not cell 2.
    cutRun.cells.resize(cutRun.cells.size() - 1);
    // More than the 80 * 50 = 4000 cells of the largest map, so wrapping alone brings it to row
    // 51.
    std::string endless(5000, 'x');
    std::string rows51;
    for (int i = 0; i < 51; ++i)
        rows51 += "line\r\n";
    Bytes binFar(160 * 51, 0);

    struct Case {
        const char* what;
        ScreenRead (*read)(ByteSpan);
        Bytes file;
        // Bytes are counted from 0 and name the ESC that opens the sequence, so a letter before it
        // gives byte 1; rows are counted from 1.
        std::string message;
    };
    // Several cases fix the order of the checks. The 65535x65535 file has no cells, yet its size
    // is refused first, before anything is measured or reserved for it. Large numbers in escapes
    // stop at 99999: moved down from row 1 that is row 100000, while as a position it is row 99999
    // itself. An escape may have 64 bytes, so 62 digits with ESC, [ and m are one too many.
    const Case cases[] = {
        {"not XBin", readXBin, textBytes("XBIM\x1a"), "not an XBin file"},
        {"empty XBin", readXBin, {}, "not an XBin file"},
        {"XBin header cut", readXBin, {'X', 'B', 'I', 'N', 0x1A, 0x50, 0x00, 0x19}, "truncated XBin header"},
        {"no columns", readXBin, xbin(0, 25, 8, 0, 0), "screen is 0x25 cells, no cell at all"},
        {"no rows", readXBin, xbin(80, 0, 8, 0, 0), "screen is 80x0 cells, no cell at all"},
        {"81 columns", readXBin, xbin(81, 25, 8, 0, 81 * 25 * 2), "screen is 81x25 cells, a map holds at most 80x50"},
        {"absurd", readXBin, xbin(65535, 65535, 8, 0, 0), "screen is 65535x65535 cells, a map holds at most 80x50"},
        {"512 characters", readXBin, xbin(80, 25, 8, 0x12, 0), "XBin of 512 characters, a charset holds 256"},
        {"512 characters without a font", readXBin, xbin(80, 25, 8, 0x10, 0), "XBin of 512 characters, a charset holds 256"},
        {"8x16 font", readXBin, xbin(80, 25, 16, 0x02, 4096 + 4000), "glyphs are 8x16, only 8x8 can be converted"},
        {"8x0 font", readXBin, xbin(80, 25, 0, 0x02, 0), "glyphs are 8x0, only 8x8 can be converted"},
        {"palette cut", readXBin, xbin(2, 2, 8, 0x01, 47), "truncated XBin palette"},
        {"font cut", readXBin, xbin(2, 2, 8, 0x02, 2047), "truncated XBin font"},
        {"cells cut", readXBin, xbin(80, 25, 8, 0, 3999), "truncated XBin cells: 1999 of 2000"},
        {"runs end early", readXBin, shortRuns.bytes(), "truncated XBin cells: the compressed data ends at cell 6 of 10"},
        {"a run past the end", readXBin, longRun.bytes(), "XBin run of 5 cells at cell 6 runs past the last cell (10)"},
        {"a run cut", readXBin, cutRun.bytes(), "truncated XBin cells: the compressed data ends at cell 0 of 10"},
        {"empty BIN", readPcBin, {}, "BIN file holds no cells"},
        {"BIN of only a record", readPcBin, sauceOf(5, 40, 0, 0), "BIN file holds no cells"},
        {"BIN of 161 bytes", readPcBin, Bytes(161, 0), "161 bytes, not whole rows of 80 cells (160 bytes each)"},
        {"BIN of 51 rows", readPcBin, binFar, "51 rows, a map holds at most 50"},
        {"BIN 160 wide", readPcBin, Bytes(320, 0) + sauceOf(5, 80, 0, 0),
         "160 columns wide (its SAUCE record), a map holds at most 80"},
        {"empty ANSI", readAnsi, {}, "ANSI file writes no character"},
        {"ANSI of escapes alone", readAnsi, textBytes("\x1b[0m\r\n\x1b[2J"), "ANSI file writes no character"},
        {"endless escape", readAnsi, textBytes("A\x1b[" + std::string(100000, '1')),
         "byte 1: an escape sequence longer than 64 bytes"},
        {"65 bytes", readAnsi, textBytes("\x1b[" + std::string(62, '1') + "m"), "byte 0: an escape sequence longer than 64 bytes"},
        {"endless intermediates", readAnsi, textBytes("\x1b[1" + std::string(100, ' ') + "m"),
         "byte 0: an escape sequence longer than 64 bytes"},
        {"51 lines", readAnsi, textBytes(rows51), "more than 50 rows: a character on row 51"},
        {"an endless line", readAnsi, textBytes(endless), "more than 50 rows: a character on row 51"},
        {"a huge move down", readAnsi, textBytes("\x1b[99999999999999999999BA"), "more than 50 rows: a character on row 100000"},
        {"a huge row", readAnsi, textBytes("\x1b[4000000000;1HA"), "more than 50 rows: a character on row 99999"},
        {"ANSI 81 wide", readAnsi, textBytes("A") + sauceOf(1, 1, 81, 0), "81 columns wide (its SAUCE record), a map holds at most 80"},
    };
    // A file that is accepted fails as well, since messageOf then gives "(no error)", which no
    // case expects.
    for (const Case& c : cases)
        EXPECT_EQ(messageOf([&] { c.read(c.file); }), c.message) << c.what;
}

TEST(PcScreens, TheTableNamesThePcsFormats)
{
    struct Case {
        const char* path;
        const char* name;
    };
    for (const Case& c : {Case{"title.xb", "xbin"}, Case{"TITLE.XBIN", "xbin"}, Case{"screen.bin", "pcbin"},
                          Case{"art.ANS", "ansi"}}) {
        // The extension is matched in either case. An unknown one would give null, so the pointer
        // is asserted before its fields are read.
        const ScreenFormat* f = screenFormatOfPath(c.path);
        ASSERT_NE(f, nullptr) << c.path;
        EXPECT_EQ(f->name, c.name) << c.path;
        EXPECT_EQ(f->model, CellColourModel::Pc) << c.path;
        EXPECT_EQ(screenFormatNamed(c.name), f) << c.path;
    }
    // Each row's writer and reader are the format's own: what one writes the other reads.
    ASSERT_EQ(::setenv("SOURCE_DATE_EPOCH", "1800000000", 1), 0);
    // 80 columns wide, so that BIN pads nothing and all three formats give back the same number of
    // cells.
    const Screen screen = randomPcScreen(71, 80, 2, true);
    for (const char* name : {"xbin", "pcbin", "ansi"}) {
        const ScreenFormat& f = *screenFormatNamed(name);
        ScreenWriting writing;
        writing.name = "Screen";
        writing.sauce = true;
        const Bytes written = f.write(screen, writing);
        // A format must be able to read its own output, so a file written with its record may not
        // exceed the reader's limit.
        EXPECT_LE(written.size(), f.maxInputBytes) << name;
        const SauceSplit split = splitSauce(written);
        ASSERT_TRUE(split.sauce) << name;
        // The title comes back with its padding; the space after the name shows that nothing else
        // was added to it.
        EXPECT_EQ(split.sauce->title.substr(0, 7), "Screen ") << name;
        EXPECT_EQ(split.sauce->date, "20270115") << name;
        // Only codes and colours are compared, because BIN and ANSI don't carry the charset.
        const Screen back = f.read(written).screen;
        EXPECT_EQ(back.codes, screen.codes) << name;
        EXPECT_EQ(back.colours, screen.colours) << name;
    }
    ::unsetenv("SOURCE_DATE_EPOCH");
}

}  // namespace
}  // namespace tilvero::convert
