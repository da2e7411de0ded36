// The PC's XBin, BIN and ANSI screens and their SAUCE records.
#include "convert/pc_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/text_codes.h"
#include "files/charset_data.h"

namespace tilvero::convert {
namespace {

constexpr std::uint8_t kBlankCode = 0x20;
// The same colour is where the ANSI code starts: AnsiTerminal's initial state yields it, and
// writeAnsi and colourChange take it as the colour after a reset. Changing it alone would put them
// out of step.
constexpr std::uint8_t kBlankColour = 0x07;  // white on black, as the text mode starts
// Also the fallback width for a file whose record gives none. It has to stay even, because a BIN's
// record stores half of it in one byte.
constexpr int kBinColumns = 80;

// SAUCE data types.
constexpr std::uint8_t kSauceCharacter = 1;
constexpr std::uint8_t kSauceBinaryText = 5;
constexpr std::uint8_t kSauceXBin = 6;
constexpr std::uint8_t kSauceAnsiFile = 1;  // the character type's file type for ANSI
// Letter spacing 01: the glyphs are 8 pixels wide, no ninth column.
constexpr std::uint8_t kSauceEightPixelFont = 0x02;

std::string cellText(int x, int y) { return "cell (" + std::to_string(x) + "," + std::to_string(y) + ")"; }
std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Low byte first: 0x50 0x00 gives 80. The caller has to make sure that at + 1 is still inside the
// span.
std::uint16_t le16(ByteSpan b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

void putLe16(Bytes& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putLe32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A SAUCE text field: the text cut to its width, padded with spaces.
void putField(Bytes& out, std::string_view text, std::size_t width, char pad = ' ')
{
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(i < text.size() ? text[i] : pad));
}

// The bytes are taken as they stand, padding included. The range is not checked here, so the
// caller has to know that at + width fits.
std::string fieldAt(ByteSpan b, std::size_t at, std::size_t width)
{
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + width));
}

// A screen of blank cells; the readers fill in what the file gives.
Screen blankScreen(int columns, int rows)
{
    // The CGA glyphs are the default; readXBin copies a file's own font over them.
    Screen s;
    s.columns = columns;
    s.rows = rows;
    s.model = CellColourModel::Pc;
    std::copy(std::begin(kCharsetIbmCga), std::end(kCharsetIbmCga), s.charset.begin());
    const auto cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    s.codes.assign(cells, kBlankCode);
    s.colours.assign(cells, kBlankColour);
    return s;
}

// Readers call this before they allocate, so that sizes taken from a file header can't ask for a
// huge screen.
void checkScreenSize(int columns, int rows)
{
    if (columns < 1 || rows < 1)
        throw ConvertError("screen is " + sizeText(columns, rows) + " cells, no cell at all");
    if (columns > kMaxMapWidth || rows > kMaxMapHeight)
        throw ConvertError("screen is " + sizeText(columns, rows) + " cells, a map holds at most " +
                           sizeText(kMaxMapWidth, kMaxMapHeight));
}

void checkCells(const Screen& screen)
{
    // Negative sizes count as 0 here, since a cast to size_t would turn them into enormous
    // numbers. The test below still refuses them by their sign.
    const auto cells = static_cast<std::size_t>(std::max(screen.columns, 0)) * static_cast<std::size_t>(std::max(screen.rows, 0));
    if (screen.columns < 1 || screen.rows < 1 || screen.codes.size() != cells || screen.colours.size() != cells)
        throw ConvertError("a screen of " + sizeText(screen.columns, screen.rows) + " cells needs a code and a colour a cell");
}

bool endsLikeSauce(ByteSpan data)
{
    // The size test comes first: with fewer bytes than a record, the subtraction would point
    // before the data.
    return data.size() >= kSauceBytes && std::memcmp(data.data() + data.size() - kSauceBytes, "SAUCE00", 7) == 0;
}

Bytes withSauce(Bytes data, const PcScreenWriting& writing, std::uint8_t dataType, std::uint8_t fileType,
                std::array<std::uint16_t, 4> info, std::uint8_t flags)
{
    // Cells whose last 128 bytes begin like a record would be taken for
    // one by every reader: they get a record of their own, untitled.
    if (!writing.sauce && !endsLikeSauce(data))
        return data;
    // A caller's record keeps its title, author, group, date and font, while the type, sizes and
    // flags are overwritten with those of the format being written.
    SauceRecord record = writing.sauce.value_or(SauceRecord{});
    record.dataType = dataType;
    record.fileType = fileType;
    record.info = info;
    record.flags = flags;
    // Built before the insertion, because the record states the size of the data without its
    // trailer.
    const Bytes trailer = sauceTrailer(record, data.size());
    data.insert(data.end(), trailer.begin(), trailer.end());
    return data;
}

// The columns a file is read at: its SAUCE record's, else the 80 of the text mode.
int columnsOf(const std::optional<SauceRecord>& sauce)
{
    // 0 stands both for no record and for a record that gives no width; either way the file is
    // read at 80 columns.
    const int columns = sauce ? sauceColumns(*sauce) : 0;
    if (columns > kMaxMapWidth)
        throw ConvertError(std::to_string(columns) + " columns wide (its SAUCE record), a map holds at most " +
                           std::to_string(kMaxMapWidth));
    return columns > 0 ? columns : kBinColumns;
}

// ---- XBin ---------------------------------------------------------------------------

constexpr std::uint8_t kXBinMagic[5] = {'X', 'B', 'I', 'N', kEndOfFileMark};
constexpr std::size_t kXBinHeaderBytes = 11;
constexpr std::size_t kXBinPaletteBytes = 48;
constexpr std::uint8_t kXBinPalette = 0x01;
constexpr std::uint8_t kXBinFont = 0x02;
constexpr std::uint8_t kXBinCompressed = 0x04;
constexpr std::uint8_t kXBin512Characters = 0x10;

// XBin's run-length code: the top two bits of a run's first byte say what
// repeats (nothing, the character, the attribute, both), the low six its
// length less one.
void readXBinRuns(ByteSpan data, std::size_t at, Screen& screen)
{
    // Runs are counted over the whole screen in row order, so one may go on from the end of a row
    // into the next.
    const std::size_t cells = screen.codes.size();
    std::size_t cell = 0;
    const auto need = [&](std::size_t bytes) {
        // `at` stays within the data because each read is covered by a call of this check, so the
        // subtraction can't wrap below zero.
        if (data.size() - at < bytes)
            throw ConvertError("truncated XBin cells: the compressed data ends at cell " + std::to_string(cell) +
                               " of " + std::to_string(cells));
    };
    // The loop ends with the last cell, not with the data, so whatever follows the cells, such as
    // a SAUCE record, is left unread.
    while (cell < cells) {
        need(1);
        const std::uint8_t head = data[at++];
        // Six bits hold 0 to 63 for runs of 1 to 64 cells. The byte 0xC4 has the top bits 3 and
        // the low bits 4: five cells alike, given by the two bytes after it.
        const std::size_t count = (head & 0x3F) + 1u;
        // Checked before the switch, since the cases below write `count` cells without looking at
        // the screen's end again. Comparing with the cells left avoids a sum.
        if (count > cells - cell)
            throw ConvertError("XBin run of " + std::to_string(count) + " cells at cell " + std::to_string(cell) +
                               " runs past the last cell (" + std::to_string(cells) + ")");
        switch (head >> 6) {
        // Nothing repeats: each cell has its own character and attribute, hence two bytes a cell.
        case 0:
            need(2 * count);
            for (std::size_t i = 0; i < count; ++i, ++cell) {
                screen.codes[cell] = data[at++];
                screen.colours[cell] = data[at++];
            }
            break;
        case 1:
        case 2: {
            // One shared byte, then one byte a cell for the other half. 0x42 is a run of 3 with a
            // shared character: four bytes follow, the character and three attributes.
            need(1 + count);
            const std::uint8_t shared = data[at++];
            const bool sameCode = (head >> 6) == 1;
            for (std::size_t i = 0; i < count; ++i, ++cell) {
                (sameCode ? screen.codes : screen.colours)[cell] = shared;
                (sameCode ? screen.colours : screen.codes)[cell] = data[at++];
            }
            break;
        }
        default:
            need(2);
            std::fill_n(screen.codes.begin() + static_cast<std::ptrdiff_t>(cell), count, data[at]);
            std::fill_n(screen.colours.begin() + static_cast<std::ptrdiff_t>(cell), count, data[at + 1]);
            at += 2;
            cell += count;
            break;
        }
    }
}

// ---- ANSI ---------------------------------------------------------------------------

constexpr std::uint8_t kTab = 0x09, kLineFeed = 0x0A, kReturn = 0x0D, kEscape = 0x1B;
// Far below past any screen, so cursor arithmetic never overflows.
constexpr int kFarRow = 1 << 20;

bool isAnsiControl(std::uint8_t code)
{
    return code == kTab || code == kLineFeed || code == kReturn || code == kEndOfFileMark || code == kEscape;
}

// SGR's colour numbers run black, red, green, yellow, blue, magenta, cyan,
// white; the attribute's blue, green, red: bits 0 and 2 swap, both ways.
int sgrColour(int colour) { return (colour & 2) | (colour & 1) << 2 | (colour & 4) >> 2; }

// The terminal an ANSI file was drawn on: a cursor, the colour state the
// SGR escapes set, and the cells written so far.
class AnsiTerminal {
public:
    // The screen starts at the greatest height, as the number of rows isn't known until the text
    // has run; finish() cuts it down. The calls go in that order: construct, run(), finish().
    explicit AnsiTerminal(int columns) : screen_(blankScreen(columns, kMaxMapHeight)) {}

