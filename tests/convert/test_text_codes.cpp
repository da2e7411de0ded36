// The machines' text-code tables against sources of their own: Python's
// codecs and glibc's charmaps, ACME's screen-code conversion, cc65's Atari
// screen-code map, the glyphs of the built-in charsets, and tables written
// from the machines' manuals where no program knows the set.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "convert_support.h"
#include "core/text_codes.h"
#include "files/presets.h"

namespace tilvero::testing {
namespace {

const TextCodes& machine(std::string_view name)
{
    const TextCodes* t = textCodesNamed(name);
    EXPECT_NE(t, nullptr) << name;
    return t ? *t : defaultTextCodes();
}

class TextCodesTest : public ScratchTest {
protected:
    // Python's decoding of every byte 0..255 in `codec`, as code points.
    std::vector<char32_t> pythonDecoded(const std::string& codec)
    {
        const std::string out = tool("python3 -c \"import sys\nfor i in range(256): print(ord(bytes([i]).decode('" +
                                     codec + "')))\"");
        std::istringstream in(out);
        std::vector<char32_t> chars;
        for (unsigned long v = 0; in >> v;)
            chars.push_back(static_cast<char32_t>(v));
        EXPECT_EQ(chars.size(), 256u) << codec;
        chars.resize(256);
        return chars;
    }
};

// Code page 437's pictures for 1..31 and 127, from IBM's character set chart
// (IBM PC Technical Reference, Appendix C); the codecs decode those bytes as
// control characters.
constexpr std::u32string_view kIbmControlPictures =
    U"\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
    U"\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC";

// Where the built-in IBM PC 866 set is not code page 866: its font has the
// CGA's mathematical signs at 240..247 and Ё ё at 252, 253 (not 240, 241),
// and a mark with no character at 255.
const struct {
    int code;
    char32_t codePage;  // what code page 866 gives the code
    char32_t builtIn;   // what the built-in glyph shows
} kIbm866Differences[] = {
    {240, U'\u0401', U'\u2261'}, {241, U'\u0451', U'\u00B1'}, {242, U'\u0404', U'\u2265'},
    {243, U'\u0454', U'\u2264'}, {244, U'\u0407', U'\u2320'}, {245, U'\u0457', U'\u2321'},
    {246, U'\u040E', U'\u00F7'}, {247, U'\u045E', U'\u2248'}, {252, U'\u2116', U'\u0401'},
    {253, U'\u00A4', U'\u0451'}, {255, U'\u00A0', 0},
};

// Two independent decodings of the code pages, Python's codecs and glibc's
// charmaps, against the tables; both decode 1..31 and 127 as controls.
TEST_F(TextCodesTest, IbmSetsAreCodePages437And866AsPythonAndGlibcDecodeThem)
{
    const auto charmap = [&](const std::string& name) {
        const std::string text = tool("zcat /usr/share/i18n/charmaps/" + name + ".gz");
        const std::regex line(R"(<U([0-9A-Fa-f]{4,6})>\s+/x([0-9a-f]{2})\s)");
        std::vector<char32_t> chars(256, 0xFFFFFFFF);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            chars[std::stoul((*it)[2], nullptr, 16)] = static_cast<char32_t>(std::stoul((*it)[1], nullptr, 16));
        return chars;
    };
    const struct {
        std::string source;
        std::vector<char32_t> cp437, cp866;
    } sources[] = {
        {"Python", pythonDecoded("cp437"), pythonDecoded("cp866")},
        {"glibc", charmap("IBM437"), charmap("IBM866")},
    };
    const TextCodes& cga = machine("cga");
    const TextCodes& ibm866 = machine("cp866");
    for (const auto& s : sources) {
        for (int code = 0; code < 256; ++code) {
            const std::string where = s.source + " code " + std::to_string(code);
            const char32_t picture = code >= 1 && code <= 31 ? kIbmControlPictures[code - 1]
                                     : code == 127         ? U'\u2302'
                                     : code == 0           ? 0
                                                           : s.cp437[code];
            EXPECT_EQ(characterForCode(cga, code), picture) << "cga, " << where;
            char32_t expected = code < 32 || code == 127 ? picture : s.cp866[code];
            for (const auto& d : kIbm866Differences)
                if (d.code == code) {
                    EXPECT_EQ(s.cp866[code], d.codePage) << where;
                    expected = d.builtIn;
                }
            EXPECT_EQ(characterForCode(ibm866, code), expected) << "cp866, " << where;
            // Back: every character of code page 437 is on one code only.
            if (picture) {
                EXPECT_EQ(codeForCharacter(cga, picture), code) << "cga, " << where;
            }
            if (expected) {
                EXPECT_EQ(characterForCode(ibm866, codeForCharacter(ibm866, expected)), expected) << "cp866, " << where;
            }
        }
    }
    EXPECT_EQ(codeForCharacter(ibm866, U'\u0436'), 166);  // ж, small letters are in the set
    EXPECT_EQ(codeForCharacter(ibm866, U'\u0404'), -1) << "Є: code page 866's 242, no glyph of the set";
}

TEST_F(TextCodesTest, C64CodesAreTheScreenCodesAcmeWrites)
{
    // ACME's !scr writes small letters as the unshifted screen codes 1..26,
    // the capitals of the "C64 CAPS" set; the rest of ASCII as itself.
    std::string source = " !\"#$%&'()*+,-./0123456789:;<=>?@[]";
    for (char c = 'a'; c <= 'z'; ++c)
        source += c;
    writeFileText(file("scr.a"), "*=$1000\n!scr \"" + std::regex_replace(source, std::regex("\""), "\", 34, \"") + "\"\n");
    tool("acme -f plain -o scr.bin scr.a");
    const Bytes codes = readFileBytes(file("scr.bin"));
    ASSERT_EQ(codes.size(), source.size());
    const TextCodes& c64 = machine("c64");
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        const char32_t shown = c >= 'a' && c <= 'z' ? static_cast<char32_t>(c - 32) : static_cast<char32_t>(c);
        EXPECT_EQ(codeForCharacter(c64, shown), codes[i]) << c;
        EXPECT_EQ(codeForCharacter(c64, static_cast<char32_t>(c)), codes[i]) << c << ", small letters as capitals";
        EXPECT_EQ(characterForCode(c64, codes[i]), shown) << c;
    }
}

// Screen codes beyond ASCII, from the Commodore 64 Programmer's Reference
// Guide, Appendix B (screen display codes), each picture named by the Unicode
// character that draws it; 160 is the reversed space.
TEST_F(TextCodesTest, C64GraphicsAreThoseOfTheProgrammersReferenceGuide)
{
    const std::map<int, char32_t> guide = {
        {28, U'\u00A3'},  {30, U'\u2191'},  {31, U'\u2190'},  {64, U'\u2500'},  {65, U'\u2660'},
        {66, U'\u2502'},  {73, U'\u256E'},  {74, U'\u2570'},  {75, U'\u256F'},  {77, U'\u2572'},
        {78, U'\u2571'},  {81, U'\u25CF'},  {83, U'\u2665'},  {85, U'\u256D'},  {86, U'\u2573'},
        {87, U'\u25CB'},  {88, U'\u2663'},  {90, U'\u2666'},  {91, U'\u253C'},  {94, U'\u03C0'},
        {95, U'\u25E5'},  {97, U'\u258C'},  {98, U'\u2584'},  {99, U'\u2594'},  {100, U'\u2581'},
        {101, U'\u258E'}, {102, U'\u2592'}, {105, U'\u25E4'}, {107, U'\u251C'}, {108, U'\u2597'},
        {109, U'\u2514'}, {110, U'\u2510'}, {111, U'\u2582'}, {112, U'\u250C'}, {113, U'\u2534'},
        {114, U'\u252C'}, {115, U'\u2524'}, {117, U'\u258D'}, {121, U'\u2583'}, {123, U'\u2596'},
        {124, U'\u259D'}, {125, U'\u2518'}, {126, U'\u2598'}, {127, U'\u259A'}, {160, U'\u2588'},
    };
    const TextCodes& c64 = machine("c64");
    for (const auto& [code, c] : guide) {
        EXPECT_EQ(codeForCharacter(c64, c), code) << code;
        EXPECT_EQ(characterForCode(c64, code), c) << code;
    }
    // Reversed letters, and pictures Unicode has only outside its main blocks, show none.
    for (int code : {68, 92, 104, 129, 193, 230})
        EXPECT_EQ(characterForCode(c64, code), 0u) << code;
}

// ATASCII's pictures for its codes 0..31, 96 and 123..127, from the Atari BASIC
// Reference Manual, Appendix C (ATASCII character set); 0 where Unicode's main
// blocks have none. cc65's screen-code map then puts each ATASCII code on its
// internal code.
TEST_F(TextCodesTest, AtariCodesAreTheInternalCodesOfCc65sScreenMap)
{
    constexpr std::u32string_view kAtasciiGraphics =
        std::u32string_view(U"\u2665\u251C\0\u2518\u2524\u2510\u2571\u2572\u25E2\u2597\u25E3\u259D\u2598\0\u2582\u2596"
                            U"\u2663\u250C\u2500\u253C\u25CF\u2584\u258E\u252C\u2534\u258C\u2514\u241B\u2191\u2193"
                            U"\u2190\u2192",
                            32);
    std::map<int, char32_t> atascii;
    for (int a = 0; a < 32; ++a)
        atascii[a] = kAtasciiGraphics[a];
    for (int a = 32; a < 123; ++a)
        atascii[a] = static_cast<char32_t>(a);
    atascii[96] = U'\u2666';
    const std::u32string_view last = U"\u2660|\u21B0\u25C0\u25B6";
    for (int a = 123; a < 128; ++a)
        atascii[a] = last[a - 123];

    const std::string header = readFileText("/usr/share/cc65/include/atari_screen_charmap.h");
    const std::regex pragma(R"(#pragma\s+charmap\s*\(\s*0x([0-9A-Fa-f]+)\s*,\s*0x([0-9A-Fa-f]+)\s*\))");
    std::map<int, int> internalOf;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), pragma); it != std::sregex_iterator(); ++it)
        internalOf[std::stoi((*it)[1], nullptr, 16)] = std::stoi((*it)[2], nullptr, 16);
    ASSERT_GE(internalOf.size(), 128u) << "cc65's atari_screen_charmap.h";

    const TextCodes& atari = machine("atari");
    // cc65 gives C's \a, \t, \n and \f the Atari's own control codes instead.
    for (int escape : {7, 9, 10, 12})
        atascii.erase(escape);
    for (const auto& [a, c] : atascii) {
        const int internal = internalOf.at(a);
        EXPECT_EQ(characterForCode(atari, internal), c) << "ATASCII " << a << ", internal " << internal;
        if (c) {
            EXPECT_EQ(codeForCharacter(atari, c), internal) << "ATASCII " << a;
        }
    }
    for (char32_t lacking : {U'`', U'{', U'}', U'~'})
        EXPECT_EQ(codeForCharacter(atari, lacking), -1) << static_cast<int>(lacking);
}

