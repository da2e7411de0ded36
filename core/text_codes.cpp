#include "core/text_codes.h"

#include <utf8proc.h>

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace tilvero {
namespace {

using Table = std::array<char32_t, 256>;

// Codes from..to show the characters starting at `first`, in order.
constexpr void run(Table& t, int from, int to, char32_t first)
{
    for (int code = from; code <= to; ++code)
        t[code] = first + static_cast<char32_t>(code - from);
}

// Codes from `from` on show the characters of `text`, one code each.
constexpr void put(Table& t, int from, std::u32string_view text)
{
    for (char32_t c : text)
        t[from++] = c;
}

// The block elements made of 4 x 4 quadrants, by their bits: 1 top left,
// 2 top right, 4 bottom left, 8 bottom right. 0 (blank) has no character.
constexpr char32_t kQuadrants[16] = {
    0,       U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588',
};

constexpr int quadrantBits(char32_t c)
{
    if (c == U' ')
        return 0;
    for (int bits = 1; bits < 16; ++bits)
        if (kQuadrants[bits] == c)
            return bits;
    return -1;
}

// The inverse-video copy of codes 0..count-1 at `at`: only a blank or a
// quadrant block has a character in inverse video (another quadrant block).
// `blanks` are the codes of blank graphics besides the space: no character
// themselves, a full block in inverse video.
constexpr void inverseHalf(Table& t, int count, int at, std::initializer_list<int> blanks = {})
{
    for (int code = 0; code < count; ++code) {
        const int bits = quadrantBits(t[code]);
        t[at + code] = bits < 0 ? 0 : kQuadrants[15 - bits];
    }
    for (int code : blanks)
        t[at + code] = kQuadrants[15];
}

// Codes of an inverse half whose glyph is a block Unicode's main block has,
// though the glyph they invert is not (a bar off the cell's edge).
struct Shown {
    int code;
    char32_t character;
};
constexpr void inverseBlocks(Table& t, std::initializer_list<Shown> shown)
{
    for (const Shown& s : shown)
        t[s.code] = s.character;
}

// Code page 437's glyphs for the control codes and 127, as the IBM PC shows them.
constexpr std::u32string_view kCp437Low =
    U"\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
    U"\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC";
constexpr std::u32string_view kCp437High =
    U"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5"
    U"\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192"
    U"\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB"
    U"\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510"
    U"\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567"
    U"\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580"
    U"\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229"
    U"\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0";

constexpr Table cga()
{
    Table t{};
    put(t, 1, kCp437Low);
    run(t, 32, 126, U' ');
    t[127] = U'\u2302';
    put(t, 128, kCp437High);
    return t;
}

constexpr Table cp866()
{
    Table t = cga();
    run(t, 128, 175, U'\u0410');  // А..Я, а..п
    run(t, 224, 239, U'\u0440');  // р..я
    // 240..251 keep the CGA set's mathematical signs.
    t[252] = U'\u0401';  // Ё
    t[253] = U'\u0451';  // ё
    t[254] = U'\u25A0';
    t[255] = 0;  // a small bracket-shaped mark, no character
    return t;
}

// The Spectrum's and the Ace's printable range: ASCII with an upward arrow,
// a pound sign and a copyright sign in place of ^, ` and DEL.
constexpr void sinclairAscii(Table& t)
{
    run(t, 32, 126, U' ');
    t[94] = U'\u2191';
    t[96] = U'\u00A3';
    t[127] = U'\u00A9';
}

constexpr Table zx()
{
    Table t{};
    sinclairAscii(t);
    // 128 + k: bit 0 top right, bit 1 top left, bit 2 bottom right, bit 3 bottom left.
    t[128] = U'\u00A0';  // the graphics blank, beside the space as the C64's shifted space
    for (int k = 1; k < 16; ++k)
        t[128 + k] = kQuadrants[((k & 1) ? 2 : 0) | ((k & 2) ? 1 : 0) | ((k & 4) ? 8 : 0) | ((k & 8) ? 4 : 0)];
    return t;
}

constexpr Table zx80()
{
    Table t{};
    t[0] = U' ';
    t[1] = U'"';
    put(t, 2, U"\u258C\u2584\u2598\u259D\u2596\u2597\u259E\u2592");
    put(t, 12, U"\u00A3$:?()-+*/=><;,.");
    run(t, 28, 37, U'0');
    run(t, 38, 63, U'A');
    inverseHalf(t, 64, 64);
    return t;
}

constexpr Table ace()
{
    Table t{};
    // 0..7: bit 0 top right, bit 1 top left, bit 2 bottom right; 8..31 repeat them.
    for (int code = 1; code < 32; ++code) {
        const int k = code & 7;
        t[code] = kQuadrants[((k & 1) ? 2 : 0) | ((k & 2) ? 1 : 0) | ((k & 4) ? 8 : 0)];
    }
    sinclairAscii(t);
    inverseHalf(t, 128, 128, {0, 8, 16, 24});
    return t;
}

constexpr Table c64()
{
    Table t{};
    t[0] = U'@';
    run(t, 1, 26, U'A');
    put(t, 27, U"[\u00A3]\u2191\u2190");
    run(t, 32, 63, U' ');
    // The graphics that Unicode has in its main blocks; lines off the cell's
    // middle and the half checkerboards have none there.
    put(t, 64, U"\u2500\u2660\u2502\u2500");
    put(t, 73, U"\u256E\u2570\u256F");
    put(t, 77, U"\u2572\u2571");
    t[81] = U'\u25CF';
    t[83] = U'\u2665';
    put(t, 85, U"\u256D\u2573\u25CB\u2663");
    t[90] = U'\u2666';
    t[91] = U'\u253C';
    put(t, 93, U"\u2502\u03C0\u25E5\u00A0\u258C\u2584\u2594\u2581\u258E\u2592");
    t[105] = U'\u25E4';
    put(t, 107, U"\u251C\u2597\u2514\u2510\u2582\u250C\u2534\u252C\u2524\u258E\u258D");
    t[121] = U'\u2583';
    put(t, 123, U"\u2596\u259D\u2518\u2598\u259A");
    inverseHalf(t, 128, 128, {96});  // 96, the shifted space
    // The inverses of the top bar (99), the right bars (103, 106, 118) and
    // the top quarter and three eighths (119, 120).
    inverseBlocks(t, {{227, U'\u2587'}, {231, U'\u258A'}, {234, U'\u258A'}, {246, U'\u258B'}, {247, U'\u2586'},
                      {248, U'\u2585'}});
    return t;
}

// cbmcodecs2's screen codes: 101 and 103 are bars two pixels wide at the
// cell's left and right edges, which it names as the one-eighth bars.
constexpr AlsoReadAs kC64AlsoRead[] = {{U'\u258F', 101}, {U'\u2595', 103}};

constexpr Table atari()
{
    Table t{};
    run(t, 0, 63, U' ');
    // ATASCII 0..31, the graphics characters.
    put(t, 64, U"\u2665\u251C");
    put(t, 67, U"\u2518\u2524\u2510\u2571\u2572\u25E2\u2597\u25E3\u259D\u2598");
    put(t, 78, U"\u2582\u2596\u2663\u250C\u2500\u253C\u25CF\u2584\u258E\u252C\u2534\u258C\u2514"
               U"\u241B\u2191\u2193\u2190\u2192\u2666");
    run(t, 97, 122, U'a');
    put(t, 123, U"\u2660|\u21B0\u25C0\u25B6");
    inverseHalf(t, 128, 128);
    // The inverses of the right bar (66) and the top quarter (77).
    inverseBlocks(t, {{194, U'\u258A'}, {205, U'\u2586'}});
    return t;
}

constexpr Table microsha()
{
    Table t{};
    // Quadrant blocks in its 6-pixel cell: 0..7 and 16..23 by their bits.
    put(t, 1, U"\u2598\u259D\u2580\u2597\u259A\u2590\u259C");
    t[11] = U'\u2191';
    t[15] = U'\u2193';
    put(t, 16, U"\u2596\u258C\u259E\u259B\u2584\u2599\u259F\u2588");
    t[27] = U'\u2502';
    t[28] = U'\u2500';
    t[30] = U'\u25CF';
    run(t, 32, 95, U' ');
    // KOI-7: Ю А Б Ц Д Е Ф Г Х И Й К Л М Н О П Я Р С Т У Ж В Ь Ы З Ш Э Щ Ч.
    put(t, 96, U"\u042E\u0410\u0411\u0426\u0414\u0415\u0424\u0413\u0425\u0418\u0419\u041A\u041B\u041C\u041D"
               U"\u041E\u041F\u042F\u0420\u0421\u0422\u0423\u0416\u0412\u042C\u042B\u0417\u0428\u042D\u0429\u0427");
    // 127, the solid block, is seven rows high: not a full block; its
    // inverse is the bottom row.
    inverseHalf(t, 128, 128, {0, 8, 10, 12, 13, 24, 25, 26, 31});
    inverseBlocks(t, {{255, U'\u2581'}});
    return t;
}

constexpr TextCodes kTables[] = {
    {"cga", "IBM PC CGA", 32, cga()},
    {"c64", "C64 CAPS", 32, c64(), kC64AlsoRead},
    {"atari", "Atari XL", 0, atari()},
    {"cp866", "IBM PC 866", 32, cp866()},
    {"zx", "ZX Spectrum", 32, zx()},
    {"zx80", "ZX80", 0, zx80()},
    {"microsha", "Microsha(USSR)", 32, microsha()},
    {"ace", "Jupiter Ace", 32, ace()},
};

// The capital of a small Latin or Cyrillic letter, or 0.
constexpr char32_t capitalOf(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 32;
    if (c >= U'\u0430' && c <= U'\u044F')
        return c - 32;
    if (c >= U'\u0450' && c <= U'\u045F')
        return c - 80;
    return 0;
}

int lookUp(const TextCodes& codes, char32_t c)
{
    if (c == 0)
        return -1;
    for (int code = 0; code < 256; ++code)
        if (codes.characters[code] == c)
            return code;
    return -1;
}

}  // namespace

std::span<const TextCodes> textCodeTables() { return kTables; }

const TextCodes* textCodesNamed(std::string_view name)
{
    for (const TextCodes& t : kTables)
        if (t.name == name)
            return &t;
    return nullptr;
}

int textCodesIndex(std::string_view name)
{
    const TextCodes* codes = textCodesNamed(name);
    return codes ? static_cast<int>(codes - kTables) : -1;
}

const TextCodes& defaultTextCodes() { return kTables[0]; }

int codeForCharacter(const TextCodes& codes, char32_t c)
{
    const int code = lookUp(codes, c);
    if (code >= 0)
        return code;
    for (const AlsoReadAs& also : codes.alsoRead)
        if (also.character == c)
            return also.code;
    const char32_t capital = capitalOf(c);
    return capital ? lookUp(codes, capital) : -1;
}

char32_t characterForCode(const TextCodes& codes, int code)
{
    return code >= 0 && code < 256 ? codes.characters[code] : 0;
}

std::u32string composedCharacters(std::u32string_view text)
{
    std::string utf8;
    for (char32_t c : text)
        appendUtf8(utf8, c);
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    const auto length = static_cast<utf8proc_ssize_t>(utf8.size());
    // Canonical decomposition first, in Unicode's order, then composition.
    const auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
    std::vector<utf8proc_int32_t> buffer(text.size() + 1);
    utf8proc_ssize_t count = utf8proc_decompose(bytes, length, buffer.data(), static_cast<utf8proc_ssize_t>(buffer.size()), options);
    if (count > static_cast<utf8proc_ssize_t>(buffer.size())) {
        buffer.resize(static_cast<std::size_t>(count));
        count = utf8proc_decompose(bytes, length, buffer.data(), count, options);
    }
    if (count >= 0)
        count = utf8proc_normalize_utf32(buffer.data(), count, options);
    if (count < 0)
        return std::u32string(text);
    return std::u32string(buffer.begin(), buffer.begin() + count);
}

std::string quotedCharacter(char32_t c)
{
    bool invisible = c > 0x10FFFF;
    if (!invisible) {
        switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME: invisible = true; break;
        case UTF8PROC_CATEGORY_ZS: invisible = c != U' '; break;
        default: break;
        }
    }
    if (invisible) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
        return buffer;
    }
    std::string quoted = "'";
    appendUtf8(quoted, c);
    return quoted + "'";
}

char32_t decodeUtf8(std::string_view text, std::size_t& pos)
{
    if (pos >= text.size())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(pos);
    int length = 0;
    char32_t c = 0, least = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - pos < static_cast<std::size_t>(length))
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned b = byte(pos + static_cast<std::size_t>(i));
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    pos += static_cast<std::size_t>(length);
    return c;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace tilvero