    // Stops at the first end-of-file mark, even when more bytes follow. Escapes change the cursor
    // and the colours, and put() writes a cell with the state they have left.
    void run(ByteSpan text)
    {
        for (std::size_t at = 0; at < text.size();) {
            const std::uint8_t c = text[at];
            if (c == kEndOfFileMark)
                break;
            if (c == kEscape) {
                // escape() returns a position past the ESC in each of its cases, so the loop moves
                // on even over broken sequences.
                at = escape(text, at);
                continue;
            }
            ++at;
            switch (c) {
            // A line feed also goes back to column 0, so a file with bare line feeds reads the
            // same as one with CR LF.
            case kLineFeed: x_ = 0, y_ = std::min(y_ + 1, kFarRow); break;
            case kReturn: x_ = 0; break;
            // Stops are every 8 columns: from column 3 to 8, from 8 to 16. On the last stretch the
            // cursor stays in the last column instead of wrapping, and the cells passed over keep
            // their contents.
            case kTab: x_ = std::min((x_ / 8 + 1) * 8, screen_.columns - 1); break;
            default: put(c); break;
            }
        }
    }

    // Call it once, after run(): the screen is moved out of the terminal.
    Screen finish()
    {
        // Moving the cursor or setting colours doesn't count as writing, and neither does text
        // that a later ESC[2J has cleared.
        if (rows_ == 0)
            throw ConvertError("ANSI file writes no character");
        screen_.rows = rows_;
        const auto cells = static_cast<std::size_t>(screen_.columns) * static_cast<std::size_t>(rows_);
        // Cells lie row after row and the width hasn't changed, so dropping the tail drops just
        // the rows below the lowest one written.
        screen_.codes.resize(cells);
        screen_.colours.resize(cells);
        return std::move(screen_);
    }

private:
    void put(std::uint8_t code)
    {
        // The row is checked here and not where the cursor moves: a file may move below the map
        // and come back, as long as it writes nothing there. The column needs no check, since each
        // move keeps x_ between 0 and the last column.
        if (y_ >= kMaxMapHeight)
            throw ConvertError("more than " + std::to_string(kMaxMapHeight) + " rows: a character on row " +
                               std::to_string(y_ + 1));
        const auto cell = static_cast<std::size_t>(y_) * static_cast<std::size_t>(screen_.columns) + static_cast<std::size_t>(x_);
        screen_.codes[cell] = code;
        screen_.colours[cell] = attribute();
        // Height follows the lowest row written, not the cursor, so line feeds at the end of a
        // file add no blank rows.
        rows_ = std::max(rows_, y_ + 1);
        // The cursor moves on to the next row at once, as DOS's console
        // and the ANSI-art viewers do, so a full row needs no line end.
        if (++x_ == screen_.columns)
            x_ = 0, y_ = std::min(y_ + 1, kFarRow);
    }