TEST_F(TextCodesTest, SinclairAndMikroshaSetsFollowTheirManuals)
{
    const std::vector<char32_t> ascii = pythonDecoded("latin-1");
    const std::vector<char32_t> koi8 = pythonDecoded("koi8_r");
    // ZX Spectrum BASIC Programming (Sinclair, 1982), Appendix A, and the
    // Jupiter Ace manual, Appendix A: ASCII but for 94 ↑, 96 £ and 127 ©.
    for (std::string_view name : {"zx", "ace"}) {
        const TextCodes& t = machine(name);
        for (int code = 32; code < 128; ++code) {
            const char32_t expected = code == 94 ? U'\u2191' : code == 96 ? U'\u00A3' : code == 127 ? U'\u00A9' : ascii[code];
            EXPECT_EQ(characterForCode(t, code), expected) << name << " " << code;
            EXPECT_EQ(codeForCharacter(t, expected), code) << name << " " << code;
        }
        EXPECT_EQ(codeForCharacter(t, U'^'), -1) << name;
    }
    // Sinclair ZX80 Operating Manual, Appendix: the character set, codes 0..63.
    const std::u32string_view zx80Manual(U" \"\u258C\u2584\u2598\u259D\u2596\u2597\u259E\u2592\0\0\u00A3$:?()-+*/=><;,."
                                         U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                         64);
    const TextCodes& zx80 = machine("zx80");
    for (int code = 0; code < 64; ++code)
        EXPECT_EQ(characterForCode(zx80, code), zx80Manual[code]) << "zx80 " << code;
    // Microsha: ASCII 32..95, then KOI-7's capitals, which KOI8-R repeats at 224..254.
    const TextCodes& microsha = machine("microsha");
    for (int code = 32; code < 127; ++code) {
        const char32_t expected = code < 96 ? ascii[code] : koi8[code + 128];
        EXPECT_EQ(characterForCode(microsha, code), expected) << "microsha " << code;
        EXPECT_EQ(codeForCharacter(microsha, expected), code) << "microsha " << code;
    }
}

