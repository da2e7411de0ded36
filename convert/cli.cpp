/*
 * Runs the command-line converter: runConverter has parse turn the arguments into one CommandLine,
 * picks a route for it and turns the outcome into an exit status. With --compact the route is
 * runCompact; otherwise run asks screenRoute first and importsPicture second, and what neither
 * claims is a plain charset, map or text conversion. A route checks its options, reads its inputs
 * and builds its output bytes in memory before it calls writeOutputs, so a refused conversion
 * leaves no file half written. Mistakes in the command line travel as UsageError (status 2), bad
 * input and failed writes as FileError (status 1).
 */
#include "convert/cli.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/picture_cells.h"
#include "convert/screen_formats.h"
#include "convert/text_map.h"
#include "core/charset_compact.h"
#include "core/coloured_import.h"
#include "core/picture_import.h"
#include "files/file_io.h"
#include "files/presets.h"

#ifndef TILVERO_VERSION
// A build that defines TILVERO_VERSION itself keeps its value; this fallback lets the source
// compile without one.
#define TILVERO_VERSION "0"
#endif

namespace tilvero::convert {

namespace {

constexpr const char* kProgram = "tilvero-convert";
// The map size without --size. runScreen replaces it with the size of the screen file written
// where that format has a fixed one, so these numbers hold for plain maps and for formats of free
// size.
constexpr int kMapSizeDefaultColumns = 40;
constexpr int kMapSizeDefaultRows = 24;

// A mistake in the command line: the message, then the pointer to --help.
struct UsageError {
    std::string message;
};

// Bad input or a failed write, named after its file.
struct FileError {
    // Printed as it stands in front of the message. displayName and displayOutput exist to turn
    // "-" into words before it lands here.
    std::string file;
    std::string message;
};


// The screen formats as the table has them, and what the screen options mean.
std::string screenHelp()
{
    std::string text = "Screens (a code and a colour a cell, as the machines keep them):\n";
    for (const ScreenFormat& f : screenFormats()) {
        std::string extensions;
        // The table's list of extensions can hold empty entries, which are skipped, so a format
        // with fewer extensions adds no stray spaces to its line.
        for (std::string_view e : f.extensions)
            if (!e.empty())
                extensions += std::string(e) + " ";
        std::string line = "  " + std::string(f.name);
        // Pads to column 9, or adds one space when the name already reaches it. "  scr" has 5
        // characters and is filled up to 9; a name of seven letters makes 9 with its indent, so
        // the line becomes 10 long and the words still stay apart. Column 33 below works the same
        // way after the extensions.
        line.resize(std::max<std::size_t>(line.size() + 1, 9), ' ');
        line += extensions;
        line.resize(std::max<std::size_t>(line.size() + 1, 33), ' ');
        line += std::string(cellColourModelTitle(f.model)) + " " + std::string(f.what);
        // A column count of 0 marks a format without a fixed size, so its line names none.
        // runScreen reads the same 0 as leave to take the map's own size.
        if (f.columns)
            line += ", " + std::to_string(f.columns) + "x" + std::to_string(f.rows) + " cells";
        // A null read or write function is what makes a format one-way. The same two pointers
        // decide what runScreen refuses and what formatOption lists, so the help cannot disagree
        // with them.
        line += !f.read ? " (write only)" : !f.write ? " (read only)" : "";
        text += line + "\n";
    }
    text +=
        "A map and its colours convert to a screen file or a picture in the\n"
        "machine's colours; a screen file converts to another, to a picture, or to\n"
        "a map with its glyphs and colours beside it. The cells of a bitmap screen\n"
        "(scr, tap) become glyphs as a picture's do (--fit, --match, --glyphs,\n"
        "--first); a tape's own charset is kept where it draws every cell. A\n"
        "picture (PNG, BMP, GIF) with --machine, or to a screen file, is a screen in\n"
        "that machine's colours: each colour the nearest of the machine's, each\n"
        "cell two of them (the C64's multicolour cells $D021, $D022, $D023 and one),\n"
        "a cell of more refused but with --fit or --match, which give it the\n"
        "colours of least error (a picture to .prg is a screen with --machine c64).\n"
        "      --cell-colours F    the map's colours, one byte a cell, row by row (.col):\n"
        "                          read beside a map in, written beside a map out\n"
        "                          (.col, C or assembler); --cell-colors as well\n"
        "      --machine NAME      whose colours a map has, by the names of the presets\n"
        "                          (c64, zx, cga, cp866), and the built-in charset that\n"
        "                          draws it without --font; a screen file names its own\n"
        "      --charset F         screen to map: write its glyphs to F\n"
        "      --font F            map, or a screen of codes without a charset: its glyphs\n"
        "      --mode c64mc        C64: multicolour cells where the colour is 8 to 15,\n"
        "                          with --colors C0,C1,C2,C3 for $D021, $D022, $D023\n"
        "      --colors C          C64 in hi-res: $D021 (a picture's: the most common\n"
        "                          that shows every cell)\n"
        "      --palette-tolerance N\n"
        "                          a picture's colour at most N from the machine's\n"
        "                          (RGB distance, " +
        std::to_string(kDefaultPaletteTolerance) +
        "; 0: exact colours only)\n"
        "      --sauce             screen file out: add a SAUCE record where it takes one\n"
        "\n";
    return text;
}

// Builds the two variable parts, the screen formats and the preset list, and prints them inside
// one long format string. They go in through %s, so a percent sign in them would print as it is,
// while one in the long text itself has to be doubled, as in "50%%".
void printHelp()
{
    // What each built-in charset is, for the help text.
    static constexpr std::pair<std::string_view, std::string_view> kMachines[] = {
        {"cga", "IBM PC CGA, code page 437"},
        {"c64", "Commodore 64, upper case and graphics, screen codes"},
        {"atari", "Atari XL, internal order, with its inverse half"},
        {"cp866", "IBM PC 866 (Cyrillic): code page 866 but for 240-253"},
        {"zx", "ZX Spectrum, 144 glyphs with its block graphics"},
        {"zx80", "ZX80, with its inverse half"},
        {"microsha", "Microsha (USSR), with its inverse half"},
        {"ace", "Jupiter Ace, with its inverse half"},
    };
    std::string presets;
    for (const CharsetPreset& p : charsetPresets()) {
        // Stays empty for a preset that kMachines does not describe; the preset is then still
        // listed, by its name alone. A new preset therefore shows up in the help at once and gets
        // its description when a row is added above.
        std::string_view what;
        for (const auto& [name, machine] : kMachines)
            if (name == p.name)
                what = machine;
        // The count of spaces is an unsigned subtraction, so a preset's name may have at most ten
        // characters: "c64" gets 7 spaces and "microsha" 2, but eleven letters would wrap round to
        // a huge count.
        presets += "  " + std::string(p.name) + std::string(10 - p.name.size(), ' ') + std::string(what) + "\n";
    }
    // This one is made by writeHexCharset and not taken from the preset table, so the loop above
    // cannot list it. parse and run treat its name as a special case for the same reason.
    presets += "  hex       the code of every glyph in hexadecimal digits\n";
    // The arguments must follow the order of the conversions: six program names for the usage
    // lines, the largest scale for the one %d, the screen help, the presets, then five program
    // names for the examples. Adding an example or a usage line means adding an argument at the
    // matching place.
    std::printf(
        "Usage: %s [OPTION]... INPUT OUTPUT\n"
        "  or:  %s [OPTION]... --preset NAME OUTPUT\n"
        "  or:  %s [OPTION]... PICTURE OUTPUT.map --charset CHARSET\n"
        "  or:  %s [OPTION]... PICTURE OUTPUT.map --match FONT\n"
        "  or:  %s [OPTION]... MAP --cell-colours COLOURS --machine NAME SCREEN\n"
        "  or:  %s [OPTION]... PICTURE SCREEN\n"
        "Convert an 8x8 charset or a character map between file formats, or a\n"
        "drawn screen (PNG, BMP, GIF) into a charset and the map of glyph codes\n"
        "that rebuilds it, or a screen of a code and a colour a cell between a\n"
        "map, a picture and the machines' own screen files.\n"
        "The formats follow from the file names' extensions; '-' is standard input\n"
        "or output, which needs --from or --to.\n"
        "\n"
        "Formats (read and write unless noted):\n"
        "  raw    .fnt .bin .rom .chr    raw glyph bytes, 8 a glyph\n"
        "  prg    .prg .64c              C64 program file: load address, then the bytes\n"
        "  psf    .psf .psfu .psf.gz     Linux console font, 8x8 glyphs\n"
        "  bdf    .bdf                   X11 bitmap font, 8x8 cells\n"
        "  png    .png                   16x16 sheet of glyphs\n"
        "  bmp    .bmp                   16x16 sheet of glyphs\n"
        "  gif    .gif                   16x16 sheet of glyphs (read only)\n"
        "  c      .h .c                  C array (write only)\n"
        "  asm    .s .asm .inc           assembler data (write only; needs --asm)\n"
        "  map    .map                   character map, one glyph code a cell\n"
        "  text   .txt                   character map as UTF-8 text, one line a row\n"
        "                                (needs --codes)\n"
        "\n"
        "Options:\n"
        "      --from FORMAT       read INPUT as FORMAT\n"
        "      --to FORMAT         write OUTPUT as FORMAT\n"
        "      --preset NAME       start from a built-in charset instead of INPUT\n"
        "      --at N              raw and PRG input: place the bytes from glyph N (0)\n"
        "      --glyphs N          raw, PRG, C, assembler output: 96, 128 or 256 glyphs\n"
        "                          (to the end of the charset)\n"
        "      --first N           ... starting at glyph N (0)\n"
        "      --load-address A    PRG output: load address, $hex, 0xhex or decimal ($3000)\n"
        "      --psf 1|2           PSF output: version (2)\n"
        "      --unicode-table F   PSF output: add the Unicode table of file F, in the text\n"
        "                          form psfxtable reads and writes\n"
        "      --colors BG,FG      picture colours as #RRGGBB; on input, the two colours\n"
        "                          the picture must use (default: the two it uses)\n"
        "      --mode MODE         pictures as the machine shows the bytes: hires (one\n"
        "                          pixel a bit), c64mc (C64 multicolour), antic4 or\n"
        "                          antic5 (Atari; antic5 maps twice as high): a pixel\n"
        "                          two wide a bit pair, 00 01 10 11 in colours C0..C3\n"
        "      --colors C0,C1,C2,C3\n"
        "                          with a four-colour --mode: 00 01 10 11 (antic4/5:\n"
        "                          a fifth, COLPF3, for pair 11 of map codes 128-255,\n"
        "                          else its colour at power-on); default: the\n"
        "                          machine's colours at power-on; no colour twice\n"
        "      --scale N           picture pixels per glyph pixel, 1 to %d (write: 2)\n"
        "      --name NAME         C or assembler label, BDF family (from OUTPUT's name)\n"
        "      --asm DIALECT       ca65 (.byte), acme (!byte) or z80 (defb: pasmo, z80asm)\n"
        "      --size WxH          map size, up to 80x50 (40x24)\n"
        "      --font F            map to picture: the charset to draw it with\n"
        "      --grid              map to picture: dot each cell's top and left edge\n"
        "      --codes MACHINE     text to map and back: the machine's character codes,\n"
        "                          by the names of the presets (cp866 follows the\n"
        "                          built-in IBM PC 866 set, whose 240-253 differ from\n"
        "                          code page 866)\n"
        "      --clip              text to map: cut lines and rows the map has no room for\n"
        "      --replace X         text to map: the code X (0 to 255) for a character the\n"
        "                          machine lacks; map to text: the character X for a\n"
        "                          code that shows none\n"
        "      --force             allow OUTPUT to be the INPUT file\n"
        "      --help              display this help and exit\n"
        "      --version           output version information and exit\n"
        "\n"
        "Picture to map (the map row by row, as wide as the picture in cells):\n"
        "      --charset F         write the glyphs to F, in any charset format\n"
        "      --fit               merge near-duplicate cells to fit the glyphs\n"
        "      --glyphs N          at most N glyphs, 1 to 256 (256 minus --first;\n"
        "                          antic4 and antic5 128 minus --first)\n"
        "      --first N           the first glyph's code (0)\n"
        "      --match FONT        draw the picture with FONT's glyphs, nearest first\n"
        "      --inverse           with --match: codes 128-255 are the inverses of 0-127\n"
        "      --threshold         two colours by luminance: 50%% or more is set\n"
        "      --verbose           one line on standard error: cells, glyphs, error\n"
        "\n"
        "Compact a charset and its map (--compact FONT MAP OUT.FONT OUT.map):\n"
        "      --compact           drop the glyphs identical to another and those the\n"
        "                          map never shows, pack the rest from code 0 in order\n"
        "                          of first use and renumber the map (--size); both\n"
        "                          outputs are written together or not at all\n"
        "      --keep FIRST-LAST   leave glyphs FIRST to LAST where they are (0-63: text)\n"
        "      --sort-by-use       the most used glyph first\n"
        "      --mode antic4       (or antic5) codes keep bit 7, glyphs 0-127 compacted\n"
        "      --verbose           one line on standard error: what was removed\n"
        "\n"
        "%s"
        "Presets:\n%s"
        "\n"
        "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
        "2 for a mistake in the command line.\n"
        "\n"
        "Examples:\n"
        "  %s --preset c64 c64.s --asm ca65\n"
        "  %s /usr/share/consolefonts/Lat15-VGA8.psf.gz lat15.fnt\n"
        "  %s screen.map --size 40x25 --font c64.fnt screen.png\n"
        "  %s title.map --font title.fnt --cell-colours title.col title.tap\n"
        "  %s t.png t.map --charset t.fnt --cell-colours t.col --machine zx\n",
        kProgram, kProgram, kProgram, kProgram, kProgram, kProgram, kMaxScale, screenHelp().c_str(), presets.c_str(), kProgram,
        kProgram, kProgram, kProgram, kProgram);
}

void printVersion()
{
    std::printf("%s (tilvero) %s\n", kProgram, TILVERO_VERSION);
}

// Takes the whole text or nothing: std::from_chars must stop exactly at the end, so "12x", an
// empty text, a leading space and a plus sign are refused, and a number too large for an int comes
// back as an error instead of a wrapped value. Both bounds are allowed values. The option is named
// without its dashes, which the message adds.
int integerOption(const char* option, const char* text, int low, int high)
{
    int value = 0;
    const std::string_view t(text);
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size() || value < low || value > high)
        throw UsageError{std::string("--") + option + " takes a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + text + "'"};
    return value;
}

// The prefix picks the base and is cut off before the digits are read: "$3000" and "0x3000" both
// give 12288, while "3000" is decimal 3000.
std::uint16_t loadAddressOption(std::string_view text)
{
    int base = 10;
    std::string_view digits = text;
    if (digits.starts_with("$")) {
        digits.remove_prefix(1);
        base = 16;
    } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // A prefix with nothing after it leaves no digits and is refused. Reading into an unsigned
    // value also refuses a minus sign, and the comparison with 0xFFFF comes before the cast, so
    // 65536 is an error and does not become 0.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value > 0xFFFF)
        throw UsageError{"--load-address takes an address from 0 to $FFFF, not '" + std::string(text) + "'"};
    return static_cast<std::uint16_t>(value);
}

// A colour that --colors names twice: a picture in it could not be read, and
// a picture written in it could not be read back.
void refuseRepeatedColours(const std::vector<Rgb>& colours, std::string_view text, bool fifthTaken)
{
    // Compares each colour with those before it, so i is the earlier place and j the later. For
    // two colours that is one comparison, for five it is ten.
    for (std::size_t j = 1; j < colours.size(); ++j)
        for (std::size_t i = 0; i < j; ++i) {
            if (colours[i] != colours[j])
                continue;
            // Room for exactly "#", six hexadecimal digits and the closing zero.
            char hex[8];
            std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colours[i].r, colours[i].g, colours[i].b);
            // Place 4 was filled in from the power-on colours and was not typed, so calling it
            // named twice would puzzle the user. The message says which typed colour it meets and
            // asks for a fifth.
            if (fifthTaken && j == 4)
                throw UsageError{"--colors '" + std::string(text) + "' has C" + std::to_string(i) + " " + hex +
                                 ", the colour COLPF3 has at power-on: name a fifth colour"};
            throw UsageError{"--colors '" + std::string(text) + "' names " + hex + " twice: each colour stands for one " +
                             (colours.size() == 2 ? "bit" : "pair of bits")};
        }
}

// A four-colour mode's --colors: four colours, or five where the mode has
// colour 4 (the Atari's COLPF3); with four, colour 4 is the one it has at
// power-on.
ViewColours fourColoursOption(CharView view, std::string_view text)
{
    const CharViewInfo& info = charViewInfo(view);
    std::vector<Rgb> colours;
    bool ok = true;
    // Takes one piece between commas per round and stops at the first that is no colour or after
    // the last piece. After a comma at the very end `from` equals the text's length, where substr
    // gives an empty piece and does not throw, so that piece is judged by parseColour like the
    // others.
    for (std::size_t from = 0; ok;) {
        const std::size_t comma = text.find(',', from);
        const auto c = parseColour(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
        ok = c.has_value();
        if (ok)
            colours.push_back(*c);
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    // Five colours pass only for a view whose high codes show a colour of their own. For the other
    // four-colour modes a fifth would have no pair of bits to stand for.
    if (!ok || (colours.size() != 4 && !(colours.size() == 5 && info.colour4ForHighCodes)))
        throw UsageError{"--colors takes " + std::string(info.colour4ForHighCodes ? "four or five" : "four") +
                         " colours C0,C1,C2,C3 as #RRGGBB with --mode " + std::string(info.name) + ", not '" +
                         std::string(text) + "'"};
    const bool fifthTaken = info.colour4ForHighCodes && colours.size() == 4;
    // The missing colour has to be added before the check for repeats, because a typed colour may
    // equal it.
    if (fifthTaken)
        colours.push_back(startColours(view).colour[4]);
    refuseRepeatedColours(colours, text, fifthTaken);
    ViewColours out;
    out.view = view;
    // The view has more slots than a mode without colour 4 has names, so the last name fills the
    // rest: with four colours, slot 4 takes min(4, 3) = 3, the same as C3.
    for (std::size_t i = 0; i < out.colour.size(); ++i)
        out.colour[i] = colours[std::min(i, colours.size() - 1)];
    return out;
}

// Without a comma there is no foreground and the text is refused, even when it is a valid single
// colour. run relies on that: it calls this with a lone colour just to get the message.
GlyphColours coloursOption(std::string_view text)
{
    const std::size_t comma = text.find(',');
    const auto bg = parseColour(text.substr(0, comma));
    const auto fg = comma == std::string_view::npos ? std::nullopt : parseColour(text.substr(comma + 1));
    if (!bg || !fg)
        throw UsageError{"--colors takes two colours BG,FG as #RRGGBB, not '" + std::string(text) + "'"};
    refuseRepeatedColours({*bg, *fg}, text, false);
    return {*bg, *fg};
}

std::pair<int, int> sizeOption(std::string_view text)
{
    // Splits at the first x of either case. Both numbers have to end exactly where their part
    // ends, so "40x25x" fails on the second and "x25" on the empty first one.
    const std::size_t x = text.find_first_of("xX");
    int w = 0, h = 0;
    bool ok = x != std::string_view::npos;
    if (ok) {
        const auto a = std::from_chars(text.data(), text.data() + x, w);
        const auto b = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
        ok = a.ec == std::errc() && a.ptr == text.data() + x && b.ec == std::errc() &&
             b.ptr == text.data() + text.size() && w >= 1 && w <= 80 && h >= 1 && h <= 50;
    }
    if (!ok)
        throw UsageError{"--size takes WxH up to 80x50, such as 40x25, not '" + std::string(text) + "'"};
    return {w, h};
}

// --keep FIRST-LAST: glyph codes, both included.
GlyphSpan keptRangeOption(std::string_view text)
{
    // The first dash is the separator. A leading one leaves nothing before it and is refused by
    // dash > 0. In "0--5" the second number reads as -5, which fails the test that FIRST is at
    // most LAST. "0-63" gives the span 0 to 63, which is 64 glyphs.
    const std::size_t dash = text.find('-');
    int first = 0, last = 0;
    bool ok = dash != std::string_view::npos;
    if (ok) {
        const auto a = std::from_chars(text.data(), text.data() + dash, first);
        const auto b = std::from_chars(text.data() + dash + 1, text.data() + text.size(), last);
        ok = dash > 0 && a.ec == std::errc() && a.ptr == text.data() + dash && b.ec == std::errc() &&
             b.ptr == text.data() + text.size() && first >= 0 && first <= last && last <= 255;
    }
    if (!ok)
        throw UsageError{"--keep takes FIRST-LAST, codes from 0 to 255 such as 0-63, not '" + std::string(text) + "'"};
    return {first, last};
}

// --glyphs of a font output: what a raw, PRG, C or assembler file holds.
int fontOutputGlyphs(const char* text)
{
    // The range check alone would let 100 through, so the three sizes are tested after it. A
    // number below 96 is refused by the first message, one in between by the second.
    const int n = integerOption("glyphs", text, 96, 256);
    if (n != 96 && n != 128 && n != 256)
        throw UsageError{std::string("--glyphs takes 96, 128 or 256, not '") + text + "'"};
    return n;
}

// --replace for text to map: a code, decimal, $hex or 0xhex.
int replacementCode(std::string_view text)
{
    // The same spelling as a load address, so "$20", "0x20" and "32" all mean code 32.
    int base = 10;
    std::string_view digits = text;
    if (digits.starts_with("$"))
        digits.remove_prefix(1), base = 16;
    else if (digits.starts_with("0x") || digits.starts_with("0X"))
        digits.remove_prefix(2), base = 16;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // A map cell is one byte, so 255 is the largest code that fits. An empty rest after a prefix
    // and a sign in front of the digits are refused here too.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value > 255)
        throw UsageError{"--replace takes a code from 0 to 255 for text to map, not '" + std::string(text) + "'"};
    return static_cast<int>(value);
}

// --replace for map to text: one character.
char32_t replacementCharacter(std::string_view text)
{
    std::size_t pos = 0;
    const char32_t c = decodeUtf8(text, pos);
    // decodeUtf8 moves pos past what it decoded. Anything left after that means more than one
    // character was given, and a result of 0 counts as no character.
    if (!c || pos != text.size())
        throw UsageError{"--replace takes one character for map to text, not '" + std::string(text) + "'"};
    return c;
}

// --from and --to: a charset or map format, or a screen format of the table.
void formatOption(const char* option, const char* text, std::optional<Format>& format, const ScreenFormat*& screen)
{
    // Both results are cleared first, so when the option is repeated the last one counts as a
    // whole: at most one of format and screen is set afterwards, which screenRoute depends on when
    // it chooses between them.
    format.reset();
    screen = nullptr;
    // Charset and map formats are tried first, so a name found in both tables means the charset
    // format, also when it was typed with a screen in mind.
    if ((format = formatNamed(text)))
        return;
    if ((screen = screenFormatNamed(text)))
        return;
    // The formats that can be read, or written: what the manual lists.
    const bool reading = std::string_view(option) == "from";
    // These two lists are kept by hand and differ where a format goes one way: gif can be read but
    // not written, c and asm written but not read. The screen names beside them come from the
    // table.
    const std::string_view names = reading ? "raw, prg, psf, bdf, png, bmp, gif, map or text"
                                           : "raw, prg, psf, bdf, png, bmp, c, asm, map or text";
    std::string screens;
    for (const ScreenFormat& f : screenFormats())
        if (reading ? f.read != nullptr : f.write != nullptr)
            screens += (screens.empty() ? "" : ", ") + std::string(f.name);
    throw UsageError{std::string("--") + option + " takes " + std::string(names) + ", or a screen (" + screens +
                     "), not '" + text + "'"};
}

// A JPEG has no format of its own to be named by: one whose name says
// nothing is still told by its first bytes and refused for what it is.
void refuseJpegInput(const std::string& path)
{
    // Standard input cannot be looked at and then read again: the bytes taken here would be
    // missing from the input. The test for a regular file below keeps pipes and devices out for
    // the same reason.
    if (path == "-")
        return;
    if (probeFile(path).kind != FileProbe::Kind::Regular)
        return;
    ReadableFile file = ReadableFile::open(path);
    std::uint8_t head[3] = {};
    // A file that cannot be opened or has fewer than three bytes is passed over in silence, and
    // the caller goes on to its own message that the format cannot be told from the name.
    if (!file.isOpen() || file.read(head) != sizeof head)
        return;
    try {
        // Called for its exception alone; the type it returns is dropped. When it accepts the
        // bytes nothing happens here, since a picture under an unknown name still needs --from.
        pictureType(head, ImageType::Png);
    } catch (const ConvertError& e) {
        throw FileError{path, e.what()};
    }
}

// GIF and JPEG pictures are read, never written.
void refuseReadOnlyOutput(Format format)
{
    if (format == Format::Gif)
        throw UsageError{"GIF pictures are read, not written: write a .png or .bmp picture"};
    if (format == Format::Jpeg)
        throw UsageError{"JPEG is lossy and is not written: write a .png or .bmp picture"};
}

// For the input side: "-" means standard input here and standard output in displayOutput, so a
// message has to pick the one that fits.
std::string displayName(const std::string& path)
{
    return path == "-" ? "standard input" : path;
}

std::string displayOutput(const std::string& path)
{
    return path == "-" ? "standard output" : path;
}

// Reads into bytes from `count` on until the end or limit + 1 bytes, growing
// the buffer as the bytes come: a small file costs a small buffer whatever
// the limit, and one that grew since its size was taken is still read whole.
template <typename ReadSome>
void readGrowing(Bytes& bytes, std::size_t limit, ReadSome readSome)
{
    // Counts the bytes really read, while bytes.size() is the room there is. A caller may hand in
    // a buffer that already has a size; it is filled before any growth.
    std::size_t count = 0;
    while (true) {
        // A full buffer larger than the limit holds limit + 1 bytes, which is enough to show that
        // the input is too large, so reading stops without looking for its end.
        if (count == bytes.size()) {
            if (bytes.size() > limit)
                break;
            // Doubles the room, from at least 4096 bytes up to limit + 1. With a limit of 10000 an
            // empty buffer goes to 4096, 8192 and 10001, and the next time it is full the test
            // above ends the loop.
            bytes.resize(std::min(std::max<std::size_t>(2 * bytes.size(), 4096), limit + 1));
        }
        const std::size_t n = readSome(bytes.data() + count, bytes.size() - count);
        if (n == 0)
            break;
        count += n;
    }
    // Cuts off the room that was not filled, so that the size tells the length of the input.
    bytes.resize(count);
}

// At most limit + 1 bytes, so that a reader can tell a file too large for it.
Bytes readInput(const std::string& path, std::size_t limit)
{
    Bytes bytes;
    if (path == "-") {
        readGrowing(bytes, limit, [&](std::uint8_t* to, std::size_t room) -> std::size_t {
            // A read interrupted by a signal has failed with EINTR and brought nothing, so it is
            // simply tried again. Any other error ends the program's work on this input, and a
            // return of 0 is the end of the stream.
            while (true) {
                const ssize_t n = ::read(STDIN_FILENO, to, room);
                if (n >= 0)
                    return static_cast<std::size_t>(n);
                if (errno != EINTR)
                    throw FileError{displayName(path), std::strerror(errno)};
            }
        });
        return bytes;
    }
    // The file is probed before it is opened so that a missing file, a directory and a device each
    // get a message of their own. Standard input is the one way to read something that is not a
    // regular file.
    const FileProbe probe = probeFile(path);
    if (probe.kind == FileProbe::Kind::Missing)
        throw FileError{path, "no such file"};
    if (probe.kind == FileProbe::Kind::Directory)
        throw FileError{path, "is a directory"};
    if (probe.kind == FileProbe::Kind::Special)
        throw FileError{path, "not a regular file"};
    ReadableFile file = ReadableFile::open(path);
    if (!file.isOpen())
        throw FileError{path, "cannot be opened"};
    // One byte past the size it had, so that the end is seen in one read.
    bytes.resize(std::min(static_cast<std::size_t>(std::max<std::int64_t>(probe.size, 0)), limit) + 1);
    // Take a file of 2048 bytes and a limit at least as large: the buffer has 2049. Once the 2048
    // are read, one byte is still free, so the next read finds the end and readGrowing has no
    // reason to enlarge anything.
    readGrowing(bytes, limit, [&](std::uint8_t* to, std::size_t room) { return file.read({to, room}); });
    return bytes;
}

// The most bytes worth reading for a format; readInput may return one more, which tells the reader
// of the format that the file is too large. `at` matters to raw and PRG input alone.
std::size_t inputLimit(Format format, int at)
{
    switch (format) {
    case Format::Raw:
        // The bytes are placed from glyph `at` on, so that much of the charset is no longer free:
        // --at 96 takes 8 * 96 = 768 bytes off the limit. The range of --at, 0 to 255, keeps the
        // result above zero.
        return static_cast<std::size_t>(kCharsetBytes - 8 * at);
    case Format::Prg:
        // Two bytes more than raw input, for the load address in front of the glyphs.
        return static_cast<std::size_t>(kCharsetBytes - 8 * at + 2);
    case Format::Psf:
        return kMaxPsfBytes;
    case Format::Bdf:
        return kMaxBdfBytes;
    case Format::Png:
    case Format::Bmp:
    case Format::Gif:
    case Format::Jpeg:
        return kMaxImageFileBytes;
    case Format::Map:
        return kMaxMapFileBytes;
    case Format::Text:
        return kMaxTextBytes;
    case Format::C:
    case Format::Asm:
        break;
    }
    // C and assembler sources are output formats, so there is nothing to read. run refuses them
    // before it asks for a limit.
    return 0;
}

// Compares device and inode and not the names, so another spelling of the path, a hard link or a
// symbolic link is recognised as the same file. A file that does not exist yet matches nothing,
// not even itself, which is why checks between two outputs compare the names as well. "-" is no
// file and matches nothing either.
bool sameFile(const std::string& a, const std::string& b)
{
    if (a == "-" || b == "-")
        return false;
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// One file the converter writes: the path as given, "-" for standard output.
struct Output {
    std::string path;
    // A view of bytes that stay with the caller, who must keep them unchanged until writeOutputs
    // returns.
    ByteSpan bytes;
};

// Files are replaced atomically and together; standard output, a name of a
// descriptor (/dev/stdout with the shell's ">> log") or a device is written as
// a stream. A stream cannot be taken back, so it is written once every file
// is written and on disk, and before any takes its name: a failed file then
// leaves every stream unwritten, and a failed stream every old file as it was.
void writeOutputs(std::span<const Output> outputs)
{
    AtomicSave save;
    // Splits the outputs into two kinds that go different ways below: files pass through `save`,
    // everything for which this is true is written directly. Both loops must use the same test, or
    // an output would be written twice or not at all.
    const auto isStream = [](const std::string& path) { return path == "-" || namesStream(path); };
    for (const Output& o : outputs)
        if (!isStream(o.path) && !save.add(o.path, o.bytes))
            throw FileError{o.path, std::strerror(errno)};
    // errno still has to hold the reason when the message is made, so no other call belongs
    // between the flush and this throw.
    if (!save.flush())
        throw FileError{save.failedPath(), std::strerror(errno)};
    for (const Output& o : outputs) {
        // True when a stream failed. For "-" the descriptor is written, for another stream its
        // name is opened; for an ordinary file isStream is false, the whole condition is false and
        // the loop passes over it.
        if (o.path == "-" ? !writeToDescriptor(STDOUT_FILENO, o.bytes)
                          : isStream(o.path) && !writeToStream(o.path, o.bytes))
            throw FileError{displayOutput(o.path), std::strerror(errno)};
    }
    // Here the new files take their names. It has to be the last step: every throw above leaves
    // before it, with the old files still under their names.
    if (!save.commit())
        throw FileError{save.failedPath(), std::strerror(errno)};
}

// Lets a caller pass a braced list, from which a std::span cannot be made directly. The list's
// elements live until the call is over, so the span made of them is good for that long.
void writeOutputs(std::initializer_list<Output> outputs)
{
    writeOutputs(std::span<const Output>(outputs.begin(), outputs.size()));
}

// The base name up to its first '.', for labels and font names.
std::string stem(const std::string& path)
{
    // "fonts/Lat15.psf.gz" gives "Lat15": the directory goes first, then everything from the first
    // dot, so that a double extension disappears whole. A name that begins with a dot gives an
    // empty text.
    const std::size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base.substr(0, base.find('.'));
}

// Everything the command line says, with each option checked by itself. Whether the options go
// together depends on the route, so run, runPictureImport, runCompact and runScreen test that,
// each for its own. An optional left empty, a null pointer or an empty path means that the option
// was not given.
struct CommandLine {
    // Empty without the option; the format then comes from the file's name, at each place that
    // needs it.
    std::optional<Format> from, to;
    const ScreenFormat* fromScreen = nullptr;  // --from or --to naming a screen format
    const ScreenFormat* toScreen = nullptr;
    std::string preset, input, output;
    int at = 0;
    // What the number means depends on the route: the most glyphs an import may make (1 to 256),
    // or how many a charset file holds (96, 128 or 256). Without it the range runs from `first` to
    // the last glyph.
    std::optional<int> glyphs;
    // For a charset written it is the first glyph of the file, for an import the first code handed
    // out.
    int first = 0;
    std::uint16_t loadAddress = 0x3000;
    int psfVersion = 2;
    std::string unicodeTablePath;
    // Set for a two-colour mode alone; with a four-colour one the colours are in fourColour, so
    // the two do not occur together.
    std::optional<GlyphColours> colours;
    // One colour alone: a C64 screen's $D021, in hi-res.
    std::optional<Rgb> background;
    std::string coloursText;
    bool coloursGiven = false;
    CharView mode = CharView::HiRes;
    bool modeGiven = false;
    std::optional<ViewColours> fourColour;  // a four-colour --mode, with its colours
    // 0 means not given. It is passed on as 0 when a picture is read, while a picture written gets
    // scale 2 instead.
    int scale = 0;
    std::string name;
    std::optional<AsmDialect> dialect;
    int columns = kMapSizeDefaultColumns, rows = kMapSizeDefaultRows;
    bool sizeGiven = false;
    std::string fontPath;
    bool grid = false, force = false, help = false, version = false;
    // A picture to a map.
    std::string charsetPath, matchPath;
    // Kept as typed, since the allowed numbers depend on the input and output names, which come
    // after the options. parse turns it into `glyphs` at its end.
    const char* glyphsText = nullptr;
    bool fit = false, inverse = false, threshold = false, verbose = false;
    const TextCodes* codes = nullptr;
    bool clip = false;
    // Kept as text because its meaning follows the direction: a code from 0 to 255 for text to
    // map, one character for map to text. run decides that when both formats are known.
    std::optional<std::string> replacement;
    // --compact FONT MAP OUT.FONT OUT.map: FONT is `input`, OUT.map `output`.
    bool compact = false, sortByUse = false;
    std::optional<GlyphSpan> keep;
    std::string compactMap, compactFontOut;
    // Screens: the colour a cell beside a map, whose machine, SAUCE.
    std::string cellColoursPath;
    const TextCodes* machine = nullptr;
    bool sauce = false;
    // A picture in a machine's colours: how far a colour may be from its entry.
    std::optional<int> paletteTolerance;
};

enum OptionId {
    // The numbers start above the range of a char, so that no option can be mistaken for the ':'
    // and '?' that getopt_long returns for its errors.
    OptFrom = 256, OptTo, OptPreset, OptAt, OptGlyphs, OptFirst, OptLoadAddress, OptPsf, OptUnicodeTable,
    OptColors, OptScale, OptName, OptAsm, OptSize, OptFont, OptGrid, OptForce, OptHelp, OptVersion,
    OptCodes, OptClip, OptReplace, OptMode,
    OptCharset, OptFit, OptMatch, OptInverse, OptThreshold, OptVerbose, OptCellColours, OptMachine, OptSauce,
    OptPaletteTolerance,
    OptCompact, OptKeep, OptSortByUse,
};

// A PNG or BMP input with a map output, or any of the import's own options.
bool importsPicture(const CommandLine& cl)
{
    if (cl.compact)
        return false;
    // One of these options is enough, whatever the formats are. A wrong pair of files then reaches
    // runPictureImport, whose messages speak of pictures and maps and not of charsets.
    if (!cl.charsetPath.empty() || !cl.matchPath.empty() || cl.fit)
        return true;
    // Without such an option it takes a picture in and a .map out. A picture to C or assembler
    // stays a charset conversion, because those can hold glyphs too.
    const auto from = cl.from ? cl.from : formatOfPath(cl.input);
    const auto to = cl.to ? cl.to : formatOfPath(cl.output);
    return cl.preset.empty() && from && isPictureFormat(*from) && to == Format::Map;
}

// --codes and --machine: a machine by its built-in charset's name.
const TextCodes& machineOption(const char* option, const char* text)
{
    // The result refers to an entry of the table, and parse stores its address in the CommandLine,
    // so the table has to outlive that.
    if (const TextCodes* codes = textCodesNamed(text))
        return *codes;
    throw UsageError{std::string("--") + option + " takes the name of a built-in charset's machine (see --help), not '" +
                     text + "'"};
}

// A screen conversion: a map or a screen file in, a screen file, a map or a
// picture out, each cell with its colour. A name that also names a charset
// format (.bin, .prg) is a screen only beside a map or another screen, so
// that every conversion of charsets stays as it was.
struct ScreenRoute {
    const ScreenFormat* in = nullptr;   // nullptr: the input is a map
    const ScreenFormat* out = nullptr;  // nullptr: `to` is a map, C, assembler or picture
    std::optional<Format> from, to;
};

// Decides whether run hands the work to runScreen, and parse asks it as well, to know how to read
// --glyphs. It looks at options and names and opens no file, so both calls get the same answer.
std::optional<ScreenRoute> screenRoute(const CommandLine& cl)
{
    if (!cl.preset.empty())
        return std::nullopt;
    // Starts from what --from and --to say. The names are looked at only for a side that has
    // neither kind of format given, so an explicit format is never overruled by the extension.
    ScreenRoute r{cl.fromScreen, cl.toScreen, cl.from, cl.to};
    const ScreenFormat* inByName = nullptr;
    const ScreenFormat* outByName = nullptr;
    // A name known as a charset format stays one for now and the screen format is remembered in
    // inByName; a name that only the screen table knows is settled at once. The output goes the
    // same way.
    if (!r.in && !r.from) {
        r.from = formatOfPath(cl.input);
        inByName = screenFormatOfPath(cl.input);
        if (!r.from)
            r.in = inByName;
    }
    if (!r.out && !r.to) {
        r.to = formatOfPath(cl.output);
        outByName = screenFormatOfPath(cl.output);
        if (!r.to)
            r.out = outByName;
    }
    // True where a name fits both tables. The input has to be settled before the output, because
    // the output's choice asks whether the input is a screen. With .bin and .map the input becomes
    // a screen; with .bin and .prg neither side is surely one, and the conversion stays one of
    // charsets.
    const bool inEither = r.from && inByName, outEither = r.to && outByName;
    if (inEither && (r.to == Format::Map || r.out)) {
        r.in = inByName;
        r.from.reset();
    }
    // A picture to .prg is a charset program as ever, a screen program only
    // where --machine says the picture is a screen.
    const bool pictureIn = r.from && isPictureFormat(*r.from);
    if (outEither && (r.from == Format::Map || r.in || (pictureIn && cl.machine))) {
        r.out = outByName;
        r.to.reset();
    }
    if (r.in || r.out)
        return r;
    // A map with colours or a machine is a screen whatever it goes to. That includes a map as
    // output, which runScreen then refuses with a reason. Without either option a map to a picture
    // stays with run and its --font.
    if (r.from == Format::Map && (!cl.cellColoursPath.empty() || cl.machine))
        return r;
    // A picture in a machine's colours to a map and its colours beside it.
    if (pictureIn && (r.to == Format::Map || r.to == Format::C || r.to == Format::Asm) &&
        (!cl.cellColoursPath.empty() || cl.machine))
        return r;
    return std::nullopt;
}

// Reads the options first, then the operands, and leaves to the end what depends on both. The
// order matters: --colors needs the final --mode, and --glyphs needs the file names.
CommandLine parse(int argc, char** argv)
{
    static const option kOptions[] = {
        {"from", required_argument, nullptr, OptFrom},
        {"to", required_argument, nullptr, OptTo},
        {"preset", required_argument, nullptr, OptPreset},
        {"at", required_argument, nullptr, OptAt},
        {"glyphs", required_argument, nullptr, OptGlyphs},
        {"first", required_argument, nullptr, OptFirst},
        {"load-address", required_argument, nullptr, OptLoadAddress},
        {"psf", required_argument, nullptr, OptPsf},
        {"unicode-table", required_argument, nullptr, OptUnicodeTable},
        {"colors", required_argument, nullptr, OptColors},
        {"colours", required_argument, nullptr, OptColors},
        {"mode", required_argument, nullptr, OptMode},
        {"scale", required_argument, nullptr, OptScale},
        {"name", required_argument, nullptr, OptName},
        {"asm", required_argument, nullptr, OptAsm},
        {"size", required_argument, nullptr, OptSize},
        {"font", required_argument, nullptr, OptFont},
        {"grid", no_argument, nullptr, OptGrid},
        {"codes", required_argument, nullptr, OptCodes},
        {"clip", no_argument, nullptr, OptClip},
        {"replace", required_argument, nullptr, OptReplace},
        {"force", no_argument, nullptr, OptForce},
        {"help", no_argument, nullptr, OptHelp},
        {"version", no_argument, nullptr, OptVersion},
        {"charset", required_argument, nullptr, OptCharset},
        {"fit", no_argument, nullptr, OptFit},
        {"match", required_argument, nullptr, OptMatch},
        {"inverse", no_argument, nullptr, OptInverse},
        {"threshold", no_argument, nullptr, OptThreshold},
        {"verbose", no_argument, nullptr, OptVerbose},
        {"compact", no_argument, nullptr, OptCompact},
        {"keep", required_argument, nullptr, OptKeep},
        {"sort-by-use", no_argument, nullptr, OptSortByUse},
        {"cell-colours", required_argument, nullptr, OptCellColours},
        {"cell-colors", required_argument, nullptr, OptCellColours},
        {"machine", required_argument, nullptr, OptMachine},
        {"sauce", no_argument, nullptr, OptSauce},
        {"palette-tolerance", required_argument, nullptr, OptPaletteTolerance},
        {nullptr, 0, nullptr, 0},
    };
    CommandLine cl;
    optind = 0;  // a fresh scan, also when called again in one process
    // Keeps getopt_long from printing messages of its own; the mistakes are reported as UsageError
    // in the program's wording.
    opterr = 0;
    int c = 0;
    const char* coloursText = nullptr;  // read once the mode is known
    // There are no short options. The colon at the front makes a missing argument return ':' and
    // not '?', so that the two mistakes can have different messages. A repeated option simply
    // overwrites what the earlier one set.
    while ((c = getopt_long(argc, argv, ":", kOptions, nullptr)) != -1) {
        switch (c) {
        case OptFrom: formatOption("from", optarg, cl.from, cl.fromScreen); break;
        case OptTo: formatOption("to", optarg, cl.to, cl.toScreen); break;
        case OptPreset:
            cl.preset = optarg;
            // "hex" is not in the preset table and has to be let through by name. Every other name
            // is proved here, so run can use the lookup's result without testing it again.
            if (cl.preset != "hex" && !charsetPresetNamed(cl.preset))
                throw UsageError{"no built-in charset named '" + cl.preset + "' (see --help)"};
            break;
        case OptAt: cl.at = integerOption("at", optarg, 0, 255); break;
        case OptGlyphs: cl.glyphsText = optarg; break;
        case OptFirst: cl.first = integerOption("first", optarg, 0, 255); break;
        case OptLoadAddress: cl.loadAddress = loadAddressOption(optarg); break;
        case OptPsf: cl.psfVersion = integerOption("psf", optarg, 1, 2); break;
        case OptUnicodeTable: cl.unicodeTablePath = optarg; break;
        case OptColors: coloursText = optarg; break;
        case OptMode:
            cl.modeGiven = true;
            if (const CharViewInfo* view = charViewNamed(optarg))
                cl.mode = view->view;
            else
                throw UsageError{std::string("--mode takes hires, c64mc, antic4 or antic5, not '") + optarg + "'"};
            break;
        case OptScale: cl.scale = integerOption("scale", optarg, 1, kMaxScale); break;
        case OptName:
            cl.name = optarg;
            // This is the least that every output needs. Whether the name is a reserved word
            // depends on the output's language and is tested once that is known.
            if (!isCIdentifier(cl.name))
                throw UsageError{"--name takes a C identifier, not '" + cl.name + "'"};
            break;
        case OptAsm: {
            const std::string_view d(optarg);
            if (d == "ca65")
                cl.dialect = AsmDialect::Ca65;
            else if (d == "acme")
                cl.dialect = AsmDialect::Acme;
            else if (d == "z80")
                cl.dialect = AsmDialect::Z80;
            else
                throw UsageError{"--asm takes ca65, acme or z80, not '" + std::string(d) + "'"};
            break;
        }
        case OptSize:
            std::tie(cl.columns, cl.rows) = sizeOption(optarg);
            cl.sizeGiven = true;
            break;
        case OptFont: cl.fontPath = optarg; break;
        case OptGrid: cl.grid = true; break;
        case OptCodes: cl.codes = &machineOption("codes", optarg); break;
        case OptClip: cl.clip = true; break;
        case OptReplace: cl.replacement = optarg; break;
        case OptForce: cl.force = true; break;
        case OptCharset: cl.charsetPath = optarg; break;
        case OptFit: cl.fit = true; break;
        case OptMatch: cl.matchPath = optarg; break;
        case OptInverse: cl.inverse = true; break;
        case OptThreshold: cl.threshold = true; break;
        case OptVerbose: cl.verbose = true; break;
        case OptCompact: cl.compact = true; break;
        case OptKeep: cl.keep = keptRangeOption(optarg); break;
        case OptSortByUse: cl.sortByUse = true; break;
        case OptCellColours: cl.cellColoursPath = optarg; break;
        case OptMachine: cl.machine = &machineOption("machine", optarg); break;
        case OptSauce: cl.sauce = true; break;
        case OptPaletteTolerance: cl.paletteTolerance = integerOption("palette-tolerance", optarg, 0, kMaxPaletteTolerance); break;
        // Returns at once, so nothing after --help or --version is checked, not even the missing
        // file names. A mistake in front of it has already been thrown.
        case OptHelp: cl.help = true; return cl;
        case OptVersion: cl.version = true; return cl;
        case ':':
            // getopt_long has stepped past the option by now, so the text the user typed is the
            // argument before optind.
            throw UsageError{std::string("option '") + argv[optind - 1] + "' requires an argument"};
        default:
            throw UsageError{std::string("unrecognized option '") + argv[optind - 1] + "'"};
        }
    }
    cl.coloursGiven = coloursText != nullptr;
    if (coloursText)
        cl.coloursText = coloursText;
    // Waits until all options are read, since --mode may follow --colors. A four-colour mode gets
    // its power-on colours when none are named, so fourColour is set in every such mode. Otherwise
    // "#FF0000" alone becomes the background, and "#000000,#FFFFFF" or anything malformed goes to
    // coloursOption, which makes two colours of it or refuses it.
    if (isFourColour(cl.mode))
        cl.fourColour = coloursText ? fourColoursOption(cl.mode, coloursText) : startColours(cl.mode);
    else if (coloursText && !std::strchr(coloursText, ',') && parseColour(coloursText))
        cl.background = parseColour(coloursText);  // the screen path takes it, the others refuse it
    else if (coloursText)
        cl.colours = coloursOption(coloursText);
    // getopt_long moves the operands behind the options, so options may also be typed after the
    // file names; what is left from optind on are the files.
    const int positional = argc - optind;
    if ((cl.keep || cl.sortByUse) && !cl.compact)
        throw UsageError{"--keep and --sort-by-use go with --compact"};
    // Has its own four operands and returns before the usual count of one or two. The charset and
    // map read come first, the charset and map written last, and --glyphs can only mean the size
    // of the charset file.
    if (cl.compact) {
        if (positional != 4)
            throw UsageError{"--compact takes four files: FONT MAP OUT.FONT OUT.map"};
        cl.input = argv[optind];
        cl.compactMap = argv[optind + 1];
        cl.compactFontOut = argv[optind + 2];
        cl.output = argv[optind + 3];
        if (cl.glyphsText)
            cl.glyphs = fontOutputGlyphs(cl.glyphsText);
        return cl;
    }
    // A preset takes the place of INPUT, so only OUTPUT is expected and cl.input stays empty. The
    // checks for an input that is also an output skip empty names.
    const int wanted = cl.preset.empty() ? 2 : 1;
    if (positional != wanted) {
        if (positional < wanted)
            throw UsageError{positional == 0 && wanted == 2 ? "missing INPUT and OUTPUT" : "missing OUTPUT"};
        throw UsageError{std::string("extra operand '") + argv[optind + wanted] + "'"};
    }
    if (wanted == 2)
        cl.input = argv[optind];
    // The count is right at this point, so the last argument is OUTPUT, with an INPUT in front of
    // it or without.
    cl.output = argv[argc - 1];
    // A budget of glyphs for a picture import; the size of a font output otherwise.
    if (cl.glyphsText) {
        // Both questions look at the file names and the preset, so they can be asked only after
        // the operands are stored.
        if (importsPicture(cl) || screenRoute(cl)) {
            cl.glyphs = integerOption("glyphs", cl.glyphsText, 1, kGlyphCount);
        } else {
            cl.glyphs = fontOutputGlyphs(cl.glyphsText);
        }
    }
    return cl;
}

int runPictureImport(const CommandLine& cl);
int runScreen(const CommandLine& cl, const ScreenRoute& route);

int run(const CommandLine& cl)
{
    // Screens are asked for first because a picture with --machine and a .map output would satisfy
    // importsPicture as well, and its cells would lose their colours there.
    if (const std::optional<ScreenRoute> route = screenRoute(cl))
        return runScreen(cl, *route);
    // No screen is involved from here on, so these options would have no effect. They are refused,
    // so that a user does not take the output for a coloured one.
    if (!cl.cellColoursPath.empty() || cl.machine || cl.sauce)
        throw UsageError{"--cell-colours, --machine and --sauce go with a map or a screen file in or out"};
    if (cl.paletteTolerance)
        throw UsageError{"--palette-tolerance goes with a picture in a machine's colours (--machine, or a screen file "
                         "out)"};
    // The background is set only for a text without a comma, which coloursOption refuses, so this
    // call throws and run does not go on.
    if (cl.background)
        coloursOption(cl.coloursText);  // refused: two colours BG,FG
    if (importsPicture(cl))
        return runPictureImport(cl);
    // What is read.
    std::optional<Format> from;
    // With a preset `from` stays empty. A comparison of an empty optional with a format is false,
    // so the tests below need no case of their own for it.
    if (cl.preset.empty()) {
        from = cl.from ? cl.from : formatOfPath(cl.input);
        // Has to come before the general message, since a JPEG under an unknown name would
        // otherwise bring the advice to use --from.
        if (!from)
            refuseJpegInput(cl.input);
        if (!from)
            throw UsageError{"cannot tell the format of '" + cl.input + "' from its name: use --from FORMAT"};
        if (*from == Format::C || *from == Format::Asm)
            throw UsageError{"C and assembler sources cannot be read, only written"};
    }
    const Format to = [&] {
        if (cl.to)
            return *cl.to;
        if (const auto f = formatOfPath(cl.output))
            return *f;
        throw UsageError{"cannot tell the format of '" + cl.output + "' from its name: use --to FORMAT"};
    }();
    refuseReadOnlyOutput(to);
    // What --mode says is how a picture shows the bytes.
    if (cl.modeGiven && !(from && isPictureFormat(*from)) && !isPictureFormat(to))
        throw UsageError{"--mode goes with a picture: neither the input nor the output is a PNG, BMP or GIF file"};
    const bool textInput = from == Format::Text, textOutput = to == Format::Text;
    if (textInput || textOutput) {
        if (!cl.codes)
            throw UsageError{"text needs the machine whose codes it is in: --codes MACHINE"};
        if (textInput && to != Format::Map && to != Format::C && to != Format::Asm)
            throw UsageError{"text converts to a map, C or assembler, not " + std::string(formatName(to))};
        if (textOutput && from != Format::Map)
            throw UsageError{"only a map converts to text"};
    } else if (cl.codes || cl.clip || cl.replacement) {
        throw UsageError{"--codes, --clip and --replace go with text input or output"};
    }
    if (textOutput && cl.clip)
        throw UsageError{"--clip goes with text input"};
    const bool mapInput = from == Format::Map;
    // What is left besides maps and text is a charset. A picture with a .map output does not get
    // here, as importsPicture has taken it.
    if (!mapInput && !textInput && to == Format::Map)
        throw UsageError{"a charset cannot be written as a map"};
    if (mapInput && to != Format::Map && to != Format::C && to != Format::Asm && !isWrittenPicture(to) &&
        to != Format::Text)
        throw UsageError{"a map converts to a map, C, assembler or a picture, not " + std::string(formatName(to))};
    if (mapInput && isWrittenPicture(to) && cl.fontPath.empty())
        throw UsageError{"a map picture needs the charset to draw it with: --font FILE"};
    if (to == Format::Asm && !cl.dialect)
        throw UsageError{"assembler output needs --asm ca65, acme or z80"};
    // Without --glyphs the range runs to the last glyph: --first 32 gives 224. With --first 200
    // and --glyphs 96 the end would be 296, past 256, and that is refused.
    const int count = cl.glyphs.value_or(kGlyphCount - cl.first);
    if (cl.first + count > kGlyphCount)
        throw UsageError{"--first " + std::to_string(cl.first) + " with --glyphs " + std::to_string(count) +
                         " goes past glyph 255"};
    if (!cl.force) {
        // An output that does not exist yet matches no input. The preset has no input name, and
        // options not given leave empty ones, hence the test for empty.
        for (const std::string* source : {&cl.input, &cl.fontPath, &cl.unicodeTablePath})
            if (!source->empty() && sameFile(*source, cl.output))
                throw UsageError{"'" + cl.output + "' is also an input file (--force replaces it)"};
    }

    // Labels and array names for a source; a BDF family may be any word.
    const bool source = to == Format::C || to == Format::Asm;
    const std::optional<AsmDialect> dialect = to == Format::Asm ? cl.dialect : std::nullopt;
    // A name the user chose is refused when the output's language reserves it, since changing it
    // silently would leave the user's own code pointing at a label that is not there.
    if (source && !cl.name.empty() && !isNameFor(cl.name, dialect))
        throw UsageError{"--name '" + cl.name + "' is " +
                         (dialect ? "a register, condition, mnemonic or directive of " +
                                        std::string(*dialect == AsmDialect::Ca65   ? "ca65"
                                                    : *dialect == AsmDialect::Acme ? "ACME"
                                                                                   : "the Z80 assemblers")
                                  : std::string("a keyword of C or C++ (or main)")) +
                         ": choose another"};
    // A label made from a file's name is adapted and not refused, because the user did not choose
    // it as a label. For an output that is no source it only has to be an identifier.
    const auto labelFromFileName = [&](const std::string& text) {
        return source ? nameFor(text, dialect) : identifierFrom(text);
    };

    OutputSettings settings;
    settings.range = {cl.first, count};
    settings.loadAddress = cl.loadAddress;
    settings.psfVersion = cl.psfVersion;
    settings.gzip = cl.output != "-" && endsWithGz(cl.output);
    settings.colours = cl.colours;
    settings.fourColour = cl.fourColour;
    settings.scale = cl.scale ? cl.scale : 2;
    settings.grid = cl.grid;
    settings.dialect = cl.dialect;
    // A stream's name ("/dev/stdout") says nothing of what it holds.
    settings.name = !cl.name.empty()                           ? cl.name
                    : cl.output != "-" && !namesStream(cl.output) ? labelFromFileName(stem(cl.output))
                    : !cl.preset.empty()                        ? cl.preset
                    : mapInput || textInput                     ? std::string("map")
                                                                : std::string("charset");
    if (!cl.unicodeTablePath.empty()) {
        // readInput returns at most one byte more than the limit, and that byte is how the next
        // test knows a file above 1 MiB without reading all of it.
        const Bytes text = readInput(cl.unicodeTablePath, 1 << 20);
        if (text.size() > (1u << 20))
            throw FileError{cl.unicodeTablePath, "larger than 1 MiB"};
        try {
            settings.unicodeTable = parseUnicodeTable(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        } catch (const ConvertError& e) {
            throw FileError{cl.unicodeTablePath, e.what()};
        }
    }

    // A font read from a file, its errors named after that file.
    auto fontFrom = [&](const std::string& path, Format format, int at, int scale) {
        // The colours and the mode of the command line apply to a charset read from a picture,
        // too. A ConvertError is turned into a FileError right here, so that it names the charset
        // and is not taken for a problem of the output by the handler around the conversion.
        const Bytes bytes = readInput(path, inputLimit(format, at));
        try {
            return readFont(bytes, format, at, cl.colours, scale, cl.fourColour);
        } catch (const ConvertError& e) {
            throw FileError{displayName(path), e.what()};
        }
    };

    // The variables hide the functions of the same name from their own initialisers on, hence the
    // qualified calls. Both are worked out before the input is read, so a bad --replace is a
    // mistake of the command line and costs no reading.
    const std::optional<int> replacementCode =
        textInput && cl.replacement ? std::optional<int>(tilvero::convert::replacementCode(*cl.replacement)) : std::nullopt;
    const std::optional<char32_t> replacementCharacter =
        textOutput && cl.replacement ? std::optional<char32_t>(tilvero::convert::replacementCharacter(*cl.replacement))
                                     : std::nullopt;

    Bytes out;
    // The readers inside have handlers that rename their errors after the input, and a FileError
    // passes through this one untouched. A ConvertError that gets to the outer handler therefore
    // comes from writing and is named after the output.
    try {
        if (textInput) {
            const Bytes bytes = readInput(cl.input, kMaxTextBytes);
            if (bytes.size() > kMaxTextBytes)
                throw FileError{displayName(cl.input), "larger than 64 KiB, too long for a map's text"};
            Bytes cells;
            try {
                cells = textToMap(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                  *cl.codes, cl.columns, cl.rows, cl.clip, replacementCode);
            } catch (const ConvertError& e) {
                throw FileError{displayName(cl.input), e.what()};
            }
            // From here text is an ordinary map. No charset is needed, as the checks above let
            // text go to a map, C or assembler only.
            out = writeMap(cells, cl.columns, cl.rows, to, settings, nullptr);
        } else if (mapInput && textOutput) {
            const Bytes bytes = readInput(cl.input, inputLimit(Format::Map, 0));
            std::string text;
            try {
                text = mapToText(readMap(bytes, cl.columns, cl.rows), *cl.codes, cl.columns, cl.rows,
                                 replacementCharacter);
            } catch (const ConvertError& e) {
                throw FileError{displayName(cl.input), e.what()};
            }
            out.assign(text.begin(), text.end());
        } else if (mapInput) {
            const Bytes bytes = readInput(cl.input, inputLimit(Format::Map, 0));
            Bytes cells;
            try {
                cells = readMap(bytes, cl.columns, cl.rows);
            } catch (const ConvertError& e) {
                throw FileError{displayName(cl.input), e.what()};
            }
            // The charset is read for a picture alone, so --font beside another map output is not
            // even opened. The pointer passed to writeMap below is null in that case.
            std::optional<Font> font;
            if (isWrittenPicture(to)) {
                const auto fontFormat = formatOfPath(cl.fontPath);
                if (!fontFormat || !isFontInput(*fontFormat))
                    throw UsageError{"cannot tell the charset format of '" + cl.fontPath + "' from its name"};
                // --at and --scale are not passed on to the charset: with a map as input, --scale
                // is the size of the picture that is written.
                font = fontFrom(cl.fontPath, *fontFormat, 0, 0);
            }
            out = writeMap(cells, cl.columns, cl.rows, to, settings, font ? &*font : nullptr);
        } else {
            Font font;
            if (!cl.preset.empty()) {
                if (cl.preset == "hex") {
                    writeHexCharset(font.glyphs);
                } else {
                    // parse has refused unknown names, so the lookup finds an entry here.
                    const CharsetPreset& preset = *charsetPresetNamed(cl.preset);
                    writeCharsetPreset(font.glyphs, preset);
                    font.colours = GlyphColours{preset.colorBit0, preset.colorBit1};
                }
            } else {
                // Without a preset `from` has a value, since a name that tells no format was
                // refused at the top.
                font = fontFrom(cl.input, *from, cl.at, cl.scale);
            }
            out = writeFont(font, to, settings);
        }
    } catch (const ConvertError& e) {
        // What the output format cannot hold.
        throw FileError{displayOutput(cl.output), e.what()};
    }
    writeOutputs({{cl.output, out}});
    return 0;
}


// A drawn screen to a map of glyph codes, with its glyphs written beside it
// (--charset) or taken from a font (--match).
int runPictureImport(const CommandLine& cl)
{
    // A preset gets this far when --charset, --match or --fit stands beside it, as each of them
    // makes importsPicture true by itself.
    if (!cl.preset.empty())
        throw UsageError{"--preset gives a charset, not a picture to import"};
    const auto from = cl.from ? cl.from : formatOfPath(cl.input);
    if (!from)
        refuseJpegInput(cl.input);
    if (!from || !isPictureFormat(*from))
        throw UsageError{"a picture to import is a PNG, BMP or GIF file, not '" + cl.input + "'"};
    // A name without a known format leaves this empty, which equals none of the three formats and
    // is refused with them. The later uses of *to depend on that.
    const auto to = cl.to ? cl.to : formatOfPath(cl.output);
    if (to != Format::Map && to != Format::C && to != Format::Asm)
        throw UsageError{"a picture imports to a map: .map, C or assembler, not '" + cl.output + "'"};
    if (to == Format::Asm && !cl.dialect)
        throw UsageError{"assembler output needs --asm ca65, acme or z80"};
    const bool match = !cl.matchPath.empty();
    if (!match && cl.charsetPath.empty())
        throw UsageError{"a picture to a map needs --charset FILE for its glyphs, or --match FONT"};
    if (match && cl.fit)
        throw UsageError{"--fit and --match cannot be combined: --match keeps the font's glyphs"};
    if (cl.inverse && !match)
        throw UsageError{"--inverse goes with --match FONT"};
    if (cl.threshold && cl.colours)
        throw UsageError{"--colors and --threshold cannot be combined"};
    if (cl.fourColour && cl.threshold)
        throw UsageError{"--threshold makes two colours: a four-colour --mode takes its four"};
    // ANTIC 4 and 5 show glyphs 0..127; codes 128..255 show them with COLPF3.
    const CharViewInfo& view = charViewInfo(cl.mode);
    // 128 codes in ANTIC 4 and 5, all 256 elsewhere. --first and --glyphs have to stay inside this
    // limit, so that no glyph gets a code the mode would show as another glyph in another colour.
    const int limit = view.colour4ForHighCodes ? kGlyphCount / 2 : kGlyphCount;
    if (cl.inverse && view.colour4ForHighCodes)
        throw UsageError{"--inverse cannot go with --mode " + std::string(view.name) +
                         ": its codes 128-255 show COLPF3, not inverses"};
    std::optional<Format> charsetFormat;
    if (!cl.charsetPath.empty()) {
        // The names are compared first because sameFile says no for two files that do not exist
        // yet, the usual case for new outputs.
        if (cl.charsetPath == cl.output || sameFile(cl.charsetPath, cl.output))
            throw UsageError{"--charset and the map cannot be the same file"};
        charsetFormat = cl.charsetPath == "-" ? std::nullopt : formatOfPath(cl.charsetPath);
        if (!charsetFormat || *charsetFormat == Format::Map)
            throw UsageError{"cannot tell a charset format from the name '" + cl.charsetPath + "'"};
        refuseReadOnlyOutput(*charsetFormat);
        if (*charsetFormat == Format::Asm && !cl.dialect)
            throw UsageError{"assembler output needs --asm ca65, acme or z80"};
    }
    const std::string last =
        std::to_string(limit - 1) + (limit < kGlyphCount ? ", the last --mode " + std::string(view.name) + " shows" : "");
    // Tested before the budget is worked out, so that the default, limit - first, is at least 1.
    // In antic4 --first 64 leaves 64 glyphs, and --first 128 ends here.
    if (cl.first >= limit)
        throw UsageError{"--first " + std::to_string(cl.first) + " is past glyph " + last};
    const int budget = cl.glyphs.value_or(limit - cl.first);
    if (cl.first + budget > limit)
        throw UsageError{"--first " + std::to_string(cl.first) + " with --glyphs " + std::to_string(budget) +
                         " goes past glyph " + last};
    if (!cl.force)
        for (const std::string* output : {&cl.output, &cl.charsetPath})
            for (const std::string* source : {&cl.input, &cl.matchPath})
                if (!output->empty() && !source->empty() && sameFile(*source, *output))
                    throw UsageError{"'" + *output + "' is also an input file (--force replaces it)"};

    const std::string input = displayName(cl.input);
    const Bytes bytes = readInput(cl.input, kMaxImageFileBytes);
    PictureReading reading;
    reading.scale = cl.scale;
    if (cl.threshold)
        reading.colours.kind = TwoColourRule::Kind::Threshold;
    else if (cl.colours)
        reading.colours = {TwoColourRule::Kind::Named, cl.colours->bit0, cl.colours->bit1};
    GlyphColours colours;
    CellGrid grid;
    // Handlers are tried in order, so the one for too many colours, which adds the advice about
    // --colors and --threshold, has to stand before the general ones.
    try {
        const ImageType type = imageType(*from);
        // The four-colour reader gets its colours from the command line and does not touch
        // `colours`; the two-colour reader reports there which two the picture uses.
        grid = cl.fourColour ? readFourColourCells(bytes, type, cl.scale, *cl.fourColour)
                             : readPictureCells(bytes, type, reading, &colours);
    } catch (const TooManyColours& e) {
        throw FileError{input, std::string(e.what()) + ": name two with --colors BG,FG, or take two by --threshold"};
    } catch (const PictureError& e) {
        throw FileError{input, e.what()};
    } catch (const ConvertError& e) {
        throw FileError{input, e.what()};
    }

    PictureImport im;
    Font font;
    if (match) {
        const auto fontFormat = formatOfPath(cl.matchPath);
        if (!fontFormat || !isFontInput(*fontFormat))
            throw UsageError{"cannot tell the charset format of '" + cl.matchPath + "' from its name"};
        const Bytes fontBytes = readInput(cl.matchPath, inputLimit(*fontFormat, 0));
        try {
            // Neither --colors nor --scale is handed over, because both describe the picture being
            // imported and not the charset it is matched with. The four colours of the mode do go
            // along.
            font = readFont(fontBytes, *fontFormat, 0, std::nullopt, 0, cl.fourColour);
        } catch (const ConvertError& e) {
            throw FileError{cl.matchPath, e.what()};
        }
        // With --inverse the codes from 128 on stand for the inverses of 0 to 127. A charset with
        // something else in its upper half would show other pixels for those codes, so it is
        // refused.
        if (cl.inverse && !hasInverseHalf(font.glyphs))
            throw FileError{cl.matchPath, "glyphs 128 to 255 are neither empty nor the inverses of 0 to 127, so "
                                          "--inverse cannot stand for them"};
        im = importMatched(grid, font.glyphs, cl.inverse);
        // A charset that brings colours keeps them; otherwise it takes the picture's, so that a
        // --charset picture looks like the source.
        font.colours = font.colours.value_or(colours);
    } else {
        try {
            // The exact import gives each distinct cell its own glyph and throws when the budget
            // is too small; the fitted one merges near cells until it is met. The budget starts
            // counting at --first.
            im = cl.fit ? importFitted(grid, cl.first, budget) : importExact(grid, cl.first, budget);
        } catch (const TooManyCells& e) {
            throw FileError{input, std::string(e.what()) + " (--fit merges the nearest)"};
        } catch (const MixedCell& e) {
            throw FileError{input, std::string(e.what()) + " (--fit draws it with the nearest)"};
        }
        font.glyphs = im.charset;
        font.colours = colours;
    }

    OutputSettings settings;
    settings.dialect = cl.dialect;
    settings.colours = cl.colours;
    settings.fourColour = cl.fourColour;  // a --charset picture in the same view
    settings.scale = cl.scale ? cl.scale : 2;
    // --name goes before the file names. Without it each output gets a label from its own path,
    // and the fallback serves standard output.
    auto nameOf = [&](const std::string& path, const char* fallback) {
        return !cl.name.empty() ? cl.name : path != "-" ? identifierFrom(stem(path)) : std::string(fallback);
    };
    Bytes charsetBytes;
    try {
        if (charsetFormat) {
            // The same settings serve both files in turn, so the name and the gzip flag are set
            // before each is written. Leaving the flag from a .psf.gz charset standing would carry
            // it over to the map.
            settings.name = nameOf(cl.charsetPath, "charset");
            settings.gzip = endsWithGz(cl.charsetPath);
            charsetBytes = writeFont(font, *charsetFormat, settings);
        }
    } catch (const ConvertError& e) {
        throw FileError{cl.charsetPath, e.what()};
    }
    settings.name = nameOf(cl.output, "map");
    settings.gzip = false;
    // The size is the picture's, in cells. --size plays no part in an import.
    const Bytes mapBytes = writeMap(im.codes, im.columns, im.rows, *to, settings, nullptr);
    // Both go in one call so that they are replaced together: new codes with old glyphs would show
    // a scrambled screen.
    if (charsetFormat)
        writeOutputs({{cl.output, mapBytes}, {cl.charsetPath, charsetBytes}});
    else
        writeOutputs({{cl.output, mapBytes}});
    // Goes to standard error, since the map itself may be on standard output.
    if (cl.verbose)
        std::fprintf(stderr, "%s: %dx%d cells at scale %d, %d distinct, %d glyphs%s, error %llu pixels, %d cells merged\n",
                     input.c_str(), im.columns, im.rows, grid.scale, im.distinctCells, im.glyphs,
                     match ? (" of " + cl.matchPath).c_str() : "", static_cast<unsigned long long>(im.error),
                     im.mergedCells);
    return 0;
}

// A charset and the map it draws, compacted together: the glyphs the map
// shows, each once, packed from code 0 (or around the kept range) in order of
// first use, or most used first; the map renumbered so it looks the same.
int runCompact(const CommandLine& cl)
{
    // Options that belong to other routes are refused and not ignored, because a file of the four
    // would otherwise come out differently from what the option promised.
    if (!cl.preset.empty() || !cl.charsetPath.empty() || !cl.matchPath.empty() || cl.fit || cl.inverse ||
        cl.threshold || cl.codes || cl.clip || cl.replacement || !cl.fontPath.empty() || cl.grid ||
        !cl.unicodeTablePath.empty() || !cl.cellColoursPath.empty() || cl.machine || cl.sauce)
        throw UsageError{"--compact takes a charset and its map: --preset, --charset, --match, --fit, --inverse, "
                         "--threshold, --codes, --clip, --replace, --font, --grid, --unicode-table, --cell-colours, "
                         "--machine and --sauce do not go with it"};
    if (cl.from || cl.to || cl.fromScreen || cl.toScreen)
        throw UsageError{"--compact tells the formats from the four files' names: --from and --to do not go with it"};
    const std::string* files[] = {&cl.input, &cl.compactMap, &cl.compactFontOut, &cl.output};
    for (const std::string* f : files)
        if (*f == "-")
            throw UsageError{"--compact reads and writes named files, not '-'"};
    const auto fontFormat = formatOfPath(cl.input);
    if (!fontFormat)
        refuseJpegInput(cl.input);
    if (!fontFormat || !isFontInput(*fontFormat))
        throw UsageError{"cannot tell the charset format of '" + cl.input + "' from its name"};
    if (formatOfPath(cl.compactMap) != Format::Map)
        throw UsageError{"the map to compact is a .map file, not '" + cl.compactMap + "'"};
    const auto fontOut = formatOfPath(cl.compactFontOut);
    if (!fontOut || *fontOut == Format::Map || *fontOut == Format::Text)
        throw UsageError{"cannot tell a charset format from the name '" + cl.compactFontOut + "'"};
    refuseReadOnlyOutput(*fontOut);
    const auto mapOut = formatOfPath(cl.output);
    if (mapOut != Format::Map && mapOut != Format::C && mapOut != Format::Asm)
        throw UsageError{"the compacted map is written as .map, C or assembler, not '" + cl.output + "'"};
    if ((*fontOut == Format::Asm || mapOut == Format::Asm) && !cl.dialect)
        throw UsageError{"assembler output needs --asm ca65, acme or z80"};
    // As the outputs may not exist yet, equal names are tested besides equal files.
    if (cl.compactFontOut == cl.output || sameFile(cl.compactFontOut, cl.output))
        throw UsageError{"the charset and the map cannot be written to the same file"};
    if (!cl.force)
        for (const std::string* output : {&cl.compactFontOut, &cl.output})
            for (const std::string* source : {&cl.input, &cl.compactMap})
                if (*output == *source || sameFile(*source, *output))
                    throw UsageError{"'" + *output + "' is also an input file (--force replaces it)"};
    // ANTIC 4 and 5 show glyphs 0..127; bit 7 of a code is the cell's COLPF3.
    const CharViewInfo& view = charViewInfo(cl.mode);
    // The mask keeps the bits of a code that choose the glyph, so one more is the number of glyphs
    // a map can show: a mask of 127 gives 128. A kept range has to end below that, so --keep 0-127
    // passes there and 0-128 does not.
    const int reach = view.mapGlyphMask + 1;
    if (cl.keep && cl.keep->last >= reach)
        throw UsageError{"--keep " + std::to_string(cl.keep->first) + "-" + std::to_string(cl.keep->last) +
                         " goes past glyph " + std::to_string(reach - 1) + ", the last --mode " +
                         std::string(view.name) + " shows"};
    // Here the range is the part of the compacted charset that goes into the file, not a limit on
    // how many glyphs may be left. Whether the map's glyphs fit into it is tested after the
    // compaction.
    const int count = cl.glyphs.value_or(kGlyphCount - cl.first);
    if (cl.first + count > kGlyphCount)
        throw UsageError{"--first " + std::to_string(cl.first) + " with --glyphs " + std::to_string(count) +
                         " goes past glyph 255"};
    if (!cl.name.empty())
        for (const Format f : {*fontOut, *mapOut})
            if ((f == Format::C || f == Format::Asm) &&
                !isNameFor(cl.name, f == Format::Asm ? cl.dialect : std::nullopt))
                throw UsageError{"--name '" + cl.name + "' is a reserved word of its output: choose another"};

    Font font;
    const Bytes fontBytes = readInput(cl.input, inputLimit(*fontFormat, cl.at));
    try {
        // Unlike an import, this route has no picture but the charset itself, so --at, --colors
        // and --scale all apply to reading it.
        font = readFont(fontBytes, *fontFormat, cl.at, cl.colours, cl.scale, cl.fourColour);
    } catch (const ConvertError& e) {
        throw FileError{cl.input, e.what()};
    }
    Bytes cells;
    try {
        cells = readMap(readInput(cl.compactMap, inputLimit(Format::Map, 0)), cl.columns, cl.rows);
    } catch (const ConvertError& e) {
        throw FileError{cl.compactMap, e.what()};
    }

    CompactRule rule;
    rule.dropDuplicates = rule.dropUnused = true;
    rule.order = CompactOrder::FirstUse;
    rule.byUse = cl.sortByUse;
    // Without --keep the span is empty and every glyph may move.
    rule.keep = cl.keep.value_or(GlyphSpan{});
    rule.reach = reach;
    const Compaction c = compactCharset(font.glyphs, cells, rule);
    font.glyphs = c.charset;
    // c.code is indexed with the whole old byte and gives the whole new one. The charset and the
    // cells have to change together: after this loop the old codes are gone, so it must run once
    // only.
    for (std::uint8_t& code : cells)
        code = c.code[code];
    // A glyph the map shows must be in the file written.
    for (const std::uint8_t code : cells)
        if ((code & view.mapGlyphMask) < cl.first || (code & view.mapGlyphMask) >= cl.first + count)
            throw FileError{cl.compactFontOut, "the map shows glyph " + std::to_string(code & view.mapGlyphMask) +
                                                   ", outside the " + std::to_string(count) + " from glyph " +
                                                   std::to_string(cl.first) + " written"};

    OutputSettings settings;
    settings.range = {cl.first, count};
    settings.loadAddress = cl.loadAddress;
    settings.psfVersion = cl.psfVersion;
    settings.colours = cl.colours;
    settings.fourColour = cl.fourColour;
    settings.scale = cl.scale ? cl.scale : 2;
    settings.dialect = cl.dialect;
    auto nameOf = [&](const std::string& path, Format format) {
        if (!cl.name.empty())
            return cl.name;
        // A name such as /dev/stdout says nothing of the contents, so a fixed word takes its
        // place. A label made from a file's name is adapted for C and assembler, while one from
        // --name has been tested above.
        const std::string text = namesStream(path) ? std::string("charset") : stem(path);
        return format == Format::C || format == Format::Asm
                   ? nameFor(text, format == Format::Asm ? cl.dialect : std::nullopt)
                   : identifierFrom(text);
    };
    Bytes fontOutBytes, mapOutBytes;
    try {
        settings.name = nameOf(cl.compactFontOut, *fontOut);
        settings.gzip = endsWithGz(cl.compactFontOut);
        fontOutBytes = writeFont(font, *fontOut, settings);
    } catch (const ConvertError& e) {
        throw FileError{cl.compactFontOut, e.what()};
    }
    // The settings are used again for the map, so the charset's name and gzip flag are replaced
    // first.
    settings.name = nameOf(cl.output, *mapOut);
    settings.gzip = false;
    mapOutBytes = writeMap(cells, cl.columns, cl.rows, *mapOut, settings, nullptr);
    writeOutputs({{cl.output, mapOutBytes}, {cl.compactFontOut, fontOutBytes}});
    if (cl.verbose) {
        std::string kept;
        // The kept range is mentioned only when there was one; the span is empty without --keep.
        if (!rule.keep.empty())
            kept = ", " + std::to_string(rule.keep.first) + "-" + std::to_string(rule.keep.last) + " kept in place";
        std::fprintf(stderr, "%s: %dx%d cells, %d duplicate and %d unused glyphs removed, %d glyphs packed from code %d%s\n",
                     cl.input.c_str(), cl.columns, cl.rows, c.duplicates, c.unused, c.packed, c.firstCode,
                     kept.c_str());
    }
    return 0;
}

// ---- Screens ----------------------------------------------------------------

std::string modelOwner(CellColourModel model)
{
    // Makes the middle of messages like "holds ... colours", which is why the case without a model
    // gives "no" and the others a possessive.
    return model == CellColourModel::None ? "no" : "the " + std::string(cellColourModelTitle(model)) + "'s";
}

// The machine whose built-in charset draws a screen that brings none.
std::string_view machineOfModel(CellColourModel model)
{
    // Each name returned has to exist among the built-in charsets, since runScreen uses the
    // looked-up preset without a test. The PC and a screen without a model share the last line.
    switch (model) {
    case CellColourModel::C64: return "c64";
    case CellColourModel::Spectrum: return "zx";
    case CellColourModel::Pc:
    case CellColourModel::None: break;
    }
    return "cga";
}

std::string machinesWithColours()
{
    std::string names;
    // Built from the tables, so that the message names exactly the machines screenModel accepts.
    for (const TextCodes& t : textCodeTables())
        if (cellColourModelOf(t.name) != CellColourModel::None)
            names += (names.empty() ? "" : ", ") + std::string(t.name);
    return names;
}

std::string cellColoursMeaning(CellColourModel model)
{
    // Goes into the description of a C or assembler file of colours, where the bytes alone would
    // not say which bits are which.
    switch (model) {
    case CellColourModel::C64: return "colour RAM, 0 to 15";
    case CellColourModel::Spectrum: return "attributes: INK bits 0-2, PAPER 3-5, BRIGHT 6, FLASH 7";
    case CellColourModel::Pc: return "attributes: foreground bits 0-3, background 4-6, blink 7";
    case CellColourModel::None: break;
    }
    return {};
}

std::string sizeName(int columns, int rows) { return std::to_string(columns) + "x" + std::to_string(rows); }

// A file of cell colours is raw bytes (.col, or a name no other format
// claims), C or assembler.
std::optional<Format> cellColoursFormat(const std::string& path)
{
    // An empty result stands for raw bytes: that covers .col, standard output and names that no
    // format claims. A name of another known format, such as .png, is refused, because raw bytes
    // under it would mislead.
    const std::optional<Format> format = path == "-" ? std::nullopt : formatOfPath(path);
    if (format && format != Format::C && format != Format::Asm)
        throw UsageError{"--cell-colours is a .col file of one byte a cell, C or assembler, not '" + path + "'"};
    return format;
}

// One byte a cell, as the map's own file: another size is refused naming both.
Bytes readCellColours(const std::string& path, int columns, int rows)
{
    // A colour file is laid out like a map, one byte a cell and row by row, so the map's reader
    // does the work and the check of the size.
    const Bytes bytes = readInput(path, kMaxMapFileBytes);
    try {
        return readMap(bytes, columns, rows);
    } catch (const ConvertError& e) {
        throw FileError{displayName(path), e.what()};
    }
}

// A bitmap screen's cells as the machine shows them, each cell drawn alone
// by the map's renderer: the picture needs no charset, so any number of
// distinct cells shows.
RgbImage drawCellsPicture(const CellGrid& grid, std::span<const std::uint8_t> colours, bool dots, CellColourModel model,
                          CharView view, std::span<const std::uint8_t> c64Colours, int scale)
{
    // The side of a cell in the picture: 8 pixels at scale 2 are 16, so 40 x 25 cells make 640 x
    // 400.
    const int side = kGlyphPixels * scale;
    RgbImage picture(grid.columns * side, grid.rows * side);
    // Has room for a whole charset, but only glyph 0 is used: each cell is stored over the last
    // one and drawn as a map of one cell whose code is 0. That is why the number of different
    // cells has no limit here.
    CharsetBuffer glyph{};
    const std::uint8_t code = 0;
    for (int y = 0; y < grid.rows; ++y)
        for (int x = 0; x < grid.columns; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * grid.columns + x;
            storeCell(grid.cells[at], glyph.data());
            // A list of colours shorter than the grid is allowed; the cells past its end get the
            // start colour.
            const std::uint8_t colour = at < colours.size() ? colours[at] : kStartCellColour;
            picture.drawImage(drawColouredMapPicture(glyph, {&code, 1}, {&colour, 1}, 1, 1, dots, model, view,
                                                     c64Colours, scale),
                              x * side, y * side);
        }
    return picture;
}

// Whose colours a screen conversion has: the screen files' own, else --machine's.
CellColourModel screenModel(const CommandLine& cl, const ScreenFormat* in, const ScreenFormat* out)
{
    CellColourModel model = CellColourModel::None;
    std::string modelFrom;
    // Looks at the input first and the output second. A null row means that the side is a map or a
    // picture, and a format without a model of its own says nothing, so both are passed over.
    for (const auto& [row, path] : {std::pair{in, &cl.input}, std::pair{out, &cl.output}}) {
        if (!row || row->model == CellColourModel::None)
            continue;
        // Two machines in one conversion are refused because the colour bytes are copied and not
        // translated: a Spectrum attribute would be read as something else by a C64.
        if (model != CellColourModel::None && row->model != model)
            throw UsageError{"'" + modelFrom + "' holds " + modelOwner(model) + " colours and '" + *path + "' " +
                             modelOwner(row->model) + ": a screen keeps its machine's colours"};
        model = row->model;
        modelFrom = *path;
    }
    // --machine fills in a model that the files leave open, or has to agree with them. It cannot
    // turn one machine's colours into another's.
    if (cl.machine) {
        const CellColourModel named = cellColourModelOf(cl.machine->name);
        if (named == CellColourModel::None)
            throw UsageError{"the " + std::string(cl.machine->title) + " keeps no colour a cell: --machine takes " +
                             machinesWithColours()};
        if (model != CellColourModel::None && named != model)
            throw UsageError{"--machine " + std::string(cl.machine->name) + " has " + modelOwner(named) + " colours, but '" +
                             modelFrom + "' holds " + modelOwner(model)};
        model = named;
    }
    if (model == CellColourModel::None)
        throw UsageError{"cell colours need the machine whose colours they are: --machine NAME (" +
                         machinesWithColours() + ")"};
    return model;
}

// The C64's $D021..$D023 as --colors names them with --mode c64mc.
std::array<std::uint8_t, 3> c64SharedOption(const ViewColours& named)
{
    const std::span<const Rgb> palette = cellPalette(CellColourModel::C64);
    std::array<std::uint8_t, 3> shared{};
    // Only three of the four named colours are looked up: the fourth, C3, differs from cell to
    // cell and comes from the cell's own colour. The match must be exact, and the place in the
    // palette, 0 to 15, is the number that is kept.
    for (std::size_t slot = 0; slot < shared.size(); ++slot) {
        const Rgb c = named.colour[slot];
        const auto at = std::find(palette.begin(), palette.end(), c);
        if (at == palette.end())
            throw UsageError{"--colors: " + colourText(c) + " is none of the C64's 16 colours"};
        shared[slot] = static_cast<std::uint8_t>(at - palette.begin());
    }
    return shared;
}

// A charset file named on the command line, its errors named after it.
Font fontFile(const std::string& path)
{
    const auto format = formatOfPath(path);
    if (!format || !isFontInput(*format))
        throw UsageError{"cannot tell the charset format of '" + path + "' from its name"};
    const Bytes bytes = readInput(path, inputLimit(*format, 0));
    try {
        // Read without the colours, scale or mode of the command line, which describe the screen
        // here and not the charset.
        return readFont(bytes, *format, 0, std::nullopt, 0);
    } catch (const ConvertError& e) {
        throw FileError{displayName(path), e.what()};
    }
}

// A bitmap screen's cells made glyphs and codes: matched onto --match,
// fitted, onto the screen's own charset where that draws every cell, or
// every distinct cell a glyph.
struct CellsImport {
    PictureImport import;
    std::string onto;  // for --verbose: " of FONT"
    // True when the codes refer to the charset that came with the input. Then no new glyphs were
    // made, and runScreen does not insist on a file for them.
    bool ownCharset = false;
    // Left empty by importCells, because a bitmap screen's own colours stay valid;
    // importColouredCells fills it.
    std::vector<std::uint8_t> colours;  // a picture's, as its import leaves them
};

// The glyphs the cells may take: --glyphs from --first.
int glyphBudget(const CommandLine& cl)
{
    const int budget = cl.glyphs.value_or(kGlyphCount - cl.first);
    if (cl.first + budget > kGlyphCount)
        throw UsageError{"--first " + std::to_string(cl.first) + " with --glyphs " + std::to_string(budget) +
                         " goes past glyph 255"};
    return budget;
}

// The glyphs of --match, which --inverse needs an inverse half of.
CharsetBuffer matchFont(const CommandLine& cl)
{
    const Font font = fontFile(cl.matchPath);
    // Tested here so that both kinds of import refuse such a charset before any cell is matched.
    if (cl.inverse && !hasInverseHalf(font.glyphs))
        throw FileError{cl.matchPath, "glyphs 128 to 255 are neither empty nor the inverses of 0 to 127, so "
                                      "--inverse cannot stand for them"};
    return font.glyphs;
}

CellsImport importCells(const CommandLine& cl, const CellGrid& cells, const CharsetBuffer* ownCharset,
                        const std::string& input)
{
    // Worked out before the ways part, so an impossible --first with --glyphs is refused under
    // --match as well, where the number itself is not used.
    const int budget = glyphBudget(cl);
    if (!cl.matchPath.empty())
        return {importMatched(cells, matchFont(cl), cl.inverse), " of " + cl.matchPath, false, {}};
    // The second choice, after --match. It works only when the screen's charset draws each cell;
    // otherwise nothing comes back and the cells get glyphs of their own. --fit asks for merged
    // glyphs and so skips it.
    if (ownCharset && !cl.fit)
        if (std::optional<PictureImport> own = importOntoOwnCharset(cells, *ownCharset))
            return {std::move(*own), " of its own charset", true, {}};
    // Exact unless --fit is given. Too many distinct cells become an error of the input file, with
    // the option that would make them fit.
    try {
        return {cl.fit ? importFitted(cells, cl.first, budget) : importExact(cells, cl.first, budget), "", false, {}};
    } catch (const TooManyCells& e) {
        throw FileError{input, std::to_string(e.distinct) + " distinct cells, more than " + std::to_string(e.budget) +
                                   " glyphs (--fit merges the nearest)"};
    }
}

// A picture's cells in the machine's colours made glyphs and codes: matched
// onto --match, fitted, or every distinct cell a glyph.
CellsImport importColouredCells(const CommandLine& cl, const ColouredCells& cells, const std::string& input)
{
    const int budget = glyphBudget(cl);
    if (!cl.matchPath.empty()) {
        // The colours are taken from the import and not from the cells, since matching may swap a
        // cell's two colours to get closer to a glyph. Using the old ones with the new codes would
        // show such cells inverted.
        ColouredImport im = importColouredMatched(cells, matchFont(cl), cl.inverse);
        return {std::move(im.picture), " of " + cl.matchPath, false, std::move(im.colours)};
    }
    try {
        ColouredImport im = cl.fit ? importColouredFitted(cells, cl.first, budget) : importColouredExact(cells, cl.first, budget);
        return {std::move(im.picture), "", false, std::move(im.colours)};
    } catch (const TooManyCells& e) {
        throw FileError{input, std::string(e.what()) + " (--fit merges the nearest)"};
    }
}

// A map, a picture or a screen file in; a screen file, a map (with its
// charset and colours beside it) or a picture out.
int runScreen(const CommandLine& cl, const ScreenRoute& route)
{
    // Both are null for what is not a screen file. Together with route.from and route.to they give
    // the kind of input and output that the flags below spell out.
    const ScreenFormat* const in = route.in;
    const ScreenFormat* const out = route.out;
    const bool pictureInput = !in && route.from && isPictureFormat(*route.from);
    // Means just neither a screen file nor a picture at this point; the next checks refuse
    // everything but a real map.
    const bool mapInput = !in && !pictureInput;
    if (!in && !route.from)
        refuseJpegInput(cl.input);
    if (!in && !route.from)
        throw UsageError{"cannot tell the format of '" + cl.input + "' from its name: use --from FORMAT"};
    if (mapInput && route.from != Format::Map)
        throw UsageError{"a screen is made from a map (.map, with --size), a picture or a screen file, not from " +
                         std::string(formatName(*route.from))};
    if (in && !in->read)
        throw UsageError{std::string(in->name) + " files can be written, not read"};
    if (out && !out->write)
        throw UsageError{std::string(out->name) + " files can be read, not written"};
    if (!out && !route.to)
        throw UsageError{"cannot tell the format of '" + cl.output + "' from its name: use --to FORMAT"};
    // Stays empty when a screen file is written, so that each comparison with a format below is
    // false in that case.
    std::optional<Format> to;
    if (!out)
        to = route.to;
    if (to)
        refuseReadOnlyOutput(*to);
    const bool mapOutput = to == Format::Map || to == Format::C || to == Format::Asm;
    const bool pictureOutput = to == Format::Png || to == Format::Bmp;
    if (!out && !mapOutput && !pictureOutput)
        throw UsageError{"a screen converts to a screen file, a map (.map, C, assembler) or a picture, not " +
                         std::string(formatName(*to))};
    if (mapInput && mapOutput)
        throw UsageError{"a map is a map already: --cell-colours and --machine go with a screen file or a picture"};
    if (cl.paletteTolerance && !pictureInput)
        throw UsageError{"--palette-tolerance goes with a picture in: '" + cl.input + "' is none"};
    if (to == Format::Asm && !cl.dialect)
        throw UsageError{"assembler output needs --asm ca65, acme or z80"};

    // What each option means here.
    const bool coloursIn = mapInput, coloursOut = !mapInput && mapOutput;
    // Beside a map read, the colour file is an input; beside a map written, an output. In every
    // other case the colours are inside the screen file or lost in a picture, and the option has
    // no place.
    if (!cl.cellColoursPath.empty() && !coloursIn && !coloursOut)
        throw UsageError{"--cell-colours goes beside a map, in or out: a screen file holds its cells' colours"};
    // Empty has two meanings that need no telling apart: no colour file is written, or it is
    // written as raw bytes. The writing step below tests the path first.
    std::optional<Format> coloursFormat;
    if (coloursOut && !cl.cellColoursPath.empty())
        coloursFormat = cellColoursFormat(cl.cellColoursPath);
    if (!cl.charsetPath.empty() && !coloursOut)
        throw UsageError{"--charset writes the glyphs of a screen file read into a map; a map is drawn with --font"};
    std::optional<Format> charsetFormat;
    if (!cl.charsetPath.empty()) {
        charsetFormat = cl.charsetPath == "-" ? std::nullopt : formatOfPath(cl.charsetPath);
        if (!charsetFormat || (!isFontInput(*charsetFormat) && *charsetFormat != Format::C && *charsetFormat != Format::Asm))
            throw UsageError{"cannot tell a charset format from the name '" + cl.charsetPath + "'"};
        refuseReadOnlyOutput(*charsetFormat);
    }
    if ((coloursFormat == Format::Asm || charsetFormat == Format::Asm) && !cl.dialect)
        throw UsageError{"assembler output needs --asm ca65, acme or z80"};
    if (cl.sizeGiven && !mapInput)
        throw UsageError{std::string(pictureInput ? "a picture" : "a screen file") +
                         " has its own size: --size goes with a map"};
    if (cl.codes || cl.clip || cl.replacement)
        throw UsageError{"--codes, --clip and --replace go with text input or output"};
    if (cl.threshold)
        throw UsageError{"--threshold makes a picture two colours: a screen has its cells' colours"};
    const bool match = !cl.matchPath.empty();
    if (match && cl.fit)
        throw UsageError{"--fit and --match cannot be combined: --match keeps the font's glyphs"};
    if (cl.inverse && !match)
        throw UsageError{"--inverse goes with --match FONT"};
    if (cl.sauce && !out)
        throw UsageError{"--sauce goes with a screen file out"};
    if ((cl.fit || match) && mapInput)
        throw UsageError{"--fit and --match make glyphs of a bitmap screen's cells; '" + cl.input + "' holds codes"};

    // Comes before any file is read, so a mix of two machines is refused on the names and options
    // alone.
    const CellColourModel model = screenModel(cl, in, out);
    if (cl.modeGiven && cl.mode != CharView::HiRes && !(cl.mode == CharView::C64Multicolour && model == CellColourModel::C64))
        throw UsageError{"--mode " + std::string(charViewInfo(cl.mode).name) + " is no view of " + modelOwner(model) + " cells (a C64 screen takes hires or c64mc)"};
    if (cl.coloursGiven && model != CellColourModel::C64)
        throw UsageError{"--colors names the C64's shared colours; a screen's other colours are its cells'"};
    // In hi-res the cells bring every colour but the background, so one colour is all that can be
    // named; two of them, right for a charset, are refused here.
    if (cl.coloursGiven && cl.mode != CharView::C64Multicolour && !cl.background)
        throw UsageError{"--colors names the C64's $D021 alone in hi-res, as one colour #RRGGBB, or $D021, $D022 and "
                         "$D023 with --mode c64mc, not '" + cl.coloursText + "'"};

    std::optional<std::array<std::uint8_t, 3>> namedShared;
    if (cl.coloursGiven && cl.mode == CharView::C64Multicolour) {
        namedShared = c64SharedOption(*cl.fourColour);
    } else if (cl.coloursGiven) {
        // Only $D021 is named in hi-res. The other two slots take their start colours, so that all
        // three can pass through the same lookup in the palette.
        ViewColours one = startColours(CharView::C64Multicolour);
        one.colour[0] = *cl.background;
        namedShared = c64SharedOption(one);
    }

    // The map's size: --size, else the size the screen file out has.
    int columns = cl.columns, rows = cl.rows;
    // A format with a fixed size wins over the default of 40x24 without a word, but a --size that
    // was typed has to agree with it. A size of 0 in the table leaves the map's own.
    if (mapInput && out && out->columns) {
        if (!cl.sizeGiven)
            columns = out->columns, rows = out->rows;
        else if (columns != out->columns || rows != out->rows)
            throw UsageError{"a " + std::string(out->name) + " file holds " + sizeName(out->columns, out->rows) +
                             " cells, not the " + sizeName(columns, rows) + " of --size"};
    }

    // No input written over, no output twice.
    std::vector<const std::string*> inputs{&cl.input, &cl.fontPath, &cl.matchPath};
    std::vector<const std::string*> outputs{&cl.output, &cl.charsetPath};
    (coloursIn ? inputs : outputs).push_back(&cl.cellColoursPath);
    // Each pair of outputs is compared once, by name and by file, since new files have no inode
    // yet. Two outputs under one name would leave only one of them on disk.
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (!outputs[i]->empty() && !outputs[j]->empty() && *outputs[i] != "-" &&
                (*outputs[i] == *outputs[j] || sameFile(*outputs[i], *outputs[j])))
                throw UsageError{"'" + *outputs[i] + "' is named for two outputs"};
    if (!cl.force)
        for (const std::string* output : outputs)
            for (const std::string* source : inputs)
                if (!output->empty() && !source->empty() && sameFile(*source, *output))
                    throw UsageError{"'" + *output + "' is also an input file (--force replaces it)"};

    // The screen read: codes or cells, colours, and its charset where it has one.
    const std::string input = displayName(cl.input);
    Screen screen;
    std::optional<CellGrid> cells;
    std::optional<ColouredCells> coloured;  // a picture's, in the machine's colours
    bool ownCharset = false;
    if (pictureInput) {
        const Bytes bytes = readInput(cl.input, kMaxImageFileBytes);
        CellColouring how;
        how.model = model;
        // A picture is cut into multicolour cells only for a C64 with --mode c64mc; every other
        // case takes cells of two colours.
        how.view = model == CellColourModel::C64 && cl.mode == CharView::C64Multicolour ? CharView::C64Multicolour
                                                                                         : CharView::HiRes;
        // With named colours the import has to use them; otherwise it chooses the shared ones
        // itself, and they come back in coloured->c64Shared.
        how.shared = namedShared ? CellColouring::Shared::Named : CellColouring::Shared::Chosen;
        how.c64Shared = namedShared.value_or(screen.c64Shared);
        how.fit = cl.fit || match;  // only exact import refuses a cell for its colours
        how.scale = cl.scale;
        try {
            coloured = colourCells(readPaletteEntries(bytes, imageType(*route.from), model,
                                                      cl.paletteTolerance.value_or(kDefaultPaletteTolerance)),
                                   how);
        } catch (const CellColoursRefused& e) {
            throw FileError{input, std::string(e.what()) + " (--fit gives it the colours of least error)"};
        } catch (const OffPaletteColour& e) {
            throw FileError{input, std::string(e.what()) + " (--palette-tolerance N takes colours up to N away)"};
        } catch (const PictureError& e) {
            throw FileError{input, e.what()};
        } catch (const ConvertError& e) {
            throw FileError{input, e.what()};
        }
        screen.columns = coloured->grid.columns;
        screen.rows = coloured->grid.rows;
        screen.colours = coloured->colours;
        screen.c64Shared = coloured->c64Shared;
        // A picture cannot be stretched or cut to a screen's size, so a format of 40 x 25 cells
        // needs a picture of just that many. It counts as an error of the input, unlike a wrong
        // --size.
        if (out && out->columns && (screen.columns != out->columns || screen.rows != out->rows))
            throw FileError{input, "picture is " + sizeName(screen.columns, screen.rows) + " cells, a " +
                                       std::string(out->name) + " file holds " + sizeName(out->columns, out->rows)};
    } else if (mapInput) {
        const Bytes bytes = readInput(cl.input, inputLimit(Format::Map, 0));
        try {
            screen.codes = readMap(bytes, columns, rows);
        } catch (const ConvertError& e) {
            throw FileError{input, e.what()};
        }
        screen.columns = columns;
        screen.rows = rows;
        // Without a colour file every cell gets the start colour. With one, its size has to be the
        // map's, cell for cell.
        screen.colours = cl.cellColoursPath.empty()
                             ? Bytes(static_cast<std::size_t>(columns) * rows, kStartCellColour)
                             : readCellColours(cl.cellColoursPath, columns, rows);
    } else {
        const Bytes bytes = readInput(cl.input, in->maxInputBytes);
        if (bytes.size() > in->maxInputBytes)
            throw FileError{input, "larger than " + std::to_string(in->maxInputBytes) + " bytes, more than a " +
                                       std::string(in->name) + " file holds"};
        ScreenRead read;
        try {
            read = in->read(bytes);
        } catch (const ConvertError& e) {
            throw FileError{input, e.what()};
        }
        // Moves the parts out, so `read` holds nothing useful afterwards except the plain flag
        // below. `cells` has a value for a bitmap screen and none for a screen of codes.
        screen = std::move(read.screen);
        cells = std::move(read.cells);
        ownCharset = read.hasCharset;
    }
    // Set after reading and for every kind of input, so that the model agreed on by the files and
    // --machine replaces what the reader or the default left.
    screen.model = model;
    if (!cl.fontPath.empty() && pictureInput)
        throw UsageError{"a picture brings its cells' pixels: --font draws a map or a screen of codes alone (--match "
                         "FONT matches cells)"};
    // Can be tested only now: whether a file brings pixels or a charset is known after it is read.
    if (!cl.fontPath.empty() && (cells || ownCharset))
        throw UsageError{"'" + cl.input + "' brings " + (cells ? "its cells' pixels" : "its own charset") +
                         ": --font draws a map or a screen of codes alone" + (cells ? " (--match FONT matches cells)" : "")};
    // Codes alone show nothing, so a charset is needed from --font or the machine. --machine goes
    // before the model, because several machines can share one model and differ in their
    // characters.
    if (!cells && !ownCharset && !coloured) {
        if (!cl.fontPath.empty()) {
            screen.charset = fontFile(cl.fontPath).glyphs;
        } else {
            const std::string_view machine = cl.machine ? cl.machine->name : machineOfModel(model);
            writeCharsetPreset(screen.charset, *charsetPresetNamed(machine));
        }
    }
    // A mode or shared colours given on the command line overrule what the file said; without them
    // the file's own stand.
    if (model == CellColourModel::C64) {
        if (cl.modeGiven)
            screen.c64Multicolour = cl.mode == CharView::C64Multicolour;
        if (namedShared)
            screen.c64Shared = *namedShared;
    }
    const CharView view =
        model == CellColourModel::C64 && screen.c64Multicolour ? CharView::C64Multicolour : CharView::HiRes;

    // A bitmap screen's cells become glyphs and codes, unless they are only drawn.
    const bool importOptions = cl.fit || match;
    if (importOptions && !cells && !coloured)
        throw UsageError{"--fit and --match make glyphs of a bitmap screen's cells; '" + cl.input + "' holds codes"};
    // A picture can show each cell as it is, without a limit of 256 glyphs. With --fit or --match
    // the cells go through glyphs all the same, so that the picture shows what the merging or
    // matching makes of them.
    const bool drawCells = cells && pictureOutput && !importOptions;
    std::optional<CellsImport> im;
    // A picture in takes this way for each kind of output, also when a picture comes out again.
    // The test for --charset has to wait for the input but comes before anything is written.
    if (coloured) {
        im = importColouredCells(cl, *coloured, input);
        if (mapOutput && cl.charsetPath.empty() && !match)
            throw UsageError{"the glyphs made of the cells of '" + cl.input +
                             "' need a file of their own: --charset FILE, or --match FONT"};
        screen.charset = im->import.charset;
        screen.codes = im->import.codes;
        screen.colours = im->colours;  // the match trades a cell's ink and paper where its inverse is nearer
    } else if (cells && !drawCells) {
        // The screen's charset is passed while it is still the one from the file; the lines after
        // the check replace it with the import's.
        im = importCells(cl, *cells, ownCharset ? &screen.charset : nullptr, input);
        // Glyphs made of the cells would be lost without a file of their own.
        if (mapOutput && cl.charsetPath.empty() && !match && !im->ownCharset)
            throw UsageError{"the glyphs made of the cells of '" + cl.input +
                             "' need a file of their own: --charset FILE, or --match FONT"};
        screen.charset = im->import.charset;
        screen.codes = im->import.codes;
    }

    // Labels of sources, from each file's own name.
    const auto labelFor = [&](const std::string& path, Format format, const char* fallback) {
        // Only an assembler output has a dialect to be checked against; for C the empty value
        // selects C's reserved words.
        const std::optional<AsmDialect> dialect = format == Format::Asm ? cl.dialect : std::nullopt;
        if (!cl.name.empty()) {
            if ((format == Format::C || format == Format::Asm) && !isNameFor(cl.name, dialect))
                throw UsageError{"--name '" + cl.name + "' is reserved in " +
                                 (dialect ? std::string("that assembler") : std::string("C")) + ": choose another"};
            return cl.name;
        }
        return path != "-" && !namesStream(path) ? nameFor(stem(path), dialect) : std::string(fallback);
    };

    // Collects path and bytes of up to three files: the screen or map, its charset and its
    // colours. Nothing is written until all are complete.
    std::vector<std::pair<std::string, Bytes>> files;
    try {
        if (out) {
            ScreenWriting writing;
            // A plain title for the screen, which need not be a label, so the file's stem is taken
            // as it is.
            writing.name = !cl.name.empty() ? cl.name
                           : cl.output != "-" && !namesStream(cl.output) ? stem(cl.output)
                                                                         : std::string("screen");
            writing.sauce = cl.sauce;
            files.emplace_back(cl.output, out->write(screen, writing));
        } else if (pictureOutput) {
            const int scale = cl.scale ? cl.scale : 2;
            // Checked before the picture is made, since its pixels grow with the square of the
            // scale.
            checkMapPictureSize(screen.columns, screen.rows, scale, 1);
            const RgbImage picture =
                drawCells ? drawCellsPicture(*cells, screen.colours, cl.grid, model, view, screen.c64Shared, scale)
                          : drawColouredMapPicture(screen.charset, screen.codes, screen.colours, screen.columns,
                                                   screen.rows, cl.grid, model, view, screen.c64Shared, scale);
            files.emplace_back(cl.output, encodeImage(picture, to == Format::Png ? ImageType::Png : ImageType::Bmp));
        } else {
            OutputSettings settings;
            settings.dialect = cl.dialect;
            settings.name = labelFor(cl.output, *to, "map");
            files.emplace_back(cl.output, writeMap(screen.codes, screen.columns, screen.rows, *to, settings, nullptr));
        }
    } catch (const ConvertError& e) {
        throw FileError{displayOutput(cl.output), e.what()};
    }
    if (charsetFormat) {
        OutputSettings settings;
        settings.dialect = cl.dialect;
        settings.name = labelFor(cl.charsetPath, *charsetFormat, "charset");
        settings.gzip = endsWithGz(cl.charsetPath);
        try {
            // The charset goes without colours, because on a screen they belong to the cells.
            files.emplace_back(cl.charsetPath, writeFont(Font{screen.charset, std::nullopt}, *charsetFormat, settings));
        } catch (const ConvertError& e) {
            throw FileError{cl.charsetPath, e.what()};
        }
    }
    if (coloursOut && !cl.cellColoursPath.empty()) {
        // C or assembler gets a label, a line that explains the bytes and one row of the screen on
        // each line; without a format the bytes go out as they are. The dialect is known to be set
        // for assembler from the check above.
        if (coloursFormat) {
            const SourceLayout layout{labelFor(cl.cellColoursPath, *coloursFormat, "colours"),
                                      sizeName(screen.columns, screen.rows) + " cell colours, one byte a cell, one row a line: " +
                                          modelOwner(model) + " " + cellColoursMeaning(model),
                                      screen.columns, 0, true};
            const std::string text = *coloursFormat == Format::C
                                         ? writeCSource(screen.colours, layout)
                                         : writeAsmSource(screen.colours, layout, *cl.dialect);
            files.emplace_back(cl.cellColoursPath, Bytes(text.begin(), text.end()));
        } else {
            files.emplace_back(cl.cellColoursPath, screen.colours);
        }
    }
    // Views into `files`, so that list has to be complete before this one is made and must not
    // change until writeOutputs is done.
    std::vector<Output> written;
    for (const auto& [path, bytes] : files)
        written.push_back({path, bytes});
    writeOutputs(written);
    if (cl.verbose && coloured) {
        // The C64's shared colours, which no map or colour file keeps.
        std::string shared;
        const std::span<const Rgb> palette = cellPalette(model);
        // Multicolour has three shared colours, $D021 to $D023, and hi-res one. The mask keeps the
        // number inside the palette's 16 entries.
        if (model == CellColourModel::C64)
            for (int slot = 0; slot < (coloured->view == CharView::C64Multicolour ? 3 : 1); ++slot)
                shared += ", $D02" + std::to_string(1 + slot) + " " + colourText(palette[coloured->c64Shared[slot] & 15]);
        std::fprintf(stderr,
                     "%s: %dx%d cells at scale %d, %d distinct, %d glyphs%s, error %llu pixels, %d cells merged, %d cells "
                     "given the colours of least error%s\n",
                     input.c_str(), im->import.columns, im->import.rows, coloured->grid.scale, im->import.distinctCells,
                     im->import.glyphs, im->onto.c_str(), static_cast<unsigned long long>(im->import.error),
                     im->import.mergedCells, coloured->recolouredCells, shared.c_str());
    }
    else if (cl.verbose && im)
        std::fprintf(stderr, "%s: %dx%d cells, %d distinct, %d glyphs%s, error %llu pixels, %d cells merged\n",
                     input.c_str(), im->import.columns, im->import.rows, im->import.distinctCells, im->import.glyphs,
                     im->onto.c_str(), static_cast<unsigned long long>(im->import.error), im->import.mergedCells);
    return 0;
}

// As GNU tools do: text that never reached standard output (a full disk,
// a closed pipe) is an error, not a success. errno is cleared before the
// text is printed: a text longer than the stream's buffer fails while it is
// printed, and the flush then has nothing left to say why.
int standardOutputWritten()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    // Saved first, because the fprintf that reports it may change errno itself. A value of 0 means
    // that the reason is unknown, and the message then ends after "write error".
    const int error = errno;
    std::fprintf(stderr, "%s: write error%s%s\n", kProgram, error ? ": " : "", error ? std::strerror(error) : "");
    return 1;
}

}  // namespace

int runConverter(int argc, char** argv)
{
    try {
        const CommandLine cl = parse(argc, argv);
        if (cl.help || cl.version) {
            // Cleared just before printing, so that a reason found afterwards belongs to this
            // output and not to something that happened while parsing.
            errno = 0;
            cl.help ? printHelp() : printVersion();
            return standardOutputWritten();
        }
        // The one place where --compact parts from the other routes; --help and --version have
        // been dealt with before, whatever else was typed.
        return cl.compact ? runCompact(cl) : run(cl);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, e.message.c_str(), kProgram);
        return 2;
    } catch (const FileError& e) {
        std::fprintf(stderr, "%s: %s\n", e.file.c_str(), e.message.c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", kProgram);
        return 1;
    }
}

}  // namespace tilvero::convert