    std::uint8_t attribute() const
    {
        // Bold brightens whichever colour ends up in front. With foreground 4, background 1 and
        // bold the result is 0x1C; with inverse as well it is 0x49: the colours trade places, the
        // bright bit stays in the low half.
        const int bright = bold_ ? 8 : 0;
        const int fg = (inverse_ ? background_ : foreground_) | bright;
        const int bg = inverse_ ? foreground_ : background_;
        return static_cast<std::uint8_t>(fg | bg << 4 | (blink_ ? 0x80 : 0));
    }

    // ESC at `at`: a control sequence ESC [ parameters final, carried out
    // or passed over; an ESC without '[' is dropped. Returns where the text
    // goes on.
    std::size_t escape(ByteSpan text, std::size_t at)
    {
        const std::size_t start = at;
        if (at + 1 >= text.size() || text[at + 1] != '[')
            return at + 1;
        at += 2;
        // Its final byte must come within the bound, or the file ends first.
        const std::size_t limit = std::min(text.size(), start + kMaxAnsiEscapeBytes);
        std::size_t parametersEnd = at;
        while (parametersEnd < limit && text[parametersEnd] >= 0x30 && text[parametersEnd] <= 0x3F)
            ++parametersEnd;
        std::size_t end = parametersEnd;
        while (end < limit && text[end] >= 0x20 && text[end] <= 0x2F)
            ++end;
        // Tested before the bound: when the file ends exactly there, the sequence counts as cut
        // off and isn't an error.
        if (end == text.size())
            return end;  // cut off by the end of the file
        if (end == limit)
            throw ConvertError("byte " + std::to_string(start) + ": an escape sequence longer than " +
                               std::to_string(kMaxAnsiEscapeBytes) + " bytes");
        const std::uint8_t final = text[end];
        if (final < 0x40 || final > 0x7E)
            return end;  // not a control sequence: the byte is read as text
        // A private sequence ('?', '<', '=', '>' first), or one with
        // intermediate bytes, sets modes no screen keeps.
        const bool plain = parametersEnd == end && (at == parametersEnd || text[at] < 0x3C);
        if (plain)
            carryOut(final, parameters(text.subspan(at, parametersEnd - at)));
        return end + 1;
    }