// What typing a character writes where a machine lacks it or has it only as a capital.
TEST(TextCodes, SmallLettersBecomeCapitalsOnlyWhereTheSetHasNone)
{
    const struct {
        std::string_view machine;
        char32_t c;
        int code;
    } cases[] = {
        {"c64", U'a', 1},          {"c64", U'Z', 26},         {"c64", U'~', -1},         {"c64", U'{', -1},
        {"zx80", U'a', 38},        {"zx80", U'0', 28},        {"zx80", U'~', -1},        {"zx80", U'!', -1},
        {"zx80", U'@', -1},        {"zx", U'a', 97},          {"zx", U'\u00A3', 96},     {"ace", U'~', 126},
        {"atari", U'a', 97},       {"atari", U'A', 33},       {"atari", U' ', 0},        {"cga", U'\u00E9', 130},
        {"microsha", U'a', 65},    {"microsha", U'\u044F', 113}, {"microsha", U'\u042A', -1},
        {"microsha", U'\u0451', -1}, {"cp866", U'\u0451', 253}, {"cga", U'\u0416', -1},   {"cga", 0, -1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(codeForCharacter(machine(k.machine), k.c), k.code) << k.machine << " U+" << std::hex << static_cast<unsigned>(k.c);
}

// Characters other tables give a code are read, never written: the map
// keeps the glyph's own character on the way back. The blanks beside the
// space read as no-break spaces.
TEST(TextCodes, OtherTablesCharactersAreReadAndTheGlyphsOwnWritten)
{
    const struct {
        std::string_view machine;
        char32_t read;
        int code;
        char32_t written;  // characterForCode(code)
    } cases[] = {
        {"c64", U'\u258F', 101, U'\u258E'},  // cbmcodecs2: left one eighth; the glyph is two pixels wide
        {"c64", U'\u2595', 103, 0},          // right one eighth; the glyph's quarter has no main-block character
        {"c64", U'\u258E', 101, U'\u258E'},
        {"c64", U'\u00A0', 96, U'\u00A0'},   // the shifted space
        {"zx", U'\u00A0', 128, U'\u00A0'},   // the graphics blank
        {"cga", U'\u258F', -1, 0},
    };
    for (const auto& k : cases) {
        const TextCodes& t = machine(k.machine);
        EXPECT_EQ(codeForCharacter(t, k.read), k.code) << k.machine << " U+" << std::hex << static_cast<unsigned>(k.read);
        if (k.code >= 0) {
            EXPECT_EQ(characterForCode(t, k.code), k.written) << k.machine << " " << k.code;
        }
    }
}

// Pixel (x, y) of block element `c` in a cell `width` pixels wide, as
// Unicode's names draw it: 1 set, 0 clear, -1 for a character that is no
// block of whole pixels (the eighths across a cell narrower than 8 are none).
int blockPixel(char32_t c, int x, int y, int width)
{
    const bool right = 2 * x >= width, bottom = y >= 4;
    if (c == U'\u2580')
        return !bottom;
    if (c >= U'\u2581' && c <= U'\u2588')  // lower one eighth .. full block
        return y >= 8 - static_cast<int>(c - U'\u2580');
    if (c == U'\u258C' || c == U'\u2590')
        return (c == U'\u2590') == right;
    if (c >= U'\u2589' && c <= U'\u258F')  // left seven eighths .. one eighth
        return width == 8 ? x < 8 - static_cast<int>(c - U'\u2588') : -1;
    if (c == U'\u2594')
        return y == 0;
    if (c == U'\u2595')
        return width == 8 ? x == 7 : -1;
    // The quadrants, by their bits: 1 top left, 2 top right, 4 bottom left, 8 bottom right.
    static constexpr std::pair<char32_t, int> quadrants[] = {
        {U'\u2596', 4},      {U'\u2597', 8},  {U'\u2598', 1},  {U'\u2599', 1 | 4 | 8}, {U'\u259A', 1 | 8},
        {U'\u259B', 1 | 2 | 4}, {U'\u259C', 1 | 2 | 8}, {U'\u259D', 2}, {U'\u259E', 2 | 4}, {U'\u259F', 2 | 4 | 8},
    };
    for (const auto& [quadrant, bits] : quadrants)
        if (quadrant == c)
            return (bits >> ((bottom ? 2 : 0) + (right ? 1 : 0))) & 1;
    return -1;
}

// A shade's share of set pixels in sixteenths, in every quadrant of the cell.
int shadeSixteenths(char32_t c)
{
    return c == U'\u2591' ? 4 : c == U'\u2592' ? 8 : c == U'\u2593' ? 12 : -1;
}

// Where a built-in glyph is not the exact block its code page names: the
// table keeps the code page's character, the glyph is recorded here.
const struct OffBlock {
    std::string_view machine;
    int code;
    std::array<std::uint8_t, 8> rows;
    std::string_view why;
} kOffBlocks[] = {
    {"cp866", 220, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     "the 866 font's lower half is five rows high (as U+2585), code page 866 names it U+2584"},
    {"cp866", 223, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00},
     "its upper half three rows high, code page 866 names it U+2580"},
};

// The glyph each table names a block element or a shade for draws it: its
// cell (the Microsha's is pixel columns 2..7) cut as Unicode's names say.
// The other way round, a code whose glyph draws a block exactly names it,
// inverse halves too, unless its character is another (95, '_', is drawn
// as a bottom bar).
TEST(TextCodes, BlockElementsMatchTheGlyphsOfTheBuiltInCharsets)
{
    int checked = 0;
    for (const TextCodes& t : textCodeTables()) {
        const CharsetPreset* preset = charsetPresetNamed(t.name);
        ASSERT_NE(preset, nullptr) << t.name;
        CharsetBuffer glyphs{};
        writeCharsetPreset(glyphs, *preset);
        const int left = t.name == "microsha" ? 2 : 0, width = 8 - left;
        const auto pixel = [&](int code, int x, int y) { return (glyphs[8 * code + y] >> (7 - left - x)) & 1; };
        const auto draws = [&](int code, char32_t c) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < width; ++x)
                    if (pixel(code, x, y) != blockPixel(c, x, y, width))
                        return false;
            return true;
        };
        for (int code = 0; code < 256; ++code) {
            const char32_t c = characterForCode(t, code);
            const auto off = std::find_if(std::begin(kOffBlocks), std::end(kOffBlocks),
                                          [&](const OffBlock& o) { return o.machine == t.name && o.code == code; });
            const std::string where = std::string(t.name) + " code " + std::to_string(code);
            if (off != std::end(kOffBlocks)) {
                EXPECT_TRUE(std::equal(off->rows.begin(), off->rows.end(), &glyphs[8 * code])) << where << ": " << off->why;
                continue;
            }
            if (const int share = shadeSixteenths(c); share >= 0) {
                ++checked;
                for (int quadrant = 0; quadrant < 4; ++quadrant) {
                    int set = 0;
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < width / 2; ++x)
                            set += pixel(code, x + (quadrant & 1) * (width / 2), y + (quadrant & 2) * 2);
                    EXPECT_NEAR(16 * set / (2 * width), share, 2) << where << " quadrant " << quadrant;
                }
            } else if (c && blockPixel(c, 0, 0, width) >= 0) {
                ++checked;
                EXPECT_TRUE(draws(code, c)) << where << " U+" << std::hex << static_cast<unsigned>(c);
            } else if (!c) {
                for (char32_t block = U'\u2580'; block <= U'\u259F'; ++block)
                    EXPECT_FALSE(blockPixel(block, 0, 0, width) >= 0 && draws(code, block))
                        << where << " draws U+" << std::hex << static_cast<unsigned>(block) << " but names none";
            }
        }
        // The space code is blank, and typing a space writes it.
        EXPECT_EQ(codeForCharacter(t, U' '), t.space) << t.name;
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(glyphs[8 * t.space + y], 0) << t.name;
    }
    EXPECT_GT(checked, 150);
}

