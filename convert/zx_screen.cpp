/*
 * Reads and writes the Spectrum's 6912-byte screen, either bare or inside a tape image. Reading
 * splits a tape into checked blocks, pairs each CODE header with the block after it, and takes the
 * first screen and the first charset found. Writing lays out a BASIC loader, the charset and the
 * screen, in the order in which the loader asks for them. Both routes share the same display file
 * conversion, so a bare file and a tape hold identical screen bytes.
 */
#include "convert/zx_screen.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tilvero::convert {
namespace {

constexpr std::uint16_t kUnusedParameter = 0x8000;  // a CODE header's second parameter

std::string sizeText(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

CellGrid bitmapCells(ByteSpan bitmap)
{
    CellGrid grid;
    grid.columns = kZxColumns;
    grid.rows = kZxRows;
    grid.cells.resize(static_cast<std::size_t>(kZxColumns) * kZxRows);
    for (int row = 0; row < kZxRows; ++row)
        for (int column = 0; column < kZxColumns; ++column) {
            std::uint8_t glyph[8];
            for (int r = 0; r < 8; ++r)
                glyph[r] = bitmap[zxBitmapOffset(8 * row + r, column)];
            grid.cells[static_cast<std::size_t>(row) * kZxColumns + column] = cellOfGlyph(glyph);
        }
    return grid;
}

// Needs kScrBytes bytes, which both callers check first. The colours are copied out as they are,
// and the bitmap becomes cells, leaving the codes for a later import to find.
ScreenRead screenOfDisplayFile(ByteSpan display)
{
    ScreenRead read;
    read.screen.columns = kZxColumns;
    read.screen.rows = kZxRows;
    read.screen.model = CellColourModel::Spectrum;
    read.screen.colours.assign(display.begin() + kZxBitmapBytes, display.begin() + kScrBytes);
    read.cells = bitmapCells(display.first(kZxBitmapBytes));
    return read;
}

// ---- Tape blocks -------------------------------------------------------------

enum BlockFlag : std::uint8_t { kHeaderFlag = 0x00, kDataFlag = 0xFF };
enum HeaderType : std::uint8_t { kProgram = 0, kCode = 3 };

// The data is a view into the tape's bytes and not a copy, so a block must not outlive them.
struct Block {
    std::uint8_t flag = 0;
    ByteSpan data;  // between the flag and the checksum
};

// A header block: type, ten-character name, data length, two parameters.
struct Header {
    std::uint8_t type = 0;
    std::uint16_t length = 0, start = 0;
};

// Low byte first: 0x13 0x00 reads as 19. The caller makes sure that both bytes exist.
std::uint16_t word(ByteSpan b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// Each block is a two-byte length, then that many bytes: flag, data, checksum. One bad block fails
// the whole tape, and errors number the blocks from 1.
std::vector<Block> tapeBlocks(ByteSpan tape)
{
    std::vector<Block> blocks;
    std::size_t at = 0;
    while (at < tape.size()) {
        const std::size_t number = blocks.size() + 1;
        if (tape.size() - at < 2)
            throw ConvertError("truncated: the length of block " + std::to_string(number) + " is cut off");
        const std::size_t length = word(tape, at);
        at += 2;
        // At least two bytes are needed so that the flag can be read and length - 2 cannot wrap
        // below zero. A length of exactly 2 gives a block with empty data.
        if (length < 2)
            throw ConvertError("block " + std::to_string(number) + " is " + sizeText(length) +
                               ", too short for its flag and checksum");
        if (tape.size() - at < length)
            throw ConvertError("truncated: block " + std::to_string(number) + " is " + sizeText(length) + ", " +
                               sizeText(tape.size() - at) + " left");
        const ByteSpan block = tape.subspan(at, length);
        // The checksum is the XOR of the flag and data, so XORing it in as well gives zero for an
        // intact block. Flag 0xFF with data 0x01 has checksum 0xFE, and the three cancel out.
        std::uint8_t check = 0;
        for (std::uint8_t b : block)
            check ^= b;
        if (check != 0)
            throw ConvertError("block " + std::to_string(number) + " fails its checksum");
        blocks.push_back({block[0], block.subspan(1, length - 2)});
        at += length;
    }
    return blocks;
}

// A header's data is 17 bytes: type at 0, name at 1 to 10, then three words at 11, 13 and 15. The
// size check is what makes the fixed offsets valid.
std::optional<Header> headerOf(const Block& block)
{
    if (block.flag != kHeaderFlag || block.data.size() != 17)
        return std::nullopt;
    return Header{block.data[0], word(block.data, 11), word(block.data, 13)};
}

// The stored length counts the flag and checksum too: 6912 bytes of data give 6914, written as
// 0x02 0x1B. The data must be small enough for that sum to fit in 16 bits.
void appendBlock(Bytes& tape, std::uint8_t flag, ByteSpan data)
{
    const std::size_t length = data.size() + 2;
    tape.push_back(static_cast<std::uint8_t>(length & 0xFF));
    tape.push_back(static_cast<std::uint8_t>(length >> 8));
    tape.push_back(flag);
    std::uint8_t check = flag;
    for (std::uint8_t b : data) {
        tape.push_back(b);
        check ^= b;
    }
    tape.push_back(check);
}

void appendWord(Bytes& b, std::uint16_t w)
{
    b.push_back(static_cast<std::uint8_t>(w & 0xFF));
    b.push_back(static_cast<std::uint8_t>(w >> 8));
}

// What the two parameters mean depends on the type. A program takes its autostart line and the
// offset of its variables, a CODE block its load address and a fixed filler.
void appendHeader(Bytes& tape, HeaderType type, const std::string& name, std::size_t length, std::uint16_t first,
                  std::uint16_t second)
{
    Bytes header{type};
    // The name always fills ten bytes, padded with spaces or cut, because the words after it sit
    // at fixed offsets.
    for (std::size_t i = 0; i < 10; ++i)
        header.push_back(static_cast<std::uint8_t>(i < name.size() ? name[i] : ' '));
    appendWord(header, static_cast<std::uint16_t>(length));
    appendWord(header, first);
    appendWord(header, second);
    appendBlock(tape, kHeaderFlag, header);
}

// A tape's names are ten characters of printable ASCII, but for ` and DEL,
// which the Spectrum shows as £ and ©.
std::string tapeName(std::string_view name)
{
    std::string out;
    // This works on bytes, so a two-byte UTF-8 letter becomes two underscores. Bytes from 128 up
    // fail the test whether char is signed or not.
    for (char c : name.substr(0, 10))
        out += c >= 32 && c < 127 && c != '`' ? c : '_';
    return out.empty() ? "screen" : out;
}

// ---- The loader ----------------------------------------------------------------

// The keywords the loader uses, as the ROM tokenises them.
enum Token : std::uint8_t {
    kScreenToken = 0xAA, kCodeToken = 0xAF, kLoadToken = 0xEF, kPauseToken = 0xF2, kPokeToken = 0xF4,
    kClearToken = 0xFD,
};
constexpr std::uint8_t kNumberMark = 0x0E;  // five bytes of the number's value follow its digits
constexpr std::uint16_t kChars = 23606;     // the system variable CHARS

// A number as the ROM stores it in a line: its digits as typed, then its
// value in the small-integer form of the five-byte floating point.
void appendNumber(Bytes& line, std::uint16_t value)
{
    for (char c : std::to_string(value))
        line.push_back(static_cast<std::uint8_t>(c));
    // The value follows the mark as zero, a sign byte (0 for positive), the low byte, the high
    // byte and zero. So 63231, which is 0xF6FF, is stored as 0, 0, 0xFF, 0xF6, 0.
    line.insert(line.end(), {kNumberMark, 0, 0, static_cast<std::uint8_t>(value & 0xFF),
                             static_cast<std::uint8_t>(value >> 8), 0});
}

// 10 CLEAR 63231: LOAD "" CODE : LOAD "" SCREEN$ : POKE 23606,0: POKE 23607,247: PAUSE 0
// The screen loads last so that no "Bytes:" message is printed over it;
// PAUSE 0 keeps it shown until a key, when the report is printed in the
// charset just loaded.
Bytes loaderProgram()
{
    Bytes text;
    const auto keyword = [&](std::uint8_t token) { text.push_back(token); };
    const auto colon = [&] { text.push_back(':'); };
    const auto emptyName = [&] { text.insert(text.end(), {'"', '"'}); };
    // CLEAR puts the top of BASIC's memory just below the charset, so that BASIC does not
    // overwrite the glyphs once they are loaded.
    keyword(kClearToken);
    appendNumber(text, kZxCharsetAddress - 1);
    colon();
    keyword(kLoadToken);
    emptyName();
    keyword(kCodeToken);
    colon();
    keyword(kLoadToken);
    emptyName();
    keyword(kScreenToken);
    // CHARS is a two-byte variable, so the charset's address goes in low byte first with two
    // POKEs. The ROM finds a glyph at CHARS plus 8 times its code. The tape's charset starts at
    // code 0, so its address is used as it is, without the 256 subtracted for a font that starts
    // at the space.
    for (std::uint16_t i = 0; i < 2; ++i) {
        colon();
        keyword(kPokeToken);
        appendNumber(text, static_cast<std::uint16_t>(kChars + i));
        text.push_back(',');
        appendNumber(text, static_cast<std::uint16_t>(i == 0 ? kZxCharsetAddress & 0xFF : kZxCharsetAddress >> 8));
    }
    colon();
    keyword(kPauseToken);
    appendNumber(text, 0);
    // The end-of-line byte belongs to the line's text and has to be added before the length is
    // taken.
    text.push_back('\r');

    // The line number high byte first, then the length of its text.
    Bytes program{static_cast<std::uint8_t>(kZxLoaderLine >> 8), static_cast<std::uint8_t>(kZxLoaderLine & 0xFF)};
    appendWord(program, static_cast<std::uint16_t>(text.size()));
    program.insert(program.end(), text.begin(), text.end());
    return program;
}

void checkSize(const Screen& screen)
{
    if (screen.columns != kZxColumns || screen.rows != kZxRows)
        throw ConvertError("a SCREEN$ holds 32x24 cells, not " + std::to_string(screen.columns) + "x" +
                           std::to_string(screen.rows));
}

// Draws each cell's glyph into the bitmap and puts its colour in the attribute area behind it. The
// size is checked first because the offsets hold only for a 32x24 screen.
Bytes displayFile(const Screen& screen)
{
    checkSize(screen);
    Bytes out(kScrBytes, 0);
    for (int row = 0; row < kZxRows; ++row)
        for (int column = 0; column < kZxColumns; ++column) {
            const std::size_t at = static_cast<std::size_t>(row) * kZxColumns + column;
            // A screen with too few codes is drawn with glyph 0 in the remaining cells, and
            // missing colours get the starting colour, so the output has its full size in any
            // case.
            const std::uint8_t* glyph = &screen.charset[8 * std::size_t{at < screen.codes.size() ? screen.codes[at] : 0u}];
            for (int r = 0; r < 8; ++r)
                out[zxBitmapOffset(8 * row + r, column)] = glyph[r];
            out[kZxBitmapBytes + at] = at < screen.colours.size() ? screen.colours[at] : kStartCellColour;
        }
    return out;
}

}  // namespace

ScreenRead readScr(ByteSpan bytes)
{
    if (bytes.size() != kScrBytes)
        throw ConvertError(sizeText(bytes.size()) + ", not the 6912 of a SCREEN$");
    return screenOfDisplayFile(bytes);
}

Bytes writeScr(const Screen& screen, const ScreenWriting&)
{
    return displayFile(screen);
}

// Blocks are recognised by header type and length alone, and names and load addresses are ignored.
// Other blocks, such as a BASIC loader, are passed over.
ScreenRead readTap(ByteSpan bytes)
{
    if (bytes.empty())
        throw ConvertError("empty file");
    const std::vector<Block> blocks = tapeBlocks(bytes);
    std::optional<ScreenRead> read;
    std::optional<Block> charset;
    // Each block is tried as the header of the next one. Writing i + 1 on the left keeps the bound
    // right when there are fewer than two blocks, where size() - 1 could wrap.
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
        const std::optional<Header> header = headerOf(blocks[i]);
        const Block& data = blocks[i + 1];
        if (!header || header->type != kCode || data.flag != kDataFlag || data.data.size() != header->length)
            continue;
        // The first match wins, so later screens or charsets on the tape change nothing.
        if (header->length == kScrBytes && !read)
            read = screenOfDisplayFile(data.data);
        else if ((header->length == kCharsetBytes || header->length == 768) && !charset)
            charset = data;
    }
    if (!read)
        throw ConvertError("no SCREEN$ on the tape (a header of CODE 6912 bytes and its data)");
    // A 96-glyph font, as many tapes carry one, is the glyphs from the space on.
    if (charset) {
        // A 768-byte font is 96 glyphs of 8 bytes and goes in at byte 256, the place of code 32.
        // The glyphs around it keep what the screen started with.
        const std::size_t at = charset->data.size() == kCharsetBytes ? 0 : 8 * 32;
        std::copy(charset->data.begin(), charset->data.end(), read->screen.charset.begin() + at);
        read->hasCharset = true;
    }
    return *read;
}

Bytes writeTap(const Screen& screen, const ScreenWriting& writing)
{
    // Built before any tape bytes, so a screen of the wrong size throws at once.
    const Bytes display = displayFile(screen);
    const Bytes program = loaderProgram();
    const std::string name = tapeName(writing.name);
    Bytes tape;
    // The first parameter makes the program start by itself at the loader's line. The second
    // equals the program's length, which says that no variables follow it.
    appendHeader(tape, kProgram, name, program.size(), kZxLoaderLine, static_cast<std::uint16_t>(program.size()));
    appendBlock(tape, kDataFlag, program);
    // The charset must come before the screen: the loader's first LOAD takes any CODE block, and
    // its second expects the screen. The address here has to agree with the loader's CLEAR and
    // POKEs, which use the same constant.
    appendHeader(tape, kCode, name, kCharsetBytes, kZxCharsetAddress, kUnusedParameter);
    appendBlock(tape, kDataFlag, screen.charset);
    appendHeader(tape, kCode, name, kScrBytes, kZxScreenAddress, kUnusedParameter);
    appendBlock(tape, kDataFlag, display);
    return tape;
}

}  // namespace tilvero::convert