    // The numbers of one control sequence. `given` tells a parameter left empty from a written 0,
    // which 'J' and SGR look at directly, while the call operator treats both as the default.
    struct Parameters {
        std::array<int, 16> value{};
        std::array<bool, 16> given{};
        std::size_t count = 0;
        int operator()(std::size_t i, int otherwise) const
        {
            // Zero takes the default too: ESC[0A moves up one row just as ESC[A does. Results are
            // therefore at least 1 when the default is 1, and the position commands can subtract 1
            // without going negative.
            return i < count && given[i] && value[i] != 0 ? value[i] : otherwise;
        }
    };

    static Parameters parameters(ByteSpan text)
    {
        Parameters p;
        // Even an empty list counts as one parameter that isn't given, so that ESC[m reaches
        // graphicRendition as a single 0, a reset.
        p.count = 1;
        std::size_t i = 0;
        for (std::uint8_t c : text) {
            if (c == ';') {
                // Parameters after the sixteenth are dropped: `i` goes on counting, which makes
                // the digits that follow fail the test below.
                if (++i < p.value.size())
                    p.count = i + 1;
                continue;
            }
            if (c < '0' || c > '9' || i >= p.value.size())
                continue;
            // Saturated: no parameter moves the cursor past kFarRow anyway.
            p.value[i] = std::min(p.value[i] * 10 + (c - '0'), 99999);
            p.given[i] = true;
        }
        return p;
    }

    void carryOut(std::uint8_t final, const Parameters& p)
    {
        const int last = screen_.columns - 1;
        // Each move is clamped to the columns and to rows 0 to kFarRow, which put() relies on for
        // its cell index.
        switch (final) {
        case 'm': graphicRendition(p); break;
        case 'A': y_ = std::max(y_ - p(0, 1), 0); break;
        case 'B': y_ = std::min(y_ + p(0, 1), kFarRow); break;
        case 'C': x_ = std::min(x_ + p(0, 1), last); break;
        case 'D': x_ = std::max(x_ - p(0, 1), 0); break;
        case 'H':
        case 'f':
            // Row first, then column, both counted from 1: ESC[5;10H sets y_ to 4 and x_ to 9. A
            // missing one means 1.
            y_ = std::min(p(0, 1) - 1, kFarRow);
            x_ = std::min(p(1, 1) - 1, last);
            break;
        case 's': savedX_ = x_, savedY_ = y_; break;
        case 'u': x_ = savedX_, y_ = savedY_; break;
        case 'J':
            // A written 2 is needed; ESC[J and the other forms leave the screen alone. The
            // clearing also forgets the height reached so far, so what was drawn before doesn't
            // count in finish(). Colours set by SGR and the saved cursor stay in force.
            if (p.given[0] && p.value[0] == 2) {
                std::fill(screen_.codes.begin(), screen_.codes.end(), kBlankCode);
                std::fill(screen_.colours.begin(), screen_.colours.end(), kBlankColour);
                x_ = y_ = rows_ = 0;
            }
            break;
        default: break;  // erasing parts of lines, scrolling, modes: nothing a drawn screen needs
        }
    }