// Capital A is on the code whose glyph the charset table's sample row gives.
TEST(TextCodes, CapitalAIsOnTheSampleGlyph)
{
    const struct {
        std::string_view machine;
        char32_t c;
        std::array<std::uint8_t, 8> rows;
    } samples[] = {
        {"cga", U'A', {0x18, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00}},
        {"cp866", U'A', {0x30, 0x48, 0x84, 0x84, 0xFC, 0x84, 0x84, 0x00}},
        {"cp866", U'\u0410', {0x3E, 0x42, 0x82, 0x82, 0xFE, 0x82, 0x82, 0x00}},
        {"zx", U'A', {0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00}},
        {"zx80", U'A', {0x00, 0x3E, 0x41, 0x41, 0x7F, 0x41, 0x41, 0x00}},
        {"ace", U'A', {0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00}},
        {"c64", U'A', {0x18, 0x3C, 0x66, 0x7E, 0x66, 0x66, 0x66, 0x00}},
        {"atari", U'A', {0x00, 0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x00}},
        {"microsha", U'A', {0x04, 0x0A, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x00}},
        {"microsha", U'\u0410', {0x04, 0x0A, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x00}},
    };
    for (const auto& s : samples) {
        CharsetBuffer glyphs{};
        writeCharsetPreset(glyphs, *charsetPresetNamed(s.machine));
        const int code = codeForCharacter(machine(s.machine), s.c);
        ASSERT_GE(code, 0) << s.machine;
        EXPECT_TRUE(std::equal(s.rows.begin(), s.rows.end(), &glyphs[8 * code])) << s.machine << " code " << code;
    }
}