    // Parameters work from left to right, each on the state left by the one before: 1;;31 sets
    // bold, resets through the empty middle one, then sets red, ending in plain red. For 38;5;1;44
    // the index goes from 0 to 2, the loop steps to 3, and 44 sets the background as usual.
    void graphicRendition(const Parameters& p)
    {
        for (std::size_t i = 0; i < p.count; ++i) {
            const int v = p.given[i] ? p.value[i] : 0;
            if (v == 0)
                foreground_ = 7, background_ = 0, bold_ = blink_ = inverse_ = false;
            else if (v == 1)
                bold_ = true;
            else if (v == 5)
                blink_ = true;
            else if (v == 7)
                inverse_ = true;
            else if (v == 22)
                bold_ = false;
            else if (v == 25)
                blink_ = false;
            else if (v == 27)
                inverse_ = false;
            else if (v >= 30 && v <= 37)
                foreground_ = sgrColour(v - 30);
            else if (v == 39)
                foreground_ = 7;
            else if (v >= 40 && v <= 47)
                background_ = sgrColour(v - 40);
            else if (v == 49)
                background_ = 0;
            else if ((v == 38 || v == 48) && i + 1 < p.count)
                // A colour of the 256 or of 24 bits, which the text mode lacks:
                // its numbers are passed over, not read as attributes.
                i += p.value[i + 1] == 5 ? 2 : p.value[i + 1] == 2 ? 4 : 0;
        }
    }

    Screen screen_;
    // The cursor counts from 0. The saved position starts at the top left, which is where an ESC[u
    // without an earlier ESC[s goes.
    int x_ = 0, y_ = 0, savedX_ = 0, savedY_ = 0;
    // One more than the lowest row written, 0 while nothing is.
    int rows_ = 0;
    // Held in the attribute's bit order, not SGR's: sgrColour() has already been applied.
    int foreground_ = 7, background_ = 0;
    bool bold_ = false, blink_ = false, inverse_ = false;
};

// The SGR escape that takes the terminal from colour `from` to `to`; empty
// when they are the same. Bold and blink are only switched off by a reset.
std::string colourChange(std::uint8_t from, std::uint8_t to)
{
    if (from == to)
        return {};
    // Can't stay empty: the two colours differ, and the tests below cover all eight bits between
    // them. An empty list would read as a reset.
    std::string parameters;
    const auto add = [&](int v) {
        if (!parameters.empty())
            parameters += ';';
        parameters += std::to_string(v);
    };
    // A reset also loses the colours, so `from` becomes the blank colour and the tests below set
    // again what differs from it. From 0x1F to 0x17 gives 0;44: the blue background is sent anew
    // although it hasn't changed.
    if (((from & 0x08) && !(to & 0x08)) || ((from & 0x80) && !(to & 0x80))) {
        add(0);
        from = kBlankColour;
    }
    if ((to & 0x08) && !(from & 0x08))
        add(1);
    if ((to & 0x80) && !(from & 0x80))
        add(5);
    // From 0x07 to 0x1E the result is 1;33;44: bold for the bright bit, 33 for the low bits 6, 44
    // for the background 1.
    if ((to & 7) != (from & 7))
        add(30 + sgrColour(to & 7));
    if ((to & 0x70) != (from & 0x70))
        add(40 + sgrColour((to >> 4) & 7));
    return "\x1b[" + parameters + "m";
}

}  // namespace

// ---- SAUCE --------------------------------------------------------------------------

SauceSplit splitSauce(ByteSpan file)
{
    // Without a record the whole file is data, and the end-of-file mark, if there is one, stays in
    // it.
    SauceSplit split{file, std::nullopt};
    if (!endsLikeSauce(file))
        return split;
    const ByteSpan record = file.subspan(file.size() - kSauceBytes);
    SauceRecord r;
    // The text fields come back at their full width with their padding, so sauceTrailer writes
    // them again unchanged. The size stored at offset 90 isn't read; the data's end is worked out
    // from the file itself.
    r.title = fieldAt(record, 7, 35);
    r.author = fieldAt(record, 42, 20);
    r.group = fieldAt(record, 62, 20);
    r.date = fieldAt(record, 82, 8);
    r.dataType = record[94];
    r.fileType = record[95];
    for (std::size_t i = 0; i < 4; ++i)
        r.info[i] = le16(record, 96 + 2 * i);
    r.flags = record[105];
    r.font = fieldAt(record, 106, 22);
    // The font name is padded with zero bytes, so it ends at the first of them.
    r.font.resize(std::strlen(r.font.c_str()));
    std::size_t end = file.size() - kSauceBytes;
    // The comment block, when the record counts one and it is there.
    const std::size_t comments = 5 + 64u * record[104];
    if (record[104] > 0 && end >= comments && std::memcmp(file.data() + end - comments, "COMNT", 5) == 0)
        end -= comments;
    // One mark is taken off, the one that sauceTrailer puts in front; an earlier one is left as
    // data.
    if (end > 0 && file[end - 1] == kEndOfFileMark)
        --end;
    split.data = file.first(end);
    split.sauce = std::move(r);
    return split;
}

// The field order and widths must match the offsets in splitSauce. `dataSize` is the size before
// this trailer is added.
Bytes sauceTrailer(const SauceRecord& record, std::size_t dataSize)
{
    Bytes out{kEndOfFileMark};
    putField(out, "SAUCE00", 7);
    putField(out, record.title, 35);
    putField(out, record.author, 20);
    putField(out, record.group, 20);
    putField(out, record.date, 8);
    // The field has 32 bits, so a larger size is stored as the greatest value instead of wrapping
    // round.
    putLe32(out, static_cast<std::uint32_t>(std::min<std::size_t>(dataSize, 0xFFFFFFFFu)));
    out.push_back(record.dataType);
    out.push_back(record.fileType);
    for (std::uint16_t v : record.info)
        putLe16(out, v);
    // The record type here carries no comment lines, so those of a file that was read are not
    // written back.
    out.push_back(0);  // no comment lines
    out.push_back(record.flags);
    putField(out, record.font, 22, '\0');
    return out;
}

int sauceColumns(const SauceRecord& record)
{
    switch (record.dataType) {
    case kSauceCharacter:
    case kSauceXBin: return record.info[0];
    // A binary text keeps half its width in the file type byte: 40 means 80 columns. Widths are
    // thus even and at most 510.
    case kSauceBinaryText: return 2 * record.fileType;
    default: return 0;
    }
}

std::string sauceText(std::string_view utf8)
{
    const TextCodes& cp437 = *textCodesNamed("cga");
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t before = at;
        const char32_t c = decodeUtf8(utf8, at);
        // Moves `at` past the character it decodes; the test below steps over a byte where it
        // didn't, or the loop would stay on it.
        if (at == before)
            ++at;  // a malformed byte
        const int code = c == 0 ? -1 : codeForCharacter(cp437, c);
        // What the code page lacks, and codes that are controls, become a question mark, so each
        // step gives exactly one byte.
        out += code >= 0x20 && code != 0x7F ? static_cast<char>(code) : '?';
    }
    return out;
}

// Year, month and day in UTC, the 8 characters of the record's date field. SOURCE_DATE_EPOCH lets
// a build give the same bytes on another day: 86400 yields 19700102.
std::string sauceDate()
{
    std::time_t now = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        char* end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        // A value with other characters after the number, or a negative one, is ignored and the
        // current time stands.
        if (*end == '\0' && seconds >= 0)
            now = static_cast<std::time_t>(seconds);
    }
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d", (utc.tm_year + 1900) % 10000, utc.tm_mon + 1, utc.tm_mday);
    return text;
}

// ---- XBin ---------------------------------------------------------------------------