// Every code with a character is found again from it; codes that share a
// character (the Ace's repeated blocks) give the lowest.
TEST(TextCodes, EveryCharacterLeadsBackToACodeShowingIt)
{
    for (const TextCodes& t : textCodeTables())
        for (int code = 0; code < 256; ++code)
            if (const char32_t c = characterForCode(t, code)) {
                const int back = codeForCharacter(t, c);
                EXPECT_LE(back, code) << t.name;
                EXPECT_EQ(characterForCode(t, back), c) << t.name << " " << code;
            }
    EXPECT_EQ(codeForCharacter(machine("ace"), U'\u2598'), 2);
    EXPECT_EQ(characterForCode(machine("ace"), 10), U'\u2598');
}

TEST(TextCodes, Utf8DecodingRefusesMalformedSequences)
{
    const struct {
        std::string_view bytes;
        char32_t c;
        std::size_t length;
    } cases[] = {
        {"A", U'A', 1},           {"\xC3\xA9", U'\u00E9', 2}, {"\xE2\x86\x91", U'\u2191', 3},
        {"\xF0\x9F\xAE\x8F", U'\U0001FB8F', 4},               {"\xC0\x81", 0, 0},   // overlong
        {"\xE0\x80\x80", 0, 0},   {"\xED\xA0\x80", 0, 0},     // surrogate
        {"\xF4\x90\x80\x80", 0, 0}, {"\xC3", 0, 0},           {"\x80", 0, 0},       {"\xE2\x28\xA1", 0, 0},
    };
    for (const auto& k : cases) {
        std::size_t pos = 0;
        EXPECT_EQ(decodeUtf8(k.bytes, pos), k.c) << ::testing::PrintToString(std::string(k.bytes));
        EXPECT_EQ(pos, k.length) << ::testing::PrintToString(std::string(k.bytes));
        if (k.c) {
            std::string again;
            appendUtf8(again, k.c);
            EXPECT_EQ(again, k.bytes);
        }
    }
}

}  // namespace
}  // namespace tilvero::testing

namespace tilvero::testing {
namespace {

// Text to map and back gives the text again for every character each table
// maps; the map holds the codes the table gives, padded with the space code.
TEST_F(TextCodesTest, EveryMappedCharacterSurvivesTextToMapAndBack)
{
    for (const TextCodes& t : textCodeTables()) {
        std::u32string chars;
        for (int code = 0; code < 256; ++code)
            if (const char32_t c = characterForCode(t, code); c && codeForCharacter(t, c) == code)
                chars += c;
        std::string text;
        Bytes expected;
        for (std::size_t i = 0; i < chars.size(); i += 60) {
            std::u32string_view line = std::u32string_view(chars).substr(i, 60);
            for (char32_t c : line) {
                appendUtf8(text, c);
                expected.push_back(static_cast<std::uint8_t>(codeForCharacter(t, c)));
            }
            for (std::size_t pad = line.size(); pad < 64; ++pad) {
                text += ' ';
                expected.push_back(t.space);
            }
            text += '\n';
        }
        const int rows = static_cast<int>((chars.size() + 59) / 60);
        const std::string name(t.name), size = " --size 64x" + std::to_string(rows);
        writeFileText(file(name + ".txt"), text);
        convertOk(name + ".txt " + name + ".map --codes " + name + size);
        EXPECT_EQ(readFileBytes(file(name + ".map")), expected) << name;
        convertOk(name + ".map " + name + "-back.txt --codes " + name + size);
        EXPECT_EQ(readFileText(file(name + "-back.txt")), text) << name;
    }
}

TEST_F(TextCodesTest, TextThatDoesNotFitOrLacksCharactersNamesWhere)
{
    writeFileText(file("long.txt"), "AB\nABCDE\nA\n");
    writeFileText(file("tilde.txt"), "AB\r\nA~B\n");
    writeFileText(file("broken.txt"), "A\xC3(\n");
    const struct {
        std::string arguments;
        int status;
        std::string message;  // the start of standard error
    } cases[] = {
        {"long.txt out.map --codes cga --size 4x3", 1, "long.txt: line 2: longer than the map's 4 columns"},
        {"long.txt out.map --codes cga --size 5x2", 1, "long.txt: line 3: more lines than the map's 2 rows"},
        {"tilde.txt out.map --codes zx80 --size 4x2", 1, "tilde.txt: line 2, column 2: '~' is not in the ZX80 set"},
        {"broken.txt out.map --codes cga --size 4x2", 1, "broken.txt: line 1, column 2: not UTF-8"},
        {"tilde.txt out.map --size 4x2", 2, "tilvero-convert: text needs the machine"},
        {"tilde.txt out.map --codes vic20", 2, "tilvero-convert: --codes takes the name"},
        {"tilde.txt out.map --codes zx80 --replace 300", 2, "tilvero-convert: --replace takes a code"},
        {"tilde.txt out.png --codes zx80", 2, "tilvero-convert: text converts to a map, C or assembler"},
        {"long.txt out.map --clip", 2, "tilvero-convert: text needs the machine"},
    };
    for (const auto& k : cases) {
        const RunResult r = convert(k.arguments);
        EXPECT_EQ(r.status, k.status) << k.arguments << "\n" << r.err;
        EXPECT_EQ(r.err.substr(0, k.message.size()), k.message) << k.arguments;
        EXPECT_FALSE(std::filesystem::exists(file("out.map"))) << k.arguments;
    }
    convertOk("long.txt clipped.map --codes cga --size 4x2 --clip");
    EXPECT_EQ(readFileBytes(file("clipped.map")), (Bytes{'A', 'B', ' ', ' ', 'A', 'B', 'C', 'D'}));
    convertOk("tilde.txt replaced.map --codes zx80 --size 4x2 --replace '$0C'");
    EXPECT_EQ(readFileBytes(file("replaced.map")), (Bytes{38, 39, 0, 0, 38, 12, 39, 0}));
}

// Text as editors save it: a tab is the spaces to the next multiple of 8
// columns, as coreutils' expand writes them; decomposed letters are read as
// Python's unicodedata composes them (NFC). The columns of messages count
// cells, a tab's too.
TEST_F(TextCodesTest, TabsAndDecomposedLettersReadAsTheirEditorsShowThem)
{
    // CGA: tabs between and after text, and é, ñ, Å decomposed; C64: the
    // bars other tables name.
    const std::string cga = "A\tB\t\tC\n\tx\te\xCC\x81\nn\xCC\x83" "A\xCC\x8A \xC3\xA9\n12345678\t|\n";
    writeFileText(file("cga.txt"), cga);
    tool("expand -t 8 cga.txt > cga-expanded.txt");
    tool("python3 -c \"import sys, unicodedata; sys.stdout.write(unicodedata.normalize('NFC', open('cga-expanded.txt', "
         "encoding='utf-8').read()))\" > cga-composed.txt");
    ASSERT_EQ(readFileText(file("cga-composed.txt")).find('\t'), std::string::npos);
    convertOk("cga.txt cga.map --codes cga --size 32x4");
    convertOk("cga-composed.txt cga-composed.map --codes cga --size 32x4");
    const Bytes map = readFileBytes(file("cga.map"));
    ASSERT_EQ(map.size(), 128u);
    EXPECT_EQ(map, readFileBytes(file("cga-composed.map")));
    EXPECT_EQ(map[24], 'C');
    EXPECT_EQ(map[32 + 8], 'x');
    EXPECT_EQ(map[32 + 16], 130) << "e and U+0301 as one é";
    EXPECT_EQ(map[32 + 17], ' ');
    EXPECT_EQ((Bytes{map[64], map[65], map[66], map[67]}), (Bytes{164, 143, ' ', 130}));
    EXPECT_EQ(map[96 + 16], '|');

    writeFileText(file("c64.txt"), "\xE2\x96\x8F\xE2\x96\x95\xE2\x96\x8E\n");  // ▏ ▕ ▎
    convertOk("c64.txt c64.map --codes c64 --size 3x1");
    EXPECT_EQ(readFileBytes(file("c64.map")), (Bytes{101, 103, 101}));
    convertOk("c64.map c64-back.txt --codes c64 --size 3x1 --replace '?'");
    EXPECT_EQ(readFileText(file("c64-back.txt")), "\xE2\x96\x8E?\xE2\x96\x8E\n") << "written as the glyphs show them";

    const struct {
        std::string text;
        std::string arguments;
        std::string message;
    } cases[] = {
        {"\t\t\t\tx\n", "--size 32x1", "line 1: longer than the map's 32 columns"},  // x in column 33
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ\t\n", "--size 30x1", "line 1: longer than the map's 30 columns"},
        {"\tQ\xCC\x81\n", "--size 32x1", "line 1, column 10: U+0301 is not in the IBM PC CGA set"},
        {"\t\xC3(\n", "--size 32x1", "line 1, column 9: not UTF-8"},
        {"e\xCC\x81\xC3(\n", "--size 32x1", "line 1, column 2: not UTF-8"},
    };
    for (const auto& k : cases) {
        writeFileText(file("case.txt"), k.text);
        const RunResult r = convert("case.txt case.map --codes cga " + k.arguments);
        EXPECT_EQ(r.status, 1) << k.message;
        EXPECT_EQ(r.err.substr(0, 10 + k.message.size()), "case.txt: " + k.message) << r.err;
    }
    writeFileText(file("clip.txt"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ\tx\xC3(\n");
    convertOk("clip.txt clip.map --codes cga --size 30x1 --clip");
    EXPECT_EQ(readFileBytes(file("clip.map")), (Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
                                                      'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', ' ', ' ', ' ', ' '}));
}

// A refused character is quoted as itself, but for those that show nothing
// by themselves, which are named by their code point.
TEST_F(TextCodesTest, ARefusedCharacterIsQuotedAsItselfUnlessItIsInvisible)
{
    const struct {
        std::string character;  // UTF-8
        std::string shown;
    } cases[] = {
        {"\xD0\x84", "'\xD0\x84'"},               // Є
        {"~", "'~'"},
        {"\xF0\x9F\xAE\x8F", "'\xF0\x9F\xAE\x8F'"},  // U+1FB8F, a block of Legacy Computing
        {"\xC2\xA0", "U+00A0"},                   // no-break space
        {"\xE3\x80\x80", "U+3000"},               // ideographic space
        {"\xCC\x81", "U+0301"},                   // a combining mark alone
        {"\xE2\x83\x9D", "U+20DD"},               // an enclosing circle
        {"\xE2\x80\x8B", "U+200B"},               // zero width space, a format character
        {"\xC2\xAD", "U+00AD"},                   // soft hyphen
        {"\x07", "U+0007"},                       // a control
        {"\xC2\x85", "U+0085"},
        {"\xE2\x80\xA8", "U+2028"},               // line separator
        {"\xEE\x80\x80", "U+E000"},               // private use
        {"\xF4\x8F\xBF\xBF", "U+10FFFF"},         // a noncharacter
    };
    for (const auto& k : cases) {
        writeFileText(file("one.txt"), "0" + k.character + "\n");  // 0 takes no accent
        const RunResult r = convert("one.txt one.map --codes zx80 --size 4x1");
        EXPECT_EQ(r.status, 1) << k.shown;
        EXPECT_EQ(r.err, "one.txt: line 1, column 2: " + k.shown + " is not in the ZX80 set (--replace CODE writes another)\n");
    }
}

TEST_F(TextCodesTest, MapToTextNamesTheCellOfACodeWithoutCharacter)
{
    writeFileBytes(file("screen.map"), Bytes{1, 2, 3, 0x20, 0x40, 129, 0x20, 0x20});
    const RunResult r = convert("screen.map out.txt --codes c64 --size 4x2");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "screen.map: cell (1,1) holds code 129, which shows no character in the C64 CAPS set "
                     "(--replace CHAR writes another)\n");
    convertOk("screen.map out.txt --codes c64 --size 4x2 --replace '?'");
    EXPECT_EQ(readFileText(file("out.txt")), "ABC \n\xE2\x94\x80?  \n") << "trailing spaces kept";
    EXPECT_EQ(convert("screen.map out2.txt --codes c64 --size 4x2 --replace ab").status, 2);
}

// A title line becomes bytes for the assembler in one step: ACME assembles
// the converter's source to the codes of the map output, and gcc compiles
// the C array to them.
TEST_F(TextCodesTest, TextBecomesAssemblerAndCData)
{
    writeFileText(file("title.txt"), "HELLO, WORLD 64\n\xC2\xA3 \xE2\x86\x91\n");
    convertOk("title.txt title.map --codes c64 --size 16x2");
    convertOk("title.txt title.a --to asm --asm acme --codes c64 --size 16x2");
    tool("printf '*=$3000\\n!source \"title.a\"\\n' > top.a && acme -f plain -o title.bin top.a");
    EXPECT_EQ(readFileBytes(file("title.bin")), readFileBytes(file("title.map")));
    convertOk("title.txt title.h --codes c64 --size 16x2");
    writeFileText(file("dump.c"), "#include <stdio.h>\n#include \"title.h\"\nint main(void) { fwrite(title, 1, "
                                  "sizeof title, stdout); return 0; }\n");
    tool("gcc -o dump dump.c && ./dump > dumped.bin");
    EXPECT_EQ(readFileBytes(file("dumped.bin")), readFileBytes(file("title.map")));
    EXPECT_EQ(readFileBytes(file("title.map"))[0], 8) << "H in screen codes";
}

}  // namespace
}  // namespace tilvero::testing