ScreenRead readXBin(ByteSpan bytes)
{
    if (bytes.size() < sizeof kXBinMagic || std::memcmp(bytes.data(), kXBinMagic, sizeof kXBinMagic) != 0)
        throw ConvertError("not an XBin file");
    if (bytes.size() < kXBinHeaderBytes)
        throw ConvertError("truncated XBin header");
    const int columns = le16(bytes, 5), rows = le16(bytes, 7);
    const int fontHeight = bytes[9];
    const std::uint8_t flags = bytes[10];
    // Has to come before blankScreen: the header's 16-bit sizes could otherwise ask for over four
    // thousand million cells.
    checkScreenSize(columns, rows);
    if (flags & kXBin512Characters)
        throw ConvertError("XBin of 512 characters, a charset holds 256");
    // The height matters just when the file brings its own font; without one the built-in glyphs
    // are used, whatever this byte says.
    if ((flags & kXBinFont) && fontHeight != 8)
        throw ConvertError("glyphs are 8x" + std::to_string(fontHeight) + ", only 8x8 can be converted");
    // Walks over the optional parts in the order they are stored: palette, font, cells. It doesn't
    // pass the end, as each part's size is checked before it is added.
    std::size_t at = kXBinHeaderBytes;
    if (flags & kXBinPalette) {
        if (bytes.size() - at < kXBinPaletteBytes)
            throw ConvertError("truncated XBin palette");
        // The palette is stepped over, not applied: the attributes keep their meaning as the PC's
        // standard colours.
        at += kXBinPaletteBytes;
    }
    ScreenRead read;
    read.screen = blankScreen(columns, rows);
    if (flags & kXBinFont) {
        if (bytes.size() - at < read.screen.charset.size())
            throw ConvertError("truncated XBin font");
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), read.screen.charset.size(), read.screen.charset.begin());
        at += read.screen.charset.size();
        read.hasCharset = true;
    }
    Screen& screen = read.screen;
    if (flags & kXBinCompressed) {
        readXBinRuns(bytes, at, screen);
    } else {
        const std::size_t cells = screen.codes.size();
        // The header gives the number of cells, so more bytes than needed are accepted, and a
        // SAUCE record after them needn't be split off first.
        if (bytes.size() - at < 2 * cells)
            throw ConvertError("truncated XBin cells: " + std::to_string((bytes.size() - at) / 2) + " of " +
                               std::to_string(cells));
        for (std::size_t i = 0; i < cells; ++i) {
            screen.codes[i] = bytes[at + 2 * i];
            screen.colours[i] = bytes[at + 2 * i + 1];
        }
    }
    return read;
}

Bytes writeXBin(const Screen& screen, const PcScreenWriting& writing)
{
    checkCells(screen);
    // The header and the record hold each size in 16 bits; a larger one would be cut without
    // notice.
    if (screen.columns > 0xFFFF || screen.rows > 0xFFFF)
        throw ConvertError("an XBin screen is at most 65535x65535 cells");
    Bytes out(std::begin(kXBinMagic), std::end(kXBinMagic));
    putLe16(out, static_cast<unsigned>(screen.columns));
    putLe16(out, static_cast<unsigned>(screen.rows));
    out.push_back(8);
    // The font is written each time, so the glyphs travel with the screen. The cells follow
    // uncompressed, as the compression flag stays off.
    out.push_back(kXBinFont | (writing.palette ? kXBinPalette : 0));
    if (writing.palette) {
        // The VGA's palette registers take six bits a channel.
        for (const Rgb& colour : cellPalette(CellColourModel::Pc)) {
            // Dropping the two low bits takes 0 to 255 down to 0 to 63.
            out.push_back(static_cast<std::uint8_t>(colour.r >> 2));
            out.push_back(static_cast<std::uint8_t>(colour.g >> 2));
            out.push_back(static_cast<std::uint8_t>(colour.b >> 2));
        }
    }
    // The font must follow the palette and come before the cells; readXBin finds the parts by that
    // order alone.
    out.insert(out.end(), screen.charset.begin(), screen.charset.end());
    for (std::size_t i = 0; i < screen.codes.size(); ++i) {
        out.push_back(screen.codes[i]);
        out.push_back(screen.colours[i]);
    }
    return withSauce(std::move(out), writing, kSauceXBin, 0,
                     {static_cast<std::uint16_t>(screen.columns), static_cast<std::uint16_t>(screen.rows), 0, 0}, 0);
}

// ---- BIN ----------------------------------------------------------------------------

ScreenRead readPcBin(ByteSpan bytes)
{
    // The record has to go first: its bytes would otherwise count as cells and upset the row
    // arithmetic below.
    const SauceSplit split = splitSauce(bytes);
    const int columns = columnsOf(split.sauce);
    const std::size_t rowBytes = 2u * static_cast<std::size_t>(columns);
    // Zero bytes would pass the test for whole rows, so an empty file is refused separately.
    if (split.data.empty())
        throw ConvertError("BIN file holds no cells");
    if (split.data.size() % rowBytes != 0)
        throw ConvertError(std::to_string(split.data.size()) + " bytes, not whole rows of " + std::to_string(columns) +
                           " cells (" + std::to_string(rowBytes) + " bytes each)");
    // At 80 columns a row takes 160 bytes, so 4000 bytes make 25 rows. The limit is tested before
    // the number is narrowed to int.
    const std::size_t rows = split.data.size() / rowBytes;
    if (rows > static_cast<std::size_t>(kMaxMapHeight))
        throw ConvertError(std::to_string(rows) + " rows, a map holds at most " + std::to_string(kMaxMapHeight));
    ScreenRead read;
    read.screen = blankScreen(columns, static_cast<int>(rows));
    for (std::size_t i = 0; i < read.screen.codes.size(); ++i) {
        read.screen.codes[i] = split.data[2 * i];
        read.screen.colours[i] = split.data[2 * i + 1];
    }
    return read;
}

Bytes writePcBin(const Screen& screen, const PcScreenWriting& writing)
{
    checkCells(screen);
    if (screen.columns > kBinColumns)
        throw ConvertError("a BIN row holds " + std::to_string(kBinColumns) + " cells, not " + std::to_string(screen.columns));
    Bytes out;
    out.reserve(2u * kBinColumns * static_cast<std::size_t>(screen.rows));
    // Rows are padded to 80 cells with blanks, so a reader that finds no SAUCE record still splits
    // them in the right places.
    for (int y = 0; y < screen.rows; ++y)
        for (int x = 0; x < kBinColumns; ++x) {
            // In the padding this index points into the next row or past the end, so it is used
            // just where x is within the screen.
            const std::size_t cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.columns) + static_cast<std::size_t>(x);
            out.push_back(x < screen.columns ? screen.codes[cell] : kBlankCode);
            out.push_back(x < screen.columns ? screen.colours[cell] : kBlankColour);
        }
    // The width goes into the file type byte as 40, which sauceColumns doubles again. The info
    // fields stay 0, as they aren't where this type keeps its width.
    return withSauce(std::move(out), writing, kSauceBinaryText, kBinColumns / 2, {}, kSauceEightPixelFont);
}

// ---- ANSI ---------------------------------------------------------------------------

ScreenRead readAnsi(ByteSpan bytes)
{
    const SauceSplit split = splitSauce(bytes);
    AnsiTerminal terminal(columnsOf(split.sauce));
    terminal.run(split.data);
    ScreenRead read;
    read.screen = terminal.finish();
    return read;
}

Bytes writeAnsi(const Screen& screen, const PcScreenWriting& writing)
{
    checkCells(screen);
    if (screen.columns > kBinColumns)
        throw ConvertError("an ANSI screen is at most " + std::to_string(kBinColumns) + " columns wide, not " +
                           std::to_string(screen.columns));
    // Starts with a reset so that the terminal really is in the colour that `colour` claims,
    // whatever was shown before.
    std::string text = "\x1b[0m";
    std::uint8_t colour = kBlankColour;
    // A narrower row goes back to its start and down a line: a reader that
    // wraps at the screen's width (its SAUCE record's) and one that wraps at
    // 80 both find the next row there, where a CR LF would leave a blank
    // row in the first.
    const bool lineEnds = screen.columns < kBinColumns;
    for (int y = 0; y < screen.rows; ++y) {
        // Marks the start of the row for the ESC[u after its last cell.
        if (lineEnds)
            text += "\x1b[s";
        for (int x = 0; x < screen.columns; ++x) {
            const std::size_t cell = static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.columns) + static_cast<std::size_t>(x);
            const std::uint8_t code = screen.codes[cell];
            if (isAnsiControl(code))
                throw ConvertError(cellText(x, y) + " holds code " + std::to_string(code) +
                                   ", which an ANSI file takes as a control (a BIN or XBin file keeps it)");
            // The change goes out before the character it applies to, and just where the colour
            // differs from the cell before; runs of one colour cost a byte a cell.
            text += colourChange(colour, screen.colours[cell]);
            colour = screen.colours[cell];
            text += static_cast<char>(code);
        }
        if (lineEnds) {
            // A terminal fills the line a line feed scrolls in with the colour in force.
            text += colourChange(colour, kBlankColour);
            colour = kBlankColour;
            // With 40 columns, a reader that wraps at 40 is already on the next row; ESC[u takes
            // it back to the row's start, and CR LF moves it down once. One that wraps at 80 comes
            // from column 40 of the same row and lands in the same place.
            text += "\x1b[u\r\n";
        }
    }
    text += "\x1b[0m";
    Bytes out(text.begin(), text.end());
    // The record carries the screen's width, which readAnsi uses to wrap in the right column. It
    // is added when the caller gave a record or the text happens to end like one.
    return withSauce(std::move(out), writing, kSauceCharacter, kSauceAnsiFile,
                     {static_cast<std::uint16_t>(screen.columns), static_cast<std::uint16_t>(screen.rows), 0, 0},
                     kSauceEightPixelFont);
}

}  // namespace tilvero::convert
